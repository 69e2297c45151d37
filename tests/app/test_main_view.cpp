// Enabled state of the main window's commands, the status line and the name list's layout text.
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_record.h"
#include "adr_session.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "main_view.h"
#include "qlm_error.h"
#include "session_hooks.h"
#include "tw_library.h"
#include "tw_settings.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QTableView>

#include <memory>

namespace {

// Checks how the main window reflects the session. One fixture builds a fresh Tfrm_Main over an
// emptied session for each test; a test then fills AdrList and ViewList, sets flags or the file
// name, calls UpdateAdrView, UpdateStatusLine or RefreshViewKeepCurrent, and reads the controls
// back. A second fixture needs no window: it passes layout texts through GridSettingsFromText and
// GridSettingsToText on a plain table view. Session, hooks and column lists are global, so both
// fixtures put them back in order around each test.
class MainViewTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. Quitting on the last closed window is switched
    // off because each test destroys its own main window while the application must go on.
    static void SetUpTestSuite()
    {
        InitFoundationUnit();
        InitDataUnit();
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void SetUp() override
    {
        MainHooks() = TMainWindowHooks{};
        // The window tests never open a real start file; the close query has nothing to ask.
        MainHooks().OpenStartFile = [] {};
        Session().ProgramClosing = false;
        // The settings file goes before the window is built, so values saved by an earlier run
        // cannot shape its initial state.
        QFile::remove(IniFileName);
        Session().Reset();
        window = std::make_unique<Tfrm_Main>();
    }

    void TearDown() override
    {
        // The window goes first, while the session it displays still stands. Resetting the hooks
        // afterwards also drops lambdas that captured locals of the finished test.
        window.reset();
        MainHooks() = TMainWindowHooks{};
        Session().Reset();
        GridColumnIds.clear();
    }

    // Looks for an action first and for a widget second. A name that is neither records a failure
    // and returns false, so a misspelt name cannot pass unnoticed under EXPECT_FALSE.
    bool Enabled(const char *name) const
    {
        if (QAction *a = window->Action(QString::fromUtf8(name)))
            return a->isEnabled();
        QWidget *w = window->Control(QString::fromUtf8(name));
        EXPECT_NE(w, nullptr) << name;
        return w && w->isEnabled();
    }

    // Appends an address whose name is its ID padded to three digits, for instance N007 for 7, so
    // names sort in the same order as IDs up to 999. The times are texts of the form
    // yyyyMMddhhmmss. Any value of deleted other than 0 counts as deleted in ShowAll.
    TAdresse *AddAdr(int id, int deleted = 0, const QString &created = QString(), const QString &changed = QString())
    {
        auto *a = new TAdresse;
        a->ID = id;
        a->Deleted = deleted;
        a->Name = QStringLiteral("N%1").arg(id, 3, 10, QLatin1Char('0'));
        a->CreateTime = created;
        a->LastTime = changed;
        Session().AdrList.Add(a);
        return a;
    }

    // Each view entry carries the index into AdrList, not the ID. Entries are appended, so call
    // this on an empty ViewList, or addresses will show up twice.
    void ShowAll()
    {
        for (int i = 0; i < Session().AdrList.Count(); ++i)
            if (Session().AdrList.Items(i)->Deleted == 0)
                Session().ViewList.AddObject(Session().AdrList.Items(i)->Name, i);
    }

    std::unique_ptr<Tfrm_Main> window;
};

TEST_F(MainViewTest, NoFileDisablesTheCommandsAndEmptiesTheEdits)
{
    window->Control<QLineEdit>(QStringLiteral("txtSuchen"))->setText(QStringLiteral("Meier"));
    window->Control<QLineEdit>(QStringLiteral("edHoch"))->setText(QStringLiteral("Hoch"));
    window->Control<QPlainTextEdit>(QStringLiteral("memo1"))->setPlainText(QStringLiteral("Notiz"));
    // An edit of a dialog the window owns is no edit box of the window.
    QDialog dialog(window.get());
    // The dialog lives on the stack and is gone before TearDown destroys its parent window, so it
    // is not deleted a second time.
    auto *dialogEdit = new QLineEdit(QStringLiteral("Dialog"), &dialog);
    // Set although no file is open, to show that bnSaveX goes by this flag and by nothing else.
    Session().AdrFileModified = true;
    UpdateAdrView(false);
    for (const char *n : {"MNU_Edit", "mnu_Tools", "Markierung1", "bnEdit", "bnPrintX", "mnu_SaveAs", "bnBill",
                          "MNU_AdresseNeu", "mnu_Adresse", "bnSaveMini", "bnSaveAsCopy", "mnu_Save", "cboAnsicht",
                          "NeuerBrief1", "mnu_FindBrokenLinks", "sbAll", "memo1", "TabSet1", "TabN1", "sgNames",
                          "Auswahl1", "Alleanzeigen1", "SortierungAendern1", "edHoch"}) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(Enabled(n));
    }
    EXPECT_TRUE(Enabled("bnSaveX")); // follows the modified flag alone
    EXPECT_TRUE(Enabled("bnKatverwaltung"));
    EXPECT_TRUE(Enabled("bnVorgaben"));
    EXPECT_TRUE(window->Control<QLineEdit>(QStringLiteral("edHoch"))->text().isEmpty());
    EXPECT_TRUE(window->Control<QPlainTextEdit>(QStringLiteral("memo1"))->toPlainText().isEmpty());
    // The search box keeps a search that found nothing, and stays usable to change it.
    EXPECT_EQ(window->Control<QLineEdit>(QStringLiteral("txtSuchen"))->text(), QStringLiteral("Meier"));
    EXPECT_TRUE(Enabled("txtSuchen"));
    EXPECT_EQ(dialogEdit->text(), QStringLiteral("Dialog"));
    EXPECT_TRUE(dialogEdit->isEnabled());
    // isHidden tells whether the control itself was hidden; isVisible would also be false merely
    // because the window is not shown.
    EXPECT_TRUE(window->Control(QStringLiteral("bnShowLetterManager"))->isHidden());
    // The edit parts of combo boxes are not edit boxes of the window.
    EXPECT_TRUE(window->Control<QComboBox>(QStringLiteral("cbFields"))->currentText() == QStringLiteral("Alle Felder"));
}

