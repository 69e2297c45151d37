// The table text: the writer byte for byte, the reader and its repairs, field-definition lines,
// sections and stored-file entries.
#include "test_support.h"
#include "test_table_support.h"
#include "tw_table.h"
#include "tw_tools.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

using tabletest::def;
using tabletest::makeTable;

// In the stored text U+0005 stands between a name or number and its value, and U+0004 between one
// pair and the next. U+0003 splits the parts of a stored-file entry, and U+0002 takes the place of
// a line break inside a value.
const QString S2 = QString(QChar(0x0002));
const QString S3 = QString(QChar(0x0003));
const QString S4 = QString(QChar(0x0004));
const QString S5 = QString(QChar(0x0005));
const QByteArray BOM("\xEF\xBB\xBF");

// A file that can't be opened gives an empty array, so a missing fixture shows up as a text
// difference in the caller.
QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Control characters shown as <n>, so a failing comparison is readable.
std::string visible(const QString &s)
{
    QString out;
    for (QChar c : s)
        out += c.unicode() < 32 ? QStringLiteral("<%1>").arg(c.unicode()) : QString(c);
    return out.toStdString();
}

// Compares two table texts line by line and names the first line that differs.
void expectSameText(const QByteArray &actual, const QByteArray &expected)
{
    // The mark is checked on the raw bytes because the line loop below works on decoded text.
    EXPECT_EQ(actual.startsWith(BOM), expected.startsWith(BOM)) << "byte-order mark";
    const QStringList a = QString::fromUtf8(actual).split(QLatin1Char('\n'));
    const QStringList e = QString::fromUtf8(expected).split(QLatin1Char('\n'));
    // Only the lines both texts have are compared here. The loop stops at the first difference,
    // since one inserted line would make the later ones differ as well; a text that is merely
    // longer or shorter falls through to the size check.
    for (qsizetype i = 0; i < std::min(a.size(), e.size()); ++i)
        if (a[i] != e[i]) {
            ADD_FAILURE() << "line " << i + 1 << "\n  actual:   " << visible(a[i]) << "\n  expected: " << visible(e[i]);
            return;
        }
    EXPECT_EQ(a.size(), e.size()) << "number of lines";
    // The byte comparison comes last and catches what decoding can hide, such as different invalid
    // bytes that turn into the same replacement character.
    EXPECT_EQ(actual, expected);
}

// A device that accepts Limit bytes and then refuses every write.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(qint64 Limit) : m_limit(Limit) { open(QIODevice::WriteOnly); }
    QByteArray written;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        // A block that would pass the limit is refused whole: with a limit of 10 and 8 bytes held,
        // a block of 3 gives -1 and none of it is kept.
        if (written.size() + len > m_limit) {
            setErrorString(QStringLiteral("Datenträger voll"));
            return -1;
        }
        written.append(data, len);
        return len;
    }

private:
    qint64 m_limit;
};

// New records already carry distinct identifiers (the 500-record test finds 500 keys without
// setting one). goldenTable overwrites them with these fixed values, because the saved bytes could
// not match a fixture otherwise.
const QString G1 = QStringLiteral("{0A1B2C3D-0000-1000-8000-00000000000A}");
const QString G2 = QStringLiteral("{0A1B2C3D-0000-1000-8000-00000000000B}");
const QString G3 = QStringLiteral("{0A1B2C3D-0000-1000-8000-00000000000C}");

