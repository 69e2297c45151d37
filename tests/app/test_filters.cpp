// Selection filters, the category filter and its dialog, the category list, the sort order, the
// browse history and the marks, on a shown main window with a small address file in memory.
#include "test_namelist_support.h"

#include "categories.h"
#include "file_menu.h"
#include "filter_dialogs.h"
#include "filters.h"
#include "frm_adrwork.h"
#include "frm_listeditor.h"
#include "frm_morekat.h"
#include "marks.h"
#include "sortorder.h"
#include "tw_inifile.h"
#include "tw_msgdlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

using namespace nltest;

namespace {

// The fixture gives each test the same five records in memory. The tests address them by position,
// AdrList[0] being Meier and AdrList[4] the deleted Braun, and by ID, which is the position plus
// one. A new record therefore belongs at the end, and even there it changes the expected lists and
// counts.
class FilterWindowTest : public NameListWindowTest {
protected:
    void SetUp() override
    {
        // The base has to be set up first, because Add and ShowAll work on what it provides.
        NameListWindowTest::SetUp();
        Add(QStringLiteral("Meier"), QStringLiteral("Hans"), QStringLiteral("Köln"), QStringLiteral("Kunden"));         // 1
        Add(QStringLiteral("Maier"), QStringLiteral("Eva"), QStringLiteral("Bonn"), QStringLiteral("Familie+Kunden")); // 2
        // The spelling in lower case and the leading blank in the next record are intended: the
        // category tests check which of them count as "Familie".
        Add(QStringLiteral("Schulz"), QStringLiteral("Meike"), QStringLiteral("Köln"), QStringLiteral("familie"));    // 3
        Add(QStringLiteral("Bauer"), QStringLiteral("Anna"), QStringLiteral("Berlin"), QStringLiteral(" Familie"));   // 4
        // Braun lives in Köln and belongs to "Kunden", so he would be a hit of many filters below
        // if deleted records were not left out.
        Add(QStringLiteral("Braun"), QStringLiteral("Udo"), QStringLiteral("Köln"), QStringLiteral("Kunden"))->Deleted = 2;
        // "Privat" is in the list without having an address, which gives the tests a category that
        // is known but empty.
        ShowAll({QStringLiteral("Familie"), QStringLiteral("Kunden"), QStringLiteral("Privat")});
        // Starts without filters, so that the menu and list checks see just the ones a test adds.
        Session().FilterList.Clear();
        // 0 searches all addresses, 1 only those currently listed. The value is stored in the
        // settings file, so it is set anew for each test.
        IniWriteInteger(QStringLiteral("Optionen"), QStringLiteral("FilterSuchumfang"), 0);
    }
    void TearDown() override
    {
        // These hooks are static and outlive the test. A lambda left behind could refer to local
        // variables that no longer exist.
        Tf_MoreKat::ExecHook() = nullptr;
        Tf_MoreKat::FileDialogHook() = nullptr;
        TF_SelectDlg::ExecHook() = nullptr;
        Session().FilterList.Clear();
        NameListWindowTest::TearDown();
    }

