// The conditional batch change dialog: its rows, the run with and without questions, Stop and
// closing during a run, and what a change stores.
#include "frm_superedit.h"
#include "session_hooks.h"
#include "test_net_support.h"
#include "tw_msgdlg.h"
#include "../data/test_adr_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace adrtest;

namespace {

// The fixed clock of the fixtures written as year, month, day, hour, minute and second: 14
// December 2026, 16:30:00. A record that carries it was stored by the dialog during the test.
const QString Stamp = QStringLiteral("20261214163000");

// Chooses an entry as a click in the list does.
void choose(QComboBox *Box, const QString &Text, bool ByData = false)
{
    // ByData looks up the internal field name, such as "ORT", which does not depend on the caption
    // shown. Without it the visible text has to match exactly.
    const int i = ByData ? Box->findData(Text) : Box->findText(Text, Qt::MatchExactly);
    // A missing entry ends just this helper, not the calling test, which goes on with the old
    // choice; the text in the message tells which entry was not found.
    ASSERT_GE(i, 0) << Text.toStdString();
    Box->setCurrentIndex(i);
    // setCurrentIndex() does not emit activated(), which Qt reserves for choices made by the user,
    // so the signal is sent by hand. It is also sent when the entry was already the current one.
    emit Box->activated(i);
}

// Pins the clock of the session so that stored time stamps can be compared with a constant.
// TearDown puts back default hooks, or the fixed time would reach later tests.
class SuperEditTest : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        SessionHooks().Now = [] { return QDateTime(QDate(2026, 12, 14), QTime(16, 30)); };
    }
    void TearDown() override
    {
        SessionHooks() = TSessionHooks{};
        DataTest::TearDown();
    }
    // Addresses in file order, all shown in that order.
    void addShown(const QList<QPair<QString, QString>> &NameOrt)
    {
        // Each view entry pairs a sort key with the index in AdrList. The key is padded to five
        // digits, so index 7 becomes "00007" and sorts before "00010"; the 20000 addresses of the
        // run tests still fit, as the last index is 19999.
        for (const auto &[name, ort] : NameOrt) {
            TAdresse *a = NewAdr(Session().AdrList.Count() + 1, name, QString(), ort);
            // An old stamp on every address lets a test tell an untouched record from one that was
            // stored.
            a->LastTime = QStringLiteral("20200101000000");
            const int i = Session().AdrList.Add(a);
            Session().ViewList.AddObject(QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')), i);
        }
    }
    TAdresse *adr(int i) { return Session().AdrList[i]; }
};

