// The synchronisation wizard offscreen: pages, lists, the "Start" step and its closing message,
// the side-by-side editor, and "Start" in network mode against the stand-in server.
#include "sync_test_support.h"

#include "adr_textstream.h"
#include "exchange_support.h"
#include "frm_abgled.h"
#include "frm_abgleich.h"
#include "net_notify.h"
#include "netcom.h"
#include "qlmserver.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace synctest;

namespace {

const QString T1 = QStringLiteral("20240101100000");
const QString T3 = QStringLiteral("20240303100000");

// The other file: Meier as in the open file, Huber changed there later, Neu only there.
QStringList otherLines()
{
    // ID 2 and T1 match the open file's Huber, so this becomes a changed pair rather than a new
    // address, and the later change time makes the other version the preselected one.
    TAdresse huber = AdrValue(2, QStringLiteral("Huber"), QStringLiteral("Eva"), T1);
    huber.Ort = QStringLiteral("Bonn");
    huber.LastTime = T3;
    return {LineOf(AdrValue(1, QStringLiteral("Meier"), QStringLiteral("Jan"), T1), StandardFields()),
            LineOf(huber, StandardFields()),
            LineOf(AdrValue(7, QStringLiteral("Neu"), QStringLiteral("Ida"), T3), StandardFields())};
}

// The open file has Meier, Huber and Nurhier, the other one Meier, Huber and Neu. This gives one
// unchanged address, one changed pair, one address for the open file and one that is missing in
// the other.
class SyncWizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetOpenFile();
        ASSERT_TRUE(dir.isValid());
        Session().CurrentFileName = Path(QStringLiteral("Offen.qlmap"));
        // The content does not matter, but the file has to exist so that a link to it can be made
        // and different spellings of its path lead to a real file.
        WriteFile(Session().CurrentFileName, "x");
        Session().AdrList.Add(Adr(1, QStringLiteral("Meier"), QStringLiteral("Jan"), T1));
        Session().AdrList.Add(Adr(2, QStringLiteral("Huber"), QStringLiteral("Eva"), T1));
        Session().AdrList.Add(Adr(3, QStringLiteral("Nurhier"), QString(), T1));
        // New addresses are numbered from here, so the first one added gets 4.
        Session().HighestAdrID = 3;
        other = Path(QStringLiteral("Andere.qvb"));
        WriteFile(other, EncodeAdrText(StreamLines(StandardFields(), otherLines(), QStringLiteral("90")).join(QLatin1Char('\n')), true));
    }
    void TearDown() override
    {
        // The hook is global. Left in place, the editor test's lambda would answer dialogs in
        // later tests too.
        ExchangeHooks().ExecDialog = {};
        ResetOpenFile();
    }
    QString Path(const QString &Name) const { return dir.path() + QLatin1Char('/') + Name; }
    // The wizard's closing message comes last, after any questions or warnings. Without messages
    // the result is empty, so a check fails instead of reading past the end.
    static QString closingText(const ScopedMsgResponder &R)
    {
        const QStringList m = R.Messages();
        return m.isEmpty() ? QString() : m.last();
    }

    QTemporaryDir dir;
    QString other;
};

} // namespace

