// The duplicate search: the cases users meet, the settings text of the ticks, and the grouping
// against a plain pair-by-pair reference on a random file.
#include "duplicates.h"
#include "test_adr_support.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace adrtest;

namespace {

class DuplicatesTest : public DataTest {
protected:
    // Returns the position in the list, which is what the expected results hold, and not the ID,
    // which starts at 1 for the first record added.
    int add(const QString &name, const QString &vorname, const QString &ort, int deleted = 0)
    {
        TAdresse *a = NewAdr(Session().AdrList.Count() + 1, name, vorname, ort);
        a->Deleted = deleted;
        return Session().AdrList.Add(a);
    }
};

const QStringList NameVornameOrt = {QStringLiteral("NAME"), QStringLiteral("VORNAME"), QStringLiteral("ORT")};

// The marked positions count from 0 and stand in ascending order, because the result list is
// compared element by element. Each row must give all four strings: a missing one would be a null
// pointer, and the fill loop reads the first character of the last one.
struct Case {
    const char *what;
    std::vector<std::array<const char *, 4>> rows; // Name, Vorname, Ort, deleted ("1")
    bool onlyOne;
    QList<int> marked;
};

TEST_F(DuplicatesTest, CasesUsersMeet)
{
    // Two records agree when at least one ticked field is filled and equal in both and no field
    // speaks against it. So Meier, no first name, Bonn matches its twin, while two wholly empty
    // records do not, and an XXX in both rules the pair out.
    const std::vector<Case> cases = {
        {"one town empty, one set", {{"Meier", "Hans", "", ""}, {"Meier", "Hans", "Bonn", ""}}, false, {}},
        {"all ticked fields empty", {{"", "", "", ""}, {"", "", "", ""}}, false, {}},
        {"XXX in both", {{"Meier", "XXX", "Bonn", ""}, {"Meier", "XXX", "Bonn", ""}}, false, {}},
        {"case matters", {{"Meier", "Hans", "Bonn", ""}, {"meier", "Hans", "Bonn", ""}}, false, {}},
        {"three equal", {{"Meier", "Hans", "Bonn", ""}, {"X", "", "", ""}, {"Meier", "Hans", "Bonn", ""}, {"Meier", "Hans", "Bonn", ""}},
         false, {0, 2, 3}},
        {"three equal, only one", {{"Meier", "Hans", "Bonn", ""}, {"X", "", "", ""}, {"Meier", "Hans", "Bonn", ""}, {"Meier", "Hans", "Bonn", ""}},
         true, {2, 3}},
        {"both empty on one key still agree", {{"Meier", "", "Bonn", ""}, {"Meier", "", "Bonn", ""}}, false, {0, 1}},
        {"deleted never compared", {{"Meier", "Hans", "Bonn", "1"}, {"Meier", "Hans", "Bonn", ""}}, false, {}},
        {"deleted first, only one: the live pair's first stays", {{"Meier", "Hans", "Bonn", "1"}, {"Meier", "Hans", "Bonn", ""}, {"Meier", "Hans", "Bonn", ""}},
         true, {2}},
    };
    // Clearing at the start of each round makes positions begin at 0 again. The last case's
    // records stay in the list, so the check without keys after the loop still runs over two equal
    // live records and its empty result comes from the missing keys.
    for (const Case &c : cases) {
        Session().AdrList.Clear();
        for (const auto &r : c.rows)
            add(QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]), r[3][0] == '1' ? 1 : 0);
        EXPECT_EQ(FindDuplicateRecords(Session().AdrList, NameVornameOrt, c.onlyOne), c.marked) << c.what;
    }
    // Nothing ticked: no pair qualifies.
    EXPECT_TRUE(FindDuplicateRecords(Session().AdrList, {}, false).isEmpty());
}

// Telephone numbers are compared as numbers, a national one in its address's country when that is
// certain; text that is no number, and a number of an uncertain country, only as written.
TEST_F(DuplicatesTest, PhoneNumbersAreComparedAsNumbers)
{
    struct PhoneCase {
        const char *what;
        std::vector<std::array<const char *, 2>> rows; // Telefon1, Land
        QList<int> marked;
    };
    // In the first case all three spellings come down to 49 30 9876540; the second gets there
    // through its country D, which replaces the leading 0. In the Portuguese case the third row
    // has the same text as the first but no country, so it matches neither the first row nor the
    // international form.
    const std::vector<PhoneCase> cases = {
        {"written in three ways", {{"+49 (0)30 987654-0", ""}, {"030 / 9876540", "D"}, {"0049 30 9876540", ""}}, {0, 1, 2}},
        {"a national number of another country", {{"+49 1 588580", ""}, {"01 58858-0", "A"}}, {}},
        {"the same number in Austria", {{"+43 1 588580", ""}, {"01 58858-0", "A"}}, {0, 1}},
        {"an extension is part of the number", {{"+1 418 656 9254 ext. 102", ""}, {"+1-418-656-9254", ""}}, {}},
        {"text is compared as written", {{"+49 MOBIL", ""}, {"+49 mobil", ""}, {"+49 MOBIL", ""}}, {0, 2}},
        // Without the trunk prefix the country is not certain: no town in Germany, as written.
        {"a number without trunk prefix", {{"555-555-1114", "D"}, {"+49 5555 551114", ""}, {"555 555 1114", ""}}, {}},
        {"a national number in an unknown country", {{"030 9876540", "Atlantis"}, {"+49 30 9876540", ""}}, {}},
        {"a national number of Portugal", {{"21 123 4567", "P"}, {"+351 211 234 567", ""}, {"21 123 4567", ""}}, {0, 1}},
    };
    for (const PhoneCase &c : cases) {
        Session().AdrList.Clear();
        for (const auto &r : c.rows) {
            // The name is the same in every row and is not among the keys, so it cannot influence
            // the result; only the number and the country it is read with decide.
            TAdresse *a = Session().AdrList[add(QStringLiteral("Meier"), QString(), QString())];
            a->Telefon1 = QString::fromUtf8(r[0]);
            a->Land = QString::fromUtf8(r[1]);
        }
        EXPECT_EQ(FindDuplicateRecords(Session().AdrList, {QStringLiteral("TELEFON1")}, false), c.marked) << c.what;
    }
}

