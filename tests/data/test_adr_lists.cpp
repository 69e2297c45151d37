// The address list, the shown list and its sort keys, and the shared list helpers.
#include "test_adr_support.h"

#include "adr_session.h"
#include "list_search.h"
#include "qlm_error.h"
#include "record_batches.h"
#include "tw_collate.h"
#include "tw_inifile.h"
#include "tw_tools.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

using namespace adrtest;

namespace {

class AdrListsTest : public DataTest {};

QList<std::pair<QString, int>> entries(const TMyStrList &l)
{
    QList<std::pair<QString, int>> r;
    for (int i = 0; i < l.Count(); ++i)
        r.append({l[i], l.Objects(i)});
    return r;
}

QString repeatItems(int n)
{
    QStringList items;
    for (int i = 0; i < n; ++i)
        items << QStringLiteral("/doc/%1.pdf").arg(i);
    return items.join(SepItems);
}

// A key as the list holds it, written with "#" between its parts.
QString K(const char *Parts)
{
    return QString::fromUtf8(Parts).replace(QLatin1Char('#'), SortKeyPartSep);
}

} // namespace

TEST_F(AdrListsTest, SortKeys)
{
    TAdresse a;
    a.Name = QStringLiteral("Meier");
    a.Ort = QStringLiteral("Berlin");
    a.Plz = QStringLiteral("10115");
    EXPECT_EQ(GetAdrSortKey(&a, QStringLiteral("NAME")), K("Meier##Berlin#10115"));
    a.Vorname = QStringLiteral("Eva");
    EXPECT_EQ(GetAdrSortKey(&a, QStringLiteral("NAME")), K("Meier#Eva#Berlin#10115"));
    // The second and third fields count only while their display names are set; they are taken as
    // stored, without the rearrangements of the first field.
    Session().SortField2.clear();
    Session().SortField3.clear();
    a.Vorname.clear();
    EXPECT_EQ(GetAdrSortKey(&a, QStringLiteral("NAME")), K("Meier###"));
    Session().SortField2 = QStringLiteral("Geboren");
    Session().SortKeyField2 = QStringLiteral("GEBOREN");
    a.Geboren = QStringLiteral("24.12.1980");
    EXPECT_EQ(GetAdrSortKey(&a, QStringLiteral("ORT")), K("Berlin#24.12.1980#"));
    Session().SortField2.clear();

    EXPECT_EQ(GetAdrSortKey(&a, QStringLiteral("GEBOREN")), K("19801224##"));
    Options().OptBirthdaySortByMonth = true;
    EXPECT_EQ(GetAdrSortKey(&a, QStringLiteral("GEBOREN")), K("12241980##"));
    a.Geboren = QStringLiteral("24.12");
    EXPECT_EQ(GetAdrSortKey(&a, QStringLiteral("GEBOREN")), K("1224##"));
    a.Geboren.clear();
    EXPECT_EQ(GetAdrSortKey(&a, QStringLiteral("GEBOREN")), K("##"));

    a.DocFiles = repeatItems(3);
    EXPECT_EQ(GetAdrSortKey(&a, QStringLiteral("DOCFILES")), K("03##"));
    a.DocFiles = repeatItems(100);
    EXPECT_EQ(GetAdrSortKey(&a, QStringLiteral("DOCFILES")), K("100##"));
    a.DocFiles.clear();
    EXPECT_EQ(GetAdrSortKey(&a, QStringLiteral("DOCFILES")), K("##"));
    // A separator after the last item adds none.
    a.PicturePath = QStringLiteral("/a.jpg") + SepItems + QStringLiteral("/b.jpg") + SepItems;
    EXPECT_EQ(GetAdrSortKey(&a, QStringLiteral("PICTUREPATH")), K("02##"));
    // Any other field: its value as stored; an unknown id gives an empty first part.
    EXPECT_EQ(GetAdrSortKey(&a, QStringLiteral("PLZ")), K("10115##"));
    EXPECT_EQ(GetAdrSortKey(&a, QStringLiteral("ID")), K("##"));
}

