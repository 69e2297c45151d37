/*
 * Writes the current session's addresses and lists as one text and reads such a text back into the
 * session. The text holds a version record, a line of field names, headed sections for the lists
 * and, last, one line per address whose values pass through a key made from the file password.
 * MakeAdrText builds it and EncodeAdrText turns it into bytes; on the way back DecodeAdrText feeds
 * ReadAdrText, which checks the version record, resets the session and leaves the remaining lines
 * to ReadAdrTextBody. Section order matters, because the reader never leaves the record section
 * once it has entered it.
 */
#include "adr_textstream.h"

#include "adr_dataunit.h"
#include "adr_session.h"
#include "tw_codepage.h"
#include "tw_tools.h"
#include "tw_version.h"

#include <QtEndian>

namespace {

const QChar S = SepFields; // U+0001
const QChar LF = QLatin1Char('\n');

// These counts are prefixes of the record order in AdrFieldMembers, so older formats simply stop
// earlier. Inserting a field before Tabelle1 would shift what 50 and 56 cover.
constexpr int valuesUpToDocFiles = 50;  // Name ... DocFiles
constexpr int valuesUpToDsgvo = 56;     // ... DSGVOAnonymisiert
constexpr int valuesAll = AdrFieldCount; // ... Tabelle3

void appendLine(QString &Out, const QString &Line)
{
    Out += Line;
    Out += LF;
}

void appendList(QString &Out, const TStringList &List)
{
    for (int i = 0; i < List.Count(); ++i)
        appendLine(Out, List[i]);
}

// A value as it may stand in a record line: no U+0001 (it would open a new field) and no line end
// (it would open a new record); a line end becomes the program's own line break U+0002.
bool needsCleaning(const QString &v)
{
    for (QChar c : v) {
        const char16_t u = c.unicode();
        if (u == 0x0001 || u == 0x000A || u == 0x000D)
            return true;
    }
    return false;
}

QString cleanValue(const QString &v)
{
    QString r;
    r.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char16_t u = v[i].unicode();
        if (u == 0x0001) {
            r += QLatin1Char(' ');
        } else if (u == 0x000D) {
            r += SepItems;
            // A CR LF pair gives one break, not two: "a", CR, LF, "b" becomes three characters
            // with U+0002 in the middle.
            if (i + 1 < v.size() && v[i + 1].unicode() == 0x000A)
                ++i;
        } else if (u == 0x000A) {
            r += SepItems;
        } else {
            r += v[i];
        }
    }
    return r;
}

// The characters a record line of the address needs at most (cleaning can only shorten it).
qsizetype recordLineLength(const TAdresse *a, int valueCount)
{
    // The longest ID, "-2147483648", has 11 characters; with the line feed that makes 12, plus one
    // separator before each value. The writer goes through a raw pointer without bounds checks, so
    // this must never come out too small.
    qsizetype len = 12 + valueCount; // ID, separators, line feed
    const auto &members = AdrFieldMembers();
    for (int i = 0; i < valueCount; ++i)
        len += (a->*members[size_t(i)]).size();
    return len;
}

// Appends the record line at the end of Out, whose capacity the caller has made large enough.
void appendRecordLine(QString &Out, const TAdresse *a, int valueCount, const QString &key)
{
    // The line is first stretched to its upper bound, filled through a pointer taken after that
    // resize, and cut back to the real length at the end. Nothing may resize Out in between, or d
    // would point into freed memory.
    const qsizetype start = Out.size();
    Out.resize(start + recordLineLength(a, valueCount));
    QChar *d = Out.data() + start;
    char16_t idText[16];
    qsizetype idLen = 0;
    {
        // The decimal ID without a temporary string.
        long long id = a->ID;
        const bool negative = id < 0;
        // Negating in unsigned arithmetic also works for the lowest value, where a signed negation
        // could overflow.
        unsigned long long u = negative ? 0ull - static_cast<unsigned long long>(id) : static_cast<unsigned long long>(id);
        // Digits come out lowest first and are copied backwards below: -42 is collected as "2",
        // "4", "-" and written as "-42". The do loop makes sure that 0 still gives one digit.
        do {
            idText[idLen++] = char16_t(u'0' + u % 10);
            u /= 10;
        } while (u);
        if (negative)
            idText[idLen++] = u'-';
    }
    while (idLen > 0)
        *d++ = QChar(idText[--idLen]);

    const auto &members = AdrFieldMembers();
    for (int i = 0; i < valueCount; ++i) {
        const QString &v = a->*members[size_t(i)];
        *d++ = S;
        // The separator is already written, so an empty value keeps its column: ID 7 with Name
        // "Abel", an empty Name2 and Name3 "X" gives 7, S, Abel, S, S, X.
        if (v.isEmpty())
            continue;
        // Most of the cost of a copy is avoided when the value can go straight into the line.
        // Cleaning has to come before the scrambling, since it works on the plain characters.
        if (needsCleaning(v)) {
            const QString plain = cleanValue(v);
            ScrambleWithKeyInto(plain, key, d);
            d += plain.size();
        } else {
            ScrambleWithKeyInto(v, key, d);
            d += v.size();
        }
    }
    *d++ = LF;
    Out.resize(d - Out.constData());
}

