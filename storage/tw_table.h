#pragma once
// The table engine of an address file: a table (TCSVTableList) is a list of field definitions
// (TCSVFieldDef2) and a list of records, each record held as one line of text; its text form, its
// visible (sorted, found) order, calculated and linked fields.
//
// Record line (separators written as <4>, <5>):
//   <5> "0" {GUID} then, per field that holds a value, <4> Nr <5> value
// e.g. <5>0{…38 chars…}<4>1<5>Miller<4>3<5>Anna. Entries stand in the order in which the fields
// were first set; a field never set has no entry; a field set to "" keeps an empty entry.
// The GUID is read and written as the pseudo-column "XIDX".
//
// Text of one table (every line ends with LF, UTF-8):
//   header line ("@csv-tarnowick-file"), "@csv-fielddef", one stored field-definition line per
//   field, sections ("@csv-Section:" name, then key=value lines), "@csv-datalist", record lines.
// The org list (OrgList) holds every line before "@csv-datalist"; DataList the record lines.
//
// Positions of records count from 0 in DataList; field names are matched without regard to case;
// nothing here is thread-safe (one table is used by one thread at a time).
//
// Typical use by the table file:
//   TCSVTableList *t = new TCSVTableList();          // separators U+0004, U+0005, U+0006
//   t->ReadcsvFromStringList(lines, "", lines[0]);   // ends with SetKeyData
//   t->IDXHasBecomeAFix(); t->SetSortedList(t->SortField);
//   QString v = t->gfc("Name", row);  t->sfc("Name", "Meier", row);
//   int r = t->AddNewRecord();
//   t->SetSectionKeyVal("Options", "TableID", t->TableID);  t->SaveCsvToStream(device);
#include "tw_stringlist.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QIODevice;
class TCSVTableList;

// Field types (TCSVFieldDef2::Typ).
enum : int {
    ftString = 0,
    ftInteger = 1,
    ftFloat = 2,
    ftDate = 3,
    ftMemo = 4,
    ftFiles = 5,
    ftImages = 6,
    ftSymbol = 7,
    ftTableList = 8,
    ftCheckList = 9,
};

// VorgabenTyp of a field that links to a record of another table of the same file.
inline constexpr int VorgabenTypLink = 3;
// SubTyp of the reminder date, the reminder text and the deletion date.
inline constexpr int SubTypRemindDate = 10;
inline constexpr int SubTypRemindText = 11;
inline constexpr int SubTypDeleteDate = 12;

// The FindField value that searches every field of a record.
inline constexpr char FindAllFields[] = "*.* Alle Felder";

// One field definition: the 17 columns of a field-definition line.
class TCSVFieldDef2 : public TObject {
public:
    QString id;
    QString Feldname;
    QString Nr; // key of the field's entries in record lines
    qint64 Minval = 0;
    qint64 MaxVal = 0;
    int Typ = 0;
    int NeedInput = 0;
    int CheckRange = 0;
    int VorgabenTyp = 0;
    // Value list. Link (VorgabenTyp 3): "<TableID>,<unused>,<target field name>".
    // Checklist (Typ 9): the option texts separated by U+0002.
    QString Vorgaben;
    int SubTyp = 0;
    int OnlyDiffCont = 0;
    QString ColorCondition;
    QString Formula; // "A|operator|B|kind" of a calculated field (Typ 1, 2 or 3)
    int PersonalData = 0;
    QString Symbol;
    QString info; // line breaks stored as U+0002
};

// The owning list of a table's field definitions, in the order of the org list.
class TCSVFieldDefList {
public:
    int Count() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    TCSVFieldDef2 *operator[](int Index) const { return m_items.at(size_t(Index)).get(); }
    TCSVFieldDef2 *Items(int Index) const { return (*this)[Index]; }
    void Add(std::unique_ptr<TCSVFieldDef2> Def) { m_items.push_back(std::move(Def)); }
    void Delete(int Index) { m_items.erase(m_items.begin() + Index); } // frees the definition
    void Clear() { m_items.clear(); }
    int IndexOf(const TCSVFieldDef2 *Def) const;

    // Range-for over the definitions (TCSVFieldDef2 *).
    class const_iterator {
    public:
        using Base = std::vector<std::unique_ptr<TCSVFieldDef2>>::const_iterator;
        explicit const_iterator(Base it) : m_it(it) {}
        TCSVFieldDef2 *operator*() const { return m_it->get(); }
        const_iterator &operator++() { ++m_it; return *this; }
        bool operator!=(const const_iterator &o) const { return m_it != o.m_it; }
    private:
        Base m_it;
    };
    const_iterator begin() const { return const_iterator(m_items.begin()); }
    const_iterator end() const { return const_iterator(m_items.end()); }

private:
    std::vector<std::unique_ptr<TCSVFieldDef2>> m_items;
};