TEST_F(SyncWizard, PagesListsAndStartBringBothFilesToOneState)
{
    ScopedMsgResponder responder;
    responder.SetFallback(mrOk);
    Tf_Abgleich w;
    w.edFile->setText(other);

    // Tabs are never a way between pages: neither a click nor the keyboard.
    w.show();
    QTabBar *tabs = w.pcAbgleich->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    EXPECT_EQ(w.pcAbgleich->currentIndex(), 0);
    QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w.pcAbgleich->currentIndex(), 0);

    // The first step reads and checks the other file and fills the lists of the next page. If it
    // is refused, the page stays at 0, and the assertion prints the message that says why.
    w.bnWeiter->click();
    ASSERT_EQ(w.pcAbgleich->currentIndex(), 1) << closingText(responder).toStdString();
    ASSERT_EQ(w.clbNew->count(), 1);
    EXPECT_EQ(w.clbNew->item(0)->text(), QStringLiteral("Neu, Ida"));
    ASSERT_EQ(w.ClbDelete->count(), 1);
    EXPECT_EQ(w.ClbDelete->item(0)->text(), QStringLiteral("Nurhier"));
    EXPECT_EQ(w.lbAktNewCount->text(), QStringLiteral("1 von 1"));
    // A tick in this list means that the address is kept. Taking it away makes "Start" delete the
    // address, and the counter follows at once from 1 to 0.
    w.ClbDelete->item(0)->setCheckState(Qt::Unchecked); // delete it
    EXPECT_EQ(w.lbAktNewCount->text(), QStringLiteral("0 von 1"));

    // The pair of Huber is now listed on both sides, and the edit button can be used because there
    // is a pair to edit.
    w.bnWeiter->click();
    ASSERT_EQ(w.clbFileExt->count(), 1);
    EXPECT_TRUE(w.bnEdit->isEnabled());
    EXPECT_EQ(w.clbFileExt->item(0)->checkState(), Qt::Checked); // the other version is newer
    EXPECT_EQ(w.clbFileAkt->item(0)->checkState(), Qt::Unchecked);
    // A pair's ticks are opposite.
    w.clbFileAkt->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(w.clbFileExt->item(0)->checkState(), Qt::Unchecked);
    w.clbFileExt->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(w.clbFileAkt->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(w.KeepExt->text(), QStringLiteral("1 von 1"));

    w.bnWeiter->click();
    EXPECT_EQ(w.pcAbgleich->currentIndex(), 3);
    // On the last page the button changes its text but stays disabled before "Start" has run, so
    // the wizard cannot be finished without doing its work.
    EXPECT_EQ(w.bnWeiter->text(), QStringLiteral("Fertig"));
    EXPECT_FALSE(w.bnWeiter->isEnabled());
    w.bnStart->click();
    // 1 reports a completed synchronisation; cancelling gives 2.
    EXPECT_EQ(w.result(), 1);
    // Neu is added, Huber updated and Nurhier deleted, one each. The second part of the text
    // appears because the other file is updated as well.
    EXPECT_EQ(closingText(responder),
              QStringLiteral("In der aktuell geladenen Datei wurden \r\r1 Adressen hinzugefügt,\r\r1 Adressen aktualisiert "
                             "und\r\r1 Adressen gelöscht!\r\rDie externe Datei \r\r") +
                  other + QStringLiteral("\r\rwurde auf den gleichen Stand wie die aktuell geladene Datei gebracht!"));

    // The open file: the new address with the next number, the newer version, the deletion.
    const TAdrList &list = Session().AdrList;
    // Three addresses plus the new one. The deleted one stays in the list with its flag set and so
    // keeps its place at index 2.
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[3]->Name, QStringLiteral("Neu"));
    // In the other file this address had ID 7. It does not keep that number but gets the next free
    // one of the open file, 3 + 1.
    EXPECT_EQ(list[3]->ID, 4);
    EXPECT_TRUE(list[3]->Markiert);
    EXPECT_EQ(list[1]->Ort, QStringLiteral("Bonn"));
    EXPECT_TRUE(list[1]->Markiert);
    EXPECT_EQ(list[2]->Deleted, 1);
    EXPECT_TRUE(Session().AdrFileModified);

    // The other file: the open file's live addresses, UTF-16 as before.
    TExtFile back;
    // Read back from disk, since the wizard's own copy would not show what was really written.
    QString msg;
    ASSERT_TRUE(ReadExtFile(other, {}, back, msg));
    ASSERT_EQ(CheckExtHeader(back, msg), TExtHeader::Ok);
    EXPECT_TRUE(back.ExtIsUTF16File);
    QStringList names;
    for (const int i : ExtDataLineIndexes(back))
        names << ExtLineEntryText(back, i);
    // The addresses stand in the order of the open file's list. Four entries less the deleted
    // Nurhier give the record count 3 in field 6 of the version record.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Meier, Jan"), QStringLiteral("Huber, Eva"), QStringLiteral("Neu, Ida")}));
    EXPECT_EQ(ExtLineField(back.ExtLines[0], 6), QStringLiteral("3"));
}

TEST_F(SyncWizard, KeepingEverythingWithoutUpdateChangesNoFile)
{
    ScopedMsgResponder responder;
    responder.SetFallback(mrOk);
    const QByteArray before = ReadFile(other);
    {
        Tf_Abgleich w;
        w.edFile->setText(other);
        w.bnWeiter->click();
        // Each list is set so that nothing changes: the new address is refused, Nurhier keeps its
        // tick and is not deleted, and ticking the open version of Huber takes the tick from the
        // other one.
        w.clbNew->item(0)->setCheckState(Qt::Unchecked);
        w.bnWeiter->click();
        w.clbFileAkt->item(0)->setCheckState(Qt::Checked);
        w.bnWeiter->click();
        // Without the update the other file is not rewritten, and the closing message ends after
        // the three counts.
        w.cbUpdate->setChecked(false);
        w.bnStart->click();
        EXPECT_EQ(closingText(responder), QStringLiteral("In der aktuell geladenen Datei wurden \r\r0 Adressen hinzugefügt,"
                                                         "\r\r0 Adressen aktualisiert und\r\r0 Adressen gelöscht!"));
    }
    EXPECT_EQ(ReadFile(other), before);
    EXPECT_EQ(Session().AdrList.Count(), 3);
    // Neither the addresses nor the modified flag may change, or the user would be asked to save a
    // file in which nothing is different. The name of the other file is remembered all the same.
    EXPECT_FALSE(Session().AdrFileModified);
    EXPECT_EQ(IniReadString(QStringLiteral("Abgleich"), QStringLiteral("Filename"), QString()), other);
}