TEST_F(AdrListsTest, ShownListOrderIsGermanCaseInsensitiveWithLaterEqualKeysFirst)
{
    const QStringList keys = {QStringLiteral("Birne"), QStringLiteral("äpfel"), QStringLiteral("Apfel"),
                              QStringLiteral("apfel"), QStringLiteral("Zander"), QStringLiteral("Ähre")};
    for (int i = 0; i < keys.size(); ++i)
        Session().ViewList.AddObject(keys[i], i);
    // "Apfel" (2) and "apfel" (3) are equal: the later one stands first.
    // Umlauts sort with their base letters ("Ähre" before "Apfel"); "Apfel" before "äpfel".
    EXPECT_EQ(Session().ViewList.ToStringList(), (QStringList{QStringLiteral("Ähre"), QStringLiteral("apfel"),
                                                    QStringLiteral("Apfel"), QStringLiteral("äpfel"),
                                                    QStringLiteral("Birne"), QStringLiteral("Zander")}));
    EXPECT_EQ(Session().ViewList.Objects(1), 3);
    EXPECT_EQ(Session().ViewList.Objects(2), 2);
    EXPECT_EQ(Session().ViewList.IndexOf(QStringLiteral("APFEL")), 1);
    EXPECT_EQ(Session().ViewList.IndexOf(QStringLiteral("Kirsche")), -1);
    EXPECT_EQ(Session().ViewList.IndexOfObject(0), 4);
    EXPECT_THROW(Session().ViewList.InsertObject(0, QStringLiteral("x"), 9), EStringListError);
    EXPECT_THROW(Session().ViewList.Strings(6), EStringListError);
}

TEST_F(AdrListsTest, SortingOnceGivesTheSameOrderAsInsertingOneByOne)
{
    QRandomGenerator rng(4711);
    const QStringList pool = {QStringLiteral("Müller"), QStringLiteral("Mueller"), QStringLiteral("müller"),
                              QStringLiteral("Muller"), QStringLiteral("Maier"), QStringLiteral("Meyer"),
                              QStringLiteral("Öz"), QStringLiteral("Oz"), QStringLiteral("Straße"),
                              QStringLiteral("Strasse"), QStringLiteral("#"), QStringLiteral("")};
    TMyStrList oneByOne;
    TMyStrList once;
    once.SetSorted(false);
    for (int i = 0; i < 500; ++i) {
        const QString key = pool[int(rng.bounded(pool.size()))] + QLatin1Char('#') + QString::number(rng.bounded(3));
        oneByOne.AddObject(key, i);
        once.AddObject(key, i);
    }
    once.SetSorted(true);
    EXPECT_EQ(entries(once), entries(oneByOne));
    // After sorting, further keys go to their sorted place.
    once.AddObject(QStringLiteral("Müller#1"), 999);
    oneByOne.AddObject(QStringLiteral("Müller#1"), 999);
    EXPECT_EQ(entries(once), entries(oneByOne));
}

// The shown list keeps each address's key and rank between rebuilds: after the kept keys are
// reused, some change, many change, or one index carries two texts, the order must still be the
// one that entering the keys one by one gives.
TEST_F(AdrListsTest, RebuildsWithKeptKeysGiveTheOrderOfEnteringOneByOne)
{
    QRandomGenerator rng(815);
    const QStringList pool = {QStringLiteral("Müller"), QStringLiteral("Mueller"), QStringLiteral("müller"),
                              QStringLiteral("Muller"), QStringLiteral("Maier"), QStringLiteral("Öz"),
                              QStringLiteral("Oz"), QStringLiteral("Straße"), QStringLiteral("Strasse"),
                              QStringLiteral("#"), QStringLiteral(""), QStringLiteral("Zander")};
    auto randomKey = [&] { return pool[int(rng.bounded(pool.size()))] + QLatin1Char('#') + QString::number(rng.bounded(4)); };
    constexpr int count = 400;
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys << randomKey();

    struct Round {
        const char *what;
        int changed;   // keys given a new text before the round
        int every;     // every n-th index is shown
        bool twoTexts; // one index appears twice with different texts
    };
    const Round rounds[] = {{"first build", 0, 1, false},  {"nothing changed", 0, 1, false},
                            {"a subset", 0, 3, false},     {"a few keys changed", 5, 1, false},
                            {"many keys changed", 300, 2, false}, {"one index with two texts", 0, 1, true},
                            {"after that, the same keys", 0, 1, false}};
    TMyStrList kept;
    for (const Round &r : rounds) {
        for (int c = 0; c < r.changed; ++c)
            keys[int(rng.bounded(count))] = randomKey();
        TMyStrList oneByOne;
        kept.Clear();
        kept.SetSorted(false);
        for (int i = 0; i < count; i += r.every) {
            oneByOne.AddObject(keys[i], i);
            kept.AddObject(keys[i], i);
        }
        if (r.twoTexts) {
            oneByOne.AddObject(QStringLiteral("Anders"), 7);
            kept.AddObject(QStringLiteral("Anders"), 7);
        }
        kept.SetSorted(true);
        ASSERT_EQ(entries(kept), entries(oneByOne)) << r.what;
        // A key entered into the sorted list goes to its place among the kept ones.
        kept.AddObject(QStringLiteral("müller#2"), count);
        oneByOne.AddObject(QStringLiteral("müller#2"), count);
        EXPECT_EQ(entries(kept), entries(oneByOne)) << r.what;
        EXPECT_EQ(kept.IndexOf(QStringLiteral("MÜLLER#2")), oneByOne.IndexOf(QStringLiteral("MÜLLER#2"))) << r.what;
    }
}

