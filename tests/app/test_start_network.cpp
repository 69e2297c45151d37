// The start file fetched from the stand-in server on 127.0.0.1.
#include "test_filemenu_support.h"

#include "adr_session.h"
#include "adr_textstream.h"
#include "file_menu_netstart.h"
#include "frm_netfile.h"
#include "frm_netinfo.h"
#include "favorites.h"
#include "frm_favorites.h"
#include "program_init.h"
#include "net_notify.h"
#include "netcom.h"
#include "qlmserver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// How often a dialog was the active window while Fn ran (checked every 10 ms).
int DialogsShownWhile(const std::function<void()> &Fn)
{
    // The result counts timer ticks, not dialogs: one that stays active for 50 ms adds about five.
    // The tests therefore compare it with 0 alone.
    int windows = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&windows] {
        if (qobject_cast<QDialog *>(QApplication::activeWindow()))
            ++windows;
    });
    // The timer can fire just while Fn processes events, which a modal dialog does in its own
    // loop. If Fn runs no event loop, the result is 0.
    watch.start(10);
    Fn();
    watch.stop();
    return windows;
}

// Runs client and server in one process over the loopback address. SetUp leaves a file with one
// address on the server and an empty session, and the tests adjust the options before they call
// Create().
class NetStartTest : public filemenutest::FileMenuTest {
protected:
    void SetUp() override
    {
        FileMenuTest::SetUp();
        // The hooks must be copied before InstallNetWindowHooks() runs, otherwise TearDown would
        // put back the installed ones instead of those found here.
        savedNotify = NetNotifyHooks();
        InstallNetWindowHooks();
        serverDir = dir.path() + QStringLiteral("/server");
        QDir().mkpath(serverDir);
        // One address in the server's file.
        auto *a = new TAdresse;
        // MakeAdrText() is handed just the parameters, so the address for the server's file passes
        // through the session's list and is taken out again below.
        a->ID = 1;
        a->Name = QStringLiteral("Schäfer");
        Session().AdrList.Add(a);
        TAdrTextWriteParams p;
        p.Categories = {QStringLiteral("*.* Alle")};
        QFile f(serverDir + QStringLiteral("/Firma.qlmap"));
        // A failed ASSERT leaves SetUp here. GoogleTest then skips the test body but still runs
        // TearDown, which has to cope with a server that was not started.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodeAdrText(MakeAdrText(p)));
        f.close();
        // Empties the session again, so that a count of 1 in a test proves that the address came
        // from the server.
        Session().AdrList.Clear();
        TQlmServerConfig config;
        config.Folder = serverDir;
        ASSERT_TRUE(server.Start(config));
        // The config names no port, so the port is asked from the server, and this line has to
        // stay behind Start().
        IniWriteInteger(QStringLiteral("Optionen"), QStringLiteral("Sendport"), server.Port());
        IniWriteInteger(QStringLiteral("Optionen"), QStringLiteral("RecievePort"), 0);
        FreeNetCom();
        NetCom()->Timeouts.ReadMs = 3000;
        NetCom()->Timeouts.ConnectMs = 1000;
        // These four options are the starting point for the tests: fetch from the local server
        // with neither password nor dialog. A test that needs something else overwrites them
        // before Create().
        IniWriteBool(QStringLiteral("Optionen"), QStringLiteral("OpenStartfileInNetMode"), true);
        IniWriteString(QStringLiteral("Optionen"), QStringLiteral("StartfileServer"), QStringLiteral("127.0.0.1"));
        IniWriteBool(QStringLiteral("Optionen"), QStringLiteral("NoPasswNeeded"), true);
        IniWriteBool(QStringLiteral("Optionen"), QStringLiteral("HideStartDlg"), true);
    }
    void TearDown() override
    {
        // The client signs off while the server is still running. Then the client goes, then the
        // server, and the hooks and the session are put back last, before the base class cleans
        // up.
        if (AppWindows.F_NetCom && Session().NetConnected)
            AppWindows.F_NetCom->SendMessageToServer(QStringLiteral("cmd=DisconnectClient"));
        FreeNetCom();
        server.Stop(false);
        NetNotifyHooks() = savedNotify;
        Session().Reset();
        FileMenuTest::TearDown();
    }