// The table of the fixture table_golden.txt, built through the table's own operations.
std::unique_ptr<TCSVTableList> goldenTable()
{
    TCSVFieldDef2 betrag = def("Betrag", "3", ftFloat);
    betrag.Minval = -5;
    betrag.MaxVal = 99;
    TCSVFieldDef2 alter = def("Alter", "4", ftInteger);
    alter.Formula = QStringLiteral("<HEUTE>|MINUS|Geboren|Jahreszahl");
    TCSVFieldDef2 notiz = def("Notiz", "5", ftMemo);
    // A definition takes up one line of the text, so this line break has to be stored as U+0002;
    // the round-trip test looks for it in that form.
    notiz.info = QStringLiteral("Zeile 1\nZeile 2");
    auto t = makeTable({def("Name", "1"), def("Geboren", "2", ftDate), betrag, alter, notiz});
    // Fixed for the same reason as the record identifiers: the value ends up in the compared
    // bytes.
    t->SetSectionKeyVal("Options", "TableID", "{5E5E5E5E-0000-1000-8000-000000000001}");
    t->SetSectionKeyVal("Options", "TableName", "Adressen");
    t->SetSectionKeyVal("eva", "SortField", "Name");
    int r = t->AddNewRecord();
    t->sfc("XIDX", G1, r);
    t->sfc("Name", "Müller", r);
    t->sfc("Geboren", "24.12.1970", r);
    r = t->AddNewRecord();
    t->sfc("XIDX", G2, r);
    t->sfc("Betrag", "12,50", r);
    t->sfc("Name", "Ärger €", r);
    t->sfc("Notiz", "x", r);
    // Filling a value and emptying it again must count as no value: the round trip reads this cell
    // with a default and expects the default back.
    t->sfc("Notiz", "", r);
    // The third record gets an identifier and no field values, so the fixture also covers a record
    // without pairs.
    r = t->AddNewRecord();
    t->sfc("XIDX", G3, r);
    return t;
}

} // namespace

TEST(TableText, WriterProducesTheFileByteForByte)
{
    auto t = goldenTable();
    QByteArray out;
    t->SaveCsvToMemoryStream(out);
    expectSameText(out, readFile(qlmtest::dataFile("table_golden.txt")));
    // Writing leaves the table as it was.
    EXPECT_EQ(t->Count(), 3);
    EXPECT_EQ(t->OrgList[0], QStringLiteral("@csv-tarnowick-file"));
    // A record starts with U+0005 and "0", directly followed by its identifier.
    EXPECT_EQ(t->DataList[0].left(2), S5 + "0");
}

TEST(TableText, GoldenFileRoundTrip)
{
    const QString golden = qlmtest::dataFile("table_golden.txt");
    TCSVTableList t;
    ASSERT_TRUE(t.ReadCsvFromFile(golden, QString()));
    // An assertion that stops the test, because the checks below index the list up to 4.
    ASSERT_EQ(t.Fieldlist.Count(), 5);
    const TCSVFieldDef2 *betrag = t.Fieldlist[2];
    EXPECT_EQ(betrag->Feldname, QStringLiteral("Betrag"));
    EXPECT_EQ(betrag->Typ, ftFloat);
    EXPECT_EQ(betrag->Minval, -5);
    EXPECT_EQ(betrag->MaxVal, 99);
    EXPECT_EQ(betrag->id, QStringLiteral("1"));
    EXPECT_EQ(t.Fieldlist[3]->Formula, QStringLiteral("<HEUTE>|MINUS|Geboren|Jahreszahl"));
    // Reading does not turn U+0002 back into a line break; the field list holds the stored form.
    EXPECT_EQ(t.Fieldlist[4]->info, QStringLiteral("Zeile 1") + S2 + "Zeile 2");
    // The section was written as "Options" and the key as "TableName", so this lookup also shows
    // that case does not matter for either.
    EXPECT_EQ(t.GetSectionKeyVal("OPTIONS", "tablename", "?"), QStringLiteral("Adressen"));
    EXPECT_EQ(t.GetSectionKeyVal("eva", "SortField", "?"), QStringLiteral("Name"));
    ASSERT_EQ(t.Count(), 3);
    EXPECT_EQ(t.gfc("Name", 1), QStringLiteral("Ärger €"));
    EXPECT_EQ(t.gfc("Notiz", 1, true, "leer"), QStringLiteral("leer"));
    // KeyData leads from an identifier to its zero-based row. The default of -1 keeps a missing
    // key apart from row 0.
    EXPECT_EQ(t.KeyData.value(G3, -1), 2);

    QByteArray out;
    t.SaveCsvToMemoryStream(out);
    expectSameText(out, readFile(golden));

    QTemporaryDir dir;
    const QString copy = dir.filePath("copy.txt");
    EXPECT_TRUE(t.SaveCsvToFile(copy));
    EXPECT_EQ(readFile(copy), readFile(golden));
}