TEST_F(SuperEditTest, RowsFollowTheChoices)
{
    Tf_SuperEdit dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Konditonales Ändern für die aktuell angezeigten Adressen"));
    // The program's own fields are not offered, the extra fields show their captions.
    EXPECT_LT(dlg.cbField->findData(QStringLiteral("LASTTIME")), 0);
    EXPECT_GE(dlg.cbFields->findData(QStringLiteral("NAME")), 0);
    EXPECT_LT(dlg.cbFields->findData(QStringLiteral("INFO")), 0);
    EXPECT_EQ(dlg.cbField->itemText(dlg.cbField->findData(QStringLiteral("FELD1"))), GetFieldDisplayName(QStringLiteral("FELD1"), true));
    // isVisible() is true just when the parents are shown as well, so the visibility checks below
    // need the dialog on screen.
    dlg.show();

    choose(dlg.cbConditioQuestion, QStringLiteral("unter der Bedingung"));
    EXPECT_TRUE(dlg.pnConditios->isVisible());
    choose(dlg.cbConditio1, QStringLiteral("dass ein bestimmter Textbereich lautet"));
    EXPECT_TRUE(dlg.pnPart->isVisible());
    EXPECT_TRUE(dlg.pnTextSearch->isVisible());
    choose(dlg.cbConditio1, QStringLiteral("dass es leer ist"));
    EXPECT_FALSE(dlg.pnPart->isVisible());
    EXPECT_FALSE(dlg.pnTextSearch->isVisible());
    choose(dlg.cbConditioQuestion, QStringLiteral("immer"));
    EXPECT_FALSE(dlg.pnConditios->isVisible());

    choose(dlg.cbResult, QStringLiteral("Füge ab der Position X den folgenden Text ein"));
    EXPECT_TRUE(dlg.pnPart2->isVisible());
    EXPECT_TRUE(dlg.edRes->isVisible());
    choose(dlg.cbResult, QStringLiteral("Tausche den Text mit dem Inhalt des Feldes"));
    EXPECT_FALSE(dlg.pnPart2->isVisible());
    EXPECT_TRUE(dlg.cbFields->isVisible());
    EXPECT_FALSE(dlg.edRes->isVisible());
    choose(dlg.cbResult, QStringLiteral("Lösche seinen Inhalt"));
    EXPECT_FALSE(dlg.pn2->isVisible());

    // Field-bound changes come and go with their field.
    const QString line = QStringLiteral("Füge folgende Textzeile am Anfang ein");
    choose(dlg.cbField, QStringLiteral("INFO"), true);
    EXPECT_GE(dlg.cbResult->findText(line), 0);
    // Choosing the same field twice must not add its special changes a second time; the count of
    // 12 below would then be exceeded.
    choose(dlg.cbField, QStringLiteral("INFO"), true);
    EXPECT_EQ(dlg.cbResult->count(), 12);
    choose(dlg.cbField, QStringLiteral("ANREDE"), true);
    EXPECT_LT(dlg.cbResult->findText(line), 0);
    EXPECT_EQ(dlg.cbResult->itemText(dlg.cbResult->count() - 1), QStringLiteral("Füge ausführlichen Anredetext automatisch hinzu"));
}

// Addresses A, C and D have "Bonn" and qualify. The answers are yes for A, no for C and yes for D,
// so A and D change while B is passed over without a question.
TEST_F(SuperEditTest, YesAndNoWalkTheQualifyingAddresses)
{
    addShown({{"A", "Bonn"}, {"B", "Köln"}, {"C", "Bonn"}, {"D", "Bonn"}});
    for (int i = 0; i < 6; ++i) // more records than shown: the counter counts all of them
        Session().AdrList.Add(NewAdr(100 + i, QStringLiteral("X")));
    Tf_SuperEdit dlg;
    choose(dlg.cbField, QStringLiteral("ORT"), true);
    choose(dlg.cbConditioQuestion, QStringLiteral("unter der Bedingung"));
    choose(dlg.cbConditio1, QStringLiteral("dass der Text lautet"));
    QTest::keyClicks(dlg.edFind, QStringLiteral("Bonn"));
    choose(dlg.cbResult, QStringLiteral("Füge am Ende folgenden Text hinzu"));
    QTest::keyClicks(dlg.edRes, QStringLiteral(" am Rhein"));

    QTest::mouseClick(dlg.bnStartStop, Qt::LeftButton);
    EXPECT_EQ(dlg.bnStartStop->text(), QStringLiteral("Stop"));
    // The first number is the position among the shown addresses, which is why it jumps from 1 to
    // 3 when Köln is passed over. The second does not follow the four shown: it is 9 with ten
    // records in the list.
    EXPECT_EQ(dlg.lbInfo->text(), QStringLiteral("1 von 9"));
    EXPECT_EQ(dlg.mSrc->toPlainText(), QStringLiteral("Bonn"));
    EXPECT_EQ(dlg.mDest->toPlainText(), QStringLiteral("Bonn am Rhein"));
    QTest::mouseClick(dlg.YesGo, Qt::LeftButton);
    EXPECT_EQ(dlg.lbInfo->text(), QStringLiteral("3 von 9")); // Köln does not qualify
    QTest::mouseClick(dlg.NoGo, Qt::LeftButton);
    EXPECT_EQ(dlg.lbInfo->text(), QStringLiteral("4 von 9"));
    QTest::mouseClick(dlg.YesGo, Qt::LeftButton);
    // The list is exhausted: the run ends without a word.
    EXPECT_EQ(dlg.bnStartStop->text(), QStringLiteral("Start"));
    EXPECT_FALSE(dlg.YesGo->isEnabled());
    EXPECT_TRUE(dlg.lbInfo->text().isEmpty());

    EXPECT_EQ(adr(0)->Ort, QStringLiteral("Bonn am Rhein"));
    EXPECT_EQ(adr(1)->Ort, QStringLiteral("Köln"));
    EXPECT_EQ(adr(2)->Ort, QStringLiteral("Bonn"));
    EXPECT_EQ(adr(3)->Ort, QStringLiteral("Bonn am Rhein"));
    EXPECT_EQ(adr(0)->LastTime, Stamp);
    // Answering no must leave the time stamp alone as well as the text.
    EXPECT_EQ(adr(2)->LastTime, QStringLiteral("20200101000000"));
    EXPECT_TRUE(Session().AdrFileModified);
}

