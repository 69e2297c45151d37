// The list renderers on small fixtures: page breaking (PageStart, PageIndexLetters, page counts),
// entry texts, number lines, letter blocks and the register, dot leaders and birthday headings.
#include "test_print_support.h"

#include "qlm_error.h"

#include <gtest/gtest.h>

using namespace prtest;
using Op = TPrintCanvas::TOp;

namespace {

// Telephone list on A4 with the layout's default margins and the renderer's own line height
// (65 units): every entry with one number takes 65 + 32 units of the body of 2770 - 4 x 65.
void TelefonSetup(bool IndexOnPage, bool IndexNewPage, bool IndexRight)
{
    ResetPrintState();
    TListLayout &L = PrintChoices().ListLayout;
    L.FontSize = 0;
    L.IndexOnPage = IndexOnPage;
    L.IndexNewPage = IndexNewPage;
    L.IndexRight = IndexRight;
    PrintChoices().PrintHeadLine = QStringLiteral("Telefonliste A4");
}

int YOf(const std::vector<Op> &Ops, const QString &Text)
{
    const Op *op = FindText(Ops, Text);
    return op ? op->r.y() : -1;
}

} // namespace

TEST(PrintLists, TelefonListeBreaksPagesByUsedHeightAndStoresPageStarts)
{
    TelefonSetup(false, false, false);
    SetAddresses(NumberedAddresses(60));
    FillPrintList(Alle, 1);
    // 97 units per entry: the page ends after the entry that reaches 2510 units, the 26th.
    EXPECT_EQ(CountPages(TelefonListeA4), 3);
    EXPECT_EQ(Preview().PageStart[1], 1);
    EXPECT_EQ(Preview().PageStart[2], 27);
    EXPECT_EQ(Preview().PageStart[3], 53);
    EXPECT_EQ(Preview().CurPage, 1);
    EXPECT_FALSE(Preview().CountingPass);

    const auto ops = RecordPage(TelefonListeA4, 2);
    EXPECT_TRUE(StartsWithText(ops, QStringLiteral("Name0027")));
    EXPECT_FALSE(StartsWithText(ops, QStringLiteral("Name0026")));
    EXPECT_FALSE(StartsWithText(ops, QStringLiteral("Name0053")));
    EXPECT_NE(FindText(ops, QStringLiteral("Seite 2")), nullptr);
    EXPECT_NE(FindText(ops, QStringLiteral("Telefonliste A4, Ausdruck vom 01.02.2026, 10:00")), nullptr);
}

TEST(PrintLists, TelefonListeEntryTextAndNumberLines)
{
    TelefonSetup(false, false, false);
    SetAddresses({
        {{"Name", "Adler"}, {"Titel", "Dr."}, {"Handy2", "0170 2"}},                            // no first name: no title
        {{"Name", "Berg"}, {"Vorname", "Eva"}, {"Titel", "Prof."}, {"Name2", "GmbH"}, {"Handy2", "0171 1"}, {"Fax", "0711 9"}},
        {{"Name", "Clausen"}, {"Vorname", "Jan"}, {"Fax2", "0711 8"}},
    });
    FillPrintList(Alle, 1);
    ASSERT_EQ(CountPages(TelefonListeA4), 1);
    const auto ops = RecordPage(TelefonListeA4, 1);
    const QStringList texts = Texts(ops);
    auto entryOf = [&texts](const QString &Start) {
        for (const QString &t : texts)
            if (t.startsWith(Start))
                return t;
        return QString();
    };
    // Names padded with dot leaders up to the number column.
    EXPECT_TRUE(entryOf(QStringLiteral("Adler")).startsWith(QStringLiteral("Adler..")));
    EXPECT_FALSE(entryOf(QStringLiteral("Adler")).contains(QStringLiteral("Dr.")));
    EXPECT_TRUE(entryOf(QStringLiteral("Berg")).startsWith(QStringLiteral("Berg, Prof., Eva, GmbH..")));
    // Handy2 alone stays on the name line; after it the Fax goes one line down; Fax2 alone is
    // printed one line below the name.
    const int yAdler = YOf(ops, entryOf(QStringLiteral("Adler")));
    EXPECT_EQ(YOf(ops, QStringLiteral("0170 2")), yAdler);
    const int yBerg = YOf(ops, entryOf(QStringLiteral("Berg")));
    EXPECT_EQ(YOf(ops, QStringLiteral("0171 1")), yBerg);
    EXPECT_EQ(YOf(ops, QStringLiteral("0711 9")), yBerg + 65);
    EXPECT_EQ(YOf(ops, QStringLiteral("Fax")), yBerg + 65);
    const int yClausen = YOf(ops, entryOf(QStringLiteral("Clausen")));
    EXPECT_EQ(YOf(ops, QStringLiteral("0711 8")), yClausen + 65);
    // An address without any number is left out.
    SetAddresses({{{"Name", "Ohne"}}, {{"Name", "Mit"}, {"Telefon1", "1"}}});
    FillPrintList(Alle, 1);
    CountPages(TelefonListeA4);
    EXPECT_FALSE(StartsWithText(RecordPage(TelefonListeA4, 1), QStringLiteral("Ohne")));
}

