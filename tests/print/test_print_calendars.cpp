// Pocket calendar cards and planner pages: the entry lines, slots per card, card and column
// positions, and addresses too long for an empty card.
#include "test_print_support.h"

#include "options.h"
#include "print_calendars.h"

#include <gtest/gtest.h>

using namespace prtest;
using Op = TPrintCanvas::TOp;

namespace {

// An address of Lines lines: the name and Lines - 1 times the value of Feld1 through the print
// fields.
std::vector<TAdrFields> LongAddress(const QString &Name, int Lines, std::vector<TAdrFields> More = {})
{
    QStringList fields;
    for (int i = 1; i < Lines; ++i)
        fields << QStringLiteral("Feld1");
    Options().OptPrintFields = fields.join(QLatin1Char('#'));
    std::vector<TAdrFields> v{{{"Name", Name}, {"Feld1", "x"}}};
    v.insert(v.end(), More.begin(), More.end());
    return v;
}

std::vector<Op> TextsAt(const std::vector<Op> &Ops, int X)
{
    std::vector<Op> t;
    for (const Op &op : Ops)
        if (op.kind == Op::Text && op.r.x() == X)
            t.push_back(op);
    return t;
}

void CalendarSetup(bool Landscape)
{
    ResetPrintState();
    Preview().PageWidthMM = Landscape ? 297 : 148;
    Preview().PageHeightMM = Landscape ? 210 : 210;
    Options().OptLabelLkz = true;
    Options().OptLabelPrintState = false;
    Options().OptPrintFields.clear();
}

} // namespace

TEST(PrintCalendars, EntryLines)
{
    CalendarSetup(true);
    Options().OptPrintFields = QStringLiteral("stichwort#Feld2#Feld3");
    SetAddresses({{{"Name", "Berg"}, {"Titel", "Dr."}, {"Vorname", "Eva"}, {"Zusatz", "z. Hd."}, {"Strasse", "Weg 1"},
                   {"Land", "D"}, {"PLZ", "70173"}, {"Ort", "Stuttgart"}, {"Staat", "BW"}, {"Telefon1", "0711 1"},
                   {"Handy2", "0171 2"}, {"eMail", "eva@example.org"}, {"Stichwort", "Golf"}, {"Feld3", "K-7"}},
                  {{"Titel", "Prof."}, {"Ort", "Ulm"}}});
    FillPrintList(Alle, 1);
    auto lines = [](int Pos) {
        CalendarEntryLines(Pos);
        QStringList l;
        for (int i = 0; i < Preview().LineList.Count(); ++i)
            l << Preview().LineList[i];
        return l;
    };
    EXPECT_EQ(lines(0), (QStringList{"Berg, Dr., Eva", "Weg 1", "70173 Stuttgart", "[T1] 0711 1", "[HY2] 0171 2",
                                     "[E1] eva@example.org", "Golf", "K-7"}));
    Options().OptLabelLkz = false;
    Options().OptLabelPrintState = true;
    PrintChoices().CalendarPrintZusatz = true;
    EXPECT_EQ(lines(0).mid(0, 5), (QStringList{"Berg, Dr., Eva", "z. Hd.", "Weg 1", "D-70173 Stuttgart", "BW"}));
    // A title alone makes no name line.
    EXPECT_EQ(lines(1), (QStringList{"Ulm"}));
    Options().OptLabelLkz = true;
    Options().OptLabelPrintState = false;
}