// The commands of the three rules, exactly as the window names them.
const char *const kAddressCommands[] = {
    "MNU_Edit", "MNU_AdresseLoeschen", "MNU_AdresseInWinword", "mnu_Print", "MNU_Export", "mnu_EineAdresse",
    "VorgabenFeldlisteninhalte1", "mnu_Tools", "Kommunikation1", "Markierung1", "bnClose", "bnSyncFiles",
    "bnChangeLinks", "bnExport", "bnFilterKat", "bnNewMore", "bnDummyPrint", "bnOffer", "bnFileProperty", "Suchen1",
    "Auswahl1", "AuswahlTemp1", "Duplizieren1", "eMailVerteiler1", "NeueeMailerstellen1", "bnSerBrief", "bnWord",
    "bnDial", "mnu_doubleAdress", "bnPrint", "bnTable", "bnUndoDelete", "bnEdit", "bnMin", "Adresseduplizieren1",
    "bnClipCopy", "bnFind", "bnFilter", "bnDoubleX", "bnSerBriefX", "bnWordX", "bnDialX", "bnPrintX", "bnTableX",
    "bnEditX", "bnMinX", "bnClipCopyX", "bnFindX", "bnMailX", "bnBillX", "bnNewLetterX", "mnu_SaveAs",
    "mnu_Save_CopyAs", "bnMail", "bnInternet", "bnNewLetter", "bnBill",
    // Both work on the shown address: with nothing shown there is nothing to copy or anonymise.
    "bnDouble", "bnAnonymize"};
// These need an open file but no shown address, so they stay usable after a search without result:
// MNU_AdresseNeu is still on after UpdateAdrView(false).
const char *const kOpenFileCommands[] = {
    "bnImport", "bnAdd", "bnAddX", "MNU_AdresseNeu", "mnu_Adresse", "MNU_Import", "mnu_Birthday", "CDAdr",
    "VonCDbernehmen1", "mnu_Eigenschaften", "mnu_close", "mnu_Abgleich", "mnu_AutoDoc", "bnSaveMini", "bnCloseMini",
    "bnVerlauf", "bnPLZ", "bnLaenderCode", "bnLaender", "bnPersonas", "bnSelectPerDlg",
    "bnSaveSelection", "bnRestoreSelection", "bnShowMarked", "bnCheckAdr", "bnChangeSort", "bnSelectFields",
    "bnShowAll", "bnShowLetterManager", "bnCreateQRCode", "bnTempAdr", "bnTakeBirthDays", "bnMailing", "bnAddDocs",
    "bnChangeConditional", "bnAddCustomNo", "bnFindDoubleAddress", "bnImportVC", "bnSaveAsVC", "bnSaveAs",
    "bnSaveAsIphone", "bnSaveSelFile", "bnSaveAsCopy"};
