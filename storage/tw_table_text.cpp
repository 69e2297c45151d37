// The table's text form: reader and writers, field-definition lines, sections of the org list and
// stored-file entries.
#include "tw_table.h"
#include "tw_table_internal.h"

#include "qlm_error.h"
#include "tw_safefile.h"
#include "tw_settings.h"
#include "tw_tools.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <functional>

using namespace twtable;

namespace {

// A line that begins with HdrPrefix closes the run of lines before it: UpdateFieldDef and
// sectionKeyLine, for example, stop there. That prefix is matched with its case, whereas
// fieldDefHeader finds its own line in either case.
const QString HdrFieldDef = QStringLiteral("@csv-fielddef");
const QString HdrDataList = QStringLiteral("@csv-datalist");
const QString HdrSection = QStringLiteral("@csv-Section:");
const QString HdrPrefix = QStringLiteral("@csv-");
// Put in place of a refused definition line while ReadcsvFromStringList still walks the org list,
// so that the indexes do not shift under the loop.
const QString DeleteMark = QStringLiteral("DELETE");

// Column names of a stored field-definition line, in their order.
const char *const StoredColumns[17] = {"ID",          "Feldname",  "Nr",           "MinVal",         "MaxVal",
                                       "Typ",         "NeedInput", "CheckRange",   "VorgabenTyp",    "Vorgaben",
                                       "SubTyp",      "OnlyDiffCont", "ColorCondition", "Formula", "PersonalData",
                                       "Symbol",      "Info"};

// Position of the line "@csv-fielddef" (compared after lower-casing); -1 when there is none.
int fieldDefHeader(const TStringList &Org)
{
    // The first match counts. Comparing the sizes first rules out lines of another length without
    // a case-insensitive comparison.
    for (int i = 0; i < Org.Count(); ++i)
        if (Org[i].size() == HdrFieldDef.size() && Org[i].compare(HdrFieldDef, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The value of pair number Index (from 1) of a definition line.
QString pairValue(const QString &Line, int Index, QChar SepFields, QChar SepCont)
{
    // The callers ask for pair 2, which is Feldname in the lines that ShortDefToStoredLine and
    // FieldDefToStoredLine build, because ID comes first there.
    const QString pair = GetSepField(SepFields, Line, Index);
    const qsizetype p = pair.indexOf(SepCont);
    if (p < 0)
        return QString();
    // The value ends at a second SepCont if there is one: with = as SepCont, the pair a=b=c gives
    // b. namedPairValue and AddFieldDef cut values in the same way.
    const qsizetype q = pair.indexOf(SepCont, p + 1);
    return q < 0 ? pair.mid(p + 1) : pair.mid(p + 1, q - p - 1);
}

// The value of the pair named Name (ignoring the case of A-Z); Found tells whether there is one.
QString namedPairValue(const QString &Line, QStringView Name, QChar SepFields, QChar SepCont, bool *Found = nullptr)
{
    // The views point into Line, so no pair is copied until the wanted value is turned into a
    // string at the end.
    for (QStringView pair : QStringView(Line).tokenize(SepFields)) {
        const qsizetype p = pair.indexOf(SepCont);
        const QStringView name = p < 0 ? pair : pair.left(p);
        if (!SameTextASCII(name, Name))
            continue;
        if (Found)
            *Found = true;
        // A pair that has the name but no SepCont counts as found with an empty value; Found is
        // what tells this apart from a missing pair.
        if (p < 0)
            return QString();
        const qsizetype q = pair.indexOf(SepCont, p + 1);
        return (q < 0 ? pair.mid(p + 1) : pair.mid(p + 1, q - p - 1)).toString();
    }
    if (Found)
        *Found = false;
    return QString();
}

// Writes text in chunks, line by line, so a table of any size costs one pass and little memory.
class ChunkWriter {
public:
    explicit ChunkWriter(std::function<void(const QByteArray &)> Sink) : m_sink(std::move(Sink)) { m_chunk.reserve(ChunkChars + 256); }
    void line(const QString &S)
    {
        m_chunk += S;
        m_chunk += QLatin1Char('\n');
        // The size is checked only after a whole line was added, so a chunk ends at a line break
        // and a surrogate pair is never torn between two calls of toUtf8.
        if (m_chunk.size() >= ChunkChars)
            flush();
    }
    // What was collected so far goes out first, so that the raw bytes keep their place behind the
    // lines written before them.
    void raw(const QByteArray &B) { flush(); m_sink(B); }
    // Must be called after the last line: the class has no destructor that would write out a rest
    // shorter than ChunkChars.
    void flush()
    {
        if (m_chunk.isEmpty())
            return;
        m_sink(m_chunk.toUtf8());
        m_chunk.clear();
    }

private:
    static constexpr qsizetype ChunkChars = 32768;
    std::function<void(const QByteArray &)> m_sink;
    QString m_chunk;
};

// The returned function holds a reference to Dev, so the device must outlive the ChunkWriter that
// uses it.
std::function<void(const QByteArray &)> deviceSink(QIODevice &Dev)
{
    return [&Dev](const QByteArray &B) {
        // Cleared so that the error text cannot show an errno left over from some earlier call.
        errno = 0;
        // A short write counts as a failure too; going on after it would leave a gap in the text.
        if (Dev.write(B) != B.size())
            throw Exception(QStringLiteral("Schreibfehler: %1").arg(DeviceErrorText(Dev, errno)));
    };
}

const QByteArray Utf8BOM("\xEF\xBB\xBF", 3);

} // namespace

// ---------------------------------------------------------------- definition lines

QString ShortDefToStoredLine(const QString &ShortDef, QChar Trenn, QChar SepFields, QChar SepCont)
{
    // The values follow StoredColumns from Feldname on, because the short form has no ID; the
    // stored line gets ID 1. With ; as Trenn and SepFields and = as SepCont, "Name;0" becomes
    // "ID=1;Feldname=Name;Nr=0;MinVal=;" and so on. Missing values stay empty, and values after
    // the sixteenth are ignored.
    const QStringList values = ShortDef.split(Trenn);
    QString line = QStringLiteral("ID") + SepCont + QLatin1Char('1');
    for (int i = 0; i < 16; ++i) {
        line += SepFields;
        line += QLatin1String(StoredColumns[i + 1]);
        line += SepCont;
        if (i < values.size())
            line += values[i];
    }
    return line;
}

static QString infoForLine(const QString &Info)
{
    // A line break inside the info text would split the definition line in the file.
    QString s = Info;
    // The two-character break must go first; otherwise \r\n would become two marks instead of one.
    s.replace(QStringLiteral("\r\n"), QString(QChar(0x0002)));
    s.replace(QLatin1Char('\n'), QChar(0x0002));
    s.replace(QLatin1Char('\r'), QChar(0x0002));
    return s;
}

// The sixteen values must stand in the order of StoredColumns[1] to StoredColumns[16], since
// FieldDefToStoredLine pairs names and values by index alone. A new column has to be added in both
// places and in AddFieldDef.
static QStringList defValues(const TCSVFieldDef2 &D)
{
    return {D.Feldname,
            D.Nr,
            QString::number(D.Minval),
            QString::number(D.MaxVal),
            QString::number(D.Typ),
            QString::number(D.NeedInput),
            QString::number(D.CheckRange),
            QString::number(D.VorgabenTyp),
            D.Vorgaben,
            QString::number(D.SubTyp),
            QString::number(D.OnlyDiffCont),
            D.ColorCondition,
            D.Formula,
            QString::number(D.PersonalData),
            D.Symbol,
            infoForLine(D.info)};
}

// The short form carries no id, so a definition that goes through here and ShortDefToStoredLine
// comes out with ID 1. FieldDefToStoredLine keeps the id.
QString FieldDefToLine(const TCSVFieldDef2 &Def, QChar Trenn)
{
    return defValues(Def).join(Trenn);
}

QString FieldDefToStoredLine(const TCSVFieldDef2 &Def, QChar SepFields, QChar SepCont)
{
    const QStringList values = defValues(Def);
    QString line = QStringLiteral("ID") + SepCont + Def.id;
    for (int i = 0; i < 16; ++i)
        line += SepFields + QLatin1String(StoredColumns[i + 1]) + SepCont + values[i];
    return line;
}

// Reads the pairs by name, so their order does not matter and unknown names are passed over.
// Columns that are not in the line keep the defaults of TCSVFieldDef2, and a number that cannot be
// read becomes 0. Fieldlist owns the new definition; the returned pointer is borrowed and ends
// with the next Fieldlist.Clear, for example in UpdateFieldDef.
TCSVFieldDef2 *TCSVTableList::AddFieldDef(const QString &FDescr)
{
    auto d = std::make_unique<TCSVFieldDef2>();
    for (QStringView pair : QStringView(FDescr).tokenize(SepFields)) {
        const qsizetype p = pair.indexOf(SepCont);
        const QString name = LowerCaseASCII((p < 0 ? pair : pair.left(p)).toString());
        QString value;
        if (p >= 0) {
            const qsizetype q = pair.indexOf(SepCont, p + 1);
            value = (q < 0 ? pair.mid(p + 1) : pair.mid(p + 1, q - p - 1)).toString();
        }
        if (name == u"id")
            d->id = value;
        else if (name == u"feldname")
            d->Feldname = value;
        else if (name == u"nr")
            d->Nr = value;
        else if (name == u"minval")
            d->Minval = StrToInt64Def(value, 0);
        else if (name == u"maxval")
            d->MaxVal = StrToInt64Def(value, 0);
        else if (name == u"typ")
            d->Typ = StrToIntDef(value, 0);
        else if (name == u"needinput")
            d->NeedInput = StrToIntDef(value, 0);
        else if (name == u"checkrange")
            d->CheckRange = StrToIntDef(value, 0);
        else if (name == u"vorgabentyp")
            d->VorgabenTyp = StrToIntDef(value, 0);
        else if (name == u"subtyp")
            d->SubTyp = StrToIntDef(value, 0);
        else if (name == u"onlydiffcont")
            d->OnlyDiffCont = StrToIntDef(value, 0);
        else if (name == u"personaldata")
            d->PersonalData = StrToIntDef(value, 0);
        else if (name == u"vorgaben")
            d->Vorgaben = value;
        else if (name == u"colorcondition")
            d->ColorCondition = value;
        else if (name == u"formula")
            d->Formula = value;
        else if (name == u"symbol")
            d->Symbol = value;
        else if (name == u"info")
            d->info = value;
    }
    // A name that is already taken discards the new definition, so the first of two equal lines
    // wins. ReadcsvFromStringList uses the null result to drop the line from the org list as well.
    if (FieldExists(d->Feldname))
        return nullptr;
    // Taken before the move, because d is empty afterwards.
    TCSVFieldDef2 *result = d.get();
    Fieldlist.Add(std::move(d));
    return result;
}

// Puts S at the end of the definitions, in front of the first line after the header that begins
// with @. With the header at 0, one definition at 1 and a section at 2, S lands at 2. Without a
// header, or with nothing behind the definitions, S is appended.
void TCSVTableList::AddToOrgList(const QString &S)
{
    const int fd = fieldDefHeader(OrgList);
    for (int i = fd + 1; fd >= 0 && i < OrgList.Count(); ++i) {
        if (OrgList[i].startsWith(QLatin1Char('@'))) {
            OrgList.Insert(i, S);
            return;
        }
    }
    OrgList.Add(S);
}

// Brings back definition lines that stand behind a later "@csv-" line, where the loops over the
// definitions would no longer see them. With the header at 0, a definition at 1, a section header
// at 2 and a Feldname line at 3, the new order is 0, 1, 3, 2. Lines are recognised by Feldname as
// their first pair.
void TCSVTableList::CheckFieldDefInOrglist()
{
    const int fd = fieldDefHeader(OrgList);
    if (fd < 0)
        return;
    const QString defStart = QStringLiteral("Feldname") + SepCont;
    int insertAt = -1;
    QList<int> moved;
    for (int i = fd + 1; i < OrgList.Count(); ++i) {
        if (insertAt < 0) {
            if (OrgList[i].startsWith(HdrPrefix))
                insertAt = i;
        } else if (OrgList[i].startsWith(defStart)) {
            moved.append(i);
        }
    }
    if (moved.isEmpty())
        return;
    // The moved lines land, in their order, in front of the first "@csv-" line.
    QStringList lines = OrgList.ToStringList();
    QStringList result;
    result.reserve(lines.size());
    for (int i = 0; i < insertAt; ++i)
        result.append(lines[i]);
    for (int i : moved)
        result.append(lines[i]);
    // The indexes in moved ascend, so one cursor is enough to leave out the lines already placed
    // further up.
    int m = 0;
    for (int i = insertAt; i < lines.size(); ++i) {
        if (m < moved.size() && moved[m] == i) {
            ++m;
            continue;
        }
        result.append(lines[i]);
    }
    OrgList.Assign(result);
}

// One more than the highest Nr: the numbers 0, 3 and 1 give 4, so gaps are not filled. The flag
// first lets the first number count even when it is below 0. With no field at all the result is
// -1.
int TCSVTableList::GetFreeNr() const
{
    if (Fieldlist.IsEmpty())
        return -1;
    int highest = 0;
    bool first = true;
    for (const TCSVFieldDef2 *f : Fieldlist) {
        const int n = StrToInt(f->Nr);
        if (first || n > highest)
            highest = n;
        first = false;
    }
    return highest + 1;
}

// Writes the new number into the caller's object but does not keep that object. The definition
// goes into the org list as a stored line, provided that its name is new, and Fieldlist is then
// rebuilt from there. Pointers to definitions taken before the call are therefore no longer valid.
// The result is true even when the name existed.
bool TCSVTableList::AddFieldToTable(TCSVFieldDef2 *csvField)
{
    if (!csvField)
        return false;
    csvField->Nr = QString::number(GetFreeNr());
    const QString line = ShortDefToStoredLine(FieldDefToLine(*csvField, TrennDef), TrennDef, SepFields, SepCont);
    if (AddFieldDef(line))
        AddToOrgList(line);
    UpdateFieldDef();
    return true;
}

TCSVFieldDef2 *TCSVTableList::CheckOrAddTableField(const QString &fld, int Typ)
{
    for (TCSVFieldDef2 *f : Fieldlist) {
        if (SameTextASCII(f->Feldname, fld)) {
            f->Typ = Typ;
            return f;
        }
    }
    TCSVFieldDef2 made;
    made.Feldname = fld;
    made.Typ = Typ;
    AddFieldToTable(&made);
    // Searched again by name, because AddFieldToTable rebuilt Fieldlist from the org list; made is
    // a local object and never becomes part of that list.
    for (TCSVFieldDef2 *f : Fieldlist)
        if (SameTextASCII(f->Feldname, fld))
            return f;
    return nullptr;
}

// The org list is the source and Fieldlist is derived from it: a definition that exists only in
// Fieldlist is lost here. Without a header the list stays empty.
void TCSVTableList::UpdateFieldDef()
{
    Fieldlist.Clear();
    const int fd = fieldDefHeader(OrgList);
    if (fd < 0)
        return;
    for (int i = fd + 1; i < OrgList.Count() && !OrgList[i].startsWith(HdrPrefix); ++i)
        AddFieldDef(OrgList[i]);
}

// Takes the field out of Fieldlist and its line out of the org list, so that a later
// UpdateFieldDef does not bring it back. The name must match with its case, and in the org list it
// is looked for in the second pair only.
void TCSVTableList::DelFieldFromFieldList(const QString &S)
{
    for (int i = 0; i < Fieldlist.Count(); ++i) {
        if (Fieldlist[i]->Feldname == S) {
            Fieldlist.Delete(i);
            break;
        }
    }
    const int fd = fieldDefHeader(OrgList);
    if (fd < 0)
        return;
    for (int i = fd + 1; i < OrgList.Count() && !OrgList[i].startsWith(HdrPrefix); ++i) {
        if (pairValue(OrgList[i], 2, SepFields, SepCont) == S) {
            OrgList.Delete(i);
            return;
        }
    }
}

// T replaces the whole line and so must be a complete stored definition. Fieldlist is not touched;
// UpdateFieldDef carries the change over.
void TCSVTableList::ChangeFieldAtOrgList(const QString &FnOld, const QString &T)
{
    const int fd = fieldDefHeader(OrgList);
    if (fd < 0)
        return;
    for (int i = fd + 1; i < OrgList.Count() && !OrgList[i].startsWith(HdrPrefix); ++i) {
        if (pairValue(OrgList[i], 2, SepFields, SepCont) == FnOld) {
            OrgList.SetString(i, T);
            return;
        }
    }
}

// Unlike ChangeFieldAtOrgList, this finds the line by the Feldname pair wherever it stands,
// ignoring case, and builds the new line from the definition, including its id.
void TCSVTableList::ChangeFieldDefAtOrgList(const QString &FnOld, const TCSVFieldDef2 &csvField)
{
    const int fd = fieldDefHeader(OrgList);
    if (fd < 0)
        return;
    const QString old = LowerCaseLocale(FnOld);
    for (int i = fd + 1; i < OrgList.Count() && !OrgList[i].startsWith(HdrPrefix); ++i) {
        if (LowerCaseLocale(namedPairValue(OrgList[i], u"Feldname", SepFields, SepCont)) == old) {
            OrgList.SetString(i, FieldDefToStoredLine(csvField, SepFields, SepCont));
            return;
        }
    }
}

// Turns the field named ID into the head of each record and then drops its definition. An example
// with ; and = as separators and Nr 2: the record "1=Ann;2=7;3=x" becomes "=07;1=Ann;3=x". Without
// a field named ID nothing changes, and with an empty Nr the records stay as they are.
void TCSVTableList::SwapIDToZeroPos()
{
    int idx = -1;
    for (int i = 0; i < Fieldlist.Count() && idx < 0; ++i)
        if (Fieldlist[i]->Feldname == QLatin1String("ID"))
            idx = i;
    if (idx < 0)
        return;
    const QString nr = Fieldlist[idx]->Nr;

    // Records: the old identifier field becomes the record's head.
    if (!nr.isEmpty()) {
        for (int r = 0; r < DataList.Count(); ++r) {
            QString line = DataList[r];
            qsizetype entryStart = -1;
            const qsizetype p = FindEntryValue(line, nr, SepFields, SepCont, &entryStart);
            QString value;
            if (p >= 0) {
                const qsizetype end = line.indexOf(SepFields, p);
                value = line.mid(p, (end < 0 ? line.size() : end) - p);
                // remove the entry with the separator that introduced it
                const qsizetype from = entryStart > 0 ? entryStart - 1 : 0;
                qsizetype to = end < 0 ? line.size() : end;
                // An entry at the very start has no separator in front, so the one behind it goes
                // instead: "2=7;1=Ann" leaves "1=Ann" and no leading separator.
                if (entryStart == 0 && end >= 0)
                    to = end + 1;
                line.remove(from, to - from);
            }
            QStringView rest(line);
            if (rest.startsWith(SepFields))
                rest = rest.mid(1);
            // A record without the ID entry gets the same head with an empty value, so that all
            // records have one shape afterwards.
            QString rebuilt = SepCont + QLatin1Char('0') + value;
            if (!rest.isEmpty())
                rebuilt += SepFields + rest.toString();
            DataList.SetString(r, rebuilt);
        }
    }

    // Org list: only the definition's own line is touched (its "Nr" pair exactly), then removed.
    const QString idPair = QStringLiteral("Feldname") + SepCont + QStringLiteral("ID");
    // Whole pairs are compared, so a field such as IDNr, whose name merely begins with ID, is not
    // taken for it.
    for (int i = 0; i < OrgList.Count(); ++i) {
        QStringList pairs = OrgList[i].split(SepFields);
        if (!pairs.contains(idPair))
            continue;
        OrgList.Delete(i);
        break;
    }
    Fieldlist.Delete(idx);
}

// The three replacements run one after another on the same text. A new separator must therefore
// not equal an old one that is still to be replaced, nor occur in the values, or the parts could
// no longer be told apart.
void TCSVTableList::ChangeSeparators(QChar Sep1, QChar Sep2, QChar Sep3)
{
    auto convert = [&](TStringList &L) {
        for (int i = 0; i < L.Count(); ++i) {
            QString s = L[i];
            if (SepFields != Sep1)
                s.replace(SepFields, Sep1);
            if (SepCont != Sep2)
                s.replace(SepCont, Sep2);
            if (TrennList != Sep3)
                s.replace(TrennList, Sep3);
            if (s != L[i])
                L.SetString(i, s);
        }
    };
    convert(DataList);
    convert(OrgList);
    // The members change only after both lists are converted, because convert reads the old
    // separators from them.
    SepFields = Sep1;
    SepCont = Sep2;
    TrennList = Sep3;
    TrennDef = Sep3;
}

// ---------------------------------------------------------------- reading and writing the text

bool TCSVTableList::ReadcsvFromStringList(const QStringList &sl, const QString &Standard, const QString &csvType)
{
    Q_UNUSED(Standard);
    // Emptied before any check, so a refused text does not leave the former table behind.
    resetLists();
    if (sl.isEmpty())
        return false;
    // Text of another type is kept whole in DataList, but the result is false and no fields are
    // set up.
    if (sl.first() != csvType) {
        DataList.AddStrings(sl);
        return false;
    }
    // The marker line goes into neither list, and writeText puts it back. The lines type,
    // "@csv-fielddef", one field, "@csv-datalist" and one record give three org lines and one
    // record. Without a marker everything belongs to the org list.
    const qsizetype marker = sl.indexOf(HdrDataList);
    const qsizetype orgEnd = marker < 0 ? sl.size() : marker;
    for (qsizetype i = 0; i < orgEnd; ++i)
        OrgList.Add(sl[i]);
    for (qsizetype i = orgEnd + 1; i < sl.size(); ++i)
        DataList.Add(sl[i]);

    // Must run before the loop below, which stops at the first "@csv-" line and would miss the
    // definitions behind it.
    CheckFieldDefInOrglist();

    const int fd = fieldDefHeader(OrgList);
    bool dropped = false;
    if (fd >= 0) {
        for (int i = fd + 1; i < OrgList.Count() && !OrgList[i].startsWith(HdrPrefix); ++i) {
            if (!AddFieldDef(OrgList[i])) {
                OrgList.SetString(i, DeleteMark);
                dropped = true;
            }
        }
    }
    if (dropped) {
        QStringList kept;
        kept.reserve(OrgList.Count());
        for (int i = 0; i < OrgList.Count(); ++i)
            if (OrgList[i] != DeleteMark)
                kept.append(OrgList[i]);
        OrgList.Assign(kept);
    }
    // Comes last, when the org list, the records and the fields are all in place.
    SetKeyData();
    return true;
}

bool TCSVTableList::ReadcsvFromStringList(const TStringList &sl, const QString &Standard, const QString &csvType)
{
    return ReadcsvFromStringList(sl.ToStringList(), Standard, csvType);
}

// The counterpart of ReadcsvFromStringList: org lines, marker, records, each ending in a line
// feed. The byte-order mark goes straight to the sink before any text.
void TCSVTableList::writeText(QIODevice &ms, bool withBOM) const
{
    ChunkWriter w(deviceSink(ms));
    if (withBOM)
        w.raw(Utf8BOM);
    for (int i = 0; i < OrgList.Count(); ++i)
        w.line(OrgList[i]);
    w.line(HdrDataList);
    for (int i = 0; i < DataList.Count(); ++i)
        w.line(DataList[i]);
    w.flush();
}

void TCSVTableList::SaveCsvToStream(QIODevice &ms) const
{
    // The mark is written only at the start of the device. Several tables saved one after another
    // into one stream thus share a single mark at its front.
    writeText(ms, ms.pos() == 0);
}

void TCSVTableList::SaveCsvToMemoryStream(QIODevice &ms) const
{
    writeText(ms, DataList.WriteBOM());
}

void TCSVTableList::SaveCsvToMemoryStream(QByteArray &ms) const
{
    QBuffer buf(&ms);
    // Append keeps the bytes already in ms, so GetAsCSVStream can collect several tables in one
    // array.
    buf.open(QIODevice::WriteOnly | QIODevice::Append);
    SaveCsvToMemoryStream(buf);
}

QByteArray TCSVTableList::CsvText() const
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    writeText(buf, false);
    return out;
}

bool TCSVTableList::ReadCsvFromFile(const QString &FName, const QString &Standard)
{
    // by name (helper): a table file its caller names
    QFile f(FName);
    // A file that cannot be opened leaves the present table as it is, because the lists are reset
    // only later.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = f.readAll();
    if (bytes.startsWith(Utf8BOM))
        bytes.remove(0, 3);
    // Bytes that are no valid UTF-8 are taken as ANSI text, so older files without Unicode can
    // still be read.
    const QString text = IsValidUTF8(bytes) ? QString::fromUtf8(bytes) : AnsiToUnicode(bytes);
    TStringList lines;
    lines.SetText(text);
    return ReadcsvFromStringList(lines, Standard, QStringLiteral("@csv-tarnowick-file"));
}

// Never returns false: a failure to open, write or commit is thrown.
bool TCSVTableList::SaveCsvToFile(const QString &Fname) const
{
    // by name (helper): a table file its caller names, by TSafeFile (a link the user has there is meant)
    TSafeFile f(Fname);
    if (!f.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Datei konnte nicht geschrieben werden: %1 (%2)").arg(Fname, f.ErrorText()));
    SaveCsvToMemoryStream(f);
    if (!f.commit())
        throw Exception(QStringLiteral("Datei konnte nicht geschrieben werden: %1 (%2)").arg(Fname, f.ErrorText()));
    return true;
}

// ---------------------------------------------------------------- sections

int TCSVTableList::sectionHeader(const QString &SecName) const
{
    // The case of the section name is ignored, but the prefix must match exactly. With two
    // sections of one name the first is used.
    const QString want = LowerCaseLocale(SecName);
    for (int i = 0; i < OrgList.Count(); ++i) {
        const QString &l = OrgList[i];
        if (l.startsWith(HdrSection) && l.size() - HdrSection.size() == want.size()
            && LowerCaseLocale(l.mid(HdrSection.size())) == want)
            return i;
    }
    return -1;
}

// A header of -1 passes through as -1, so callers can nest this with sectionHeader. With last set,
// the last of several equal keys is returned, otherwise the first.
int TCSVTableList::sectionKeyLine(int header, const QString &Key, bool last) const
{
    if (header < 0)
        return -1;
    // The = is part of the search text, so that the key Sort does not match the line
    // "SortField=x".
    const QString want = LowerCaseLocale(Key + QLatin1Char('='));
    int found = -1;
    for (int i = header + 1; i < OrgList.Count() && !OrgList[i].startsWith(HdrPrefix); ++i) {
        const QString &l = OrgList[i];
        if (l.size() >= want.size() && LowerCaseLocale(l.left(want.size())) == want) {
            found = i;
            if (!last)
                break;
        }
    }
    return found;
}

QString TCSVTableList::GetSectionKeyVal(const QString &Secname, const QString &Key, const QString &Default) const
{
    const int k = sectionKeyLine(sectionHeader(Secname), Key);
    if (k < 0)
        return Default;
    const QString &l = OrgList[k];
    // Cut at the first =, so a value may itself contain one: "a=b=c" gives "b=c" for the key a.
    return l.mid(l.indexOf(QLatin1Char('=')) + 1);
}

bool TCSVTableList::SetSectionKeyVal(const QString &SecName, const QString &Key, const QString &NewData)
{
    const int k = sectionKeyLine(sectionHeader(SecName), Key);
    if (k < 0)
        return AddSectionKey(SecName, Key, NewData);
    OrgList.SetString(k, Key + QLatin1Char('=') + NewData);
    return true;
}

// Does not look for an existing key; SetSectionKeyVal does that first. A new key goes directly
// under the header, in front of older ones, so a lookup of the first match finds the newest. A
// missing section is added at the end of the org list.
bool TCSVTableList::AddSectionKey(const QString &SecName, const QString &Key, const QString &InitData)
{
    const QString line = Key + QLatin1Char('=') + InitData;
    const int h = sectionHeader(SecName);
    if (h < 0) {
        OrgList.Add(HdrSection + SecName);
        OrgList.Add(line);
    } else {
        OrgList.Insert(h + 1, line);
    }
    return true;
}

bool TCSVTableList::AddSection(const QString &SecName)
{
    // An existing section of this name is not looked for; after a second call lookups still go to
    // the first header.
    OrgList.Add(HdrSection + SecName);
    return false;
}

// Deletes the first matching line only. A missing key is no error and also gives true.
bool TCSVTableList::DeleteSectionKeyVal(const QString &SecName, const QString &Key)
{
    const int k = sectionKeyLine(sectionHeader(SecName), Key);
    if (k >= 0)
        OrgList.Delete(k);
    return true;
}

// Lines without = are left out, and a key that stands there twice is listed twice.
QStringList TCSVTableList::GetSectionList(const QString &SecName) const
{
    QStringList keys;
    const int h = sectionHeader(SecName);
    if (h < 0)
        return keys;
    for (int i = h + 1; i < OrgList.Count() && !OrgList[i].startsWith(HdrPrefix); ++i) {
        const qsizetype p = OrgList[i].indexOf(QLatin1Char('='));
        if (p >= 0)
            keys.append(OrgList[i].left(p));
    }
    return keys;
}

// Exchanges whole lines, not values: each key keeps its value and only their order in the section
// changes, as GetSectionList shows it. Of equal keys the last line is used. If either key is
// missing, nothing is changed.
bool TCSVTableList::ExchangeSectionKeyVal(const QString &SecName, const QString &KeyA, const QString &KeyB)
{
    const int h = sectionHeader(SecName);
    const int a = sectionKeyLine(h, KeyA, true);
    const int b = sectionKeyLine(h, KeyB, true);
    if (a < 0 || b < 0)
        return false;
    if (a != b) {
        const QString la = OrgList[a];
        OrgList.SetString(a, OrgList[b]);
        OrgList.SetString(b, la);
    }
    return true;
}

// ---------------------------------------------------------------- stored-file entries

void TPFileInfo::SetPFileInfo(const QString &sInput)
{
    // The parts are path, date, position, size text and MD5; missing ones become empty. data keeps
    // the input as it came until UpdateFileInfo builds it anew.
    data = sInput;
    const QStringList parts = sInput.split(QChar(0x0003));
    auto part = [&](int i) { return i < parts.size() ? parts[i] : QString(); };
    datei = part(0);
    datum = part(1);
    bInfo = part(2);
    Ssize = part(3);
    md5 = part(4);
    start = 0;
    size = 0;
    // A position "100,50" gives start 100 and size 50. With an empty position or "*" both stay 0.
    if (!bInfo.isEmpty() && bInfo != QLatin1String("*")) {
        const qsizetype comma = bInfo.indexOf(QLatin1Char(','));
        start = StrToInt64(comma < 0 ? bInfo : bInfo.left(comma));
        size = StrToInt64(GetSepField(QLatin1Char(','), bInfo, 2));
    }
    datei.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = datei.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = datei.lastIndexOf(QLatin1Char('.'));
    // A dot inside a folder name does not count: "/x.d/file" has no extension, while "/x/Foto.JPG"
    // gives ".jpg".
    ext = dot > slash ? datei.mid(dot).toLower() : QString();
}

void TPFileInfo::UpdateFileInfo()
{
    // A position text that is already there wins over start and size, so it must be emptied before
    // changed numbers can take effect. A start of -1 leaves the position empty.
    if (bInfo.isEmpty() && start != -1)
        bInfo = QString::number(start) + QLatin1Char(',') + QString::number(size);
    const QChar s(0x0003);
    data = datei + s + datum + s + bInfo + s + Ssize + s + md5;
}

QString TPFileInfo::GetTempFile() const
{
    if (datei.isEmpty())
        return QString();
    QString dir;
    // The first variable that is not empty decides, in this order.
    for (const char *var : {"TMP", "TMPDIR", "TEMP"}) {
        dir = qEnvironmentVariable(var);
        if (!dir.isEmpty())
            break;
    }
    if (dir.isEmpty())
        dir = QStringLiteral("/tmp");
    // Only the file-name part is used, and never "." or "..", so the path stays in the folder.
    QString name = datei.mid(datei.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("datei");
    // by name (look only): proposes a free name in the temporary folder; the write that follows makes it O_EXCL
    return GetUniqueFileName(AddTrailingSlash(dir) + name);
}

void ParseFileEntry(TPFileInfo &Info, const QString &Line)
{
    Info.SetPFileInfo(Line);
}
