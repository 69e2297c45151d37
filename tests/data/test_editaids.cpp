// Input aids of the address window as rules on text: salutations, mail suggestions, domain
// completion, town lookup, phone keys, labelled lines and the date and time keys.
#include "editaids.h"
#include "test_adr_support.h"

#include <QDateTime>

using namespace adrtest;

namespace {

// Small texts, lists and key codes go into the input-aid functions, and the returned value is
// compared with the expected one. Most tests keep their cases in a local table and loop over it,
// so a new rule usually means one more row. The functions receive what they need as arguments and
// hand back a result, often an optional whose empty state means "no suggestion". The town lookup
// test also fills the session's address list and view list, because its towns can come from shown
// addresses.
class EditAids : public DataTest {};

TEST_F(EditAids, SalutationHeadFromFirstNameList)
{
    TStringList names(true, dupIgnore);
    // Each entry is a mark, a blank and the first name. "M Kim" and "W Kim" are different strings,
    // so dupIgnore keeps both and the lookup has to decide between them.
    names.AddStrings(QStringList{"M Jörg", "W Eva", "M Kim", "W Kim", "M Andrea"});
    const struct {
        const char *vorname, *expected;
    } cases[] = {
        {"Jörg", "Herrn"}, {" jörg ", "Herrn"}, {"EVA", "Frau"}, {"Kim", "Frau"}, // both forms: "Frau" wins
        {"Jorg", ""},      {"", ""},           {"Unbekannt", ""},
    };
    // Outer blanks and letter case do not matter, as " jörg " still finds "M Jörg". Umlauts do:
    // "Jorg" is another name and gives an empty head, as do unknown and empty names.
    for (const auto &c : cases)
        EXPECT_EQ(AnredeFromVornameIn(names, QString::fromUtf8(c.vorname)), QString::fromUtf8(c.expected)) << c.vorname;
}

TEST_F(EditAids, SalutationHeadFromExistingAddress)
{
    TAdrList list;
    auto *deleted = NewAdr(1, "Alt", "Maria");
    deleted->Deleted = 2;
    deleted->AnredeKopf = "Frau Dr.";
    list.Add(deleted);
    auto *plain = NewAdr(2, "Berg", "Max");
    list.Add(plain); // empty head
    auto *later = NewAdr(3, "Cord", "Max");
    later->AnredeKopf = "Herrn";
    list.Add(later);
    // Deleted records count; the first match wins even with an empty head.
    EXPECT_EQ(SuggestedAnredeKopf(list, " Maria ", "x"), std::optional<QString>("Frau Dr."));
    // Max Berg comes before Max Cord, so his empty head is the answer and "Herrn" is never
    // reached. An optional holding an empty string means "found, but blank", unlike std::nullopt
    // for no match.
    EXPECT_EQ(SuggestedAnredeKopf(list, "Max", "x"), std::optional<QString>(QString()));
    // The company rule applies only when the first name is empty. "Moritz" matches nobody, and
    // "GmbH" in the name does not turn that into "Firma".
    EXPECT_EQ(SuggestedAnredeKopf(list, "Moritz", "Muster GmbH"), std::nullopt);
    EXPECT_EQ(SuggestedAnredeKopf(list, "", "Muster GmbH"), std::optional<QString>("Firma"));
    EXPECT_EQ(SuggestedAnredeKopf(list, "", "Muster AG"), std::nullopt);
}

TEST_F(EditAids, SalutationChoicesByCategoryAndHead)
{
    TSalutationInput in;
    in.Vorname = "Eva";
    in.Name = "Meier";
    in.Titel = "Prof. Dr.";
    // The category picks the tone and the head picks the form. "Kunden" with "Frau" uses title and
    // surname, while "Privat" with "Frau" uses the first name alone. "Familie" takes the surname
    // in both categories.
    const struct {
        const char *kategorie, *head;
        const char *selected;
    } cases[] = {
        {"Kunden", "Herrn", "Sehr geehrter Herr Prof. Dr. Meier"},
        {"Kunden", "Frau", "Sehr geehrte Frau Prof. Dr. Meier"},
        {"Kunden", "Familie", "Sehr geehrte Familie Meier"},
        {"Kunden", "Firma", "Sehr geehrte Damen und Herren"},
        {"Privat", "Frau", "Liebe Eva"},
        {"Privat", "Herrn", "Lieber Eva"},
        {"Privat", "Familie", "Liebe Familie Meier"},
        {"Privat", "", "Hallo Eva"},
    };
    for (const auto &c : cases) {
        in.Kategorie = c.kategorie;
        in.AnredeKopf = c.head;
        const TSalutationChoices r = SalutationChoices(in);
        // Selected is used as an index in the next check, so -1 for "nothing selected" has to stop
        // the test here.
        ASSERT_GE(r.Selected, 0) << c.kategorie << c.head;
        EXPECT_EQ(r.Items[r.Selected], QString::fromUtf8(c.selected)) << c.kategorie << "/" << c.head;
    }
    // The loop ends with "Privat" and an empty head. Only the category is set back, so the full
    // list below is the one for a customer without a head.
    in.Kategorie = "Kunden";
    EXPECT_EQ(SalutationChoices(in).Items,
              (QStringList{"Sehr geehrte Damen und Herren", "Sehr geehrter Herr Prof. Dr. Meier", "Sehr geehrte Frau Prof. Dr. Meier",
                           "Sehr geehrte Frau und Herr Meier", "Hallo Eva", "Liebe Eva", "Lieber Eva", "Sehr geehrte Familie Eva Meier",
                           "Sehr geehrte Familie Meier"}));
    // A text already typed stays: nothing is selected.
    in.Anrede = "Moin";
    EXPECT_EQ(SalutationChoices(in).Selected, -1);
}

TEST_F(EditAids, SalutationFromZusatzAndTemplates)
{
    // A contact person in Zusatz yields one more salutation. The first name is dropped and only
    // the first title stays: "Prof. Dr. Ole Lund" becomes "Prof. Lund". A single word such as
    // "Vertrieb" is not taken as a person.
    const struct {
        const char *zusatz, *added;
    } cases[] = {
        {"z.H. Frau Dr. Eva Meier", "Sehr geehrte Frau Dr. Meier"},
        {"Hans Berg", "Sehr geehrter Herr Berg"},
        {"zH Herrn Prof. Dr. Ole Lund", "Sehr geehrter Herr Prof. Lund"},
        {"Vertrieb", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        TSalutationInput in;
        in.Name = "Firma X";
        in.Zusatz = QString::fromUtf8(c.zusatz);
        in.AnredeKopf = "Herrn";
        const TSalutationChoices r = SalutationChoices(in);
        // An empty expected text marks the rows where Zusatz adds nothing. The selection then
        // falls back to the head "Herrn" with the address name.
        if (*c.added) {
            EXPECT_EQ(r.Items.last(), QString::fromUtf8(c.added)) << c.zusatz;
            // The salutation from Zusatz goes to the end of the list and is preselected ahead of
            // the one that the head would choose.
            EXPECT_EQ(r.Selected, r.Items.size() - 1) << c.zusatz;
        } else {
            EXPECT_EQ(r.Items[r.Selected], "Sehr geehrter Herr Firma X") << c.zusatz;
        }
    }
    TSalutationInput in;
    in.Vorname = "Eva";
    in.Name = "Meier";
    in.Templates = {"Liebe <Vorname> <Name>!", "Hallo <vorname>"};
    const QStringList items = SalutationChoices(in).Items;
    EXPECT_TRUE(items.contains("Liebe Eva Meier!"));
    EXPECT_TRUE(items.contains("Hallo <vorname>")); // placeholders match in exact letter case only
}

TEST_F(EditAids, MailSuggestions)
{
    const QStringList joerg = MailSuggestions(QStringLiteral("Jörg"), QStringLiteral("Müller"), false);
    // The total is fixed at 13, of which nine are named below. Adding or removing a pattern
    // therefore needs a change here too.
    EXPECT_EQ(joerg.size(), 13);
    for (const char *s : {"Joerg.Mueller@", "JMueller@", "Mueller.J@", "J.M@", "Joerg_Mueller@", "Joerg-Mueller@",
                          "Mueller.Joerg@", "info@Mueller.de", "post@Mueller.de"})
        EXPECT_TRUE(joerg.contains(QString::fromUtf8(s))) << s;
    // An upper-case umlaut stays; the lower-case option makes it a lower-case umlaut.
    EXPECT_TRUE(MailSuggestions("", QStringLiteral("Öz"), false).contains(QStringLiteral("Öz@")));
    // Lower-case umlauts are spelled out, as "Jörg" gives "Joerg". The "ö" made from "Ö" stays, so
    // the replacement has to come before the change of case; the other way round would give
    // "oez@".
    EXPECT_TRUE(MailSuggestions("", QStringLiteral("Öz"), true).contains(QStringLiteral("öz@")));
    // Empty names do not suppress the patterns. They collapse to what is left of them, such as a
    // bare "@".
    const QStringList empty = MailSuggestions("", "", false);
    EXPECT_TRUE(empty.contains("@"));
    EXPECT_TRUE(empty.contains("info@.de"));
    EXPECT_TRUE(empty.contains("post@.de"));
}

TEST_F(EditAids, DomainCompletion)
{
    TStringList domains(true, dupIgnore);
    domains.AddStrings(QStringList{"gmx.de", "gmail.com", "web.de"});
    // Both spellings have to end up as one entry, which makes four domains with the three above.
    domains.Add(MailDomainOf("x@Firma.DE"));
    domains.Add(MailDomainOf("y@firma.de"));
    EXPECT_EQ(domains.Count(), 4);
    // selLength is the part of the domain not yet typed: "gmail.com" has 9 characters, one is
    // typed, so 8 are selected. For "a@fzzz" with the caret at 3 the typed part is "f"; "zzz" is
    // discarded and 7 characters of "firma.de" are added.
    struct Case {
        const char *text;
        int caret;
        bool armed;
        const char *result; // nullptr: no completion
        int selLength;
    } cases[] = {
        {"a@g", 3, true, "a@gmail.com", 8},   // alphabetically first of gmail / gmx
        {"a@gmx", 5, true, "a@gmx.de", 3},
        {"a@W", 3, true, "a@web.de", 5},      // typed in upper case, written as listed
        {"a@", 2, true, nullptr, 0},          // nothing typed after "@"
        {"a@g", 3, false, nullptr, 0},        // after Backspace or Delete
        {"a@x", 3, true, nullptr, 0},
        {"a@gmail.com", 3, true, "a@gmail.com", 8}, // only the text up to the caret counts
        {"a@fzzz", 3, true, "a@firma.de", 7},
        {"abc", 3, true, nullptr, 0},
    };
    for (const Case &c : cases) {
        const auto r = CompleteMailDomain(c.text, c.caret, domains, c.armed);
        if (!c.result) {
            EXPECT_FALSE(r.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(r.has_value()) << c.text;
        EXPECT_EQ(r->Text, c.result) << c.text;
        // The caret stays where the user typed and the selection starts there, so the next
        // character typed replaces the proposed rest.
        EXPECT_EQ(r->Caret, c.caret) << c.text;
        EXPECT_EQ(r->SelStart, c.caret) << c.text;
        EXPECT_EQ(r->SelLength, c.selLength) << c.text;
    }
    TStringList none;
    EXPECT_FALSE(CompleteMailDomain("a@g", 3, none, true).has_value());
}

TEST_F(EditAids, TownFromPostcode)
{
    TStringList d, a, ch;
    // The postcode ends at the first blank and the rest is the town, which may contain blanks
    // itself, as in "Bonn Zentrum". One postcode can return several towns.
    d.AddStrings(QStringList{"10115 Berlin", "53111 Bonn", "53111 Bonn Zentrum"});
    a.AddStrings(QStringList{"1010 Wien"});
    ch.AddStrings(QStringList{"3000 Bern", "1010 Lausanne"});
    // The third list is null, so the lookups below have to work without a full set of lists.
    TPostcodeLists lists{&d, &a, nullptr, &ch};
    auto *shown = NewAdr(1, "X", "", "Kleinstadt", "99999");
    auto *four = NewAdr(2, "Y", "", "Vierstadt", "4711");
    // The order of adding matters: this record gets index 0 and the next one index 1. The view
    // list entries below carry these indexes as their objects.
    Session().AdrList.Add(four);
    Session().AdrList.Add(shown);
    Session().ViewList.AddObject("y", 0);
    Session().ViewList.AddObject("x", 1);
    // "1010" is in two lists, and the country decides between Wien and Lausanne. "99999" is in no
    // list, so Kleinstadt can only come from the shown address.
    const struct {
        const char *land, *plz;
        QStringList towns;
    } cases[] = {
        {"D", "53111", {"Bonn", "Bonn Zentrum"}},
        {"d", "10115", {"Berlin"}},
        {"", "10115", {"Berlin"}},
        {"A", "1010", {"Wien"}},
        {"CH", "1010", {"Lausanne"}},
        {"CH", "3000", {"Bern"}},
        {"", "4711", {}},          // 4 digits without a country: only shown 5-digit postcodes match
        {"D", "99999", {"Kleinstadt"}},
        {"", "", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TownsForPostcode(c.land, c.plz, lists, Session().ViewList, Session().AdrList), c.towns) << c.land << " " << c.plz;
}

TEST_F(EditAids, PhoneKeys)
{
    // Control characters carry the letter's position in the alphabet: N is 14 and F is 6.
    const QChar ctrlN(14), ctrlF(6), other('x');
    // The texts stand in the order Telefon1, Telefon2, Fax, Fax2. A caret at 10 in "0228 1234-56"
    // copies the ten characters before it, "0228 1234-", while a caret at 0 copies the whole
    // number. With the focus already in a fax field, Ctrl+F takes the number from the matching
    // phone field.
    const struct {
        QChar key;
        TPhoneField focus;
        QString texts[4];
        int caret;
        bool consumed;
        TPhoneField target;
        const char *value;
    } cases[] = {
        {ctrlN, pfTelefon1, {"0228 1234-56", "", "", ""}, 10, true, pfTelefon2, "0228 1234-"},
        {ctrlN, pfTelefon1, {"0228 1234-56", "", "", ""}, 0, true, pfTelefon2, "0228 1234-56"},
        {ctrlN, pfTelefon1, {"0228 1234-56", "filled", "", ""}, 10, true, pfNone, ""},
        {ctrlN, pfFax, {"0228", "", "", ""}, 2, false, pfNone, ""},
        {ctrlF, pfTelefon1, {"0228 1234-56", "", "", ""}, 10, true, pfFax, "0228 1234-"},
        {ctrlF, pfFax, {"0228 1234-56", "", "", ""}, 0, true, pfFax, "0228 1234-56"},
        {ctrlF, pfTelefon2, {"", "0711 99-1", "", ""}, 8, true, pfFax2, "0711 99-"},
        {ctrlF, pfFax2, {"", "0711", "", "set"}, 0, true, pfNone, ""},
        {other, pfTelefon1, {"1", "", "", ""}, 1, false, pfNone, ""},
    };
    for (const auto &c : cases) {
        const TPhoneKeyResult r = PhoneFieldKey(c.key, c.focus, c.texts, c.caret);
        // Consumed and Target are separate answers. If the target field is already filled, the key
        // is still consumed but the target is pfNone, so nothing is overwritten.
        EXPECT_EQ(r.Consumed, c.consumed) << int(c.key.unicode()) << "/" << c.focus;
        EXPECT_EQ(r.Target, c.target) << int(c.key.unicode()) << "/" << c.focus;
        EXPECT_EQ(r.Value, c.value) << int(c.key.unicode()) << "/" << c.focus;
    }
}

TEST_F(EditAids, LabelledLines)
{
    EXPECT_EQ(TakeLabelledValue("Vorname:", "Vorname:   Eva  "), std::optional<QString>("Eva"));
    // The label has to match in exact letter case, while the value behind it is trimmed.
    EXPECT_EQ(TakeLabelledValue("Vorname:", "vorname: Eva"), std::nullopt);
    EXPECT_EQ(TakeLabelledValue("Vorname:", "Ort: Bonn"), std::nullopt);
    // Values are cut to 255 characters; here 300 go in.
    EXPECT_EQ(TakeLabelledValue("Dienstort:", "Dienstort: " + QString(300, 'x'))->size(), 255);
}

TEST_F(EditAids, DateAndTimeKeys)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(9, 5));
    // Code 4 is Ctrl+D for the date and 20 is Ctrl+T for the time. Other codes give no text, so 14
    // remains free for the phone fields.
    EXPECT_EQ(DateTimeKeyText(QChar(4), now), std::optional<QString>("14.12.2026"));
    EXPECT_EQ(DateTimeKeyText(QChar(20), now), std::optional<QString>("09:05"));
    EXPECT_EQ(DateTimeKeyText(QChar(14), now), std::nullopt);
    // In "abcd" with "bc" selected, "a" + "09:05" + "d" remains and the caret goes to 1 + 5 = 6.
    // With the combo flag the selection is ignored: the text goes in at caret 3, and the caret
    // ends at 8.
    const struct {
        const char *text;
        int caret, selStart, selLength;
        bool combo;
        const char *result;
        int caretAfter;
    } cases[] = {
        {"ab", 1, 1, 0, false, "a09:05b", 6},  // caret after the five inserted characters
        {"abcd", 3, 1, 2, false, "a09:05d", 6}, // the selection is replaced
        {"ab", 0, 0, 0, false, "09:05ab", 5},
        {"abcd", 2, 0, 2, false, "09:05abcd", 5}, // a selection from the start: in front of the text
        {"abcd", 3, 1, 2, true, "abc09:05d", 8},  // a combo box inserts at the caret
    };
    for (const auto &c : cases) {
        const TTextEditState r = ApplyDateTimeText({c.text, c.caret, c.selStart, c.selLength}, "09:05", c.combo);
        EXPECT_EQ(r.Text, c.result) << c.text;
        EXPECT_EQ(r.Caret, c.caretAfter) << c.text;
    }
    const TTextEditState ins = InsertFieldTextAt({"abc", 1, 1, 0}, "XY");
    EXPECT_EQ(ins.Text, "aXYbc");
    // Unlike the date and time insertion, this one leaves the caret in front of the inserted text.
    EXPECT_EQ(ins.Caret, 1);
    EXPECT_EQ(ControlCharsToBlanks(QStringLiteral("a\tb\nc")), "a b c");
}

} // namespace