// These go by the address list and not by what is shown, so mnu_Save stays on after a search
// without result. Deleted addresses count as well, as AllDeletedKeepsTheViewCommandsAsTheyWere
// shows.
const char *const kAddressListCommands[] = {
    "mnu_Save", "mnu_SaveAsIphone", "mnu_SaveSelection", "mnu_KatFromFile", "mnu_Internet", "cboAnsicht",
    "bnSwapSelect", "NeuerBrief1", "Serienbriefdrucken1", "SerienbriefManageranzeigen1", "mnu_ConChange",
    "mnu_AddCustomNo", "mnu_ChangeLinks", "mnu_FindBrokenLinks"};

// Takes all three lists through two states, everything off and everything on, and then samples a
// third state in which the rules differ. A new command has to be added to the list of its rule to
// be covered here.
TEST_F(MainViewTest, EveryCommandOfTheRulesExistsAndFollowsItsRule)
{
    struct Group {
        const char *rule;
        const char *const *names;
        std::size_t count;
    };
    // The counts are taken here, where the arrays still have their size; the pointers in Group no
    // longer know it.
    const Group groups[] = {{"address", kAddressCommands, std::size(kAddressCommands)},
                            {"open file", kOpenFileCommands, std::size(kOpenFileCommands)},
                            {"address list", kAddressListCommands, std::size(kAddressListCommands)}};
    // No file and no addresses: every command of the three rules is off.
    UpdateAdrView(false);
    for (const Group &g : groups)
        for (std::size_t i = 0; i < g.count; ++i) {
            SCOPED_TRACE(std::string(g.rule) + ": " + g.names[i]);
            EXPECT_FALSE(Enabled(g.names[i]));
        }
    // A file with addresses: every command of the three rules is on. (A hidden menu item
    // cannot be chosen and reports itself disabled; show the ones this platform hides.)
    for (const char *hidden : {"bnSerBrief", "Serienbriefdrucken1", "SerienbriefManageranzeigen1"})
        window->Action(QString::fromUtf8(hidden))->setVisible(true);
    // Setting the name is enough to count as an open file; the test never creates this path.
    Session().CurrentFileName = QStringLiteral("/tmp/x.qlmap");
    AddAdr(1);
    UpdateAdrView(true);
    for (const Group &g : groups)
        for (std::size_t i = 0; i < g.count; ++i) {
            SCOPED_TRACE(std::string(g.rule) + ": " + g.names[i]);
            EXPECT_TRUE(Enabled(g.names[i]));
        }
    // An open file whose address commands are off (a search without result).
    UpdateAdrView(false);
    EXPECT_FALSE(Enabled("MNU_Edit"));
    EXPECT_FALSE(Enabled("bnDouble"));
    EXPECT_FALSE(Enabled("bnAnonymize"));
    EXPECT_TRUE(Enabled("MNU_AdresseNeu"));
    EXPECT_TRUE(Enabled("mnu_Save"));
}

TEST_F(MainViewTest, OpenFileWithAddressesEnablesEverything)
{
    Session().CurrentFileName = QStringLiteral("/tmp/x.qlmap");
    AddAdr(1);
    AddAdr(2);
    auto *cbo = window->Control<QComboBox>(QStringLiteral("cboAnsicht"));
    // With the first entry chosen sbAll is off. Choosing index 1, Kunden, turns it on, checked
    // after another UpdateAdrView.
    cbo->addItems({QStringLiteral("*.* Alle"), QStringLiteral("Kunden")});
    UpdateAdrView(true);
    for (const char *n : {"MNU_Edit", "mnu_Tools", "bnEdit", "MNU_AdresseNeu", "bnSaveMini", "mnu_Save", "cboAnsicht",
                          "Auswahl1", "Alleanzeigen1", "SortierungAendern1", "bnSwapSelect", "txtSuchen", "sgNames"}) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(Enabled(n));
    }
    EXPECT_FALSE(Enabled("bnSaveX"));
    // "Alle" is offered only while a category is chosen.
    EXPECT_FALSE(Enabled("sbAll"));
    cbo->setCurrentIndex(1);
    UpdateAdrView(true);
    EXPECT_TRUE(Enabled("sbAll"));
}

