// What a new address file starts with: extra-field templates, captions, filters and tables.
#include "newfile_templates.h"

#include "adr_dataunit.h"
#include "adr_record.h"
#include "adr_session.h"
#include "test_adr_support.h"
#include "tw_tools.h"

#include <gtest/gtest.h>

namespace {

// The list starts with a stale entry, so nine names with Privatkontakte in front prove that
// filling clears the list first. Field lists are comma-separated text, so a field name cannot
// contain a comma itself: Privatkontakte must split into 8 names and every other template into 16.
// An unknown template gives an empty text rather than an error.
TEST(NewFileTemplates, NamesAndFieldLists)
{
    TStringList names;
    names.Add(QStringLiteral("wird geleert"));
    FillTemplateNames(names);
    ASSERT_EQ(names.Count(), 9);
    EXPECT_EQ(names[0], QStringLiteral("Privatkontakte"));
    EXPECT_EQ(names[1], QStringLiteral("Kundenverwaltung"));
    EXPECT_EQ(names[8], QStringLiteral("Bildungsbereich-Kurse"));
    for (const QString &n : TemplateNames()) {
        const int count = GetTemplateFields(n).split(QLatin1Char(',')).size();
        EXPECT_EQ(count, n == QLatin1String("Privatkontakte") ? 8 : 16) << qPrintable(n);
    }
    // Names match without regard to case, umlauts included.
    EXPECT_EQ(GetTemplateFields(QStringLiteral("ÖFFENTLICHE VERWALTUNG")).section(QLatin1Char(','), 0, 0),
              QStringLiteral("Vorgangsnummer"));
    EXPECT_EQ(GetTemplateFields(QStringLiteral("Gibt es nicht")), QString());
}

// TemplateFieldNames pads to 16 entries, so callers can take positions 8 to 15 without checking
// the size: Privatkontakte fills 0 to 7 and leaves the rest empty. Slashes, blanks, dots and
// brackets inside a name must come through unchanged.
TEST(NewFileTemplates, FieldNamesAreTakenAsTheyStand)
{
    const QStringList privat = TemplateFieldNames(QStringLiteral("Privatkontakte"));
    ASSERT_EQ(privat.size(), 16);
    EXPECT_EQ(privat[2], QStringLiteral("LinkedIn/Xing"));
    for (int i = 8; i < 16; ++i)
        EXPECT_TRUE(privat[i].isEmpty());
    const QStringList verein = TemplateFieldNames(QStringLiteral("Vereinsverwaltung"));
    EXPECT_EQ(verein[2], QStringLiteral("Gruppe / Abteilung"));
    EXPECT_EQ(verein[13], QStringLiteral("Mitgliedsausweis-Nr."));
    EXPECT_EQ(TemplateFieldNames(QStringLiteral("Kundenverwaltung"))[12], QStringLiteral("Umsatz (Vorjahr)"));
}

TEST(NewFileTemplates, CaptionsOfTheNewFile)
{
    const QStringList a = TemplateFieldNames(QStringLiteral("Kundenverwaltung")).mid(0, 8);
    const QStringList b = TemplateFieldNames(QStringLiteral("Kundenverwaltung")).mid(8, 8);
    struct Case {
        bool accepted, useTemplate, first, second;
        QString expected;
    };
    // Each name is followed by #, the last one too. That lets the two groups be joined without
    // adding a separator between them: 8 plus 8 names give 16 terminated captions.
    const QString firstEight = a.join(QLatin1Char('#')) + QLatin1Char('#');
    const QString secondEight = b.join(QLatin1Char('#')) + QLatin1Char('#');
    // The columns are accepted, useTemplate, first and second. If either of the first two is
    // false, the default captions result whatever the group flags say. In the last row the
    // template is wanted but no group is ticked, which gives an empty text and not the defaults.
    const Case cases[] = {
        {false, true, true, true, DefaultFieldCaptions},  // cancelled
        {true, false, true, true, DefaultFieldCaptions},  // without template fields
        {true, true, true, true, firstEight + secondEight},
        {true, true, true, false, firstEight},
        // Only the second group ticked: its names become the captions of fields 1 to 8.
        {true, true, false, true, secondEight},
        {true, true, false, false, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(NewFileFieldCaptions(c.accepted, c.useTemplate, c.first, a, c.second, b), c.expected);
}

// The two functions treat existing content differently: AddDefaultFilters keeps the user's own
// filter in front and appends seven (1 + 7 = 8), while SetDefaultTableDefs discards what was
// there.
TEST(NewFileTemplates, DefaultFiltersAreAppendedAndTablesReplaced)
{
    adrtest::StartDataLayer();
    TStringList filters;
    filters.Add(QStringLiteral("eigener Filter|Name|=|x|"));
    AddDefaultFilters(filters);
    ASSERT_EQ(filters.Count(), 8);
    EXPECT_EQ(filters[0], QStringLiteral("eigener Filter|Name|=|x|"));
    EXPECT_EQ(filters[1], QStringLiteral("Adressen ohne Anrede|AnredeKopf|=||"));
    EXPECT_EQ(filters[5], QStringLiteral("Heute neu efasste Adressen|[Erfaßt]|=|<Heute>|"));
    EXPECT_EQ(filters[7], QStringLiteral("Adressaten mit e-Mail|eMail|<>||"));

    // An old entry that must vanish: if the definitions were appended, the count below would be 4
    // instead of 3.
    Session().TableDefList.Add(QStringLiteral("alt"));
    SetDefaultTableDefs();
    ASSERT_EQ(Session().TableDefList.Count(), 3);
    // A definition is the table name, SepFields, then the field names separated by SepItems. A
    // table without fields, like the third, is the bare name with no separator after it.
    EXPECT_EQ(Session().TableDefList[0], QStringLiteral("Tabelle1") + SepFields + QStringLiteral("Feld1") + SepItems +
                                   QStringLiteral("Feld2") + SepItems + QStringLiteral("Feld3"));
    EXPECT_EQ(Session().TableDefList[2], QStringLiteral("Tabelle3"));
    // The session is shared by the tests of this program, so the definitions are removed again.
    Session().TableDefList.Clear();
}

} // namespace
