// The user's own list layouts: the table renderer (columns, numbering, ruling, index letters by
// the first column, page breaking), cutting texts to a column, the layout dialog (width display,
// adding and removing columns, what OK refuses and writes) and the renumbering after a delete.
#include "test_print_support.h"

#include "f_layout.h"
#include "f_print.h"
#include "print_userlists.h"
#include "qlm_error.h"
#include "tw_inifile.h"
#include "tw_msgdlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

using namespace prtest;
using Op = TPrintCanvas::TOp;

namespace {

// A user list on A4 portrait with the given columns; no register, no letter blocks.
void UserListSetup(const QString &Fields, const QString &Widths)
{
    // The reset comes first, since it would otherwise wipe the settings made below. It also keeps
    // one case's choices from reaching the next, because the choices and the preview are shared by
    // all tests.
    ResetPrintState();
    TListLayout &L = PrintChoices().ListLayout;
    L.IndexOnPage = false;
    L.IndexRight = false;
    PrintChoices().PrintHeadLine = QStringLiteral("Meine Liste");
    // Fields, names and widths are parallel lists in which each entry ends with "@". The names
    // repeat the fields, so a column's printed title equals its field name. Widths are in
    // millimetres, while the canvas counts tenths: a width of 50 moves the next column by 500.
    Preview().UsrFields = Fields;
    Preview().UsrFieldNames = Fields;
    Preview().UsrFieldWidth = Widths;
}

// The result points into Ops and is null when the text was not drawn, so Ops must outlive the
// pointer.
const Op *TextAt(const std::vector<Op> &Ops, const QString &Text)
{
    return FindText(Ops, Text);
}

// Sorts the ruled lines by direction: a line whose left and right edge coincide is vertical, and
// the rest count as horizontal. The pointers keep the drawing order, which lets a caller check
// columns from left to right. They point into Ops and are valid as long as it is.
std::vector<const Op *> Lines(const std::vector<Op> &Ops, bool Vertical)
{
    std::vector<const Op *> v;
    for (const Op &op : Ops)
        if (op.kind == Op::Line && (op.r.left() == op.r.right()) == Vertical)
            v.push_back(&op);
    return v;
}

} // namespace