TEST(TableText, ManyRecordsRoundTripThroughOneStream)
{
    auto a = makeTable({def("Name", "1"), def("Ort", "2"), def("Zahl", "10", ftInteger)});
    a->SetSectionKeyVal("Options", "TableName", "Erste");
    for (int i = 0; i < 500; ++i) {
        const int r = a->AddNewRecord();
        // Odd rows fill Ort, even rows fill Name, and each third row also gets a number. Row 499
        // is odd, which is why the check at the end reads its text from Ort. The emoji needs two
        // UTF-16 units and four UTF-8 bytes.
        a->sfc(i % 2 ? "Ort" : "Name", QStringLiteral("Wert %1 äöü ß 😀").arg(i), r);
        if (i % 3 == 0)
            a->sfc("Zahl", QString::number(i), r);
    }
    auto b = makeTable({def("Titel", "0")});
    b->AddNewRecord();

    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    a->SaveCsvToStream(stream);
    b->SaveCsvToStream(stream); // a second table in the same stream carries no byte-order mark
    const QByteArray bytes = stream.data();
    ASSERT_TRUE(bytes.startsWith(BOM));
    EXPECT_EQ(bytes.count(BOM), 1);

    // Split the stream into its tables as the table file does and read both back.
    QStringList lines = QString::fromUtf8(bytes.mid(3)).split(QLatin1Char('\n'));
    // The text ends with a line feed, so the split leaves an empty last element. This is asserted
    // before the removal so that a real line can't be dropped.
    ASSERT_TRUE(lines.last().isEmpty());
    lines.removeLast();
    const qsizetype second = lines.indexOf(QStringLiteral("@csv-tarnowick-file"), 1);
    ASSERT_GT(second, 0);
    TCSVTableList ra, rb;
    ASSERT_TRUE(ra.ReadcsvFromStringList(lines.mid(0, second), QString(), "@csv-tarnowick-file"));
    ASSERT_TRUE(rb.ReadcsvFromStringList(lines.mid(second), QString(), "@csv-tarnowick-file"));
    EXPECT_EQ(ra.OrgList.ToStringList(), a->OrgList.ToStringList());
    EXPECT_EQ(ra.DataList.ToStringList(), a->DataList.ToStringList());
    EXPECT_EQ(rb.DataList.ToStringList(), b->DataList.ToStringList());
    EXPECT_EQ(ra.gfc("Ort", 499), QStringLiteral("Wert 499 äöü ß 😀"));
    EXPECT_EQ(ra.KeyData.size(), 500);
}

TEST(TableText, EmptyTableAndByteOrderMarkRules)
{
    TCSVTableList t;
    t.NewcsvList(QStringList(), QStringLiteral("@csv-tarnowick-file"));
    // A table without fields or records still writes its three marker lines, and CsvText itself
    // adds no byte-order mark.
    EXPECT_EQ(t.CsvText(), QByteArray("@csv-tarnowick-file\n@csv-fielddef\n@csv-datalist\n"));

    QByteArray withMark;
    t.SaveCsvToMemoryStream(withMark);
    EXPECT_EQ(withMark, BOM + t.CsvText());
    // This setting of the data list governs SaveCsvToMemoryStream; it stays off for the stream
    // check below.
    t.DataList.SetWriteBOM(false);
    QByteArray without;
    t.SaveCsvToMemoryStream(without);
    EXPECT_EQ(without, t.CsvText());

    // The stream writer decides by the stream's position, not by the list's setting.
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    t.SaveCsvToStream(buf);
    t.SaveCsvToStream(buf);
    // The first save starts at position 0 and writes the mark although the setting is off; the
    // second starts behind it and writes none.
    EXPECT_EQ(buf.data(), BOM + t.CsvText() + t.CsvText());
}

TEST(TableText, AWriteErrorReachesTheCallerAndLeavesTheTable)
{
    auto t = goldenTable();
    const QStringList org = t->OrgList.ToStringList();
    const QStringList data = t->DataList.ToStringList();
    // The mark and the first line take 3 + 19 bytes, so limits of 0 and 10 stop the save before
    // these are through, while 300 lies further into the text. Both calls share one device, so the
    // second begins with whatever the first left there.
    for (qint64 limit : {0, 10, 300}) {
        FailingDevice dev(limit);
        EXPECT_THROW(t->SaveCsvToStream(dev), Exception) << limit;
        EXPECT_THROW(t->SaveCsvToMemoryStream(dev), Exception) << limit;
    }
    // A save that breaks off halfway must still leave both lists with the lines they had before
    // it.
    EXPECT_EQ(t->OrgList.ToStringList(), org);
    EXPECT_EQ(t->DataList.ToStringList(), data);

    QTemporaryDir dir;
    EXPECT_THROW(t->SaveCsvToFile(dir.filePath("kein/ordner/t.txt")), Exception);
}

