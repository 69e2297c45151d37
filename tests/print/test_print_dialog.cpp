// The print dialog: the print kind and settings each page sets at OK, the scope list, the label
// format list in [Labels] and stored list positions that no longer exist.
#include "test_print_support.h"

#include "f_etformat.h"
#include "f_print.h"
#include "label_formats.h"
#include "print_settings.h"
#include "tw_settings.h"
#include "print_sheets.h"
#include "print_spool_backend.h"
#include "tw_inifile.h"
#include "tw_msgdlg.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QComboBox>
#include <QDir>
#include <QTest>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QMenu>
#include <QSpinBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>

using namespace prtest;

namespace {

// Gives each test an empty settings file, a spooling backend, default hooks and four addresses.
// Print settings, hooks and session are global, so whatever a test leaves there has to be reset
// here or by the test itself.
struct DialogFixture : ::testing::Test {
    QTemporaryDir dir;
    // Owned here, while SetPrintBackend gets the bare pointer. It must therefore outlive its
    // registration, which TearDown ends.
    std::unique_ptr<TSpoolPrintBackend> backend;

    void SetUp() override
    {
        ResetPrintState();
        // Without the file the dialogs open with their defaults; values stored by an earlier test
        // would change the page, row and format they start with.
        QFile::remove(IniFileName);
        backend = std::make_unique<TSpoolPrintBackend>(dir.filePath(QStringLiteral("spool")));
        SetPrintBackend(backend.get());
        PrintDialogHooks() = TPrintDialogHooks();
        SetAddresses(NumberedAddresses(4));
    }
    void TearDown() override
    {
        // The registration is taken back before the fixture's members are destroyed, so no pointer
        // to a deleted backend remains.
        SetPrintBackend(nullptr);
        // Drops hook functions set by a test, so that they do not answer in the next one.
        PrintDialogHooks() = TPrintDialogHooks();
    }
};

// Page "Listen" gives the button "sbListen". An unknown page gives nullptr, which the callers do
// not check, so the name has to match exactly.
QToolButton *PageButton(Tf_Print &d, const QString &Page)
{
    return d.findChild<QToolButton *>(QStringLiteral("sb") + Page);
}

} // namespace

// Each case opens a dialog of its own on the same settings file, so the later ones start from what
// the earlier ones stored. The order matters: the last case leaves the list page with its user tab
// for the check of the next opening.
TEST_F(DialogFixture, OkPerPageSetsPrintKindAndSettings)
{
    struct Case {
        const char *page;
        bool userTab;
        // -1 leaves the list alone, as for the envelope page, and is then also the
        // LabelFormatIndex expected.
        int row;
        int kind;
    } cases[] = {
        {"Listen", false, 0, TelefonListeA4},     {"Listen", false, 1, TelefonListeA5},
        {"Listen", false, 4, AnschriftenUndTelefonListeA4}, {"Listen", false, 6, BirthdayList},
        {"Listen", false, 7, BirthdayListA5},     {"Kalender", false, 0, KalenderKurz},
        {"Kalender", false, 1, KalenderLang},     {"Kalender", false, 2, KalenderA5Hoch1Spalten15x21},
        {"Kalender", false, 3, KalenderA5Hoch2Spalten15x21}, {"Etiketten", false, 2, EttikettenUser},
        {"Karten", false, 1, Karteikarte2},       {"Umschlaege", false, -1, Envelope},
        {"Listen", true, 0, AnwenderListe},
    };
    // Without a stored user layout the last case would have no row 0 to choose on the user tab.
    IniWriteString(QStringLiteral("UsrListen0"), QStringLiteral("Bezeichnung"), QStringLiteral("Meine Liste"));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + std::to_string(c.row));
        // A value that no case expects, so that the kind left by the case before cannot pass for a
        // new one.
        PrintChoices().PrintKind = -1;
        Tf_Print d;
        PageButton(d, QString::fromLatin1(c.page))->click();
        if (c.userTab)
            d.pc1->setCurrentIndex(1);
        if (c.row >= 0)
            d.List1->setCurrentRow(c.row);
        d.bnOk->click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_EQ(PrintChoices().PrintKind, c.kind);
        EXPECT_EQ(IniReadString(QStringLiteral("Drucken"), QStringLiteral("ActivePage"), QString()), QString::fromLatin1(c.page));
        // The row is taken over on the other pages too, not just for labels: the birthday list in
        // row 6 gives 6.
        EXPECT_EQ(PrintChoices().LabelFormatIndex, c.row);
    }
    // The list page stores its tab and position, the label page its format.
    EXPECT_EQ(IniReadString(QStringLiteral("Listen"), QStringLiteral("Activepage"), QString()), QStringLiteral("User"));
    // Still 2 from the label case, although cards, envelopes and lists were confirmed after it.
    EXPECT_EQ(IniReadInteger(QStringLiteral("Etiketten"), QStringLiteral("LastType"), -1), 2);
    // The next opening shows the stored page and user tab.
    Tf_Print d;
    EXPECT_EQ(d.ActivePage(), QStringLiteral("Listen"));
    EXPECT_EQ(d.pc1->currentIndex(), 1);
    EXPECT_EQ(d.List1->currentItem()->text(), QStringLiteral("Meine Liste"));
    // The layout is already read when the dialog opens, without a row being clicked or OK pressed.
    EXPECT_EQ(PrintChoices().ListLayout.Section, QStringLiteral("UsrListen0"));
}

