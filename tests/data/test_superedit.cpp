// The conditional batch change without a window: conditions, changes and the two salutations.
#include "superedit.h"
#include "test_adr_support.h"
#include "tw_stringlist.h"

#include <gtest/gtest.h>

using namespace adrtest;

namespace {

// Runs the rules of the batch change as plain functions on texts, mostly from tables with one row
// per edge case. SuperConditionMet decides whether a value qualifies; SuperChangeResult takes
// everything it needs from a TSuperInput and returns either a new text or no result at all. For
// INFO, SuperSourceText first turns the stored break character Br into CR LF, and SuperStoredText
// turns the result back. The last tests cover the two salutations, one guessed from other
// addresses and first names, the other built from the address itself.
const QChar Br(0x0002);

TEST(SuperEditCondition, EveryConditionOnItsEdges)
{
    using C = TSuperCondition;
    struct Row {
        C cond;
        // v is the value of the field, t the text it is compared with. For the range conditions
        // the length of t also sets the length of the range.
        const char *v, *t;
        // Start of the range, counted from 1: in "DE-12345" position 4 is the "1", so a t of two
        // characters is compared with "12".
        int p;
        bool met;
    };
    const Row rows[] = {
        {C::Empty, "", "", 1, true},
        {C::Empty, "x", "", 1, false},
        {C::Equals, "Bonn", "Bonn", 1, true},
        {C::Equals, "Bonn", "bonn", 1, false}, // case counts
        {C::NotEquals, "Bonn", "bonn", 1, true},
        {C::NotEquals, "Bonn", "Bonn", 1, false},
        {C::Contains, "Bergstraße", "straß", 1, true},
        {C::Contains, "Bergstraße", "Straß", 1, false},
        {C::Contains, "Bergstraße", "", 1, false}, // an empty text occurs nowhere
        {C::RangeEquals, "DE-12345", "12", 4, true},
        {C::RangeEquals, "DE-12345", "DE", 4, false},
        {C::RangeEquals, "DE-12345", "456", 7, false}, // fewer characters at the end: "45"
        {C::RangeEquals, "DE-12345", "45", 7, true},
        {C::RangeEquals, "DE", "", 9, true}, // past the end the range is empty
        {C::RangeEquals, "DE", "X", 9, false},
        {C::RangeNotEquals, "DE", "X", 9, true},
        {C::RangeNotEquals, "DE", "", 9, false},
        {C::RangeNotEquals, "DE-12345", "DE", 1, false},
        {C::IsDate, "24.12.2023", "", 1, true},
        {C::IsDate, "31.02.2023", "", 1, false},
        {C::IsDate, "Weihnachten", "", 1, false},
        {C::IsDate, "", "", 1, false},
    };
    // EXPECT lets the remaining rows run after a failure; the streamed values tell which row it
    // was.
    for (const Row &r : rows)
        EXPECT_EQ(SuperConditionMet(r.cond, QString::fromUtf8(r.v), QString::fromUtf8(r.t), r.p), r.met)
            << int(r.cond) << " V=" << r.v << " T=" << r.t << " P=" << r.p;
}

TEST(SuperEditChange, EveryChangeOnItsEdges)
{
    using X = TSuperChange;
    struct Row {
        X change;
        // v is the old value, t the searched text, r the text to put in, f the content of the
        // other field.
        const char *v, *t, *r, *f;
        // Both count from 1: p is the start of the condition's range, dest the place for InsertAt.
        // With dest 3, "-" goes before the third character of "Meier", giving "Me-ier"; 40 lies
        // past the end and appends.
        int p, dest;
        // True makes the change work on the range at p, with the length of t. "DE-12345" with "XY"
        // at 1 loses its first two characters although "XY" does not occur in it.
        bool range;
        // An empty text is a result and differs from none: Clear gives "", an unreadable date
        // gives nothing.
        const char *result; // nullptr: no result
    };
    // Replace without a range swaps the whole value, so "Bonn" becomes "Ber" and not "Bernn"; with
    // a range only that part is exchanged. AddFront and AddEnd trim the ends of the finished text
    // but keep inner blanks, while DeleteRange leaves the blank in front of " am Haus".
    const Row rows[] = {
        {X::Clear, "Meier", "", "", "", 1, 1, false, ""},
        // Without a range condition the first occurrence of T goes; none, nothing goes.
        {X::DeleteRange, "Haus am Haus", "Haus", "", "", 1, 1, false, " am Haus"},
        {X::DeleteRange, "Meier", "x", "", "", 1, 1, false, "Meier"},
        {X::DeleteRange, "Meier", "", "", "", 1, 1, false, "Meier"},
        // With a range condition L characters from P go, whatever they are.
        {X::DeleteRange, "DE-12345", "XY", "", "", 1, 1, true, "-12345"},
        {X::DeleteRange, "DE", "XY", "", "", 5, 1, true, "DE"},
        {X::Replace, "Bonn", "Bo", "Ber", "", 1, 1, false, "Ber"},
        {X::Replace, "DE-12345", "DE", "AT", "", 1, 1, true, "AT-12345"},
        {X::Replace, "DE", "XY", "!", "", 5, 1, true, "DE!"},
        {X::ReplaceByField, "a", "", "", "Feldwert", 1, 1, false, "Feldwert"},
        {X::SwapField, "a", "", "", "b", 1, 1, false, "b"},
        {X::AddFront, "Meier", "", "Dr", "", 1, 1, false, "DrMeier"},
        {X::AddFront, "Meier", "", "Dr ", "", 1, 1, false, "Dr Meier"},
        {X::AddFront, "", "", " Dr ", "", 1, 1, false, "Dr"},
        {X::AddEnd, "Meier ", "", "GmbH\t", "", 1, 1, false, "Meier GmbH"},
        {X::InsertAt, "Meier", "", "-", "", 1, 3, false, "Me-ier"},
        {X::InsertAt, "Meier", "", "-", "", 1, 1, false, "-Meier"},
        {X::InsertAt, "Meier", "", "!", "", 1, 40, false, "Meier!"},
        {X::AppendField, "Haupt", "", "", "straße", 1, 1, false, "Hauptstraße"},
        {X::SortableDate, "24.12.2023", "", "", "", 1, 1, false, "2023.12.24"},
        {X::SortableDate, "", "", "", "", 1, 1, false, nullptr},
        {X::SortableDate, "bald", "", "", "", 1, 1, false, nullptr},
        {X::InfoLineFront, "alt", "", "neu", "", 1, 1, false, "neu\r\nalt"},
        {X::InfoLineEnd, "alt", "", "neu", "", 1, 1, false, "alt\r\nneu"},
        // A salutation only for an empty field.
        {X::GuessSalutation, "Herrn", "", "", "", 1, 1, false, nullptr},
        {X::SalutationText, "Hallo", "", "", "", 1, 1, false, nullptr},
    };
    TAdrList list;
    TStringList names;
    TAdresse adr;
    adr.Name = QStringLiteral("Meier");
    for (const Row &r : rows) {
        TSuperInput in;
        // No value in the table holds a stored line break, so the stored form V and the source
        // form S may be the same here. The INFO test below sets them apart.
        in.V = in.S = QString::fromUtf8(r.v);
        in.T = QString::fromUtf8(r.t);
        in.R = QString::fromUtf8(r.r);
        in.F = QString::fromUtf8(r.f);
        in.P = r.p;
        in.DestPos = r.dest;
        in.RangeCondition = r.range;
        // The input holds only pointers; adr, list and names are declared outside the loop and
        // outlive each call.
        in.Adr = &adr;
        in.List = &list;
        in.FirstNames = &names;
        const std::optional<QString> got = SuperChangeResult(r.change, in);
        // Uses the enum value as index, so SuperChangeTexts must keep the order of TSuperChange.
        const auto say = [&] { return SuperChangeTexts().at(int(r.change)).toStdString() + " on " + r.v; };
        // Has to come before the comparison: r.result is null here, and got holds nothing to
        // dereference.
        if (!r.result) {
            EXPECT_FALSE(got.has_value()) << say();
            continue;
        }
        // ASSERT, since *got on an empty optional is undefined.
        ASSERT_TRUE(got.has_value()) << say();
        EXPECT_EQ(*got, QString::fromUtf8(r.result)) << say();
    }
    // The salutations of an empty field do give a result.
    TSuperInput in;
    in.Adr = &adr;
    in.List = &list;
    in.FirstNames = &names;
    EXPECT_EQ(SuperChangeResult(X::SalutationText, in), std::optional<QString>(QStringLiteral("Sehr geehrte Damen und Herren")));
    // The guess finds no hint, as list and names are empty and adr has no first name. It still
    // returns an empty text and not "no result", unlike the row with "Herrn" above.
    EXPECT_EQ(SuperChangeResult(X::GuessSalutation, in), std::optional<QString>(QString()));
}

TEST(SuperEditChange, InfoLineBreaksCountTwiceInTheSourceAndAreStoredAgain)
{
    const QString v = QStringLiteral("Zeile1") + Br + QStringLiteral("Zeile2");
    const QString s = SuperSourceText(QStringLiteral("INFO"), v);
    EXPECT_EQ(s, QStringLiteral("Zeile1\r\nZeile2"));
    EXPECT_EQ(SuperSourceText(QStringLiteral("NAME"), v), v); // other fields as stored
    // Insert right after the line break: position 9 in S, where V would count 8.
    TSuperInput in;
    // V and S have to come from the same value: V is the stored form with one character for the
    // break, S the form with CR LF in which positions are counted.
    in.V = v;
    in.S = s;
    in.R = QStringLiteral("> ");
    in.DestPos = 9;
    // In S, "Zeile1" takes positions 1 to 6 and CR LF 7 and 8, so 9 is the "Z" of "Zeile2".
    const std::optional<QString> got = SuperChangeResult(TSuperChange::InsertAt, in);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(SuperStoredText(*got), QStringLiteral("Zeile1") + Br + QStringLiteral("> Zeile2"));
    // The same input serves again, as InfoLineEnd does not look at DestPos. The blank at the end
    // of "> " stays, where AddEnd would trim it.
    EXPECT_EQ(SuperStoredText(*SuperChangeResult(TSuperChange::InfoLineEnd, in)), v + Br + QStringLiteral("> "));
}

TEST(SuperEditLists, FieldBoundChangesAndTexts)
{
    // The sizes match the 14 changes and 7 conditions used in the tables above. A new one needs
    // its text, a new number here and rows of its own.
    EXPECT_EQ(SuperChangeTexts().size(), 14);
    EXPECT_EQ(SuperConditionTexts().size(), 7);
    // The way back from the displayed text to the change; a text that names no change gives an
    // empty optional.
    EXPECT_EQ(SuperChangeOf(QStringLiteral("Stelle ein Datum sortierfähig um")), TSuperChange::SortableDate);
    EXPECT_FALSE(SuperChangeOf(QStringLiteral("immer")).has_value());
    EXPECT_EQ(SuperChangesOfField(QStringLiteral("INFO")), (QList<TSuperChange>{TSuperChange::InfoLineFront, TSuperChange::InfoLineEnd}));
    EXPECT_EQ(SuperChangesOfField(QStringLiteral("ANREDE")), QList<TSuperChange>{TSuperChange::SalutationText});
    EXPECT_TRUE(SuperChangesOfField(QStringLiteral("NAME")).isEmpty());
}

class SalutationTest : public DataTest {};

TEST_F(SalutationTest, GuessFromAnotherAddressThenFromTheFirstNames)
{
    TAdrList list;
    // Returns the pointer that is also in the list, so a test can still alter the address after
    // adding it. The number follows from the current count, and "X" stands in where the name does
    // not matter.
    auto add = [&](const char *vorname, const char *kopf, const char *name = "X") {
        TAdresse *a = NewAdr(list.Count() + 1, QString::fromUtf8(name), QString::fromUtf8(vorname));
        a->AnredeKopf = QString::fromUtf8(kopf);
        list.Add(a);
        return a;
    };
    TStringList names;
    names.Add(QStringLiteral("W Anna"));
    names.Add(QStringLiteral("M Karl"));

    TAdresse *anna = add("Anna", "");
    add("Anna", "Firma"); // says neither "frau" nor "herr": does not count
    // Nothing to go by yet: Anna's own entry is empty and "Firma" gives no hint.
    EXPECT_EQ(GuessAnredeKopf(*anna, list, TStringList()), QString());
    // The letter before the first name decides: "W Anna" gives "Frau", "M Karl" below gives
    // "Herrn".
    EXPECT_EQ(GuessAnredeKopf(*anna, list, names), QStringLiteral("Frau"));
    TAdresse *other = add("Anna", "FRAU Dr.");
    other->Deleted = 2; // deleted records count too
    // The text of the other address comes back as it stands, "FRAU Dr." and not "Frau"; the search
    // in it ignores case.
    EXPECT_EQ(GuessAnredeKopf(*anna, list, TStringList()), QStringLiteral("FRAU Dr."));

    // The blanks around the first name must not prevent the match with "M Karl".
    TAdresse *karl = add(" Karl ", "");
    EXPECT_EQ(GuessAnredeKopf(*karl, list, names), QStringLiteral("Herrn"));
    // "Firma" needs both an empty first name and "GmbH" in exactly this spelling. The two lines
    // after it break one of these each and get an empty guess.
    EXPECT_EQ(GuessAnredeKopf(*add("", "", "Muster GmbH"), list, names), QStringLiteral("Firma"));
    EXPECT_EQ(GuessAnredeKopf(*add("", "", "Muster gmbh"), list, names), QString());
    EXPECT_EQ(GuessAnredeKopf(*add("Kim", "", "Muster GmbH"), list, names), QString());
}

TEST(Salutation, TextByCategorySalutationLineAndTitle)
{
    struct Row {
        const char *kategorie, *kopf, *titel, *result;
    };
    // For "Kunden", "Dr. med." and "Prof." are taken over, "Ing." is dropped, and a family gets no
    // title. "Privat" leaves out titles and uses the first name, except for a family, which keeps
    // the last name.
    const Row rows[] = {
        {"Kunden", "Herrn", "Dr. med.", "Sehr geehrter Herr Dr. med. Meier"},
        {"Kunden", "Herrn", "Ing.", "Sehr geehrter Herr Meier"},
        {"Kunden", "Frau", "Prof.", "Sehr geehrte Frau Prof. Meier"},
        {"Kunden", "Familie", "Dr.", "Sehr geehrte Familie Meier"},
        {"Kunden", "Firma", "", "Sehr geehrte Damen und Herren"},
        {"Privat+Kunden", "Frau", "", "Sehr geehrte Frau Meier"}, // not exactly "Privat"
        {"Privat", "Herrn", "Dr. med.", "Lieber Hans"},
        {"Privat", "Frau", "", "Liebe Hans"},
        {"Privat", "Familie", "", "Liebe Familie Meier"},
        {"Privat", "", "", "Hallo Hans"},
    };
    // Name and first name are the same in each row, so "Lieber Hans" and "Liebe Hans" differ
    // through AnredeKopf alone.
    for (const Row &r : rows) {
        TAdresse a;
        a.Name = QStringLiteral("Meier");
        a.Vorname = QStringLiteral("Hans");
        a.Kategorie = QString::fromUtf8(r.kategorie);
        a.AnredeKopf = QString::fromUtf8(r.kopf);
        a.Titel = QString::fromUtf8(r.titel);
        EXPECT_EQ(BuildAnredeText(a), QString::fromUtf8(r.result)) << r.kategorie << "/" << r.kopf;
    }
}

} // namespace