// What a table needs of the file that holds it: the file's tables in file order, so that a linked
// field can reach the record it points to in a sibling table. The table file (TCSVTableFile)
// derives from it and sets each table's CSVTableFile when it adds the table.
class TCSVTableFileBase {
public:
    virtual ~TCSVTableFileBase() = default;
    QList<TCSVTableList *> TheTableList; // not owned here
};

// A stored-file entry: the value format of file and image fields. Such a field holds entries
// separated by U+0002; an entry is five texts separated by U+0003:
//   datei, datum, bInfo ("start,size" in the container; "*" or "" without a position), Ssize, md5.
struct TPFileInfo {
    QString datei;
    QString datum;
    QString bInfo;
    QString Ssize;
    QString md5;
    qint64 start = 0;
    qint64 size = 0;
    QString ext;  // lower-cased extension of datei, with its dot; empty without one
    QString data; // the entry text

    // Fills the record from one entry text. A position that is not a number raises EConvertError.
    void SetPFileInfo(const QString &sInput);
    // Makes data from the fields; an empty bInfo becomes "start,size" unless start is -1.
    void UpdateFileInfo();
    // A new unique path in the temporary folder (TMP, TMPDIR, TEMP, else /tmp) for the file-name
    // part of datei; empty when datei is empty.
    QString GetTempFile() const;
};

// The same as Info.SetPFileInfo(Line).
void ParseFileEntry(TPFileInfo &Info, const QString &Line);

// The short field-definition form of Def: its 16 values Feldname … Info joined by Trenn (the
// table's TrennDef, U+0006), every LF of the info text replaced by U+0002.
QString FieldDefToLine(const TCSVFieldDef2 &Def, QChar Trenn);
// The stored field-definition line of Def: the 17 pairs "ID" … "Info" (ID from Def.id).
QString FieldDefToStoredLine(const TCSVFieldDef2 &Def, QChar SepFields = QChar(0x0004), QChar SepCont = QChar(0x0005));
// The stored line made from a short form: "ID" 1, then the 16 values under their column names;
// missing trailing values are empty.
QString ShortDefToStoredLine(const QString &ShortDef, QChar Trenn, QChar SepFields = QChar(0x0004),
                             QChar SepCont = QChar(0x0005));

class TCSVTableList : public TObject {
public:
    // A new empty table. The program always passes U+0004, U+0005, U+0006.
    explicit TCSVTableList(QChar Sep1 = QChar(0x0004), QChar Sep2 = QChar(0x0005), QChar Sep3 = QChar(0x0006));
    ~TCSVTableList() override;
    TCSVTableList(const TCSVTableList &) = delete;
    TCSVTableList &operator=(const TCSVTableList &) = delete;

    // ---------------------------------------------------------------- fields
    QString TVHeader;
    TCSVFieldDefList Fieldlist; // the field definitions, in org-list order
    TStringList OrgList;        // header, "@csv-fielddef", definition lines, sections
    TStringList DataList;       // the record lines in stored order
    // The visible order: one entry per shown record, text = sort key, object = TIObject whose I is
    // the record's position in DataList. The entries stand in ascending order of the table's
    // comparison (SetSortedList); the list itself is not flagged sorted. It owns its objects.
    TStringList SortList;
    TStringList CheckList; // sorted, ordinal; emptied when the definitions are rebuilt
    QString FindField;     // field searched by FindText, or "*.* Alle Felder"
    QString OldFindText;
    QString FindText; // search words separated by "+"
    QString TableID;  // identifier of the table inside its file
    int Datalistpos = 0;
    QChar SepFields; // U+0004
    QChar SepCont;   // U+0005
    QChar TrennList; // U+0006
    QChar TrennDef;  // U+0006
    bool SortAToZ = true;
    QString SortField;
    QString SortField2;
    QString SortField3;
    QString ColWidthData;
    QString TableName;
    QString DetailWidth;
    QString DetailHide;
    QString Detail2Visible;
    QString Detail2Height;
    QString FieldOrder;
    QString LastFieldContent;
    QString LastFieldID;
    QString LastFieldName;
    QString LastDeletedRecord;
    QString LastEditRecord;
    QString LastEditID;
    TStringList slFilter;   // sorted
    TStringList slRemind;   // date U+0001 text U+0001 GUID, oldest first (CheckForReminders)
    TStringList slToDelete; // date U+0001 name U+0001 GUID, oldest first (CheckForToDelete)
    QHash<QString, int> KeyData; // record GUID -> position in DataList (exact after SetKeyData)
    QHash<QString, int> FldData; // upper-cased field name -> position in Fieldlist (UpdateFieldDic)
    bool OptFindWord = false;
    QString TableHidden;
    TCSVTableFileBase *CSVTableFile = nullptr; // the file holding this table; not owned

