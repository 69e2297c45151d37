// The address window: a showing with its states, the OK step and its questions, the close
// question, keys, activation and the jump to a field.
#include "adr_check.h"
#include "adr_session.h"
#include "frame_table.h"
#include "test_editor_support.h"
#include "tw_msgdlg.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Edits a cell the way the grid's editor does.
void edtestSetCell(QTableWidget *G, int R, int C, const QString &T)
{
    G->model()->setData(G->model()->index(R, C), T);
}

// The record goes into the session's list before it is returned, so a caller can still set further
// fields on the pointer, as SimilarAddresses does with Deleted.
TAdresse *addAdr(int id, const QString &name, const QString &vorname, const QString &zusatz, const QString &plz)
{
    auto *a = new TAdresse;
    a->ID = id;
    a->Name = name;
    a->Vorname = vorname;
    a->Zusatz = zusatz;
    a->Plz = plz;
    Session().AdrList.Add(a);
    return a;
}

// Each test works on the application's own address window, but the questions the window would put
// to its surroundings are answered by hooks. The hooks write into the fixture's members, so a test
// sets its answers first, runs its steps with show() and then checks what was recorded.
class AdrWorkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting comes first because it starts the settings and data layers that the window is
        // created on. It also switches both address checks on, so a test that wants one off has to
        // say so after SetUp.
        edtest::ResetOpenFile();
        CreateAdrWork();
        TAdrWorkHooks &h = AdrWorkHooks();
        // Assigning a fresh set drops every hook an earlier test installed; the ones below are
        // then added to an empty set.
        h = TAdrWorkHooks();
        // The window's category combo leaves out the "*.*" entry, so "Freunde" has index 0 and
        // "Kunden" index 1 there, although they stand at 1 and 2 in this list.
        h.CategoryChoices = [] {
            return QStringList{QStringLiteral("*.* Alle"), QStringLiteral("Freunde"), QStringLiteral("Kunden")};
        };
        // Stands in for the close dialog. The answers are 1 for save, 2 for discard and 4 for
        // going on with the entry; when no answer is queued it discards, so a test that forgets
        // one still ends.
        h.CloseQuestion = [this](QWidget *, const QString &SaveCaption, const QString &) {
            closeQuestions << SaveCaption;
            if (closeAnswers.empty())
                return 2;
            const int r = closeAnswers.front();
            closeAnswers.pop_front();
            return r;
        };
        // Counts the requests for a customer number instead of opening the dialog.
        RegisterAdrWorkCommand(QStringLiteral("mnu_CounterClick"), [this](QObject *) { ++customerNumbers; });
        f = AppWindows.frmAdrWork;
        // The caption is more than decoration: the window tells a new address from an existing one
        // by it. Tests for a new address replace it with "Neue Adresse hinzufügen" before showing.
        f->setWindowTitle(QStringLiteral("Adresse bearbeiten"));
        ClearAdrForm();
    }
    void TearDown() override
    {
        // The hooks capture the fixture and, in some tests, local variables by reference. They
        // have to go before the fixture is destroyed, or a later call would reach dead objects.
        AdrWorkHooks() = TAdrWorkHooks();
        RegisterAdrWorkCommand(QStringLiteral("mnu_CounterClick"), {});
        // Only one test registers this command, with a reference to its own local counter;
        // clearing it here covers that test however it ends.
        RegisterAdrWorkCommand(QStringLiteral("sbKatClick"), {});
        edtest::ResetOpenFile();
    }

    // A complete postal address in category "Kunden".
    void fillComplete()
    {
        f->txtKategorie->setText(QStringLiteral("Kunden"));
        // Index 1 is "Kunden", matching the text above. Field and combo are set together because
        // the OK step works with both.
        f->cboKategorie->setCurrentIndex(1);
        f->txtName->setText(QStringLiteral("Meier"));
        f->txtVorname->setText(QStringLiteral("Hans"));
        f->txtStrasse->setText(QStringLiteral("Ring 1"));
        f->txtPLZ->setText(QStringLiteral("50667"));
        f->txtOrt->setEditText(QStringLiteral("Köln"));
        f->cboAnredeKopf->setEditText(QStringLiteral("Herr"));
        f->cboAnrede->setEditText(QStringLiteral("Sehr geehrter Herr Meier,"));
    }

    // Shows the window and runs the steps inside its loop; returns the window's Tag.
    int show(std::initializer_list<edtest::ModalDriver::Step> steps)
    {
        // The steps must be queued before exec(), which blocks until the window closes. The driver
        // then runs them from timers inside the window's loop.
        for (const auto &s : steps)
            driver.Queue(s);
        f->exec();
        // A window that closes too early leaves steps behind, and their checks would silently not
        // have run; this turns that into a failure.
        EXPECT_EQ(driver.Pending(), 0u);
        // The Tag tells how the showing ended: -1 when the entry was accepted, 0 when it was
        // discarded or closed unchanged.
        return f->Tag;
    }

    TfrmAdrWork *f = nullptr;
    edtest::ModalDriver driver;
    // One save caption per close question, so its size is also the number of questions asked.
    QStringList closeQuestions;
    // Taken from the front, one per close question.
    std::deque<int> closeAnswers;
    int customerNumbers = 0;
};

