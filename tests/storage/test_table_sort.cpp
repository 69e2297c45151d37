// The visible order: sort keys, sorting by up to three fields, finding, reminders and deletions.
#include "tw_collate.h"
#include "tw_settings.h"
#include "test_table_support.h"
#include "tw_table.h"
#include "tw_tools.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QRandomGenerator>

#include <memory>

namespace {

using tabletest::def;
using tabletest::makeTable;

// Divides the parts of an entry in slRemind and slToDelete.
const QString S1 = QString(QChar(0x0001));

// Adds one record per row; each row gives the values of the fields in definition order.
void addRows(TCSVTableList &t, const QList<QStringList> &rows)
{
    // A row may be shorter than the field list; the remaining fields then have no entry. It must
    // not be longer, since its positions are used as indexes into Fieldlist.
    for (const QStringList &row : rows) {
        const int r = t.AddNewRecord();
        for (int f = 0; f < row.size(); ++f)
            t.sfc(t.Fieldlist[f]->Feldname, row[f], r);
    }
}

// The values of Field in visible order.
QStringList shown(const TCSVTableList &t, const QString &Field)
{
    QStringList out;
    // GetSortListID turns a visible row into the position of the record in DataList and takes a
    // reversed order into account, so the same helper serves both directions.
    for (int row = 0; row < t.SortList.Count(); ++row)
        out << t.gfc(Field, int(t.GetSortListID(row)));
    return out;
}

// German number and date formats for the duration of a test, whatever the machine's locale.
struct GermanFormats {
    // Copied before the constructor body runs, so it holds the settings as they were. The
    // destructor puts them back even when an ASSERT leaves the test early.
    TFormatSettings saved = FormatSettings;
    GermanFormats()
    {
        FormatSettings.DateSeparator = QLatin1Char('.');
        FormatSettings.TimeSeparator = QLatin1Char(':');
        FormatSettings.DecimalSeparator = QLatin1Char(',');
        FormatSettings.ThousandSeparator = QLatin1Char('.');
        FormatSettings.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
    }
    ~GermanFormats() { FormatSettings = saved; }
};

} // namespace

