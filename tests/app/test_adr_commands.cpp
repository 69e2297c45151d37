// The address commands of the main window: new, edit (with the navigator), delete of the current
// and of the marked addresses with the undo, duplicate, and the server requests in network mode.
#include "options.h"
#include "../editor/test_editor_support.h"

#include "adr_check.h"
#include "adr_commands.h"
#include "adr_session.h"
#include "adr_textstream.h"
#include "categories.h"
#include "filter_dialogs.h"
#include "filters.h"
#include "frm_listeditor.h"
#include "frame_table.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "namelist.h"
#include "tw_library.h"
#include "net_notify.h"
#include "netcom.h"
#include "qlmserver.h"
#include "tw_msgdlg.h"
#include "tw_tools.h"
#include "viewmodes.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

// Separators of the packed strings in these tests. C1 ends the title of a table definition, C2
// parts columns, table rows and memo lines, C3 parts the cells of a row or the parts of a link,
// and C4 parts one link from the next.
const QChar C1(0x0001), C2(0x0002), C3(0x0003), C4(0x0004);
// Must match the clock that SetUp installs: 4 March 2026, 05:06:07 becomes 20260304050607. Change
// both together.
const QString Stamp = QStringLiteral("20260304050607");

// Builds a definition as the session keeps it: "Umsatz" with Jahr and Betrag becomes Umsatz, C1,
// Jahr, C2, Betrag.
QString tableDef(const QString &Title, const QStringList &Columns)
{
    return Title + C1 + Columns.join(C2);
}

// Base fixture for the commands without a server. The address window and the session outlive a
// single test, so SetUp and TearDown have to put back whatever a test could leave in them. Tests
// drive the modal window through callbacks queued in advance, because the command blocks until the
// window closes.
class AdrCommandsTest : public ::testing::Test {
protected:
    // The hooks are copied before InstallAdrCommands chains its own, so that TearDown can restore
    // the state from before the installation and the chain does not grow from test to test.
    void SetUp() override
    {
        edtest::ResetOpenFile();
        m_savedHooks = SessionHooks();
        InstallAdrCommands();
        MainHooks().CreateAdrWork(); // the window is made once; the session hooks are chained
        ASSERT_TRUE(AppWindows.frmAdrWork);
        // A fixed clock makes the time stamps comparable with Stamp.
        SessionHooks().Now = [] { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); };
        // The first entry stands for all categories and is not one an address can have. Positions
        // in the window's own category list therefore lie one lower: "Kunden" is 2 here but 1 in
        // CurrentKatIndex.
        Session().SessionCategories = {QStringLiteral("*.* Alle"), QStringLiteral("Freunde"), QStringLiteral("Kunden")};
        Session().SessionCategoryIndex = 0;
        // Answers the window's question on closing without a message box. The cancel tests rely on
        // 2 discarding the changed entries.
        AdrWorkHooks().CloseQuestion = [](QWidget *, const QString &, const QString &) { return 2; };
        // Records the rows the commands ask the name list to select. Rows count from 1, so view
        // index 0 arrives as row 1.
        MainHooks().SetNameListRow = [this](int Row) { rows << Row; };
        // Stands in for the save command of the main window and counts its calls, which tells
        // accepting with saving from accepting alone.
        RegisterMainCommand(QStringLiteral("mnu_SaveClick"), [this](QObject *) { ++saves; });
        // The order of the definitions decides which one belongs to which table field and tab:
        // Umsatz to Tabelle1, Kontakte to Tabelle2 and so on. The edit test finds Kontakte on tab
        // 1, counted from 0.
        Session().TableDefList.Add(tableDef(QStringLiteral("Umsatz"), {QStringLiteral("Jahr"), QStringLiteral("Betrag")}));
        Session().TableDefList.Add(tableDef(QStringLiteral("Kontakte"), {QStringLiteral("Datum"), QStringLiteral("Art"), QStringLiteral("Notiz")}));
        Session().TableDefList.Add(tableDef(QStringLiteral("Tabelle3"), {QStringLiteral("A")}));
        Session().CurrentFileName = QStringLiteral("/daten/adressen.qlmap");
        // The window is shared by the tests, so entries of the previous one are cleared before the
        // next begins.
        ClearAdrForm();
    }
    // The save command and the row hook capture this fixture, so they have to be gone before it is
    // destroyed. The undo state is kept outside the fixture and is cleared as well, or a later
    // test could find a delete it never made.
    void TearDown() override
    {
        UnregisterMainCommand(QStringLiteral("mnu_SaveClick"));
        MainHooks().SetNameListRow = nullptr;
        AdrWorkHooks().CloseQuestion = nullptr;
        SessionHooks() = m_savedHooks;
        Session().SessionCategories.clear();
        ClearDeleteUndo();
        Session().CurrentFileName.clear();
        edtest::ResetOpenFile();
    }

    // Puts a record into the session without going through the commands. With Shown false it
    // stands in the address list but not in the view, like an address that the current filter
    // hides. HighestAdrID is raised to the largest ID so far, which decides the next number: after
    // ID 57 a new address gets 58.
    TAdresse *add(int ID, const QString &Name, const QString &Ort = QString(), bool Shown = true)
    {
        auto *a = new TAdresse;
        a->ID = ID;
        a->Name = Name;
        a->Ort = Ort;
        a->Kategorie = QStringLiteral("Kunden");
        // The index in the address list is stored as the object of the view entry. That is the
        // link from a sorted row back to its record, and shownNames and select both follow it.
        const int i = Session().AdrList.Add(a);
        if (Shown)
            Session().ViewList.AddObject(GetAdrSortKey(a, Session().SortKeyField1), i);
        Session().HighestAdrID = std::max(Session().HighestAdrID, ID);
        return a;
    }
    // Makes the record current as the name list would.
    void select(const TAdresse *Adr)
    {
        // The record index and the view row describe the same current address and must be set
        // together. The commands look at both, as the test without a current address shows.
        Session().CurrentAdrIndex = Session().AdrList.IndexOf(Adr);
        Session().ViewList.ItemIndex = SortedIndex(Session().ViewList.IndexOfObject(Session().CurrentAdrIndex));
    }
    // Names in the order of the view, not of the address list: each view entry carries the index
    // of its record.
    QStringList shownNames() const
    {
        QStringList r;
        for (int i = 0; i < Session().ViewList.Count(); ++i)
            r << Session().AdrList.Items(Session().ViewList.Objects(i))->Name;
        return r;
    }
    // Gives an empty string when no address is current, since -1 is no valid list index.
    QString currentName() const { return Session().CurrentAdrIndex < 0 ? QString() : Session().AdrList.Items(Session().CurrentAdrIndex)->Name; }
    QWidget *field(const char *Name) const { return AppWindows.frmAdrWork->findChild<QWidget *>(QLatin1String(Name)); }
    // Sets a control by its object name. For a combo box this changes the edit text alone and
    // selects no entry. A failed ASSERT leaves just this helper, so the calling test runs on after
    // it.
    void setText(const char *Name, const QString &Text)
    {
        QWidget *w = field(Name);
        ASSERT_TRUE(w) << Name;
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setText(Text);
        else if (auto *c = qobject_cast<QComboBox *>(w))
            c->setEditText(Text);
    }
    // Fills the postal fields so that the check for a full address passes. Tests that enter less
    // switch OptCheckFullAdress off instead.
    void fillPostal(const QString &Name)
    {
        setText("txtName", Name);
        setText("txtStrasse", QStringLiteral("Ring 1"));
        setText("txtPLZ", QStringLiteral("50667"));
        setText("txtOrt", QStringLiteral("Köln"));
        setText("cboAnredeKopf", QStringLiteral("Herr"));
        setText("cboAnrede", QStringLiteral("Sehr geehrter Herr,"));
    }

    // Runs the queued callbacks in order, one for each modal window that opens. Pending counts
    // those still waiting, and Unexpected the windows that opened with no callback left.
    edtest::ModalDriver driver;
    QList<int> rows;
    int saves = 0;
    TSessionHooks m_savedHooks;
};