TEST(UserLists, ColumnsNumberingAndRulingLines)
{
    struct Case {
        bool Numbering, VertLines, HorzLines;
        int X0;     // left edge of the table
        int Indent; // texts start this far right of their column edge
    };
    // 100 is the left margin of 10 mm in tenths of a millimetre. Each case is set up from a fresh
    // state, so its three switches are independent of the case before.
    const Case cases[] = {
        {false, false, false, 100, 0},
        {true, false, false, 200, 0}, // the numbering column of 10 mm comes first
        {false, true, true, 100, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "numbering " << c.Numbering << " vertical " << c.VertLines);
        UserListSetup(QStringLiteral("Name@Ort@"), QStringLiteral("50@30@"));
        TListLayout &L = PrintChoices().ListLayout;
        L.IndexNumering = c.Numbering;
        L.PrintVertLine = c.VertLines;
        L.PrintHorzLine = c.HorzLines;
        SetAddresses({{{"Name", "Adler"}, {"Ort", "Bonn"}}, {{"Name", "Berg"}, {"Ort", "Celle"}}});
        // The list is filled after the addresses are set, and the pages are counted before one is
        // recorded. The other printing tests keep this order too.
        FillPrintList(Alle, 1);
        ASSERT_EQ(CountPages(AnwenderListe), 1);
        const auto ops = RecordPage(AnwenderListe, 1);

        const Op *title = TextAt(ops, QStringLiteral("Ort"));
        ASSERT_NE(title, nullptr);
        // The second column starts after the first one's 50 mm: 100 + 500 = 600 in the plain case,
        // 700 with numbering, 603 with vertical lines.
        EXPECT_EQ(title->r.x(), c.X0 + 500 + c.Indent);
        const Op *adler = TextAt(ops, QStringLiteral("Adler"));
        const Op *celle = TextAt(ops, QStringLiteral("Celle"));
        ASSERT_NE(adler, nullptr);
        ASSERT_NE(celle, nullptr);
        EXPECT_EQ(adler->r.x(), c.X0 + c.Indent);
        EXPECT_EQ(celle->r.x(), c.X0 + 500 + c.Indent);
        // Rows: a line and a half apart (40 units on A4 at 10 points: 40 + 20).
        const Op *berg = TextAt(ops, QStringLiteral("Berg"));
        ASSERT_NE(berg, nullptr);
        EXPECT_EQ(berg->r.y() - adler->r.y(), 60);
        // The headline starts at the table edge without the indent: at 100 in the third case,
        // where the cell texts start at 103.
        EXPECT_EQ(TextAt(ops, QStringLiteral("Meine Liste, Ausdruck vom 01.02.2026, 10:00"))->r.x(), c.X0);

        // A row number is drawn with two blanks behind it, so the searched text has them as well.
        const Op *number = TextAt(ops, QStringLiteral("2  "));
        if (c.Numbering) {
            ASSERT_NE(number, nullptr);
            EXPECT_EQ(number->r.y(), berg->r.y());
            // QRect::right() is the last unit inside the rectangle, so adding 1 gives the edge
            // itself. One unit of rounding is allowed.
            EXPECT_NEAR(number->r.right() + 1, c.X0, 1) << "row numbers end at the table's left edge";
        } else {
            EXPECT_EQ(number, nullptr);
        }
        // Vertical lines: one at each column edge and one at the right edge of the print width.
        const auto vertical = Lines(ops, true);
        if (c.VertLines) {
            // In this case the lines stand at 100, 600 and 2000. The last one follows the print
            // width (2100 less a margin of 100) and not the columns, which end at 900.
            ASSERT_EQ(vertical.size(), 3u);
            EXPECT_EQ(vertical[0]->r.left(), c.X0);
            EXPECT_EQ(vertical[1]->r.left(), c.X0 + 500);
            EXPECT_EQ(vertical[2]->r.left(), c.X0 + 1900);
        } else {
            EXPECT_TRUE(vertical.empty());
        }
        // Horizontal: head rule, title rule, foot rule, and one between the two rows.
        EXPECT_EQ(Lines(ops, false).size(), c.HorzLines ? 4u : 3u);
    }
}

TEST(UserLists, TextsAreCutToTheirColumnWithDots)
{
    UserListSetup(QStringLiteral("Name@Info@"), QStringLiteral("20@1@"));
    PrintChoices().ListLayout.PrintVertLine = true;
    const QString longName = QStringLiteral("Abcdefghijklmnopqrstuvwxyz Abcdefghijklmnopqrstuvwxyz");
    SetAddresses({{{"Name", longName}, {"Info", "Notiz"}}});
    FillPrintList(Alle, 1);
    CountPages(AnwenderListe);
    const auto ops = RecordPage(AnwenderListe, 1);
    TPrintCanvas measure;
    // Text width depends on the font height, so this canvas must use the height of the printed
    // rows; otherwise the limits checked below would not apply to the recorded texts.
    measure.SetFontHeight(32);
    bool cut = false;
    for (const Op &op : ops)
        if (op.kind == Op::Text && op.text.startsWith(QStringLiteral("Abc"))) {
            cut = true;
            EXPECT_TRUE(op.text.endsWith(QStringLiteral("..."))) << qPrintable(op.text);
            EXPECT_LE(measure.TextWidth(op.text), 200 - 6) << "cut 0.6 mm earlier with vertical lines";
            // One more character would not have fitted.
            const QString longer = longName.left(op.text.size() - 3 + 1) + QStringLiteral("...");
            // The cut text holds n characters, three of them dots, so n - 3 were kept and the
            // longer candidate takes n - 2. If that one fitted too, the cut would have come too
            // early.
            EXPECT_GT(measure.TextWidth(longer), 200 - 6);
        }
    // Without this flag the loop would pass silently if no text starting with "Abc" had been
    // drawn.
    EXPECT_TRUE(cut);
    // A column of 1 mm is narrower than the dots: they stand for the whole value.
    EXPECT_NE(TextAt(ops, QStringLiteral("...")), nullptr);
}

