// The table model: record lines, reading and writing single fields, records and the GUID index.
#include "test_table_support.h"
#include "tw_table.h"
#include "tw_tools.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using tabletest::def;
using tabletest::makeTable;

// Stored form of a record: the line opens with S5, "0" and the GUID, and each field entry after
// that is S4, the field number, S5 and the value. With 11 set to x, that reads
// <5>0{GUID}<4>11<5>x.
const QString S4 = QString(QChar(0x0004));
const QString S5 = QString(QChar(0x0005));
// Fixed GUIDs let the tests compare whole record lines, which the random ones from AddNewRecord
// would not allow.
const QString G1 = QStringLiteral("{11111111-1111-1111-1111-111111111111}");
const QString G2 = QStringLiteral("{22222222-2222-2222-2222-222222222222}");

// Field 11 is here because its number ends in the number of field 1. A plain search for "1<5>"
// would also hit inside "11<5>", so a lookup that does not check for the start of an entry fails
// with this table.
std::unique_ptr<TCSVTableList> nameTable()
{
    return makeTable({def("Name", "1"), def("Ort", "2"), def("Vorname", "3"), def("Feld11", "11")});
}

} // namespace

TEST(TableRecord, NewRecordHasGuidAndReadsEmptyOrDefault)
{
    auto t = nameTable();
    const int r = t->AddNewRecord();
    EXPECT_EQ(r, 0);
    const QString guid = t->gfc("XIDX", r);
    EXPECT_TRUE(IsGUIDStr(guid)) << guid.toStdString();
    // A new record is only the head, without an entry for any field. That is why the reads below
    // yield an empty text or the caller's default.
    EXPECT_EQ(t->DataList[0], S5 + QStringLiteral("0") + guid);
    // AddNewRecord enters the GUID in the index itself; no SetKeyData call is needed first.
    EXPECT_EQ(t->KeyData.value(guid, -1), 0);
    EXPECT_EQ(t->gfc("Name", r), QString());
    EXPECT_EQ(t->gfc("Name", r, true, "dflt"), QStringLiteral("dflt"));
    EXPECT_EQ(t->gfc("XIDX", r, true, "dflt"), guid);
    EXPECT_EQ(t->AddNewRecord(), 1);
    EXPECT_NE(t->gfc("XIDX", 1), guid);
}

TEST(TableRecord, EntriesInOrderOfFirstSettingAndFoundOnlyAtEntryStart)
{
    auto t = nameTable();
    const int r = t->AddNewRecord();
    t->sfc("XIDX", G1, r);
    // sfc returns the complete new line, so the result can be compared without reading DataList.
    EXPECT_EQ(t->sfc("Feld11", "x", r), S5 + "0" + G1 + S4 + "11" + S5 + "x");
    EXPECT_EQ(t->gfc("Name", r), QString()); // "1<5>" inside "11<5>" is no entry of field 1
    const QString line = t->sfc("Name", "y", r);
    EXPECT_EQ(line, S5 + "0" + G1 + S4 + "11" + S5 + "x" + S4 + "1" + S5 + "y");
    EXPECT_EQ(t->gfc("Feld11", r), QStringLiteral("x"));
    EXPECT_EQ(t->gfc("Name", r), QStringLiteral("y"));
    // An existing entry is changed where it stands: Müller takes the place of y, and the line does
    // not grow a second entry 1. Vorname has no entry yet and goes to the end.
    t->sfc("Name", "Müller", r);
    t->sfc("Vorname", "Anna", r);
    EXPECT_EQ(t->DataList[r], S5 + "0" + G1 + S4 + "11" + S5 + "x" + S4 + "1" + S5 + "Müller" + S4 + "3" + S5 + "Anna");
}