TEST_F(MainViewTest, AllDeletedKeepsTheViewCommandsAsTheyWere)
{
    Session().CurrentFileName = QStringLiteral("/tmp/x.qlmap");
    AddAdr(1, 1);
    AddAdr(2, 3);
    // The two actions start in opposite states, so an update that switched both on or both off
    // would be noticed.
    window->Action(QStringLiteral("Alleanzeigen1"))->setEnabled(false);
    window->Action(QStringLiteral("SortierungAendern1"))->setEnabled(true);
    UpdateAdrView(true);
    EXPECT_FALSE(Enabled("Alleanzeigen1"));
    EXPECT_TRUE(Enabled("SortierungAendern1"));
    EXPECT_TRUE(Enabled("mnu_Save")); // deleted addresses count as addresses
}

TEST_F(MainViewTest, StatusLineShowsPositionCountsAndDates)
{
    for (int i = 1; i <= 10; ++i)
        AddAdr(i, 0, QStringLiteral("20240305101010"), QStringLiteral("20240305101010"));
    Session().AdrList.Items(1)->LastTime = QStringLiteral("20240305121212"); // changed the same day
    Session().AdrList.Items(2)->LastTime = QStringLiteral("20250102080000");
    for (int i = 0; i < 3; ++i)
        Session().ViewList.AddObject(Session().AdrList.Items(i)->Name, i);
    // Position, shown count and total give the panel text: index 1 is shown as 2, ViewList holds 3
    // entries and AdrList 10, hence "2 von 3 / 10".
    Session().ViewList.ItemIndex = 1;

    struct Row {
        int current;
        bool modified;
        const char *change;
    };
    // Row 0 has equal times, so the change panel is empty. Row 1 was changed at 12:12:12 on the
    // day it was created at 10:10:10, which gives a single blank. Row 2 has 20250102 and gives
    // 02.01.2025.
    static const Row rows[] = {{0, false, ""}, {1, true, " "}, {2, false, "Geändert 02.01.2025"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.current);
        // CurrentAdrIndex points into AdrList and picks the dates, while ViewList.ItemIndex
        // supplies the position. That is why the first panel reads the same in all rows.
        Session().CurrentAdrIndex = r.current;
        Session().AdrFileModified = r.modified;
        UpdateStatusLine();
        EXPECT_EQ(window->GetStatusPanel(0)->text(), QStringLiteral("2 von 3 / 10"));
        EXPECT_EQ(window->GetStatusPanel(3)->text(), r.modified ? QStringLiteral(" * ") : QStringLiteral(" "));
        EXPECT_EQ(window->GetStatusPanel(4)->text(), QStringLiteral("Erfasst 05.03.2024"));
        EXPECT_EQ(window->GetStatusPanel(5)->text(), QString::fromUtf8(r.change));
        EXPECT_EQ(window->Control(QStringLiteral("bnSave"))->isEnabled(), r.modified);
    }
    // The filter text is appended to the counts after one blank.
    Session().CategoryFilter = QStringLiteral("Kategorie: Kunden");
    UpdateStatusLine();
    EXPECT_EQ(window->GetStatusPanel(0)->text(), QStringLiteral("2 von 3 / 10 Kategorie: Kunden"));
    // Without a current address the dates are empty instead of read from nowhere.
    Session().CurrentAdrIndex = -1;
    UpdateStatusLine();
    EXPECT_TRUE(window->GetStatusPanel(4)->text().isEmpty());
}

// With an empty AdrList the update leaves the panels alone, so the old text stays instead of
// becoming a count of zeros.
TEST_F(MainViewTest, StatusLineWithoutAddressesChangesNothing)
{
    window->GetStatusPanel(0)->setText(QStringLiteral("alt"));
    UpdateStatusLine();
    EXPECT_EQ(window->GetStatusPanel(0)->text(), QStringLiteral("alt"));
}