    // Gives null for an unknown name, and the callers use the result unchecked, so a renamed
    // action ends the test with a crash rather than a failed check.
    QAction *Item(const char *name) const { return window->findChild<QAction *>(QString::fromUtf8(name)); }
    QWidget *Panel() const { return window->Control(QStringLiteral("pnAuswahlInfo")); }
    QString Memo() const { return window->Control<QPlainTextEdit>(QStringLiteral("mAuswahl"))->toPlainText(); }
    QString Marks() const { return window->GetStatusPanel(1)->text(); }
    // The names come in the order of the records in the file, not as displayed: Maier, Schulz,
    // Bauer and not Bauer, Maier, Schulz.
    QStringList MarkedNames() const
    {
        QStringList r;
        for (const TAdresse *a : Session().AdrList)
            if (a->Markiert)
                r << a->Name;
        return r;
    }
    // Ticks the named entries in the next category dialog and confirms it.
    void TickNext(const QStringList &names)
    {
        // The names are captured by value because the hook runs later, when the dialog is opened.
        // It stays in force until it is replaced or TearDown clears it.
        Tf_MoreKat::ExecHook() = [names](Tf_MoreKat *d) {
            d->CheckNames(names);
            // Without a ticked entry the hook reports a cancelled dialog, in line with the real
            // one, whose OK needs a tick.
            return d->CheckedItems().isEmpty() ? int(QDialog::Rejected) : int(QDialog::Accepted);
        };
    }
};

TEST_F(FilterWindowTest, SavedFilterFromTheMenuAndItsRemoval)
{
    // Name, field, comparison and value, each closed by "|". The value is written in lower case on
    // purpose: "köln" has to find "Köln".
    Session().FilterList.Add(QStringLiteral("Kölner|Ort|=|köln|"));
    Session().FilterList.Add(QStringLiteral("Niemand|Name|=|Xaver|"));
    QMenu *menu = window->PopupMenu(QStringLiteral("popFilter"));
    popFilterPopup();
    popFilterPopup(); // the items of an earlier opening are replaced, not doubled
    QStringList captions;
    for (QAction *a : menu->actions())
        captions << a->text();
    // The empty captions are the separators, so the saved filters stand at positions 2 and 3. The
    // doubled "&" is displayed as a single one.
    EXPECT_EQ(captions, (QStringList{"Temporäre Auswahl zeigen...", "", "Kölner", "Niemand", "", "Filterverwaltung && Optionen..."}));

    menu->actions().at(2)->trigger();
    EXPECT_EQ(Shown(), (QStringList{"Meier", "Schulz"})); // the deleted Braun is no hit
    EXPECT_TRUE(Panel()->isVisible());
    // The text names the scope, the filter and the number of hits.
    EXPECT_EQ(Memo(), QStringLiteral("Filter: Aus allen Adressen: Kölner ( 2 )"));
    // The list no longer shows one category, so the view box must not name one.
    EXPECT_TRUE(viewBox->currentText().isEmpty());
    // Besides the displayed list, each record carries its own hit flag. Meier and Schulz, at 0 and
    // 2, have it, Maier does not.
    EXPECT_TRUE(Session().AdrList[0]->InFilter && Session().AdrList[2]->InFilter && !Session().AdrList[1]->InFilter);

    // Shift+F7 removes the filter.
    QTest::keyClick(window.get(), Qt::Key_F7, Qt::ShiftModifier);
    EXPECT_FALSE(Panel()->isVisible());
    // The five records without the deleted one.
    EXPECT_EQ(Shown().size(), 4);
    EXPECT_TRUE(Session().ActiveFilterDef.isEmpty());
    // Removing the filter also takes back the flags in the records, or a later filter could find
    // old hits.
    EXPECT_FALSE(Session().AdrList[0]->InFilter);

    // No hit: the message names the filter, then every address is listed.
    ScopedMsgResponder r;
    // The menu still has the entries of the last opening; position 3 is "Niemand", which finds no
    // one called Xaver.
    menu->actions().at(3)->trigger();
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Es wurden keine passenden Adressen gefunden zum Filter:\n\nNiemand"));
    EXPECT_EQ(Shown().size(), 4);
    // An empty result is not left standing: the view returns to all addresses, and the panel stays
    // hidden.
    EXPECT_EQ(viewBox->currentText(), AllCategoriesText);
    EXPECT_FALSE(Panel()->isVisible());
}

TEST_F(FilterWindowTest, ScopeOfTheCurrentSelectionAndTheStartFilter)
{
    viewBox->setCurrentIndex(viewBox->findText(QStringLiteral("Kunden")));
    // The handler is called directly after the index was set, so the test does not depend on a
    // signal. Maier counts as well, because "Familie+Kunden" contains the category.
    cboAnsichtChange();
    ASSERT_EQ(Shown(), (QStringList{"Maier", "Meier"}));
    IniWriteInteger(QStringLiteral("Optionen"), QStringLiteral("FilterSuchumfang"), 1);
    ApplyFilter(QStringLiteral("Kölner|Ort|=|Köln|"));
    // Schulz lives in Köln too, but is not in the "Kunden" view and so lies outside the scope.
    // With scope 0 he would be a second hit.
    EXPECT_EQ(Shown(), QStringList{"Meier"});
    EXPECT_EQ(Memo(), QStringLiteral("Filter: Aus aktueller Auswahl: Kölner ( 1 )"));

    // Start views of a file.
    IniWriteInteger(QStringLiteral("Optionen"), QStringLiteral("FilterSuchumfang"), 0);
    Session().FilterList.Add(QStringLiteral("Bonner|Ort|=|Bonn|"));
    // Back to the full list, so that the next check can tell whether an unknown filter name
    // changed anything.
    RemoveFilter();
    ApplyStartFilter(QStringLiteral("/F:Fehlt"));
    // A name that is not in the filter list leaves all four addresses showing.
    EXPECT_EQ(Shown().size(), 4);
    ApplyStartFilter(QStringLiteral("/F:Bonner"));
    EXPECT_EQ(Shown(), QStringList{"Maier"});
    RemoveFilter();
    ApplyStartFilter(QStringLiteral("/K:Privat"));
    EXPECT_EQ(viewBox->currentText(), QStringLiteral("Privat"));
    // A known category without addresses stays selected and shows an empty list, unlike a filter
    // without hits, which falls back to all addresses.
    EXPECT_TRUE(Shown().isEmpty());
    ApplyStartFilter(QStringLiteral("/K:Gibtesnicht"));
    // A category missing from the view box leads to the view of all addresses.
    EXPECT_EQ(viewBox->currentText(), AllCategoriesText);
}

TEST_F(FilterWindowTest, CategoryFilterClearsEarlierHits)
{
    // Gives Bauer a hit flag from another kind of filter, which the second category filter below
    // must not take over.
    ApplyFilter(QStringLiteral("Berliner|Ort|=|Berlin|"));
    ASSERT_TRUE(Session().AdrList[3]->InFilter);
    // The names are given in reverse; the panel text further down has them in the order of the
    // category list.
    TickNext({QStringLiteral("Kunden"), QStringLiteral("Familie")});
    window->Control<QAbstractButton>(QStringLiteral("bnFilterKat"))->click();
    // " Familie" and "Familie+Kunden" match after trimming; "familie" (other case) does not.
    EXPECT_EQ(Shown(), (QStringList{"Bauer", "Maier", "Meier"}));
    EXPECT_EQ(Memo(), QStringLiteral("Kategorienfilter: Familie + Kunden ( 3 )"));
    EXPECT_EQ(Session().CategoryFilter, QStringLiteral("Familie + Kunden"));
    // Schulz has "familie" in lower case. Category names are compared exactly here, while the
    // value of a selection filter ignores case.
    EXPECT_FALSE(Session().AdrList[2]->InFilter);
    // The selection filter's hit Bauer (Berlin) is no hit of a filter for another category.
    TickNext({QStringLiteral("Kunden")});
    // Calls the function itself, where the first pass went through the button.
    FilterByCategories();
    EXPECT_EQ(Shown(), (QStringList{"Maier", "Meier"}));
    // Bauer was a hit of both earlier filters, so the flag must have been cleared before the new
    // hits were set.
    EXPECT_FALSE(Session().AdrList[3]->InFilter);
}

TEST_F(FilterWindowTest, CategorySetFileRoundTrip)
{
    QTemporaryDir dir;
    // The ending is wrong on purpose: the dialog has to replace it, and the file is written as
    // auswahl.kat.
    const QString target = dir.filePath(QStringLiteral("auswahl.txt"));
    Tf_MoreKat dlg;
    dlg.bnSaveKat->setVisible(true);
    dlg.SetItems({QStringLiteral("Familie"), QStringLiteral("Kunden"), QStringLiteral("Privat")});
    ScopedMsgResponder r;
    // The same hook answers for saving and for opening. It refers to a local variable, so it must
    // not be used after this test; TearDown removes it.
    Tf_MoreKat::FileDialogHook() = [&](bool, const QString &) { return target; };
    dlg.bnSaveKatClick(); // nothing ticked: message, no file
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Sie müssen zunächst ein oder mehrere Kategorien auswählen!"));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("auswahl.kat"))));
    dlg.CheckNames({QStringLiteral("privat"), QStringLiteral("Familie")});
    dlg.bnSaveKatClick();
    // "privat" ticked the entry "Privat", so ticking by name ignores case. The file gets the
    // spelling and the order of the list, not those of the call.
    EXPECT_EQ(ReadCategorySet(dir.filePath(QStringLiteral("auswahl.kat"))), (QStringList{"Familie", "Privat"}));

    // A hand-written set: other case, blanks, CR LF, an unknown name and a blank line.
    QFile f(dir.filePath(QStringLiteral("hand.kat")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("  KUNDEN \r\nGibtsNicht\r\n\r\n");
    f.close();
    Tf_MoreKat other;
    other.SetItems({QStringLiteral("Familie"), QStringLiteral("Kunden")});
    // Ticked before the file is read, to show that opening a set adds to the ticks and does not
    // replace them.
    other.SetChecked(0, true);
    Tf_MoreKat::FileDialogHook() = [&](bool, const QString &) { return f.fileName(); };
    other.bnOpenClick();
    // "  KUNDEN " matches after trimming and without regard to case, while the unknown name and
    // the blank line are passed over.
    EXPECT_EQ(other.CheckedItems(), (QStringList{"Familie", "Kunden"}));
    // OK needs a tick.
    Tf_MoreKat none;
    none.SetItems({QStringLiteral("A")});
    none.bnOkClick();
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Sie müssen der Adresse eine Kategorie zuweisen!"));
    // A new dialog has the result 0 as well, so this shows that the click did not accept it.
    EXPECT_EQ(none.result(), 0);
}

TEST_F(FilterWindowTest, CategoryRenameCarriedIntoTheAddresses)
{
    // Each case has the category text of an address, the text expected after renaming "Kunde" to
    // "Kunden", and the number of replacements.
    struct Case {
        const char *text, *expected;
        int changes;
    };
    // Only whole names between the plus signs are replaced, so "Kundendienst" stays. A match loses
    // the blanks around it while its neighbours keep theirs: "Lieferant + Kunde " becomes
    // "Lieferant +Kunden", with the blank after "Lieferant" left in place.
    const Case cases[] = {
        {"Kunde+Lieferant", "Kunden+Lieferant", 1},
        {" Kunde", "Kunden", 1},
        {"Kundendienst", "Kundendienst", 0},
        {"Lieferant + Kunde ", "Lieferant +Kunden", 1},
        {"", "", 0},
    };
    for (const Case &c : cases) {
        // Starts at 0 for each case, so a count cannot carry over from the one before.
        int n = 0;
        EXPECT_EQ(RenameCategoryInText(QString::fromUtf8(c.text), QStringLiteral("Kunde"), QStringLiteral("Kunden"), n),
                  QString::fromUtf8(c.expected));
        EXPECT_EQ(n, c.changes) << c.text;
    }
    Session().AdrList[0]->Kategorie = QStringLiteral("Kunde+Lieferant");
    Session().AdrList[4]->Kategorie = QStringLiteral("Kunde"); // deleted records follow too
    Session().AdrFileModified = false;
    // One answer for each of the three calls below, used up in this order.
    ScopedMsgResponder r({mrCancel, mrNo, mrYes});
    // Cancel is the answer that returns false. No and Yes both return true, so a caller can tell a
    // called-off renaming from one that merely leaves the addresses alone.
    EXPECT_FALSE(ReplaceCategoryInAdrs(QStringLiteral("Kunde"), QStringLiteral("Kunden")));
    EXPECT_TRUE(ReplaceCategoryInAdrs(QStringLiteral("Kunde"), QStringLiteral("Kunden")));
    EXPECT_EQ(Session().AdrList[0]->Kategorie, QStringLiteral("Kunde+Lieferant"));
    // After Cancel and No neither the texts nor the change mark may have been touched.
    EXPECT_FALSE(Session().AdrFileModified);
    EXPECT_TRUE(ReplaceCategoryInAdrs(QStringLiteral("Kunde"), QStringLiteral("Kunden")));
    EXPECT_EQ(Session().AdrList[0]->Kategorie, QStringLiteral("Kunden+Lieferant"));
    EXPECT_EQ(Session().AdrList[4]->Kategorie, QStringLiteral("Kunden"));
    // One replacement in Meier and one in the deleted Braun make 2.
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Es wurde(n) 2 Änderung(en) durchgeführt!"));
    EXPECT_TRUE(Session().AdrFileModified);
    Session().AdrFileModified = false;
}

TEST_F(FilterWindowTest, CategoryListTakeOverAndNames)
{
    // Brings in a category that the list lacks, joined to a known one by a plus sign with blanks
    // around it.
    Session().AdrList[1]->Kategorie = QStringLiteral("Kunden + Händler");
    ScopedMsgResponder r;
    Session().AdrFileModified = false;
    AddCategoriesFromFile(window.get());
    // "familie" is taken over as a category of its own because of its case, while "Kunden" is
    // already in the list and is not reported.
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Es wurden 3 Kategorie(n) hinzugefügt:\n Familie, familie, Händler"));
    EXPECT_TRUE(Session().AdrFileModified);
    // The second run finds nothing new, because the first has put its finds into the list.
    AddCategoriesFromFile(window.get());
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Es sind keine anderen Kategorien in der Datei, die nicht schon in der Kategorienliste sind."));
    Session().AdrFileModified = false;

    // The list editor refuses "+" and control characters in a category name.
    Tfrm_Katverw editor;
    editor.setWindowTitle(QStringLiteral("Kategorien-Liste verwalten..."));
    // The literal is split after \x05 because B is a hexadecimal digit too and would otherwise
    // become part of the escape.
    QStringList answers{QStringLiteral("A\x05" "B"), QStringLiteral("A+B"), QStringLiteral("Neu")};
    // Each call takes the next answer, so bnNewClick must not ask more often than there are
    // entries in the list.
    editor.KatverwInputQuery = [&](const QString &, const QString &, QString &Value) {
        Value = answers.takeFirst();
        return true;
    };
    for (int i = 0; i < 3; ++i)
        editor.bnNewClick();
    EXPECT_EQ(editor.Items(), QStringList{"Neu"});
    // Two messages came from taking over the categories and two from the refused names; "Neu"
    // causes none.
    EXPECT_EQ(r.Calls().size(), 4u);
}

TEST_F(FilterWindowTest, DefinitionDialog)
{
    ScopedMsgResponder r;
    Tf_Abfrage d;
    // Rows 0 and 2 are filled in and row 1 is left empty, to check that a gap does not get into
    // the definition.
    d.cboFeld[0]->setCurrentText(QStringLiteral("Ort"));
    d.cboVgl[0]->setCurrentText(QStringLiteral("="));
    d.txtVglMit[0]->setEditText(QStringLiteral("Köln"));
    d.cboFeld[2]->setCurrentText(QStringLiteral("[Erfaßt]"));
    d.cboVgl[2]->setCurrentText(QStringLiteral(">="));
    // Two quotation marks stand for an empty value; in the finished definition nothing is left
    // between the last two "|".
    d.txtVglMit[2]->setEditText(QStringLiteral("''"));
    d.Und2->setChecked(true);
    // Date placeholders for the time stamps only.
    d.cboFeldChange(2);
    d.cboFeldChange(0);
    // The time stamp field gets four placeholders to choose from, the ordinary field none, and the
    // text already typed there is kept.
    EXPECT_EQ(d.txtVglMit[2]->count(), 4);
    EXPECT_EQ(d.txtVglMit[0]->count(), 0);
    EXPECT_EQ(d.txtVglMit[0]->currentText(), QStringLiteral("Köln"));

    // No description: the message, the dialog stays open with its rows.
    d.bnOKClick();
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Abfrage muß eine Beschreibung haben!"));
    // Still the value of a new dialog, so it was not accepted.
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(d.FilterDefinitionResult.isEmpty());
    // A "|" in a value is refused the same way.
    d.txtDescribe->setText(QStringLiteral("Kölner"));
    // "|" divides the parts of a definition. A value containing it could not be taken apart
    // correctly when the filter is read back.
    d.txtVglMit[0]->setEditText(QStringLiteral("Köln|Bonn"));
    d.bnOKClick();
    EXPECT_TRUE(r.Last().Msg.contains(QStringLiteral("\"|\"")));
    EXPECT_TRUE(d.FilterDefinitionResult.isEmpty());
    d.txtVglMit[0]->setEditText(QStringLiteral("Köln"));
    d.bnOKClick();
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    // Row 1 has vanished, and AND, set between the second and third row, now joins the two that
    // remain.
    EXPECT_EQ(d.FilterDefinitionResult, QStringLiteral("Kölner|Ort|=|Köln|AND|[Erfaßt]|>=||"));

    // Loaded into a new dialog and built again: the same definition.
    const QString def = QStringLiteral("Drei|Name|enthält|a|OR|PLZ|<|5000|AND|[Geändert]|=|<Heute>|");
    Tf_Abfrage e;
    e.LoadDefinition(def);
    // Oder1 holds the link between the first and second row, Und2 the one between the second and
    // third.
    EXPECT_TRUE(e.Oder1->isChecked() && e.Und2->isChecked());
    e.bnOKClick();
    EXPECT_EQ(e.FilterDefinitionResult, def);
    e.bnClearClick();
    EXPECT_TRUE(e.txtDescribe->text().isEmpty());
    // -1 means that no field is chosen, which differs from having the first one selected.
    EXPECT_EQ(e.cboFeld[1]->currentIndex(), -1);
    EXPECT_FALSE(e.Oder1->isChecked() || e.Und2->isChecked());
}

TEST_F(FilterWindowTest, SelectionDialogKeepsTheFileList)
{
    // Added in the wrong order on purpose: the dialog has to sort, and without regard to case, or
    // "Zeta" would come before "alpha".
    Session().FilterList.Add(QStringLiteral("Zeta|Ort|=|Bonn|"));
    Session().FilterList.Add(QStringLiteral("alpha|Ort|=|Köln|"));
    IniWriteInteger(QStringLiteral("Optionen"), QStringLiteral("LastFilter"), 7); // out of range: entry 0
    Session().AdrFileModified = false;
    {
        Tf_Auswahl dlg;
        ASSERT_EQ(dlg.List1->count(), 2);
        EXPECT_EQ(dlg.List1->item(0)->text(), QStringLiteral("alpha"));
        EXPECT_EQ(dlg.List1->currentRow(), 0);
        // The hook fills in the real definition dialog and confirms it, so the checks of its OK
        // button run as well.
        Tf_Auswahl::ExecDefinitionDialog() = [](Tf_Abfrage *d) {
            d->txtDescribe->setText(QStringLiteral("Mitte"));
            d->cboFeld[0]->setCurrentText(QStringLiteral("Name"));
            d->cboVgl[0]->setCurrentText(QStringLiteral("<>"));
            d->bnOKClick();
            return d->result();
        };
        dlg.bnNewClick();
        // Reset at once, because the fixture's TearDown does not cover this hook.
        Tf_Auswahl::ExecDefinitionDialog() = nullptr;
        // The session's own list is sorted too, not just the display. "Mitte" was confirmed
        // without a value, so its last part is empty.
        EXPECT_EQ(Session().FilterList.ToStringList(), (QStringList{"alpha|Ort|=|Köln|", "Mitte|Name|<>||", "Zeta|Ort|=|Bonn|"}));
        // The new entry lands between the two others and becomes the current one.
        EXPECT_EQ(dlg.List1->currentRow(), 1);
        EXPECT_TRUE(Session().AdrFileModified);
        dlg.edFilter->setText(QStringLiteral("ZET"));
        // The dialog itself is never shown, so isVisible() would be false in any case;
        // isVisibleTo() tells whether the list would appear with it.
        EXPECT_TRUE(dlg.lbFilter->isVisibleTo(&dlg));
        EXPECT_EQ(dlg.lbFilter->count(), 1);
        dlg.edFilter->setText(QStringLiteral("nichts"));
        // A text without a hit still leaves one row in the list, so the count alone does not tell
        // a hit from none.
        EXPECT_EQ(dlg.lbFilter->count(), 1);
        dlg.edFilter->clear();
        EXPECT_FALSE(dlg.lbFilter->isVisibleTo(&dlg));
        dlg.List1->setCurrentRow(2);
        dlg.bnDelClick();
        // Row 2 was the last one, so after deleting it the selection moves up to the new last row.
        EXPECT_EQ(dlg.List1->currentRow(), 1);
        EXPECT_EQ(Session().FilterList.Count(), 2);
        // Leaving by reject() stores the selected row as well: the check after the block finds 1
        // where 7 was.
        dlg.reject();
    }
    EXPECT_EQ(IniReadInteger(QStringLiteral("Optionen"), QStringLiteral("LastFilter"), -1), 1);
    Session().AdrFileModified = false;
}

TEST_F(FilterWindowTest, MarksByKeysMenusAndRanges)
{
    // Display order: Bauer, Maier, Meier, Schulz.
    grid->setFocus();
    // Positions count from 0 in display order, so 1 is Maier.
    TNameList::Instance()->MakeEntryCurrent(1);
    QTest::keyClick(window.get(), Qt::Key_F5);
    EXPECT_EQ(MarkedNames(), QStringList{"Maier"});
    EXPECT_EQ(Marks(), QStringLiteral("1 ma"));
    QTest::keyClick(window.get(), Qt::Key_F6);
    EXPECT_TRUE(MarkedNames().isEmpty());
    Item("AlleMarkieren1")->trigger();
    // The status bar gives the number of marked addresses, here the four that are shown.
    EXPECT_EQ(Marks(), QStringLiteral("4 ma"));
    EXPECT_FALSE(Session().AdrList[4]->Markiert); // deleted, not shown
    // The button is switched on by hand, because taking back all marks has to switch it off again.
    window->Control<QAbstractButton>(QStringLiteral("bnSwapSelect"))->setChecked(true);
    Item("Aufhebenalle1")->trigger();
    EXPECT_EQ(Marks(), QStringLiteral("0 ma"));
    EXPECT_FALSE(window->Control<QAbstractButton>(QStringLiteral("bnSwapSelect"))->isChecked());
    Session().AdrList[0]->Markiert = true;
    Item("Umkehren1")->trigger();
    // Meier was the only one marked and is now the only shown one without a mark. The deleted
    // Braun is not marked by the reversal.
    EXPECT_EQ(MarkedNames(), (QStringList{"Maier", "Schulz", "Bauer"}));

    // The range dialog marks rows as shown, also in descending order.
    Item("Aufhebenalle1")->trigger();
    Session().SortAscending = false;
    // Changing the direction in the session does not rearrange the display by itself. Afterwards
    // the rows are Schulz, Meier, Maier, Bauer.
    RefreshNameList();
    TF_SelectDlg::ExecHook() = [](TF_SelectDlg *d) {
        // The end of the range is preset to the number of shown addresses.
        EXPECT_EQ(d->seStop->value(), 4);
        d->seStart->setValue(1);
        // Rows are counted from 1, so 1 to 2 means Schulz and Meier. In ascending order the same
        // range would have marked Bauer and Maier.
        d->seStop->setValue(2);
        return int(QDialog::Accepted);
    };
    Item("mnu_SelectDlg")->trigger();
    EXPECT_EQ(MarkedNames(), (QStringList{"Meier", "Schulz"}));
    // The first row of the range becomes the current one.
    EXPECT_EQ(CurrentName(), QStringLiteral("Schulz"));
    TF_SelectDlg::ExecHook() = [](TF_SelectDlg *d) {
        d->seStart->setValue(3);
        d->seStop->setValue(2);
        return int(QDialog::Accepted);
    };
    Item("mnu_SelectDlg")->trigger();
    // A range whose start lies after its end marks nothing, and the two earlier marks stay.
    EXPECT_EQ(MarkedNames().size(), 2);
    Session().SortAscending = true;

    // Showing only marked addresses, and the message when there are none.
    ScopedMsgResponder r;
    CallMainCommand(QStringLiteral("ZeigeMarkierteAlle1Click"), nullptr);
    EXPECT_EQ(Shown(), (QStringList{"Meier", "Schulz"}));
    EXPECT_TRUE(window->Control<QAbstractButton>(QStringLiteral("bnShowMarked"))->isChecked());
    Item("Aufhebenalle1")->trigger();
    // No marks are left by now, so the command reports this once.
    CallMainCommand(QStringLiteral("ZeigeMarkierteAlle1Click"), nullptr);
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_TRUE(r.Last().Msg.startsWith(QStringLiteral("Es sind in dieser Kategorie")));
}

TEST_F(FilterWindowTest, MarksFileRoundTripWithCrLf)
{
    Session().AdrList[0]->Markiert = true;
    Session().AdrList[3]->Markiert = true;
    Session().AdrList[4]->Markiert = true; // deleted: not written
    // One ID per line in file order, not the positions 0 and 3.
    EXPECT_EQ(MarkFileLines(), (QStringList{"1", "4"}));
    // The marks are cleared so that the ones found next can only come from the lines read.
    for (TAdresse *a : Session().AdrList)
        a->Markiert = false;
    // CR LF, blanks, a blank line and the ID of a deleted record.
    EXPECT_EQ(ApplyMarkFileLines({QStringLiteral("1\r"), QStringLiteral(" 4 "), QString(), QStringLiteral("5")}), 0);
    EXPECT_EQ(MarkedNames(), (QStringList{"Meier", "Bauer"}));
    // A line that is no number stops there; marks before it stay.
    EXPECT_EQ(ApplyMarkFileLines({QStringLiteral("2"), QStringLiteral("drei"), QStringLiteral("3")}), 2);
    EXPECT_EQ(MarkedNames(), (QStringList{"Meier", "Maier", "Bauer"}));

    // Through the menu: saved, changed, loaded back and added to the current marks.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("auswahl"));
    // Puts the session hooks back when the test ends, also after a failed ASSERT, so the lambda
    // with its references to local variables does not remain.
    TScopedSessionHooks hooks(SessionHooks());
    SessionHooks().SaveFileDialog = [&](TSaveDialogRequest &Req) {
        EXPECT_EQ(Req.Filter, QStringLiteral("Markierungsdateien (*.mak)|*.MAK"));
        Req.FileName = file;
        return true;
    };
    Item("Speichern1")->trigger();
    // The name was chosen without an ending, and the command appended .MAK.
    QFile saved(file + QStringLiteral(".MAK"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Maier's 2 comes from the lines applied before. Saved lines end in a plain LF, while reading
    // also accepts CR LF.
    EXPECT_EQ(saved.readAll(), QByteArray("1\n2\n4\n"));
    for (TAdresse *a : Session().AdrList)
        a->Markiert = false;
    // Marked before loading, to show that the file's marks are added to the existing ones.
    Session().AdrList[2]->Markiert = true;
    QFile crlf(dir.filePath(QStringLiteral("crlf.MAK")));
    ASSERT_TRUE(crlf.open(QIODevice::WriteOnly));
    crlf.write("1\r\n4\r\n\r\nx9\r\n2\r\n");
    crlf.close();
    OpenFileDialogHook() = [&](TOpenDialogRequest &Req) {
        EXPECT_EQ(Req.Title, QStringLiteral("Markierungsdateien öffnen"));
        Req.FileName = crlf.fileName();
        return true;
    };
    ScopedMsgResponder r;
    Item("Wiederherstellen1")->trigger();
    // Removed here because it refers to variables of this test.
    OpenFileDialogHook() = nullptr;
    EXPECT_EQ(MarkedNames(), (QStringList{"Meier", "Schulz", "Bauer"}));
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_TRUE(r.Last().Msg.contains(QStringLiteral("Zeile 4")));
    EXPECT_EQ(Marks(), QStringLiteral("3 ma"));
}

TEST_F(FilterWindowTest, SortOrderDialogStoresPerFile)
{
    // The command blocks until its dialog is closed, so the timer is started first and fires
    // inside the dialog's own event loop. Fn runs only when the active modal window is the sort
    // dialog, and it has to close that dialog or the command never returns.
    auto run = [](const std::function<void(Tf_Suchfilter *)> &Fn) {
        QTimer::singleShot(0, [Fn] {
            if (auto *d = qobject_cast<Tf_Suchfilter *>(QApplication::activeModalWidget()))
                Fn(d);
        });
        CallMainCommand(QStringLiteral("SortierungAendern1Click"), nullptr);
    };
    run([](Tf_Suchfilter *d) {
        EXPECT_EQ(d->lstFilter->count(), 44);
        EXPECT_EQ(d->lstFilter->currentItem()->data(Qt::UserRole).toString(), QStringLiteral("Name"));
        // The row is looked up in the same list of choices that fills the dialog, so the test does
        // not depend on a fixed position.
        d->lstFilter->setCurrentRow(Tf_Suchfilter::SortFieldChoices().indexOf(QStringLiteral("Ort")));
        d->cbField2->setChecked(false);
        d->cbField3->setChecked(false);
        d->OKBtn->click();
    });
    EXPECT_EQ(Session().SortField1, QStringLiteral("Ort"));
    EXPECT_EQ(Session().SortKeyField1, QStringLiteral("ORT"));
    // The three sort fields are divided by "#". With the second and third switched off this leaves
    // "Ort##", stored under the name of the open file.
    EXPECT_EQ(IniReadString(QStringLiteral("Suchfilter"), Session().CurrentFileName, QString()), QStringLiteral("Ort##"));
    // Only two names are compared, because Meier and Schulz both live in Köln and their order is
    // not the point here.
    EXPECT_EQ(Shown().mid(0, 2), (QStringList{"Bauer", "Maier"})); // Berlin, Bonn, then Köln
    // Cancel changes nothing.
    run([](Tf_Suchfilter *d) {
        // Makes a change that would alter the sort field if Cancel took it over.
        d->lstFilter->setCurrentRow(0);
        d->CancelBtn->click();
    });
    EXPECT_EQ(Session().SortField1, QStringLiteral("Ort"));
}

TEST_F(FilterWindowTest, BrowseHistory)
{
    auto *back = window->Control(QStringLiteral("sbAdrPrev"));
    Session().AdrBrowseHistory.Clear();
    // -1 is the position for an empty history; it has to be reset together with the list, whose
    // entries it points to.
    Session().AdrBrowsePos = -1;
    for (int id : {1, 2, 3})
        AddBrowserInfo(id);
    EXPECT_EQ(Session().AdrBrowseHistory.ToStringList(), (QStringList{"1", "2", "3"}));
    // The position points to the newest entry, the third.
    EXPECT_EQ(Session().AdrBrowsePos, 2);
    EXPECT_TRUE(back->isEnabled());
    // The same ID again at the end of two or more entries adds nothing.
    AddBrowserInfo(3);
    EXPECT_EQ(Session().AdrBrowseHistory.Count(), 3);
    // Going back shows the entry at the current position and then moves one down: position 2 shows
    // ID 3, position 1 shows ID 2, and the position is then 0.
    GoBackInHistory();
    EXPECT_EQ(CurrentName(), QStringLiteral("Schulz")); // ID 3
    GoBackInHistory();
    EXPECT_EQ(CurrentName(), QStringLiteral("Maier")); // ID 2
    EXPECT_EQ(Session().AdrBrowsePos, 0);
    // A jump from here replaces the whole history.
    AddBrowserInfo(4);
    // Position 0 was not the end of the three entries, so the new ID does not get appended; the
    // old entries are dropped.
    EXPECT_EQ(Session().AdrBrowseHistory.ToStringList(), QStringList{"4"});
    EXPECT_EQ(Session().AdrBrowsePos, 0);
    GoBackInHistory();
    EXPECT_EQ(CurrentName(), QStringLiteral("Bauer"));
    // The single entry has been used up, so the button is switched off.
    EXPECT_FALSE(back->isEnabled());

    // A jump to an address of another category switches the view box; a search text and a
    // listed filter go.
    viewBox->setCurrentIndex(viewBox->findText(QStringLiteral("Kunden")));
    cboAnsichtChange();
    // Bauer belongs to " Familie" and is not in the "Kunden" view, so the view has to change
    // before he can be shown.
    GotoAdr(4);
    EXPECT_EQ(viewBox->currentText(), AllCategoriesText);
    EXPECT_EQ(CurrentName(), QStringLiteral("Bauer"));
    ApplyFilter(QStringLiteral("Kölner|Ort|=|Köln|"));
    search->setText(QStringLiteral("x"));
    // Maier lives in Bonn, outside the filter, and the search text could hide her as well, so both
    // have to go.
    GotoAdr(2);
    EXPECT_FALSE(Panel()->isVisible());
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(CurrentName(), QStringLiteral("Maier"));
    GotoAdr(5); // deleted: nothing
    EXPECT_EQ(CurrentName(), QStringLiteral("Maier"));
}

} // namespace
