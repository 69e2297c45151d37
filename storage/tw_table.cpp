// The table object: field definitions, record lines, reading and writing one field, records and
// the GUID index.
#include "tw_table.h"
#include "tw_table_internal.h"

#include "tw_tools.h"

#include <QLocale>

namespace twtable {

// Folds just the letters a to z, so an umlaut matches only in its exact case. It takes views and
// builds no strings, which suits the row-by-row comparisons of the section and key lookups.
bool SameTextASCII(QStringView A, QStringView B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        char16_t a = A[i].unicode();
        char16_t b = B[i].unicode();
        if (a == b)
            continue;
        // The ASCII capitals stand 32 below the small letters: for "key" and "Key" the first pair
        // is 107 and 75, and 107 - 32 = 75 makes them equal.
        if (a >= u'a' && a <= u'z')
            a = char16_t(a - 32);
        if (b >= u'a' && b <= u'z')
            b = char16_t(b - 32);
        if (a != b)
            return false;
    }
    return true;
}

bool SameTextLocale(const QString &A, const QString &B)
{
    // Upper-casing keeps the length, so texts of different length never match.
    if (A.size() != B.size())
        return false;
    // Equal texts are settled here, before two upper-cased copies have to be built.
    if (A == B)
        return true;
    return UpperCaseLocale(A) == UpperCaseLocale(B);
}

// Returns the position of the first character of the value, or -1; EntryStart receives the
// position of Nr and is left alone when nothing is found. In "1<5>A<4>13<5>B" the search for "13"
// finds the separator at 3, matches at 4 and returns 7. The search for "1" cannot hit "13",
// because SepCont must follow Nr directly.
qsizetype FindEntryValue(QStringView Line, QStringView Nr, QChar SepFields, QChar SepCont, qsizetype *EntryStart)
{
    // With an empty Nr the SepCont that opens a record would count as a match, and the head with
    // the GUID would be returned as a field value.
    if (Nr.isEmpty())
        return -1;
    const qsizetype n = Nr.size();
    auto matchesAt = [&](qsizetype p) {
        // The bound keeps the read of Line[p + n] inside the line. An entry with an empty value at
        // the very end still matches; the returned position then equals Line.size().
        return p + n < Line.size() && Line.mid(p, n) == Nr && Line[p + n] == SepCont;
    };
    // A line without a record head can begin directly with an entry, which has no SepFields in
    // front of it and would be missed by the loop below.
    if (matchesAt(0)) {
        if (EntryStart)
            *EntryStart = 0;
        return n + 1;
    }
    qsizetype p = Line.indexOf(SepFields);
    while (p >= 0) {
        if (matchesAt(p + 1)) {
            if (EntryStart)
                *EntryStart = p + 1;
            return p + 1 + n + 1;
        }
        p = Line.indexOf(SepFields, p + 1);
    }
    return -1;
}

// The result is a view into Line, so it must not outlive the text or be used after the line is
// changed. A line without a head gives an empty view.
QStringView RecordGUID(QStringView Line, QChar SepFields, QChar SepCont)
{
    if (Line.size() < 2 || Line[0] != SepCont)
        return {};
    // The search starts behind SepCont and the "0". For "<5>0<4>1<5>x" the separator is found at
    // 2, the length is 0, and the record counts as having no GUID.
    const qsizetype f = Line.indexOf(SepFields, 2);
    return f < 0 ? Line.mid(2) : Line.mid(2, f - 2);
}

} // namespace twtable

using namespace twtable;

namespace {

// Compared with exact case, before any field lookup; "xidx" is treated as an ordinary field name.
const QString XIDX = QStringLiteral("XIDX");

[[noreturn]] void raiseIndexError(int Index)
{
    throw EStringListError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(Index));
}

// A record is one line of the table text, so a line break inside a value would split it in two
// when the text is read back. Each character is replaced singly: CR LF becomes two blanks.
QString noLineBreaks(QString S)
{
    for (QChar &c : S)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return S;
}

} // namespace

// Compares addresses, not contents: a copy of a definition is not found.
int TCSVFieldDefList::IndexOf(const TCSVFieldDef2 *Def) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].get() == Def)
            return int(i);
    return -1;
}

// ---------------------------------------------------------------- life cycle