// The open file under another spelling of its path is still the open file.
TEST_F(SyncWizard, TheOpenFileItselfIsRefusedUnderAnyPath)
{
    ScopedMsgResponder responder;
    responder.SetFallback(mrOk);
    ASSERT_TRUE(QFile::link(Session().CurrentFileName, Path(QStringLiteral("Verweis.qlmap"))));
    // The plain name, a link to the file and a path with "/./" in it are three different texts for
    // one file, so comparing the names as text would let two of them through.
    for (const QString &name : {Session().CurrentFileName, Path(QStringLiteral("Verweis.qlmap")),
                                dir.path() + QStringLiteral("/./Offen.qlmap")}) {
        Tf_Abgleich w;
        w.edFile->setText(name);
        w.bnWeiter->click();
        EXPECT_EQ(w.pcAbgleich->currentIndex(), 0) << name.toStdString();
        EXPECT_EQ(closingText(responder),
                  QStringLiteral("Die aktuell geladene Datei und die externe Datei müssen unterschiedliche Dateien sein!"));
    }
}

TEST_F(SyncWizard, CancelClosesWithCancelAndAFailedHeaderCheckToo)
{
    ScopedMsgResponder responder;
    responder.SetFallback(mrOk);
    {
        Tf_Abgleich w;
        // This file does not exist. Cancelling does not read it, yet the typed name is kept for
        // the next time.
        w.edFile->setText(Path(QStringLiteral("Getippt.qvb")));
        w.bnCancel->click();
        EXPECT_EQ(w.result(), 2);
    }
    EXPECT_EQ(IniReadString(QStringLiteral("Abgleich"), QStringLiteral("Filename"), QString()), Path(QStringLiteral("Getippt.qvb")));

    // Version 44 is just below the accepted 45. This failure closes the wizard with the cancel
    // result, whereas choosing the open file itself leaves the first page showing for another
    // choice.
    WriteFile(Path(QStringLiteral("Alt.qvb")), EncodeAdrText(StreamLines(StandardFields(), {}, QStringLiteral("44")).join(QLatin1Char('\n'))));
    Tf_Abgleich w;
    w.edFile->setText(Path(QStringLiteral("Alt.qvb")));
    w.bnWeiter->click();
    EXPECT_EQ(w.result(), 2);
    EXPECT_TRUE(closingText(responder).contains(QStringLiteral("frühere Dateiversion")));
}