TEST(UserLists, FitTextEdgeCases)
{
    TPrintCanvas c;
    c.SetFontHeight(32);
    const int dots = c.TextWidth(QStringLiteral("..."));
    EXPECT_EQ(FitText(QStringLiteral("Kurz"), 1000, c), QStringLiteral("Kurz"));
    // An empty text stays empty even at width 0; the dots stand for a value that was cut, not for
    // a missing one.
    EXPECT_EQ(FitText(QString(), 0, c), QString());
    // Below the width of the dots the result is wider than the space given. The limit therefore
    // holds from that width upwards, which is where the loop below begins.
    EXPECT_EQ(FitText(QStringLiteral("Breit"), dots - 1, c), QStringLiteral("..."));
    EXPECT_EQ(FitText(QStringLiteral("Breit"), 0, c), QStringLiteral("..."));

    // Never between the halves of a surrogate pair: try every width around the pair.
    const QString emoji = QString::fromUtf8("ab\xF0\x9F\x98\x80\xF0\x9F\x98\x80xyz");
    // The upper bound excludes the full width, so the text is cut on every pass and the last three
    // characters of each result are the dots.
    for (int w = dots; w < c.TextWidth(emoji); ++w) {
        const QString r = FitText(emoji, w, c);
        const QString kept = r.chopped(3);
        // A kept part ending in a high surrogate would have lost the second half of its character.
        ASSERT_TRUE(kept.isEmpty() || !kept.back().isHighSurrogate()) << w;
        ASSERT_LE(c.TextWidth(r), w);
    }

    // A megabyte of text keeps the longest prefix that fits with the dots.
    const QString huge(1 << 20, QLatin1Char('m'));
    const QString r = FitText(huge, 500, c);
    ASSERT_TRUE(r.endsWith(QStringLiteral("...")));
    EXPECT_LE(c.TextWidth(r), 500);
    // Putting one more letter before the dots must exceed the limit, which shows that the kept
    // prefix is the longest possible and not just a short one that fits.
    EXPECT_GT(c.TextWidth(r.chopped(3) + QStringLiteral("m...")), 500);
}

TEST(UserLists, RegisterFollowsTheFirstColumnAndPagesBreakAtNewLetters)
{
    // The town is the first column and the names begin with Z, Y and X, so a register built from
    // the name would show other letters than A and B.
    UserListSetup(QStringLiteral("Ort@Name@"), QStringLiteral("40@40@"));
    TListLayout &L = PrintChoices().ListLayout;
    L.IndexRight = true;
    L.IndexOnPage = true;
    L.IndexNewPage = true;
    SetAddresses({{{"Name", "Zander"}, {"Ort", "Aachen"}},
                  {{"Name", "Yilmaz"}, {"Ort", "Augsburg"}},
                  {{"Name", "Xaver"}, {"Ort", "Bremen"}}});
    FillPrintList(Alle, 1);
    // A new letter after the first row starts a new page: A, A | B.
    ASSERT_EQ(CountPages(AnwenderListe), 2);
    // Rows count from 1: Aachen and Augsburg fill page 1, and Bremen is row 3 at the top of page
    // 2.
    EXPECT_EQ(Preview().PageStart[2], 3);
    EXPECT_EQ(Preview().PageIndexLetters, QStringLiteral("AB"));
    const auto ops = RecordPage(AnwenderListe, 1);
    // The register marks the town's letter, not the name's.
    QStringList marked;
    // Register letters are recognised by their position, 5 mm from the right edge of a page 2100
    // units wide.
    for (const Op &op : ops)
        if (op.kind == Op::Text && op.r.x() == 2100 - 50)
            marked << op.text;
    EXPECT_EQ(marked, QStringList{QStringLiteral("A")});
    // The letter block is drawn with a blank on either side, which tells it apart from the bare
    // "A" of the register.
    EXPECT_NE(TextAt(ops, QStringLiteral(" A ")), nullptr) << "letter block";
}