// ---------------------------------------------------------------- new address
TEST_F(AdrCommandsTest, NewAddressGetsTheNextIdTimeStampsAndThePresetCategory)
{
    ScopedMsgResponder r;
    // Makes 57 the highest ID, so the new address is expected to get 58.
    add(57, QStringLiteral("Zander"));
    Session().SessionCategoryIndex = 2; // the view shows "Kunden"
    Session().AdrFileModified = false;
    // Has to be queued before the command is called: NewAdrChecked does not return until the
    // window is closed, and the callback is what closes it.
    driver.Queue([&](QWidget *) {
        EXPECT_EQ(AppWindows.frmAdrWork->windowTitle(), QStringLiteral("Neue Adresse hinzufügen"));
        EXPECT_EQ(AppWindows.frmAdrWork->txtKategorie->text(), QStringLiteral("Kunden"));
        fillPostal(QStringLiteral("Adler"));
        // Blank lines at both ends are to be dropped and the inner line break stored as C2, which
        // leaves two lines joined by one separator.
        AppWindows.frmAdrWork->txtInfo->setPlainText(QStringLiteral("\n\nErste Zeile\nZweite Zeile\n\n"));
        AppWindows.frmAdrWork->bnOKSave->click();
    });
    NewAdrChecked(nullptr);
    EXPECT_TRUE(r.Calls().empty());
    ASSERT_EQ(Session().AdrList.Count(), 2);
    const TAdresse *a = Session().AdrList.Items(1);
    EXPECT_EQ(a->ID, 58);
    EXPECT_EQ(Session().HighestAdrID, 58);
    EXPECT_EQ(a->CreateTime, Stamp);
    EXPECT_EQ(a->LastTime, Stamp);
    EXPECT_EQ(a->Kategorie, QStringLiteral("Kunden"));
    EXPECT_EQ(a->Name, QStringLiteral("Adler"));
    EXPECT_EQ(a->Info, QStringLiteral("Erste Zeile") + C2 + QStringLiteral("Zweite Zeile"));
    EXPECT_TRUE(a->Tabelle2.isEmpty()); // an untouched table of three columns stores no bare separators
    // The new record is the second in the address list but sorts first in the view, so the
    // expected row below is 1 (view index 0 plus 1).
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Adler"), QStringLiteral("Zander")}));
    EXPECT_EQ(currentName(), QStringLiteral("Adler"));
    EXPECT_EQ(rows.last(), 1);
    EXPECT_TRUE(Session().AdrFileModified);
    EXPECT_EQ(saves, 1); // accepted with the save button
    // The category given to the new address is remembered for the next one. "Kunden" has position
    // 1 because the entry for all categories is not counted.
    EXPECT_EQ(Session().CurrentKatIndex, 1);
}

TEST_F(AdrCommandsTest, CancelledNewAddressChangesNothing)
{
    // Set without a record, so a number wrongly used up by the cancelled window would show as 58.
    Session().HighestAdrID = 57;
    driver.Queue([&](QWidget *) {
        fillPostal(QStringLiteral("Adler"));
        AppWindows.frmAdrWork->bnESC->click();
    });
    NewAdrChecked(nullptr);
    EXPECT_EQ(Session().AdrList.Count(), 0);
    EXPECT_EQ(Session().HighestAdrID, 57);
    EXPECT_FALSE(Session().AdrFileModified);
    EXPECT_EQ(saves, 0);
}

TEST_F(AdrCommandsTest, CategoryPresetOfANewAddress)
{
    // Two sources compete for the preset. A view limited to one category supplies that category,
    // whatever katIndex says; in the view of all categories the remembered index decides. Valid
    // indexes here are 0 and 1, so 5 and -1 have to give an empty field.
    struct Case {
        QString view;
        int katIndex;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("Kunden"), 0, QStringLiteral("Kunden")},
        {QStringLiteral("Privat"), 0, QString()},                 // not among the window's categories
        {QStringLiteral("*.* Alle"), 1, QStringLiteral("Kunden")},
        {QStringLiteral("*.* Alle"), 5, QString()}, // beyond the list: none, never an arbitrary one
        {QStringLiteral("*.* Alle"), -1, QString()},
    };
    for (const Case &c : cases) {
        // Holds the loop variable by reference, so it is good for this pass only. The next pass
        // installs its own before opening the window, and TearDown restores the hooks.
        SessionHooks().CategoryText = [&] { return c.view; };
        Session().CurrentKatIndex = c.katIndex;
        // The dash can't be a result of the preset, so a callback that never ran is not mistaken
        // for an empty category.
        QString shown = QStringLiteral("-");
        driver.Queue([&](QWidget *) {
            shown = AppWindows.frmAdrWork->txtKategorie->text();
            AppWindows.frmAdrWork->bnESC->click();
        });
        NewAdrChecked(nullptr);
        EXPECT_EQ(shown, c.expected) << c.view.toStdString() << " " << c.katIndex;
    }
}

TEST_F(AdrCommandsTest, TheRememberedCategoryIsFoundByItsNameAfterTheListWasSortedAnew)
{
    // "Kunden" was given to the last new address; then a category sorted in before it. The next
    // new address gets "Kunden", not what now stands at its old place, and the settings get its
    // new place.
    SessionHooks().CategoryText = [] { return QStringLiteral("*.* Alle"); };
    // Position 1 is that of "Kunden" in the list from SetUp, where "Freunde" is 0.
    RememberNewAdrCategory(QStringLiteral("Kunden"), 1);
    // Now the positions are Amseln 0, Freunde 1, Kunden 2. Looking up the old index 1 would give
    // "Freunde", so a correct preset has to come from the name.
    Session().SessionCategories = {QStringLiteral("*.* Alle"), QStringLiteral("Amseln"), QStringLiteral("Freunde"),
                                   QStringLiteral("Kunden")};
    QString shown = QStringLiteral("-");
    driver.Queue([&](QWidget *) {
        shown = AppWindows.frmAdrWork->txtKategorie->text();
        AppWindows.frmAdrWork->bnESC->click();
    });
    NewAdrChecked(nullptr);
    EXPECT_EQ(shown, QStringLiteral("Kunden"));
    // Opening the window has corrected the remembered index from 1 to 2, although the new address
    // itself was cancelled.
    EXPECT_EQ(NewAdrCategoryIndex(), 2);
    // A category that is gone presets none.
    Session().SessionCategories = {QStringLiteral("*.* Alle"), QStringLiteral("Freunde")};
    driver.Queue([&](QWidget *) {
        shown = AppWindows.frmAdrWork->txtKategorie->text();
        AppWindows.frmAdrWork->bnESC->click();
    });
    NewAdrChecked(nullptr);
    EXPECT_EQ(shown, QString());
    // The name is no longer found, so the stored index has to become -1 rather than keep pointing
    // at an entry.
    EXPECT_EQ(NewAdrCategoryIndex(), -1);
}

// ---------------------------------------------------------------- edit
TEST_F(AdrCommandsTest, EditRoundTripOfAFullyFilledAddressLosesNothing)
{
    ScopedMsgResponder r;
    TAdresse *a = add(7, QStringLiteral("Meier"));
    int n = 0;
    // The running number gives each field a value of its own, so two fields swapped on the way
    // through the window would be noticed. The assignments below replace values whose controls
    // expect a certain form.
    for (const QString &id : AdrFieldIds()) {
        a->SetValue(AdrFieldIndexOf(id), QStringLiteral("%1 Wert %2").arg(id.toLower()).arg(++n));
    }
    // A combination of two categories, which is no entry of the category list and must still come
    // back unchanged.
    a->Kategorie = QStringLiteral("Freunde+Kunden");
    // QLineEdit cuts its text at 32767 characters unless its maximum is raised. With 40000
    // characters a field left at the default would lose the rest.
    a->Strasse = QString(40000, QLatin1Char('s')); // longer than a line edit takes by default
    a->eMail = QStringLiteral("hans@example.de");
    a->eMail2 = QStringLiteral("h.meier@example.com");
    a->DSGVORelevant = QStringLiteral("TEILWEISE");
    a->DSGVOAusschlussgrund = QStringLiteral("Verein");
    a->DSGVOSpeichergrund = QStringLiteral("Einwilligung vorhanden+Rechtliche Verpflichtung");
    // QPlainTextEdit::toPlainText hands a non-breaking space back as an ordinary one, so reading
    // the memo that way would alter an address nobody changed.
    a->Info = QStringLiteral("Zeile\u00A01") + C2 + QStringLiteral("Zeile 2"); // a non-breaking space stays one
    // Two links of three parts each; the list in the window must therefore show 2 entries.
    a->Link = QStringLiteral("Schmidt") + C3 + QStringLiteral("2") + C3 + QStringLiteral("Kollege") + C4 + QStringLiteral("Weber") +
              C3 + QStringLiteral("3") + C3 + QStringLiteral("Chef");
    // Two rows with two cells each, to fit the two columns of Umsatz. Tabelle2 gets one row for
    // its three columns and Tabelle3 a single cell.
    a->Tabelle1 = QStringLiteral("2024") + C3 + QStringLiteral("100") + C2 + QStringLiteral("2025") + C3 + QStringLiteral("120");
    a->Tabelle2 = QStringLiteral("01.02.2026") + C3 + QStringLiteral("Anruf") + C3 + QStringLiteral("Rückruf");
    a->Tabelle3 = QStringLiteral("x");
    // A copy by value, taken after the last assignment. The edit writes into *a, so a pointer
    // would compare the record with itself.
    const TAdresse before = *a;
    select(a);
    Session().AdrFileModified = false;

    driver.Queue([&](QWidget *) {
        EXPECT_EQ(AppWindows.frmAdrWork->windowTitle(), QStringLiteral("Adresse bearbeiten"));
        EXPECT_EQ(AppWindows.frmAdrWork->cboKategorie->currentText(), QStringLiteral("Freunde+Kunden"));
        EXPECT_EQ(AppWindows.frmAdrWork->lbLink->count(), 2);
        EXPECT_EQ(AppWindows.frmAdrWork->PCTabelle->tabText(1), QStringLiteral("Kontakte"));
        AppWindows.frmAdrWork->bnOk->trigger(); // accept without saving at once
    });
    EditAdr(nullptr);
    EXPECT_TRUE(r.Calls().empty()) << r.Messages().join(QLatin1Char('|')).toStdString();
    // Comparing through the list of field IDs covers a field added later without a change here.
    // LASTTIME is left out because accepting the edit stamps it anew.
    for (const QString &id : AdrFieldIds()) {
        if (id == QLatin1String("LASTTIME"))
            continue;
        const int m = AdrFieldIndexOf(id);
        EXPECT_EQ(a->Value(m), before.Value(m)) << id.toStdString();
    }
    EXPECT_EQ(a->LastTime, Stamp);
    EXPECT_EQ(a->ID, 7);
    EXPECT_TRUE(Session().AdrFileModified);
    // bnOk accepts the entries and leaves the file marked as changed; the save command is reached
    // through bnOKSave.
    EXPECT_EQ(saves, 0);
}