TEST(TableText, ReaderRepairsAHandEditedTable)
{
    TCSVTableList t;
    ASSERT_TRUE(t.ReadCsvFromFile(qlmtest::dataFile("table_messy.txt"), QString()));
    // The definition after the section moved in front of it; the duplicate "NAME" is gone; the
    // line that begins with "ID" stays where it was and is no definition.
    const QStringList org = t.OrgList.ToStringList();
    ASSERT_EQ(org.size(), 10) << visible(org.join('|'));
    EXPECT_EQ(org[0], QStringLiteral("@csv-tarnowick-file"));
    EXPECT_EQ(org[1], QStringLiteral("@csv-fielddef"));
    EXPECT_TRUE(org[2].contains(QStringLiteral("Feldname") + S5 + "Name" + S4));
    EXPECT_TRUE(org[3].startsWith(QStringLiteral("Feldname") + S5 + "Ort" + S4));
    EXPECT_EQ(org[4], QStringLiteral("@csv-Section:Options"));
    // The key has nothing after its equals sign and stays in the list. Looking it up gives an
    // empty string and not the default, unlike a missing key or section.
    EXPECT_EQ(org[5], QStringLiteral("tableid="));
    EXPECT_EQ(org[6], QStringLiteral("Farbe=grün"));
    EXPECT_TRUE(org[7].startsWith(QStringLiteral("ID") + S5 + "1" + S4 + "Feldname" + S5 + "Spaet"));
    EXPECT_EQ(org[8], QStringLiteral("@csv-Section:eva"));
    EXPECT_EQ(org[9], QStringLiteral("SortField=Ort"));
    // Only Name and Ort count as definitions; "Spaet" is left out because its line begins with
    // "ID".
    ASSERT_EQ(t.Fieldlist.Count(), 2);
    EXPECT_EQ(t.Fieldlist[0]->Nr, QStringLiteral("1"));
    EXPECT_EQ(t.Fieldlist[1]->Feldname, QStringLiteral("Ort"));
    EXPECT_EQ(t.Fieldlist[1]->id, QString()); // a line may lack any pair

    EXPECT_EQ(t.GetSectionKeyVal("Options", "TableID", "x"), QString()); // present, empty
    EXPECT_EQ(t.GetSectionKeyVal("Options", "Fehlt", "x"), QStringLiteral("x"));
    EXPECT_EQ(t.GetSectionKeyVal("Keine", "TableID", "x"), QStringLiteral("x"));
    EXPECT_EQ(t.GetSectionKeyVal("options", "FARBE", "x"), QStringLiteral("grün"));

    ASSERT_EQ(t.Count(), 2); // CR LF line ends read as plain lines
    EXPECT_EQ(t.gfc("Ort", 0), QStringLiteral("Köln"));
    EXPECT_EQ(t.gfc("Ort", 1), QStringLiteral("Bonn"));
    EXPECT_TRUE(t.DataList[0].endsWith(S4 + "7" + S5 + "weg")); // entries of dropped fields stay
}