TEST_F(DuplicatesTest, TicksFromAndToTheSettings)
{
    const QStringList &names = DuplicateFieldNames();
    ASSERT_EQ(names.size(), 44);
    EXPECT_EQ(names.first(), QStringLiteral("Name"));
    EXPECT_EQ(names.last(), QStringLiteral("Stichwort"));

    // Nothing stored: the four name fields and the three address keys.
    QList<bool> t = DuplicateTicksFromSettings(QString(), true, false, true);
    QStringList on;
    // Ticks and names belong together by position alone, so the order of the names is part of the
    // stored format: moving a name would give an existing settings text another meaning.
    for (int i = 0; i < t.size(); ++i)
        if (t[i])
            on << names[i];
    EXPECT_EQ(on, (QStringList{"Name", "Name2", "Name3", "Vorname", "Strasse", "PLZ"}));

    // A damaged text leaves the unreadable and the missing entries unticked.
    t = DuplicateTicksFromSettings(QStringLiteral("1,x,2,,0,1"), true, true, true);
    // Entry by entry: 1 and 2 tick, x and the empty entry do not, 0 does not, the last 1 does, and
    // the seventh is missing. The three flags are all true here and still add nothing, as the
    // total of 3 shows.
    EXPECT_EQ(t.mid(0, 7), (QList<bool>{true, false, true, false, false, true, false}));
    EXPECT_EQ(t.count(true), 3);

    QList<bool> round(names.size(), false);
    round[3] = round[11] = true;
    EXPECT_EQ(DuplicateTicksFromSettings(DuplicateTicksToSettings(round), false, false, false), round);
}

// The pair-by-pair comparison as users know it: every live unmarked A against every live B.
QList<int> PairReference(const TAdrList &L, const QStringList &Keys, bool OnlyOne)
{
    // Marks are set while the loops run and also steer them, so the order in which pairs are
    // visited is part of the result.
    std::vector<bool> mark(L.Count(), false);
    std::vector<QStringList> values(L.Count());
    for (int i = 0; i < L.Count(); ++i)
        for (const QString &k : Keys)
            values[i] << GetAdrFieldValue(k, L[i]);
    for (int a = 0; a < L.Count(); ++a) {
        if (L[a]->Deleted)
            continue;
        for (int b = 0; b < L.Count(); ++b) {
            // The mark of A is tested for each B because A can be marked in the middle of this
            // loop. With records 0, 2 and 3 equal and both sides marked, 0 meets 2 and stops; 3 is
            // still reached, since its own turn starts again at B = 0.
            if (L[b]->Deleted || b == a || mark[a])
                continue;
            bool dup = false, fail = false;
            for (int k = 0; k < Keys.size(); ++k) {
                const QString &va = values[a][k], &vb = values[b][k];
                // Two empty values are neutral: they neither make a pair nor prevent one, so a
                // pair with nothing but empty fields ends with dup still false.
                if (va.isEmpty() && vb.isEmpty())
                    continue;
                if (va.isEmpty() || vb.isEmpty() || va != vb || va == QStringLiteral("XXX")) {
                    fail = true;
                    break;
                }
                dup = true;
            }
            if (dup && !fail) {
                mark[b] = true;
                // When only one is wanted, A stays unmarked and goes on to mark all its later
                // equals, which are then skipped as A themselves. Records 0, 2 and 3 being equal
                // give 2 and 3, and the first is kept.
                if (!OnlyOne)
                    mark[a] = true;
            }
        }
    }
    QList<int> r;
    for (int i = 0; i < L.Count(); ++i)
        if (mark[i])
            r << i;
    return r;
}

TEST_F(DuplicatesTest, GroupingEqualsThePairByPairComparisonOnARandomFile)
{
    // A fixed seed repeats the same number sequence in each run, so a difference found once can be
    // reproduced.
    QRandomGenerator rnd(4711);
    const QStringList names = {"Meier", "Maier", "", "XXX", "Schulz"};
    const QStringList first = {"Hans", "", "Eva", "XXX"};
    const QStringList towns = {"Bonn", "", "Köln", "bonn"};
    // There are only 5 x 4 x 4 = 80 combinations for 2000 records, so large groups are certain,
    // and empty values, XXX, a town differing only in case and about one deleted record in ten are
    // mixed into them.
    for (int i = 0; i < 2000; ++i)
        add(names[rnd.bounded(names.size())], first[rnd.bounded(first.size())], towns[rnd.bounded(towns.size())],
            rnd.bounded(10) == 0 ? 1 : 0);
    for (bool onlyOne : {false, true}) {
        const QList<int> got = FindDuplicateRecords(Session().AdrList, NameVornameOrt, onlyOne);
        // Without this check, two empty results would count as agreement.
        EXPECT_FALSE(got.isEmpty());
        EXPECT_EQ(got, PairReference(Session().AdrList, NameVornameOrt, onlyOne)) << "only one: " << onlyOne;
    }
}

} // namespace