// Keys are texts that must sort like the values. 42 is padded with zeros to 20 places, since
// otherwise 9 would come after 10; a number with 21 digits is kept in full. Dates become year,
// month, day, hour and minute, so 24.12.2023 17:05 gives 202312241705. What can't be read as a
// date stays as it is.
TEST(TableSort, KeysByFieldType)
{
    GermanFormats german;
    struct Case {
        const char *value;
        int typ;
        const char *key;
    } cases[] = {
        {"42", ftInteger, "00000000000000000042"},
        {"123456789012345678901", ftInteger, "123456789012345678901"},
        {"24.12.2023", ftDate, "202312240000"},
        {"24.12.2023 17:05", ftDate, "202312241705"},
        {"24.12.2023 17:05:59 mehr", ftDate, "202312241705"},
        {"", ftDate, ""},
        {"31.02.2023", ftDate, "31.02.2023"},
        {"bald", ftDate, "bald"},
        {"Äpfel", ftString, "Äpfel"},
        {"1,5", ftFloat, "1,5"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TCSVTableList::GetSortKey(QString::fromUtf8(c.value), c.typ), QString::fromUtf8(c.key)) << c.value;
}

TEST(TableSort, EmptySortFieldListsStoredOrderWhateverTheFindText)
{
    auto t = makeTable({def("Name", "1")});
    addRows(*t, {{"c"}, {"a"}, {"b"}});
    // No record contains zzz. All three are listed all the same, as an empty sort field bypasses
    // the find test.
    t->FindText = QStringLiteral("zzz");
    t->SetSortedList(QString());
    ASSERT_EQ(t->SortList.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        // Nothing is sorted, so the entries carry empty keys and each row is its own position.
        EXPECT_EQ(t->SortList[i], QString());
        EXPECT_EQ(t->GetSortedDataListIndex(i), i);
    }
    EXPECT_EQ(t->GetSortedDataListIndex(3), -1);
    EXPECT_EQ(t->GetSortedDataListIndex(-1), -1);
}

TEST(TableSort, UnknownSortFieldSortsByTheFirstField)
{
    auto t = makeTable({def("Name", "1"), def("Ort", "2")});
    addRows(*t, {{"b", "1"}, {"a", "2"}});
    t->SetSortedList(QStringLiteral("Gibtsnicht"));
    // The replacement is written back to SortField, where a caller can see which field was really
    // used.
    EXPECT_EQ(t->SortField, QStringLiteral("Name"));
    EXPECT_EQ(shown(*t, "Name"), (QStringList{"a", "b"}));

    TCSVTableList noFields; // records but no fields: stored order, no error
    noFields.DataList.Add(QStringLiteral("x"));
    noFields.SetSortedList(QStringLiteral("Name"));
    EXPECT_EQ(noFields.SortList.Count(), 1);
}

TEST(TableSort, GermanTextOrderIgnoresCase)
{
    auto t = makeTable({def("Name", "1")});
    addRows(*t, {{"Birne"}, {"Äpfel"}, {"apfel"}, {"Zebra"}, {"Apfel"}, {"Öl"}, {"Ochse"}});
    t->SetSortedList(QStringLiteral("name"));
    const QStringList order = shown(*t, "Name");
    ASSERT_EQ(order.size(), 7);
    // Apfel and apfel compare as equal, so which of them comes first is left open and the first
    // two are compared as a set.
    EXPECT_EQ(QSet<QString>(order.begin(), order.begin() + 2), (QSet<QString>{"Apfel", "apfel"}));
    EXPECT_EQ(order.mid(2), (QStringList{"Äpfel", "Birne", "Ochse", "Öl", "Zebra"}));
    // The shared collation gives the same order everywhere.
    EXPECT_LT(QLMCompareText("Apfel", "Äpfel"), 0);
    EXPECT_LT(QLMCompareText("Äpfel", "Birne"), 0);
    EXPECT_EQ(QLMCompareText("apfel", "APFEL"), 0);
    // The ready-made sort key has to agree with the direct comparison.
    EXPECT_LT(QLMSortKey("Ochse").compare(QLMSortKey("Öl")), 0);
}

// The keys held as bytes must order every pair of texts as the collator does: texts equal but
// for case, accents and umlauts, ß, punctuation, tabs (between the parts of a sort key), digits,
// characters beyond the first plane, long texts alike far into them, and random mixes of all.
TEST(TableSort, CollationKeysOrderAsTheCollator)
{
    // The long texts differ only at or after position 300 or in case, which exposes a key that is
    // cut off or compared just at its beginning.
    QStringList texts = {QString(), QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("a"), QStringLiteral("A"),
                         QStringLiteral("ä"), QStringLiteral("Ä"), QStringLiteral("ae"), QStringLiteral("Straße"),
                         QStringLiteral("Strasse"), QStringLiteral("STRASSE"), QStringLiteral("Müller\tHans"),
                         QStringLiteral("Müller Hans"), QStringLiteral("Müller-Hans"), QStringLiteral("Mueller\tHans"),
                         QStringLiteral("müller\thans"), QStringLiteral("O'Neill"), QStringLiteral("Oneill"),
                         QStringLiteral("10"), QStringLiteral("9"), QStringLiteral("é"), QStringLiteral("e"),
                         QStringLiteral("É"), QStringLiteral("ø"), QStringLiteral("日本"), QStringLiteral("😀x"),
                         QStringLiteral("x😀"), QString(300, QLatin1Char('a')) + QStringLiteral("ä"),
                         QString(300, QLatin1Char('A')) + QStringLiteral("a"), QString(300, QLatin1Char('a')) + QStringLiteral("a"),
                         QString(300, QLatin1Char('a'))};
    const QString alphabet = QStringLiteral("aAäÄbBoOöÖsSß \t-.,'09éÉ");
    // A fixed seed makes the random texts the same in each run, so a failure can be repeated.
    QRandomGenerator rng(4711);
    for (int i = 0; i < 300; ++i) {
        QString t;
        // The length is drawn from 0 to 13, so empty texts and duplicates can occur among the
        // mixes.
        for (int k = int(rng.bounded(14)); k > 0; --k)
            t += alphabet[int(rng.bounded(alphabet.size()))];
        texts << t;
    }
    // Room for all keys is set up in advance; the maker then fills each place by its index, which
    // is also how Compare addresses them.
    TCollationKeys keys(size_t(texts.size()));
    {
        TCollationKeys::Maker maker(keys);
        for (qsizetype i = 0; i < texts.size(); ++i)
            maker.Make(size_t(i), texts[i]);
    }
    // Only the direction of a comparison counts; the two functions may return values of different
    // size.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    // 331 texts are paired with each other in both directions and with themselves, about 110,000
    // comparisons. ASSERT stops at the first difference instead of reporting thousands.
    for (qsizetype a = 0; a < texts.size(); ++a)
        for (qsizetype b = 0; b < texts.size(); ++b)
            ASSERT_EQ(sign(keys.Compare(size_t(a), size_t(b))), sign(QLMCompareText(texts[a], texts[b])))
                << qPrintable(texts[a].left(20)) << " / " << qPrintable(texts[b].left(20));
}

TEST(TableSort, NumbersAndDatesByValue)
{
    GermanFormats german;
    auto t = makeTable({def("Nr", "1", ftInteger), def("Datum", "2", ftDate), def("Preis", "3", ftFloat)});
    addRows(*t, {{"10", "01.01.2024", "2,5"}, {"9", "31.12.2023", "10"}, {"-3", "15.06.2023 08:00", "-1,25"},
                 {"100", "15.06.2023", "2,25"}});
    t->SetSortedList(QStringLiteral("Nr"));
    // As plain text, 10 and 100 would come before 9.
    EXPECT_EQ(shown(*t, "Nr"), (QStringList{"-3", "9", "10", "100"}));
    t->SetSortedList(QStringLiteral("Datum"));
    // A date without a time counts as midnight: 202306150000 comes before 202306150800.
    EXPECT_EQ(shown(*t, "Datum"), (QStringList{"15.06.2023", "15.06.2023 08:00", "31.12.2023", "01.01.2024"}));
    t->SetSortedList(QStringLiteral("Preis"));
    // Floats are ordered by value although GetSortKey leaves their text unchanged; by text, 10
    // would stand before 2,25.
    EXPECT_EQ(shown(*t, "Preis"), (QStringList{"-1,25", "2,25", "2,5", "10"}));
}

TEST(TableSort, ThreeFieldsOfMixedKinds)
{
    auto t = makeTable({def("Ort", "1"), def("Name", "2"), def("Alter", "3", ftInteger)});
    addRows(*t, {{"Köln", "Meier", "30"}, {"Bonn", "Zander", "5"}, {"köln", "Meier", "4"}, {"Köln", "Abel", "50"},
                 {"Bonn", "Zander", "40"}, {"A", "B", ""}});
    // The second and third field must be set before SetSortedList, which reads them while it
    // builds the keys.
    t->SortField2 = QStringLiteral("Name");
    t->SortField3 = QStringLiteral("Alter");
    t->SetSortedList(QStringLiteral("Ort"));
    QStringList rows;
    for (int i = 0; i < t->SortList.Count(); ++i) {
        const int r = int(t->GetSortListID(i));
        // The town is lowered for the comparison because Köln and köln form one group, in which
        // the name and then the age decide.
        rows << t->gfc("Ort", r).toLower() + "/" + t->gfc("Name", r) + "/" + t->gfc("Alter", r);
    }
    // In the group köln/Meier, 4 comes before 30, so the third field is sorted as a number even
    // behind two text fields.
    EXPECT_EQ(rows, (QStringList{"a/B/", "bonn/Zander/5", "bonn/Zander/40", "köln/Abel/50", "köln/Meier/4", "köln/Meier/30"}));
    // The key joins one part per sort field.
    EXPECT_EQ(t->SortList[1], QStringLiteral("Bonn") + QChar(7) + "Zander" + QChar(7) + "00000000000000000005");

    // A field the second name does not name is left out of the key.
    t->SortField2 = QStringLiteral("Fehlt");
    t->SortField3.clear();
    t->SetSortedList(QStringLiteral("Ort"));
    // Without a usable second field the key is just the town, with no divider left behind.
    EXPECT_FALSE(t->SortList[0].contains(QChar(7)));
}

TEST(TableSort, ReversedOrderMapsRowsFromTheEnd)
{
    auto t = makeTable({def("Name", "1")});
    addRows(*t, {{"b"}, {"c"}, {"a"}});
    t->SetSortedList(QStringLiteral("Name"));
    EXPECT_EQ(t->gsfc("Name", 0), QStringLiteral("a"));
    t->SortAToZ = false;
    // Reversing needs no new sort: the list stays in ascending order and row 0 is mapped to entry
    // 3 - 1 - 0 = 2.
    EXPECT_EQ(t->GetIDX(0), 2);
    // Entry 2 is c, which was added second and so lies at position 1 in DataList.
    EXPECT_EQ(t->GetSortListID(0), 1); // the record "c"
    EXPECT_EQ(shown(*t, "Name"), (QStringList{"c", "b", "a"}));
    EXPECT_EQ(t->gsfc("Name", 0), QStringLiteral("a")); // entry index, not reversed
    EXPECT_EQ(t->gsfc("Name", 3), QString());
}

TEST(TableSort, FindingInAllFields)
{
    // The field numbers 1, 5 and 15 are chosen so that searching for 1 or 5 would hit if the raw
    // record line were searched instead of the values.
    auto t = makeTable({def("Name", "1"), def("Ort", "5"), def("Notiz", "15")});
    addRows(*t, {{"Müller", "Bergheim"}, {"MÜLLERS", "Köln", "Berater"}, {"Müll", "Bonn"}, {"Bergmann", "Ulm"},
                 {"x", "y", "zz"}});
    t->FindField = QString::fromUtf8(FindAllFields);
    // Parts joined by + must all occur, but may be in different fields: mül+ber finds Müller from
    // Bergheim, while Müll from Bonn lacks ber. Case and spaces around the + don't matter, and
    // empty parts are skipped.
    struct Case {
        const char *find;
        QStringList names;
    } cases[] = {
        {"mül+ber", {"Müller", "MÜLLERS"}},
        {"MÜL + BER", {"Müller", "MÜLLERS"}},
        {"berg", {"Müller", "Bergmann"}},
        {"berg+", {"Müller", "Bergmann"}},
        {"5", {}}, // the field number 5 and the GUIDs hold a 5, no value does
        {"1", {}},
        {"z", {"x"}},
        {"bonn++müll", {"Müll"}},
        {"köln+nirgends", {}},
    };
    for (const Case &c : cases) {
        t->FindText = QString::fromUtf8(c.find);
        t->SetSortedList(QStringLiteral("Name"));
        QStringList found = shown(*t, "Name");
        // Which records are found is what counts here, so both lists are put in the same order
        // before they are compared.
        found.sort();
        QStringList want = c.names;
        want.sort();
        EXPECT_EQ(found, want) << c.find;
    }
}

TEST(TableSort, FindingInOneFieldAndWholeWords)
{
    auto t = makeTable({def("Name", "1"), def("Ort", "2")});
    addRows(*t, {{"Anna Berg", "Bergheim"}, {"Bergmann", "Berg"}, {"Otto", "Rostock"}});
    t->FindField = QStringLiteral("Name");
    t->FindText = QStringLiteral("berg");
    t->SetSortedList(QStringLiteral("Name"));
    // Names are searched in part: berg is found at the start of Bergmann and as the second word of
    // Anna Berg.
    EXPECT_EQ(shown(*t, "Name"), (QStringList{"Anna Berg", "Bergmann"}));
    t->OptFindWord = true;
    t->SetSortedList(QStringLiteral("Name"));
    // As a whole word, berg no longer matches Bergmann.
    EXPECT_EQ(shown(*t, "Name"), (QStringList{"Anna Berg"}));
    // This differs from the search in parts, where an empty piece between two plus signs is
    // skipped.
    t->FindText = QStringLiteral("anna++berg"); // an empty word finds nothing
    t->SetSortedList(QStringLiteral("Name"));
    EXPECT_TRUE(shown(*t, "Name").isEmpty());

    t->OptFindWord = false;
    t->FindField = QString::fromUtf8(FindAllFields);
    t->FindText = QStringLiteral("o");
    t->SetSortedList(QStringLiteral("Name"));
    // Otto and Rostock both contain an o, but they belong to one record, which is listed once.
    EXPECT_EQ(shown(*t, "Name"), (QStringList{"Otto"}));
    t->FindText.clear();
    // With the find text cleared, all three records are listed again; FilterSortedList starts from
    // this list.
    t->SetSortedList(QStringLiteral("Name"));
    t->FindField = QStringLiteral("Ort");
    t->FindText = QStringLiteral("berg");
    t->FilterSortedList(QStringLiteral("Name"));
    // The filter looks in Ort, where both Bergheim and Berg match, while Rostock drops out.
    EXPECT_EQ(shown(*t, "Name"), (QStringList{"Anna Berg", "Bergmann"}));
    t->FindText.clear(); // an empty find text narrows nothing
    t->FilterSortedList(QStringLiteral("Name"));
    // The list keeps its two rows; clearing the text does not bring the third record back.
    EXPECT_EQ(t->SortList.Count(), 2);
}

TEST(TableSort, LinkSortFieldSortsByShownTextUnlessFinding)
{
    TCSVTableFileBase file;
    auto orte = makeTable({def("Stadt", "1")});
    orte->TableID = QStringLiteral("T-ORTE");
    addRows(*orte, {{"Zwickau"}, {"Aachen"}});
    orte->SetKeyData();
    TCSVFieldDef2 link = def("Wohnort", "2");
    link.VorgabenTyp = VorgabenTypLink;
    // Vorgaben names the ID of the target table first and the field to show last. The middle part
    // plays no role in the result here.
    link.Vorgaben = QStringLiteral("T-ORTE,x,Stadt");
    auto leute = makeTable({def("Name", "1"), link});
    // A link finds its target through CSVTableFile and the list in it, so both tables have to be
    // entered there and point back to the file.
    file.TheTableList << orte.get() << leute.get();
    orte->CSVTableFile = &file;
    leute->CSVTableFile = &file;
    const QString zwickau = orte->gfc("XIDX", 0);
    const QString aachen = orte->gfc("XIDX", 1);
    // The link field stores the GUID of the town; its name is looked up when the link is followed.
    addRows(*leute, {{"Eva", zwickau}, {"Udo", aachen}});

    leute->SetSortedList(QStringLiteral("Wohnort"));
    EXPECT_EQ(shown(*leute, "Name"), (QStringList{"Udo", "Eva"})); // Aachen before Zwickau
    leute->FindField = QString::fromUtf8(FindAllFields);
    leute->FindText = QStringLiteral("aachen"); // found through the linked text
    leute->SetSortedList(QStringLiteral("Wohnort"));
    ASSERT_EQ(shown(*leute, "Name"), (QStringList{"Udo"}));
    EXPECT_EQ(leute->SortList[0], aachen); // with a find text the key is the stored GUID
    // Both records match, in different ways: Eva through her name and Udo through the linked
    // Aachen.
    leute->FindText = QStringLiteral("e");
    leute->SetSortedList(QStringLiteral("Wohnort"));
    // The keys are random GUIDs, so their order changes from run to run and only their presence
    // can be tested.
    QStringList keys{leute->SortList[0], leute->SortList[1]};
    EXPECT_TRUE(keys.contains(zwickau) && keys.contains(aachen));
}

TEST(TableSort, ReminderListSortsDatesAndPutsOtherValuesLast)
{
    GermanFormats german;
    TCSVFieldDef2 date = def("Wiedervorlage", "1", ftDate);
    // The subtype marks the field as the reminder date; CheckForReminders depends on it, as plain
    // below shows.
    date.SubTyp = SubTypRemindDate;
    TCSVFieldDef2 text = def("Grund", "2");
    text.SubTyp = SubTypRemindText;
    auto t = makeTable({date, text});
    // Dates relative to today keep one record due and one not due, whatever day the test runs.
    const QString past = QDate::currentDate().addDays(-3).toString("dd.MM.yyyy");
    const QString future = QDate::currentDate().addDays(30).toString("dd.MM.yyyy");
    addRows(*t, {{future, "später"}, {"bald", "kein Datum"}, {"01.01.2020", "alt"}, {past, "fällig"}, {"", "leer"}});

    t->CheckForReminders(true);
    // With true, only dates that have been reached are listed. The value bald is no date and is
    // left out too.
    ASSERT_EQ(t->slRemind.Count(), 2);
    // An entry holds the date, the text and the GUID, in this order.
    EXPECT_EQ(t->slRemind[0], "01.01.2020" + S1 + "alt" + S1 + t->gfc("XIDX", 2));
    EXPECT_EQ(t->slRemind[1].section(S1, 1, 1), QStringLiteral("fällig"));

    t->CheckForReminders(false); // not due too; a value that is no date comes last
    QStringList reasons;
    for (int i = 0; i < t->slRemind.Count(); ++i)
        reasons << t->slRemind[i].section(S1, 1, 1);
    // Four of five: the record with an empty date is left out in this mode as well.
    EXPECT_EQ(reasons, (QStringList{"alt", "fällig", "später", "kein Datum"}));

    auto plain = makeTable({def("Name", "1")});
    addRows(*plain, {{"x"}});
    // An old entry must be gone afterwards, even though this table has no reminder field and
    // yields nothing new.
    plain->slRemind.Add("alt");
    plain->CheckForReminders(false);
    EXPECT_EQ(plain->slRemind.Count(), 0);
}

TEST(TableSort, DeletionListSkipsAnonymisedRecords)
{
    TCSVFieldDef2 date = def("Loeschdatum", "1", ftDate);
    date.SubTyp = SubTypDeleteDate;
    // Name and first name are found in any letter case, here NAME and vorname.
    auto t = makeTable({date, def("NAME", "2"), def("vorname", "3"), def("DSGVO-Anonymisiert", "4")});
    addRows(*t, {{"01.01.2021", "Meier", "Eva", ""}, {"01.01.2020", "XXX", "XXX", ""}, {"01.01.2019", "Kurz", "Udo", "ja"},
                 {"02.01.2020", "Lang", "", "nein"}, {"01.01.2999", "Spät", "Sam", ""}});
    t->CheckForToDelete(true);
    // Left are Meier and Lang. XXX in the names or ja in the last field marks a record as
    // anonymised, nein does not, and 2999 is not due yet.
    ASSERT_EQ(t->slToDelete.Count(), 2);
    // Sorted by date, not by position: Lang from 2020 comes before Meier from 2021. An empty first
    // name still leaves the comma and space.
    EXPECT_EQ(t->slToDelete[0], "02.01.2020" + S1 + "Lang, " + S1 + t->gfc("XIDX", 3));
    EXPECT_EQ(t->slToDelete[1], "01.01.2021" + S1 + "Meier, Eva" + S1 + t->gfc("XIDX", 0));
    t->CheckForToDelete(false);
    // The date in 2999 is now included; the two anonymised records stay out in this mode too.
    EXPECT_EQ(t->slToDelete.Count(), 3);
}