TEST(UserLists, EveryPageTakesARowAndBadWidthsStopThePrintout)
{
    // Margins so large that the body has no room: each page still takes one row, so the
    // printout ends instead of repeating the same empty page.
    UserListSetup(QStringLiteral("Name@"), QStringLiteral("50@"));
    TListLayout &L = PrintChoices().ListLayout;
    // Two margins of 140 mm leave 17 mm of the 297 mm page, or 170 units. The six lines of 40
    // units taken off the body below already need 240.
    L.Top = 140;
    L.Bottom = 140;
    L.IndexOnPage = true;
    SetAddresses(NumberedAddresses(4));
    FillPrintList(Alle, 1);
    // Four addresses at one row a page make four pages, so page 4 starts with row 4.
    EXPECT_EQ(CountPages(AnwenderListe), 4);
    EXPECT_EQ(Preview().PageStart[4], 4);

    // A normal page: 43 rows fill the body of A4 (2770 - 6 x 40 units at 60 units a row).
    UserListSetup(QStringLiteral("Name@"), QStringLiteral("50@"));
    SetAddresses(NumberedAddresses(100));
    FillPrintList(Alle, 1);
    // 43 + 43 + 14 rows make 100, hence three pages, the second starting with row 44.
    EXPECT_EQ(CountPages(AnwenderListe), 3);
    EXPECT_EQ(Preview().PageStart[2], 44);

    // An empty column list prints head, rules and foot only.
    UserListSetup(QString(), QString());
    Preview().UsrFieldNames.clear();
    SetAddresses(NumberedAddresses(2));
    FillPrintList(Alle, 1);
    CountPages(AnwenderListe);
    // The recorded page is a temporary that is gone after this statement, so the pointer is
    // compared with null and not followed.
    EXPECT_NE(TextAt(RecordPage(AnwenderListe, 1), QStringLiteral("Seite 1")), nullptr);

    UserListSetup(QStringLiteral("Name@"), QStringLiteral("breit@"));
    SetAddresses(NumberedAddresses(2));
    FillPrintList(Alle, 1);
    try {
        CountPages(AnwenderListe);
        // ADD_FAILURE lets the test run on, where FAIL would return and skip the reset of the
        // counting flag at the end.
        ADD_FAILURE() << "a width that is no number must not print";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("'breit'"))) << qPrintable(e.Message());
    }
    // The exception leaves the count halfway, so the flag is cleared by hand and cannot carry over
    // into a later test.
    Preview().CountingPass = false;
}

// ---------------------------------------------------------------- the layout dialog
namespace {

// Gives each dialog test an absent ini file, three addresses and three captions for the free
// fields. The captions live in the session shared by all tests, so they are cleared again
// afterwards.
struct LayoutFixture : ::testing::Test {
    void SetUp() override
    {
        ResetPrintState();
        QFile::remove(IniFileName);
        SetAddresses(NumberedAddresses(3));
        // Each caption ends with "#" and belongs to the free field of the same number: the third,
        // Umsatz, names Feld3, while Feld5 has none.
        Session().FieldCaptions = QStringLiteral("Kunde#Branche#Umsatz#");
    }
    void TearDown() override { Session().FieldCaptions.clear(); }
};

// A dialog for the user layout Section, shown as the print dialog shows it for a new layout.
std::unique_ptr<Tf_Layout> NewLayoutDialog(const QString &Section)
{
    // Section and layout are set before FormShow, which is called directly. The dialog is not
    // really on screen, so clicks and edits work without a modal loop.
    auto d = std::make_unique<Tf_Layout>();
    d->Section = Section;
    TListLayout fresh;
    d->SetLayout(fresh);
    d->FormShow();
    return d;
}

// Writes row 2 of the grid, the widths; row 0 holds the field and row 1 the title. There must not
// be more widths than columns, as item() gives null for a missing cell.
void SetWidths(Tf_Layout &D, const QStringList &Widths)
{
    for (int i = 0; i < Widths.size(); ++i)
        D.sgListFields->item(2, i)->setText(Widths.at(i));
}

// Searches by the field name stored with the entry, because the visible text can carry a caption,
// as in "Feld3 (Umsatz)". Gives -1 when the field is not offered.
int ComboIndexOf(QComboBox *Combo, const QString &Field)
{
    return Combo->findData(Field);
}

} // namespace