TEST_F(AdrCommandsTest, ACategorySetInTheShownFieldWhileEditingIsTheOneStored)
{
    // The categories dialog, or a category renamed by another client, sets the shown field.
    struct Case {
        const char *title;
        QString category;
    } cases[] = {{"one category", QStringLiteral("Freunde")}, {"a combination", QStringLiteral("Freunde+Partner")}};
    TAdresse *a = add(7, QStringLiteral("Meier"));
    // These records have little more than a name and a category and would not pass the check for a
    // full address.
    Options().OptCheckFullAdress = false;
    for (const Case &c : cases) {
        // Each pass starts from "Kunden" again, otherwise the result of the first pass could hide
        // a failure of the second.
        a->Kategorie = QStringLiteral("Kunden");
        select(a);
        driver.Queue([&](QWidget *) {
            // Sets the shown field and not the combo box. Accepting must read this field, even for
            // "Freunde+Partner", whose second part is not among the session's categories.
            AppWindows.frmAdrWork->txtKategorie->setText(c.category);
            AppWindows.frmAdrWork->bnOk->trigger();
        });
        EditAdr(nullptr);
        EXPECT_EQ(a->Kategorie, c.category) << c.title;
    }
}

TEST_F(AdrCommandsTest, EditThatChangesTheSortFieldMovesTheEntryAndKeepsItCurrent)
{
    TAdresse *adler = add(1, QStringLiteral("Adler"));
    add(2, QStringLiteral("Berg"));
    add(3, QStringLiteral("Zander"));
    select(adler);
    Options().OptCheckFullAdress = false;
    driver.Queue([&](QWidget *) {
        // The name is the sort key here, so the view entry has to be taken out and sorted in
        // again. Adler leaves row 1 and returns as Mueller between Berg and Zander, at view index
        // 1, which is row 2.
        setText("txtName", QStringLiteral("Mueller"));
        AppWindows.frmAdrWork->bnOKSave->click();
    });
    EditAdr(nullptr);
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Berg"), QStringLiteral("Mueller"), QStringLiteral("Zander")}));
    EXPECT_EQ(currentName(), QStringLiteral("Mueller"));
    EXPECT_EQ(rows.last(), 2);
    EXPECT_EQ(saves, 1);
}

TEST_F(AdrCommandsTest, CancelledEditChangesNothing)
{
    TAdresse *a = add(1, QStringLiteral("Adler"));
    select(a);
    // The name was changed, so closing may raise the question that SetUp answers with 2. The
    // record is expected to keep its old name and to get no time stamp.
    driver.Queue([&](QWidget *) {
        setText("txtName", QStringLiteral("Anders"));
        AppWindows.frmAdrWork->bnESC->click(); // discard
    });
    EditAdr(nullptr);
    EXPECT_EQ(a->Name, QStringLiteral("Adler"));
    EXPECT_TRUE(a->LastTime.isEmpty());
    EXPECT_FALSE(Session().AdrFileModified);
}

TEST_F(AdrCommandsTest, NavigatorMovesToTheNeighbouringAddresses)
{
    TAdresse *adler = add(1, QStringLiteral("Adler"));
    add(2, QStringLiteral("Berg"));
    add(3, QStringLiteral("Zander"));
    select(adler);
    QStringList seen;
    // One callback for each opening of the window: a navigator button closes it, and it opens
    // again with the other address. The path is Adler, next to Berg, last to Zander, first back to
    // Adler, and the buttons leading beyond either end are disabled.
    driver.Queue([&](QWidget *) {
        seen << AppWindows.frmAdrWork->txtName->text();
        EXPECT_FALSE(AppWindows.frmAdrWork->bnDecPage->isEnabled());
        AppWindows.frmAdrWork->bnIncPage->click();
    });
    driver.Queue([&](QWidget *) {
        seen << AppWindows.frmAdrWork->txtName->text();
        AppWindows.frmAdrWork->bnLastPage->click();
    });
    driver.Queue([&](QWidget *) {
        seen << AppWindows.frmAdrWork->txtName->text();
        EXPECT_FALSE(AppWindows.frmAdrWork->bnIncPage->isEnabled());
        AppWindows.frmAdrWork->bnFirstPage->click();
    });
    driver.Queue([&](QWidget *) {
        seen << AppWindows.frmAdrWork->txtName->text();
        AppWindows.frmAdrWork->bnESC->click();
    });
    EditAdr(nullptr);
    // The window can open again after EditAdr has returned, so the test waits until the callbacks
    // are used up and the window is hidden before it looks at the result.
    ASSERT_TRUE(edtest::WaitFor([&] { return driver.Pending() == 0 && !AppWindows.frmAdrWork->isVisible(); }));
    // A further reopening would be an unexpected window.
    edtest::WaitFor([] { return false; }, 150);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Adler"), QStringLiteral("Berg"), QStringLiteral("Zander"), QStringLiteral("Adler")}));
    EXPECT_EQ(driver.Unexpected(), 0);
    // The navigator moves the current address of the session along with the window, so this is
    // where the last step ended.
    EXPECT_EQ(currentName(), QStringLiteral("Adler"));
}

TEST_F(AdrCommandsTest, TheWindowsMessageHookReplacesTheMainWindowsWhileItIsShown)
{
    TAdresse *a = add(1, QStringLiteral("Adler"));
    select(a);
    int mainCalls = 0;
    // Has to be in place before the edit starts, because the window's hook passes events on to
    // whichever hook it found there.
    MainHooks().HandleAppMessage = [&](QObject *, QEvent *) {
        ++mainCalls;
        return false;
    };
    driver.Queue([&](QWidget *) {
        // Fetched while the window is open, so this is the window's hook and not the lambda above.
        auto hook = MainHooks().HandleAppMessage;
        ASSERT_TRUE(hook);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
        hook(AppWindows.frmAdrWork, &key);
        EXPECT_EQ(mainCalls, 1); // passed on
        // The window's hook deals with a left click itself. The count staying at 1 shows that the
        // main window's hook did not get it.
        QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        EXPECT_FALSE(hook(AppWindows.frmAdrWork, &click));
        EXPECT_EQ(mainCalls, 1); // a left click is not
        AppWindows.frmAdrWork->bnESC->click();
    });
    EditAdr(nullptr);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    MainHooks().HandleAppMessage(nullptr, &key);
    EXPECT_EQ(mainCalls, 2); // the main window's own hook is back
    // The hook refers to the local counter, so it must be removed before the test returns.
    MainHooks().HandleAppMessage = nullptr;
}