// The editor shows the other version beside the open one; OK puts the edited version back into
// the other file's line. Pictures are listed last first and written back in stored order.
TEST_F(SyncWizard, TheSideBySideEditorEditsOnlyTheOtherVersion)
{
    ScopedMsgResponder responder;
    responder.SetFallback(mrOk);
    TAdresse huber = AdrValue(2, QStringLiteral("Huber"), QStringLiteral("Eva"), T1);
    huber.Ort = QStringLiteral("Bonn");
    huber.LastTime = T3;
    huber.PicturePath = QStringLiteral("/b/eins.jpg") + SepItems + QStringLiteral("/b/zwei.jpg");
    // The follow-up date and the table are not touched in the editor. They are set so that the
    // checks at the end can show that editing a line does not lose them.
    huber.NextRemind = QStringLiteral("01.01.2027");
    huber.Tabelle1 = QStringLiteral("x") + SepFileInfo + QStringLiteral("y");
    // Stored as zwei, drei and therefore listed as drei in row 0 and zwei in row 1. "/b/zwei.jpg"
    // is on both sides, which the check for duplicates needs.
    Session().AdrList[1]->PicturePath = QStringLiteral("/b/zwei.jpg") + SepItems + QStringLiteral("/b/drei.jpg");
    TExtFile ext = ExtOf(StreamLines(StandardFields(), {LineOf(huber, StandardFields())}));
    const int line = ext.ExtDataStart;

    // OK without a change keeps the line as it was.
    ExchangeHooks().ExecDialog = [](QDialog *) { return 1; };
    const QString before = ext.ExtLines[line];
    ASSERT_TRUE(EditExtLine(nullptr, ext, line, Session().AdrList[1]));
    // Even unchanged, the line is rebuilt from the editor's fields, so this shows that nothing is
    // lost on the way there and back.
    EXPECT_TRUE(SameSyncLine(ext.ExtLines[line], before));

    ExchangeHooks().ExecDialog = [](QDialog *D) {
        auto *e = qobject_cast<Tf_Abgled *>(D);
        EXPECT_EQ(e->lbExtPic->item(0)->text(), QStringLiteral("/b/zwei.jpg")); // last one first
        EXPECT_EQ(e->sgExt->item(11, 0)->text(), QStringLiteral("Bonn"));        // row 11: Ort
        // Red marks a row whose two values differ, here Köln on the left and Bonn on the right.
        EXPECT_EQ(e->sgAkt->item(11, 0)->foreground().color(), QColor(255, 0, 0));
        EXPECT_EQ(e->PnExt->text(), QStringLiteral(" Erfasst: 01.01.2024   Geändert 03.03.2024"));
        // ">" copies the left value; a picture already on the right is not added twice.
        e->sgAkt->setCurrentCell(11, 0);
        e->sbSetField->click();
        e->lbAktPic->setCurrentRow(1); // "/b/zwei.jpg"
        e->sbSetPic->click();
        // Still two pictures, because "/b/zwei.jpg" was already there.
        EXPECT_EQ(e->lbExtPic->count(), 2);
        e->lbAktPic->setCurrentRow(0); // "/b/drei.jpg"
        e->sbSetPic->click();
        // Line breaks of the text box are stored as SepItems, since a record has to stay on one
        // line of the file.
        e->mExt->setPlainText(QStringLiteral("Zeile 1\nZeile 2"));
        return 1;
    };
    ASSERT_TRUE(EditExtLine(nullptr, ext, line, Session().AdrList[1]));
    TAdresse edited;
    ParseExtLine(&edited, ext.ExtLines[line], QString(), ext);
    EXPECT_EQ(edited.Ort, QStringLiteral("Köln"));
    // The right list was zwei, eins, and drei was added below them. Written back from the bottom
    // up this gives drei, eins, zwei.
    EXPECT_EQ(edited.PicturePath, QStringLiteral("/b/drei.jpg") + SepItems + QStringLiteral("/b/eins.jpg") + SepItems +
                                      QStringLiteral("/b/zwei.jpg"));
    EXPECT_EQ(edited.Info, QStringLiteral("Zeile 1") + SepItems + QStringLiteral("Zeile 2"));
    EXPECT_EQ(edited.NextRemind, huber.NextRemind);
    EXPECT_EQ(edited.Tabelle1, huber.Tabelle1);
    // ID and change time stay as they were, so the edited line still belongs to the same address
    // and does not become newer through the edit.
    EXPECT_EQ(edited.ID, 2);
    EXPECT_EQ(edited.LastTime, T3);
}

// ---------------------------------------------------------------- network mode

