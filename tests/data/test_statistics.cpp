// The counts of the statistics views over the shown addresses.
#include "statistics.h"

#include "test_adr_support.h"

namespace {

using adrtest::NewAdr;

// Checks the counts, growth series and date range that the statistics functions compute from the
// session's address list together with its sorted view. Each test first fills both through add,
// since the functions take the list and the view as a pair. The counting tests then compare the
// result as "Name=Count" texts made by rowsText, so the order of the rows is checked along with
// the numbers.
class StatisticsTest : public adrtest::DataTest {
protected:
    // Fill runs before the sort key is taken, so a Name changed there would be sorted under its
    // new value. The view entry carries the index that AdrList.Add returned, which ties the view
    // to the list; an address put only into the list would have no view entry.
    TAdresse *add(std::function<void(TAdresse *)> Fill)
    {
        TAdresse *a = NewAdr(Session().AdrList.Count() + 1, QStringLiteral("N%1").arg(Session().AdrList.Count() + 1));
        Fill(a);
        const int i = Session().AdrList.Add(a);
        Session().ViewList.AddObject(GetAdrSortKey(a, QStringLiteral("NAME")), i);
        return a;
    }
    // Keeps the order of Rows, so an expected list also fixes the sorting: "Frau=1" has to come
    // before "Herr=2".
    static QStringList rowsText(const QList<TCountRow> &Rows)
    {
        QStringList s;
        for (const TCountRow &r : Rows)
            s << r.Name + QLatin1Char('=') + QString::number(r.Count);
        return s;
    }
};

TEST_F(StatisticsTest, CountsIgnoreCaseAndKeepTheFirstSpelling)
{
    // "Herr" and "herr" fall together under the spelling met first. The empty value and the one of
    // two blanks are left out, so five addresses give a sum of only 3.
    for (const char *s : {"Herr", "herr", "Frau", "", "  "})
        add([s](TAdresse *a) { a->AnredeKopf = QString::fromUtf8(s); });
    EXPECT_EQ(rowsText(CountFieldValues(Session().AdrList, Session().ViewList, QStringLiteral("AnredeKopf"), {}, {}, false, 10)),
              (QStringList{"Frau=1", "Herr=2"}));
    // With the exclusion every count up to 10 goes to "Sonstige".
    EXPECT_EQ(rowsText(CountFieldValues(Session().AdrList, Session().ViewList, QStringLiteral("AnredeKopf"), {}, {}, true, 10)),
              (QStringList{"Sonstige=3"}));
    // The limit itself still counts as small: with 1, "Frau" (1) moves to "Sonstige" and "Herr"
    // (2) stays. With 10 above, both go there, 2 + 1 = 3.
    EXPECT_EQ(rowsText(CountFieldValues(Session().AdrList, Session().ViewList, QStringLiteral("AnredeKopf"), {}, {}, true, 1)),
              (QStringList{"Herr=2", "Sonstige=1"}));
}

TEST_F(StatisticsTest, OhneInhaltAlsoCountsEmptyValues)
{
    // Empty values count here because one address holds the text "Ohne Inhalt" itself: 1 written +
    // 1 empty = 2. In the test before, without that text, the empty ones were dropped.
    for (const char *s : {"Ohne Inhalt", "", "Firma"})
        add([s](TAdresse *a) { a->AnredeKopf = QString::fromUtf8(s); });
    EXPECT_EQ(rowsText(CountFieldValues(Session().AdrList, Session().ViewList, QStringLiteral("AnredeKopf"), {}, {}, false, 10)),
              (QStringList{"Firma=1", "Ohne Inhalt=2"}));
}

TEST_F(StatisticsTest, PostcodesPerFirstDigitWithinTheChosenState)
{
    add([](TAdresse *a) { a->Plz = QStringLiteral("80331"); });
    add([](TAdresse *a) { a->Plz = QStringLiteral("81000"); a->Staat = QStringLiteral("deutschland"); });
    add([](TAdresse *a) { a->Plz = QStringLiteral("1010"); a->Staat = QStringLiteral("Österreich"); });
    add([](TAdresse *a) { a->Plz = QStringLiteral("10115"); });
    // "Standort" picks the addresses whose Staat is empty: 80331 gives the 8 and 10115 the 1. The
    // other two name a state and stay out.
    EXPECT_EQ(rowsText(CountFieldValues(Session().AdrList, Session().ViewList, QStringLiteral("PLZ"), QStringLiteral("Staat"), QStringLiteral("Standort"),
                                        false, 10)),
              (QStringList{"1=1", "8=1"}));
    // The state is compared without regard to case, so "deutschland" matches and 81000 is the one
    // hit. The addresses with an empty Staat do not count here, although "Standort" found them.
    EXPECT_EQ(rowsText(CountFieldValues(Session().AdrList, Session().ViewList, QStringLiteral("PLZ"), QStringLiteral("Staat"), QStringLiteral("Deutschland"),
                                        false, 10)),
              (QStringList{"8=1"}));
    EXPECT_EQ(rowsText(CountFieldValues(Session().AdrList, Session().ViewList, QStringLiteral("PLZ"), QStringLiteral("Staat"), QStringLiteral("Österreich"),
                                        false, 10)),
              (QStringList{"1=1"}));
}

TEST_F(StatisticsTest, GrowthViewsByYearAndMonth)
{
    // Only four of these count from 2020 to 2022: one in 2020, two in 2021, one in 2022.
    // "2021xx01000000" is dropped although its year could be read, and 2025 lies outside the
    // range.
    for (const char *t : {"20200115120000", "20210310080000", "20210320080000", "20221105000000", "", "2021xx01000000", "20250101"})
        add([t](TAdresse *a) { a->CreateTime = QString::fromUtf8(t); });
    const QDate today(2022, 6, 15);
    struct Case {
        const char *what;
        // True asks for the new addresses of each period, false for the running total.
        bool growings;
        bool months;
        QList<double> values;
        QString header;
    };
    // Both rows rest on the same counts: 1, 2, 1 adds up to 1, 3, 4. The header ends with the sum
    // 4 in either case, and its double blank before "bis" is part of the expected text.
    const QList<Case> cases = {
        {"new per year", true, false, {1, 2, 1}, "Neue Adressen nach Jahren, von 2020  bis 2022 :4"},
        {"running total per year", false, false, {1, 3, 4}, "Gesamtverlauf nach Jahren, von 2020  bis 2022 :4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TGrowthView v = GrowthView(Session().AdrList, Session().ViewList, 2020, 2022, c.growings, c.months, today);
        EXPECT_EQ(v.Labels, (QStringList{"2020", "2021", "2022"}));
        EXPECT_EQ(v.Values, c.values);
        EXPECT_EQ(v.Header, c.header);
    }
    // The monthly view shows the last year of the range, 2021: the address of January 2020 does
    // not appear, and both of March 2021 stand at index 2.
    const TGrowthView newMonths = GrowthView(Session().AdrList, Session().ViewList, 2020, 2021, true, true, today);
    EXPECT_EQ(newMonths.Labels.value(2), QStringLiteral("Mrz"));
    EXPECT_EQ(newMonths.Values, (QList<double>{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(newMonths.Header, QStringLiteral("Neue Adressen nach Monaten im Jahr 2021 : 2"));
    // The running total of the current year leaves the months still to come at 0.
    const TGrowthView total = GrowthView(Session().AdrList, Session().ViewList, 2022, 2022, false, true, today);
    // The total starts with the 3 addresses of 2020 and 2021, although the range begins in 2022.
    // June, the month of today, is still filled; the address of November 2022 does not show.
    EXPECT_EQ(total.Values, (QList<double>{3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(total.Header, QStringLiteral("Verlauf (Zuwächse) nach Jahren"));
}

TEST_F(StatisticsTest, DateRangeSkipsUnreadableCreationTimes)
{
    // An unreadable time stands first on purpose of the check: neither bound may be taken from it.
    // The day passed in below is later than both expected bounds and must not replace the latest
    // one.
    for (const char *t : {"", "20181224000000", "abc", "20230101000000"})
        add([t](TAdresse *a) { a->CreateTime = QString::fromUtf8(t); });
    QDate earliest, latest;
    CreationDateRange(Session().AdrList, Session().ViewList, QDate(2025, 1, 1), earliest, latest);
    EXPECT_EQ(earliest, QDate(2018, 12, 24));
    EXPECT_EQ(latest, QDate(2023, 1, 1));
}

} // namespace
