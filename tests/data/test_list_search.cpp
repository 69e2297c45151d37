// The list search of the search box, keyword stepping and the type-ahead, without a window.
#include "adr_session.h"
#include "list_search.h"
#include "test_adr_support.h"

#include <gtest/gtest.h>

using namespace adrtest;

namespace {

class ListSearchTest : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        auto *a = NewAdr(1, QStringLiteral("Meier"), QStringLiteral("Hans"), QStringLiteral("Köln"));
        a->Kategorie = QStringLiteral("Kunden");
        Session().AdrList.Add(a); // 0
        auto *b = NewAdr(2, QStringLiteral("Maier"), QStringLiteral("Eva"), QStringLiteral("Bonn"));
        b->Info = QStringLiteral("Termin Ende Mai");
        b->Kategorie = QStringLiteral("Privat+Kunden");
        Session().AdrList.Add(b); // 1
        auto *c = NewAdr(3, QStringLiteral("Schulz"), QStringLiteral("Meier Jr."), QStringLiteral("KÖLN"));
        c->Feld3 = QStringLiteral("a+b");
        Session().AdrList.Add(c); // 2
        auto *d = NewAdr(4, QStringLiteral("Meierhof"), QString(), QStringLiteral("Berlin"));
        d->Kategorie = QStringLiteral("Privat");
        Session().AdrList.Add(d); // 3
        auto *e = NewAdr(5, QStringLiteral("Meier"), QStringLiteral("Gelöscht"), QStringLiteral("Köln"));
        e->Deleted = 2;
        Session().AdrList.Add(e); // 4
        auto *f = NewAdr(6, QStringLiteral("X"), QString(), QStringLiteral("M"));
        Session().AdrList.Add(f); // 5
    }
    static TListSearchParams Params(const QString &text, const QString &field = AllFieldsText)
    {
        TListSearchParams p;
        p.TextLower = LowerCaseSearch(text);
        p.FieldName = field;
        p.Category = AllCategoriesText;
        return p;
    }
};

TEST_F(ListSearchTest, FindsByTextAndField)
{
    struct Case {
        const char *text;
        const char *field;
        bool wholeWord;
        QList<int> expected;
    };
    const Case cases[] = {
        // One term over all fields, any letter case, umlauts lower-cased too.
        {"meier", "Alle Felder", false, {0, 2, 3}},
        {"KÖLN", "Alle Felder", false, {0, 2}},
        // Every term must match some field, possibly another one.
        {"meier+köln", "Alle Felder", false, {0, 2}},
        {" meier + köln ", "Alle Felder", false, {0, 2}},
        // A trailing "+" adds no term.
        {"meier+", "Alle Felder", false, {0, 2, 3}},
        // A single term keeps its blanks.
        {"meier ", "Alle Felder", false, {2}},
        // Whole words: "mai" is no word of "Maier" but stands in "Ende Mai".
        {"mai", "Alle Felder", false, {1}},
        {"mai", "Alle Felder", true, {1}},
        {"maier", "Alle Felder", true, {1}},
        {"meier", "Alle Felder", true, {0, 2}},
        // A single field is searched alone and the "+" is part of the text.
        {"meier", "Vorname", false, {2}},
        {"a+b", "Feld3", false, {2}},
        // Over all fields the "+" splits: "a" and "b" in any fields.
        {"a+b", "Alle Felder", false, {1, 2, 3}},
        // In a single field a value of one character matches whenever it holds the text.
        {"m", "Ort", true, {5}},
        {"mei", "Name", true, {}},
        // Field names are taken without regard to case.
        {"berlin", "ORT", false, {3}},
    };
    for (const Case &c : cases) {
        TListSearchParams p = Params(QString::fromUtf8(c.text), QString::fromUtf8(c.field));
        p.WholeWord = c.wholeWord;
        EXPECT_EQ(ListSearch(Session().AdrList, p), c.expected) << c.text << " in " << c.field << " word " << c.wholeWord;
    }
}