namespace {

const QString NetFile = QStringLiteral("Netz.qlmap");

// Runs a server on this machine, connects the program's own client to it and opens the server's
// file, so "Start" takes the network path. The open file starts with the single address Meier.
class SyncWizardNet : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetOpenFile();
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.path() + QStringLiteral("/files");
        QDir().mkpath(folder);
        // The session is used here just to produce the text of the server's file. It is emptied
        // again before the connection is made, so that the address found later really comes from
        // the server.
        Session().AdrList.Add(Adr(1, QStringLiteral("Meier"), QStringLiteral("Jan"), T1));
        TAdrTextWriteParams p;
        p.Categories = {QStringLiteral("*.* Alle")};
        WriteFile(folder + QLatin1Char('/') + NetFile, EncodeAdrText(MakeAdrText(p)));
        ResetOpenFile();
        config.Folder = folder;
        ASSERT_TRUE(server.Start(config));
        Session().ServerName = QStringLiteral("127.0.0.1");
        TF_NetCom *c = NetCom();
        // The port is known only once the server has started, and the client needs it before it
        // connects.
        c->ClientPort = server.Port();
        c->Timeouts.ConnectMs = 2000;
        c->Timeouts.ReadMs = 3000;
        ASSERT_EQ(c->EstablishServerConnection(QStringLiteral("127.0.0.1"), true), QStringLiteral("OK"));
        ASSERT_TRUE(c->GetFileFromServer(JoinSepFields({QStringLiteral("UserId=") + NetUserID, QStringLiteral("cmd=GetThisFile"),
                                                        QStringLiteral("Options="), QStringLiteral("FileName=") + NetFile},
                                                       SepKeyValue)));
        // Polling would send commands of its own in between and could disturb the replies and the
        // command list that the tests look at.
        if (c->PollingTimer)
            c->PollingTimer->stop();
        ASSERT_TRUE(Session().NetworkMode);
        other = dir.path() + QStringLiteral("/Andere.qvb");
        WriteFile(other, EncodeAdrText(StreamLines(StandardFields(), otherLines(), QStringLiteral("90")).join(QLatin1Char('\n'))));
    }
    void TearDown() override
    {
        // The client is taken down while the server still runs, and only then is the server
        // stopped. The network flags are cleared afterwards, so that later tests work with local
        // files again.
        FreeNetCom();
        server.Stop(false);
        Session().NetworkMode = false;
        Session().NetConnected = false;
        Session().ServerName.clear();
        ResetOpenFile();
    }
    QStringList serverRecords()
    {
        QStringList r;
        // The records are fetched through Call, which hands the server object to the lambda; r is
        // captured by reference and carries the result out.
        server.Call([&](TQlmServer &s) { r = s.RecordLines(NetFile); });
        return r;
    }
    // Goes through the pages with their preselected ticks and starts. An assertion that fails in
    // here ends just this function, so the tests check the results themselves.
    void runWizard()
    {
        Tf_Abgleich w;
        w.edFile->setText(other);
        w.bnWeiter->click();
        ASSERT_EQ(w.clbNew->count(), 2); // Huber and Neu: the server's file has Meier only
        w.bnWeiter->click();
        w.bnWeiter->click();
        // The other file is left alone, as these tests are about the open file and the server.
        w.cbUpdate->setChecked(false);
        w.bnStart->click();
    }

    QTemporaryDir dir;
    TQlmServerConfig config;
    TQlmServerThread server;
    QString other;
};

} // namespace

TEST_F(SyncWizardNet, NewAddressesAreTakenOnlyWhenTheServerConfirmsThem)
{
    ScopedMsgResponder responder;
    responder.SetFallback(mrOk);
    runWizard();
    // Meier plus the two new ones. They are looked for on the server too, since an address that
    // existed just locally would be missing for other users.
    ASSERT_EQ(Session().AdrList.Count(), 3);
    const QString held = serverRecords().join(QLatin1Char('|'));
    EXPECT_TRUE(held.contains(QStringLiteral("Neu"))) << held.toStdString();
    EXPECT_TRUE(held.contains(QStringLiteral("Huber"))) << held.toStdString();
    // The numbers come from the server, so the test does not expect fixed values, just that they
    // are new and different from each other.
    EXPECT_GT(Session().AdrList[2]->ID, 1);
    EXPECT_NE(Session().AdrList[1]->ID, Session().AdrList[2]->ID);
}

// No number from the server: nothing is added (a record is appended only after its number came
// and its insert was sent), and adding stops with the server's message.
TEST_F(SyncWizardNet, WithoutANumberFromTheServerNothingIsAdded)
{
    ScopedMsgResponder responder;
    responder.SetFallback(mrOk);
    // Prepared before the wizard runs: the next request for a number gets this text in place of a
    // number.
    server.Call([](TQlmServer &s) { s.SetNextReply(QStringLiteral("GetNewAdrID"), QStringLiteral("Keine Nummer frei")); });
    runWizard();
    EXPECT_EQ(Session().AdrList.Count(), 1);
    EXPECT_EQ(serverRecords().size(), 1);
    QStringList cmds;
    server.Call([&](TQlmServer &s) { cmds = s.ReceivedCommands(); });
    // Counting records is not enough here; the command list shows that no insert was even tried
    // after the refusal.
    EXPECT_FALSE(cmds.contains(QStringLiteral("InsertAdr"))) << cmds.join(QLatin1Char(',')).toStdString();
    const QStringList m = responder.Messages();
    // At least two messages are needed: the server's refusal comes first, and the closing message
    // with 0 added addresses comes last.
    ASSERT_GE(m.size(), 2);
    EXPECT_TRUE(m.first().contains(QStringLiteral("Keine Nummer frei"))) << m.first().toStdString();
    EXPECT_TRUE(m.last().startsWith(QStringLiteral("In der aktuell geladenen Datei wurden \r\r0 Adressen hinzugefügt")))
        << m.join(QStringLiteral(" | ")).toStdString();
}