TEST_F(MainViewTest, RefreshKeepsTheAddressByID)
{
    int rebuilt = 0, refreshed = 0, row = -1;
    RegisterMainCommand(QStringLiteral("cboAnsichtChange"), [&](QObject *) { ++rebuilt; });
    MainHooks().lbNamesClick = [&](QObject *) { ++refreshed; };
    MainHooks().SetNameListRow = [&](int r) { row = r; };
    // The IDs run from 10 to 40 while the indices run from 0 to 3, so code that mixed up ID and
    // index would miss the address.
    for (int i = 1; i <= 4; ++i)
        AddAdr(i * 10, 0, QStringLiteral("20240101000000"), QStringLiteral("20240101000000"));
    ShowAll();
    window->Control<QComboBox>(QStringLiteral("cboAnsicht"))->addItem(QStringLiteral("*.* Alle"));
    // ID 20 is entry 1 of the shown list: display position 1 in ascending order, 2 when the
    // list is shown in descending order. ItemIndex is the display position; the detail view
    // reads the entry at SortedIndex(ItemIndex).
    struct Row {
        bool ascending;
        int position;
    };
    for (const Row r : {Row{true, 1}, Row{false, 2}}) {
        SCOPED_TRACE(r.ascending);
        Session().SortAscending = r.ascending;
        RefreshViewKeepCurrent(20);
        EXPECT_EQ(Session().ViewList.ItemIndex, r.position);
        EXPECT_EQ(Session().AdrList.Items(Session().ViewList.Objects(SortedIndex(Session().ViewList.ItemIndex)))->ID, 20);
        // The hook receives the display position plus one: row 2 in ascending order and row 3 in
        // descending order, where entry 1 of four sits at 3 - 1 = 2.
        EXPECT_EQ(row, r.position + 1);
        EXPECT_TRUE(window->GetStatusPanel(0)->text().startsWith(QString::number(r.position + 1) + " von 4"));
    }
    Session().SortAscending = true;
    // This command is registered separately from MainHooks, so it is removed by hand before the
    // counter it captured goes out of scope.
    UnregisterMainCommand(QStringLiteral("cboAnsichtChange"));
    // Two passes, so each refresh rebuilds the list once and updates the detail view once.
    EXPECT_EQ(rebuilt, 2);
    EXPECT_EQ(refreshed, 2);
}

// ---------------------------------------------------------------------------------------
// Layout text.

class GridLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Own column lists, whatever an earlier test left behind.
        savedFields = GridColumnFields;
        savedIds = GridColumnIds;
        // Emptied before EnsureGridColumnFields, so the tests see a freshly built field list and
        // not one changed elsewhere.
        GridColumnFields.clear();
        EnsureGridColumnFields();
        GridColumnIds.clear();
        // The model starts with three columns, so a test can tell an untouched grid, still 3, from
        // one that took a layout, which has 55.
        model = new QStandardItemModel(0, 3, &view);
        view.setModel(model);
    }
    void TearDown() override
    {
        // Both lists are global, so the saved copies go back for the tests that follow.
        GridColumnFields = savedFields;
        GridColumnIds = savedIds;
    }

    // Builds a comma list: value repeated count times or, when from is not negative, consecutive
    // numbers. Numbers(3, 30) gives 30,30,30 and Numbers(3, 0, 5) gives 5,6,7.
    static QString Numbers(int count, int value, int from = -1)
    {
        QStringList l;
        for (int i = 0; i < count; ++i)
            l << QString::number(from >= 0 ? from + i : value);
        return l.join(QLatin1Char(','));
    }

    QTableView view;
    // Owned by the view through its parent, so it must not be deleted here.
    QStandardItemModel *model = nullptr;
    QStringList savedFields, savedIds;
};

// Field IDs in a layout text are positions in this list. Adding or removing a field in the middle
// would therefore shift the meaning of saved layouts, which the fixed size and positions here
// guard against.
TEST_F(GridLayoutTest, ColumnFieldsAreTheFieldIdsWithoutTheReminderDays)
{
    ASSERT_EQ(GridColumnFields.size(), 58);
    EXPECT_FALSE(GridColumnFields.contains(QStringLiteral("NEXTREMIND")));
    EXPECT_EQ(GridColumnFields.first(), QStringLiteral("NAME"));
    EXPECT_EQ(GridColumnFields.last(), QStringLiteral("TABELLE3"));
    // The field after the reminder days takes its number.
    EXPECT_EQ(GridColumnFields.at(47), QStringLiteral("PICTUREPATH"));
}