TCSVTableList::TCSVTableList(QChar Sep1, QChar Sep2, QChar Sep3)
    : CheckList(true, dupIgnore), slFilter(true, dupIgnore), slRemind(false, dupAccept), slToDelete(false, dupAccept)
{
    SepFields = Sep1;
    SepCont = Sep2;
    TrennList = Sep3;
    TrennDef = Sep3;
    // Several records can have the same sort key, and each of them needs its own entry in the
    // visible order.
    SortList.SetDuplicates(dupAccept);
    SortList.SetOwnsObjects(true);
    CheckList.SetUseLocale(false);
}

TCSVTableList::~TCSVTableList() = default;

void TCSVTableList::clear(bool ClearObjects)
{
    // The visible order owns its objects, so they are freed in any case; ClearObjects is kept for
    // the callers that pass it.
    Q_UNUSED(ClearObjects);
    SortList.Clear();
    DataList.Clear();
}

void TCSVTableList::resetLists()
{
    // This frees the definitions, so pointers obtained earlier from FieldByName or GetCsvField
    // must not be used afterwards.
    Fieldlist.Clear();
    OrgList.Clear();
    DataList.Clear();
    SortList.Clear();
    SortList.SetSorted(false);
    CheckList.Clear();
}

void TCSVTableList::NewcsvList(const QStringList &FieldDefList, const QString &csvType)
{
    resetLists();
    OrgList.Add(csvType);
    OrgList.Add(QStringLiteral("@csv-fielddef"));
    for (const QString &entry : FieldDefList) {
        const QString line = ShortDefToStoredLine(entry, TrennDef);
        // AddFieldDef refuses a name that already exists. The line is then kept out of the org
        // list too, so that OrgList and Fieldlist describe the same fields in the same order.
        if (AddFieldDef(line))
            AddToOrgList(line);
    }
}

void TCSVTableList::NewcsvList(const TStringList &FieldDefList, const QString &csvType)
{
    NewcsvList(FieldDefList.ToStringList(), csvType);
}

void TCSVTableList::NewcsvList(const QString &FieldDefStr)
{
    const QStringList names = SplitSepFields(QChar(0x0001), FieldDefStr);
    QStringList defs;
    defs.reserve(names.size());
    // The first two values of a short definition are the name and the Nr, and missing ones stay
    // empty. "Name<1>Ort" thus becomes "Name<6>1" and "Ort<6>2".
    for (int i = 0; i < names.size(); ++i)
        defs.append(names[i] + TrennDef + QString::number(i + 1));
    NewcsvList(defs, QStringLiteral("@csv-tarnowick-file"));
}

// ---------------------------------------------------------------- field definitions

bool TCSVTableList::GetCsvField(TCSVFieldDef2 *&csvField, const QString &FName) const
{
    TCSVFieldDef2 *f = FieldByName(FName);
    // On failure csvField keeps the value it had, so the caller has to test the result before
    // using the pointer.
    if (!f)
        return false;
    csvField = f;
    return true;
}

// The pointer still belongs to Fieldlist and is valid until that definition is deleted or the list
// is cleared.
TCSVFieldDef2 *TCSVTableList::FieldByName(const QString &FName) const
{
    for (TCSVFieldDef2 *f : Fieldlist)
        if (SameTextLocale(f->Feldname, FName))
            return f;
    return nullptr;
}

bool TCSVTableList::FieldExists(const QString &fld) const
{
    for (TCSVFieldDef2 *f : Fieldlist)
        if (SameTextASCII(f->Feldname, fld))
            return true;
    return false;
}

QString TCSVTableList::GetNrStr(const QString &FldName) const
{
    const TCSVFieldDef2 *f = fieldByUpperName(FldName);
    return f ? f->Nr : QString();
}

void TCSVTableList::UpdateFieldDic()
{
    FldData.clear();
    FldData.reserve(Fieldlist.Count());
    for (int i = 0; i < Fieldlist.Count(); ++i) {
        const QString key = UpperCaseLocale(Fieldlist[i]->Feldname);
        // With equal names the first definition wins, as it does in the scan of FieldByName.
        if (!FldData.contains(key))
            FldData.insert(key, i);
    }
}

// Searches Fieldlist itself and not FldData, so the methods that use it do not depend on when
// UpdateFieldDic last ran.
const TCSVFieldDef2 *TCSVTableList::fieldByUpperName(const QString &FldName) const
{
    return FieldByName(FldName);
}

