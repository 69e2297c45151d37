// The input aids in the shown address window: what typing, entering fields and the control keys
// do to the controls.
#include "adr_dataunit.h"
#include "adr_inputaids.h"
#include "test_editor_support.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

namespace {

// Plays real key strokes and clicks into the address window while it runs its own loop, then reads
// the controls back. SetUp builds the window with an empty form and fills the lists the aids draw
// on. Each test hands its body to whileShown, which queues it and then runs exec; inside, enter
// moves the focus from field to field, because several aids act on that move. Window, hooks and
// lists are global, so TearDown clears the name and postcode lists and resets the hooks for the
// next test.
class InputAidsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        edtest::ResetOpenFile();
        InstallInputAidCommands();
        CreateAdrWork();
        // Default hooks first, so that nothing set elsewhere stays active beside the one replaced
        // here.
        AdrWorkHooks() = TAdrWorkHooks();
        // Answers the question on closing with a fixed value, so that no box has to wait for a
        // user.
        AdrWorkHooks().CloseQuestion = [](QWidget *, const QString &, const QString &) { return 2; };
        f = AppWindows.frmAdrWork;
        f->setWindowTitle(QStringLiteral("Neue Adresse"));
        ClearAdrForm();
        SettingsLists.VornamenList.Clear();
        // The letter before the name decides the form of address: with "W Eva", the first name Eva
        // gives the head "Frau".
        SettingsLists.VornamenList.AddStrings(QStringList{"W Eva", "M Jörg"});
        SettingsLists.PlzListD.Clear();
        // Two towns under one postcode: the first is put into the field, and both are offered in
        // its list.
        SettingsLists.PlzListD.AddStrings(QStringList{"53111 Bonn", "53111 Bonn-Zentrum"});
        // Both domains begin with "g", so one typed letter after the @ leaves the choice open and
        // a later letter has to settle it.
        Session().MailDomainList.AddStrings(QStringList{"gmx.de", "gmail.com"});
    }
    void TearDown() override
    {
        SettingsLists.VornamenList.Clear();
        SettingsLists.PlzListD.Clear();
        AdrWorkHooks() = TAdrWorkHooks();
        edtest::ResetOpenFile();
    }
    // Shows the window and runs Step inside its loop with the window active.
    void whileShown(const std::function<void()> &Step)
    {
        // Queued before exec, because exec returns only when the window closes. The queued step
        // therefore also has to close it.
        driver.Queue([this, Step](QWidget *) {
            Step();
            // The step's edits may have set the change mark; it is cleared before the window is
            // closed.
            AppWindows.frmAdrWork->AdrEditChanged = false;
            f->CloseAccepted();
        });
        f->exec();
        // A step still waiting would mean that the test body, with all its checks, never ran.
        EXPECT_EQ(driver.Pending(), 0u);
    }
    // The focus as a click gives it, in the active window (keys go to the focused control).
    void enter(QWidget *W)
    {
        QApplication::setActiveWindow(f);
        W->setFocus(Qt::MouseFocusReason);
        // The focus may arrive only after events are handled, so this waits up to two seconds and
        // names the control if it fails.
        EXPECT_TRUE(QTest::qWaitFor([W] { return QApplication::focusWidget() == W; }, 2000)) << qPrintable(W->objectName());
        f->LastComboControl = W;
    }
    TfrmAdrWork *f = nullptr;
    edtest::ModalDriver driver;
};

TEST_F(InputAidsTest, FirstNameGivesTheHeadAndTheSalutationChoices)
{
    whileShown([&] {
        enter(f->txtName);
        QTest::keyClicks(f->txtName, "Meier");
        enter(f->txtVorname);
        QTest::keyClicks(f->txtVorname, "Eva");
        // Going back to the surname serves to leave the first name field; by then the head must be
        // filled.
        enter(f->txtName);
        EXPECT_EQ(f->cboAnredeKopf->currentText(), "Frau");
        enter(f->cboAnrede);
        EXPECT_EQ(f->cboAnrede->currentText(), "Sehr geehrte Frau Meier");
        EXPECT_TRUE(AppWindows.frmAdrWork->AdrEditChanged);
        // A head the user chose stays when the first name changes.
        SetComboText(f->cboAnredeKopf, "Herrn");
        enter(f->txtVorname);
        f->txtVorname->setText("Jörg");
        enter(f->txtName);
        EXPECT_EQ(f->cboAnredeKopf->currentText(), "Herrn");
    });
}

TEST_F(InputAidsTest, MailSuggestionsAndDomainCompletionWhileTyping)
{
    whileShown([&] {
        f->txtVorname->setText("Eva");
        f->txtName->setText("Meier");
        enter(f->txteMail);
        // findText gives -1 for a missing entry, so any index from 0 up means the suggestion is in
        // the list.
        EXPECT_GE(f->txteMail->findText("Eva.Meier@"), 0);
        EXPECT_EQ(f->txteMail2->count(), f->txteMail->count());
        QTest::keyClicks(f->txteMail, "eva@g");
        QLineEdit *e = f->txteMail->lineEdit();
        EXPECT_EQ(e->text(), "eva@gmail.com");
        EXPECT_EQ(e->selectedText(), "mail.com");
        // The typed letters replace the selected proposal: "m" leaves "eva@gm", which still fits
        // gmail.com, and "x" makes "eva@gmx", which fits only gmx.de.
        QTest::keyClicks(f->txteMail, "mx");
        EXPECT_EQ(e->text(), "eva@gmx.de");
        // Backspace takes the proposal away, and no completion comes back.
        QTest::keyClick(f->txteMail, Qt::Key_Backspace);
        // The first Backspace removes only the selected ".de", the second the typed "x".
        // Completing after a deletion would put the ending back each time, and the user could
        // never shorten the text.
        EXPECT_EQ(e->text(), "eva@gmx");
        QTest::keyClick(f->txteMail, Qt::Key_Backspace);
        EXPECT_EQ(e->text(), "eva@gm");
    });
}