TEST(PrintLists, TelefonListeIndexLettersBlocksAndRegister)
{
    // A new page for every new letter.
    TelefonSetup(true, true, true);
    SetAddresses({{{"Name", "Abel"}, {"Telefon1", "1"}}, {{"Name", "Amsel"}, {"Telefon1", "2"}},
                  {{"Name", "Bach"}, {"Telefon1", "3"}}, {{"Name", "Cramer"}, {"Telefon1", "4"}}});
    FillPrintList(Alle, 1);
    EXPECT_EQ(CountPages(TelefonListeA4), 3);
    EXPECT_EQ(Preview().PageIndexLetters, QStringLiteral("ABC"));
    EXPECT_EQ(Preview().PageStart[2], 3);

    // Forty "A" names fill more than a page: page 2 continues the letter, so it shows "A" in the
    // register but draws no letter block.
    TelefonSetup(true, false, true);
    SetAddresses(NumberedAddresses(40, QStringLiteral("A")));
    FillPrintList(Alle, 1);
    ASSERT_EQ(CountPages(TelefonListeA4), 2);
    const auto page1 = RecordPage(TelefonListeA4, 1);
    const auto page2 = RecordPage(TelefonListeA4, 2);
    EXPECT_NE(FindText(page1, QStringLiteral(" A ")), nullptr);
    EXPECT_EQ(FindText(page2, QStringLiteral(" A ")), nullptr);
    const Op *reg = FindText(page2, QStringLiteral("A"));
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->r.x(), 2100 - 50);
    EXPECT_TRUE(reg->bold);

    // An umlaut letter gets its block but no register mark, and stops the marks after it.
    TelefonSetup(true, false, true);
    SetAddresses({{{"Name", "Ärger"}, {"Telefon1", "1"}}, {{"Name", "Zorn"}, {"Telefon1", "2"}}});
    FillPrintList(Alle, 1);
    CountPages(TelefonListeA4);
    const auto ops = RecordPage(TelefonListeA4, 1);
    EXPECT_NE(FindText(ops, QStringLiteral(" Ä ")), nullptr);
    EXPECT_NE(FindText(ops, QStringLiteral(" Z ")), nullptr);
    EXPECT_EQ(FindText(ops, QStringLiteral("Z")), nullptr);
    EXPECT_EQ(FindText(ops, QStringLiteral("Ä")), nullptr);
}