TEST(PrintCalendars, PocketCardsHoldTheirSlotsAndCutWhatNoCardHolds)
{
    struct Case {
        int kind, lineSlots;
    } cases[] = {{KalenderKurz, 44}, {KalenderLang, 50}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.lineSlots);
        CalendarSetup(true);
        // Exactly a card full, then one line too many for an empty card, then a short one.
        const int kB = k.kind == KalenderKurz ? 800 : 850;
        const int L = (2970 - (3 * kB + 4)) / 2;
        const int x2 = L + kB + 2 + 100, x3 = L + 2 * (kB + 2) + 100;
        auto v = LongAddress(QStringLiteral("Voll"), k.lineSlots);
        SetAddresses(v);
        FillPrintList(Alle, 1);
        ASSERT_EQ(CountPages(k.kind), 1);
        EXPECT_EQ(TextsAt(RecordPage(k.kind, 1), L + 100).size(), size_t(k.lineSlots));

        auto w = LongAddress(QStringLiteral("Zulang"), k.lineSlots + 1, {{{"Name", "Kurz"}}});
        SetAddresses(w);
        FillPrintList(Alle, 1);
        ASSERT_EQ(CountPages(k.kind), 1);
        const auto ops = RecordPage(k.kind, 1);
        const auto first = TextsAt(ops, L + 100);
        ASSERT_EQ(first.size(), size_t(k.lineSlots));
        EXPECT_EQ(first.front().text, QStringLiteral("Zulang"));
        EXPECT_TRUE(first.front().bold);
        EXPECT_FALSE(first.back().bold);
        // The cut address fills the first card; the next one starts the second card.
        const auto second = TextsAt(ops, x2);
        ASSERT_EQ(second.size(), 1u);
        EXPECT_EQ(second.front().text, QStringLiteral("Kurz"));
        EXPECT_TRUE(TextsAt(ops, x3).empty());
    }
}

TEST(PrintCalendars, PocketPagesAndHead)
{
    CalendarSetup(true);
    PrintChoices().PrintHeadLine = QStringLiteral("Kalender");
    // One-line addresses take two slots: 22 per short card, 66 per page.
    SetAddresses(NumberedAddresses(67));
    Options().OptPrintFields.clear();
    for (int i = 0; i < 67; ++i)
        Session().AdrList.Items(i)->Telefon1.clear();
    FillPrintList(Alle, 1);
    ASSERT_EQ(CountPages(KalenderKurz), 2);
    EXPECT_EQ(Preview().PageStart[2], 67);
    const auto ops = RecordPage(KalenderKurz, 1);
    EXPECT_NE(FindText(ops, QStringLiteral("Kalender, 80 mm x 105 mm Ausdruck vom 01.02.2026, 10:00")), nullptr);
    const Op *first = FindText(ops, QStringLiteral("Name0001"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->r.topLeft(), QPoint((2970 - 2404) / 2 + 100, (2100 - 1250) / 2 + 5));
    EXPECT_EQ(FindText(ops, QStringLiteral("Name0002"))->r.y(), first->r.y() + 28 + 14);
    EXPECT_NE(FindText(RecordPage(KalenderKurz, 2), QStringLiteral("Seite 2")), nullptr);
}

TEST(PrintCalendars, PlannerColumns)
{
    CalendarSetup(false);
    // (2100 - 250) / 32 = 57 slots per column: 28 one-line addresses, the 29th goes to column 2.
    SetAddresses(NumberedAddresses(29));
    for (int i = 0; i < 29; ++i)
        Session().AdrList.Items(i)->Telefon1.clear();
    FillPrintList(Alle, 1);
    ASSERT_EQ(CountPages(KalenderA5Hoch2Spalten15x21), 1);
    const auto ops = RecordPage(KalenderA5Hoch2Spalten15x21, 1);
    EXPECT_EQ(FindText(ops, QStringLiteral("Name0028"))->r.x(), 200);
    const Op *second = FindText(ops, QStringLiteral("Name0029"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->r.topLeft(), QPoint(840, 80 + 60 + 32));
    // One column: the 29th starts the next page.
    ASSERT_EQ(CountPages(KalenderA5Hoch1Spalten15x21), 2);

    // An address longer than a column is cut at the last slot; the printout ends.
    auto v = LongAddress(QStringLiteral("Zulang"), 80, {{{"Name", "Kurz"}}});
    SetAddresses(v);
    FillPrintList(Alle, 1);
    ASSERT_EQ(CountPages(KalenderA5Hoch1Spalten15x21), 2);
    int extraLines = 0;
    for (const Op &op : TextsAt(RecordPage(KalenderA5Hoch1Spalten15x21, 1), 200))
        extraLines += op.text == QLatin1String("x");
    EXPECT_EQ(extraLines, 57 - 1); // the name and 56 of the 79 further lines
    EXPECT_NE(FindText(RecordPage(KalenderA5Hoch1Spalten15x21, 2), QStringLiteral("Kurz")), nullptr);
    Options().OptPrintFields.clear();
}