// The fields are filled before the showing, which does not count as a change; only the edit made
// inside the step does. The save button then ends the loop with Tag -1 and asks for saving at
// once.
TEST_F(AdrWorkTest, ShowingStartsUnchangedAndTheFirstChangeArmsTheSaveButton)
{
    fillComplete();
    const int tag = show({[&](QWidget *) {
        EXPECT_FALSE(AppWindows.frmAdrWork->AdrEditChanged);
        EXPECT_EQ(f->bnESC->text(), QStringLiteral("Schließen"));
        EXPECT_FALSE(f->bnOKSave->isEnabled());
        EXPECT_EQ(f->bnOKSave->text(), QStringLiteral("Speichern"));
        EXPECT_EQ(f->Tag, 0);
        // Setting the text from code counts as a change just as typing does, so the steps need no
        // key events for it.
        f->txtName->setText(QStringLiteral("Meyer"));
        EXPECT_TRUE(AppWindows.frmAdrWork->AdrEditChanged);
        EXPECT_EQ(f->bnESC->text(), QStringLiteral("Verwerfen"));
        EXPECT_TRUE(f->bnOKSave->isEnabled());
        f->bnOKSave->click();
    }});
    EXPECT_EQ(tag, -1);
    EXPECT_TRUE(AppWindows.frmAdrWork->SaveImmediately);
    EXPECT_TRUE(closeQuestions.isEmpty());
}

// A refusal must not reset the changed state. If it did, the close button would take the window
// for unchanged and drop the entry without asking.
TEST_F(AdrWorkTest, RefusedEntryKeepsItsChangedStateSoClosingStillAsks)
{
    ScopedMsgResponder r;
    // No category.
    f->txtName->setText(QStringLiteral("Meier"));
    const int tag = show({[&](QWidget *) {
        // The change has to happen while the window is shown, since the name set before only
        // belongs to the starting state.
        f->txtVorname->setText(QStringLiteral("Hans"));
        f->bnOKSave->click();
        EXPECT_TRUE(f->isVisible());
        // A failed ASSERT leaves only this lambda, not the test. The window would stay open until
        // the driver finds no step left and closes it itself.
        ASSERT_EQ(r.Calls().size(), 1u);
        EXPECT_EQ(r.Last().Msg, MissingCategoryText);
        EXPECT_EQ(r.Last().BoxCaption, QStringLiteral("Information"));
        EXPECT_TRUE(AppWindows.frmAdrWork->AdrEditChanged);
        f->bnESC->click(); // discard (the hook's default answer 2)
    }});
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(closeQuestions, QStringList{QStringLiteral("Speichern")});
}