TEST(TableText, ReaderEdgeInputs)
{
    // One table object serves all the reads below, so each successful read has to replace what the
    // one before left.
    TCSVTableList t;
    EXPECT_FALSE(t.ReadcsvFromStringList(QStringList(), QString(), "@csv-tarnowick-file"));
    EXPECT_EQ(t.Count(), 0);

    const QStringList foreign{"@csv-tarnowick-intd", "@csv-fielddef", "@csv-datalist", "x"};
    EXPECT_FALSE(t.ReadcsvFromStringList(foreign, QString(), "@csv-tarnowick-file"));
    // A refused header does not mean an empty table: the lines stay unsplit in the data list,
    // without field definitions. The next call accepts the same lines because it names their
    // header, and then only "x" remains as a record.
    EXPECT_EQ(t.DataList.ToStringList(), foreign);
    EXPECT_EQ(t.Fieldlist.Count(), 0);
    EXPECT_TRUE(t.ReadcsvFromStringList(foreign, QString(), "@csv-tarnowick-intd"));
    EXPECT_EQ(t.DataList.ToStringList(), QStringList{"x"});

    // Without "@csv-datalist" everything is org list and there are no records.
    const QString line = ShortDefToStoredLine(QStringLiteral("Name") + QChar(6) + "1", QChar(6));
    EXPECT_TRUE(t.ReadcsvFromStringList(QStringList{"@csv-tarnowick-file", "@csv-FIELDDEF", line, "@csv-Section:a", "k=v"},
                                        QString(), "@csv-tarnowick-file"));
    EXPECT_EQ(t.Count(), 0);
    // The five lines are the header, the field marker in other case, one definition, the section
    // line and its key.
    EXPECT_EQ(t.OrgList.Count(), 5);
    ASSERT_EQ(t.Fieldlist.Count(), 1);
    EXPECT_EQ(t.GetSectionKeyVal("A", "K", ""), QStringLiteral("v"));

    // Pairs in any order, unknown names ignored, unparsable numbers 0.
    TCSVFieldDef2 *d = t.AddFieldDef(QStringLiteral("typ") + S5 + "zwei" + S4 + "Unbekannt" + S5 + "x" + S4 + "FELDNAME" + S5
                                     + "Ort" + S5 + "Rest" + S4 + "NR" + S5 + "4" + S4 + "SubTyp");
    ASSERT_NE(d, nullptr);
    // The value ends at the next U+0005, so "Ort", U+0005, "Rest" gives "Ort". The type "zwei" is
    // no number and reads as 0, and "SubTyp" without a value does no harm.
    EXPECT_EQ(d->Feldname, QStringLiteral("Ort"));
    EXPECT_EQ(d->Nr, QStringLiteral("4"));
    EXPECT_EQ(d->Typ, 0);
    // Names are compared without regard to case: "ORT" is taken for the existing "Ort", the call
    // returns null and the count stays at 2.
    EXPECT_EQ(t.AddFieldDef(QStringLiteral("Feldname") + S5 + "ORT"), nullptr);
    EXPECT_EQ(t.Fieldlist.Count(), 2);
}

TEST(TableText, SectionOperations)
{
    auto t = makeTable({def("Name", "1")});
    t->AddNewRecord();
    EXPECT_TRUE(t->SetSectionKeyVal("Options", "SortField", "Name"));
    EXPECT_TRUE(t->SetSectionKeyVal("OPTIONS", "sortfield", "Ort")); // replaced, key as given
    // A key added this way goes in front of the existing ones, as the list below shows.
    EXPECT_TRUE(t->AddSectionKey("Options", "Erster", "1"));
    EXPECT_EQ(t->GetSectionList("options"), (QStringList{"Erster", "sortfield"}));
    EXPECT_TRUE(t->ExchangeSectionKeyVal("Options", "sortfield", "Erster"));
    EXPECT_EQ(t->GetSectionList("Options"), (QStringList{"sortfield", "Erster"}));
    EXPECT_FALSE(t->ExchangeSectionKeyVal("Options", "sortfield", "Fehlt"));
    EXPECT_TRUE(t->DeleteSectionKeyVal("Options", "SORTFIELD"));
    EXPECT_EQ(t->GetSectionKeyVal("Options", "SortField", "weg"), QStringLiteral("weg"));
    // The false result does not mean that nothing happened: the section "Leer" appears in the text
    // checked below.
    EXPECT_FALSE(t->AddSection("Leer"));

    // New sections are written between the field definitions and the records.
    const QStringList lines = QString::fromUtf8(t->CsvText()).split('\n');
    // Skips three lines: the header, the field marker and the single definition.
    EXPECT_EQ(lines.mid(3, 4), (QStringList{"@csv-Section:Options", "Erster=1", "@csv-Section:Leer", "@csv-datalist"}));
}