const TCSVFieldDef2 *TCSVTableList::fieldForRead(const QString &FldName) const
{
    // Once the dictionary is filled its answer is final: a name missing there is not searched for
    // in Fieldlist. It stores positions, so UpdateFieldDic has to run again after definitions are
    // added, removed or reordered. The range check covers positions past the end of the list.
    if (!FldData.isEmpty()) {
        const int pos = FldData.value(UpperCaseLocale(FldName), -1);
        return pos >= 0 && pos < Fieldlist.Count() ? Fieldlist[pos] : nullptr;
    }
    for (TCSVFieldDef2 *f : Fieldlist)
        if (SameTextASCII(f->Feldname, FldName))
            return f;
    return nullptr;
}

// ---------------------------------------------------------------- reading a field

QString TCSVTableList::gfc(const QString &FldName, int Idx, bool DoCalculateFormula, const QString &ADefault,
                           const TCSVFieldDef2 *csvF) const
{
    if (Idx < 0)
        raiseIndexError(Idx);
    // This return comes before the default is applied: past the last record the result is "" even
    // when ADefault is given.
    if (Idx >= DataList.Count() || Fieldlist.IsEmpty())
        return QString();
    const QString &line = DataList[Idx];
    if (FldName == XIDX)
        return RecordGUID(line, SepFields, SepCont).toString();

    // A given csvF takes precedence over FldName, which lets loops over many records look the
    // field up once and even pass an empty name. XIDX has been handled above and ignores csvF.
    const TCSVFieldDef2 *f = csvF ? csvF : fieldForRead(FldName);
    QString result;
    if (f && !f->Nr.isEmpty()) {
        const qsizetype p = FindEntryValue(line, f->Nr, SepFields, SepCont);
        if (p >= 0)
            result = EntryValueAt(line, p, SepFields).toString();
    }
    // The calculated result replaces a stored value, even when the calculation gives "". Callers
    // that want the stored text pass DoCalculateFormula = false.
    if (f && DoCalculateFormula && !f->Formula.isEmpty() && f->Typ >= ftInteger && f->Typ <= ftDate)
        result = GetCalculatedVal(f, Idx);
    // A field without an entry and a field with an empty entry are treated alike here.
    if (result.isEmpty() && !ADefault.isEmpty())
        result = ADefault;
    return result;
}

QString TCSVTableList::gsfc(const QString &FldName, int Idx, bool DoCalculateFormula, const QString &ADefault,
                            const TCSVFieldDef2 *csvF) const
{
    // Idx counts the entries of the visible order: if the object of entry 0 holds I = 7, record 7
    // is read. A negative Idx gives "" here, whereas gfc raises an error.
    if (Idx < 0 || Idx >= SortList.Count())
        return QString();
    const auto *o = static_cast<const TIObject *>(SortList.Objects(Idx));
    if (!o)
        return QString();
    return gfc(FldName, o->I, DoCalculateFormula, ADefault, csvF);
}

QString TCSVTableList::AListgfc(const TStrings &AList, const QString &FldName, int Idx) const
{
    if (Idx < 0 || Idx >= AList.Count())
        return QString();
    const TCSVFieldDef2 *f = fieldByUpperName(FldName);
    if (!f || f->Nr.isEmpty())
        return QString();
    const QString &line = AList[Idx];
    const qsizetype p = FindEntryValue(line, f->Nr, SepFields, SepCont);
    return p < 0 ? QString() : EntryValueAt(line, p, SepFields).toString();
}

QString TCSVTableList::GetStr(const QString &txt, const QString &FldName) const
{
    try {
        const TCSVFieldDef2 *f = fieldByUpperName(FldName);
        if (!f || f->Nr.isEmpty())
            return QString();
        const qsizetype p = FindEntryValue(txt, f->Nr, SepFields, SepCont);
        return p < 0 ? QString() : EntryValueAt(txt, p, SepFields).toString();
    } catch (...) {
        return QString();
    }
}

// ---------------------------------------------------------------- writing a field