TEST_F(LayoutFixture, WidthDisplayFollowsPaperMarginsColumnsAndNumbering)
{
    auto d = NewLayoutDialog(QStringLiteral("UsrListen0"));
    ASSERT_EQ(d->sgListFields->columnCount(), 3);
    EXPECT_EQ(d->ColumnList(0), QStringLiteral("Name@Vorname@Telefon1@"));
    SetWidths(*d, {QStringLiteral("50"), QStringLiteral("50"), QStringLiteral("20")});
    // Columns of 50 + 50 + 20 mm make 120. The rest of 71 means that 19 mm of the 210 mm sheet go
    // to the two margins.
    EXPECT_EQ(d->lbWidth->text(), QStringLiteral("Textbreite: 120 mm,  Rest: 71 mm"));
    d->CbNumering->setChecked(true);
    // The numbering column takes 10 mm from the rest but does not count as text width.
    EXPECT_EQ(d->lbWidth->text(), QStringLiteral("Textbreite: 120 mm,  Rest: 61 mm"));
    d->cbOrientation->setCurrentText(QStringLiteral("Quer"));
    d->edLeft->setText(QStringLiteral("x")); // not a number: counted as 10
    // Landscape is 297 mm wide: less 10 for the unreadable left margin, 10 for the right one, 10
    // for the numbering and 120 for the columns leaves 147.
    EXPECT_EQ(d->lbWidth->text(), QStringLiteral("Textbreite: 120 mm,  Rest: 147 mm"));
    // isHidden() is asked because isVisible() is false for every child of a dialog that is not
    // shown.
    EXPECT_FALSE(d->CbNumering->isHidden());
    EXPECT_EQ(d->lbIndexBuchstaben->text(), QStringLiteral("Indexbuchstaben / Numerierung"));
}