TEST_F(AdrCommandsTest, CleaningFunctions)
{
    // For a one-line field, tab and line break become blanks, and whatever is left at the two ends
    // is trimmed, the control character included.
    EXPECT_EQ(CleanEditText(QStringLiteral("  a\tb\nc ") + C3), QStringLiteral("a b c"));
    // A link keeps C3 inside, because it parts the link's own fields; the line break and the C4 at
    // the end go.
    EXPECT_EQ(CleanLinkText(QStringLiteral("A") + C3 + QStringLiteral("1\n") + C4), QStringLiteral("A") + C3 + QStringLiteral("1"));
    // A memo keeps its tab. The C1 in the middle turns into a blank, since left in the text it
    // could be taken for a separator, and the line breaks at both ends are removed.
    EXPECT_EQ(CleanMemoText(QStringLiteral("\r\nx\ty") + C1 + QStringLiteral("z\n\n")), QStringLiteral("x\ty z"));
}

// ---------------------------------------------------------------- delete and undo
TEST_F(AdrCommandsTest, DeleteOfTheCurrentAddressAfterTheQuestionAndItsUndo)
{
    add(1, QStringLiteral("Adler"), QStringLiteral("Aachen"));
    TAdresse *berg = add(2, QStringLiteral("Berg"), QStringLiteral("Bonn"));
    // The question shows name, first name and town, joined by two blanks.
    berg->Vorname = QStringLiteral("Bea");
    add(3, QStringLiteral("Zander"), QStringLiteral("Zell"));
    select(berg);
    {
        // The block ends this responder before the next one is set up with the opposite answer. No
        // address is marked, so the command asks with a plain question and not with the delete
        // dialog.
        ScopedMsgResponder r({mrNo});
        DeleteMarkedAdrs(nullptr);
        ASSERT_EQ(r.Calls().size(), 1u);
        EXPECT_EQ(r.Last().Msg, QStringLiteral("Wollen Sie die aktuelle Adresse \n\nBerg  Bea  Bonn\n\nwirklich löschen?"));
        EXPECT_TRUE(r.Last().Buttons == mbYesNo);
        EXPECT_EQ(Session().ViewList.Count(), 3);
        EXPECT_FALSE(Session().AdrFileModified);
    }
    ScopedMsgResponder r({mrYes});
    // The counter runs on across the tests, so the expected number is taken relative to its value
    // here.
    const int before = Session().LastDeleteNo;
    DeleteMarkedAdrs(nullptr);
    EXPECT_EQ(Session().LastDeleteNo, before + 1);
    // The number of the delete is stored in the record itself. Values from 2 up belong to deletes
    // made here; 1 is the mark for a delete by another client, which the undo must not pick up.
    EXPECT_GE(berg->Deleted, 2);
    EXPECT_EQ(berg->Deleted, Session().LastDeleteNo);
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Adler"), QStringLiteral("Zander")}));
    EXPECT_EQ(currentName(), QStringLiteral("Zander")); // the row below
    EXPECT_TRUE(Session().AdrFileModified);
    EXPECT_TRUE(DeleteUndoAvailable());

    // The deletion is already in the saved file at this point, so the undo is itself a change and
    // has to mark the file again.
    Session().AdrFileModified = false; // saved in between
    r.Clear();
    UndeleteAdr(nullptr);
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Eine Adresse wurde wieder hergestellt."));
    EXPECT_EQ(berg->Deleted, 0);
    EXPECT_EQ(currentName(), QStringLiteral("Berg"));
    EXPECT_TRUE(Session().AdrFileModified);
    EXPECT_FALSE(DeleteUndoAvailable());
    UndeleteAdr(nullptr); // nothing left to undo
    EXPECT_EQ(r.Calls().size(), 1u);
}

TEST_F(AdrCommandsTest, TwoDeletesThenUndoRestoreOnlyTheSecondAndTheLastAddressLeavesNoneCurrent)
{
    TAdresse *adler = add(1, QStringLiteral("Adler"));
    TAdresse *berg = add(2, QStringLiteral("Berg"));
    ScopedMsgResponder r;
    // Answers both questions with yes without queuing them one by one.
    r.SetFallback(mrYes);
    select(adler);
    // Berg moves up and becomes current, which is why the second delete needs no select. It has no
    // row below or above it, so afterwards both indexes must be -1.
    DeleteMarkedAdrs(nullptr);
    EXPECT_EQ(currentName(), QStringLiteral("Berg"));
    DeleteMarkedAdrs(nullptr);
    EXPECT_EQ(Session().ViewList.Count(), 0);
    EXPECT_EQ(Session().CurrentAdrIndex, -1);
    EXPECT_EQ(Session().ViewList.ItemIndex, -1);
    // The two deletes have different numbers, and the undo restores the records that carry the
    // latest one. Adler keeps its own number and stays deleted.
    UndeleteAdr(nullptr);
    EXPECT_EQ(berg->Deleted, 0);
    EXPECT_NE(adler->Deleted, 0);
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Berg")});
}

TEST_F(AdrCommandsTest, DeleteOfTheMarkedAddressesAndItsUndo)
{
    TAdresse *a = add(1, QStringLiteral("Adler"));
    TAdresse *b = add(2, QStringLiteral("Berg"));
    add(3, QStringLiteral("Kranz"));
    TAdresse *d = add(4, QStringLiteral("Zander"));
    // Marked but not in the view. Four records carry the mark, yet the dialog must offer 3 and the
    // delete must leave this one alone.
    TAdresse *hidden = add(5, QStringLiteral("Unsichtbar"), QString(), false);
    for (TAdresse *m : {a, b, d, hidden})
        m->Markiert = true;
    select(a);

    // Cancel deletes nothing.
    driver.Queue([&](QWidget *w) {
        // With marked addresses in the view the command opens this dialog instead of the plain
        // question. The cast fails if any other window appears.
        auto *dlg = qobject_cast<Tf_Delete *>(w);
        ASSERT_TRUE(dlg);
        dlg->bnCancel->click();
    });
    DeleteMarkedAdrs(nullptr);
    EXPECT_EQ(Session().ViewList.Count(), 4);

    ScopedMsgResponder r;
    driver.Queue([&](QWidget *w) {
        auto *dlg = qobject_cast<Tf_Delete *>(w);
        ASSERT_TRUE(dlg);
        EXPECT_EQ(dlg->rb2->text(), QStringLiteral("Alle markierten (= 3) Adressen löschen"));
        // The current address alone is preselected, so confirming in haste does not delete the
        // whole group.
        EXPECT_TRUE(dlg->rb1->isChecked());
        // isHidden reports whether the label itself was hidden, independent of its parents. The
        // note belongs to network mode and is checked there the other way round.
        EXPECT_TRUE(dlg->lbNetInfo->isHidden());
        dlg->rb2->setChecked(true);
        dlg->bnOK->click();
    });
    DeleteMarkedAdrs(nullptr);
    EXPECT_TRUE(r.Calls().empty());
    EXPECT_EQ(shownNames(), QStringList{QStringLiteral("Kranz")});
    EXPECT_EQ(hidden->Deleted, 0); // marked, but not shown
    // A group has no single index to remember, so the field is reset to -1.
    EXPECT_EQ(Session().LastDeletedIndex, -1);
    EXPECT_EQ(currentName(), QStringLiteral("Kranz"));

    // All three records got the same delete number, so one undo brings them back, with the text
    // for several addresses.
    UndeleteAdr(nullptr);
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_EQ(r.Last().Msg, QStringLiteral("3 Adresse(n) wurde(n) wieder hergestellt."));
    EXPECT_EQ(shownNames(), (QStringList{QStringLiteral("Adler"), QStringLiteral("Berg"), QStringLiteral("Kranz"), QStringLiteral("Zander")}));
    EXPECT_EQ(driver.Unexpected(), 0);
}

TEST_F(AdrCommandsTest, TheMarkedCountComesFromTheMarks)
{
    TAdresse *a = add(1, QStringLiteral("Adler"));
    add(2, QStringLiteral("Berg"));
    TAdresse *c = add(3, QStringLiteral("Kranz"));
    TAdresse *hidden = add(4, QStringLiteral("Unsichtbar"), QString(), false);
    for (TAdresse *m : {a, c, hidden})
        m->Markiert = true;
    EXPECT_EQ(MarkedShownCount(), 2);
    // The mark is changed directly in the record and nothing else is told about it. The count
    // still has to follow, so a stored counter would not do.
    c->Markiert = false;
    EXPECT_EQ(MarkedShownCount(), 1);
}