TEST(TableRecord, ListFunctionsMatchOnlyAtEntryStart)
{
    auto t = nameTable();
    // The list functions take the lines from the caller's list; the table, which has no records
    // here, supplies just the field definitions.
    TStringList l;
    l.Add(S5 + "0" + G1 + S4 + "11" + S5 + "eleven");
    // Setting field 1 must append its own entry, not overwrite a part of field 11's.
    EXPECT_EQ(t->AListsfc(l, "Name", "one", 0), QString());
    EXPECT_EQ(l[0], S5 + "0" + G1 + S4 + "11" + S5 + "eleven" + S4 + "1" + S5 + "one");
    EXPECT_EQ(t->AListgfc(l, "Feld11", 0), QStringLiteral("eleven"));
    EXPECT_EQ(t->AListgfc(l, "name", 0), QStringLiteral("one"));
    // Replacing an existing entry returns the new line.
    EXPECT_EQ(t->AListsfc(l, "Feld11", "elf", 0), S5 + "0" + G1 + S4 + "11" + S5 + "elf" + S4 + "1" + S5 + "one");
    // Clearing a value goes through the same replacement as any other text, so the changed line
    // comes back.
    EXPECT_EQ(t->AListsfc(l, "Name", "", 0), l[0]);
    EXPECT_EQ(t->AListgfc(l, "Name", 0), QString());
    EXPECT_EQ(t->AListsfc(l, "Name", "x", 5), QString()); // no such line: nothing changes
    EXPECT_EQ(l.Count(), 1);

    QString s = S5 + "0" + G1 + S4 + "11" + S5 + "a";
    // SetStr and GetStr do the same work on a single line held in a string. The line break in the
    // value becomes a space.
    t->SetStr(s, "NAME", "b\nc");
    EXPECT_EQ(s, S5 + "0" + G1 + S4 + "11" + S5 + "a" + S4 + "1" + S5 + "b c");
    EXPECT_EQ(t->GetStr(s, "Name"), QStringLiteral("b c"));
    EXPECT_EQ(t->GetStr(s, "Feld11"), QStringLiteral("a"));
    EXPECT_EQ(t->GetStr(s, "Unbekannt"), QString());
    // A write under an unknown name must not damage the entries already in the line.
    t->SetStr(s, "Unbekannt", "z");
    EXPECT_EQ(t->GetStr(s, "Feld11"), QStringLiteral("a"));
}

TEST(TableRecord, WritingTextsLineBreaksAndEmptyValues)
{
    auto t = nameTable();
    const int r = t->AddNewRecord();
    const QString before = t->DataList[r];
    EXPECT_EQ(t->sfc("Name", "", r), before); // no entry, empty text: unchanged
    // Carriage return and line feed are replaced one by one, hence two spaces between a and b.
    t->sfc("Name", QStringLiteral("a\r\nb"), r);
    EXPECT_EQ(t->gfc("Name", r), QStringLiteral("a  b"));
    t->sfc("Name", "", r); // an existing entry keeps an empty value
    EXPECT_EQ(t->DataList[r], before + S4 + "1" + S5);
    // The default steps in for an empty value even though the entry exists; a caller can't tell
    // the two cases apart this way.
    EXPECT_EQ(t->gfc("Name", r, true, "Vorgabe"), QStringLiteral("Vorgabe"));
    EXPECT_EQ(t->sfc("Name", "x", 7), QString()); // past the last record
    EXPECT_EQ(t->Count(), 1);
}

TEST(TableRecord, FieldNamesInAnyLetterCase)
{
    // Field names are resolved with and without the dictionary built by UpdateFieldDic, and both
    // ways must ignore letter case alike.
    for (bool dictionary : {false, true}) {
        auto t = nameTable();
        if (dictionary)
            t->UpdateFieldDic();
        const int r = t->AddNewRecord();
        t->sfc("NAME", "Meier", r);
        EXPECT_EQ(t->gfc("name", r), QStringLiteral("Meier")) << dictionary;
        EXPECT_EQ(t->grfc("nAmE", r), QStringLiteral("Meier"));
        EXPECT_EQ(t->IndexOF("name", "MEIER", true), r);
        // The last argument of IndexOF says whether case is ignored. With false, MEIER does not
        // match the stored Meier.
        EXPECT_EQ(t->IndexOF("name", "MEIER", false), -1);
        EXPECT_EQ(t->GetNrStr("ort"), QStringLiteral("2"));
        EXPECT_TRUE(t->FieldExists("vorNAME"));
        TCSVFieldDef2 *f = nullptr;
        EXPECT_TRUE(t->GetCsvField(f, "ORT"));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Nr, QStringLiteral("2"));
        t->dfc("nAME", r);
        EXPECT_EQ(t->gfc("Name", r), QString());
    }
}

TEST(TableRecord, ReadingPastTheEndAndNegativePositions)
{
    auto t = nameTable();
    t->AddNewRecord();
    // A position past the end gives an empty text, not the default d; the default is for existing
    // records without a value.
    EXPECT_EQ(t->gfc("Name", 1, true, "d"), QString());
    // gsfc goes through SortList, which stays empty until a sort has filled it.
    EXPECT_EQ(t->gsfc("Name", 0), QString()); // no visible order yet
    const QString line = t->DataList[0];
    // Negative positions are not treated like those past the end: reading and writing throw, while
    // DeleteRecord just returns false.
    EXPECT_THROW(t->gfc("Name", -1), EStringListError);
    EXPECT_THROW(t->sfc("Name", "x", -2), EStringListError);
    EXPECT_FALSE(t->DeleteRecord(-1));
    EXPECT_FALSE(t->DeleteRecord(1));
    EXPECT_EQ(t->Count(), 1);
    EXPECT_EQ(t->DataList[0], line);
    EXPECT_TRUE(t->DeleteRecord(0));
    EXPECT_EQ(t->Count(), 0);

    TCSVTableList noFields;
    noFields.DataList.Add(S5 + "0" + G1);
    // The GUID is in the line, yet even XIDX reads as empty when the table has no field
    // definitions.
    EXPECT_EQ(noFields.gfc("XIDX", 0), QString()); // a table without definitions reads nothing
}