TEST_F(AdrListsTest, ChangedAddressSortsAtItsNewPlaceOnTheNextRebuild)
{
    Session().AdrList.Add(NewAdr(1, QStringLiteral("Becker")));
    Session().AdrList.Add(NewAdr(2, QStringLiteral("Adler")));
    Session().AdrList.Add(NewAdr(3, QStringLiteral("Crämer")));
    BuildViewListOf();
    EXPECT_EQ(Session().ViewList.ToStringList(),
              (QStringList{K("Adler###"), K("Becker###"), K("Crämer###")}));
    Session().AdrList[1]->Name = QStringLiteral("Dorn");
    BuildViewListOf();
    EXPECT_EQ(Session().ViewList.ToStringList(),
              (QStringList{K("Becker###"), K("Crämer###"), K("Dorn###")}));
    // Another file's addresses under the same indexes are sorted by their own names.
    Session().Reset();
    Session().AdrList.Add(NewAdr(1, QStringLiteral("Zoll")));
    Session().AdrList.Add(NewAdr(2, QStringLiteral("Ahorn")));
    BuildViewListOf();
    EXPECT_EQ(Session().ViewList.ToStringList(), (QStringList{K("Ahorn###"), K("Zoll###")}));
}

// Each sort field keeps its own ranks; an address changed while another field sorted the list
// is ranked anew when its field sorts again, and equal keys keep the later address first.
TEST_F(AdrListsTest, GoingBackToASortFieldRanksAddressesChangedMeanwhile)
{
    Session().AdrList.Add(NewAdr(1, QStringLiteral("Becker"), QString(), QStringLiteral("Bonn")));
    Session().AdrList.Add(NewAdr(2, QStringLiteral("Adler"), QString(), QStringLiteral("Aachen")));
    Session().AdrList.Add(NewAdr(3, QStringLiteral("Crämer"), QString(), QStringLiteral("Celle")));
    auto sortBy = [](const char *Field) {
        Session().SortField1 = QString::fromUtf8(Field);
        Session().SortKeyField1 = Session().SortField1.toUpper();
        BuildViewListOf();
        QList<int> order;
        for (int i = 0; i < Session().ViewList.Count(); ++i)
            order << Session().AdrList[Session().ViewList.Objects(i)]->ID;
        return order;
    };
    EXPECT_EQ(sortBy("Name"), (QList<int>{2, 1, 3}));
    EXPECT_EQ(sortBy("Ort"), (QList<int>{2, 1, 3}));
    Session().AdrList[1]->Name = QStringLiteral("Dorn");
    Session().AdrList[0]->Ort = QStringLiteral("Dresden");
    EXPECT_EQ(sortBy("Ort"), (QList<int>{2, 3, 1}));
    EXPECT_EQ(sortBy("Name"), (QList<int>{1, 3, 2}));
    // A key equal to a kept one but for letter case: the address later in the list comes first.
    Session().AdrList.Add(NewAdr(4, QStringLiteral("becker"), QString(), QStringLiteral("bonn")));
    Session().AdrList[0]->Ort = QStringLiteral("Bonn");
    EXPECT_EQ(sortBy("Name"), (QList<int>{4, 1, 3, 2}));
    EXPECT_EQ(sortBy("Ort"), (QList<int>{2, 4, 1, 3}));
}