// Leaves mode untouched when the line is no known header, which the reading loop needs to stay in
// its current section. The length and the "-@" start are only a quick test before the full
// comparisons.
bool isSectionHeader(QStringView line, TDataReadmode &mode)
{
    if (line.size() < 10 || line[0] != QLatin1Char('-') || line[1] != QLatin1Char('@'))
        return false;
    if (line == AdrTextModeKategorien)
        mode = kategorien;
    else if (line == AdrTextModeVerwaltung)
        mode = Verwaltung;
    else if (line == AdrTextModeFeldnamen)
        mode = Feldnamen;
    else if (line == AdrTextModeFilterliste)
        mode = Filterliste;
    else if (line == AdrTextModeTabellen)
        mode = Tabellen;
    else if (line == AdrTextModeDatensatz)
        mode = Datensatz;
    else
        return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------- writing

QString AdrTextFieldNameLine(const QString &FormatVersion)
{
    const int v = StrToIntDef(FormatVersion, 100);
    const int count = v == 60 ? valuesUpToDocFiles : (v == 90 ? valuesUpToDsgvo : valuesAll);
    const QStringList names = AdrFieldNamesText.split(QLatin1Char(';'));
    QString line = QStringLiteral("ID");
    for (int i = 0; i < count; ++i) {
        line += S;
        line += names[i];
    }
    return line;
}

QString MakeAdrText(const TAdrTextWriteParams &Params, int *RecordCount)
{
    const int v = StrToIntDef(Params.FormatVersion, 100);
    const int valueCount = v >= 100 ? valuesAll : (v >= 90 ? valuesUpToDsgvo : valuesUpToDocFiles);
    const QString key = Params.Password.isEmpty() ? QString() : AnsiToUnicode(Params.Password);

    // The record lines first: the version record states how many were written.
    QString records;
    // Counts the lines really written; deleted addresses are left out, so it can be lower than the
    // list's size. The total below covers every address and is only used to reserve memory.
    int count = 0;
    // One allocation for all record lines.
    qsizetype total = 0;
    for (const TAdresse *a : Session().AdrList)
        total += recordLineLength(a, valueCount);
    records.reserve(total);
    auto writeAdr = [&](const TAdresse *a) {
        if (!a || a->Deleted != 0)
            return;
        appendRecordLine(records, a, valueCount, key);
        ++count;
    };
    if (Params.Scope == u"auswahl") {
        // A row that points at no address (index -1 or past the list) has nothing to write.
        for (int row = 0; row < Session().ViewList.Count(); ++row) {
            // A view row carries the index of its address in AdrList as its object. Writing by row
            // means the "auswahl" scope follows the order of the view, while the other branch
            // follows AdrList.
            const int index = Session().ViewList.Objects(row);
            if (index >= 0 && index < Session().AdrList.Count())
                writeAdr(Session().AdrList[index]);
        }
    } else {
        for (const TAdresse *a : Session().AdrList)
            writeAdr(a);
    }

    QString out;
    out.reserve(records.size() + 4096);
    appendLine(out, MakeVersionRecord(Params.FormatVersion, count, Params.Password));
    appendLine(out, AdrTextFieldNameLine(Params.FormatVersion));
    appendLine(out, AdrTextModeKategorien);
    for (const QString &c : Params.Categories)
        appendLine(out, c);
    appendLine(out, AdrTextModeVerwaltung);
    appendList(out, Session().VerwList);
    appendLine(out, AdrTextModeFeldnamen);
    appendLine(out, Session().FieldCaptions);
    appendLine(out, AdrTextModeFilterliste);
    appendList(out, Session().FilterList);
    appendLine(out, AdrTextModeTabellen);
    appendList(out, Session().TableDefList);
    // Has to be the last header: the reader takes every line after it as a record, even one that
    // looks like a section header.
    appendLine(out, AdrTextModeDatensatz);
    out += records;
    if (RecordCount)
        *RecordCount = count;
    return out;
}

QByteArray EncodeAdrText(const QString &Text, bool Utf16LE)
{
    if (!Utf16LE)
        return QByteArrayLiteral("\xEF\xBB\xBF") + Text.toUtf8();
    // The buffer starts uninitialized because every byte is filled: two for the byte order mark FF
    // FE and two per UTF-16 unit. "A" gives the four bytes FF FE 41 00.
    QByteArray bytes(2 + Text.size() * 2, Qt::Uninitialized);
    bytes[0] = char(0xFF);
    bytes[1] = char(0xFE);
    qToLittleEndian<char16_t>(Text.utf16(), Text.size(), bytes.data() + 2);
    return bytes;
}

// The leading mark picks the encoding: UTF-8, UTF-16 little-endian or UTF-16 big-endian. Bytes
// without a mark are read as UTF-8.
QString DecodeAdrText(const QByteArray &Bytes)
{
    const auto b = reinterpret_cast<const unsigned char *>(Bytes.constData());
    const qsizetype n = Bytes.size();
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return QString::fromUtf8(Bytes.constData() + 3, n - 3);
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        const bool little = b[0] == 0xFF;
        // Whole units only: 7 bytes leave 5 after the mark, which makes 2 units, and the odd last
        // byte is dropped.
        const qsizetype units = (n - 2) / 2;
        QString s(units, Qt::Uninitialized);
        char16_t *dst = reinterpret_cast<char16_t *>(s.data());
        if (little)
            qFromLittleEndian<char16_t>(Bytes.constData() + 2, units, dst);
        else
            qFromBigEndian<char16_t>(Bytes.constData() + 2, units, dst);
        return s;
    }
    return QString::fromUtf8(Bytes);
}