TEST_F(AdrCommandsTest, UndoIsForgottenWhenTheFileIsClosedOrAnotherOpened)
{
    ScopedMsgResponder r;
    r.SetFallback(mrYes);
    TAdresse *b = add(2, QStringLiteral("Berg"));
    add(3, QStringLiteral("Kranz"));
    select(b);
    DeleteMarkedAdrs(nullptr);
    ASSERT_TRUE(DeleteUndoAvailable());

    // The same file loaded again: its records are new ones, none carries the delete stamp.
    Session().AdrList.Clear();
    Session().ViewList.Clear();
    // The new records carry the same IDs as before, so an undo that went by ID would find a match.
    // The delete number in the record is what tells them apart.
    add(2, QStringLiteral("Berg neu"));
    add(3, QStringLiteral("Kranz neu"));
    // Forgets the recorded messages; the fallback answer stays in force for the deletes further
    // down.
    r.Clear();
    UndeleteAdr(nullptr);
    EXPECT_TRUE(r.Calls().empty());
    EXPECT_EQ(Session().ViewList.Count(), 2);
    // An undo that finds no record says nothing and gives up the remembered delete, so it is not
    // offered again.
    EXPECT_FALSE(DeleteUndoAvailable());

    // Closing the file (the session empties the main view) forgets the undo as well.
    select(Session().AdrList.Items(0));
    DeleteMarkedAdrs(nullptr);
    ASSERT_TRUE(DeleteUndoAvailable());
    emit Session().FileClosed();
    EXPECT_FALSE(DeleteUndoAvailable());

    // Another file of another name.
    select(Session().AdrList.Items(1));
    DeleteMarkedAdrs(nullptr);
    // Only the name changes; the record with its delete number is still in the list. The undo must
    // therefore compare the file name with that of the delete.
    Session().CurrentFileName = QStringLiteral("/daten/andere.qlmap");
    r.Clear();
    UndeleteAdr(nullptr);
    EXPECT_TRUE(r.Calls().empty());
    EXPECT_NE(Session().AdrList.Items(1)->Deleted, 0);
}

// ---------------------------------------------------------------- duplicate
TEST_F(AdrCommandsTest, DuplicateStartsFromAnEmptiedWindowAndKeepsTheLinkedFiles)
{
    ScopedMsgResponder r;
    TAdresse *other = add(1, QStringLiteral("Adler"));
    // Gives the window ticks that src does not have, so that leftovers can be recognised in the
    // duplicate.
    other->DSGVOSpeichergrund = QStringLiteral("Einwilligung vorhanden");
    TAdresse *src = add(2, QStringLiteral("Berg"));
    src->Kategorie = QStringLiteral("Freunde+Kunden");
    src->PicturePath = QStringLiteral("/bilder/berg.jpg");
    src->DocFiles = QStringLiteral("/doc/vertrag.pdf") + C3 + QStringLiteral("01.01.2026");
    src->Tabelle1 = QStringLiteral("2024") + C3 + QStringLiteral("1");
    // An old creation time, so the copy shows whether it was stamped anew or took over the value
    // of its source.
    src->CreateTime = QStringLiteral("20200101000000");

    // A cancelled edit leaves its ticks in the window.
    select(other);
    driver.Queue([&](QWidget *) { AppWindows.frmAdrWork->bnESC->click(); });
    EditAdr(nullptr);
    // Secures the starting point: if no ticks were left in the window, the later check for an
    // empty list would prove nothing.
    ASSERT_FALSE(AppWindows.frmAdrWork->clbDSGVOSpeichergrund->CheckedText().isEmpty());

    select(src);
    Options().OptCheckFullAdress = false;
    // The copy shares its name with the source, so the check for duplicates would get in the way.
    Options().OptCheckDoublette = false;
    driver.Queue([&](QWidget *) {
        EXPECT_EQ(AppWindows.frmAdrWork->windowTitle(), QStringLiteral("Adresse duplizieren..."));
        EXPECT_TRUE(AppWindows.frmAdrWork->clbDSGVOSpeichergrund->CheckedText().isEmpty());
        // The combination is no entry of the list. Index -1 together with the text shows that it
        // was set as free text and that no entry was chosen in its place.
        EXPECT_EQ(AppWindows.frmAdrWork->cboKategorie->currentIndex(), -1);
        EXPECT_EQ(AppWindows.frmAdrWork->cboKategorie->currentText(), QStringLiteral("Freunde+Kunden"));
        setText("txtVorname", QStringLiteral("Kopie"));
        AppWindows.frmAdrWork->bnOk->trigger();
    });
    DuplicateAdr(nullptr);
    ASSERT_EQ(Session().AdrList.Count(), 3);
    const TAdresse *copy = Session().AdrList.Items(2);
    EXPECT_EQ(copy->ID, 3);
    EXPECT_EQ(copy->Name, QStringLiteral("Berg"));
    EXPECT_EQ(copy->Vorname, QStringLiteral("Kopie"));
    EXPECT_TRUE(copy->DSGVOSpeichergrund.isEmpty());
    EXPECT_EQ(copy->Kategorie, QStringLiteral("Freunde+Kunden"));
    EXPECT_EQ(copy->PicturePath, src->PicturePath);
    EXPECT_EQ(copy->DocFiles, src->DocFiles);
    EXPECT_EQ(copy->Tabelle1, src->Tabelle1);
    EXPECT_EQ(copy->CreateTime, Stamp);
    EXPECT_EQ(currentName(), QStringLiteral("Berg"));
    // Source and copy are both called Berg, so the name above can't tell them apart; index 2 is
    // the copy.
    EXPECT_EQ(Session().CurrentAdrIndex, 2);

    // Cancelled: nothing changes.
    driver.Queue([&](QWidget *) { AppWindows.frmAdrWork->bnESC->click(); });
    DuplicateAdr(nullptr);
    EXPECT_EQ(Session().AdrList.Count(), 3);
}

TEST_F(AdrCommandsTest, CommandsWithoutACurrentAddressDoNothing)
{
    ScopedMsgResponder r;
    add(1, QStringLiteral("Adler"));
    // Both the record index and the view row are cleared, though an address exists and is shown.
    Session().CurrentAdrIndex = -1;
    Session().ViewList.ItemIndex = -1;
    EditAdr(nullptr);
    DeleteMarkedAdrs(nullptr);
    DuplicateAdr(nullptr);
    // A window opened through the event loop would appear after the command has returned, so it
    // gets 50 ms to do so and be counted as unexpected.
    edtest::WaitFor([] { return false; }, 50);
    EXPECT_EQ(driver.Unexpected(), 0);
    EXPECT_TRUE(r.Calls().empty());
    EXPECT_EQ(Session().ViewList.Count(), 1);
    EXPECT_EQ(Session().AdrList.Items(0)->Deleted, 0);

    // A search that found nothing: the last current address is not shown and is not copied.
    Session().CurrentAdrIndex = 0;
    // Here the record index still points at Adler while the view is empty. The command must go by
    // the view, or it would copy an address the user does not see.
    Session().ViewList.Clear();
    Session().ViewList.ItemIndex = -1;
    DuplicateAdr(nullptr);
    edtest::WaitFor([] { return false; }, 50);
    EXPECT_EQ(driver.Unexpected(), 0);
    EXPECT_EQ(Session().AdrList.Count(), 1);
}

// ---------------------------------------------------------------- network mode
const QString NetFile = QStringLiteral("Firma.qlmap");