TEST(PrintLists, EveryPageTakesAnEntrySoOversizedLayoutsEnd)
{
    // Margins so large that the first entry of a page fails the room test for its letter block:
    // each page still takes one entry (cut at the foot) and the printout ends.
    TelefonSetup(true, false, false);
    PrintChoices().ListLayout.Top = 140;
    PrintChoices().ListLayout.Bottom = 140;
    SetAddresses(NumberedAddresses(3));
    FillPrintList(Alle, 1);
    EXPECT_EQ(CountPages(TelefonListeA4), 3);
    EXPECT_EQ(Preview().PageStart[3], 3);

    // An address list whose font is so large that one address does not fit an empty page.
    ResetPrintState();
    PrintChoices().ListLayout.FontSize = 100; // 400 units a line, 6 lines a page
    SetAddresses({{{"Name", "Lang"}, {"Vorname", "Anna"}, {"AnredeKopf", "Frau"}, {"Name2", "x"}, {"Name3", "y"},
                   {"Strasse", "Weg 1"}, {"Ort", "Ulm"}, {"Staat", "DE"}},
                  {{"Name", "Kurz"}}});
    FillPrintList(Alle, 1);
    EXPECT_EQ(CountPages(AnschriftenListeA4), 2);

    // The birthday list on a page too small for one line slot.
    ResetPrintState();
    PrintChoices().ListLayout.FontSize = 400;
    SetAddresses({{{"Name", "A"}, {"Geboren", "01.01.1990"}}, {{"Name", "B"}, {"Geboren", "02.01.1990"}}});
    FillPrintList(Alle, 1);
    FillBirthList();
    EXPECT_EQ(CountPages(BirthdayList), 2);
}

TEST(PrintLists, CountingGoesBeyondTenThousandPagesAndStopsAtTheTable)
{
    ResetPrintState();
    PrintChoices().ListLayout.FontSize = 150; // 600 units a line: one address a page
    SetAddresses(NumberedAddresses(10001));
    FillPrintList(Alle, 1);
    EXPECT_EQ(CountPages(AnschriftenListeA4), 10001);
    EXPECT_EQ(Preview().PageStart[10001], 10001);

    SetAddresses(NumberedAddresses(MaxPrintPages + 1));
    FillPrintList(Alle, 1);
    try {
        CountPages(AnschriftenListeA4);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Zu viele Druckseiten."));
    }
    Preview().CountingPass = false;
}

TEST(PrintLists, AddressLinesWithAndWithoutCommunicationData)
{
    ResetPrintState();
    SetAddresses({{{"Name", "Berg"}, {"Vorname", "Eva"}, {"Titel", "Dr."}, {"AnredeKopf", "Frau"}, {"Zusatz", "c/o X"},
                   {"Strasse", "Weg 1"}, {"Land", "D"}, {"PLZ", "70173"}, {"Ort", "Stuttgart"}, {"Telefon1", "0711"},
                   {"Fax2", "0712"}, {"eMail", "eva@example.org"}},
                  {{"Name", "Nur"}, {"Ort", "Ulm"}}});
    FillPrintList(Alle, 1);
    struct Case {
        int pos;
        bool tel;
        bool zusatz;
        QStringList lines;
    } cases[] = {
        {0, false, false, {"Frau", "Dr. Eva Berg", "Weg 1", "D-70173 Stuttgart"}},
        {0, false, true, {"Frau", "Dr. Eva Berg", "c/o X", "Weg 1", "D-70173 Stuttgart"}},
        {0, true, false, {"Frau", "Dr. Eva Berg", "Weg 1", "D-70173 Stuttgart", "0711 (Tel1)", "0712 (Fax2)", "eva@example.org (e-mail)"}},
        {1, false, false, {"Nur", " Ulm"}},
    };
    for (const Case &c : cases) {
        PrintChoices().ListPrintZusatz = c.zusatz;
        EXPECT_EQ(BuildAddressLines(c.pos, c.tel), int(c.lines.size()));
        EXPECT_EQ(Preview().LineList.ToStringList(), c.lines);
    }
}