    // ---------------------------------------------------------------- life cycle
    // Empties the visible order (its objects are always freed: the table owns them) and the records.
    // Field definitions and org list stay.
    void clear(bool ClearObjects = true);
    // Replaces the table by an empty one whose fields are made from FieldDefList (short forms):
    // org list = csvType, "@csv-fielddef", one stored line per entry.
    void NewcsvList(const TStringList &FieldDefList, const QString &csvType);
    void NewcsvList(const QStringList &FieldDefList, const QString &csvType);
    // The same from field names separated by U+0001: the i-th name gets Nr i (from 1).
    void NewcsvList(const QString &FieldDefStr);

    // ---------------------------------------------------------------- field definitions
    // The first definition whose Feldname equals FName ignoring case (all letters).
    bool GetCsvField(TCSVFieldDef2 *&csvField, const QString &FName) const;
    TCSVFieldDef2 *FieldByName(const QString &FName) const; // the same; nullptr when none
    bool FieldExists(const QString &fld) const; // ignoring the case of A-Z
    QString GetNrStr(const QString &FldName) const;
    void UpdateFieldDic();

    // ---------------------------------------------------------------- reading a field
    // Value of field FldName in record Idx. Past the last record, or without field definitions: "".
    // "XIDX" gives the record's GUID. A calculated field (Formula, Typ 1-3) gives its result when
    // DoCalculateFormula. ADefault replaces an empty result. csvF, when given, saves the lookup.
    // A negative Idx raises EStringListError.
    QString gfc(const QString &FldName, int Idx, bool DoCalculateFormula = true,
                const QString &ADefault = QString(), const TCSVFieldDef2 *csvF = nullptr) const;
    // gfc of the record at entry Idx of the visible order (not reversed); "" past its end.
    QString gsfc(const QString &FldName, int Idx, bool DoCalculateFormula = true,
                 const QString &ADefault = QString(), const TCSVFieldDef2 *csvF = nullptr) const;
    // The entry search of gfc on line Idx of AList (no XIDX, formula or default).
    QString AListgfc(const TStrings &AList, const QString &FldName, int Idx) const;
    // The same on one line; "" on any error.
    QString GetStr(const QString &txt, const QString &FldName) const;

    // ---------------------------------------------------------------- writing a field
    // Sets field FldName of record Idx (CR and LF become blanks) and returns the whole record line;
    // "" past the last record. "XIDX" replaces the GUID.
    QString sfc(const QString &FldName, const QString &NewTxt, int Idx);
    // Sets the value in line Idx of AList (no line-break replacement, no XIDX); returns the new
    // line when an existing entry was replaced, else "".
    QString AListsfc(TStrings &AList, const QString &FldName, const QString &NewTxt, int Idx) const;
    // sfc's replace-or-append on one line; errors leave S unchanged.
    void SetStr(QString &S, const QString &FldName, const QString &NewTxt) const;
    // Removes the field's entry from record Idx.
    void dfc(const QString &FldName, int Idx);
    void FixSpecialSeperatorsInField(const QString &FieldName, QChar sSearchSep, QChar sReplaceSep);

    // ---------------------------------------------------------------- records and the GUID index
    qint64 Count() const { return DataList.Count(); }
    int AddNewRecord();              // appends a record with a new GUID; returns its position
    QString GetNew(int idx);         // such a line, not added; its GUID -> idx in KeyData
    bool DeleteRecord(int Index);    // KeyData and SortList are not adjusted
    int IndexOF(const QString &FldName, const QString &Txt, bool IgnoreUpperLowercase) const;
    int GetDataPosNrByIDStr(const QString &IDStr) const; // scan; -1 when none
    int GetIDbyGUID(const QString &GUID) const;          // scan; -1 when none
    void SetKeyData();
    bool IDXHasBecomeAFix(); // new GUIDs for records without one; true when any got one
    void CheckIDEntrys();    // a new GUID for every record
    // Number of stored-file entries (fields of type 5 or 6) whose position is "Start,Size".
    int CountOfLinksToPosition(qint64 Start, qint64 Size) const;
    QString ReadSectionKeyString(const QString &section, const QString &key, const QString &ValueType,
                                 const QString &def) const;
    void WriteSectionKeyString(const QString &section, const QString &key, const QString &ValueType,
                               const QString &value);