// The OK step runs twice. The button's run is answered No and keeps the window open; the close
// question's answer 1 starts the second run, which is answered Yes and accepts the entry with
// saving.
TEST_F(AdrWorkTest, IncompleteAddressQuestionAndSavingFromTheCloseQuestion)
{
    // The answers are used in this order, one per message box.
    ScopedMsgResponder r({mrNo, mrYes});
    f->txtKategorie->setText(QStringLiteral("Kunden"));
    f->txtStrasse->setText(QStringLiteral("  ")); // blanks count as filled
    f->txtPLZ->setText(QStringLiteral("50667"));
    f->cboAnredeKopf->setEditText(QStringLiteral("Herr"));
    closeAnswers = {1};
    const int tag = show({[&](QWidget *) {
        f->txtVorname->setText(QStringLiteral("Hans"));
        f->bnOKSave->click();
        ASSERT_EQ(r.Calls().size(), 1u);
        // The message names just the missing parts. Street, postcode and salutation head are set
        // above, which leaves name, town and salutation text.
        EXPECT_EQ(r.Last().Msg, QStringLiteral("Anschrift ist nicht vollständig erfaßt!\n\nFeld \"Name, Ort, Anrede Text\" "
                                               "fehlt.\n\nTrotzdem so aufnehmen?"));
        EXPECT_TRUE(r.Last().Buttons == mbYesNo);
        // The No is kept in DontClose; the later acceptance shows that it does not block the next
        // attempt.
        EXPECT_TRUE(f->DontClose);
        EXPECT_TRUE(f->isVisible());
        // The close question's "Speichern" runs the OK step again; this time it is answered Yes.
        f->bnESC->click();
    }});
    EXPECT_EQ(tag, -1);
    EXPECT_TRUE(AppWindows.frmAdrWork->SaveImmediately);
    // Two calls mean that the completeness question was really asked again and the first answer
    // was not reused.
    EXPECT_EQ(r.Calls().size(), 2u);
}

// Three clicks on the same button take the answers 4, 1 and 2 in turn. The first two must leave
// the window open with its changes, and only the last ends the showing, with Tag 0.
TEST_F(AdrWorkTest, CloseQuestionKeepsTheWindowOnGoingOnAndOnARefusedSave)
{
    ScopedMsgResponder r;
    fillComplete();
    // The rest of the address is complete, so the missing @ is the only thing the OK step can
    // refuse and exactly one message is expected.
    f->txteMail->setEditText(QStringLiteral("hans at example.de"));
    closeAnswers = {4, 1, 2};
    const int tag = show({[&](QWidget *) {
        f->txtVorname->setText(QStringLiteral("Hanna"));
        f->bnESC->click(); // 4: go on editing
        EXPECT_TRUE(f->isVisible());
        f->bnESC->click(); // 1: save, refused by the e-mail check
        EXPECT_TRUE(f->isVisible());
        ASSERT_EQ(r.Calls().size(), 1u);
        EXPECT_EQ(r.Last().Msg, InvalidEmailText);
        EXPECT_TRUE(AppWindows.frmAdrWork->AdrEditChanged);
        f->bnESC->click(); // 2: discard
    }});
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(closeQuestions.size(), 3);
}

TEST_F(AdrWorkTest, TheCloseQuestionDialog)
{
    // Without the hook the close button opens the real dialog, which is what this test looks at.
    AdrWorkHooks().CloseQuestion = nullptr;
    fillComplete();
    QString info, saveCaption;
    // This step blocks in each click while the question is up. The four steps queued below run
    // from those nested loops in order: three for the passes of the loop, the last for the click
    // after it.
    driver.Queue([&](QWidget *) {
        f->txtName->setText(QStringLiteral("Meyer"));
        // "Bearbeitung fortführen", Escape and the question's close button: the entry stays.
        for (int i = 0; i < 3; ++i) {
            f->bnESC->click();
            EXPECT_TRUE(f->isVisible()) << i;
            EXPECT_EQ(f->txtName->text(), QStringLiteral("Meyer")) << i;
            EXPECT_TRUE(f->AdrEditChanged) << i;
        }
        f->bnESC->click(); // the question: discard
    });
    // Answers the first question. The texts are copied out here and compared after the showing.
    driver.Queue([&](QWidget *q) {
        EXPECT_EQ(q->objectName(), QStringLiteral("f_Rueckfrage"));
        EXPECT_EQ(q->windowTitle(), QStringLiteral("Rückfrage vor schließen"));
        info = q->findChild<QLabel *>(QStringLiteral("lbInfo"))->text();
        saveCaption = q->findChild<QPushButton *>(QStringLiteral("bnSave"))->text();
        q->findChild<QPushButton *>(QStringLiteral("SpeedButton3"))->click();
    });
    // Answers the second question; Escape must count as going on, not as discarding.
    driver.Queue([&](QWidget *q) { QTest::keyClick(q, Qt::Key_Escape); });
    driver.Queue([&](QWidget *q) { q->close(); });
    // Answers the fourth question and discards, which lets the first step return and the address
    // window close with Tag 0.
    driver.Queue([&](QWidget *q) { q->findChild<QPushButton *>(QStringLiteral("SpeedButton2"))->click(); });
    // The steps are already queued, so show() gets none and only runs the loop.
    EXPECT_EQ(show({}), 0);
    EXPECT_TRUE(info.startsWith(QStringLiteral("\r\r")));
    EXPECT_EQ(saveCaption, QStringLiteral("&Speichern"));
    // A question too many would find no step and be counted by the driver, so zero means exactly
    // four were opened.
    EXPECT_EQ(driver.Unexpected(), 0);
}