// Lists large enough to be keyed and sorted on several threads, rebuilt the ways the program
// does: filled as a file is read, then by the view, by searches that tell which keys they found
// kept, after changes and with a subset. Every time the order must be the collation order with
// the later of equal keys first.
TEST_F(AdrListsTest, LargeRebuildsKeepTheCollationOrder)
{
    QRandomGenerator rng(1312);
    const QStringList pool = {QStringLiteral("Müller"), QStringLiteral("Mueller"), QStringLiteral("müller"),
                              QStringLiteral("Maier"), QStringLiteral("Öz"), QStringLiteral("Oz"),
                              QStringLiteral("Straße"), QStringLiteral("Strasse"), QStringLiteral("Zander"), QString(),
                              // Keys alike far into them: sorted a stretch of key bytes at a time.
                              QStringLiteral("Landesamt für Straßenbau und Verkehr Schleswig-Holstein"),
                              QString(200, QLatin1Char('a')), QString(200, QLatin1Char('A')) + QStringLiteral("ä")};
    auto randomName = [&] { return pool[int(rng.bounded(pool.size()))] + QString::number(rng.bounded(40)); };
    constexpr int count = 36000;
    Session().AdrList.SetCapacity(count);
    for (int i = 0; i < count; ++i)
        Session().AdrList.Add(NewAdr(i + 1, randomName()));
    const TAdrSortKeyMaker maker(Session().SortKeyField1);
    auto expected = [&](const QList<int> &Indexes) {
        // Later indexes first, then a stable sort by the collation.
        std::vector<std::pair<QCollatorSortKey, int>> keyed;
        for (auto it = Indexes.rbegin(); it != Indexes.rend(); ++it)
            keyed.emplace_back(QLMSortKey(maker.Key(Session().AdrList[*it])), *it);
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first.compare(b.first) < 0; });
        QList<int> order;
        for (const auto &k : keyed)
            order << k.second;
        return order;
    };
    auto shown = [] {
        QList<int> order;
        for (int i = 0; i < Session().ViewList.Count(); ++i)
            order << Session().ViewList.Objects(i);
        return order;
    };
    QList<int> all;
    for (int i = 0; i < count; ++i)
        all << i;

    // As a file is read: every key entered unsorted, then sorted once.
    TMyStrList &view = Session().ViewList;
    view.Clear();
    view.SetSorted(false);
    for (int i = 0; i < count; ++i)
        view.AddObject(maker.Key(Session().AdrList[i]), i);
    view.SetSorted(true);
    ASSERT_EQ(shown(), expected(all)) << "read";

    BuildViewListOf();
    ASSERT_EQ(shown(), expected(all)) << "view after reading";

    for (int round = 0; round < 3; ++round) {
        // Some addresses changed, then a search over all fields tells which keys it found kept.
        for (int c = 0; c < 50 * round; ++c)
            Session().AdrList[int(rng.bounded(count))]->Name = randomName();
        TListSearchParams p;
        p.TextLower = QStringLiteral("e");
        p.FieldName = AllFieldsText;
        TListSearchRun run(Session().AdrList, p, true);
        ASSERT_NE(run.KeptKeyCheck(), nullptr);
        run.Step(run.Total());
        const QList<int> hits = run.Hits();
        ASSERT_GT(hits.size(), 20000); // enough to be sorted on several threads
        ASSERT_LT(hits.size(), count);
        BuildViewList(hits, run.KeptKeyCheck());
        ASSERT_EQ(shown(), expected(hits)) << "search, round " << round;
        BuildViewListOf();
        ASSERT_EQ(shown(), expected(all)) << "view, round " << round;
    }
}

TEST_F(AdrListsTest, BuildViewListFromAddresses)
{
    Session().AdrList.Add(NewAdr(1, QStringLiteral("Zorn"), QString(), QStringLiteral("Köln"), QStringLiteral("50667")));
    Session().AdrList.Add(NewAdr(2, QStringLiteral("Adler"), QStringLiteral("Eva")));
    Session().AdrList.Add(NewAdr(3, QStringLiteral("Ärger")));
    Session().AdrList[2]->Deleted = 2;
    Session().AdrList.Add(NewAdr(4, QStringLiteral("adler"), QStringLiteral("eva")));
    BuildViewListOf();
    EXPECT_EQ(Session().ViewList.ToStringList(), (QStringList{K("adler#eva##"), K("Adler#Eva##"), K("Zorn##Köln#50667")}));
    EXPECT_EQ(Session().ViewList.Objects(0), 3);
    EXPECT_EQ(Session().ViewList.ItemIndex, -1);
    EXPECT_TRUE(Session().ViewList.Sorted());

    // Rows of the name list from the end of the shown list while sorting descending.
    Session().SortAscending = false;
    EXPECT_EQ(SortedIndex(0), 2);
    EXPECT_EQ(SortedIndex(2), 0);
    Session().SortAscending = true;
    EXPECT_EQ(SortedIndex(1), 1);
}