// ---------------------------------------------------------------- reading

QList<QStringView> SplitAdrTextLines(QStringView Text)
{
    QList<QStringView> lines;
    lines.reserve(Text.size() / 64 + 16);
    const QChar *p = Text.data();
    const qsizetype n = Text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i].unicode();
        if (u != 0x000A && u != 0x000D)
            continue;
        lines.append(Text.mid(start, i - start));
        if (u == 0x000D && i + 1 < n && p[i + 1].unicode() == 0x000A)
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(Text.mid(start));
    return lines;
}

// Formats 2 and 1 map to record layouts 40 and 30. The result 0 marks a format whose record lines
// ReadAdrTextBody skips.
int AdrRecordVersionOf(int FormatVersion)
{
    switch (FormatVersion) {
    case 100:
    case 90:
    case 60:
    case 45:
        return FormatVersion;
    case 2:
        return 40;
    case 1:
        return 30;
    default:
        return 0;
    }
}

// Appends to the session's lists and does not clear them. FileFieldList, SortKeyField1 and the
// password must be set beforehand, because the column map, the sort keys and the value key are
// made from them once before the loop.
TAdrTextBody ReadAdrTextBody(const QList<QStringView> &Lines, int FirstLine, TDataReadmode StartMode,
                             int RecordVersion, const std::function<void(TAdresse *)> &OnRecord)
{
    TAdrTextBody body;
    TDataReadmode mode = StartMode;
    const TAdrColumnMap columns(Session().FileFieldList);
    const TAdrSortKeyMaker sortKey(Session().SortKeyField1);
    const QString key = Session().FileInfo.Password.isEmpty() ? QString() : AnsiToUnicode(Session().FileInfo.Password);

    // Sorting is off while rows are added and switched on again after the last one, so the view is
    // ordered once and not per record.
    Session().ViewList.SetSorted(false);
    Session().AdrList.SetCapacity(Session().AdrList.Count() + int(Lines.size()) - FirstLine);
    Session().ViewList.SetCapacity(Session().ViewList.Count() + int(Lines.size()) - FirstLine);
    QList<TAdresse *> unnumbered;

    for (qsizetype i = std::max(FirstLine, 0); i < Lines.size(); ++i) {
        const QStringView line = Lines[i];
        // Headers count only before the record section, so a record line beginning with "-@"
        // cannot change the mode. A repeated category header starts the category list afresh.
        if (mode != Datensatz && isSectionHeader(line, mode)) {
            if (mode == kategorien) {
                body.CategoriesSeen = true;
                body.Categories.clear();
            }
            continue;
        }
        switch (mode) {
        case kategorien:
            body.Categories.append(line.toString());
            break;
        case Verwaltung:
            Session().VerwList.Add(line.toString());
            break;
        case Tabellen:
            Session().TableDefList.Add(line.toString());
            break;
        case Filterliste:
            Session().FilterList.Add(line.toString());
            break;
        case Feldnamen:
            Session().FieldCaptions = line.toString();
            break;
        case unbekannt:
            break;
        case Datensatz: {
            if (RecordVersion == 0)
                break;
            auto *adr = new TAdresse;
            // A line without a number is numbered once every line is read, so that it cannot
            // take a number that a later line carries: here it only shows as a taken number.
            const int before = Session().HighestAdrID;
            Session().HighestAdrID = 0;
            if (!ParseDataLine(adr, line, RecordVersion, columns, key))
                body.InvalidLines.append(line.toString());
            // The parser draws from HighestAdrID when a line has no number, so a value other than
            // 0 after the call reveals that it did. The former value is put back at once, because
            // this drawn number is only provisional.
            const bool wasUnnumbered = Session().HighestAdrID != 0;
            Session().HighestAdrID = before;
            if (wasUnnumbered) {
                adr->ID = 0;
                unnumbered.append(adr);
            }
            // Runs before the sort key is made, so a change made by the callback counts for the
            // order. A record without a number in its line still has ID 0 here and is not yet in
            // AdrList.
            if (OnRecord)
                OnRecord(adr);
            const int index = Session().AdrList.Add(adr);
            Session().ViewList.AddObject(sortKey.Key(adr), index);
            if (!wasUnnumbered && adr->ID > Session().HighestAdrID)
                Session().HighestAdrID = adr->ID;
            ++body.RecordCount;
            break;
        }
        }
    }
    // By now HighestAdrID covers each number found in the lines. With one unnumbered line followed
    // by 5 and 9, the highest is 9 when the new number is taken, so it does not collide with
    // either.
    const std::vector<int> ids = TakeNewAdrIDs(unnumbered.size());
    for (qsizetype i = 0; i < unnumbered.size(); ++i)
        unnumbered[i]->ID = ids[size_t(i)];
    Session().ViewList.SetSorted(true);
    return body;
}