TEST_F(DialogFixture, ListLayoutIsReadFromItsSection)
{
    TIniFile ini(IniFileName);
    ini.WriteString(QStringLiteral("StdListen1"), QStringLiteral("Title"), QStringLiteral("Telefone klein"));
    ini.WriteInteger(QStringLiteral("StdListen1"), QStringLiteral("fontsize"), 8);
    ini.WriteBool(QStringLiteral("StdListen1"), QStringLiteral("IndexNewPage"), true);
    // Brings the values into the file before the dialog is created and reads them.
    ini.UpdateFile();
    Tf_Print d;
    d.List1->setCurrentRow(1);
    // Row and section number agree, row 1 with StdListen1, and the layout is read as soon as the
    // row changes.
    EXPECT_EQ(PrintChoices().ListLayout.Section, QStringLiteral("StdListen1"));
    EXPECT_EQ(PrintChoices().ListLayout.FontSize, 8);
    EXPECT_TRUE(PrintChoices().ListLayout.IndexNewPage);
    d.List1->setCurrentRow(2);
    d.bnOk->click();
    EXPECT_EQ(PrintChoices().PrintHeadLine, QStringLiteral("Anschriftenliste A4"));
    // StdListen2 was not written, so the defaults apply. Size 10 shows that the 8 of the row
    // chosen before is not carried over.
    EXPECT_EQ(PrintChoices().ListLayout.FontSize, 10);
}

TEST_F(DialogFixture, ScopeListFollowsTheMarkedCount)
{
    {
        Tf_Print d;
        // Without marked addresses there are just the entries for all and for one; the entry for
        // the marked ones is missing.
        EXPECT_EQ(d.cbHowMuch->count(), 2);
        EXPECT_EQ(d.cbHowMuch->currentText(), ScopeAllText);
        d.cbHowMuch->setCurrentIndex(d.cbHowMuch->findText(ScopeOneText));
        // isHidden is asked because the dialog is never shown: isVisible would be false in either
        // case.
        EXPECT_FALSE(d.seCount->isHidden());
        d.seCount->setValue(3);
        d.bnOk->click();
        EXPECT_EQ(PrintChoices().PrintScope, Eine);
        EXPECT_EQ(PrintChoices().PrintCopies, 3);
    }
    // The hook is set before the dialog is created, as the text decides about its scope list: one
    // beginning with a number adds the third entry and preselects it.
    PrintDialogHooks().MarkedPanelText = [] { return QStringLiteral("2 ma"); };
    {
        Tf_Print d;
        EXPECT_EQ(d.cbHowMuch->count(), 3);
        EXPECT_EQ(d.cbHowMuch->currentText(), ScopeMarkedText);
        EXPECT_TRUE(d.seCount->isHidden());
        d.bnOk->click();
        EXPECT_EQ(PrintChoices().PrintScope, Markierte);
    }
    // A panel text that is no number counts as no marks on every page.
    PrintDialogHooks().MarkedPanelText = [] { return QStringLiteral("viele"); };
    // With this setting the label page preselects the scope for one address, which shows that the
    // page was set up in spite of the unreadable count.
    IniWriteBool(QStringLiteral("Etiketten"), QStringLiteral("PrintOneLabelStd"), true);
    Tf_Print d;
    EXPECT_EQ(d.MarkedCount(), 0);
    EXPECT_NO_THROW(PageButton(d, QStringLiteral("Etiketten"))->click());
    EXPECT_EQ(d.cbHowMuch->currentText(), ScopeOneText);
}