TEST_F(LayoutFixture, AddingAndRemovingColumns)
{
    auto d = NewLayoutDialog(QStringLiteral("UsrListen0"));
    // The chosen fields are not offered again; time stamps and linked files never are.
    EXPECT_LT(ComboIndexOf(d->cbFields, QStringLiteral("Vorname")), 0);
    EXPECT_LT(ComboIndexOf(d->cbFields, QStringLiteral("PicturePath")), 0);
    const int feld3 = ComboIndexOf(d->cbFields, QStringLiteral("Feld3"));
    ASSERT_GE(feld3, 0);
    EXPECT_EQ(d->cbFields->itemText(feld3), QStringLiteral("Feld3 (Umsatz)"));

    struct Case {
        QString Field, Title;
    };
    for (const Case &c : {Case{QStringLiteral("Feld3"), QStringLiteral("Umsatz")},
                          Case{QStringLiteral("Feld5"), QString()}, // the file names no fifth field
                          Case{QStringLiteral("Ort"), QStringLiteral("Ort")}}) {
        d->cbFields->setCurrentIndex(ComboIndexOf(d->cbFields, c.Field));
        d->sbAdd->click();
        const int col = d->sgListFields->columnCount() - 1;
        EXPECT_EQ(d->sgListFields->item(0, col)->text(), c.Field);
        EXPECT_EQ(d->sgListFields->item(1, col)->text(), c.Title);
        EXPECT_EQ(d->sgListFields->item(2, col)->text(), QStringLiteral("30"));
        EXPECT_LT(ComboIndexOf(d->cbFields, c.Field), 0);
    }
    // The missing title of Feld5 keeps its place as an empty entry between two "@". Dropping it
    // would shift the title of Ort onto the wrong column.
    EXPECT_EQ(d->ColumnList(1), QStringLiteral("Name@Vorname@Telefon1@Umsatz@@Ort@"));
    // Three columns of 50 mm and three of 30 mm make 240, which is 49 more than the 191 available.
    // Too wide a table is shown as a negative rest and the column is still added.
    EXPECT_EQ(d->lbWidth->text(), QStringLiteral("Textbreite: 240 mm,  Rest: -49 mm"));

    // Removing Vorname: the other columns keep their titles and widths, the field is offered again.
    d->sgListFields->setCurrentCell(1, 1);
    d->sbRemove->click();
    EXPECT_EQ(d->ColumnList(0), QStringLiteral("Name@Telefon1@Feld3@Feld5@Ort@"));
    EXPECT_EQ(d->ColumnList(1), QStringLiteral("Name@Telefon1@Umsatz@@Ort@"));
    EXPECT_EQ(d->ColumnList(2), QStringLiteral("50@50@30@30@30@"));
    EXPECT_GE(ComboIndexOf(d->cbFields, QStringLiteral("Vorname")), 0);
    // Down to one column, which stays.
    for (int i = 0; i < 5; ++i) {
        // Five clicks meet five columns. The first four each remove the leftmost one, and the
        // fifth finds Ort alone and changes nothing.
        d->sgListFields->setCurrentCell(0, 0);
        d->sbRemove->click();
    }
    EXPECT_EQ(d->ColumnList(0), QStringLiteral("Ort@"));
}

TEST_F(LayoutFixture, OkRefusesAnEmptyNameAndNonNumbersThenWritesTheSection)
{
    // Takes the message boxes and records them, so it must exist before the first click on OK.
    ScopedMsgResponder r;
    auto d = NewLayoutDialog(QStringLiteral("UsrListen0"));
    d->bnOk->click();
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Bitte vervollständigen Sie Ihre Angaben"));
    EXPECT_EQ(r.Last().BoxCaption, QStringLiteral("Unzureichende Angaben"));
    // The ini file is opened afresh for this check, so it sees what is on disk: a refused OK must
    // not leave a half-written section.
    EXPECT_FALSE(TIniFile(IniFileName).SectionExists(QStringLiteral("UsrListen0")));

    d->edDescr->setText(QStringLiteral("Kunden"));
    // Margins are whole numbers, so a decimal comma is refused, and the message quotes the text
    // that was typed.
    d->edTop->setText(QStringLiteral("1,5"));
    d->bnOk->click();
    EXPECT_TRUE(r.Last().Msg.contains(QStringLiteral("'1,5'"))) << qPrintable(r.Last().Msg);
    d->edTop->setText(QStringLiteral("15"));
    d->sgListFields->item(2, 1)->setText(QStringLiteral("viel"));
    d->bnOk->click();
    EXPECT_TRUE(r.Last().Msg.contains(QStringLiteral("'viel'"))) << qPrintable(r.Last().Msg);
    // Each refused OK gives exactly one message: for the name, the margin and the column width.
    EXPECT_EQ(r.Calls().size(), 3u);
    EXPECT_FALSE(TIniFile(IniFileName).SectionExists(QStringLiteral("UsrListen0")));

    d->sgListFields->item(2, 1)->setText(QStringLiteral("40"));
    d->cbVertLine->setChecked(true);
    d->cbPaperSize->setCurrentText(QStringLiteral("DIN A5"));
    d->bnOk->click();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    const TIniFile ini(IniFileName);
    const QString s = QStringLiteral("UsrListen0");
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("Bezeichnung"), QString()), QStringLiteral("Kunden"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("Fields"), QString()), QStringLiteral("Name@Vorname@Telefon1@"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("FieldWidth"), QString()), QStringLiteral("50@40@50@"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("PaperSize"), QString()), QStringLiteral("DIN A5"));
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("Top"), 0), 15);
    EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("PrintVertLine"), false));
    // This switch and the font size were not touched in the dialog, so OK writes the unchanged
    // settings too.
    EXPECT_TRUE(ini.ReadBool(s, QStringLiteral("IndexOnPage"), false));
    EXPECT_EQ(ini.ReadInteger(s, QStringLiteral("FontSize"), 0), 10);
    // OK also hands the layout to the print choices, so a printout need not read it back from the
    // ini file.
    EXPECT_EQ(PrintChoices().ListLayout.Top, 15);
}