TEST_F(InputAidsTest, TownFromPostcodeWhenEnteringTheTown)
{
    whileShown([&] {
        // Set by code, not typed: the town has to come from entering the town field.
        f->txtPLZ->setText("53111");
        enter(f->txtOrt);
        EXPECT_EQ(f->txtOrt->currentText(), "Bonn");
        EXPECT_EQ(f->txtOrt->count(), 2);
        // A town already there stays.
        enter(f->txtPLZ);
        f->txtPLZ->setText("99999");
        enter(f->txtOrt);
        EXPECT_EQ(f->txtOrt->currentText(), "Bonn");
    });
}

TEST_F(InputAidsTest, ControlKeysInTheFields)
{
    whileShown([&] {
        auto *tel1 = f->Control<QLineEdit>("txtTelefon1");
        auto *tel2 = f->Control<QLineEdit>("txtTelefon2");
        auto *fax = f->Control<QLineEdit>("txtFax");
        enter(tel1);
        tel1->setText("0228 1234-56");
        // Position 10 lies just behind the hyphen, so Ctrl+N carries "0228 1234-" to the second
        // number and moves the focus there. Ctrl+F below takes the four characters before position
        // 4 to the fax field in the same way.
        tel1->setCursorPosition(10);
        QTest::keyClick(tel1, Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(tel2->text(), "0228 1234-");
        EXPECT_TRUE(tel2->hasFocus());
        enter(tel1);
        tel1->setCursorPosition(4);
        QTest::keyClick(tel1, Qt::Key_F, Qt::ControlModifier);
        EXPECT_EQ(fax->text(), "0228");

        auto *geboren = f->Control<QLineEdit>("txtGeboren");
        enter(geboren);
        QTest::keyClick(geboren, Qt::Key_D, Qt::ControlModifier);
        EXPECT_EQ(geboren->text(), QDate::currentDate().toString("dd.MM.yyyy"));
        // A date as dd.MM.yyyy has ten characters, so position 10 is its end, ready for typing on.
        EXPECT_EQ(geboren->cursorPosition(), 10);
        auto *feld = f->Control<QComboBox>("txtFeld3");
        enter(feld);
        QTest::keyClick(feld, Qt::Key_T, Qt::ControlModifier);
        EXPECT_EQ(feld->currentText().size(), 5);
        EXPECT_EQ(feld->lineEdit()->cursorPosition(), 5);

        // One "label: value" pair to a line. The labels need not match the field names: "Nachname"
        // fills txtName and "Dienstort" fills txtOrt, and the blanks around "Meier" are dropped.
        QApplication::clipboard()->setText("Vorname: Eva\nNachname:  Meier \nDienstort: Bonn\nSonstiges: x");
        enter(f->txtStrasse);
        QTest::keyClick(f->txtStrasse, Qt::Key_I, Qt::ControlModifier);
        EXPECT_EQ(f->txtVorname->text(), "Eva");
        EXPECT_EQ(f->txtName->text(), "Meier");
        EXPECT_EQ(f->txtOrt->currentText(), "Bonn");
        // The street field only received the keys; neither the clipboard text nor the line
        // "Sonstiges" may end up in it.
        EXPECT_TRUE(f->txtStrasse->text().isEmpty());
    });
}

TEST_F(InputAidsTest, DiallingCodeAndWebAddressFromTheButtonBar)
{
    whileShown([&] {
        auto *tel1 = f->Control<QLineEdit>("txtTelefon1");
        enter(tel1);
        tel1->setText("228 1234");
        f->Control<QToolButton>("bnInsertVorwahl")->click();
        auto *wahl = f->findChild<QMenu *>("PopWahl");
        ASSERT_TRUE(wahl && wahl->isVisible());
        // The entry is looked up by its text, so its place in the menu doesn't matter.
        for (QAction *a : wahl->actions())
            if (a->text() == "0043 (Österreich)")
                a->trigger();
        // Triggering an action from code doesn't close its menu, so the menu is hidden by hand.
        wahl->hide();
        EXPECT_EQ(tel1->text(), "0043228 1234");
        // The code goes in front of the number, although setText left the cursor at the end, and
        // the cursor then stands behind the four inserted digits.
        EXPECT_EQ(tel1->cursorPosition(), 4);

        f->bnInternet->click();
        auto *web = f->findChild<QMenu *>("PopInternet");
        ASSERT_TRUE(web && web->isVisible());
        web->actions().at(2)->trigger();
        web->hide();
        EXPECT_EQ(f->txtInternet->currentText(), "https://www..de");
        EXPECT_EQ(f->txtInternet->lineEdit()->cursorPosition(), 12);
        EXPECT_FALSE(f->bnInternet->isEnabled());
    });
}

} // namespace