// Runs the same commands against a real server in its own thread, reached on the local machine.
// Tests compare the commands the server received, so nothing but the tested command may talk to it
// after SetUp.
class AdrCommandsNetTest : public AdrCommandsTest {
protected:
    void SetUp() override
    {
        AdrCommandsTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        const QString folder = m_dir.path() + QStringLiteral("/files");
        QDir().mkpath(folder);
        // Must come before the server starts and before the client loads the file, because it uses
        // the session's own address list and empties it afterwards.
        writeServerFile(folder);
        m_config.Folder = folder;
        ASSERT_TRUE(m_server.Start(m_config));
        Session().ServerName = QStringLiteral("127.0.0.1");
        TF_NetCom *c = NetCom();
        // Taken from the running server, so Start has to come first.
        c->ClientPort = m_server.Port();
        c->Timeouts.ConnectMs = 2000;
        c->Timeouts.ReadMs = 3000;
        ASSERT_EQ(c->EstablishServerConnection(QStringLiteral("127.0.0.1"), true), QStringLiteral("OK"));
        const QString req = JoinSepFields({QStringLiteral("UserId=") + NetUserID, QStringLiteral("cmd=GetThisFile"),
                                           QStringLiteral("Options="), QStringLiteral("FileName=") + NetFile},
                                          SepKeyValue);
        // Loads the file into the session and puts it into network mode. The three records checked
        // below come from the server, since writeServerFile cleared the local ones.
        ASSERT_TRUE(c->GetFileFromServer(req));
        // Polling would put commands of its own between the expected ones and make the lists
        // depend on timing.
        if (c->PollingTimer)
            c->PollingTimer->stop();
        ASSERT_TRUE(Session().NetworkMode);
        ASSERT_EQ(Session().AdrList.Count(), 3);
        if (Session().ViewList.IsEmpty())
            BuildViewListOf();
        // Must stay the last step. m_start is still 0, so commands returns the whole list, and its
        // length becomes the point from which the test counts.
        m_start = commands().size();
    }
    void TearDown() override
    {
        // The client goes first, while its server still runs; then the server, and then the
        // session, before the base fixture puts back its hooks.
        FreeNetCom();
        m_server.Stop(false);
        Session().Reset();
        AdrCommandsTest::TearDown();
    }
    // MakeAdrText is given only the categories and takes the addresses from the session. The list
    // is therefore filled with IDs 1 to 3, written out and emptied again.
    static void writeServerFile(const QString &Folder)
    {
        edtest::ResetOpenFile();
        for (int i = 1; i <= 3; ++i) {
            auto *a = new TAdresse;
            a->ID = i;
            a->Name = QStringList{QStringLiteral("Adler"), QStringLiteral("Berg"), QStringLiteral("Zander")}[i - 1];
            a->Kategorie = QStringLiteral("Kunden");
            Session().AdrList.Add(a);
        }
        TAdrTextWriteParams p;
        p.Categories = {QStringLiteral("Kunden"), QStringLiteral("*.* Alle")};
        QFile f(Folder + QLatin1Char('/') + NetFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(EncodeAdrText(MakeAdrText(p)));
        f.close();
        edtest::ResetOpenFile();
    }
    // The commands the server received since the test began.
    QStringList commands()
    {
        QStringList r;
        // Call hands the server object to the lambda and returns once it has run, which is why r
        // can be read straight away.
        m_server.Call([&](TQlmServer &s) { r = s.ReceivedCommands(); });
        return r.mid(m_start);
    }
    // Looks the record up by its ID at each use. The ID has to exist, as the index is not checked.
    TAdresse *record(int ID) { return Session().AdrList.Items(Session().AdrList.IndexOfID(ID)); }
    // The server's refusal was shown as its refusals are: its own text, as a message.
    static bool shownRefusal(const ScopedMsgResponder &R, const QString &Text)
    {
        return std::any_of(R.Calls().begin(), R.Calls().end(), [&](const auto &c) { return c.Msg == Text; });
    }
    // A data block is handled by the server after its connection ends: wait until N commands
    // have arrived.
    QStringList commandsAfter(qsizetype N)
    {
        // After 3 seconds without enough commands the list is returned as it is, so the comparison
        // in the test fails and shows what did arrive.
        edtest::WaitFor([&] { return commands().size() >= N; }, 3000);
        return commands();
    }

    // Members are destroyed in reverse order, so the folder outlives the server that works in it.
    QTemporaryDir m_dir;
    TQlmServerConfig m_config;
    TQlmServerThread m_server;
    qsizetype m_start = 0;
};

TEST_F(AdrCommandsNetTest, EditAsksForTheLockAndSendsOrReleasesTheRecord)
{
    ScopedMsgResponder r;
    Options().OptCheckFullAdress = false;
    select(record(2));
    driver.Queue([&](QWidget *) {
        setText("txtVorname", QStringLiteral("Bea"));
        EXPECT_EQ(AppWindows.frmAdrWork->bnOKSave->text(), QStringLiteral("Sichern"));
        AppWindows.frmAdrWork->bnOKSave->click();
    });
    EditAdr(nullptr);
    // The lock is asked for before the window opens, and saving sends the record and gives the
    // lock back in one command.
    EXPECT_EQ(commandsAfter(2), (QStringList{QStringLiteral("CanEditAdr"), QStringLiteral("UpdateAndReleaseRecord")}));
    // The server has the change, so there is nothing left to save locally and the save command is
    // not used.
    EXPECT_FALSE(Session().AdrFileModified);
    EXPECT_EQ(saves, 0);
    QStringList lines;
    m_server.Call([&](TQlmServer &s) { lines = s.RecordLines(NetFile); });
    EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("Bea")));

    // The same record can be locked again, which also shows that the first edit released it.
    // Cancelling must release it with a command of its own, because no record is sent.
    select(record(2));
    driver.Queue([&](QWidget *) { AppWindows.frmAdrWork->bnESC->click(); });
    EditAdr(nullptr);
    EXPECT_EQ(commandsAfter(4).mid(2), (QStringList{QStringLiteral("CanEditAdr"), QStringLiteral("ReleaseRecord")}));
    EXPECT_TRUE(r.Calls().empty()) << r.Messages().join(QLatin1Char('|')).toStdString();
}

// The server refuses the record after its block: the refusal is shown, the change stays in the
// local list and the file is marked changed, never taken as sent. A server that cannot be reached
// at all gives the send-failure message, and the title says the connection is gone.
TEST_F(AdrCommandsNetTest, ARecordTheServerRefusesAfterItsBlockStaysMarkedChanged)
{
    Options().OptCheckFullAdress = false;
    {
        ScopedMsgResponder r;
        // The preset reply is used for the next command of that name only; after that the server
        // answers by itself again.
        m_server.Call([](TQlmServer &s) { s.SetNextReply(QStringLiteral("UpdateAndReleaseRecord"), QStringLiteral("Die Adresse ist gesperrt.")); });
        select(record(2));
        driver.Queue([&](QWidget *) {
            setText("txtVorname", QStringLiteral("Bea"));
            AppWindows.frmAdrWork->bnOKSave->click();
        });
        EditAdr(nullptr);
        EXPECT_EQ(r.Messages(), QStringList{QStringLiteral("Die Adresse ist gesperrt.")});
        EXPECT_EQ(record(2)->Vorname, QStringLiteral("Bea"));
        EXPECT_TRUE(Session().AdrFileModified);
        QStringList lines;
        m_server.Call([&](TQlmServer &s) { lines = s.RecordLines(NetFile); });
        // The local record has the new first name and the server's does not. That difference is
        // what the changed mark stands for.
        EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("Bea")));
    }
    Session().AdrFileModified = false;
    {
        QString caption;
        // Serves as the context of the connection. It is declared after caption and so destroyed
        // before it, which ends the connection while the string still exists.
        QObject receiver;
        QObject::connect(&Session(), &TAdrSession::CaptionChanged, &receiver, [&](const QString &c) { caption = c; });
        ScopedMsgResponder r;
        m_server.Stop(false);
        select(record(3));
        // Calls the sending step directly: a whole edit would already stop at the permission,
        // which also needs the server.
        ServerTookChange(NetCom()->ServerSendUpdateData(
            JoinSepFields({QStringLiteral("cmd=UpdateAndReleaseRecord"), QStringLiteral("File=") + NetFile, QStringLiteral("AdrID=3")}, QChar(5)),
            record(3)));
        EXPECT_EQ(r.Messages(), QStringList{ServerSendErrorText});
        EXPECT_TRUE(Session().AdrFileModified);
        EXPECT_TRUE(caption.contains(QStringLiteral("keine Verbindung zum Server"))) << qPrintable(caption);
    }
}

TEST_F(AdrCommandsNetTest, RefusedPermissionShowsTheServersTextAndOpensNothing)
{
    ScopedMsgResponder r;
    select(record(1));
    m_server.Call([](TQlmServer &s) {
        s.SetNextReply(QStringLiteral("CanEditAdr"), QStringLiteral("Die Adresse wird gerade bearbeitet."));
        s.SetNextReply(QStringLiteral("CanInsertAdr"), QStringLiteral("Keine neuen Adressen."));
    });
    EditAdr(nullptr);
    NewAdrChecked(nullptr);
    // The new address has used up the earlier reply, so the refusal is set again. Duplicating asks
    // for the same permission as adding.
    m_server.Call([](TQlmServer &s) { s.SetNextReply(QStringLiteral("CanInsertAdr"), QStringLiteral("Keine neuen Adressen.")); });
    DuplicateAdr(nullptr);
    edtest::WaitFor([] { return false; }, 50);
    EXPECT_EQ(driver.Unexpected(), 0);
    EXPECT_EQ(r.Messages(), (QStringList{QStringLiteral("Die Adresse wird gerade bearbeitet."),
                                         QStringLiteral("Keine neuen Adressen."), QStringLiteral("Keine neuen Adressen.")}));
    EXPECT_EQ(commands(), (QStringList{QStringLiteral("CanEditAdr"), QStringLiteral("CanInsertAdr"), QStringLiteral("CanInsertAdr")}));
    EXPECT_EQ(Session().AdrList.Count(), 3);
}