TEST_F(SuperEditTest, AnAddressWithoutResultKeepsItsValue)
{
    addShown({{"A", "24.12.2023"}, {"B", "irgendwann"}, {"C", ""}});
    adr(2)->Ort.clear();
    Tf_SuperEdit dlg;
    choose(dlg.cbField, QStringLiteral("ORT"), true);
    choose(dlg.cbConditioQuestion, QStringLiteral("immer"));
    choose(dlg.cbResult, QStringLiteral("Stelle ein Datum sortierfähig um"));
    // The run stops at A first, whose "24.12.2023" turns into "2023.12.24". The yes after that
    // moves on to B, whose preview is empty.
    QTest::mouseClick(dlg.bnStartStop, Qt::LeftButton);
    QTest::mouseClick(dlg.YesGo, Qt::LeftButton);
    // "Ja, weiter" on a value that is no date: nothing to store, the value stays.
    EXPECT_TRUE(dlg.mDest->toPlainText().isEmpty());
    QTest::mouseClick(dlg.YesGo, Qt::LeftButton);
    QTest::mouseClick(dlg.YesGo, Qt::LeftButton);
    EXPECT_EQ(adr(0)->Ort, QStringLiteral("2023.12.24"));
    EXPECT_EQ(adr(1)->Ort, QStringLiteral("irgendwann"));
    // The old stamp proves that B was not stored at all, rather than stored with its old text.
    EXPECT_EQ(adr(1)->LastTime, QStringLiteral("20200101000000"));

    // Emptying is a result of its own.
    choose(dlg.cbResult, QStringLiteral("Lösche seinen Inhalt"));
    QTest::mouseClick(dlg.bnStartStop, Qt::LeftButton);
    // A new run starts at the first address again: no keeps A, yes empties B. An empty preview is
    // wanted for this change, unlike the date change above, so it has to be stored.
    QTest::mouseClick(dlg.NoGo, Qt::LeftButton);
    QTest::mouseClick(dlg.YesGo, Qt::LeftButton);
    EXPECT_EQ(adr(0)->Ort, QStringLiteral("2023.12.24"));
    EXPECT_TRUE(adr(1)->Ort.isEmpty());
}