TEST(TableText, FieldDefinitionChanges)
{
    auto t = makeTable({def("Name", "1"), def("Ort", "4")});
    // The free number is one above the highest in use: with 1 and 4 it is 5, and the gap at 2 is
    // not filled.
    EXPECT_EQ(t->GetFreeNr(), 5);
    TCSVFieldDef2 neu = def("Telefon", "", ftString);
    neu.info = QStringLiteral("a\r\nb");
    EXPECT_TRUE(t->AddFieldToTable(&neu));
    EXPECT_FALSE(t->AddFieldToTable(nullptr));
    // The number is also written into the caller's object, so neu can't be treated as unchanged
    // after the call.
    EXPECT_EQ(neu.Nr, QStringLiteral("5"));
    ASSERT_EQ(t->Fieldlist.Count(), 3);
    EXPECT_NE(t->Fieldlist[2], &neu); // the table keeps its own copy
    // CR and LF together become one U+0002, not two.
    EXPECT_EQ(t->Fieldlist[2]->info, QStringLiteral("a") + S2 + "b");
    EXPECT_EQ(t->OrgList.Count(), 5);

    // An existing field is found in any case, takes on the requested type and keeps its number. A
    // name not yet there gets the next free one, here 6 after Telefon's 5.
    TCSVFieldDef2 *ort = t->CheckOrAddTableField("ORT", ftDate);
    ASSERT_NE(ort, nullptr);
    EXPECT_EQ(ort->Typ, ftDate);
    EXPECT_EQ(ort->Nr, QStringLiteral("4"));
    TCSVFieldDef2 *mail = t->CheckOrAddTableField("eMail", ftString);
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(mail->Nr, QStringLiteral("6"));

    TCSVFieldDef2 changed = *t->Fieldlist[0];
    changed.Feldname = QStringLiteral("Nachname");
    changed.Typ = ftMemo;
    // The line is looked up by the old name, while the new name comes with the changed definition.
    // UpdateFieldDef then brings the field list in line with the org list.
    t->ChangeFieldDefAtOrgList("NAME", changed);
    t->UpdateFieldDef();
    EXPECT_EQ(t->Fieldlist[0]->Feldname, QStringLiteral("Nachname"));
    EXPECT_EQ(t->Fieldlist[0]->Typ, ftMemo);

    t->DelFieldFromFieldList("Ort");
    EXPECT_FALSE(t->FieldExists("Ort"));
    // Asked again after the rebuild: had the definition line stayed in the org list, Ort would
    // come back here.
    t->UpdateFieldDef();
    EXPECT_FALSE(t->FieldExists("Ort"));
    EXPECT_EQ(t->Fieldlist.Count(), 3);

    t->Fieldlist[0]->Nr = QStringLiteral("x");
    // An unreadable field number raises here, whereas an unreadable type in a definition line
    // quietly reads as 0.
    EXPECT_THROW(t->GetFreeNr(), EConvertError);
    TCSVTableList empty;
    EXPECT_EQ(empty.GetFreeNr(), -1);
}

TEST(TableText, OlderIdentifierLayoutAndSeparatorChange)
{
    auto t = makeTable({def("ID", "1"), def("Name", "12")});
    // In the older layout the identifier is an ordinary field named ID, here number 1, and its
    // pair may stand anywhere: first in this record, last in the next.
    t->DataList.Add(QStringLiteral("1") + S5 + G1 + S4 + "12" + S5 + "Anna");
    t->DataList.Add(QStringLiteral("12") + S5 + "Ben" + S4 + "1" + S5 + G2);
    // Moves the identifier to the front as U+0005, "0" and the value, and drops the ID definition
    // from both lists. The org list is left with the header, the field marker and Name.
    t->SwapIDToZeroPos();
    EXPECT_EQ(t->DataList[0], S5 + "0" + G1 + S4 + "12" + S5 + "Anna");
    EXPECT_EQ(t->DataList[1], S5 + "0" + G2 + S4 + "12" + S5 + "Ben");
    ASSERT_EQ(t->Fieldlist.Count(), 1);
    EXPECT_EQ(t->GetNrStr("Name"), QStringLiteral("12")); // a longer number is not touched
    EXPECT_EQ(t->OrgList.Count(), 3);
    t->UpdateFieldDef();
    EXPECT_EQ(t->gfc("Name", 1), QStringLiteral("Ben"));
    EXPECT_EQ(t->gfc("XIDX", 0), G1);

    // The first argument replaces U+0004 and the second U+0005, in records already stored too.
    // Later reads and writes use the new characters, and sfc returns the whole changed record.
    t->ChangeSeparators(QChar('|'), QChar('~'), QChar(0x0006));
    EXPECT_EQ(t->DataList[0], QStringLiteral("~0") + G1 + "|12~Anna");
    EXPECT_EQ(t->gfc("Name", 0), QStringLiteral("Anna"));
    EXPECT_EQ(t->sfc("Name", "Eva", 0), QStringLiteral("~0") + G1 + "|12~Eva");
}