TEST_F(AdrCommandsNetTest, NewAddressTakesItsIdFromTheServer)
{
    ScopedMsgResponder r;
    Options().OptCheckFullAdress = false;
    driver.Queue([&](QWidget *) {
        setText("txtName", QStringLiteral("Neumann"));
        AppWindows.frmAdrWork->txtKategorie->setText(QStringLiteral("Kunden"));
        AppWindows.frmAdrWork->bnOKSave->click();
    });
    NewAdrChecked(nullptr);
    // Permission comes before the window, the number is fetched after it was accepted, and then
    // the record is sent. A cancelled window therefore uses up no number.
    EXPECT_EQ(commandsAfter(3), (QStringList{QStringLiteral("CanInsertAdr"), QStringLiteral("GetNewAdrID"), QStringLiteral("InsertAdr")}));
    ASSERT_EQ(Session().AdrList.Count(), 4);
    // The server chooses the number, so the test asks for no more than one above the three
    // existing IDs.
    EXPECT_GT(Session().AdrList.Items(3)->ID, 3);
    EXPECT_EQ(saves, 0);

    // A cancelled new address sends nothing after the permission.
    driver.Queue([&](QWidget *) { AppWindows.frmAdrWork->bnESC->click(); });
    NewAdrChecked(nullptr);
    EXPECT_EQ(commandsAfter(4).mid(3), QStringList{QStringLiteral("CanInsertAdr")});
}

TEST_F(AdrCommandsNetTest, WithoutAnAddressNumberTheNewAddressWindowComesBackWithTheEntries)
{
    ScopedMsgResponder r;
    Options().OptCheckFullAdress = false;
    m_server.Call([](TQlmServer &s) { s.SetNextReply(QStringLiteral("GetNewAdrID"), QStringLiteral("Keine Nummer frei")); });
    QString shownAgain;
    // Two callbacks for one command: the window opens a second time after the number was refused,
    // and must still hold the typed name.
    driver.Queue([&](QWidget *) {
        setText("txtName", QStringLiteral("Neumann"));
        AppWindows.frmAdrWork->txtKategorie->setText(QStringLiteral("Kunden"));
        AppWindows.frmAdrWork->bnOKSave->click();
    });
    driver.Queue([&](QWidget *) {
        shownAgain = AppWindows.frmAdrWork->txtName->text();
        AppWindows.frmAdrWork->bnOKSave->click(); // the server answers now
    });
    NewAdrChecked(nullptr);
    EXPECT_EQ(shownAgain, QStringLiteral("Neumann"));
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_TRUE(r.Last().Msg.contains(QStringLiteral("Keine Nummer frei")));
    // Permission is asked once and holds for the second attempt; only the request for the number
    // is repeated.
    EXPECT_EQ(commandsAfter(4), (QStringList{QStringLiteral("CanInsertAdr"), QStringLiteral("GetNewAdrID"),
                                             QStringLiteral("GetNewAdrID"), QStringLiteral("InsertAdr")}));
    ASSERT_EQ(Session().AdrList.Count(), 4);
    EXPECT_EQ(Session().AdrList.Items(3)->Name, QStringLiteral("Neumann"));
    EXPECT_EQ(driver.Unexpected(), 0);
}

TEST_F(AdrCommandsNetTest, AnEditWhoseAddressWasDeletedMeanwhileSaysSoAndReleasesTheRecord)
{
    ScopedMsgResponder r;
    Options().OptCheckFullAdress = false;
    TAdresse *berg = record(2);
    select(berg);
    driver.Queue([&](QWidget *) {
        setText("txtVorname", QStringLiteral("Bea"));
        berg->Deleted = 1; // as a server notification of another client's delete does
        AppWindows.frmAdrWork->bnOKSave->click();
    });
    EditAdr(nullptr);
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_EQ(r.Last().Msg, EditedAddressGoneText);
    // No update is sent for an address that is gone, but the lock taken before the window opened
    // still has to be given back. The entry is dropped and the first name stays empty.
    EXPECT_EQ(commandsAfter(2), (QStringList{QStringLiteral("CanEditAdr"), QStringLiteral("ReleaseRecord")}));
    EXPECT_TRUE(berg->Vorname.isEmpty());
}

TEST_F(AdrCommandsNetTest, DeleteAndUndoGoThroughTheServerAndARefusedUndoDeletesAgain)
{
    TAdresse *berg = record(2);
    select(berg);
    ScopedMsgResponder r({mrYes});
    DeleteMarkedAdrs(nullptr);
    EXPECT_NE(berg->Deleted, 0);
    UndeleteAdr(nullptr);
    EXPECT_EQ(berg->Deleted, 0);
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Eine Adresse wurde wieder hergestellt."));
    // The delete asks the server before it changes anything locally, and the undo sends its own
    // request. Both are answered directly, so there is no need to wait for a block.
    EXPECT_EQ(commands(), (QStringList{QStringLiteral("CanDeleteAdr"), QStringLiteral("req_UndeleteAdr")}));

    select(berg);
    r.Queue(mrYes);
    DeleteMarkedAdrs(nullptr);
    // The refusal must leave the address deleted and out of the view: index -1, and 2 of the 3
    // addresses shown.
    m_server.Call([](TQlmServer &s) { s.SetNextReply(QStringLiteral("req_UndeleteAdr"), QStringLiteral("Nein")); });
    UndeleteAdr(nullptr);
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Adresse konnte nicht wieder hergestellt werden."));
    EXPECT_NE(berg->Deleted, 0);
    EXPECT_EQ(Session().ViewList.IndexOfObject(Session().AdrList.IndexOf(berg)), -1);
    EXPECT_EQ(Session().ViewList.Count(), 2);

    // A refused delete shows the server's text and deletes nothing.
    select(record(1));
    m_server.Call([](TQlmServer &s) { s.SetNextReply(QStringLiteral("CanDeleteAdr"), QStringLiteral("Gesperrt.")); });
    r.Queue(mrYes);
    DeleteMarkedAdrs(nullptr);
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Gesperrt."));
    EXPECT_EQ(record(1)->Deleted, 0);
}

TEST_F(AdrCommandsNetTest, DeleteDialogOffersOnlyTheCurrentAddress)
{
    // Marks on a second address make the command open the dialog. In network mode the choice for
    // all marked ones is disabled, so one request is sent and address 3 remains.
    record(1)->Markiert = true;
    record(3)->Markiert = true;
    select(record(1));
    ScopedMsgResponder r;
    driver.Queue([&](QWidget *w) {
        auto *dlg = qobject_cast<Tf_Delete *>(w);
        ASSERT_TRUE(dlg);
        EXPECT_FALSE(dlg->rb2->isEnabled());
        EXPECT_FALSE(dlg->lbNetInfo->isHidden());
        EXPECT_FALSE(dlg->bnNetInfo->isHidden());
        dlg->bnOK->click();
    });
    DeleteMarkedAdrs(nullptr);
    EXPECT_EQ(commands(), QStringList{QStringLiteral("CanDeleteAdr")});
    EXPECT_NE(record(1)->Deleted, 0);
    EXPECT_EQ(record(3)->Deleted, 0);
}

// ---------------------------------------------------------------- with the main window
class AdrCommandsMainWindowTest : public AdrCommandsTest {
protected:
    // Adds the real main window to the base fixture, so the commands are reached through its menu
    // actions.
    void SetUp() override
    {
        AdrCommandsTest::SetUp();
        InitFoundationUnit();
        // Otherwise closing the last window would make Qt quit the application in the middle of
        // the test run.
        QApplication::setQuitOnLastWindowClosed(false);
        MainHooks().OpenStartFile = [] {};
        // Takes out the recorder that the base SetUp installed, since rows must now reach the real
        // list.
        MainHooks().SetNameListRow = nullptr; // the name list's own
        window = std::make_unique<Tfrm_Main>();
        window->show();
    }
    void TearDown() override
    {
        // The window is destroyed while its hooks are still there. Then all main window hooks are
        // reset at once, before the base fixture cleans up.
        window.reset();
        MainHooks() = TMainWindowHooks{};
        AdrCommandsTest::TearDown();
    }
    std::unique_ptr<Tfrm_Main> window;
};