namespace {

// Replaces the value of the entry Nr, or appends the entry when there is none and the value is not
// empty. True when an existing entry was replaced.
bool replaceOrAppend(QString &Line, const QString &Nr, const QString &Value, QChar SepFields, QChar SepCont)
{
    const qsizetype p = FindEntryValue(Line, Nr, SepFields, SepCont);
    if (p >= 0) {
        // The value ends at the next SepFields or at the end of the line. In
        // "<5>0G<4>1<5>Miller<4>3<5>Anna" with Nr "1", p is 6 and end is 12, so six characters are
        // exchanged. An empty Value leaves the entry "1<5>" in place.
        const qsizetype end = Line.indexOf(SepFields, p);
        Line.replace(p, (end < 0 ? Line.size() : end) - p, Value);
        return true;
    }
    if (!Value.isEmpty()) {
        // The first entry of an empty line gets no SepFields in front; FindEntryValue finds it
        // through its check at position 0.
        if (Line.isEmpty())
            Line = Nr + SepCont + Value;
        else
            Line += SepFields + Nr + SepCont + Value;
    }
    return false;
}

// Puts GUID into the record's head, keeping every entry. A line without a head (it does not begin
// with SepCont) gets one in front, so no entry is lost.
void setRecordGUID(QString &Line, const QString &GUID, QChar SepFields, QChar SepCont)
{
    const QString head = SepCont + QLatin1Char('0') + GUID;
    if (Line.isEmpty()) {
        Line = head;
    } else if (Line[0] == SepCont) {
        const qsizetype f = Line.indexOf(SepFields);
        // Everything from the first SepFields on is kept, including that separator, so just the
        // old head is exchanged.
        Line = f < 0 ? head : head + Line.mid(f);
    } else if (Line[0] == SepFields) {
        Line = head + Line;
    } else {
        // The line begins with a bare entry, which needs a separator behind the new head:
        // "1<5>Miller" becomes "<5>0G<4>1<5>Miller" for the GUID "G".
        Line = head + SepFields + Line;
    }
}

} // namespace

QString TCSVTableList::sfc(const QString &FldName, const QString &NewTxt, int Idx)
{
    if (Idx < 0)
        raiseIndexError(Idx);
    if (Idx >= DataList.Count())
        return QString();
    const QString txt = noLineBreaks(NewTxt);
    QString line = DataList[Idx];
    if (FldName == XIDX) {
        // Changes the record line but not KeyData; SetKeyData makes the new GUID known to the
        // index.
        setRecordGUID(line, txt, SepFields, SepCont);
    } else {
        const TCSVFieldDef2 *f = fieldByUpperName(FldName);
        // An unknown field is no error: the record line comes back unchanged.
        if (!f || f->Nr.isEmpty())
            return line;
        replaceOrAppend(line, f->Nr, txt, SepFields, SepCont);
    }
    DataList.SetString(Idx, line);
    return line;
}

QString TCSVTableList::AListsfc(TStrings &AList, const QString &FldName, const QString &NewTxt, int Idx) const
{
    if (Idx < 0 || Idx >= AList.Count())
        return QString();
    const TCSVFieldDef2 *f = fieldByUpperName(FldName);
    if (!f || f->Nr.isEmpty())
        return QString();
    QString line = AList[Idx];
    const bool replaced = replaceOrAppend(line, f->Nr, NewTxt, SepFields, SepCont);
    // Nothing is written back when the line stayed the same, for example when an empty value is
    // set for a field that has no entry.
    if (line != AList[Idx])
        AList.SetString(Idx, line);
    // An empty result does not mean that nothing was written: an appended entry also gives "".
    return replaced ? line : QString();
}

void TCSVTableList::SetStr(QString &S, const QString &FldName, const QString &NewTxt) const
{
    try {
        const TCSVFieldDef2 *f = fieldByUpperName(FldName);
        if (!f || f->Nr.isEmpty())
            return;
        // The work is done on a copy and assigned last, so an exception on the way leaves S as it
        // was.
        QString line = S;
        replaceOrAppend(line, f->Nr, noLineBreaks(NewTxt), SepFields, SepCont);
        S = line;
    } catch (...) {
    }
}