TEST_F(AdrListsTest, NamesSortAsInAPhoneBookTheWholeSurnameFirst)
{
    // Name, first name, town: entered in an order that the old comma-and-hash keys got wrong.
    const char *const entered[][3] = {
        {"Bäcker-Krüger", "Anna", "Aachen"}, {"Bäcker", "Zoe", "Bonn"}, {"Bäcker Alt", "Bernd", "Aachen"},
        {"Bäcker", "", "Zwickau"},          {"Bäcker", "Zoe", "Aachen"}, {"Bäckerei", "Anna", "Aachen"},
    };
    int id = 0;
    for (const auto &e : entered)
        Session().AdrList.Add(NewAdr(++id, QString::fromUtf8(e[0]), QString::fromUtf8(e[1]), QString::fromUtf8(e[2])));
    BuildViewListOf();
    QStringList shown;
    for (int i = 0; i < Session().ViewList.Count(); ++i) {
        const TAdresse *a = Session().AdrList[Session().ViewList.Objects(i)];
        shown << a->Name + QLatin1Char('/') + a->Vorname + QLatin1Char('/') + a->Ort;
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Bäcker//Zwickau"), QStringLiteral("Bäcker/Zoe/Aachen"),
                                  QStringLiteral("Bäcker/Zoe/Bonn"), QStringLiteral("Bäcker Alt/Bernd/Aachen"),
                                  QStringLiteral("Bäcker-Krüger/Anna/Aachen"), QStringLiteral("Bäckerei/Anna/Aachen")}));
}

TEST_F(AdrListsTest, AddressListOwnsItsRecordsAndFindsThemById)
{
    for (int id : {10, 20, 30})
        Session().AdrList.Add(NewAdr(id, QStringLiteral("N%1").arg(id)));
    EXPECT_EQ(Session().AdrList.IndexOfID(20), 1);
    EXPECT_EQ(Session().AdrList.IndexOfID(99), -1);
    // An ID changed after the record was added is still found.
    Session().AdrList[2]->ID = 99;
    EXPECT_EQ(Session().AdrList.IndexOfID(99), 2);
    EXPECT_EQ(Session().AdrList.IndexOfID(30), -1);
    Session().AdrList.Add(NewAdr(20, QStringLiteral("zweite")));
    EXPECT_EQ(Session().AdrList.IndicesOfID(20), (QList<int>{1, 3}));
    Session().AdrList[1]->Deleted = 1;
    EXPECT_EQ(Session().AdrList.IndexOfLiveID(20), 3);
    EXPECT_EQ(Session().AdrList.IndexOf(Session().AdrList[3]), 3);
    EXPECT_THROW(Session().AdrList[4], EStringListError);
    EXPECT_THROW(Session().AdrList[-1], EStringListError);
    Session().AdrList.Clear();
    EXPECT_EQ(Session().AdrList.Count(), 0);
    EXPECT_EQ(Session().AdrList.IndexOfID(20), -1);
}

// The list keeps its live count and ID index between look-ups; every way a record's deletion step
// or ID can change is still seen by the next look-up.
TEST_F(AdrListsTest, KeptLiveCountAndIdIndexFollowEveryChange)
{
    TAdrList &list = Session().AdrList;
    for (int id : {1, 2, 3})
        list.Add(NewAdr(id, QStringLiteral("N%1").arg(id)));
    EXPECT_EQ(list.LiveCount(), 3);
    EXPECT_EQ(list.IndexOfID(7), -1);
    const TAdresse deletedTwin = [&] {
        TAdresse a = *list[0];
        a.Deleted = 4;
        a.ID = 7;
        return a;
    }();
    struct Step {
        const char *what;
        std::function<void()> change;
        int live;
        int indexOf7;
    } steps[] = {
        {"deleted in place", [&] { list[1]->Deleted = 1; }, 2, -1},
        {"undeleted", [&] { list[1]->Deleted = 0; }, 3, -1},
        {"a deleted record copied over a live one", [&] { *list[2] = deletedTwin; }, 2, 2},
        {"a live record added", [&] { list.Add(NewAdr(8, QStringLiteral("neu"))); }, 3, 2},
        {"a deleted record added", [&] { list.Add(new TAdresse(deletedTwin)); }, 3, 2},
        {"an ID changed in place", [&] { list[2]->ID = 70; }, 3, 4},
        {"a live record moved over the deleted one", [&] { *list[4] = std::move(*list[0]); }, 4, -1},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.change();
        EXPECT_EQ(list.LiveCount(), s.live);
        EXPECT_EQ(GetAdrCount(), s.live);
        EXPECT_EQ(list.IndexOfID(7), s.indexOf7);
    }
    list.Clear();
    EXPECT_EQ(list.LiveCount(), 0);
}