TEST(TableRecord, SettingTheGuidKeepsEveryEntry)
{
    auto t = nameTable();
    t->DataList.Add(S5 + "0" + G1 + S4 + "1" + S5 + "Meier" + S4 + "2" + S5 + "Bonn");
    // Only the GUID in the head is exchanged; the entries behind it must come through unchanged.
    EXPECT_EQ(t->sfc("XIDX", G2, 0), S5 + "0" + G2 + S4 + "1" + S5 + "Meier" + S4 + "2" + S5 + "Bonn");
    EXPECT_EQ(t->gfc("XIDX", 0), G2);
    EXPECT_EQ(t->gfc("Ort", 0), QStringLiteral("Bonn"));

    // A line that lost its head gets one in front; its entries stay readable.
    t->DataList.Add(QStringLiteral("1") + S5 + "Kurz" + S4 + "2" + S5 + "Ulm");
    EXPECT_EQ(t->gfc("XIDX", 1), QString());
    // The line begins directly with "1<5>". The start of a line counts as the start of an entry,
    // so Name is found without an S4 before it.
    EXPECT_EQ(t->gfc("Name", 1), QStringLiteral("Kurz"));
    // The return value tells whether a record had to be given a GUID.
    EXPECT_TRUE(t->IDXHasBecomeAFix());
    EXPECT_TRUE(IsGUIDStr(t->gfc("XIDX", 1)));
    EXPECT_EQ(t->gfc("Name", 1), QStringLiteral("Kurz"));
    EXPECT_EQ(t->gfc("Ort", 1), QStringLiteral("Ulm"));
}

TEST(TableRecord, GuidRepairAndIndex)
{
    auto t = nameTable();
    t->DataList.Add(S5 + "0" + G1 + S4 + "1" + S5 + "a");
    t->DataList.Add(S5 + "0" + G2);
    const QStringList before = t->DataList.ToStringList();
    EXPECT_FALSE(t->IDXHasBecomeAFix());
    EXPECT_EQ(t->DataList.ToStringList(), before);

    // A head with no GUID behind it, at position 2.
    t->DataList.Add(S5 + "0");
    t->SetKeyData();
    EXPECT_FALSE(t->KeyData.contains(QString())); // a record without GUID is not in the index
    t->DataList.Add(S5 + "0" + G1); // a repeated GUID keeps its first position in the index
    // The repair is for the missing GUID at position 2.
    EXPECT_TRUE(t->IDXHasBecomeAFix());
    EXPECT_TRUE(IsGUIDStr(t->gfc("XIDX", 2)));
    t->SetKeyData();
    EXPECT_EQ(t->KeyData.value(G1, -1), 0);
    EXPECT_EQ(t->KeyData.value(G2, -1), 1);
    EXPECT_EQ(t->KeyData.value(t->gfc("XIDX", 2), -1), 2);
    // Four records but three keys: position 3 repeats G1 and has no key of its own.
    EXPECT_EQ(t->KeyData.size(), 3);
    EXPECT_EQ(t->GetIDbyGUID(G2), 1);
    EXPECT_EQ(t->GetDataPosNrByIDStr(G1), 0);
    EXPECT_EQ(t->GetIDbyGUID("{nope}"), -1);

    // CheckIDEntrys replaces GUIDs, so references stored elsewhere under the old G1 would no
    // longer find record 0. Afterwards all four GUIDs differ.
    t->CheckIDEntrys();
    EXPECT_NE(t->gfc("XIDX", 0), G1);
    EXPECT_EQ(t->gfc("Name", 0), QStringLiteral("a"));
    QSet<QString> guids;
    for (int i = 0; i < t->Count(); ++i)
        guids.insert(t->gfc("XIDX", i));
    EXPECT_EQ(guids.size(), 4);

    // GetNew builds a head line and registers it for position 9 without adding a record. mid(2)
    // skips S5 and the "0", which leaves the GUID.
    const QString line = t->GetNew(9);
    EXPECT_EQ(t->KeyData.value(line.mid(2), -1), 9) << "GetNew registers the GUID";
    EXPECT_EQ(t->Count(), 4);
}