// At the end of the program nobody answers: what is typed is accepted as "Übernehmen ohne
// speichern" accepts it, past the checks that would refuse it or ask; an unchanged window is left
// to be cancelled.
TEST_F(AdrWorkTest, TheEndOfTheProgramTakesWhatIsTypedPastTheChecks)
{
    ScopedMsgResponder r;
    f->setWindowTitle(QStringLiteral("Neue Adresse hinzufügen"));
    // Starts as true so that the false expected below can only come from the call.
    bool unchangedTaken = true;
    const int tag = show({[&](QWidget *) {
        // Nothing has been changed yet: the call returns false and leaves the window open.
        unchangedTaken = TakeOverTypedAddress();
        EXPECT_TRUE(f->isVisible());
        // No category, no street, an invalid e-mail address: the OK step refuses or asks.
        f->txtName->setText(QStringLiteral("Möwe"));
        f->txteMail->setEditText(QStringLiteral("kein at"));
        EXPECT_TRUE(TakeOverTypedAddress());
        EXPECT_FALSE(f->isVisible());
    }});
    EXPECT_FALSE(unchangedTaken);
    EXPECT_EQ(tag, -1);
    // Accepting here does not ask for saving, unlike the save button, which sets this flag.
    EXPECT_FALSE(f->SaveImmediately);
    EXPECT_EQ(f->txtName->text(), QStringLiteral("Möwe"));
    EXPECT_TRUE(r.Calls().empty());
    EXPECT_TRUE(closeQuestions.isEmpty());
}

// Two ways to leave with Tag 0 and no question: the menu command drops a change, and a navigator
// button on an unchanged window closes it and leaves its direction in NavigatorBtn.
TEST_F(AdrWorkTest, DiscardWithoutQuestionAndNavigatorWithoutChanges)
{
    fillComplete();
    int tag = show({[&](QWidget *) {
        f->txtName->setText(QStringLiteral("X"));
        f->mnu_CloseWithoutRequest->trigger();
    }});
    EXPECT_EQ(tag, 0);
    EXPECT_TRUE(closeQuestions.isEmpty());

    // Row 2 of a row count of 4 has neighbours on both sides, so the button for the next address
    // is enabled.
    AdrWorkHooks().NameListRow = [] { return 2; };
    AdrWorkHooks().NameListRowCount = [] { return 4; };
    tag = show({[&](QWidget *) {
        EXPECT_TRUE(f->bnIncPage->isEnabled());
        f->bnIncPage->click();
    }});
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(f->NavigatorBtn, Tnext);
}

// With a row count of 4 the addresses sit in rows 1 to 3. Row 1 therefore has nothing before it
// and row 3 nothing after it. Row 2 would allow both directions, but a new address allows neither.
TEST_F(AdrWorkTest, NavigatorButtonsFollowTheRowOfTheNameList)
{
    struct Case {
        QString caption;
        int row;
        bool first, next;
    };
    const Case cases[] = {{QStringLiteral("Adresse bearbeiten"), 1, false, true},
                          {QStringLiteral("Adresse bearbeiten"), 3, true, false},
                          {QStringLiteral("Neue Adresse hinzufügen"), 2, false, false}};
    for (const Case &c : cases) {
        // The hook refers to this pass's case, so it is set anew in every pass and before the
        // window is shown.
        AdrWorkHooks().NameListRow = [&] { return c.row; };
        AdrWorkHooks().NameListRowCount = [] { return 4; };
        f->setWindowTitle(c.caption);
        show({[&](QWidget *) {
            EXPECT_EQ(f->bnFirstPage->isEnabled(), c.first) << c.row;
            EXPECT_EQ(f->bnDecPage->isEnabled(), c.first) << c.row;
            EXPECT_EQ(f->bnIncPage->isEnabled(), c.next) << c.row;
            EXPECT_EQ(f->bnLastPage->isEnabled(), c.next) << c.row;
            f->bnESC->click();
        }});
    }
}