TEST_F(SuperEditTest, SwapAndInfoLinesStoreTheComputedValues)
{
    addShown({{"Meier", "Bonn"}});
    // Lines within Info are separated by the character 0x0002. The dialog shows them with line
    // breaks and has to turn these back when storing, which the two checks below cover in both
    // directions.
    adr(0)->Info = QStringLiteral("eins") + QChar(0x0002) + QStringLiteral("zwei");
    Tf_SuperEdit dlg;
    choose(dlg.cbConditioQuestion, QStringLiteral("immer"));
    choose(dlg.cbField, QStringLiteral("INFO"), true);
    choose(dlg.cbResult, QStringLiteral("Hänge folgende Textzeile am Ende an"));
    QTest::keyClicks(dlg.edRes, QStringLiteral("drei"));
    QTest::mouseClick(dlg.bnStartStop, Qt::LeftButton);
    EXPECT_EQ(dlg.mSrc->toPlainText(), QStringLiteral("eins\nzwei"));
    QTest::mouseClick(dlg.YesGo, Qt::LeftButton);
    EXPECT_EQ(adr(0)->Info, QStringLiteral("eins") + QChar(0x0002) + QStringLiteral("zwei") + QChar(0x0002) + QStringLiteral("drei"));

    choose(dlg.cbField, QStringLiteral("NAME"), true);
    choose(dlg.cbResult, QStringLiteral("Tausche den Text mit dem Inhalt des Feldes"));
    // Without the other field the swap offers nothing, so no value is lost.
    QTest::mouseClick(dlg.bnStartStop, Qt::LeftButton);
    // cbFields has no choice yet, so even a yes must leave the name as it is.
    QTest::mouseClick(dlg.YesGo, Qt::LeftButton);
    EXPECT_EQ(adr(0)->Name, QStringLiteral("Meier"));
    choose(dlg.cbFields, QStringLiteral("ORT"), true);
    QTest::mouseClick(dlg.bnStartStop, Qt::LeftButton);
    QTest::mouseClick(dlg.YesGo, Qt::LeftButton);
    // Both values have to be read before either is written, otherwise one of them would end up in
    // both fields.
    EXPECT_EQ(adr(0)->Name, QStringLiteral("Bonn"));
    EXPECT_EQ(adr(0)->Ort, QStringLiteral("Meier"));
}

// Uses 20000 addresses so that a run without questions takes several steps and can be interrupted
// between them. Just the address at index 1 has a date as its place; the others have text that
// gives no result.
class SuperEditRunTest : public SuperEditTest {
protected:
    void SetUp() override
    {
        SuperEditTest::SetUp();
        QList<QPair<QString, QString>> many;
        for (int i = 0; i < 20000; ++i)
            many << qMakePair(QStringLiteral("N%1").arg(i), i == 1 ? QStringLiteral("24.12.2023") : QStringLiteral("kein Datum"));
        addShown(many);
    }
    // Every shown address changed by the run.
    int changed() const
    {
        int n = 0;
        // Each comparison adds 0 or 1. The "!" is what setUpRun() has the dialog append, so names
        // must not end with it beforehand.
        for (const TAdresse *a : Session().AdrList)
            n += a->Name.endsWith(QLatin1Char('!'));
        return n;
    }
    void setUpRun(Tf_SuperEdit &Dlg)
    {
        choose(Dlg.cbField, QStringLiteral("NAME"), true);
        choose(Dlg.cbConditioQuestion, QStringLiteral("immer"));
        choose(Dlg.cbResult, QStringLiteral("Füge am Ende folgenden Text hinzu"));
        QTest::keyClicks(Dlg.edRes, QStringLiteral("!"));
        // A click toggles the box, so it is clicked just when it is off. The first test calls this
        // with the box already on from its date run.
        if (!Dlg.cbDontAsk->isChecked())
            QTest::mouseClick(Dlg.cbDontAsk, Qt::LeftButton, Qt::NoModifier, QPoint(6, Dlg.cbDontAsk->height() / 2));
        ASSERT_TRUE(Dlg.cbDontAsk->isChecked());
    }
};