TEST(TableRecord, DeletingAnEntry)
{
    auto t = nameTable();
    t->DataList.Add(S5 + "0" + G1 + S4 + "1" + S5 + "Meier" + S4 + "2" + S5 + "Bonn" + S4 + "3" + S5 + "Eva");
    t->dfc("Ort", 0); // the separator that introduced the entry stays
    // Two S4 in a row are a valid line: the gap is passed over and Vorname is still found.
    EXPECT_EQ(t->DataList[0], S5 + "0" + G1 + S4 + "1" + S5 + "Meier" + S4 + S4 + "3" + S5 + "Eva");
    EXPECT_EQ(t->gfc("Vorname", 0), QStringLiteral("Eva"));
    t->dfc("Vorname", 0); // ... except at the very end of the line
    // The S4 left at the end is the one from the deleted Ort; the one before Vorname went with its
    // entry.
    EXPECT_EQ(t->DataList[0], S5 + "0" + G1 + S4 + "1" + S5 + "Meier" + S4);
    t->dfc("Feld11", 0); // no entry: nothing changes
    EXPECT_EQ(t->gfc("Name", 0), QStringLiteral("Meier"));
    // Appending must also work on a line that already ends in S4.
    t->sfc("Ort", "Ulm", 0);
    EXPECT_EQ(t->gfc("Ort", 0), QStringLiteral("Ulm"));
}

TEST(TableRecord, CountsReferencesToAStoredFile)
{
    auto t = makeTable({def("Dateien", "1", ftFiles), def("Bilder", "2", ftImages), def("Notiz", "3", ftMemo)});
    const QChar S2(0x0002), S3(0x0003);
    // S3 divides one file reference into its parts, and S2 divides the references in a field. The
    // third part holds the two numbers being searched for, here with spaces around them that must
    // not matter.
    const QString hit = QStringLiteral("a.pdf") + S3 + "01.01.2024" + S3 + " 10,20 " + S3 + "20" + S3 + "md5";
    // 110,20 contains the text 10,20, so a substring search would count this reference wrongly.
    const QString other = QStringLiteral("b.pdf") + S3 + "" + S3 + "110,20" + S3 + "20";
    const QString noPos = QStringLiteral("c.pdf") + S3 + "" + S3 + "*";
    const int r0 = t->AddNewRecord();
    t->sfc("Dateien", hit + S2 + other + S2 + noPos, r0);
    t->sfc("Notiz", hit, r0); // not a file field: not counted
    const int r1 = t->AddNewRecord();
    t->sfc("Bilder", QString(hit).replace(" 10,20 ", "10,20"), r1);
    // One hit is in Dateien of the first record and one in Bilder of the second.
    EXPECT_EQ(t->CountOfLinksToPosition(10, 20), 2);
    EXPECT_EQ(t->CountOfLinksToPosition(110, 20), 1);
    // 10,2 is the beginning of 10,20 but must not match it.
    EXPECT_EQ(t->CountOfLinksToPosition(10, 2), 0);
}

TEST(TableRecord, SectionKeyRecordsAndSeparatorRepair)
{
    // Section has the number 0, which also stands in the head. The two don't collide, because an
    // entry has S5 after its number and the head has it before.
    auto t = makeTable({def("Section", "0"), def("Key", "1"), def("ValueStr", "2"), def("ValueMemo", "3", ftMemo)});
    EXPECT_EQ(t->ReadSectionKeyString("Optionen", "Farbe", "ValueStr", "rot"), QStringLiteral("rot"));
    t->WriteSectionKeyString("Optionen", "Farbe", "ValueStr", "blau");
    // Section and key are matched without regard to case, so this write goes to the record made by
    // the first one, which keeps its original spelling.
    t->WriteSectionKeyString("OPTIONEN", "farbe", "ValueMemo", "lang");
    EXPECT_EQ(t->Count(), 1);
    EXPECT_EQ(t->gfc("Section", 0), QStringLiteral("Optionen"));
    EXPECT_EQ(t->ReadSectionKeyString("optionen", "FARBE", "ValueStr", "rot"), QStringLiteral("blau"));
    EXPECT_EQ(t->ReadSectionKeyString("Optionen", "Farbe", "ValueMemo", ""), QStringLiteral("lang"));
    EXPECT_EQ(t->ReadSectionKeyString("Optionen", "Größe", "ValueStr", "d"), QStringLiteral("d"));

    t->sfc("ValueStr", QStringLiteral("a|b|c"), 0);
    // Each | in the named field is replaced, not just the first.
    t->FixSpecialSeperatorsInField("ValueStr", '|', ';');
    EXPECT_EQ(t->gfc("ValueStr", 0), QStringLiteral("a;b;c"));
    EXPECT_EQ(t->gfc("ValueMemo", 0), QStringLiteral("lang"));
}