TEST_F(AdrListsTest, CategoryMembership)
{
    TAdresse a;
    const struct {
        const char16_t *kategorie;
        const char16_t *category;
        bool member;
    } cases[] = {
        {u"Privat + Kunden", u"Privat", true}, {u"Privat + Kunden", u"Kunden", true},
        {u"Privat+Kunden+", u"Kunden", true},  {u"Privat + Kunden", u"privat", false},
        {u"Privat ", u"Privat", false},        {u"Privat", u"Privat", true},
        {u"Privat", u"privat", false},         {u"\tÄrzte\x02+EDV", u"Ärzte", true},
        {u"", u"", true},                      {u"A+B", u"A+B", false},
    };
    for (const auto &c : cases) {
        a.Kategorie = QString::fromUtf16(c.kategorie);
        EXPECT_EQ(AdrInCategory(&a, QString::fromUtf16(c.category)), c.member)
            << a.Kategorie.toStdString() << " / " << QString::fromUtf16(c.category).toStdString();
    }
}

TEST_F(AdrListsTest, OneLineNames)
{
    TAdresse a;
    a.Name = QStringLiteral("Meier");
    a.Vorname = QStringLiteral("Eva");
    a.Titel = QStringLiteral("Dr.");
    a.AnredeKopf = QStringLiteral("Frau");
    a.Name2 = QStringLiteral("Praxis");
    a.Strasse = QStringLiteral("Weg 1");
    const QString crlf = QStringLiteral("\r\n");
    EXPECT_EQ(AdrDisplayName(&a, {adPostAdresse, adSortName}, crlf),
              QStringLiteral("Frau\r\nDr. Eva Meier\r\nPraxis\r\nWeg 1"));
    EXPECT_EQ(AdrDisplayName(&a, {adSortName}, QStringLiteral(" ")), QStringLiteral("Meier, Eva"));
    EXPECT_EQ(AdrDisplayName(&a, {adVorname, adName}, QStringLiteral(" ")), QStringLiteral("Eva Meier"));
    EXPECT_EQ(AdrDisplayName(&a, {adTitel, adVorname, adName}, QStringLiteral(" ")), QStringLiteral("Dr. Eva Meier"));
    EXPECT_EQ(AdrDisplayName(&a, {adSortName, adName2}, QStringLiteral("/")), QStringLiteral("Meier, Eva/Praxis"));
    EXPECT_EQ(AdrDisplayName(&a, {adName}, QStringLiteral(" ")), QString());
    a.Vorname.clear();
    a.Name2.clear();
    // adName2 appends the separator even for an empty second name.
    EXPECT_EQ(AdrDisplayName(&a, {adVorname, adName, adName2}, QStringLiteral("|")), QStringLiteral("Meier|"));
    EXPECT_EQ(AdrDisplayName(&a, {adPostAdresse}, QStringLiteral(";")), QStringLiteral("Frau;Dr. Meier;Weg 1"));
    // The postal address ends with the town line, also when only one of its parts is there.
    a.Plz = QStringLiteral("26382");
    a.Ort = QStringLiteral("Wilhelmshaven");
    EXPECT_EQ(AdrDisplayName(&a, {adPostAdresse}, QStringLiteral(";")),
              QStringLiteral("Frau;Dr. Meier;Weg 1;26382 Wilhelmshaven"));
    a.Plz.clear();
    EXPECT_EQ(AdrDisplayName(&a, {adPostAdresse}, QStringLiteral(";")), QStringLiteral("Frau;Dr. Meier;Weg 1;Wilhelmshaven"));
}