// Only category and name are filled, which would bring up the completeness question on the OK
// button. A move accepts the entry without it, and without asking for saving at once.
TEST_F(AdrWorkTest, NavigatorMoveWithChangesRunsTheOkStepWithoutTheCompletenessQuestion)
{
    ScopedMsgResponder r;
    // The category is still required: without it the move would be refused, as the next test
    // shows.
    f->txtKategorie->setText(QStringLiteral("Kunden"));
    AdrWorkHooks().NameListRow = [] { return 1; };
    AdrWorkHooks().NameListRowCount = [] { return 4; };
    const int tag = show({[&](QWidget *) {
        f->txtName->setText(QStringLiteral("Nur Name"));
        f->bnIncPage->click();
    }});
    EXPECT_EQ(tag, -1);
    EXPECT_EQ(f->NavigatorBtn, Tnext);
    EXPECT_FALSE(AppWindows.frmAdrWork->SaveImmediately);
    EXPECT_TRUE(r.Calls().empty());
}

// The wanted direction has to be forgotten when the OK step refuses. Otherwise the caller would
// find Tnext after the discard and move on although the move had been turned down.
TEST_F(AdrWorkTest, ARefusedNavigatorMoveIsNotCarriedOutByALaterClose)
{
    ScopedMsgResponder r;
    AdrWorkHooks().NameListRow = [] { return 1; };
    AdrWorkHooks().NameListRowCount = [] { return 4; };
    int categoryDialogs = 0;
    RegisterAdrWorkCommand(QStringLiteral("sbKatClick"), [&](QObject *) { ++categoryDialogs; });
    const int tag = show({[&](QWidget *) {
        f->txtName->setText(QStringLiteral("Ohne Kategorie"));
        f->bnIncPage->click(); // refused: no category
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(r.Last().Msg, MissingCategoryText);
        EXPECT_EQ(f->NavigatorBtn, TNone);
        QTest::mouseClick(f->txtKategorie, Qt::LeftButton);
        QTest::keyClick(f->txtKategorie, Qt::Key_K);
        // One call from the mouse click and one from the typed letter: both open the category
        // choice instead of editing the field.
        EXPECT_EQ(categoryDialogs, 2);
        f->bnESC->click(); // discard
    }});
    EXPECT_EQ(tag, 0);
    EXPECT_EQ(f->NavigatorBtn, TNone);
}

TEST_F(AdrWorkTest, BackspaceAndDeleteTakeTheCategoryOut)
{
    for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete}) {
        ClearAdrForm();
        f->txtKategorie->setText(QStringLiteral("Freunde + Kunden"));
        // The dash would survive if the step did not run. The expected "|" means that both the
        // field before it and the combo text after it are empty.
        QString field = QStringLiteral("-");
        bool changed = false;
        show({[&](QWidget *) {
            f->txtKategorie->setFocus();
            QTest::keyClick(f->txtKategorie, key);
            // The stored category is the hidden combo's: it is emptied with the field.
            field = f->txtKategorie->text() + QLatin1Char('|') + f->cboKategorie->currentText();
            changed = f->AdrEditChanged;
            f->bnESC->click(); // discard
        }});
        EXPECT_EQ(field, QStringLiteral("|")) << key;
        EXPECT_TRUE(changed) << key;
    }
}