    // ---------------------------------------------------------------- table text
    // Loads the table from its lines; false (all lines left in DataList, no definitions) when the
    // first line is not exactly csvType. Duplicate definitions are dropped, misplaced definition
    // lines moved before the sections; ends with SetKeyData. An empty list gives false.
    bool ReadcsvFromStringList(const TStringList &sl, const QString &Standard, const QString &csvType);
    bool ReadcsvFromStringList(const QStringList &sl, const QString &Standard, const QString &csvType);
    // Appends the table's text (UTF-8) at ms's position; the byte-order mark only when ms stands at
    // position 0. A write error raises Exception and leaves the table unchanged.
    void SaveCsvToStream(QIODevice &ms) const;
    // The same text; the byte-order mark whenever DataList.WriteBOM() is on (the default).
    void SaveCsvToMemoryStream(QIODevice &ms) const;
    void SaveCsvToMemoryStream(QByteArray &ms) const; // appends
    // The table's text without byte-order mark.
    QByteArray CsvText() const;
    bool ReadCsvFromFile(const QString &FName, const QString &Standard);
    bool SaveCsvToFile(const QString &Fname) const; // raises EOSError when the file cannot be written

    // Field definitions in the org list.
    TCSVFieldDef2 *AddFieldDef(const QString &FDescr); // nullptr when the name exists
    void AddToOrgList(const QString &S);
    void CheckFieldDefInOrglist();
    int GetFreeNr() const; // raises EConvertError for a Nr that is not an integer
    // Adds a field made from csvField, whose Nr is set to GetFreeNr(); the table keeps its own copy.
    // False only for nullptr.
    bool AddFieldToTable(TCSVFieldDef2 *csvField);
    // Sets the Typ of an existing field, or adds a new one; returns the table's definition.
    TCSVFieldDef2 *CheckOrAddTableField(const QString &fld, int Typ);
    void UpdateFieldDef();
    void DelFieldFromFieldList(const QString &S);
    void ChangeFieldAtOrgList(const QString &FnOld, const QString &T);
    void ChangeFieldDefAtOrgList(const QString &FnOld, const TCSVFieldDef2 &csvField);
    void SwapIDToZeroPos();
    void ChangeSeparators(QChar Sep1, QChar Sep2, QChar Sep3);

    // Sections of key=value settings in the org list (only the first section of a name counts).
    QString GetSectionKeyVal(const QString &Secname, const QString &Key, const QString &Default) const;
    bool SetSectionKeyVal(const QString &SecName, const QString &Key, const QString &NewData);
    bool AddSectionKey(const QString &SecName, const QString &Key, const QString &InitData);
    bool AddSection(const QString &SecName); // returns false
    bool DeleteSectionKeyVal(const QString &SecName, const QString &Key);
    QStringList GetSectionList(const QString &SecName) const; // the keys, in order
    bool ExchangeSectionKeyVal(const QString &SecName, const QString &KeyA, const QString &KeyB);

    // ---------------------------------------------------------------- visible order
    // Rebuilds SortList for ASortField (then SortField2, SortField3) and FindText. An empty
    // ASortField lists every record in stored order.
    void SetSortedList(const QString &ASortField);
    // Removes the entries whose record fails the find test, then sorts again.
    void FilterSortedList(const QString &ASortField);
    int GetIDX(int idx) const;                                // entry shown at visible row idx
    qint64 GetSortListID(qint64 CurrentRowDisplayRow) const;  // record shown at a visible row
    qint64 GetSortedDataListIndex(qint64 Idx) const;          // record of entry Idx; -1 past the end
    void CheckForReminders(bool ShowOnlyDue);
    void CheckForToDelete(bool ShowOnlyDue);
    // The sort-key part of a value of a field of type Typ.
    static QString GetSortKey(const QString &Value, int Typ);

    // ---------------------------------------------------------------- calculated and linked fields
    QString GetCalculatedVal(const TCSVFieldDef2 *csvField, int Row) const;
    QString GetRelationalContent(const QString &AKey, const TCSVFieldDef2 *csvField) const;
    QString grfc(const QString &FldName, int Idx, bool DoCalculateFormula = true,
                 const QString &ADefault = QString(), const TCSVFieldDef2 *csvF = nullptr) const;
    static QString GetTextFromMultipleChoiceBox(const TCSVFieldDef2 *csvField, const QString &Content);

private:
    const TCSVFieldDef2 *fieldForRead(const QString &FldName) const;
    const TCSVFieldDef2 *fieldByUpperName(const QString &FldName) const;
    void resetLists();
    void writeText(QIODevice &ms, bool withBOM) const;
    struct FindSetup; // the find settings prepared once per rebuild
    FindSetup prepareFind() const;
    bool passesFind(int row, const FindSetup &find, bool filterMode) const;
    void sortEntries(const QList<const TCSVFieldDef2 *> &sortFields, bool collated);
    int sectionHeader(const QString &SecName) const;
    int sectionKeyLine(int header, const QString &Key, bool last = false) const;
    void fillDateList(TStringList &list, bool ShowOnlyDue, bool deletion);
};