TEST_F(DialogFixture, LabelFormatList)
{
    // Without [Labels] the three defaults are written, "NrOf" is not.
    {
        Tf_Print d;
        PageButton(d, QStringLiteral("Etiketten"))->click();
        EXPECT_EQ(d.List1->count(), 3);
        // The keys count from 1 and the default lines from 0, so Label3 belongs to at(2).
        EXPECT_EQ(IniReadString(QStringLiteral("Labels"), QStringLiteral("Label3"), QString()), DefaultLabelLines().at(2));
        // "fehlt" is merely the default passed in; getting it back proves that the key is not
        // there.
        EXPECT_EQ(IniReadString(QStringLiteral("Labels"), QStringLiteral("NrOf"), QStringLiteral("fehlt")), QStringLiteral("fehlt"));
    }
    // A nine-field line gets its fonts; equal lines both stay; a missing line reads "Fehler".
    TIniFile ini(IniFileName);
    // Announces four formats although Label4 does not exist, which gives the "Fehler" entry.
    ini.WriteInteger(QStringLiteral("Labels"), QStringLiteral("NrOf"), 4);
    // The fields are name, columns, rows, width, height, two corrections, then start row and start
    // column: here 2 by 7 labels of 99 by 42 mm, starting at row 9.
    ini.WriteString(QStringLiteral("Labels"), QStringLiteral("Label1"), QStringLiteral("Alt|2|7|99|42|0|0|9|1|"));
    ini.WriteString(QStringLiteral("Labels"), QStringLiteral("Label2"), QStringLiteral("Zwei|3|8|70|37|0|0|1|1|Arial|7|Arial|9|"));
    ini.WriteString(QStringLiteral("Labels"), QStringLiteral("Label3"), QStringLiteral("Zwei|3|8|70|37|0|0|1|1|Arial|7|Arial|9|"));
    // Removes what the dialog above may have stored, so that just the two values written next
    // apply.
    ini.EraseSection(QStringLiteral("Etiketten"));
    ini.WriteBool(QStringLiteral("Etiketten"), QStringLiteral("Memory"), true);
    ini.WriteInteger(QStringLiteral("Etiketten"), QStringLiteral("LastType"), 0);
    ini.UpdateFile();
    Tf_Print d;
    PageButton(d, QStringLiteral("Etiketten"))->click();
    QStringList items;
    for (int i = 0; i < d.List1->count(); ++i)
        items << d.List1->item(i)->text();
    // "Fehler" stands second although it comes from Label4: the list is in alphabetical order, so
    // a row is not the key number less one.
    EXPECT_EQ(items, (QStringList{QStringLiteral("Alt|2|7|99|42|0|0|9|1|Arial|7|Arial|9|"), QStringLiteral("Fehler"),
                                  QStringLiteral("Zwei|3|8|70|37|0|0|1|1|Arial|7|Arial|9|"),
                                  QStringLiteral("Zwei|3|8|70|37|0|0|1|1|Arial|7|Arial|9|")}));
    // Stored row 9 is beyond the 7 rows of the format: the sheet starts at row 1, column 1.
    EXPECT_EQ(d.edZeileStart->value(), 1);
    EXPECT_EQ(PrintChoices().LabelColumns, 2);
    EXPECT_EQ(PrintChoices().LabelSenderSize, QStringLiteral("7"));
    d.List1->setCurrentRow(3);
    d.bnOk->click();
    // Both equal lines are still counted after OK; dropping duplicates would leave three.
    EXPECT_EQ(Session().LabelFormats.Count(), 4);
    EXPECT_EQ(PrintChoices().LabelFormatIndex, 3);
    EXPECT_EQ(Session().LabelFormats[3], items.at(3));

    // A line whose numbers are no numbers gives the conversion message; the dialog stays usable.
    ScopedMsgResponder r;
    Tf_Print d2;
    PageButton(d2, QStringLiteral("Etiketten"))->click();
    d2.List1->setCurrentRow(1); // "Fehler"
    // One message for the whole line, not one for each number that cannot be read.
    ASSERT_EQ(r.Calls().size(), 1u);
    // The quotes are empty because "Fehler" has no further fields, and the text converted is
    // therefore empty.
    EXPECT_EQ(r.Last().Msg, QStringLiteral("'' ist kein gültiger Integerwert."));
    d2.List1->setCurrentRow(2);
    // The next readable line is taken over as usual: "Zwei" has 3 columns.
    EXPECT_EQ(PrintChoices().LabelColumns, 3);
}