TEST_F(AdrCommandsMainWindowTest, MenuCommandsReachTheAddressWindowAndTheUndoItemFollowsTheDelete)
{
    EXPECT_TRUE(qobject_cast<TF_SimpleTable *>(window->F_SimpleTable1));
    add(1, QStringLiteral("Adler"));
    TAdresse *berg = add(2, QStringLiteral("Berg"));
    add(3, QStringLiteral("Zander"));
    // The records were added behind the window's back, so its name list has to be rebuilt before a
    // row can be chosen.
    RefreshNameList();
    select(berg);
    // Berg has view index 1, which is row 2 of the name list.
    SetNameListRow(Session().ViewList.ItemIndex + 1);

    QStringList seen;
    driver.Queue([&](QWidget *) {
        seen << AppWindows.frmAdrWork->txtName->text();
        AppWindows.frmAdrWork->bnIncPage->click();
    });
    driver.Queue([&](QWidget *) {
        seen << AppWindows.frmAdrWork->txtName->text();
        AppWindows.frmAdrWork->bnESC->click();
    });
    window->Action(QStringLiteral("MNU_Edit"))->trigger();
    // The window opens again for the neighbour after the menu action may have returned, so the
    // test waits for the second callback and for the window to close.
    ASSERT_TRUE(edtest::WaitFor([&] { return seen.size() == 2 && !AppWindows.frmAdrWork->isVisible(); }));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Berg"), QStringLiteral("Zander")}));
    EXPECT_EQ(currentName(), QStringLiteral("Zander"));

    QAction *undo = window->Action(QStringLiteral("MNU_Rueck"));
    ASSERT_TRUE(undo);
    // With no delete made yet the item is disabled. Below it has to follow at once, on after the
    // delete and off after the undo.
    EXPECT_FALSE(undo->isEnabled());
    ScopedMsgResponder r;
    r.SetFallback(mrYes);
    // The navigator has left Zander current, so Berg is selected again.
    select(berg);
    window->Action(QStringLiteral("MNU_AdresseLoeschen"))->trigger();
    EXPECT_NE(berg->Deleted, 0);
    EXPECT_TRUE(undo->isEnabled());
    undo->trigger();
    EXPECT_EQ(berg->Deleted, 0);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_EQ(driver.Unexpected(), 0);
}

} // namespace

// The category list reaches the server in the order other clients rely on: the list is locked
// first and sent after OK; a cancelled editor gives the lock back; a renamed category goes to the
// addresses of every client.
TEST_F(AdrCommandsNetTest, CategoryListChangesLockSendAndRelease)
{
    // Shared by reference with the lambda below, which takes one name per opening of the editor. A
    // block must supply a name before it queues the lambda, since takeFirst needs a non-empty
    // list.
    QStringList names;
    // The editor adds the next of names and is closed with OK.
    const auto addOneAndOk = [&names](QWidget *w) {
        auto *e = qobject_cast<Tfrm_Katverw *>(w);
        ASSERT_NE(e, nullptr);
        // Replaces the input box for the name and has to be set before bnNewClick, which asks for
        // it.
        e->KatverwInputQuery = [&names](const QString &, const QString &, QString &Value) {
            Value = names.takeFirst();
            return true;
        };
        e->bnNewClick();
        e->bnOK->click();
    };
    {
        ScopedMsgResponder r;
        driver.Queue([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
        ManageCategories();
        EXPECT_EQ(commandsAfter(2), (QStringList{QStringLiteral("Can_EditKatList"), QStringLiteral("ReleaseKatList")}));
        EXPECT_TRUE(r.Calls().empty());
    }
    {
        names = {QStringLiteral("Stammkunden")};
        ScopedMsgResponder r;
        driver.Queue(addOneAndOk);
        ManageCategories();
        // Sending the list ends the lock as well: no ReleaseKatList follows, unlike after the
        // cancelled editor.
        EXPECT_EQ(commandsAfter(4).mid(2), (QStringList{QStringLiteral("Can_EditKatList"), QStringLiteral("ChangeKatList")}));
        EXPECT_TRUE(r.Calls().empty()) << qPrintable(r.Last().Msg);
    }
    {
        // The two answers are used up in order by the boxes that the replacement raises. The
        // server gets one command for all addresses instead of an update for each.
        ScopedMsgResponder r({mrYes, mrOk});
        EXPECT_TRUE(ReplaceCategoryInAdrs(QStringLiteral("Kunden"), QStringLiteral("Stammkunden")));
        EXPECT_EQ(commandsAfter(5).mid(4), QStringList{QStringLiteral("ChangeAllKat")});
        for (const TAdresse *a : Session().AdrList)
            EXPECT_EQ(a->Kategorie, QStringLiteral("Stammkunden"));
    }
    // A change the server refuses is reported; the local change stays.
    {
        names = {QStringLiteral("Lieferanten")};
        m_server.Call([](TQlmServer &s) { s.SetNextReply(QStringLiteral("ChangeKatList"), QStringLiteral("Gesperrt.")); });
        ScopedMsgResponder r;
        driver.Queue(addOneAndOk);
        ManageCategories();
        EXPECT_TRUE(shownRefusal(r, QStringLiteral("Gesperrt.")));
        EXPECT_TRUE(Session().AdrFileModified) << "a change the server does not have is marked";
        // Cleared so that the next block shows its own mark and not this one.
        Session().AdrFileModified = false;
    }
    {
        m_server.Call([](TQlmServer &s) { s.SetNextReply(QStringLiteral("ChangeAllKat"), QStringLiteral("Gesperrt.")); });
        // One answer more than in the accepted case, for the message with the server's refusal.
        ScopedMsgResponder r({mrYes, mrOk, mrOk});
        EXPECT_TRUE(ReplaceCategoryInAdrs(QStringLiteral("Stammkunden"), QStringLiteral("Kunden")));
        EXPECT_TRUE(shownRefusal(r, QStringLiteral("Gesperrt.")));
        EXPECT_TRUE(Session().AdrFileModified) << "a change the server does not have is marked";
        Session().AdrFileModified = false;
        // The addresses keep the new category locally although the server refused it.
        for (const TAdresse *a : Session().AdrList)
            EXPECT_EQ(a->Kategorie, QStringLiteral("Kunden"));
    }
    EXPECT_EQ(driver.Unexpected(), 0);
}

// The selection filter list goes the same way: a new definition from the selection dialog is
// sent under the list lock; one the server refuses is reported and stays in the open file.
TEST_F(AdrCommandsNetTest, FilterListChangeTheServerRefusesIsShownAndKept)
{
    QStringList descriptions;
    // Takes the place of showing the definition dialog: it fills in a description and one
    // condition, presses OK in code and returns the dialog's result.
    Tf_Auswahl::ExecDefinitionDialog() = [&descriptions](Tf_Abfrage *d) {
        d->txtDescribe->setText(descriptions.takeFirst());
        d->cboFeld[0]->setCurrentText(QStringLiteral("Ort"));
        d->cboVgl[0]->setCurrentText(QStringLiteral("="));
        d->bnOKClick();
        return d->result();
    };
    // Takes the hook out on any way out of the test, a failed ASSERT included. It is declared
    // after descriptions and so destroyed first, while the list the hook refers to still exists.
    struct Unhook {
        ~Unhook() { Tf_Auswahl::ExecDefinitionDialog() = nullptr; }
    } unhook;
    // The dialog gets a new definition and is closed without taking a filter.
    const auto addOneAndClose = [](QWidget *w) {
        auto *d = qobject_cast<Tf_Auswahl *>(w);
        ASSERT_NE(d, nullptr);
        d->bnNewClick();
        d->reject();
    };
    {
        descriptions = {QStringLiteral("Erste")};
        ScopedMsgResponder r;
        driver.Queue(addOneAndClose);
        ShowSelectionDialog();
        const QStringList sent = commandsAfter(3);
        ASSERT_FALSE(sent.isEmpty());
        // The lock must come first. After it the test asks only that the changed list was sent,
        // not for an exact sequence.
        EXPECT_EQ(sent.first(), QStringLiteral("Can_EditFilterList"));
        EXPECT_TRUE(sent.contains(QStringLiteral("ChangeFilterList"))) << qPrintable(sent.join(','));
        EXPECT_TRUE(r.Calls().empty()) << qPrintable(r.Last().Msg);
    }
    {
        descriptions = {QStringLiteral("Zweite")};
        m_server.Call([](TQlmServer &s) { s.SetNextReply(QStringLiteral("ChangeFilterList"), QStringLiteral("Gesperrt.")); });
        ScopedMsgResponder r;
        driver.Queue(addOneAndClose);
        ShowSelectionDialog();
        EXPECT_TRUE(shownRefusal(r, QStringLiteral("Gesperrt.")));
        EXPECT_TRUE(Session().AdrFileModified) << "a change the server does not have is marked";
        Session().AdrFileModified = false;
    }
    // An entry holds description, field and comparison parted by bars, with the rest empty here.
    // The refused "Zweite" stands in the list beside "Erste", so the refusal took nothing back.
    EXPECT_EQ(Session().FilterList.ToStringList(),
              (QStringList{QStringLiteral("Erste|Ort|=||"), QStringLiteral("Zweite|Ort|=||")}));
    EXPECT_EQ(driver.Unexpected(), 0);
}