void TCSVTableList::dfc(const QString &FldName, int Idx)
{
    if (Idx < 0)
        raiseIndexError(Idx);
    if (Idx >= DataList.Count())
        return;
    const TCSVFieldDef2 *f = fieldForRead(FldName);
    if (!f || f->Nr.isEmpty())
        return;
    QString line = DataList[Idx];
    qsizetype entryStart = -1;
    const qsizetype p = FindEntryValue(line, f->Nr, SepFields, SepCont, &entryStart);
    if (p < 0)
        return;
    const qsizetype end = line.indexOf(SepFields, p);
    // Removes Nr, SepCont and value but neither of the separators around them. Without entry 1,
    // "<5>0G<4>1<5>M<4>3<5>A" reads "<5>0G<4><4>3<5>A"; field 3 is still found, since its Nr
    // follows a separator.
    line.remove(entryStart, (end < 0 ? line.size() : end) - entryStart);
    // After the last entry has gone, the separator that stood in front of it would be left at the
    // end of the line.
    if (line.endsWith(SepFields))
        line.chop(1);
    DataList.SetString(Idx, line);
}

void TCSVTableList::FixSpecialSeperatorsInField(const QString &FieldName, QChar sSearchSep, QChar sReplaceSep)
{
    const TCSVFieldDef2 *f = fieldForRead(FieldName);
    if (!f)
        return;
    for (int i = 0; i < DataList.Count(); ++i) {
        // Reads with the calculation off, so that the stored text is rewritten and not replaced by
        // the result of a formula.
        QString v = gfc(FieldName, i, false, QString(), f);
        if (v.contains(sSearchSep))
            sfc(FieldName, v.replace(sSearchSep, sReplaceSep), i);
    }
}

// ---------------------------------------------------------------- records and the GUID index

int TCSVTableList::AddNewRecord()
{
    const QString guid = NewGUIDStr();
    const int pos = DataList.Add(SepCont + QLatin1Char('0') + guid);
    // The index learns the record at once, so it can be found by GUID without SetKeyData. SortList
    // is not extended; the record appears in the visible order after the next SetSortedList.
    if (!KeyData.contains(guid))
        KeyData.insert(guid, pos);
    return pos;
}

// The caller has to put the returned line at position idx of DataList, because KeyData already
// refers to that place.
QString TCSVTableList::GetNew(int idx)
{
    const QString guid = NewGUIDStr();
    if (!KeyData.contains(guid))
        KeyData.insert(guid, idx);
    return SepCont + QLatin1Char('0') + guid;
}

bool TCSVTableList::DeleteRecord(int Index)
{
    if (Index < 0 || Index >= DataList.Count())
        return false;
    // The records behind Index move down by one: after deleting 2, the former record 3 is record
    // 2. Positions held in KeyData and in the objects of SortList must be rebuilt before they are
    // used again.
    DataList.Delete(Index);
    return true;
}

int TCSVTableList::IndexOF(const QString &FldName, const QString &Txt, bool IgnoreUpperLowercase) const
{
    // The field is looked up once for all records; for XIDX it stays null and gfc goes by the
    // name. An unknown field reads as "" everywhere, so a search for "" then returns the first
    // record.
    const TCSVFieldDef2 *f = FldName == XIDX ? nullptr : fieldForRead(FldName);
    const QString want = IgnoreUpperLowercase ? LowerCaseLocale(Txt) : Txt;
    for (int i = 0; i < DataList.Count(); ++i) {
        const QString v = gfc(FldName, i, true, QString(), f);
        if ((IgnoreUpperLowercase ? LowerCaseLocale(v) : v) == want)
            return i;
    }
    return -1;
}

// Reads the GUIDs from the lines themselves, so the result is right even while KeyData is out of
// date. The comparison is exact, and an empty IDStr finds the first record without a GUID.
int TCSVTableList::GetDataPosNrByIDStr(const QString &IDStr) const
{
    for (int i = 0; i < DataList.Count(); ++i)
        if (RecordGUID(DataList[i], SepFields, SepCont) == IDStr)
            return i;
    return -1;
}

int TCSVTableList::GetIDbyGUID(const QString &GUID) const
{
    return GetDataPosNrByIDStr(GUID);
}

void TCSVTableList::SetKeyData()
{
    KeyData.clear();
    KeyData.reserve(DataList.Count());
    for (int i = 0; i < DataList.Count(); ++i) {
        const QStringView guid = RecordGUID(DataList[i], SepFields, SepCont);
        if (guid.isEmpty())
            continue; // a record without GUID cannot be linked to
        const QString key = guid.toString();
        // Of several records with the same GUID the first is kept, which agrees with the scan in
        // GetDataPosNrByIDStr.
        if (!KeyData.contains(key))
            KeyData.insert(key, i);
    }
}