// A format with 0 columns is refused twice, on being chosen and again at OK. In both cases the
// choices made before must stay as they were.
TEST_F(DialogFixture, LabelFormatWithoutColumnsOrRowsIsRefusedWhenChosenAndAtOk)
{
    TIniFile ini(IniFileName);
    ini.WriteInteger(QStringLiteral("Labels"), QStringLiteral("NrOf"), 2);
    ini.WriteString(QStringLiteral("Labels"), QStringLiteral("Label1"), QStringLiteral("Gut|3|8|70|37|0|0|1|1|Arial|7|Arial|9|"));
    ini.WriteString(QStringLiteral("Labels"), QStringLiteral("Label2"), QStringLiteral("Null|0|8|70|37|0|0|1|1|Arial|7|Arial|9|"));
    ini.UpdateFile();
    // A known kind, different from the label kind, shows whether the refused OK changes anything.
    PrintChoices().PrintKind = TelefonListeA4;
    Tf_Print d;
    PageButton(d, QStringLiteral("Etiketten"))->click();
    ScopedMsgResponder r;
    d.List1->setCurrentRow(1);
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_EQ(r.Last().Msg, IncompleteText);
    // 3 comes from "Gut", which was chosen when the page opened.
    EXPECT_EQ(PrintChoices().LabelColumns, 3); // the usable format's values stay
    d.bnOk->click();
    EXPECT_EQ(r.Calls().size(), 2u);
    // Neither accepted nor rejected: the dialog stays open for another choice, which the next
    // lines make.
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(PrintChoices().PrintKind, TelefonListeA4);
    d.List1->setCurrentRow(0);
    d.bnOk->click();
    EXPECT_EQ(PrintChoices().PrintKind, EttikettenUser);
}

TEST_F(DialogFixture, StoredPositionsPastTheListChooseTheFirstItem)
{
    // There are three default formats, so position 17 lies past the end, as does 40 in the lists.
    IniWriteInteger(QStringLiteral("Etiketten"), QStringLiteral("LastType"), 17);
    IniWriteInteger(QStringLiteral("Listen"), QStringLiteral("ItemIndex"), 40);
    // Opens the dialog directly on the label page, so the stored row is applied without a click on
    // a page button.
    IniWriteString(QStringLiteral("Drucken"), QStringLiteral("ActivePage"), QStringLiteral("Etiketten"));
    Tf_Print d;
    EXPECT_EQ(d.List1->currentRow(), 0);
    PageButton(d, QStringLiteral("Listen"))->click();
    EXPECT_EQ(d.List1->currentRow(), 0);
    EXPECT_EQ(d.edHeadLine->text(), QStringLiteral("Telefonliste A4"));
}

