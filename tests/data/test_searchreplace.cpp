// Search and replace over the addresses: the hit test, the "+" terms, the replacement and the
// run with its questions, without a window.
#include "list_search.h"
#include "searchreplace.h"
#include "test_adr_support.h"

#include <gtest/gtest.h>

using namespace adrtest;

namespace {

TEST(SearchHit, FirstOccurrenceWholeWordsAndTheEmptyTerm)
{
    struct Row {
        const char *value, *term;
        bool whole;
        int pos;
    };
    const Row rows[] = {
        {"Bergstraße", "berg", false, 0}, // case is the caller's business
        {"Bergstraße", "Berg", false, 1},
        {"Bergstraße", "Berg", true, 0},
        {"Berg-Straße", "Berg", true, 1},
        {"Berg2", "Berg", true, 1},
        {"Am Berg", "Berg", true, 4},
        {"Bergweg am Berg", "Berg", true, 0}, // only the first occurrence is tested
        {"Weißberg", "berg", true, 0},
        {"", "", false, 1},
        {"x", "", false, 0},
        {"B", "B", true, 1}, // values shorter than two skip the word test
    };
    for (const Row &r : rows)
        EXPECT_EQ(SearchHitPosition(QString::fromUtf8(r.value), QString::fromUtf8(r.term), r.whole, true), r.pos) << r.value << " / " << r.term;
    // In the all-fields test a short value gets the word test too.
    EXPECT_EQ(SearchHitPosition(QStringLiteral("ab"), QStringLiteral("a"), true, false), 0);
}

TEST(SearchHit, PlusTermsAndReplacement)
{
    EXPECT_EQ(SearchAllFieldsTerms(QStringLiteral(" müller + berlin\t"), false, false), (QStringList{"müller", "berlin"}));
    EXPECT_EQ(SearchAllFieldsTerms(QStringLiteral(" müller "), false, false), (QStringList{" müller "}));
    EXPECT_EQ(SearchAllFieldsTerms(QStringLiteral("a+b"), true, false), (QStringList{"a+b"}));

    struct Row {
        const char *value, *search, *repl;
        bool matchCase, whole;
        const char *result;
    };
    const Row rows[] = {
        {"Hamburg", "a", "o", false, false, "Homburg"},
        {"Anna Maria", "a", "e", false, false, "enne Merie"},
        {"Anna Maria", "a", "e", true, false, "Anne Merie"},
        {"Bergstraße am Berg", "Berg", "Tal", true, true, "Bergstraße am Tal"},
        {"Berg-Straße", "berg", "Tal", false, true, "Tal-Straße"},
        {"", "", "neu", false, false, "neu"},
        {"a.b*c", ".b*", "-", true, false, "a-c"}, // plain text, no pattern
        // The stretch that matched is replaced, whatever its length: "ß" for "ss" and back.
        {"Lindenstraße 12", "strasse", "str.", false, false, "Lindenstr. 12"},
        {"GROSSE Straße", "groß", "klein", false, false, "kleinE Straße"},
        {"Maße und Masse", "MASSE", "X", false, false, "X und X"},
        {"Straße", "STRASSE", "Weg", true, false, "Straße"},
        {"Großstraße Groß", "groß", "Klein", false, true, "Großstraße Klein"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(ReplaceInValue(QString::fromUtf8(r.value), QString::fromUtf8(r.search), QString::fromUtf8(r.repl), r.matchCase, r.whole),
                  QString::fromUtf8(r.result))
            << r.value;
}

TEST(SearchHit, QuestionText)
{
    EXPECT_EQ(ReplaceQuestionText(3, 10, QStringLiteral("Ort"), QStringLiteral("Hamburg"), QStringLiteral("a"), QStringLiteral("o")),
              QStringLiteral("Adresse 3 von 10:\n\nSoll im Feld \" Ort \" mit dem Inhalt \n\nHamburg\n\nder Begriff \" a \" durch den Begriff \"o \" ersetzt werden?"));
    EXPECT_TRUE(ReplaceQuestionText(0, 10, QStringLiteral("Ort"), QStringLiteral("x"), QStringLiteral("a"), QStringLiteral("o")).startsWith(QStringLiteral("Soll im Feld")));
}

class SearchRunTest : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        add("Müller", "Hans", "Berlin", "Kunden");        // 0
        add("Müller", "Eva", "Hamburg", "Privat");        // 1
        add("Schulz", "Berlin", "Köln", "Kunden");        // 2
        add("Meier", "", "Hamburg", "Kunden+Privat");     // 3
        add("Müller", "Gelöscht", "Berlin", "Kunden", 2); // 4
        Session().AdrList[1]->PicturePath = QStringLiteral("/bilder/hamburg.png");
    }
    void add(const char *name, const char *first, const char *town, const char *cat, int deleted = 0)
    {
        TAdresse *a = NewAdr(Session().AdrList.Count() + 1, QString::fromUtf8(name), QString::fromUtf8(first), QString::fromUtf8(town));
        a->Kategorie = QString::fromUtf8(cat);
        a->Deleted = deleted;
        a->LastTime = QStringLiteral("20200101000000");
        Session().AdrList.Add(a);
    }
    static TSearchReplaceParams params(const QString &term, const QString &field, const QString &repl = QString())
    {
        TSearchReplaceParams p;
        p.Term = term;
        p.TermLower = LowerCaseSearch(term);
        p.Replacement = repl;
        p.FieldName = field;
        p.Category = QStringLiteral("Alle Kategorien");
        return p;
    }
    QList<int> all() const
    {
        QList<int> v;
        for (int i = 0; i < Session().AdrList.Count(); ++i)
            v << i;
        return v;
    }
    QList<int> run(const TSearchReplaceParams &p, const QList<int> &visit)
    {
        return RunSearchReplace(Session().AdrList, visit, p, false, {}, nullptr);
    }
};

TEST_F(SearchRunTest, SearchingFindsAllTermsNarrowsAndSkips)
{
    // Every "+" term must occur in some field; deleted addresses are never found.
    EXPECT_EQ(run(params(QStringLiteral("müller+berlin"), AllFieldsText), all()), (QList<int>{0}));
    EXPECT_EQ(run(params(QStringLiteral("berlin"), AllFieldsText), all()), (QList<int>{0, 2}));
    // One field; an empty term finds the empty field.
    EXPECT_EQ(run(params(QStringLiteral("hamburg"), QStringLiteral("Ort")), all()), (QList<int>{1, 3}));
    EXPECT_EQ(run(params(QString(), QStringLiteral("Vorname")), all()), (QList<int>{3}));
    // Pictures only when chosen.
    EXPECT_EQ(run(params(QStringLiteral("bilder"), AllFieldsText), all()), QList<int>{});
    EXPECT_EQ(run(params(QStringLiteral("bilder"), QStringLiteral("PicturePath")), all()), (QList<int>{1}));
    // A category, and narrowing to the visited (shown) addresses.
    TSearchReplaceParams p = params(QStringLiteral("hamburg"), QStringLiteral("Ort"));
    p.Category = QStringLiteral("Kunden");
    EXPECT_EQ(run(p, all()), (QList<int>{3}));
    EXPECT_EQ(run(params(QStringLiteral("hamburg"), QStringLiteral("Ort")), {3, 2}), (QList<int>{3}));
    // Case-sensitive.
    TSearchReplaceParams c = params(QStringLiteral("hamburg"), QStringLiteral("Ort"));
    c.MatchCase = true;
    EXPECT_EQ(run(c, all()), QList<int>{});
}

TEST_F(SearchRunTest, ReplacingAsksPerHitStampsTimeAndHonoursAllNoCancel)
{
    std::vector<TReplaceAnswer> answers = {TReplaceAnswer::No, TReplaceAnswer::Yes};
    QStringList asked;
    TSearchReplaceHooks h;
    h.Now = QStringLiteral("20261214120000");
    h.Ask = [&](const QString &q) {
        asked << q;
        const TReplaceAnswer a = answers.front();
        answers.erase(answers.begin());
        return a;
    };
    bool modified = false;
    const QList<int> found = RunSearchReplace(Session().AdrList, all(), params(QStringLiteral("a"), QStringLiteral("Ort"), QStringLiteral("o")), true, h, &modified);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Adresse 2 von 5:")));
    EXPECT_EQ(found, (QList<int>{3}));
    EXPECT_TRUE(modified);
    EXPECT_EQ(Session().AdrList[1]->Ort, QStringLiteral("Hamburg"));
    EXPECT_EQ(Session().AdrList[3]->Ort, QStringLiteral("Homburg"));
    EXPECT_EQ(Session().AdrList[3]->LastTime, h.Now);
    EXPECT_EQ(Session().AdrList[1]->LastTime, QStringLiteral("20200101000000"));

    // "All" replaces every further hit without asking; Cancel ends the run.
    asked.clear();
    answers = {TReplaceAnswer::All};
    RunSearchReplace(Session().AdrList, all(), params(QStringLiteral("e"), AllFieldsText, QStringLiteral("E")), true, h, nullptr);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(Session().AdrList[3]->Name, QStringLiteral("MEiEr"));
    EXPECT_EQ(Session().AdrList[4]->Name, QStringLiteral("Müller")); // deleted: untouched
    asked.clear();
    answers = {TReplaceAnswer::Cancel};
    EXPECT_TRUE(RunSearchReplace(Session().AdrList, all(), params(QStringLiteral("o"), QStringLiteral("Ort"), QStringLiteral("u")), true, h, nullptr).isEmpty());
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(Session().AdrList[2]->Ort, QStringLiteral("Köln"));
}

TEST_F(SearchRunTest, RefusedLockLeavesTheAddressButCountsItFound)
{
    TSearchReplaceHooks h;
    QList<int> locks, updates;
    h.BeforeChange = [&](TAdresse *a) {
        locks << a->ID;
        return a->ID != 2; // the server refuses the second address
    };
    h.AfterChange = [&](TAdresse *a) { updates << a->ID; };
    const QList<int> found = RunSearchReplace(Session().AdrList, all(), params(QStringLiteral("Hamburg"), QStringLiteral("Ort"), QStringLiteral("Bremen")), true, h, nullptr);
    EXPECT_EQ(found, (QList<int>{1, 3}));
    EXPECT_EQ(locks, (QList<int>{2, 4})); // one lock per hit
    EXPECT_EQ(updates, (QList<int>{4}));
    EXPECT_EQ(Session().AdrList[1]->Ort, QStringLiteral("Hamburg"));
    EXPECT_EQ(Session().AdrList[3]->Ort, QStringLiteral("Bremen"));
}

// The run reads the values as they are stored, their letters folded one by one, letters whose
// folding is another unit included (Kelvin sign, capital sharp s, dotted capital I) and those
// whose folding is two ("ß" is "ss", "ﬁ" is "fi"), the whole-word test of their neighbours too;
// replacing finds the same.
TEST_F(SearchRunTest, ValuesAsStoredHitAsTheirFoldedForms)
{
    const struct {
        const char *value, *term;
        bool whole, found;
    } rows[] = {
        {"STRASSE", "strasse", false, true},      {"Straße", "STRASSE", false, true},  {"GROẞ", "groß", false, true},
        {"\u212Aöln", "köln", false, true},       {"\u0130stanbul", "istanbul", false, true},
        {"AMBERG", "berg", true, false},          {"AM BERG", "berg", true, true},      {"ẞBERG", "berg", true, false},
        {"\u212ABERG", "berg", true, false},      {"Ärger", "ÄRG", false, true},        {"äRGER", "ärger", true, true},
        {"Weg", "wegweiser", false, false},       {"Groß", "gross", true, true},        {"Lindenstraße", "strasse", true, false},
        {"Straße", "stras", false, false},        {"\uFB01sch", "fisch", false, true},  {"Maße", "MASSE", true, true},
    };
    for (const auto &r : rows) {
        Session().AdrList.Clear();
        add("Name", "Vorname", r.value, "Kunden");
        const QString term = QString::fromUtf8(r.term);
        SCOPED_TRACE(std::string(r.value) + " / " + r.term);
        for (const QString &field : {QStringLiteral("Ort"), AllFieldsText}) {
            TSearchReplaceParams p = params(term, field);
            p.WholeWord = r.whole;
            EXPECT_EQ(run(p, all()).size(), r.found ? 1 : 0);
            p.Replacement = term;
            EXPECT_EQ(RunSearchReplace(Session().AdrList, all(), p, true, {}, nullptr).size(), r.found ? 1 : 0);
        }
    }
}

// A search over many addresses (read on the list threads) gives its hits in the order visited.
TEST_F(SearchRunTest, ManyAddressesGiveTheirHitsInVisitOrder)
{
    Session().AdrList.Clear();
    QList<int> visit, expected;
    for (int i = 0; i < 9000; ++i) {
        add(i % 3 ? "Schmidt" : "Müller", "Jörg", i % 5 ? "Köln" : "Berlin", "Kunden");
        visit.prepend(i);
    }
    for (int i : visit)
        if (i % 3 == 0 && i % 5 == 0)
            expected << i;
    EXPECT_EQ(run(params(QStringLiteral("MÜLLER + berlin"), AllFieldsText), visit), expected);
}

} // namespace
