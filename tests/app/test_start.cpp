// The program start on the window side: the options applied to the main window, the start timer
// and the first file.
#include "test_filemenu_support.h"

#include "adr_session.h"
#include "main_view.h"
#include "net_notify.h"
#include "program_init.h"
#include "tw_inifile.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {

using StartTest = filemenutest::FileMenuTest;

// Lets the start timer run the start file with these arguments.
bool RunStartTimer(Tfrm_Main *w, const QStringList &Arguments)
{
    bool ran = false;
    MainHooks().OpenStartFile = [&ran, Arguments] {
        OpenStartFile(Arguments);
        ran = true;
    };
    QTimer *t = w->Timer(QStringLiteral("StartTimer"));
    EXPECT_TRUE(t && t->isActive());
    return QTest::qWaitFor([&ran] { return ran; }, 5000);
}

TEST_F(StartTest, EmptyHomeOpensTheSampleFile)
{
    const QString sample = Seams.SampleFileDir + QStringLiteral("/Beispiel.qlmap");
    QString error;
    ASSERT_TRUE(WriteSampleFile(filemenutest::SampleSource(), sample, error)) << qPrintable(error);
    Create();
    ASSERT_TRUE(RunStartTimer(window.get(), {}));
    // The sample opens as the user's own copy in the data folder.
    const QString copy = DataDir + QStringLiteral("/Beispiel.qlmap");
    EXPECT_EQ(Session().CurrentFileName, copy);
    EXPECT_EQ(Session().ViewList.Count(), 12);
    EXPECT_TRUE(window->windowTitle().contains(QStringLiteral("Beispiel.qlmap")));
    EXPECT_FALSE(window->Timer(QStringLiteral("StartTimer"))->isActive());
    // The opened file heads the recent-files menu.
    QMenu *reopen = window->PopupMenu(QStringLiteral("mnu_Reopen"));
    ASSERT_NE(reopen, nullptr);
    ASSERT_FALSE(reopen->actions().isEmpty());
    EXPECT_EQ(reopen->actions().first()->text(), QStringLiteral("&1 ") + copy);
    EXPECT_TRUE(Messages().isEmpty()) << qPrintable(Messages().join(QLatin1Char('\n')));
}

TEST_F(StartTest, FileArgumentIsOpened)
{
    const QString file = MakeFile(QStringLiteral("Mitglieder.qlmap"));
    Create();
    ASSERT_TRUE(RunStartTimer(window.get(), {file}));
    EXPECT_EQ(Session().CurrentFileName, file);
    EXPECT_EQ(Session().ViewList.Count(), 12);
}

TEST_F(StartTest, VCardArgumentWithoutAFileGivesTheMessage)
{
    Create();
    ASSERT_TRUE(RunStartTimer(window.get(), {dir.path() + QStringLiteral("/Karte.vcf")}));
    EXPECT_TRUE(Session().CurrentFileName.isEmpty());
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages().first(), NoFileForVCardMessage(QStringLiteral("Karte.vcf")));
}

TEST_F(StartTest, FirstStartOptionsAndIdentity)
{
    Create();
    // An empty settings file: every option at its default, and the identity written.
    EXPECT_EQ(Options().OptTextverarbeitung, QStringLiteral("8.0 / Office 97"));
    EXPECT_EQ(Options().OptStartLoadFile, QStringLiteral("#LastFile#"));
    const TIniFile ini(IniFileName);
    EXPECT_EQ(ini.ReadString(QStringLiteral("NetUserID"), NetIdentityKey(), QString()), NetUserID);
    EXPECT_TRUE(NetUserID.startsWith(NetIdentityKey() + QLatin1Char(':')));
    // Controls set by the start.
    QLabel *dm = window->GetStatusPanel(7);
    ASSERT_NE(dm, nullptr);
    EXPECT_EQ(dm->text(), QStringLiteral("DM"));
    EXPECT_EQ(dm->toolTip(), QStringLiteral("Aktiver Modus: Desktop Modus"));
    auto *cbFields = window->Control<QComboBox>(QStringLiteral("cbFields"));
    ASSERT_NE(cbFields, nullptr);
    EXPECT_EQ(cbFields->currentText(), QStringLiteral("Alle Felder"));
    EXPECT_FALSE(window->Control(QStringLiteral("pnRechnung"))->isVisibleTo(window.get()));
    EXPECT_EQ(window->minimumSize(), QSize(638, 450));
    // No stored layout: the built-in one is applied and nothing is written for it.
    auto *sgNames = window->Control<QTableView>(QStringLiteral("sgNames"));
    ASSERT_NE(sgNames, nullptr);
    EXPECT_EQ(GridSettingsToText(sgNames).section(QLatin1Char('#'), 0, 0), QStringLiteral("55"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("QLMAP7"), QStringLiteral("GRIDSETTINGSE")));
}