TEST_F(DialogFixture, DeletingLabelFormatsKeepsTheLastOne)
{
    Tf_Print d;
    PageButton(d, QStringLiteral("Etiketten"))->click();
    ASSERT_EQ(d.List1->count(), 3);
    QAction *del = d.pop_Et->findChild<QAction *>(QStringLiteral("Loeschen1"));
    ASSERT_NE(del, nullptr);
    d.List1->setCurrentRow(2);
    // Triggered twice with no row chosen in between: after the first deletion a remaining format
    // must be current, or the second would have nothing to delete.
    del->trigger();
    del->trigger();
    EXPECT_EQ(d.List1->count(), 1);
    // The count is written on deleting, and it has to follow the list, or missing lines would be
    // read as "Fehler" at the next opening.
    EXPECT_EQ(IniReadInteger(QStringLiteral("Labels"), QStringLiteral("NrOf"), 0), 1);
    ScopedMsgResponder r;
    del->trigger();
    // The last format stays, and the message is the only effect.
    EXPECT_EQ(d.List1->count(), 1);
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Es muß mindestens 1 Format erhalten bleiben"));
}

TEST_F(DialogFixture, PrinterComboAndEnvelopePaper)
{
    // Set before the dialog is created, which takes the printer to show from the shared settings.
    SharedPrintSettings().Printer = QStringLiteral("Testdrucker");
    Tf_Print d;
    EXPECT_EQ(d.cbPrinter->currentText(), QStringLiteral("Testdrucker"));
    EXPECT_TRUE(d.cbPrinter->isEnabled());
    // The answer stands in for the user: true means the panel was confirmed, and the function
    // makes the changes the user would have made there.
    backend->LayoutPanelAnswers.push_back({true, [](TPrintSettings &s) {
                                               s.Orientation = 0;
                                               // The panel works in points: 229 mm * 72 / 25.4 is
                                               // about 649.1 and 162 mm about 459.2.
                                               s.SetPaperSize(229 * 72 / 25.4, 162 * 72 / 25.4);
                                           }});
    PageButton(d, QStringLiteral("Umschlaege"))->click();
    d.bnBriefFormatClick();
    // Stored in tenths of a millimetre, so 229 mm becomes 2290, with the conversion from points
    // rounded back exactly.
    EXPECT_EQ(IniReadInteger(QStringLiteral("Umschlaege"), QStringLiteral("PageWidth"), 0), 2290);
    EXPECT_EQ(IniReadInteger(QStringLiteral("Umschlaege"), QStringLiteral("PageHeight"), 0), 1620);
    // false stands for a cancelled panel; the size stored before must remain.
    backend->LayoutPanelAnswers.push_back({false, {}});
    d.bnBriefFormatClick();
    EXPECT_EQ(IniReadInteger(QStringLiteral("Umschlaege"), QStringLiteral("PageWidth"), 0), 2290);
}