// Values are compared as stored, their letters folded one by one: every upper-case form of a
// term's first letter starts a match, umlauts, the capital sharp s and the Kelvin sign included.
TEST_F(ListSearchTest, FindsUpperCaseFormsOfTheFirstLetter)
{
    auto *a = NewAdr(7, QStringLiteral("ÄRGER"), QString(), QStringLiteral("\u212AIEL"));
    a->Strasse = QStringLiteral("GROẞE STRAẞE 1");
    const int idx = Session().AdrList.Add(a);
    struct Case {
        const char *text;
        bool found;
    };
    const Case cases[] = {{"ärger", true}, {"kiel", true}, {"straße", true}, {"große straße", true},
                          {"rger", true},  {"strasse", true}, {"arger", false}};
    for (const Case &c : cases) {
        for (bool word : {false, true}) {
            TListSearchParams p = Params(QString::fromUtf8(c.text));
            p.WholeWord = word;
            EXPECT_EQ(ListSearch(Session().AdrList, p).contains(idx), c.found && !(word && c.text == std::string("rger")))
                << c.text << " word " << word;
        }
    }
}

// Letter case is folded fully: "ß" and "ẞ" are "ss" in the term and in the values, the ligatures
// are their letters, and a hit is the whole stretch of the value that folds to the term.
TEST_F(ListSearchTest, SharpSIsDoubleSBothWays)
{
    auto *a = NewAdr(7, QStringLiteral("Groß"), QString(), QStringLiteral("Wien"));
    a->Strasse = QStringLiteral("Lindenstraße 12");
    const int gross = Session().AdrList.Add(a);
    auto *b = NewAdr(8, QStringLiteral("GROSSMANN"), QStringLiteral("ﬁne"), QStringLiteral("Graz"));
    b->Strasse = QStringLiteral("Am Strassenbahnhof");
    const int grossmann = Session().AdrList.Add(b);
    const struct {
        const char *text;
        bool wholeWord;
        QList<int> found;
    } cases[] = {
        {"Strasse", false, {gross, grossmann}},
        {"straße", false, {gross, grossmann}},
        {"Gross", false, {gross, grossmann}},
        {"GROẞ", false, {gross, grossmann}},
        {"groß", true, {gross}},
        {"lindenstrasse 12", true, {gross}},
        {"strasse", true, {}},
        // A term that ends inside the folding of "ß" is no hit there.
        {"linden stras", false, {}},
        {"lindenstras", false, {}},
        {"fine", false, {grossmann}},
        {"ßmann", false, {grossmann}},
    };
    for (const auto &c : cases) {
        TListSearchParams p = Params(QString::fromUtf8(c.text));
        p.WholeWord = c.wholeWord;
        QList<int> hits = ListSearch(Session().AdrList, p);
        hits.removeIf([&](int i) { return i != gross && i != grossmann; });
        EXPECT_EQ(hits, c.found) << c.text;
    }
    // The hit covers the value's own units: "ss" found as "ß" is one unit long, "ß" found as
    // "SS" two.
    const struct {
        const char *term, *value;
        qsizetype pos, length;
    } hits[] = {{"strasse", "Lindenstraße 12", 6, 6}, {"groß", "GROSSMANN", 0, 5}, {"ss", "Maße", 2, 1},
                {"fi", "ﬁne", 0, 1},              {"s", "Maße", -1, 0},     {"", "abc", 0, 0}};
    for (const auto &h : hits) {
        qsizetype length = -1;
        const QString value = QString::fromUtf8(h.value);
        EXPECT_EQ(TFoldedTerm(LowerCaseSearch(QString::fromUtf8(h.term))).IndexIn(value, &length), h.pos) << h.term;
        EXPECT_EQ(length, h.length) << h.term;
    }
    // Searching on from a position finds the next hit.
    qsizetype length = 0;
    EXPECT_EQ(TFoldedTerm(QStringLiteral("ss")).IndexIn(u"Maße und Masse", &length, 3), 11);
    EXPECT_EQ(length, 2);
}

TEST_F(ListSearchTest, EmptyTermMatchesAnEmptyField)
{
    // "+meier": the first term is empty and matches any address with an empty field.
    EXPECT_EQ(ListSearch(Session().AdrList, Params(QStringLiteral("+meier"))), (QList<int>{0, 2, 3}));
    // An address without any empty field is not found by an empty term.
    auto *full = new TAdresse;
    for (int m = 0; m < AdrFieldCount; ++m)
        full->SetValue(m, QStringLiteral("meier"));
    const int idx = Session().AdrList.Add(full);
    EXPECT_FALSE(ListSearch(Session().AdrList, Params(QStringLiteral("+meier"))).contains(idx));
    EXPECT_TRUE(ListSearch(Session().AdrList, Params(QStringLiteral("meier+meier"))).contains(idx));
}