TEST_F(AdrListsTest, CountsFilterHitsAndTableContent)
{
    Session().AdrList.Add(NewAdr(1, QStringLiteral("A")));
    Session().AdrList.Add(NewAdr(2, QStringLiteral("B")));
    Session().AdrList.Add(NewAdr(3, QStringLiteral("C")));
    Session().AdrList[1]->Deleted = 3;
    EXPECT_EQ(GetAdrCount(), 2);
    for (TAdresse *a : Session().AdrList)
        a->InFilter = true;
    ResetFilterHits();
    for (TAdresse *a : Session().AdrList)
        EXPECT_FALSE(a->InFilter);

    Session().AdrList[0]->Tabelle1 = QStringLiteral(" \x02\x03 ");
    EXPECT_FALSE(TableHasData(QStringLiteral("Tabelle1")));
    Session().AdrList[1]->Tabelle2 = QStringLiteral("a\x03b"); // on a deleted record
    EXPECT_TRUE(TableHasData(QStringLiteral("TABELLE2")));
    EXPECT_FALSE(TableHasData(QStringLiteral("Tabelle3")));
    EXPECT_FALSE(TableHasData(QStringLiteral("Tabelle4")));
    EXPECT_FALSE(TableHasData(QStringLiteral("Name")));
}

TEST_F(AdrListsTest, FilterDefinitionSplit)
{
    Session().FilterParts.fill(QStringLiteral("alt"));
    SplitFilterDefinition(QStringLiteral("Kunden|Ort|=|Bonn"), QDate(2024, 5, 15));
    EXPECT_EQ(Session().FilterParts[0], QStringLiteral("Ort"));
    EXPECT_EQ(Session().FilterParts[1], QStringLiteral("="));
    EXPECT_EQ(Session().FilterParts[2], QStringLiteral("Bonn"));
    EXPECT_EQ(Session().FilterParts[3], QString());
    EXPECT_EQ(Session().FilterParts[4], QString());
    // Parts the definition lacks are empty, not left over from the definition split before.
    for (int i = 5; i <= 10; ++i)
        EXPECT_EQ(Session().FilterParts[size_t(i)], QString()) << i;
    SplitFilterDefinition(QStringLiteral("D|Ort|=|Bonn|AND|Name|"), QDate(2024, 5, 15));
    EXPECT_EQ(Session().FilterParts[4], QStringLiteral("Name"));
    EXPECT_EQ(Session().FilterParts[5], QString());
    EXPECT_EQ(Session().FilterParts[7], QString());

    // Wednesday, 15 May 2024.
    SplitFilterDefinition(QStringLiteral("D|[Erfaßt]|>=|<Wochenanfang>|AND|[Erfaßt]|<=|<WOCHENENDE>|OR|a|b|<heute>|x|"
                                         "<gestern>"),
                          QDate(2024, 5, 15));
    EXPECT_EQ(Session().FilterParts[2], QStringLiteral("13.05.2024"));
    EXPECT_EQ(Session().FilterParts[6], QStringLiteral("19.05.2024"));
    EXPECT_EQ(Session().FilterParts[10], QStringLiteral("15.05.2024"));
    EXPECT_EQ(Session().FilterParts[3], QStringLiteral("AND"));

    // A Monday is its own week start, a Sunday its own week end; a blank keeps the placeholder.
    SplitFilterDefinition(QStringLiteral("D|f|=|<wochenanfang>|AND|f|=|<gestern>|AND|f|=| <heute>"), QDate(2024, 5, 13));
    EXPECT_EQ(Session().FilterParts[2], QStringLiteral("13.05.2024"));
    EXPECT_EQ(Session().FilterParts[6], QStringLiteral("12.05.2024"));
    EXPECT_EQ(Session().FilterParts[10], QStringLiteral(" <heute>"));
    SplitFilterDefinition(QStringLiteral("D|f|=|<wochenende>"), QDate(2024, 5, 19));
    EXPECT_EQ(Session().FilterParts[2], QStringLiteral("19.05.2024"));
}