// "Einstellungen..." runs the print panel on the program's print settings. Printing into a file
// there, the panel proposes "Quillmap-Ausdruck.pdf" in the data folder, and the printer box then
// names the chosen file in place of a printer; a cancelled panel keeps it, and a printer chosen in
// the box prints on paper again.
TEST_F(DialogFixture, SettingsPrintingIntoAFileAreShownUntilAPrinterIsChosen)
{
    const TPrintSettings savedShared = SharedPrintSettings();
    const QString savedDataDir = DataDir;
    // Puts the global settings and the data folder back in its destructor, so that it also happens
    // when an assert ends the test early.
    struct Restore {
        TPrintSettings shared;
        QString dataDir;
        ~Restore()
        {
            SharedPrintSettings() = shared;
            DataDir = dataDir;
        }
    } restore{savedShared, savedDataDir};
    // Starts from fresh settings, so that no output file chosen elsewhere is taken for the
    // proposal.
    SharedPrintSettings() = TPrintSettings();
    SharedPrintSettings().Printer = QStringLiteral("Testdrucker");
    DataDir = dir.filePath(QStringLiteral("Daten"));
    ASSERT_TRUE(QDir().mkpath(DataDir));
    const QString file = dir.filePath(QStringLiteral("liste.pdf"));

    Tf_Print d;
    ASSERT_EQ(d.cbPrinter->currentText(), QStringLiteral("Testdrucker"));
    QString proposed;
    // Builds a confirmed panel that prints into Target. It notes the proposed name before
    // overwriting it. Target is captured by value, because the answer runs later, when the
    // parameter is gone; proposed lives as long as the test.
    const auto intoFile = [&](const QString &Target) {
        return TSpoolPrintBackend::TPanelAnswer{true, [&proposed, Target](TPrintSettings &s) {
                                                    proposed = s.OutputFile;
                                                    s.Disposition = TPrintDisposition::Save;
                                                    s.OutputFile = Target;
                                                }};
    };
    backend->PrintPanelAnswers.push_back(intoFile(file));
    d.bnPrinterOptions->click();
    EXPECT_EQ(proposed, DataDir + QStringLiteral("/Quillmap-Ausdruck.pdf"));
    EXPECT_TRUE(SharedPrintSettings().SavesToFile());
    EXPECT_EQ(SharedPrintSettings().OutputFile, file);
    // With no current item the combo box shows its placeholder text, which is how the file name
    // appears there without being an entry of the list.
    EXPECT_EQ(d.cbPrinter->currentIndex(), -1);
    EXPECT_EQ(d.cbPrinter->placeholderText(), QStringLiteral("PDF-Datei: liste.pdf"));

    // Cancelled: the file stays chosen; opened again, the panel proposes it.
    backend->PrintPanelAnswers.push_back({false, {}});
    d.bnPrinterOptions->click();
    EXPECT_EQ(SharedPrintSettings().OutputFile, file);
    EXPECT_TRUE(SharedPrintSettings().SavesToFile());
    backend->PrintPanelAnswers.push_back(intoFile(file));
    d.bnPrinterOptions->click();
    // The second proposal is the file chosen before, not the default name in the data folder
    // again.
    EXPECT_EQ(proposed, file);

    const int printer = d.cbPrinter->findText(QStringLiteral("Testdrucker"));
    ASSERT_GE(printer, 0);
    d.cbPrinter->setCurrentIndex(printer);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice by the user, so the
    // signal is sent by hand.
    emit d.cbPrinter->activated(printer);
    EXPECT_FALSE(SharedPrintSettings().SavesToFile());
    EXPECT_EQ(SharedPrintSettings().Printer, QStringLiteral("Testdrucker"));
    EXPECT_EQ(d.cbPrinter->currentText(), QStringLiteral("Testdrucker"));
}

namespace {

// Runs Fill on the label format dialog as soon as it is shown modally.
void OnFormatDialog(std::function<void(Tf_EtFormat &)> Fill)
{
    // Has to be set up before the action that opens the dialog, since that call returns only when
    // the dialog is closed. The timer fires in the dialog's own event loop and finds it as the
    // active modal widget.
    QTimer::singleShot(0, [Fill] {
        auto *d = qobject_cast<Tf_EtFormat *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        Fill(*d);
        // Closes a dialog that Fill left open; otherwise the call that opened it would never
        // return. A Fill that does not press OK therefore plays the cancelled case.
        if (d->isVisible())
            d->reject();
    });
}

// Gives nullptr for an unknown name, and the callers trigger the result unchecked.
QAction *EtAction(Tf_Print &d, const char *Name)
{
    return d.pop_Et->findChild<QAction *>(QString::fromLatin1(Name));
}

} // namespace