TEST(PrintLists, BirthdayListOrderHeadingsAndBadDates)
{
    ResetPrintState();
    SetAddresses({{{"Name", "Erst"}, {"Geboren", "05.03.1970"}, {"Telefon1", "11"}},
                  {{"Name", "Zweit"}, {"Vorname", "Bea"}, {"Geboren", "05.03.1980"}},
                  {{"Name", "Januar"}, {"Geboren", "09.01.1960"}, {"Telefon2", "22"}},
                  {{"Name", "Getippt"}, {"Geboren", "1.2.1990"}},
                  {{"Name", "Geloescht"}, {"Geboren", "01.01.2000"}, {"Deleted", "2"}},
                  {{"Name", "Ohne"}}});
    FillPrintList(Alle, 1);
    FillBirthList();
    ASSERT_EQ(Preview().BirthList.Count(), 4);
    EXPECT_EQ(CountPages(BirthdayList), 1);
    const auto ops = RecordPage(BirthdayList, 1);
    const QStringList t = Texts(ops);
    // Same birthday: reverse print-list order; the typed date gives no heading and no error.
    const int first = t.indexOf(QStringLiteral("Zweit, Bea"));
    const int second = t.indexOf(QStringLiteral("Erst"));
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_LT(first, second);
    EXPECT_TRUE(t.contains(QStringLiteral("Januar")));
    EXPECT_TRUE(t.contains(QStringLiteral("März")));
    EXPECT_TRUE(t.contains(QStringLiteral("1.2.1990")));
    EXPECT_TRUE(t.contains(QStringLiteral("(1) 11")));
    EXPECT_TRUE(t.contains(QStringLiteral("(2) 22")));
    EXPECT_FALSE(t.contains(QStringLiteral("Geloescht")));
    EXPECT_EQ(MonthName(QStringLiteral("2.")), QString());
    EXPECT_EQ(MonthName(QStringLiteral("12")), QStringLiteral("Dezember"));

    // A heading after the first slot of a page takes two extra slots: with three slots a page,
    // a second month moves to the next page.
    ResetPrintState();
    PrintChoices().ListLayout.FontSize = 0;
    Preview().PageHeightMM = (400 + 3 * 33) / 10 + 1; // MaxLines = 3
    SetAddresses({{{"Name", "A"}, {"Geboren", "01.01.1990"}}, {{"Name", "B"}, {"Geboren", "01.02.1990"}},
                  {{"Name", "C"}, {"Geboren", "02.02.1990"}}});
    FillPrintList(Alle, 1);
    FillBirthList();
    EXPECT_EQ(CountPages(BirthdayList), 2);
    EXPECT_EQ(Preview().PageStart[2], 3);
}

TEST(PrintLists, FitTextWithDots)
{
    TPrintCanvas c;
    c.SetFontName(QStringLiteral("Arial"));
    c.SetFontHeight(55);
    const int dots = c.TextWidth(QStringLiteral("..."));
    EXPECT_EQ(FitTextWithDots(QStringLiteral("Mustermann"), dots - 1, c), QStringLiteral("..."));
    EXPECT_EQ(FitTextWithDots(QStringLiteral("Mustermann"), -5, c), QStringLiteral("..."));
    EXPECT_EQ(FitTextWithDots(QString(), 500, c), QString());
    const QString cut = FitTextWithDots(QStringLiteral("Mustermann, Maximilian"), 300, c);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
    EXPECT_LE(c.TextWidth(cut), 300);
    EXPECT_GT(c.TextWidth(cut + QStringLiteral("x")), 300 - c.TextWidth(QStringLiteral("x")) - dots);
    const QString padded = FitTextWithDots(QStringLiteral("Abel"), 800, c);
    EXPECT_TRUE(padded.startsWith(QStringLiteral("Abel.")));
    EXPECT_GE(c.TextWidth(padded + QStringLiteral("  ")), 800);
    EXPECT_LT(c.TextWidth(padded.chopped(1) + QStringLiteral("  ")), 800);
}