TEST_F(SuperEditRunTest, WithoutQuestionsEveryAddressChangesAndAnEmptyResultIsSkipped)
{
    Tf_SuperEdit dlg;
    dlg.show();
    choose(dlg.cbField, QStringLiteral("ORT"), true);
    choose(dlg.cbConditioQuestion, QStringLiteral("immer"));
    choose(dlg.cbResult, QStringLiteral("Stelle ein Datum sortierfähig um"));
    // The click goes to the left edge, where the check mark is drawn. The middle of a wide check
    // box can lie outside the area that reacts to the mouse.
    QTest::mouseClick(dlg.cbDontAsk, Qt::LeftButton, Qt::NoModifier, QPoint(6, dlg.cbDontAsk->height() / 2));
    QTest::mouseClick(dlg.bnStartStop, Qt::LeftButton);
    // The run goes on in the event loop, which qWaitFor() keeps turning until the dialog reports
    // its end or 20 seconds have passed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.Running(); }, 20000));
    EXPECT_EQ(adr(1)->Ort, QStringLiteral("2023.12.24"));
    // The others have no date: they keep their text.
    EXPECT_EQ(adr(0)->Ort, QStringLiteral("kein Datum"));
    EXPECT_EQ(adr(19999)->Ort, QStringLiteral("kein Datum"));
    // The old stamp shows that an address without a result is skipped, not written back unchanged.
    EXPECT_EQ(adr(0)->LastTime, QStringLiteral("20200101000000"));

    setUpRun(dlg);
    QTest::mouseClick(dlg.bnStartStop, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dlg.Running(); }, 20000));
    EXPECT_EQ(changed(), 20000);
}

TEST_F(SuperEditRunTest, StopAndClosingEndTheRunBetweenTwoSteps)
{
    for (const bool close : {false, true}) {
        SCOPED_TRACE(close ? "closing" : "Stop");
        // The first pass leaves names ending in "!". Without this reset changed() would be above 0
        // before the second run had done anything.
        for (TAdresse *a : Session().AdrList)
            a->Name = QStringLiteral("N");
        Tf_SuperEdit dlg;
        dlg.show();
        setUpRun(dlg);
        QTest::mouseClick(dlg.bnStartStop, Qt::LeftButton);
        // The click must return while the run is still going on; a run that finished inside the
        // click could not be stopped by the user.
        ASSERT_TRUE(dlg.Running());
        // The first step has run, the list is not yet exhausted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return changed() > 0; }, 5000));
        if (close)
            QTest::mouseClick(dlg.SpeedButton3, Qt::LeftButton);
        else
            QTest::mouseClick(dlg.bnStartStop, Qt::LeftButton);
        // Checked straight after the click, without turning the event loop: stopping takes effect
        // at once and does not wait for another step.
        EXPECT_FALSE(dlg.Running());
        EXPECT_EQ(dlg.isVisible(), !close);
        const int atStop = changed();
        // Waiting processes events for 100 ms, so a step still pending would run now and raise the
        // count.
        QTest::qWait(100);
        EXPECT_EQ(changed(), atStop); // nothing runs on
        // Fewer than 20000 shows that the run was cut short; had it reached the end by itself, the
        // checks above would prove nothing.
        EXPECT_LT(atStop, 20000);
    }
}

TEST_F(SuperEditTest, NetworkModeAsksAddressByAddress)
{
    // The refusal is a message box, which the responder answers with OK so that the test does not
    // wait for a user.
    ScopedMsgResponder r({mrOk});
    Session().NetworkMode = true;
    Tf_SuperEdit dlg;
    QTest::mouseClick(dlg.cbDontAsk, Qt::LeftButton, Qt::NoModifier, QPoint(6, dlg.cbDontAsk->height() / 2));
    EXPECT_FALSE(dlg.cbDontAsk->isChecked());
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_TRUE(r.Last().Msg.startsWith(QStringLiteral("Im Netzwerkmodus kann die Funktion nur Adresse für Adresse ausgeführt werden")));
    // Set back by hand, as neither SetUp nor TearDown of this fixture does it.
    Session().NetworkMode = false;
}