TEST_F(GridLayoutTest, RoundTripOf55Columns)
{
    QStringList widths, ids, flags;
    // Columns 3, 10, 17 and so on up to 52 are hidden, with width 0 and flag 0. Multiplying by 5
    // modulo 58 shuffles the IDs without repeating one, since 5 and 58 share no factor: column 2
    // gets 10 and column 12 gets 2.
    for (int i = 0; i < 55; ++i) {
        const bool hidden = i % 7 == 3;
        widths << QString::number(hidden ? 0 : 40 + i);
        ids << QString::number((i * 5) % 58);
        flags << (hidden ? QStringLiteral("0") : QStringLiteral("1"));
    }
    // The text has four groups split by #: column count, widths, field IDs and visibility flags.
    const QString text = QStringLiteral("55#") + widths.join(',') + '#' + ids.join(',') + '#' + flags.join(',');
    GridSettingsFromText(&view, text);
    EXPECT_EQ(model->columnCount(), 55);
    EXPECT_EQ(GridColumnIds.size(), 55);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal, GridFieldIdRole).toInt(), 10);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), GridColumnFields.at(10));
    EXPECT_TRUE(view.isColumnHidden(3));
    // Writing the grid out again must give the very same text, including width 0 for the hidden
    // columns.
    EXPECT_EQ(GridSettingsToText(&view), text);
}

TEST_F(GridLayoutTest, ShortWidthListGivesTheRestWidth100)
{
    // The 49 widths serve columns 0 to 48, and columns 49 to 54 fall back to 100. The groups for
    // IDs and flags are empty.
    GridSettingsFromText(&view, QStringLiteral("55#") + Numbers(49, 30) + QStringLiteral("##"));
    EXPECT_EQ(model->columnCount(), 55);
    EXPECT_EQ(view.columnWidth(48), 30);
    for (int i = 49; i < 55; ++i)
        EXPECT_EQ(view.columnWidth(i), 100) << i;
}

TEST_F(GridLayoutTest, EmptyFieldGroupKeepsColumnFields)
{
    model->setHeaderData(0, Qt::Horizontal, 7, GridFieldIdRole);
    model->setHeaderData(0, Qt::Horizontal, QStringLiteral("Eigen"));
    GridColumnIds << QStringLiteral("1");
    // An empty ID group still clears GridColumnIds, but the header's field ID and caption stay as
    // set above, while the widths are applied.
    GridSettingsFromText(&view, QStringLiteral("3#50,60,70##1,1,1"));
    EXPECT_TRUE(GridColumnIds.isEmpty());
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, GridFieldIdRole).toInt(), 7);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Eigen"));
    // The first group is not used: the grid always gets 55 columns.
    EXPECT_EQ(model->columnCount(), 55);
    EXPECT_EQ(view.columnWidth(1), 60);
}

TEST_F(GridLayoutTest, MissingIdsAndMinusOne)
{
    GridSettingsFromText(&view, QStringLiteral("55#10#4,-1,9#1"));
    // Column 0 takes 4, column 1 is left alone because of -1, and column 2 takes 9. From column 3
    // on no ID is given, so the column's own number is used. The skipped column adds no entry, so
    // positions in GridColumnIds need not match column numbers.
    EXPECT_EQ(GridColumnIds.mid(0, 3), (QStringList{"4", "9", "3"}));
    EXPECT_EQ(GridColumnIds.size(), 54); // 55 columns, one left unchanged
    EXPECT_EQ(model->headerData(3, Qt::Horizontal, GridFieldIdRole).toInt(), 3);
}

// Without a # the text is no layout, so columns, widths and GridColumnIds all keep their values.
TEST_F(GridLayoutTest, TextWithoutHashChangesNothing)
{
    view.setColumnWidth(0, 77);
    GridColumnIds << QStringLiteral("5");
    GridSettingsFromText(&view, QStringLiteral("55,10,10"));
    EXPECT_EQ(model->columnCount(), 3);
    EXPECT_EQ(view.columnWidth(0), 77);
    EXPECT_EQ(GridColumnIds, QStringList{"5"});
}

TEST_F(GridLayoutTest, BadFieldIdRaisesAndLeavesTheGrid)
{
    view.setColumnWidth(0, 77);
    // Here x is no number, and 500 below lies beyond the 58 fields. Both texts begin with a valid
    // ID, yet column count and width stay unchanged, so the IDs have to be checked before anything
    // is applied to the grid.
    EXPECT_THROW(GridSettingsFromText(&view, QStringLiteral("55#10#1,x,3#1")), Exception);
    EXPECT_THROW(GridSettingsFromText(&view, QStringLiteral("55#10#1,500#1")), Exception);
    EXPECT_EQ(model->columnCount(), 3);
    EXPECT_EQ(view.columnWidth(0), 77);
}

} // namespace