TEST(TableText, FileReaderFallsBackToTheAnsiCodePage)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("ansi.txt");
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("@csv-tarnowick-file\n@csv-fielddef\n");
    f.write(ShortDefToStoredLine(QStringLiteral("Name") + QChar(6) + "1", QChar(6)).toUtf8() + "\n");
    // The literals are split because a hex escape takes in every hex digit that follows; "\x05"
    // and "0" written together would be one escape. The byte FC before "l" is not valid UTF-8,
    // which sets off the fallback, and is "ü" in the ANSI code page.
    f.write("@csv-datalist\n\x05" "0{G}\x04" "1\x05M\xFCller\n");
    // Closed before reading, so that the buffered bytes are in the file when it is opened a second
    // time.
    f.close();
    TCSVTableList t;
    ASSERT_TRUE(t.ReadCsvFromFile(name, QString()));
    EXPECT_EQ(t.gfc("Name", 0), QStringLiteral("Müller"));
    EXPECT_FALSE(t.ReadCsvFromFile(dir.filePath("fehlt.txt"), QString()));
}

TEST(TableText, StoredFileEntries)
{
    TPFileInfo a;
    a.SetPFileInfo(QStringLiteral("C:\\x\\y.PDF") + S3 + "01.02.2024");
    // Backslashes become slashes and the extension is kept in lower case with its dot. Parts
    // missing from the end of the entry read as empty or 0.
    EXPECT_EQ(a.datei, QStringLiteral("C:/x/y.PDF"));
    EXPECT_EQ(a.datum, QStringLiteral("01.02.2024"));
    EXPECT_EQ(a.ext, QStringLiteral(".pdf"));
    EXPECT_TRUE(a.bInfo.isEmpty() && a.Ssize.isEmpty() && a.md5.isEmpty());
    EXPECT_EQ(a.start, 0);
    EXPECT_EQ(a.size, 0);

    TPFileInfo b;
    const QString entry = QStringLiteral("/a.b/datei") + S3 + "d" + S3 + "1024,77" + S3 + "77" + S3 + "abc";
    ParseFileEntry(b, entry);
    // The third part holds start and size with a comma between them: "1024,77" gives 1024 and 77.
    EXPECT_EQ(b.start, 1024);
    EXPECT_EQ(b.size, 77);
    EXPECT_EQ(b.ext, QString()); // a dot in a folder name is no extension
    EXPECT_EQ(b.data, entry);
    b.UpdateFileInfo();
    EXPECT_EQ(b.data, entry);

    TPFileInfo star;
    star.SetPFileInfo(QStringLiteral("x.txt") + S3 + S3 + "*");
    // A "*" in the third part is accepted and leaves the start at 0, but a pair that is not
    // numeric, such as "a,b", raises.
    EXPECT_EQ(star.start, 0);
    EXPECT_THROW(TPFileInfo().SetPFileInfo(QStringLiteral("x") + S3 + S3 + "a,b"), EConvertError);

    TPFileInfo c;
    c.datei = QStringLiteral("n.txt");
    // A negative start means there is no position to write, so the third part stays empty. The
    // entry still has its four separators.
    c.start = -1;
    c.UpdateFileInfo();
    EXPECT_EQ(c.bInfo, QString());
    EXPECT_EQ(c.data, QStringLiteral("n.txt") + S3 + S3 + S3 + S3);
    c.start = 5;
    c.size = 9;
    c.UpdateFileInfo();
    EXPECT_EQ(c.bInfo, QStringLiteral("5,9"));

    QTemporaryDir dir;
    const QByteArray old = qgetenv("TMP");
    // TMP is redirected for the two calls and put back before the checks. GetTempFile must
    // therefore run in between, and its results are kept in variables.
    qputenv("TMP", dir.path().toUtf8());
    c.datei = QStringLiteral("/irgendwo/../bericht.pdf");
    const QString tmp = c.GetTempFile();
    c.datei = QStringLiteral("x/..");
    const QString dots = c.GetTempFile();
    qputenv("TMP", old);
    // Only the last part of the path is used, with a 1 put before the extension:
    // "/irgendwo/../bericht.pdf" gives "bericht1.pdf" in the temporary folder.
    EXPECT_EQ(tmp, dir.path() + "/bericht1.pdf");
    // Here the last part is itself "..", which must not lead out of the temporary folder.
    EXPECT_TRUE(dots.startsWith(dir.path() + "/")) << dots.toStdString();
    EXPECT_FALSE(dots.contains(QStringLiteral(".."))) << dots.toStdString();
    EXPECT_EQ(TPFileInfo().GetTempFile(), QString());
}