// Works on a file opened from a server, where a change needs the server's consent for each
// address.
class SuperEditNetTest : public nettest::ServerFileTest {
protected:
    void SetUp() override
    {
        OpenServerFile(QStringLiteral("Kunden.qlmap"), [](TAdrList &List) {
            for (int i = 1; i <= 3; ++i)
                List.Add(NewAdr(i, QStringLiteral("N%1").arg(i), QString(), QStringLiteral("Bonn")));
        });
        // An ASSERT that fails inside OpenServerFile() leaves just that helper, so SetUp has to
        // look for it and stop by itself.
        if (HasFatalFailure())
            return;
        ASSERT_EQ(Session().AdrList.Count(), 3);
        // The run walks the shown addresses. If opening the file left the view empty, it is filled
        // here with each name and its list index.
        if (Session().ViewList.Count() == 0)
            for (int i = 0; i < 3; ++i)
                Session().ViewList.AddObject(Session().AdrList[i]->Name, i);
        SessionHooks().Now = [] { return QDateTime(QDate(2026, 12, 14), QTime(16, 30)); };
    }
    TAdresse *adr(int Id) { return Session().AdrList[Session().AdrList.IndexOfID(Id)]; }
};

TEST_F(SuperEditNetTest, TheLockComesFirstAndARefusalLeavesTheAddressAlone)
{
    ScopedMsgResponder r;
    // Each message is answered with OK, since the refusal below is reported in one.
    r.SetFallback(mrOk);
    Tf_SuperEdit dlg;
    choose(dlg.cbField, QStringLiteral("ORT"), true);
    choose(dlg.cbConditioQuestion, QStringLiteral("immer"));
    choose(dlg.cbResult, QStringLiteral("Ersetze den Text bzw. Textbereich durch"));
    QTest::keyClicks(dlg.edRes, QStringLiteral("Berlin"));
    QTest::mouseClick(dlg.bnStartStop, Qt::LeftButton);
    // The first address is being edited elsewhere: refused, it keeps its value, the run goes on.
    server.Call([](TQlmServer &s) { s.SetNextReply(QStringLiteral("CanEditAdr"), QStringLiteral("Die Adresse wird gerade bearbeitet.")); });
    QTest::mouseClick(dlg.YesGo, Qt::LeftButton);
    // A refused address must not end the run; the two answers that follow need it still going.
    ASSERT_TRUE(dlg.Running());
    QTest::mouseClick(dlg.YesGo, Qt::LeftButton);
    QTest::mouseClick(dlg.YesGo, Qt::LeftButton);
    EXPECT_FALSE(dlg.Running());

    // The view may be in another order than the list, so the refused address is found through the
    // first view entry and not as list index 0.
    const int first = Session().ViewList.Objects(0);
    const TAdresse *refused = Session().AdrList[first];
    EXPECT_EQ(refused->Ort, QStringLiteral("Bonn"));
    // The addresses of this fixture start without a time stamp, so an empty one means that the
    // refused address was not stored.
    EXPECT_TRUE(refused->LastTime.isEmpty());
    for (int p = 1; p < 3; ++p) {
        const TAdresse *a = Session().AdrList[Session().ViewList.Objects(p)];
        EXPECT_EQ(a->Ort, QStringLiteral("Berlin"));
        EXPECT_EQ(a->LastTime, Stamp);
    }
    // Five commands for three addresses: the refused one asks for the lock and sends no update,
    // the other two send lock and update each, 1 + 2 * 2 = 5. The lock has to come before its
    // update.
    EXPECT_EQ(CommandsAfter(5), (QStringList{QStringLiteral("CanEditAdr"), QStringLiteral("CanEditAdr"), QStringLiteral("UpdateAndReleaseRecord"),
                                             QStringLiteral("CanEditAdr"), QStringLiteral("UpdateAndReleaseRecord")}));
    EXPECT_TRUE(r.Messages().contains(QStringLiteral("Die Adresse wird gerade bearbeitet.")));
    // Unlike in the local test above, the stored changes must not mark the file as modified; they
    // went to the server one by one.
    EXPECT_FALSE(Session().AdrFileModified);
}

} // namespace