TEST_F(DialogFixture, NewAndEditedLabelFormatsAreCheckedAndSaved)
{
    Tf_Print d;
    PageButton(d, QStringLiteral("Etiketten"))->click();
    ScopedMsgResponder r;
    // The font offered depends on the fonts installed, so it is read from the dialog and put into
    // the expected lines.
    QString font;
    // Capturing by reference is possible because trigger returns only after the dialog has closed.
    OnFormatDialog([&](Tf_EtFormat &f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Neues Etikettenformat erstellen..."));
        f.edInfo->setText(QStringLiteral("Eigen"));
        f.edUserSpalten->setText(QStringLiteral("0"));
        f.edUserZeilen->setText(QStringLiteral("8"));
        f.edUserBreite->setText(QStringLiteral("70"));
        f.edUserHoehe->setText(QStringLiteral("37"));
        f.BitBtn1->click(); // no columns: refused
        ASSERT_EQ(r.Calls().size(), 1u);
        EXPECT_EQ(r.Last().Msg, IncompleteText);
        EXPECT_EQ(r.Last().BoxCaption, IncompleteTitle);
        // Corrects the columns and spoils another field, so that the second refusal is due to the
        // empty edit alone.
        f.edUserSpalten->setText(QStringLiteral("3"));
        f.edCorTop->clear();
        f.BitBtn1->click(); // an empty edit: refused
        EXPECT_EQ(r.Calls().size(), 2u);
        f.edCorTop->setText(QStringLiteral("0,5"));
        font = f.cbSender->currentText();
        f.BitBtn1->click();
        // Still two messages: the third press was accepted, with the decimal comma in "0,5".
        EXPECT_EQ(r.Calls().size(), 2u);
    });
    EtAction(d, "Neu1")->trigger();
    // The line keeps numbers as typed, with the comma: 3 columns, 8 rows, 70 by 37 mm, correction
    // 0,5, start at 1 and 1, then each font with its size.
    const QString added = QStringLiteral("Eigen|3|8|70|37|0|0,5|1|1|") + font + QStringLiteral("|7|") + font +
                          QStringLiteral("|9|");
    ASSERT_NE(d.List1->currentItem(), nullptr);
    EXPECT_EQ(d.List1->currentItem()->text(), added);
    // The three default formats and the new one.
    EXPECT_EQ(IniReadInteger(QStringLiteral("Labels"), QStringLiteral("NrOf"), 0), 4);
    EXPECT_EQ(PrintChoices().LabelColumns, 3);
    // The text "0,5" of the line becomes the number 0.5 for printing.
    EXPECT_DOUBLE_EQ(PrintChoices().LabelCorrTop, 0.5);

    OnFormatDialog([&](Tf_EtFormat &f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Etikettenformat bearbeiten..."));
        EXPECT_EQ(f.edUserBreite->text(), QStringLiteral("70"));
        f.edUserBreite->setText(QStringLiteral("breit"));
        f.BitBtn1->click();
        // The message names the text that could not be converted, and the dialog stays open so
        // that the width can be corrected.
        EXPECT_EQ(r.Last().Msg, QStringLiteral("'breit' ist kein gültiger Gleitkommawert."));
        f.edUserBreite->setText(QStringLiteral("72,5"));
        f.BitBtn1->click();
    });
    EtAction(d, "Bearbeiten1")->trigger();
    // The edited line goes on after the last size with an empty field and two fields of 10, which
    // the newly made line does not have.
    const QString edited = QStringLiteral("Eigen|3|8|72,5|37|0|0,5|1|1|") + font + QStringLiteral("|7|") + font +
                           QStringLiteral("|9||10|10");
    EXPECT_EQ(d.List1->currentItem()->text(), edited);
    // Still four: the edited line replaces the old one and is not added to the list.
    EXPECT_EQ(d.List1->count(), 4);
    EXPECT_DOUBLE_EQ(PrintChoices().LabelWidthMM, 72.5);

    // Cancelled: nothing changes.
    OnFormatDialog([](Tf_EtFormat &f) { f.edInfo->setText(QStringLiteral("Anders")); });
    // The function above changes the name but does not press OK, so OnFormatDialog rejects the
    // dialog.
    EtAction(d, "Bearbeiten1")->trigger();
    EXPECT_EQ(d.List1->currentItem()->text(), edited);
}