    QString serverDir;
    TQlmServerThread server;
    TNetNotifyHooks savedNotify;
};

TEST_F(NetStartTest, HiddenDialogFetchesTheLastFile)
{
    IniWriteString(QStringLiteral("Start"), QStringLiteral("Lastfilename"), QStringLiteral("Firma.qlmap"));
    Create();
    EXPECT_EQ(DialogsShownWhile([] { OpenStartFile({}); }), 0);
    EXPECT_TRUE(Messages().isEmpty()) << qPrintable(Messages().join(QLatin1Char('\n')));
    EXPECT_TRUE(Session().NetworkMode);
    EXPECT_EQ(Session().CurrentFileName, QStringLiteral("Firma.qlmap"));
    EXPECT_EQ(Session().AdrList.Count(), 1);
    EXPECT_EQ(Session().NetFileName, QStringLiteral("Firma.qlmap"));
}

TEST_F(NetStartTest, NameNotInTheServersListGivesTheMessage)
{
    // SetUp writes just "Firma.qlmap" into the server's folder, so this name cannot be in the
    // list.
    IniWriteString(QStringLiteral("Start"), QStringLiteral("Lastfilename"), QStringLiteral("Fehlt.qlmap"));
    Create();
    OpenStartFile({});
    // ASSERT and not EXPECT, because first() on an empty list is not allowed.
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages().first(), NetStartFileMissingText(QStringLiteral("Fehlt.qlmap")));
    EXPECT_FALSE(Session().NetworkMode);
    EXPECT_TRUE(Session().CurrentFileName.isEmpty());
    EXPECT_TRUE(window->GetStatusPanel(9)->text().isEmpty());
}

// Clicks a button of the open-from-server dialog as soon as it is shown.
void ClickInStartDialog(QPushButton *TF_OpenNetfile::*Button)
{
    // Must be called before the dialog opens, since OpenStartFile() does not return while the
    // dialog waits. The zero timer fires in the dialog's event loop and arms itself again until a
    // visible dialog is found, so each call needs a dialog that really opens.
    QTimer::singleShot(0, [Button] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<TF_OpenNetfile *>(w); d && d->isVisible()) {
                QTest::mouseClick(d->*Button, Qt::LeftButton);
                return;
            }
        }
        ClickInStartDialog(Button);
    });
}

TEST_F(NetStartTest, CountdownCanBeSkippedOrCancelled)
{
    // SetUp hides the dialog; here it has to appear, or there would be no button to click.
    IniWriteBool(QStringLiteral("Optionen"), QStringLiteral("HideStartDlg"), false);
    IniWriteString(QStringLiteral("Start"), QStringLiteral("Lastfilename"), QStringLiteral("Firma.qlmap"));
    Create();
    // Cancelling opens nothing and asks nothing.
    ClickInStartDialog(&TF_OpenNetfile::bnCancel);
    QElapsedTimer t;
    t.start();
    OpenStartFile({});
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_TRUE(Session().CurrentFileName.isEmpty());
    EXPECT_FALSE(Session().NetworkMode);
    EXPECT_TRUE(Messages().isEmpty());
    // Skipping fetches at once.
    ClickInStartDialog(&TF_OpenNetfile::bnSkipCountDown);
    t.restart();
    OpenStartFile({});
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_EQ(Session().CurrentFileName, QStringLiteral("Firma.qlmap"));
    EXPECT_TRUE(Session().NetworkMode);
}