bool ReadAdrText(QStringView Text, TAdrTextBody &Body, const std::function<void(TAdresse *)> &OnRecord)
{
    const QList<QStringView> lines = SplitAdrTextLines(Text);
    if (lines.isEmpty())
        return false;
    // Parsing fills a copy, so a text with a bad version record returns false with the session's
    // FileInfo and lists unchanged. The clearing below starts only after the record was accepted.
    TFileVersionInfo info = Session().FileInfo;
    if (!ParseVersionRecord(lines[0].toString(), info))
        return false;
    info.Password = UnscramblePassword(info.Password);
    // Must be stored before the body is read, since ReadAdrTextBody takes the password from the
    // session.
    Session().FileInfo = info;

    const int v = StrToIntDef(AnsiToUnicode(Session().FileInfo.FileVersion), 0);
    Session().HighestAdrID = 0;
    Session().ViewList.Clear();
    Session().ViewList.ItemIndex = -1;
    Session().AdrList.Clear();
    Session().VerwList.Clear();
    Session().TableDefList.Clear();
    Session().FilterList.Clear();
    Session().FieldCaptions.clear();
    Session().FileFieldList.Clear();
    if (lines.size() > 1)
        SplitTextToList(Session().FileFieldList, lines[1].toString(), SepFields);
    Body = ReadAdrTextBody(lines, 2, v <= 44 ? Datensatz : unbekannt, AdrRecordVersionOf(v), OnRecord);
    return true;
}