// CheckAndSaveAddress is called directly, without showing the window. Of the five records only 1
// and 2 count as similar to the form: 3 is deleted, 4 differs in case and 5 has another name.
TEST_F(AdrWorkTest, SimilarAddresses)
{
    addAdr(1, QStringLiteral("Meier"), QStringLiteral("Hans"), QString(), QStringLiteral("50667"));
    addAdr(2, QStringLiteral("Meier"), QStringLiteral("Hans"), QString(), QStringLiteral("50667"));
    addAdr(3, QStringLiteral("Meier"), QStringLiteral("Hans"), QString(), QStringLiteral("50667"))->Deleted = 2;
    addAdr(4, QStringLiteral("meier"), QStringLiteral("Hans"), QString(), QStringLiteral("50667")); // case counts
    addAdr(5, QStringLiteral("XXX"), QString(), QString(), QString());
    fillComplete();
    // ResetOpenFile switched this on. It is off here, and the form with its postcode cleared at
    // the end is accepted without a question.
    Options().OptCheckFullAdress = false;

    struct Case {
        int current;
        std::initializer_list<int> answers;
        std::size_t questions;
        bool accepted;
    };
    const Case cases[] = {
        {-1, {mrYes, mrYes}, 2, true}, // no current address: nothing is left out
        {0, {mrYes}, 1, true},         // the current record is left out
        {-1, {mrYes, mrNo}, 2, false}, // a No at the second stops
    };
    for (const Case &c : cases) {
        // Index 0 is the record with ID 1. Leaving it out leaves only ID 2 to ask about, hence one
        // question instead of two.
        Session().CurrentAdrIndex = c.current;
        ScopedMsgResponder r(c.answers);
        // An accepted pass leaves -1 behind, which would hide a missing assignment in the next
        // one.
        f->Tag = 0;
        EXPECT_EQ(CheckAndSaveAddress(f->bnOk), c.accepted);
        EXPECT_EQ(r.Calls().size(), c.questions);
        EXPECT_EQ(r.Last().Msg, QStringLiteral("Ein ähnlicher Adressat ist bereits erfaßt!\r\rTrotzdem aufnehmen?"));
        EXPECT_EQ(f->Tag, c.accepted ? -1 : 0);
    }

    // A record named "XXX" never counts as similar.
    f->txtName->setText(QStringLiteral("XXX"));
    f->txtVorname->clear();
    f->txtPLZ->clear();
    ScopedMsgResponder none;
    EXPECT_TRUE(CheckAndSaveAddress(f->bnOk));
    EXPECT_TRUE(none.Calls().empty());
}

// An accepted new address leaves the index of its category in the session: 1 for "Kunden". A
// combination of categories is no entry of the list, so the index becomes -1.
TEST_F(AdrWorkTest, AcceptedNewAddressRemembersItsCategoryIndex)
{
    ScopedMsgResponder r;
    f->setWindowTitle(QStringLiteral("Neue Adresse hinzufügen"));
    ClearAdrForm();
    fillComplete();
    EXPECT_TRUE(CheckAndSaveAddress(f->bnOk));
    EXPECT_EQ(Session().CurrentKatIndex, 1);
    EXPECT_EQ(f->cboKategorie->currentText(), QStringLiteral("Kunden"));

    f->txtKategorie->setText(QStringLiteral("Freunde+Kunden"));
    // The combo is set to "Freunde" on purpose different from the field; afterwards it holds the
    // field's text, so the field decides.
    f->cboKategorie->setCurrentIndex(0);
    EXPECT_TRUE(CheckAndSaveAddress(f->bnOk));
    EXPECT_EQ(Session().CurrentKatIndex, -1);
    EXPECT_EQ(f->cboKategorie->currentText(), QStringLiteral("Freunde+Kunden"));
}

TEST_F(AdrWorkTest, CustomerNumberIsTakenOnlyAtTheFirstActivation)
{
    // The setting is kept under the name of the open file, so the name has to be set before it is
    // written.
    Session().CurrentFileName = QStringLiteral("/tmp/kunden.qlmap");
    IniWriteBool(QStringLiteral("AutoKundenNummern"), Session().CurrentFileName, true);
    f->setWindowTitle(QStringLiteral("Neue Adresse hinzufügen"));
    fillComplete();
    QWidget other;
    show({[&](QWidget *) {
        // The first activation has already happened when the first step runs, so the number has
        // been requested by now.
        EXPECT_EQ(customerNumbers, 1);
        EXPECT_FALSE(f->bnChangeAdr->isEnabled());
        other.show();
        QApplication::setActiveWindow(&other);
        QApplication::setActiveWindow(f);
        EXPECT_TRUE(f->isActiveWindow());
        // The 5 is a mark: its return to 0 proves that the second activation was handled, which
        // makes the unchanged counter below meaningful.
        f->Tag = 5;
        QApplication::setActiveWindow(&other);
        QApplication::setActiveWindow(f);
        EXPECT_EQ(f->Tag, 0); // reactivated
        EXPECT_EQ(customerNumbers, 1);
        f->bnESC->click();
    }});
    // Switched off while the name is still set; after clearing it the entry would be written under
    // another key.
    IniWriteBool(QStringLiteral("AutoKundenNummern"), Session().CurrentFileName, false);
    Session().CurrentFileName.clear();
}