TEST_F(LayoutFixture, StandardListsHideTheUserPagesAndWriteNoColumns)
{
    auto d = std::make_unique<Tf_Layout>();
    d->Section = QStringLiteral("StdListen3");
    d->SetLayout(TListLayout());
    // Set before FormShow, so the pages for user lists are already hidden when the dialog chooses
    // its first tab.
    d->SetStandardList(true);
    d->FormShow();
    EXPECT_FALSE(d->IsTabShown(d->tsFields));
    EXPECT_FALSE(d->IsTabShown(d->tsGlobal));
    EXPECT_EQ(d->pcLayout->currentWidget(), d->tsPage);
    EXPECT_FALSE(d->cbPaperSize->isEnabled());
    EXPECT_FALSE(d->edLeft->isEnabled());
    d->bnOk->click(); // no name needed
    EXPECT_EQ(d->result(), QDialog::Accepted);
    const TIniFile ini(IniFileName);
    // The title was left empty, so the test asks whether the key exists; reading its value could
    // not tell an empty entry from a missing one.
    EXPECT_TRUE(ini.ValueExists(QStringLiteral("StdListen3"), QStringLiteral("Title")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("StdListen3"), QStringLiteral("Fields")));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("StdListen3"), QStringLiteral("PaperSize")));
}

TEST_F(LayoutFixture, DeletingALayoutRenumbersTheOthersAndTouchesNothingElse)
{
    {
        QFile f(IniFileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Other sections stand between the user layouts, so a careless renumbering would disturb
        // them. The title "a=b" checks that a value containing an equals sign survives the move.
        f.write("[Optionen]\nA=1\n[UsrListen0]\nBezeichnung=Eins\nFields=Name@\n[Listen]\nItemIndex=2\n"
                "[UsrListen1]\nBezeichnung=Zwei\n[UsrListen2]\nBezeichnung=Drei\nFieldWidth=7@8@\n"
                "Title=a=b\n[StdListen1]\nLeft=20\n");
    }
    // Keeps the former contents for comparison. It has to be created before the delete, since it
    // is read after the file has changed.
    const TIniFile before(IniFileName);
    DeleteUserLayout(QStringLiteral("UsrListen1"));
    const TIniFile ini(IniFileName);
    EXPECT_EQ(UserLayoutNames(), (QStringList{QStringLiteral("Eins"), QStringLiteral("Drei")}));
    // The third layout moves down to number 1 with all its values, so the numbers stay without a
    // gap and the old last section must be gone.
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("UsrListen2")));
    QStringList values, formerValues;
    ini.ReadSectionValues(QStringLiteral("UsrListen1"), values);
    before.ReadSectionValues(QStringLiteral("UsrListen2"), formerValues);
    EXPECT_EQ(values, formerValues);
    for (const char *s : {"Optionen", "UsrListen0", "Listen", "StdListen1"}) {
        QStringList now, then;
        ini.ReadSectionValues(QString::fromLatin1(s), now);
        before.ReadSectionValues(QString::fromLatin1(s), then);
        EXPECT_EQ(now, then) << s;
    }
}