TEST_F(ListSearchTest, SkipsByMarksFilterCategoryAndDeletion)
{
    Session().AdrList.Items(2)->Markiert = true;
    Session().AdrList.Items(3)->InFilter = true;
    Session().AdrList.Items(4)->Markiert = true; // deleted: never found

    TListSearchParams p = Params(QStringLiteral("meier"));
    p.MarkedOnly = true;
    EXPECT_EQ(ListSearch(Session().AdrList, p), (QList<int>{2}));

    p = Params(QStringLiteral("meier"));
    p.FilterShown = true;
    EXPECT_EQ(ListSearch(Session().AdrList, p), (QList<int>{3}));
    // The filter panel with an empty text lists the whole filter result.
    p.TextLower.clear();
    p.MatchEverything = true;
    EXPECT_EQ(ListSearch(Session().AdrList, p), (QList<int>{3}));

    p = Params(QStringLiteral("er"));
    p.Category = QStringLiteral("Kunden");
    EXPECT_EQ(ListSearch(Session().AdrList, p), (QList<int>{0, 1}));
    p.Category.clear(); // no view chosen: every category
    EXPECT_EQ(ListSearch(Session().AdrList, p), (QList<int>{0, 1, 2, 3}));
}

TEST_F(ListSearchTest, ChangedRecordsAreReadAgain)
{
    EXPECT_EQ(ListSearch(Session().AdrList, Params(QStringLiteral("potsdam"))), QList<int>{});
    // A field set anew, a field changed in place and a field emptied.
    Session().AdrList.Items(5)->Ort = QStringLiteral("Potsdam");
    Session().AdrList.Items(3)->Strasse = QStringLiteral("potsdamer str.");
    EXPECT_EQ(ListSearch(Session().AdrList, Params(QStringLiteral("potsdam"))), (QList<int>{3, 5}));
    Session().AdrList.Items(3)->Strasse.replace(0, 1, QLatin1Char('X'));
    EXPECT_EQ(ListSearch(Session().AdrList, Params(QStringLiteral("potsdam"))), (QList<int>{5}));
    Session().AdrList.Items(5)->Ort.clear();
    EXPECT_EQ(ListSearch(Session().AdrList, Params(QStringLiteral("potsdam"))), QList<int>{});
    // A new file in place of the old one.
    Session().AdrList.Clear();
    Session().AdrList.Add(NewAdr(1, QStringLiteral("Potsdamer")));
    EXPECT_EQ(ListSearch(Session().AdrList, Params(QStringLiteral("potsdam"))), (QList<int>{0}));
}

TEST_F(ListSearchTest, ListAndSingleRecordTestsAgree)
{
    for (const char *text : {"meier", "mai", "+", "köln+hans", "m"}) {
        for (bool word : {false, true}) {
            TListSearchParams p = Params(QString::fromUtf8(text));
            p.WholeWord = word;
            const QList<int> found = ListSearch(Session().AdrList, p);
            for (int i = 0; i < Session().AdrList.Count(); ++i)
                EXPECT_EQ(found.contains(i), AdrMatchesSearch(Session().AdrList.Items(i), p)) << text << " " << i;
        }
    }
}

TEST_F(ListSearchTest, LargeListsAreSearchedInPartsWithTheSameResult)
{
    // Enough addresses for the search to split the list between several threads.
    for (int i = 0; i < 25000; ++i) {
        auto *a = NewAdr(100 + i, QStringLiteral("Name %1").arg(i), QString(), i % 3 ? QStringLiteral("Köln") : QStringLiteral("Bonn"));
        a->Feld1 = QStringLiteral("K-%1").arg(i % 97);
        a->Deleted = i % 50 == 0 ? 2 : 0;
        Session().AdrList.Add(a);
    }
    for (const char *text : {"k-42+bonn", "name 1234", "meier"}) {
        const TListSearchParams p = Params(QString::fromUtf8(text));
        const QList<int> found = ListSearch(Session().AdrList, p);
        QList<int> expected;
        for (int i = 0; i < Session().AdrList.Count(); ++i)
            if (AdrMatchesSearch(Session().AdrList.Items(i), p))
                expected << i;
        EXPECT_EQ(found, expected) << text;
        EXPECT_FALSE(found.isEmpty()) << text;
        // In parts of a number of records, and in parts cut short by their time (none at all:
        // each part still gets on), as the window searches: the parts leave no gap.
        TListSearchRun byCount(Session().AdrList, p);
        while (!byCount.Step(3000)) {
        }
        EXPECT_EQ(byCount.Hits(), expected) << text;
        TListSearchRun byTime(Session().AdrList, p);
        while (!byTime.StepFor(0)) {
        }
        EXPECT_EQ(byTime.Hits(), expected) << text;
    }
}