TEST_F(AdrWorkTest, EnterAcceptsWithoutSavingButNotInTheInfoMemo)
{
    ScopedMsgResponder r;
    fillComplete();
    // The keys go where a user's keys go: to the focused control of the active window. A focus
    // set while the window is not active would be only remembered, and the key would be lost.
    auto focus = [&](QWidget *W) {
        QApplication::setActiveWindow(f);
        W->setFocus(Qt::MouseFocusReason);
        // Waits up to two seconds for the focus to arrive and reports false if it does not, so the
        // caller can stop instead of sending keys elsewhere.
        return QTest::qWaitFor([W] { return QApplication::focusWidget() == W; }, 2000);
    };
    const int tag = show({[&](QWidget *) {
        if (!focus(f->txtInfo)) {
            // ADD_FAILURE only records the failure, so the window is closed by hand and the step
            // left.
            ADD_FAILURE() << "the memo never got the focus";
            f->done(0);
            return;
        }
        // Sent to the focused widget, not to the memo directly, so the key takes the same way as a
        // real one.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(f->isVisible());
        EXPECT_EQ(f->txtInfo->toPlainText(), QStringLiteral("a\n"));
        if (!focus(f->txtName)) {
            ADD_FAILURE() << "the name field never got the focus";
            f->done(0);
            return;
        }
        // In a single-line field the same key accepts the entry; the Tag is -1 but saving at once
        // is not asked for.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }});
    EXPECT_EQ(tag, -1);
    EXPECT_FALSE(AppWindows.frmAdrWork->SaveImmediately);
}

TEST_F(AdrWorkTest, EscapeClosesThroughTheCloseQuestion)
{
    fillComplete();
    const int tag = show({[&](QWidget *) {
        f->txtName->setFocus();
        QTest::keyClick(f->txtName, Qt::Key_X);
        QTest::keyClick(f->txtName, Qt::Key_Escape);
    }});
    EXPECT_EQ(tag, 0);
    // The typed letter makes the change and the single question is answered with the default 2,
    // which gives the Tag 0 above.
    EXPECT_EQ(closeQuestions.size(), 1);
}

// With a read-only file the same button only takes the entry over: the Tag is -1 as usual, but
// SaveImmediately stays false and the caption says so. In network mode the caption changes on the
// button and the menu entry alike.
TEST_F(AdrWorkTest, ReadOnlyFileAcceptsWithoutSaving)
{
    AdrWorkHooks().ReadOnlyFile = [] { return true; };
    fillComplete();
    const int tag = show({[&](QWidget *) {
        EXPECT_EQ(f->bnOKSave->text(), QStringLiteral("Übernahme"));
        f->txtName->setText(QStringLiteral("Meyer"));
        f->bnOKSave->click();
    }});
    EXPECT_EQ(tag, -1);
    EXPECT_FALSE(AppWindows.frmAdrWork->SaveImmediately);

    // Removed so that the second showing depends on the network mode alone.
    AdrWorkHooks().ReadOnlyFile = nullptr;
    Session().NetworkMode = true;
    show({[&](QWidget *) {
        EXPECT_EQ(f->bnOKSave->text(), QStringLiteral("Sichern"));
        EXPECT_EQ(f->mnu_Save->text(), QStringLiteral("Sichern"));
        f->bnESC->click();
    }});
    Session().NetworkMode = false;
}

TEST_F(AdrWorkTest, TableChangeAndInfoCleaningWhileShown)
{
    // Character 1 separates the table's name from its columns and character 2 the columns from
    // each other; the row's values below are separated by character 3.
    Session().TableDefList.Add(QStringLiteral("Umsatz") + QChar(1) + QStringLiteral("Jahr") + QChar(2) + QStringLiteral("Betrag"));
    f->F_AdrSimpleTable1->FillTableList(QStringLiteral("Jahr") + QChar(2) + QStringLiteral("Betrag"),
                                        QStringLiteral("2024") + QChar(3) + QStringLiteral("100"));
    fillComplete();
    show({[&](QWidget *) {
        // Row 0, column 1 is the "Betrag" of 2024 and goes from 100 to 200.
        edtestSetCell(f->F_AdrSimpleTable1->TableGrid, 0, 1, QStringLiteral("200"));
        EXPECT_FALSE(AppWindows.frmAdrWork->AdrEditChanged);
        // Table edits are noticed by the timer's handler, not when the cell changes. Calling it
        // directly spares the wait, and as no events run in between, the check above cannot be
        // overtaken by the real timer.
        f->Timer1Timer();
        EXPECT_TRUE(AppWindows.frmAdrWork->AdrEditChanged);

        f->txtInfo->setPlainText(QStringLiteral("ab"));
        QTextCursor cur = f->txtInfo->textCursor();
        cur.setPosition(1);
        f->txtInfo->setTextCursor(cur);
        // Form feed and vertical tab each become one blank. With the cursor at 1 in "ab", two
        // characters go in, so the text is "a  b" and the cursor stands at 1 + 2 = 3.
        f->txtInfo->insertPlainText(QString(QChar(0x0C)) + QChar(0x0B));
        EXPECT_EQ(f->txtInfo->toPlainText(), QStringLiteral("a  b"));
        EXPECT_EQ(f->txtInfo->textCursor().position(), 3);
        f->mnu_CloseWithoutRequest->trigger();
    }});
}

TEST_F(AdrWorkTest, JumpToTheFieldThatShowsAValue)
{
    fillComplete();
    f->Control<QComboBox>(QStringLiteral("txtFeld10"))->setEditText(QStringLiteral("Projekt Nord"));
    f->Control<QComboBox>(QStringLiteral("txtFeld1"))->setEditText(QStringLiteral("Akte"));
    struct Case {
        QString jump;
        int page;
    };
    const Case cases[] = {{QStringLiteral("Projekt Nord"), 2},
                          {QStringLiteral("Akte 7"), 0}, // two words: tried again with the first
                          {QStringLiteral("xLink"), 1}};
    for (const Case &c : cases) {
        // The "xLink" case runs without the pending flag and still reaches its page, so that jump
        // depends on the field text alone.
        Session().EditJumpPending = c.jump != QLatin1String("xLink");
        Session().EditJumpField = c.jump;
        show({[&](QWidget *) {
            EXPECT_EQ(f->nbAdr->currentIndex(), c.page) << c.jump.toStdString();
            f->bnESC->click();
        }});
        // The showing uses the request up; a flag left set would make the next showing jump again.
        EXPECT_FALSE(Session().EditJumpPending);
    }
    Session().EditJumpField.clear();
}

TEST_F(AdrWorkTest, ClearAdrFormEmptiesEveryFieldAndOffersTheCategories)
{
    fillComplete();
    // The part is given in lower case and still ticks the entry; CheckedText returns the list's
    // own spelling.
    f->clbDSGVOSpeichergrund->CheckParts(QStringLiteral("einwilligung vorhanden"));
    EXPECT_EQ(f->clbDSGVOSpeichergrund->CheckedText(), QStringLiteral("Einwilligung vorhanden"));
    f->txtInfo->setPlainText(QStringLiteral("Notiz"));
    ClearAdrForm();
    for (QWidget *w : f->FieldControls()) {
        // The combo is left out because it does not end up empty: its first category is selected
        // again, as checked below.
        if (w != f->cboKategorie) {
            EXPECT_TRUE(FieldControlText(w).isEmpty()) << w->objectName().toStdString();
        }
    }
    EXPECT_TRUE(f->txtInfo->toPlainText().isEmpty());
    // Three choices come from the hook, but "*.* Alle" is not offered, which leaves two.
    ASSERT_EQ(f->cboKategorie->count(), 2);
    EXPECT_EQ(f->cboKategorie->currentText(), QStringLiteral("Freunde"));
    // The category combo comes after the category edit, so its text is what a read-back keeps.
    const QList<QWidget *> all = f->FieldControls();
    EXPECT_GT(all.indexOf(f->cboKategorie), all.indexOf(f->txtKategorie));
}

} // namespace
