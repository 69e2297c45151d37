// Calculated fields, linked fields and the checklist text.
#include "tw_settings.h"
#include "test_table_support.h"
#include "tw_table.h"
#include "tw_tools.h"

#include <gtest/gtest.h>

#include <QDate>

#include <memory>

namespace {

using tabletest::def;
using tabletest::makeTable;

// German number and date formats for the duration of a test, whatever the machine's locale.
struct GermanFormats {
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

// The result of Formula on a field of type Typ for a record with the given A and B values.
QString calc(const QString &formula, const QString &a, const QString &b = QString(), int typ = ftInteger)
{
    auto t = makeTable({def("Eins", "1"), def("Zwei", "2"), def("Ergebnis", "3", typ, formula)});
    const int r = t->AddNewRecord();
    t->sfc("Eins", a, r);
    t->sfc("Zwei", b, r);
    return t->gfc("Ergebnis", r);
}

} // namespace

TEST(TableCalc, FormulaResults)
{
    GermanFormats german;
    struct Case {
        const char *formula, *a, *b, *result;
    } cases[] = {
        {"Eins|MAL|Zwei|Ganze Zahl", "2,5", "3", "8"}, // 7.5 goes to the even neighbour
        {"Eins|MAL|Zwei|Ganze Zahl", "2,5", "1", "2"},
        {"Eins|PLUS|Zwei|Ganze Zahl", "2,5", "1", "4"},
        {"eins|minus|zwei|Ganze Zahl", "5", "3", "0"}, // operators are written exactly
        {"eins|MINUS|zwei|Ganze Zahl", "5", "3", "2"},  // field names in any case
        {"Eins|MAL|Zwei|Bruchzahl", "2,5", "3", "7,5"},
        {"Eins|GETEILT|Zwei|Bruchzahl", "1", "3", "0,333333333333333"},
        {"Eins|GETEILT|Zwei|Währungsbetrag", "10", "4", "2,5"},
        {"Eins|GETEILT|Zwei|Ganze Zahl", "10", "0", ""},
        {"Eins|GETEILT|Zwei|Bruchzahl", "0", "0", ""},
        {"Eins|HOCH|Zwei|Ganze Zahl", "2", "3", "0"},
        {"Eins|MAL|Zwei|Datum", "2", "3", ""},
        {"Eins|MAL|Zwei|Ganze Zahl", "abc", "3", "0"},
        {"Eins|MAL|Zwei|Ganze Zahl", "2.5", "3", ""}, // no decimal point here, and 2.5 reads as a date
        {"Eins|PLUS|Zwei|Datum", "28.02.2024", "2", "01.03.2024"},
        {"Eins|MINUS|Zwei|Datum", "01.03.2024", "1", "29.02.2024"},
        {"Eins|PLUS|Zwei|Datum", "3", "30.12.2023", "02.01.2024"},
        {"Eins|MINUS|Zwei|Datum", "3", "02.01.2024", "30.12.2023"},
        {"Eins|MINUS|Zwei|Tageszahl", "01.03.2024", "28.02.2024", "2"},
        {"Eins|MINUS|Zwei|Ganze Zahl", "01.01.2024", "01.01.2025", "-366"},
        {"Eins|PLUS|Zwei|Jahreszahl", "24.12.1970", "23.12.2020", "49"},
        {"Eins|MINUS|Zwei|Bruchzahl", "24.12.1970", "23.12.2020", ""},
        {"Eins|||Sortierfeld Geburtstag", "24.12.1970", "", "12241970"},
        {"Eins|||Jahreszahl", "24.12.1970 10:00", "", "1970"},
        {"Eins|||Monatszahl", "24.12.1970", "", "12"},
        {"Eins|||Monatszahl", "kein Datum", "", ""},
        {"Eins|||Ganze Zahl", "5", "", ""},
        {"Eins|PLUS|Zwei|Ganze Zahl", "", "5", ""},
        {"Eins|PLUS|Zwei|Ganze Zahl", "5", "", ""},
        {"Eins|MINUS|Zwei|Tageszahl", "31.02.2024", "01.02.2024", ""}, // an impossible date is no date
    };
    for (const Case &c : cases)
        EXPECT_EQ(calc(QString::fromUtf8(c.formula), QString::fromUtf8(c.a), QString::fromUtf8(c.b)), QString::fromUtf8(c.result))
            << c.formula << " / " << c.a << " / " << c.b;
}

TEST(TableCalc, TodayUnknownFieldsAndWhenFormulasApply)
{
    GermanFormats german;
    const QDate birth(1970, 12, 24);
    const QDate today = QDate::currentDate();
    int age = today.year() - birth.year();
    if (today < birth.addYears(age))
        --age;
    const QString ageText = calc("<HEUTE>|MINUS|Eins|Jahreszahl", birth.toString("dd.MM.yyyy"));
    // whole years by 365.25 days may lag the calendar by a day around the birthday
    EXPECT_TRUE(ageText == QString::number(age) || ageText == QString::number(age - 1)) << ageText.toStdString();
    EXPECT_EQ(calc("<heute>|MINUS|Eins|Tageszahl", today.addDays(-10).toString("dd.MM.yyyy")), QStringLiteral("10"));

    const QString bad = QStringLiteral("Gibtsnicht|PLUS|Eins|Ganze Zahl");
    EXPECT_EQ(calc(bad, "1", "2"), QStringLiteral("(!) Ungültiges Feld in Formel: ") + bad);
    EXPECT_EQ(calc("Eins|PLUS|Gibtsnicht|Ganze Zahl", "1"), QString()); // an unknown B is empty
    EXPECT_EQ(calc("XIDX|||Jahreszahl", "1"), QString()); // the GUID is a value, but no date

    // Formulas apply only to integer, float and date fields and only when asked for.
    auto t = makeTable({def("Eins", "1"), def("Text", "2", ftString, "Eins|PLUS|Eins|Ganze Zahl"),
                        def("Zahl", "3", ftFloat, "Eins|PLUS|Eins|Ganze Zahl")});
    const int r = t->AddNewRecord();
    t->sfc("Eins", "2", r);
    t->sfc("Text", "gespeichert", r);
    t->sfc("Zahl", "gespeichert", r);
    EXPECT_EQ(t->gfc("Text", r), QStringLiteral("gespeichert"));
    EXPECT_EQ(t->gfc("Zahl", r), QStringLiteral("4"));
    EXPECT_EQ(t->gfc("Zahl", r, false), QStringLiteral("gespeichert"));
}

TEST(TableCalc, FormulasThatReferToEachOtherEnd)
{
    GermanFormats german;
    // A uses B, B uses A; C uses itself; D uses C.
    auto t = makeTable({def("Basis", "1"), def("A", "2", ftInteger, "B|PLUS|Basis|Ganze Zahl"),
                        def("B", "3", ftInteger, "A|PLUS|Basis|Ganze Zahl"), def("C", "4", ftInteger, "C|PLUS|Basis|Ganze Zahl"),
                        def("D", "5", ftInteger, "C|MAL|Basis|Ganze Zahl")});
    const int r = t->AddNewRecord();
    t->sfc("Basis", "2", r);
    // Inside A, B is calculated; inside that, A counts as empty, so B has no result and neither has A.
    EXPECT_EQ(t->gfc("A", r), QString());
    EXPECT_EQ(t->gfc("B", r), QString());
    EXPECT_EQ(t->gfc("C", r), QString());
    EXPECT_EQ(t->gfc("D", r), QString());
    // A chain without a circle still calculates through the levels.
    auto chain = makeTable({def("Basis", "1"), def("A", "2", ftInteger, "Basis|PLUS|Basis|Ganze Zahl"),
                            def("B", "3", ftInteger, "A|MAL|Basis|Ganze Zahl")});
    const int c = chain->AddNewRecord();
    chain->sfc("Basis", "3", c);
    EXPECT_EQ(chain->gfc("B", c), QStringLiteral("18"));
}

TEST(TableCalc, LinksAcrossTables)
{
    GermanFormats german;
    TCSVTableFileBase file;
    auto firmen = makeTable({def("Firma", "1"), def("Gruendung", "2", ftDate)});
    firmen->TableID = QStringLiteral("T-FIRMEN");
    firmen->TableName = QStringLiteral("Firmen");
    auto mk = [](const QString &name, const QString &nr, const QString &target) {
        TCSVFieldDef2 d = def(name, nr);
        d.VorgabenTyp = VorgabenTypLink;
        d.Vorgaben = target;
        return d;
    };
    auto leute = makeTable({def("Name", "1"), mk("Arbeitgeber", "2", "T-FIRMEN,egal,Firma"),
                            mk("Chef", "3", "T-LEUTE,egal,Arbeitgeber"),
                            mk("Gruendung", "5", "T-FIRMEN,egal,Gruendung"),
                            def("Jahr", "6", ftInteger, "Gruendung|||Jahreszahl")});
    leute->TableID = QStringLiteral("T-LEUTE");
    leute->TableName = QStringLiteral("Leute");
    file.TheTableList << firmen.get() << leute.get();
    firmen->CSVTableFile = &file;
    leute->CSVTableFile = &file;

    const int f0 = firmen->AddNewRecord();
    firmen->sfc("Firma", "Kunz GmbH", f0);
    firmen->sfc("Gruendung", "01.04.1999", f0);
    const QString kunz = firmen->gfc("XIDX", f0);
    const int p0 = leute->AddNewRecord();
    leute->sfc("Name", "Eva", p0);
    leute->sfc("Arbeitgeber", kunz, p0);
    leute->sfc("Gruendung", kunz, p0);
    const int p1 = leute->AddNewRecord();
    leute->sfc("Name", "Udo", p1);
    leute->sfc("Chef", leute->gfc("XIDX", p0), p1);
    leute->sfc("Arbeitgeber", "{unbekannt}", p1);

    const TCSVFieldDef2 *arbeitgeber = leute->FieldByName("Arbeitgeber");
    const TCSVFieldDef2 *chef = leute->FieldByName("Chef");
    EXPECT_EQ(leute->GetRelationalContent(kunz, arbeitgeber), QStringLiteral("Kunz GmbH"));
    EXPECT_EQ(leute->grfc("Arbeitgeber", p0), QStringLiteral("Kunz GmbH"));
    EXPECT_EQ(leute->grfc("Arbeitgeber", p1), QStringLiteral("{unbekannt}")); // not found: the key itself
    EXPECT_EQ(leute->gfc("Arbeitgeber", p0), kunz);                           // gfc gives the stored key
    // Udo's Chef is Eva; her Arbeitgeber is itself a link, followed on to the company.
    EXPECT_EQ(leute->GetRelationalContent(leute->gfc("XIDX", p0), chef), QStringLiteral("Kunz GmbH"));
    EXPECT_EQ(leute->grfc("Chef", p1), QStringLiteral("Kunz GmbH"));
    EXPECT_EQ(leute->gfc("Jahr", p0), QStringLiteral("1999")); // a formula operand that is a link
    EXPECT_EQ(leute->grfc("Fehlt", p0), QStringLiteral("Ungültig: Fehlt in Tabelle: Leute"));

    TCSVFieldDef2 other = *arbeitgeber;
    other.Vorgaben = QStringLiteral("T-ANDERS,egal,Firma");
    EXPECT_EQ(leute->GetRelationalContent(kunz, &other), kunz); // no such table
    TCSVTableList lonely;
    EXPECT_EQ(lonely.GetRelationalContent(kunz, arbeitgeber), kunz); // no table file
}

TEST(TableCalc, ACircleOfLinksEnds)
{
    TCSVFieldDef2 link = def("Partner", "2");
    link.VorgabenTyp = VorgabenTypLink;
    link.Vorgaben = QStringLiteral("T-P,,Partner"); // shows the partner's partner, a link again
    auto t = makeTable({def("Name", "1"), link});
    t->TableID = QStringLiteral("T-P");
    TCSVTableFileBase file;
    file.TheTableList << t.get();
    t->CSVTableFile = &file;
    const int a = t->AddNewRecord();
    const int b = t->AddNewRecord();
    t->sfc("Partner", t->gfc("XIDX", b), a);
    t->sfc("Partner", t->gfc("XIDX", a), b);
    EXPECT_EQ(t->grfc("Partner", a), QString());
    t->FindField = QString::fromUtf8(FindAllFields);
    t->FindText = QStringLiteral("x");
    t->SetSortedList(QStringLiteral("Partner")); // the find test follows the links too
    EXPECT_EQ(t->SortList.Count(), 0);
}

TEST(TableCalc, ChecklistText)
{
    TCSVFieldDef2 box = def("Interessen", "1", ftCheckList);
    const QChar S2(0x0002);
    box.Vorgaben = QStringLiteral("A") + S2 + "B" + S2 + "C";
    EXPECT_EQ(TCSVTableList::GetTextFromMultipleChoiceBox(&box, QStringLiteral("1") + S2 + "0" + S2 + "1"), QStringLiteral("A, C"));
    EXPECT_EQ(TCSVTableList::GetTextFromMultipleChoiceBox(&box, QStringLiteral("0") + S2 + "1"), QStringLiteral("B"));
    EXPECT_EQ(TCSVTableList::GetTextFromMultipleChoiceBox(&box, QStringLiteral("1") + S2 + "1" + S2 + "1" + S2 + "1"),
              QStringLiteral("A, B, C"));
    EXPECT_EQ(TCSVTableList::GetTextFromMultipleChoiceBox(&box, QString()), QString());
    EXPECT_EQ(TCSVTableList::GetTextFromMultipleChoiceBox(&box, QStringLiteral("ja") + S2 + " 1"), QString());
}