bool TCSVTableList::IDXHasBecomeAFix()
{
    bool fixed = false;
    for (int i = 0; i < DataList.Count(); ++i) {
        if (RecordGUID(DataList[i], SepFields, SepCont).isEmpty()) {
            // Records that have a GUID are left alone, so links to them stay valid; setting XIDX
            // keeps all entries of the record.
            sfc(XIDX, NewGUIDStr(), i);
            fixed = true;
        }
    }
    return fixed;
}

void TCSVTableList::CheckIDEntrys()
{
    // Existing GUIDs are replaced as well, so a link stored under an old GUID no longer finds its
    // record.
    for (int i = 0; i < DataList.Count(); ++i)
        sfc(XIDX, NewGUIDStr(), i);
}

int TCSVTableList::CountOfLinksToPosition(qint64 Start, qint64 Size) const
{
    // Positions are compared as text: Start 100 and Size 20 give "100,20", and an entry written as
    // "0100,20" would not match.
    const QString want = QString::number(Start) + QLatin1Char(',') + QString::number(Size);
    int count = 0;
    for (const TCSVFieldDef2 *f : Fieldlist) {
        if ((f->Typ != ftFiles && f->Typ != ftImages) || f->Nr.isEmpty())
            continue;
        for (int i = 0; i < DataList.Count(); ++i) {
            const QString &line = DataList[i];
            const qsizetype p = FindEntryValue(line, f->Nr, SepFields, SepCont);
            if (p < 0)
                continue;
            const QStringView value = EntryValueAt(line, p, SepFields);
            for (QStringView entry : value.tokenize(QChar(0x0002))) {
                // the third part of the entry: its position in the container
                qsizetype a = entry.indexOf(QChar(0x0003));
                if (a < 0)
                    continue;
                qsizetype b = entry.indexOf(QChar(0x0003), a + 1);
                if (b < 0)
                    continue;
                qsizetype c = entry.indexOf(QChar(0x0003), b + 1);
                // In "a.txt<3>d<3>100,20<3>20<3>m" the separators a, b and c stand at 5, 7 and 14,
                // so six characters from 8 on are taken. Without a third separator the position
                // runs to the end of the entry.
                const QStringView pos = (c < 0 ? entry.mid(b + 1) : entry.mid(b + 1, c - b - 1)).trimmed();
                if (pos == want)
                    ++count;
            }
        }
    }
    return count;
}

QString TCSVTableList::ReadSectionKeyString(const QString &section, const QString &key, const QString &ValueType,
                                            const QString &def) const
{
    const TCSVFieldDef2 *fs = fieldForRead(QStringLiteral("Section"));
    const TCSVFieldDef2 *fk = fieldForRead(QStringLiteral("Key"));
    if (!fs || !fk)
        return def;
    // The first record that matches both names decides; its ValueType field gives def when it is
    // empty, and later matches are not tried.
    for (int i = 0; i < DataList.Count(); ++i) {
        if (SameTextASCII(gfc(QString(), i, false, QString(), fs), section)
            && SameTextASCII(gfc(QString(), i, false, QString(), fk), key))
            return gfc(ValueType, i, false, def);
    }
    return def;
}

void TCSVTableList::WriteSectionKeyString(const QString &section, const QString &key, const QString &ValueType,
                                          const QString &value)
{
    const TCSVFieldDef2 *fs = fieldForRead(QStringLiteral("Section"));
    const TCSVFieldDef2 *fk = fieldForRead(QStringLiteral("Key"));
    int row = -1;
    if (fs && fk) {
        for (int i = 0; i < DataList.Count() && row < 0; ++i)
            if (SameTextASCII(gfc(QString(), i, false, QString(), fs), section)
                && SameTextASCII(gfc(QString(), i, false, QString(), fk), key))
                row = i;
    }
    // Section and key are stored in the new record so that the next read or write for the same
    // pair finds it. The lower-case names work because sfc looks fields up without regard to case.
    if (row < 0) {
        row = AddNewRecord();
        sfc(QStringLiteral("section"), section, row);
        sfc(QStringLiteral("key"), key, row);
    }
    // An empty value adds no entry to a new record and leaves an empty entry in an existing one;
    // ReadSectionKeyString returns its default in both cases.
    sfc(ValueType, value, row);
}