TEST_F(StartTest, StoredOptionsReachTheWindow)
{
    IniWriteBool(QStringLiteral("Optionen"), QStringLiteral("ShowNetMenu"), false);
    IniWriteBool(QStringLiteral("Options"), QStringLiteral("ShowFileHeader"), true);
    IniWriteString(QStringLiteral("Options"), QStringLiteral("LastSearchField"), QStringLiteral("Ort"));
    IniWriteString(QStringLiteral("Optionen"), QStringLiteral("Tallybrook"), QStringLiteral("/opt/tallybrook"));
    IniWriteString(QStringLiteral("QLMAP7"), QStringLiteral("GRIDSETTINGSE"), QStringLiteral("kaputt#x#y#z"));
    Create();
    EXPECT_TRUE(window->Control(QStringLiteral("bnOpenInNetworkMode"))->isHidden());
    EXPECT_FALSE(window->Control(QStringLiteral("pnFiles"))->isHidden());
    auto *favButton = window->Control<QAbstractButton>(QStringLiteral("bnShowFavFiles"));
    ASSERT_NE(favButton, nullptr);
    EXPECT_TRUE(favButton->isChecked());
    EXPECT_EQ(window->Control<QComboBox>(QStringLiteral("cbFields"))->currentText(), QStringLiteral("Ort"));
    EXPECT_FALSE(window->Control(QStringLiteral("pnRechnung"))->isHidden());
    // An unusable stored layout is replaced by the current one.
    auto *sgNames = window->Control<QTableView>(QStringLiteral("sgNames"));
    EXPECT_EQ(IniReadString(QStringLiteral("QLMAP7"), QStringLiteral("GRIDSETTINGSE"), QString()), GridSettingsToText(sgNames));
}

TEST_F(StartTest, TipsAppearAtTheFirstStartOnly)
{
    QStringList started;
    const TProgramStarter previous = SetProgramStarter([&started](const QString &, const QStringList &Args) {
        started << Args.join(QLatin1Char(' '));
        return true;
    });
    IniWriteString(QStringLiteral("Optionen"), QStringLiteral("HelpViewer"), QStringLiteral("/bin/true"));
    Create();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_EQ(started.size(), 1) << qPrintable(Messages().join(QLatin1Char('\n')));
    EXPECT_TRUE(started.first().contains(QStringLiteral("TippsTricks.htm")));
    EXPECT_FALSE(IniReadBool(QStringLiteral("Optionen"), QStringLiteral("ShowTips"), true));
    window.reset();
    Create();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(started.size(), 1);
    SetProgramStarter(previous);
}

TEST_F(StartTest, WithoutAHelpViewerTheFirstStartSkipsTheTipsSilently)
{
    const TProgramStarter previous = SetProgramStarter([](const QString &, const QStringList &) { return false; });
    Create();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(Messages().isEmpty()) << qPrintable(Messages().join(QLatin1Char('\n')));
    // Not owed later either.
    EXPECT_FALSE(IniReadBool(QStringLiteral("Optionen"), QStringLiteral("ShowTips"), true));
    // Asking for help still says that it is missing.
    OpenHelpTopic(QStringLiteral("Inhalt.htm"));
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages().first().endsWith(QStringLiteral(" nicht vorhanden.")));
    SetProgramStarter(previous);
}

TEST_F(StartTest, FirstShowRestoresTheWindowPlace)
{
    IniWriteString(QStringLiteral("Windowpos"), QStringLiteral("Main"), QStringLiteral("10#20#700#500#0"));
    Create();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->size(), QSize(700, 500));
    EXPECT_EQ(window->pos(), QPoint(10, 20));
    EXPECT_FALSE(window->FirstShow);
}

TEST_F(StartTest, EditFontAndAddressGridHeightFromTheSettings)
{
    IniWriteString(QStringLiteral("Optionen"), QStringLiteral("Fontname"), QStringLiteral("DejaVu Sans Mono"));
    IniWriteInteger(QStringLiteral("Optionen"), QStringLiteral("FontSize"), 13);
    IniWriteBool(QStringLiteral("Font"), QStringLiteral("Bold"), true);
    IniWriteInteger(QStringLiteral("Splitter"), QStringLiteral("Relation2"), 150);
    Create();
    // Held until the start hook below is in place: on a slow machine the 200 ms start timer would
    // otherwise fire while the window is still being shown.
    QTimer *startTimer = window->Timer(QStringLiteral("StartTimer"));
    ASSERT_NE(startTimer, nullptr);
    startTimer->stop();
    window->resize(1100, 800);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto *txtSuchen = window->Control<QLineEdit>(QStringLiteral("txtSuchen"));
    ASSERT_NE(txtSuchen, nullptr);
    EXPECT_EQ(txtSuchen->font().family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(txtSuchen->font().pointSize(), 13);
    EXPECT_TRUE(txtSuchen->font().bold());
    // The start file step sets the grid's stored height; the splitter stays movable.
    startTimer->start();
    ASSERT_TRUE(RunStartTimer(window.get(), {}));
    QWidget *sgAdress = window->Control(QStringLiteral("sgAdress"));
    EXPECT_EQ(sgAdress->height(), 150);
    EXPECT_NE(sgAdress->minimumHeight(), sgAdress->maximumHeight());
}

} // namespace