TEST_F(DialogFixture, EnvelopesPrintInTheFamilyTheirFontNameIsDrawnIn)
{
    // "Arial", the general font and the envelope's default, is met by Liberation Sans here (a
    // package the build installs); every printout draws it in that family.
    const QString arial = DrawnFontFamily(QStringLiteral("Arial"));
    // The later comparisons rest on this: if another family stood in for "Arial", they would fail
    // for a reason that has nothing to do with the dialog.
    ASSERT_EQ(arial, QStringLiteral("Liberation Sans"));
    Preview().PageWidthMM = 220;
    Preview().PageHeightMM = 110;
    // One address gives three lines: the name, the street, and the postcode with the town.
    SetAddresses({{{"Name", "Adler"}, {"Strasse", "Ring 2"}, {"PLZ", "24103"}, {"Ort", "Kiel"}}});

    struct Case {
        const char *stored; // [Umschlaege] "Schriftart", nullptr: none stored
        QString shown;      // the family the dialog shows, stores at OK and the envelope is drawn in
    } cases[] = {
        {nullptr, arial},
        {"Arial", arial},
        {"DejaVu Serif", QStringLiteral("DejaVu Serif")},
        {"Nicht Installiert Sans", DrawnFontFamily(QStringLiteral("Nicht Installiert Sans"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "none stored");
        // OK stores the family in the file, so without this the case with nothing stored could
        // read a font left from before.
        QFile::remove(IniFileName);
        if (c.stored)
            IniWriteString(QStringLiteral("Umschlaege"), QStringLiteral("Schriftart"), QString::fromUtf8(c.stored));
        Tf_Print d;
        PageButton(d, QStringLiteral("Umschlaege"))->click();
        // The box shows the family really drawn, not the name stored: "Arial" appears as
        // Liberation Sans.
        EXPECT_EQ(d.cbEnvFont->currentText(), c.shown);
        d.mZusatz->setPlainText(QStringLiteral("Kd-Nr. 4711"));
        d.bnOk->click();
        ASSERT_EQ(d.result(), QDialog::Accepted);
        // OK stores the family shown, so a stored "Arial" is replaced by Liberation Sans.
        EXPECT_EQ(IniReadString(QStringLiteral("Umschlaege"), QStringLiteral("Schriftart"), QString()), c.shown);

        // What the envelope renderer draws: every line in that family.
        FillPrintList(Alle, 1);
        ASSERT_EQ(CountPages(Envelope), 1);
        const auto ops = RecordPage(Envelope, 1);
        int texts = 0;
        for (const auto &op : ops)
            if (op.kind == TPrintCanvas::TOp::Text) {
                ++texts;
                EXPECT_EQ(op.drawnFamily, c.shown) << qPrintable(op.text);
            }
        // Three address lines and the extra line "Kd-Nr. 4711". Without the count, a page with no
        // text would pass the loop above.
        EXPECT_GE(texts, 4);
    }

    // A list printout draws its "Arial" in the same family as the envelope.
    PrintChoices().ListLayout.FontName = QStringLiteral("Arial");
    ASSERT_EQ(CountPages(TelefonListeA4), 1);
    const auto list = RecordPage(TelefonListeA4, 1);
    // The first text of the page stands for the list here; the envelope loop above compared every
    // one.
    const auto text = std::find_if(list.begin(), list.end(), [](const auto &op) { return op.kind == TPrintCanvas::TOp::Text; });
    ASSERT_NE(text, list.end());
    EXPECT_EQ(text->drawnFamily, arial);

    // "Kd-Nr." is drawn as written: each character by its own glyph of the font, nothing joined
    // into a sign such as "№" (in a font that has that sign: PrintSheets.EveryPrintoutDraws...).
    const auto ops = RecordPage(Envelope, 1);
    const TPrintCanvas::TOp *extra = FindText(ops, QStringLiteral("Kd-Nr. 4711"));
    // Needed before the next line, which dereferences the pointer.
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(ExpectDrawnAsTyped({*extra}, extra->drawnFamily), 1);
}
