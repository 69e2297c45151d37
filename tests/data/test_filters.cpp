// Selection filters: the condition test, the hit rule over three conditions and the text form of
// a definition.
#include "filter_def.h"
#include "filter_eval.h"
#include "test_adr_support.h"

#include <memory>
#include <vector>

using namespace adrtest;

namespace {

// Checks selection filters from a single comparison up to the stored text of a definition. The
// condition tests write field, operator and value as consecutive strings into
// Session().FilterParts and evaluate them against the address made by Sample(). That array is
// shared session state, so a test has to fill the slots it relies on before it evaluates. The hit
// rule is tested without an address: a lambda hands it ready-made results. The text tests build
// definitions from rows, parse them and build them again.
class FilterEvalTest : public DataTest {};

// The strings hold UTF-8 bytes and must go through QString::fromUtf8, as a Latin-1 conversion
// would spoil the umlauts in field names and operators. The text in what is only printed when a
// case fails.
struct CondCase {
    const char *what;
    const char *field;
    const char *op;
    const char *value;
    bool expected;
};

// One address with every value the cases look at.
std::unique_ptr<TAdresse> Sample()
{
    auto a = std::make_unique<TAdresse>();
    a->Name = QStringLiteral("Müller");
    a->Ort = QStringLiteral("Köln");
    // Five digits against the "5000" of the cases: as text "10000" is the smaller one because '1'
    // sorts before '5', as a number it would be the larger.
    a->Plz = QStringLiteral("10000");
    a->Geboren = QStringLiteral("05.03.1970");
    // Stamps are stored as year, month, day and time without separators, while the cases give
    // dates as day.month.year: this one is 02.01.2024, 10:15:00.
    a->CreateTime = QStringLiteral("20240102101500");
    a->LastTime = QStringLiteral("20240102181500"); // changed on its creation day
    a->PicturePath = QStringLiteral("/bilder/a.png");
    a->Strasse = QStringLiteral("Hauptstrasse 5");
    return a;
}

TEST_F(FilterEvalTest, ConditionCases)
{
    // Some results need a second look. "[Geändert]" is false for ">=" and for "<>" alike, so an
    // unchanged address fails whatever the operator. An unknown field yields an empty text, which
    // then equals the empty value. "straße" is found because its capitals "STRASSE" stand in
    // "HAUPTSTRASSE 5", and "hauptstrasse" sorts before the field because it is a shorter
    // beginning of the same text.
    const CondCase cases[] = {
        {"created compared as a date, not as text", "[Erfaßt]", ">=", "01.01.2024", true},
        {"created before", "[Erfaßt]", "<", "01.01.2024", false},
        {"created equal to its day", "[Erfaßt]", "=", "02.01.2024", true},
        {"changed on its creation day is never a hit", "[Geändert]", ">=", "01.01.2000", false},
        {"changed on its creation day, unequal", "[Geändert]", "<>", "x", false},
        {"town lower-case matches capitals", "Ort", "=", "köln", true},
        {"part of the name", "Name", "enthält", "üll", true},
        {"not contained", "Name", "enthält nicht", "xyz", true},
        {"postal codes compare as text", "PLZ", "<", "5000", true},
        {"birth dates compare as dates", "Geboren", ">", "04.03.1970", true},
        {"birth date before", "Geboren", "<=", "04.03.1970", false},
        {"contains empty is false", "Name", "enthält", "", false},
        {"not contains empty is true", "Name", "enthält nicht", "", true},
        {"unknown operator", "Name", "ähnlich", "Müller", false},
        {"empty operator", "Name", "", "Müller", false},
        {"picture field", "[Bild]", "enthält", "a.png", true},
        {"unknown field gives an empty text", "Nichtda", "=", "", true},
        {"plain text equal in any case", "Strasse", "=", "hAUPTSTRASSE 5", true},
        {"a shorter value is not equal", "Strasse", "=", "hauptstrasse", false},
        {"unequal in another case only", "Strasse", "<>", "hauptstrasse 5", false},
        {"contained in any case", "Strasse", "enthält", "STRASSE", true},
        {"a value with sharp s upper-cases to SS", "Strasse", "enthält", "straße", true},
        {"plain text ordered by its capitals", "Strasse", ">", "hauptstrasse", true},
    };
    auto a = Sample();
    for (const CondCase &c : cases) {
        // Emptying all slots first keeps parts of the previous case from reaching this one.
        Session().FilterParts.fill(QString());
        Session().FilterParts[0] = QString::fromUtf8(c.field);
        Session().FilterParts[1] = QString::fromUtf8(c.op);
        Session().FilterParts[2] = QString::fromUtf8(c.value);
        // Conditions are numbered from 1; condition 1 reads slots 0 to 2.
        EXPECT_EQ(EvalFilterCondition(a.get(), 1), c.expected) << c.what;
    }
    // Changed on a later day: the change time is compared.
    a->LastTime = QStringLiteral("20240210090000");
    // The other slots are still empty from the loop, so only these three are set. The change on
    // 10.02.2024 lies after both the creation day and the value 01.02.2024.
    Session().FilterParts[0] = QStringLiteral("[Geändert]");
    Session().FilterParts[1] = QStringLiteral(">=");
    Session().FilterParts[2] = QStringLiteral("01.02.2024");
    EXPECT_TRUE(EvalFilterCondition(a.get(), 1));
    // A creation stamp that names no day ("99.13.2024") compares as text.
    a->CreateTime = QStringLiteral("20241399101500");
    // Slot 1 still holds ">=" from the check above. As text "99.13.2024" is greater than
    // "31.12.2099" because '9' sorts after '3'.
    Session().FilterParts[0] = QStringLiteral("[Erfaßt]");
    Session().FilterParts[2] = QStringLiteral("31.12.2099");
    EXPECT_TRUE(EvalFilterCondition(a.get(), 1));
    Session().FilterParts[1] = QStringLiteral("<");
    // The opposite operator must fail on the same data, which shows that a real comparison took
    // place and not a fixed answer for unusable dates.
    EXPECT_FALSE(EvalFilterCondition(a.get(), 1));
}

TEST(FilterCompare, OrderingOperators)
{
    // As text this would be false, since "02" sorts before "31"; it holds only when both sides are
    // read as dates.
    EXPECT_TRUE(CompareWithOperator(QStringLiteral("02.01.2024"), QStringLiteral("31.12.2023"), QStringLiteral(">")));
    EXPECT_TRUE(CompareWithOperator(QStringLiteral("10000"), QStringLiteral("5000"), QStringLiteral("<")));
    EXPECT_TRUE(CompareWithOperator(QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("<=")));
    EXPECT_FALSE(CompareWithOperator(QStringLiteral("A"), QStringLiteral("A"), QStringLiteral("<")));
    EXPECT_FALSE(CompareWithOperator(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("=")));
}

// The hit rule with every combination of three results and two connectors; the mended case
// (c1 true, "AND", then "OR") needs c2 or c3.
TEST(FilterHitRule, AndOrTableAndLazyEvaluation)
{
    // Two choices for each connector and eight result patterns give 32 combinations.
    for (const char *k1 : {"AND", "OR"})
        for (const char *k2 : {"AND", "OR"})
            for (int bits = 0; bits < 8; ++bits) {
                // Index 0 is a filler, because the rule asks for conditions 1 to 3. With bits = 5,
                // conditions 1 and 3 are true and condition 2 is false.
                const bool c[4] = {false, bool(bits & 1), bool(bits & 2), bool(bits & 4)};
                const bool and1 = QLatin1String(k1) == u"AND", and2 = QLatin1String(k2) == u"AND";
                // The second connector binds first: the rule is c1 k1 (c2 k2 c3), not a reading
                // from left to right. For false AND false OR true, left to right would give true,
                // but here the false c1 rules out a hit.
                const bool rest = and2 ? (c[2] && c[3]) : (c[2] || c[3]);
                const bool expected = and1 ? (c[1] && rest) : (c[1] || rest);
                int asked = 0;
                // The lambda counts its calls, so the test sees which results were needed as well
                // as the outcome.
                const bool hit = FilterHit([&](int n) { ++asked; return c[n]; }, QString::fromLatin1(k1), QString::fromLatin1(k2));
                EXPECT_EQ(hit, expected) << k1 << " " << k2 << " " << bits;
                // This holds for a false c1 before AND and for a true c1 before OR. Then the rest
                // cannot alter the result and must not be evaluated.
                if (c[1] != and1)
                    EXPECT_EQ(asked, 1) << "the first condition decides alone: " << k1 << " " << bits;
            }
    // Mended: c1 true, AND, c2 false OR c3 false is no hit.
    const bool c[4] = {false, true, false, false};
    EXPECT_FALSE(FilterHit([&](int n) { return c[n]; }, QStringLiteral("AND"), QStringLiteral("OR")));
    // One and two conditions.
    EXPECT_TRUE(FilterHit([&](int n) { return c[n]; }, QString(), QStringLiteral("AND")));
    // Without a second connector, condition 2 still counts: true AND false is no hit, while true
    // OR false on the next line is one.
    EXPECT_FALSE(FilterHit([&](int n) { return c[n]; }, QStringLiteral("AND"), QString()));
    EXPECT_TRUE(FilterHit([&](int n) { return c[n]; }, QStringLiteral("OR"), QString()));
}

TEST_F(FilterEvalTest, RunOverDefinitionsFromOldFiles)
{
    auto a = Sample();
    // A definition cut short after its connector: the missing parts are empty, so condition 2
    // has no operator and is false.
    SplitFilterDefinition(QStringLiteral("Alt|Ort|=|Köln|AND|Name|"));
    // The run is constructed after the split because it takes its parts from the session. Here
    // condition 1 is true, but AND also needs the false condition 2.
    EXPECT_FALSE(TFilterRun(Session().FilterParts).Hit(a.get()));
    SplitFilterDefinition(QStringLiteral("Alt|Ort|=|Köln|OR|Name|"));
    EXPECT_TRUE(TFilterRun(Session().FilterParts).Hit(a.get()));
    // A definition that begins with a connector (written by older versions) reads "OR" as the
    // field and "Name" as the operator: false, never a crash.
    SplitFilterDefinition(QStringLiteral("Alt|OR|Name|=|Müller|"));
    EXPECT_FALSE(TFilterRun(Session().FilterParts).Hit(a.get()));
}

TEST(FilterDefinitionText, BuildAndRead)
{
    using Rows = std::array<TFilterRow, 3>;
    struct Case {
        const char *what;
        // and1 is the connector between rows 1 and 2, and2 the one between rows 2 and 3; true
        // means AND, false means OR.
        Rows rows;
        bool and1, and2;
        const char *expected;
    };
    // A connector belongs to the row behind it. If row 1 is empty, and1 is dropped with it and row
    // 2 starts the text, so and2 = false still gives "OR" before C. Every part is closed by a bar,
    // which is why an empty value shows as two bars in a row.
    const Case cases[] = {
        {"one condition, empty value", {{{"Fax", "<>", ""}, {}, {}}}, false, false, "Fax|<>||"},
        {"two apostrophes are the empty value", {{{"Fax", "=", "''"}, {"Ort", "=", "''"}, {}}}, true, false, "Fax|=||AND|Ort|=||"},
        {"three conditions", {{{"A", "=", "1"}, {"B", "<", "2"}, {"C", ">", "3"}}}, false, true, "A|=|1|OR|B|<|2|AND|C|>|3|"},
        {"row 1 empty: row 2 moves up", {{{}, {"B", "=", "2"}, {"C", "=", "3"}}}, true, false, "B|=|2|OR|C|=|3|"},
        {"row 2 empty: row 3 keeps its connector", {{{"A", "=", "1"}, {}, {"C", "=", "3"}}}, false, true, "A|=|1|AND|C|=|3|"},
        {"only row 3", {{{}, {}, {"C", "enthält", "x"}}}, true, true, "C|enthält|x|"},
        {"no row", {{{}, {}, {}}}, true, true, ""},
    };
    for (const Case &c : cases) {
        const QString D = BuildFilterConditions(c.rows, c.and1, c.and2);
        EXPECT_EQ(D, QString::fromUtf8(c.expected)) << c.what;
        // Read back and built again: the same text.
        const TFilterDefinition d = ParseFilterDefinition(QStringLiteral("Beschreibung|") + D);
        // The description is what stands before the first bar; it was put in front for parsing and
        // is not part of the built conditions.
        EXPECT_EQ(d.Description, QStringLiteral("Beschreibung"));
        // A missing connector is parsed as empty and becomes false here, that is OR. This does no
        // harm, since no further row follows it. Rows that moved up stay in their new place, so
        // the text is stable.
        EXPECT_EQ(BuildFilterConditions(d.Rows, d.K1 == u"AND", d.K2 == u"AND"), D) << c.what;
    }
    const TFilterDefinition d = ParseFilterDefinition(QStringLiteral("Heute bearbeitete Adressen|[Erfaßt]|=|<Heute>|OR|"));
    // Parsing leaves the placeholder as it stands and puts no date in its place.
    EXPECT_EQ(d.Rows[0].Value, QStringLiteral("<Heute>"));
    // The connector survives although no second condition follows it.
    EXPECT_EQ(d.K1, QStringLiteral("OR"));
    EXPECT_TRUE(d.Rows[1].Field.isEmpty());
    EXPECT_TRUE(d.K2.isEmpty());
}

TEST(FilterDefinitionText, RefusedCharacters)
{
    // An empty result means the text is accepted; otherwise it is non-empty.
    EXPECT_TRUE(FilterTextProblem(QStringLiteral("Kunden in Köln <Heute> 'x'")).isEmpty());
    // A bar inside a part would be read as the end of that part.
    EXPECT_FALSE(FilterTextProblem(QStringLiteral("A|B")).isEmpty());
    // The literal is split because a hex escape takes every hex digit that follows: "\x05B" would
    // be the single character 0x5B.
    EXPECT_FALSE(FilterTextProblem(QStringLiteral("A\x05" "B")).isEmpty());
    EXPECT_FALSE(FilterTextProblem(QStringLiteral("A\nB")).isEmpty());
}

} // namespace