TEST(KeywordStepping, KeyAndPrefixMatch)
{
    EXPECT_EQ(KeywordStepKey(QStringLiteral(":MüLLer")), QStringLiteral("müller"));
    EXPECT_EQ(KeywordStepKey(QLatin1Char(':') + QString(150, QLatin1Char('a'))).size(), 100);

    struct Case {
        const char *keyword;
        const char *key;
        bool match;
    };
    const Case cases[] = {
        {"müller", "mü", true},      {"", "mü", false},          {"kunde, müller", "mü", true},
        {"kunde,  müller ", "mü", true}, {"kunde müller", "mü", false}, {"m", "mü", false},
        {"a,b", "b", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchKeywordPrefix(QString::fromUtf8(c.keyword), QString::fromUtf8(c.key)), c.match) << c.keyword;
}

class KeywordFindTest : public DataTest {};

TEST_F(KeywordFindTest, StepsInBothDirectionsAndDisplayOrder)
{
    const char *keywords[] = {"mühle", "", "Kunde, Müller", "x", "müll"};
    QList<int> all;
    for (int i = 0; i < 5; ++i) {
        auto *a = NewAdr(i + 1, QStringLiteral("N%1").arg(i));
        a->Stichwort = QString::fromUtf8(keywords[i]);
        all << Session().AdrList.Add(a);
    }
    BuildViewList(all); // keys N0..N4 in this order
    const QString key = KeywordStepKey(QStringLiteral(":mü"));
    EXPECT_EQ(FindKeywordPosition(Session().AdrList, Session().ViewList, key, 1, 4), 2);
    EXPECT_EQ(FindKeywordPosition(Session().AdrList, Session().ViewList, key, 3, 4), 4); // the last row is reachable
    EXPECT_EQ(FindKeywordPosition(Session().AdrList, Session().ViewList, key, 3, 0), 2);
    EXPECT_EQ(FindKeywordPosition(Session().AdrList, Session().ViewList, key, 1, 0), 0); // the first row too
    EXPECT_EQ(FindKeywordPosition(Session().AdrList, Session().ViewList, KeywordStepKey(QStringLiteral(":zz")), 0, 4), -1);
    // Shown in descending order, display position 0 is the last entry.
    Session().SortAscending = false;
    EXPECT_EQ(FindKeywordPosition(Session().AdrList, Session().ViewList, key, 0, 4), 0);
    EXPECT_EQ(FindKeywordPosition(Session().AdrList, Session().ViewList, key, 1, 4), 2);
}

TEST_F(KeywordFindTest, TypeAheadJumpsAndSteps)
{
    QList<int> all;
    for (const char *n : {"Anton", "Bauer", "berger", "Braun", "Claus"})
        all << Session().AdrList.Add(NewAdr(all.size() + 1, QString::fromUtf8(n)));
    BuildViewList(all);
    ASSERT_TRUE(Session().ViewList.Strings(1).startsWith(QStringLiteral("Bauer")));
    EXPECT_EQ(TypeAheadIndex(Session().ViewList, 0, QLatin1Char('b')), 1);
    // Typed again: the next entry while it still begins with the letter.
    EXPECT_EQ(TypeAheadIndex(Session().ViewList, 1, QLatin1Char('B')), 2);
    EXPECT_EQ(TypeAheadIndex(Session().ViewList, 2, QLatin1Char('b')), 3);
    // At the last of them: back to the first, which is not the current one.
    EXPECT_EQ(TypeAheadIndex(Session().ViewList, 3, QLatin1Char('b')), 1);
    EXPECT_EQ(TypeAheadIndex(Session().ViewList, 4, QLatin1Char('c')), -1);
    EXPECT_EQ(TypeAheadIndex(Session().ViewList, -1, QLatin1Char('z')), -1);
}

} // namespace