// Server favourites go through the same network start with their own values and texts.
class NetFavoriteTest : public NetStartTest {
protected:
    void SetUp() override
    {
        NetStartTest::SetUp();
        // The list is shared by the whole program, so it is emptied before and after each test to
        // keep entries from leaking into the next one.
        SettingsLists.FavoritesList.Clear();
        // Not the first start: no tips page.
        IniWriteBool(QStringLiteral("Optionen"), QStringLiteral("ShowTips"), false);
    }
    void TearDown() override
    {
        SettingsLists.FavoritesList.Clear();
        QFile::remove(FavoritesFileName());
        NetStartTest::TearDown();
    }
    // The start reads the favourites from "FavFiles.dat": the list made by the test is written
    // there first.
    void StartWithFavorites()
    {
        QString error;
        ASSERT_TRUE(WriteFavoritesFile(FavoritesFileName(), SettingsLists.FavoritesList.ToStringList(), error));
        Create();
    }
    static QString Favorite(const QString &Name, bool NoPassword, bool HideDialog)
    {
        TNetFavorite f;
        f.Name = Name;
        f.Server = QStringLiteral("127.0.0.1");
        // True stands for "no password question" here, whatever the field name suggests: the tab
        // test passes true and expects no dialog.
        f.NeedPassw = NoPassword;
        f.HideStartDlg = HideDialog;
        f.ShowInFav = true;
        return BuildNetFavorite(f);
    }
};

TEST_F(NetFavoriteTest, TabWithBothFlagsOpensWithoutAnyDialog)
{
    // The start options say otherwise: the favourite's own values count.
    IniWriteBool(QStringLiteral("Optionen"), QStringLiteral("NoPasswNeeded"), false);
    IniWriteBool(QStringLiteral("Optionen"), QStringLiteral("HideStartDlg"), false);
    SettingsLists.FavoritesList.Add(Favorite(QStringLiteral("Firma.qlmap"), true, true));
    StartWithFavorites();
    window->show();
    RefreshFavoritesBar();
    EXPECT_EQ(DialogsShownWhile([] { OpenFavoriteOfTab(0); }), 0);
    EXPECT_TRUE(Messages().isEmpty()) << qPrintable(Messages().join(QLatin1Char('\n')));
    EXPECT_TRUE(Session().NetworkMode);
    EXPECT_EQ(Session().NetFileName, QStringLiteral("Firma.qlmap"));
    EXPECT_EQ(Session().AdrList.Count(), 1);
}

// Messages add up over the test: index 0 is the missing name, 1 the failed fetch from the bar, 2
// the failed fetch from the dialog.
TEST_F(NetFavoriteTest, NotListedAndFailedFetchGiveTheirMessages)
{
    SettingsLists.FavoritesList.Add(Favorite(QStringLiteral("Fehlt.qlmap"), true, true));
    SettingsLists.FavoritesList.Add(Favorite(QStringLiteral("Firma.qlmap"), true, true));
    StartWithFavorites();
    window->show();
    RefreshFavoritesBar();
    OpenFavoriteOfTab(0);
    EXPECT_EQ(Messages(), QStringList{FavNetMissingText(QStringLiteral("Fehlt.qlmap"))});
    EXPECT_EQ(FavNetMissingText(QStringLiteral("X")),
              QStringLiteral("Adressdatei\r\rX\r\rfür das Laden zum Programmstart im Netzwerkmodus nicht gefunden!"));
    EXPECT_FALSE(Session().NetworkMode);
    EXPECT_TRUE(Session().CurrentFileName.isEmpty());

    // Listed, but the server sends garbage: the bar's failure text; from the dialog its own text.
    server.Call([](TQlmServer &s) { s.SetNextFileBlock(QByteArray("kaputt")); });
    OpenFavoriteOfTab(1);
    // value(1) yields an empty string if no second message came, so the check fails cleanly
    // instead of reading past the end.
    EXPECT_EQ(Messages().value(1), FavBarFetchFailedText);
    EXPECT_FALSE(Session().NetworkMode);
    EXPECT_FALSE(Session().NetUsePolling);
    // The broken block is set anew for each fetch that is to fail.
    server.Call([](TQlmServer &s) { s.SetNextFileBlock(QByteArray("kaputt")); });
    TF_Favorites d(window.get());
    // Row 1 is "Firma.qlmap", the second favourite added; row 0 is the missing one.
    d.lbNet->setCurrentRow(1);
    d.bnOpenNetClick();
    EXPECT_EQ(Messages().value(2), FavDialogFetchFailedText);
    // If both texts were equal, the two checks above could not tell which path had reported the
    // failure.
    EXPECT_NE(FavBarFetchFailedText, FavDialogFetchFailedText);
}

} // namespace