TEST_F(AdrListsTest, FilterListOfTheSettingsFile)
{
    {
        TIniFile ini(IniFileName);
        ini.EraseSection(QStringLiteral("Filter"));
        ini.WriteInteger(QStringLiteral("Filter"), QStringLiteral("NrOf"), 3);
        ini.WriteString(QStringLiteral("Filter"), QStringLiteral("Fil1"), QStringLiteral("Eins|Ort|=|Bonn"));
        ini.WriteString(QStringLiteral("Filter"), QStringLiteral("Fil3"), QStringLiteral("Drei|Name|=|A"));
        ini.WriteString(QStringLiteral("Filter"), QStringLiteral("Fil4"), QStringLiteral("nicht gezählt"));
        ini.UpdateFile();
    }
    TStringList list;
    list.Add(QStringLiteral("vorher"));
    LoadFilterList(list);
    EXPECT_EQ(list.ToStringList(), (QStringList{QStringLiteral("Eins|Ort|=|Bonn"), QStringLiteral("Drei|Name|=|A")}));
    {
        TIniFile ini(IniFileName);
        ini.EraseSection(QStringLiteral("Filter"));
    }
    LoadFilterList(list);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(AdrListsTest, NetworkPathsAndDates)
{
    EXPECT_TRUE(IsNetworkPath(QStringLiteral("\\\\server\\freigabe\\a.qlmap")));
    EXPECT_FALSE(IsNetworkPath(QStringLiteral("\\a.qlmap")));
    EXPECT_FALSE(IsNetworkPath(QStringLiteral("/home/eva/a.qlmap")));
    EXPECT_FALSE(IsNetworkPath(QString()));

    EXPECT_TRUE(IsValidDate(QStringLiteral("24.12.1980")));
    EXPECT_TRUE(IsValidDate(QStringLiteral("29.02.2024")));
    EXPECT_FALSE(IsValidDate(QStringLiteral("29.02.2023")));
    EXPECT_FALSE(IsValidDate(QStringLiteral("1980-12-24")));
    EXPECT_FALSE(IsValidDate(QStringLiteral("abc")));
    EXPECT_FALSE(IsValidDate(QString()));
}

// Items that stand for several records each (none, one or many), made in batches on the list
// threads: the records keep the items' order across batches, and a maker that cannot make all of
// its records makes the whole run fail, with its places left empty.
TEST(RecordBatches, ItemsOfSeveralRecordsKeepTheirOrderAcrossBatches)
{
    for (const bool failOne : {false, true}) {
        SCOPED_TRACE(failOne ? "one maker fails" : "all makers succeed");
        QList<TAdresse *> into;
        QStringList expected;
        {
            TRecordBatches<int> batches(
                into,
                [failOne](const int &Item, TAdresse **Out, qsizetype Count) {
                    const qsizetype made = failOne && Item == 44 ? Count - 1 : Count; // item 44 stands for four
                    for (qsizetype k = 0; k < made; ++k) {
                        Out[k] = new TAdresse;
                        Out[k]->Name = QString::number(Item) + QLatin1Char('-') + QString::number(k);
                    }
                    return made == Count;
                },
                3, 1);
            for (int item = 0; item < 100; ++item) {
                const qsizetype records = item % 5; // 0, 1, 2, 3 or 4 records
                batches.Next() = item;
                for (qsizetype k = 0; k < records; ++k)
                    expected << QString::number(item) + QLatin1Char('-') + QString::number(k);
                batches.Take(records);
            }
            EXPECT_EQ(batches.Finish(), !failOne);
        }
        ASSERT_EQ(into.size(), expected.size());
        for (qsizetype i = 0; i < into.size(); ++i) {
            if (failOne && expected.at(i) == QStringLiteral("44-3")) {
                EXPECT_EQ(into.at(i), nullptr);
                continue;
            }
            ASSERT_NE(into.at(i), nullptr) << i;
            EXPECT_EQ(into.at(i)->Name, expected.at(i)) << i;
        }
        qDeleteAll(into);
    }
}

// An error raised on a list thread would end the whole program if it left the thread: it reaches
// the caller of the run instead, as the program's own error with a German text.
TEST(ListThreads, AnErrorOnAListThreadReachesTheCallerInGerman)
{
    if (ListWorkPool().maxThreadCount() < 2)
        GTEST_SKIP() << "no list thread besides the caller";
    const std::thread::id caller = std::this_thread::get_id();
    const struct {
        std::function<void()> raise;
        QString text;
    } cases[] = {
        {[] { throw std::runtime_error("kaputt"); }, QStringLiteral("Bei der Arbeit im Hintergrund ist ein Fehler aufgetreten: kaputt")},
        {[] { throw std::bad_alloc(); }, QStringLiteral("Der Arbeitsspeicher reicht nicht aus.")},
        {[] { throw Exception(QStringLiteral("Die Zeile 7 ist beschädigt.")); }, QStringLiteral("Die Zeile 7 ist beschädigt.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        std::atomic<bool> raised{false};
        try {
            ForListChunks(64, 1, [&](size_t, size_t) {
                if (std::this_thread::get_id() != caller) {
                    raised = true;
                    c.raise();
                }
                // The caller's own chunks wait for a list thread to fail, so that the error is one
                // of a list thread.
                QElapsedTimer waited;
                waited.start();
                while (!raised && waited.elapsed() < 10000)
                    std::this_thread::yield();
            });
            ADD_FAILURE() << "no error reached the caller";
        } catch (const Exception &e) {
            EXPECT_EQ(e.Message(), c.text);
        }
    }
}