TEST_F(LayoutFixture, PrintDialogMakesEditsAndDeletesUserLayouts)
{
    ScopedMsgResponder r;
    Tf_Print d;
    d.sbListen->click();
    d.pc1->setCurrentIndex(1);
    ASSERT_EQ(d.List1->count(), 0);
    // The menu actions are found by object name, so renaming one breaks this test at run time and
    // not when it is compiled.
    auto action = [&d](const char *Name) { return d.pop_Listen->findChild<QAction *>(QString::fromLatin1(Name)); };
    // Triggering an action opens a modal dialog and does not return until that closes. The work on
    // the dialog is therefore queued beforehand and runs inside its event loop. Fill is copied
    // into the timer because the call that queued it has ended by then. A dialog still open
    // afterwards is rejected, or the test would hang.
    auto onLayout = [](std::function<void(Tf_Layout &)> Fill) {
        QTimer::singleShot(0, [Fill] {
            auto *l = qobject_cast<Tf_Layout *>(QApplication::activeModalWidget());
            ASSERT_NE(l, nullptr);
            Fill(*l);
            if (l->isVisible())
                l->reject();
        });
    };
    for (const char *name : {"Erste", "Zweite"}) {
        onLayout([name](Tf_Layout &l) {
            // Both new layouts are announced with the same text; the number in it does not count
            // up for the second one.
            EXPECT_EQ(l.lbInfo->text(), QStringLiteral("Neues Layout1"));
            EXPECT_EQ(l.pcLayout->currentWidget(), l.tsGlobal);
            l.edDescr->setText(QString::fromLatin1(name));
            l.bnOk->click();
        });
        action("ListNew")->trigger();
    }
    ASSERT_EQ(d.List1->count(), 2);
    EXPECT_EQ(d.List1->currentRow(), 1);
    // The new layout becomes the current choice. Section numbers start at 0, so the second layout
    // is UsrListen1.
    EXPECT_EQ(PrintChoices().ListLayout.Section, QStringLiteral("UsrListen1"));

    onLayout([](Tf_Layout &l) {
        EXPECT_EQ(l.lbInfo->text(), QStringLiteral("Einstellungen für: Zweite"));
        EXPECT_EQ(l.edDescr->text(), QStringLiteral("Zweite"));
        l.edDescr->setText(QStringLiteral("Umbenannt"));
        l.edTitle->setText(QStringLiteral("Kopf"));
        l.bnOk->click();
    });
    action("ListEdit")->trigger();
    EXPECT_EQ(d.List1->item(1)->text(), QStringLiteral("Umbenannt"));
    // The edited title also reaches the headline field of the print dialog at once, as this layout
    // is the selected one.
    EXPECT_EQ(d.edHeadLine->text(), QStringLiteral("Kopf"));

    d.List1->setCurrentRow(0);
    // The answer is queued before the action, because the question is asked while the action runs.
    // After No both layouts must still be there.
    r.Queue(IDNO);
    action("ListDelete")->trigger();
    EXPECT_EQ(d.List1->count(), 2);
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Soll dieses Layout tatsächlich gelöscht werden?"));
    r.Queue(IDYES);
    action("ListDelete")->trigger();
    ASSERT_EQ(d.List1->count(), 1);
    EXPECT_EQ(d.List1->item(0)->text(), QStringLiteral("Umbenannt"));
    // The renamed layout was UsrListen1. Finding its title under UsrListen0 shows that its
    // settings moved in the file and not just its name in the list.
    EXPECT_EQ(IniReadString(QStringLiteral("UsrListen0"), QStringLiteral("Title"), QString()), QStringLiteral("Kopf"));

    // OK on the user tab chooses the user list.
    d.bnOkClick();
    EXPECT_EQ(PrintChoices().PrintKind, AnwenderListe);
}
