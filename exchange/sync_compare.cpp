/*
 * Loads a second address file, compares its data lines with the open address list and writes that
 * list back into it. The steps build on each other through TExtFile: ReadExtFile fills the lines
 * and notes how they were stored, CheckExtHeader derives columns, members and the start of the
 * data, and for a file with a password AcceptExtPassword and UnscrambleExtLines must follow before
 * anything is compared. An entry is recognised by ID and creation time; failing that, by its
 * contents with ID and time stamps left out. RewriteExtFile reuses the header lines, encoding and
 * password.
 */
#include "sync_compare.h"

#include "adr_load.h"
#include "adr_recordline.h"
#include "adr_session.h"
#include "adr_save.h"
#include "session_hooks.h"
#include "adr_textstream.h"
#include "tw_codepage.h"
#include "tw_msgdlg.h"
#include "tw_tools.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace {

const QString DataMarker = QStringLiteral("-@Mode:Datensatz");

// Makes the definitions readable for the message; the comparison itself uses the raw texts.
QString tableDefsText(const QStringList &Defs)
{
    QString s = Defs.join(QLatin1Char('\n'));
    s.replace(SepItems, QLatin1Char(','));
    s.replace(SepFields, QLatin1Char(':'));
    return s;
}

// The key of an identity: the ID in decimal and the creation time.
QString identityKey(QStringView Id, QStringView CreateTime)
{
    // The separator between the parts keeps ID 1 with time "23" apart from ID 12 with time "3".
    QString k;
    k.reserve(Id.size() + CreateTime.size() + 1);
    k += Id;
    k += SepFields;
    k += CreateTime;
    return k;
}

QStringView withoutTrailingSeps(QStringView S)
{
    // Lines that differ only in how many empty fields are written at their end count as equal.
    qsizetype n = S.size();
    while (n > 0 && S[n - 1] == SepFields)
        --n;
    return S.left(n);
}

// Field Col (1-based) of a line as a view; empty when absent.
QStringView fieldView(QStringView Line, int Col)
{
    if (Col < 1)
        return QStringView();
    // Walks over Col - 1 separators without splitting the line: with "|" as separator, field 3 of
    // "7|x|y" starts at position 4. The result points into Line, which must outlive it.
    qsizetype start = 0;
    for (int i = 1; i < Col; ++i) {
        const qsizetype p = Line.indexOf(SepFields, start);
        if (p < 0)
            return QStringView();
        start = p + 1;
    }
    const qsizetype e = Line.indexOf(SepFields, start);
    return Line.mid(start, e < 0 ? Line.size() - start : e - start);
}

} // namespace

// ---------------------------------------------------------------- lines and entries

TSyncColumns SyncColumnsOf(const QStringList &ExtFieldNames)
{
    // Columns count from 1, so 0 can stand for a name that is absent; fieldView returns an empty
    // field for it. If a name occurs twice, the first column counts.
    auto col = [&](const char *Name) {
        const QString n = QString::fromLatin1(Name);
        for (int i = 0; i < ExtFieldNames.size(); ++i)
            if (ExtFieldNames[i].compare(n, Qt::CaseInsensitive) == 0)
                return i + 1;
        return 0;
    };
    TSyncColumns c;
    c.CreateTime = col("CREATETIME");
    c.LastTime = col("LASTTIME");
    c.NextRemind = col("NEXTREMIND");
    c.Name = col("NAME");
    c.Vorname = col("VORNAME");
    return c;
}

QString ExtLineField(QStringView Line, int Col)
{
    return fieldView(Line, Col).toString();
}

std::optional<int> ExtLineID(QStringView Line)
{
    // A line without any separator is taken as an ID as a whole. "12a" gives 0 with one default
    // and 1 with the other and is refused; "0" gives 0 both times and is a valid ID.
    const qsizetype e = Line.indexOf(SepFields);
    const QString s = Line.left(e < 0 ? Line.size() : e).toString();
    // Two different defaults tell a number from anything else without an exception.
    const int a = StrToIntDef(s, 0);
    if (a != StrToIntDef(s, 1))
        return std::nullopt;
    return a;
}

QString NeutralisedLine(QStringView Line, const TSyncColumns &Cols)
{
    // The ID becomes "0" and both time stamps become empty, so equal contents give equal text
    // whatever their origin. With "|" as separator and the stamps in columns 2 and 3,
    // "17|c|l|Abel||" becomes "0|||Abel".
    const QList<QStringView> f = Line.split(SepFields);
    auto value = [&](qsizetype i) -> QStringView {
        if (i == 0)
            return u"0";
        if (i + 1 == Cols.CreateTime || i + 1 == Cols.LastTime)
            return QStringView();
        return f[i];
    };
    // Trimming looks at the replaced values, so a time stamp in the last column drops out too. The
    // first field always stays.
    qsizetype last = f.size();
    while (last > 1 && value(last - 1).isEmpty())
        --last;
    QString out;
    out.reserve(Line.size());
    for (qsizetype i = 0; i < last; ++i) {
        if (i > 0)
            out += SepFields;
        out += value(i);
    }
    return out;
}

namespace {

// Appends the compare line of an address to Out (no line break).
void appendCompareLine(QString &Out, const TAdresse *Adr, const TExtFile &Ext)
{
    // A column without a matching address member still gets its separator, so that all later
    // fields keep their position. A separator inside a value would shift them as well, hence the
    // detour through RecordLineValue.
    Out += QString::number(Adr->ID);
    for (const int m : Ext.DataMembers) {
        Out += SepFields;
        if (m != NoAdrField) {
            const QStringView v = Adr->View(m);
            if (v.contains(SepFields))
                Out += RecordLineValue(v.toString());
            else
                Out += v;
        }
    }
}

} // namespace

QString ExtCompareLine(const TAdresse *Adr, const TExtFile &Ext)
{
    // Adds up the lengths first so that the line is allocated once. The sum is only a reservation;
    // the text is right even if it is too small.
    qsizetype size = 12;
    for (const int m : Ext.DataMembers)
        size += 1 + (m != NoAdrField ? Adr->View(m).size() : 0);
    QString line;
    line.reserve(size);
    appendCompareLine(line, Adr, Ext);
    return line;
}

QString ExtLineFromAdr(const TAdresse *Adr, const TExtFile &Ext, QStringView Original)
{
    // The ID is taken from the original line as text, not from the address. A line whose ID is no
    // number therefore stays recognisable as such for ExtLineID after it has been unscrambled.
    const QString plain = ExtCompareLine(Adr, Ext);
    const qsizetype sep = plain.indexOf(SepFields);
    const qsizetype ownSep = Original.indexOf(SepFields);
    return Original.left(ownSep < 0 ? Original.size() : ownSep).toString() + (sep < 0 ? QString() : plain.mid(sep));
}

bool SameSyncLine(QStringView A, QStringView B)
{
    return withoutTrailingSeps(A) == withoutTrailingSeps(B);
}

QString SyncEntryText(const QString &Name, const QString &Vorname)
{
    return Vorname.isEmpty() ? Name : Name + QStringLiteral(", ") + Vorname;
}

QString ExtLineEntryText(const TExtFile &Ext, int LineIndex)
{
    const QString &line = Ext.ExtLines.at(LineIndex);
    return SyncEntryText(ExtLineField(line, Ext.Cols.Name), ExtLineField(line, Ext.Cols.Vorname));
}

QString AdrEntryText(const TAdresse *Adr)
{
    return SyncEntryText(Adr->Name, Adr->Vorname);
}

QList<int> ExtDataLineIndexes(const TExtFile &Ext)
{
    QList<int> r;
    // The results are indexes into ExtLines, not running numbers of the data lines. ExtDataStart
    // must have been set by CheckExtHeader.
    for (int i = Ext.ExtDataStart; i < Ext.ExtLines.size(); ++i)
        if (!Ext.ExtLines[i].isEmpty())
            r.append(i);
    return r;
}

// ---------------------------------------------------------------- reading and checking

QStringList ExtractTableDefs(const QStringList &Lines)
{
    QStringList dest;
    // The first two lines are the version record and the field names, so the search begins after
    // them. Without the marker i ends up behind the last line and the result is empty.
    qsizetype i = 2;
    while (i < Lines.size() && Lines[i] != QLatin1String("-@Mode:Tabellen"))
        ++i;
    for (++i; i < Lines.size(); ++i) {
        if (Lines[i].startsWith(QLatin1String("-@Mode:")))
            break;
        dest.append(Lines[i]);
    }
    return dest;
}

bool ReadExtFile(const QString &FileName, const QStringList &OpenTableDefs, TExtFile &Ext, QString &Message)
{
    // Everything from an earlier file is dropped, the password included, so the later steps have
    // to be run again.
    Ext = TExtFile();
    Ext.FileName = FileName;
    Message.clear();
    const QFileInfo fi(FileName);
    // by name (helper): reads the file its caller names for the synchronisation
    if (!fi.isFile()) {
        Message = QStringLiteral("Datei ") + FileName + QStringLiteral(" nicht gefunden!");
        return false;
    }
    // The extension decides how the file is read here and also how RewriteExtFile writes it.
    Ext.Container = LowerFileExt(FileName) == QLatin1String(".qlmap");
    QString text;
    if (!Ext.Container) {
        // by name (helper): as above
        Ext.ExtIsUTF16File = LoadTextFileDetectBOM(text, FileName);
        // How the bytes were stored, for writing them back the same way.
        // by name (helper): as above
        QFile f(FileName);
        QByteArray bytes;
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
        // The order matters: a file with a UTF-8 byte-order mark is valid UTF-8 too, so the mark
        // has to be tested first. Plain ASCII counts as UTF-8, and what fits nothing else is taken
        // as 8-bit text.
        if (Ext.ExtIsUTF16File)
            Ext.Encoding = TExtTextEncoding::Utf16LE;
        else if (bytes.startsWith("\xEF\xBB\xBF"))
            Ext.Encoding = TExtTextEncoding::Utf8Bom;
        else if (IsValidUTF8(bytes))
            Ext.Encoding = TExtTextEncoding::Utf8;
        else
            Ext.Encoding = TExtTextEncoding::Ansi;
        // A single "\r\n" is enough to choose it for the whole file, so mixed line breaks become
        // uniform on rewriting. A file without any "\n" gets "\r\n" as well.
        Ext.LineBreak = bytes.contains("\r\n") || !bytes.contains('\n') ? QStringLiteral("\r\n") : QStringLiteral("\n");
    } else {
        QString containerPw;
        // by name (helper): as above
        switch (ReadAdrContainerText(FileName, text, containerPw)) {
        case TContainerRead::PasswordCancelled:
        case TContainerRead::WrongPassword:
            Message = QStringLiteral("Keine oder falsche Eingabe eines Pasworts.");
            return false;
        case TContainerRead::Damaged:
        case TContainerRead::NotAddressFile:
            Message = QStringLiteral("Die Adressendatei ") + FileName + QStringLiteral(" konnte nicht geladen werden.");
            return false;
        default:
            break;
        }
    }
    // Copied into strings, because the views point into the local text.
    for (const QStringView l : SplitAdrTextLines(text))
        Ext.ExtLines.append(l.toString());
    // Both files must define their tables identically, down to order and spelling. This is checked
    // for containers only; for other files ExtTableDefs stays empty.
    if (Ext.Container) {
        Ext.ExtTableDefs = ExtractTableDefs(Ext.ExtLines);
        if (OpenTableDefs.join(QLatin1Char('\n')) != Ext.ExtTableDefs.join(QLatin1Char('\n'))) {
            Message = QStringLiteral("Die Feld-Definitionen für die tabellarischen Listen unterscheiden sich, ein Abgleich "
                                     "ist daher nicht möglich.") +
                      LineBreaks(2) +
                      QStringLiteral("Bringen Sie die Definitionen in beiden Dateien auf einen einheitlichen Stand und "
                                     "starten dann den Abgleichvorgang erneut.") +
                      LineBreaks(2) + QStringLiteral("Definition aktuelle Datei: ") + QLatin1Char('\n') +
                      tableDefsText(OpenTableDefs) + QLatin1Char('\n') + QStringLiteral("Definition externe Datei :") +
                      QLatin1Char('\n') + tableDefsText(Ext.ExtTableDefs);
            return false;
        }
    }
    return true;
}

TExtHeader CheckExtHeader(TExtFile &Ext, QString &Message)
{
    Message.clear();
    bool isRecord = false;
    if (!Ext.ExtLines.isEmpty()) {
        // A version record that cannot be parsed is reported like any other file that is no
        // address file; the exception does not leave this method.
        try {
            // The other file's saved count is not checked here: it is not the open file's.
            int recordCount = 0;
            isRecord = ParseVersionRecord(Ext.ExtLines.first(), Ext.ExtVersionInfo, recordCount);
        } catch (const Exception &) {
            isRecord = false;
        }
    }
    const QString versionText = AnsiToUnicode(Ext.ExtVersionInfo.FileVersion);
    const int version = StrToIntDef(versionText, 0);
    // A format version that is no number is no address file either.
    if (!isRecord || version != StrToIntDef(versionText, 1)) {
        Message = QStringLiteral("Die Datei ist anscheinend keine Adressendatei!");
        return TExtHeader::NoAddressFile;
    }
    // The lowest format version accepted is 45.
    if (version <= 44) {
        Message = QStringLiteral("Bei der externen Datei handelt es sich um eine frühere Dateiversion, die nicht "
                                 "abgeglichen werden kann! Öffnen Sie die Datei zunächst in Quillmap um Sie in eine "
                                 "aktuelle Dateifassung umzuwandeln.");
        return TExtHeader::OldVersion;
    }
    // Names are stored in upper case, which ParseExtLine relies on when it looks for "ID". An
    // absent or empty second line leaves no field names at all.
    Ext.ExtFieldNames.clear();
    if (Ext.ExtLines.size() > 1 && !Ext.ExtLines[1].isEmpty())
        for (const QString &n : Ext.ExtLines[1].split(SepFields))
            Ext.ExtFieldNames.append(n.toUpper());
    // Without the leading ID column. DataMembers has the same order and length, so DataMembers[0]
    // belongs to column 2 of a line; NoAdrField marks a column that has no address member here.
    Ext.ExtDataFields = Ext.ExtFieldNames.mid(1);
    Ext.DataMembers.clear();
    for (const QString &n : std::as_const(Ext.ExtDataFields))
        Ext.DataMembers.push_back(AdrFieldIndexOf(n));
    // Without the marker the start lies behind the last line and the file counts as having no data
    // lines.
    const qsizetype marker = Ext.ExtLines.indexOf(DataMarker);
    Ext.ExtDataStart = marker < 0 ? int(Ext.ExtLines.size()) : int(marker) + 1;
    Ext.Cols = SyncColumnsOf(Ext.ExtFieldNames);
    return TExtHeader::Ok;
}

bool ExtHasPassword(const TExtFile &Ext)
{
    return !Ext.ExtVersionInfo.Password.isEmpty();
}

bool AcceptExtPassword(TExtFile &Ext, const QString &Entry)
{
    // Compared as 8-bit text, the form in which the password is stored. An empty entry is always
    // refused. The accepted password is kept, because the rewrite scrambles the lines with it
    // again.
    const QByteArray plain = UnscramblePassword(Ext.ExtVersionInfo.Password);
    if (Entry.isEmpty() || UnicodeToAnsi(Entry) != plain)
        return false;
    Ext.Password = AnsiToUnicode(plain);
    return true;
}

void UnscrambleExtLines(TExtFile &Ext)
{
    // Replaces each data line by its plain form at the same index. To be run once: a second run
    // would treat plain values as scrambled ones. Columns without an address member come out
    // empty.
    for (const int i : ExtDataLineIndexes(Ext)) {
        QString &line = Ext.ExtLines[i];
        TAdresse adr;
        ParseExtLine(&adr, line, Ext.Password, Ext);
        line = ExtLineFromAdr(&adr, Ext, line);
    }
}

// ---------------------------------------------------------------- the comparisons

namespace {

// The value of a data field of the compare line (a U+0001 inside becomes a blank there).
QString compareValue(const TAdresse *Adr, int M)
{
    // Must give the same text as appendCompareLine for the same member; otherwise equal contents
    // would land in different buckets and never be compared.
    if (M == NoAdrField)
        return QString();
    const QString v = Adr->Value(M);
    return v.contains(SepFields) ? RecordLineValue(v) : v;
}

// Equal contents are narrowed down first by one field that neutralising keeps: only lines and
// addresses that agree in it are neutralised and compared whole. 0: no such field.
int bucketColumn(const TExtFile &Ext)
{
    // Starts at column 2, because neutralising replaces the ID. With the fields ID, CREATETIME,
    // LASTTIME and NAME the result is 4.
    for (int c = 2; c <= int(Ext.ExtFieldNames.size()); ++c)
        if (c != Ext.Cols.CreateTime && c != Ext.Cols.LastTime)
            return c;
    return 0;
}

QString adrBucket(const TAdresse *Adr, const TExtFile &Ext, int Col)
{
    return Col >= 2 ? compareValue(Adr, Ext.DataMembers[size_t(Col - 2)]) : QString();
}

// The data line equals the address's compare line, field SkipCol aside, trailing empty fields
// not counted; without building the compare line.
bool sameAsAdr(QStringView Line, const TAdresse *Adr, const TExtFile &Ext, int SkipCol)
{
    const QList<QStringView> f = Line.split(SepFields);
    const QString id = QString::number(Adr->ID);
    // Runs to the longer of the two sides, a field beyond the end counting as empty. A line cut
    // short after its last filled field thus equals the full one.
    const qsizetype n = std::max<qsizetype>(f.size(), qsizetype(Ext.DataMembers.size()) + 1);
    for (qsizetype i = 0; i < n; ++i) {
        // Columns count from 1 here, so SkipCol 0 skips nothing.
        if (i + 1 == SkipCol)
            continue;
        const QStringView lineValue = i < f.size() ? f[i] : QStringView();
        if (i == 0) {
            // Compared as text: "007" is not the same as ID 7.
            if (lineValue != id)
                return false;
            continue;
        }
        const int m = size_t(i - 1) < Ext.DataMembers.size() ? Ext.DataMembers[size_t(i - 1)] : NoAdrField;
        if (m == NoAdrField) {
            if (!lineValue.isEmpty())
                return false;
            continue;
        }
        const QStringView v = Adr->View(m);
        if (v.contains(SepFields) ? lineValue != RecordLineValue(v.toString()) : lineValue != v)
            return false;
    }
    return true;
}

} // namespace

std::optional<QList<int>> FindNewExtLines(const TExtFile &Ext, const TAdrList &List,
                                          const std::function<bool(int Done)> &Step)
{
    // Two rounds: first every line whose ID and creation time belong to a live address is ruled
    // out, then the remaining ones whose contents already exist. The costly comparison of contents
    // is thus limited to the few lines without a known identity.
    QSet<QString> identities;
    identities.reserve(List.Count());
    for (const TAdresse *a : List)
        if (a->Deleted == 0)
            identities.insert(identityKey(QString::number(a->ID), a->CreateTime.view()));
    // Lines without identity, in file order.
    QList<int> candidates;
    int done = 0;
    for (const int i : ExtDataLineIndexes(Ext)) {
        // Step receives the number of lines already handled, 0 before the first. When it returns
        // false the search ends without a result, which differs from an empty list, that is,
        // nothing new.
        if (Step && !Step(done))
            return std::nullopt;
        ++done;
        const QString &line = Ext.ExtLines[i];
        const std::optional<int> id = ExtLineID(line);
        // A line whose ID is no number cannot have an identity and goes on to the comparison of
        // contents. The ID is formatted anew from the number, so leading zeros make no difference
        // here.
        if (!id || !identities.contains(identityKey(QString::number(*id), fieldView(line, Ext.Cols.CreateTime))))
            candidates.append(i);
    }
    if (candidates.isEmpty())
        return candidates;
    // Their contents against every address, deleted ones included.
    const int bc = bucketColumn(Ext);
    // Full compare lines are built only for addresses that share a bucket value with some
    // candidate. Without a bucket column every address is taken.
    QSet<QString> keys;
    for (const int i : std::as_const(candidates))
        keys.insert(fieldView(Ext.ExtLines[i], bc).toString());
    // As deleted addresses take part, an entry deleted here is not offered as new again while its
    // contents are unchanged.
    QSet<QString> contents;
    for (const TAdresse *a : List)
        if (bc == 0 || keys.contains(adrBucket(a, Ext, bc)))
            contents.insert(NeutralisedLine(ExtCompareLine(a, Ext), Ext.Cols));
    QList<int> result;
    for (const int i : std::as_const(candidates))
        if (!contents.contains(NeutralisedLine(Ext.ExtLines[i], Ext.Cols)))
            result.append(i);
    return result;
}

QList<int> FindAdrsWithoutCounterpart(const TExtFile &Ext, const TAdrList &List)
{
    // The mirror image of FindNewExtLines: the file's lines supply identities and contents, and
    // live addresses are looked up in them. The results are indexes into List, the form in which
    // TSyncChoices names the addresses to delete.
    const QList<int> data = ExtDataLineIndexes(Ext);
    QSet<QString> identities;
    identities.reserve(data.size());
    for (const int i : data) {
        const QString &line = Ext.ExtLines[i];
        identities.insert(identityKey(fieldView(line, 1), fieldView(line, Ext.Cols.CreateTime)));
    }
    QList<int> candidates;
    for (int k = 0; k < List.Count(); ++k) {
        const TAdresse *a = List[k];
        if (a->Deleted == 0 && !identities.contains(identityKey(QString::number(a->ID), a->CreateTime.view())))
            candidates.append(k);
    }
    if (candidates.isEmpty())
        return candidates;
    const int bc = bucketColumn(Ext);
    // Bucket values of the candidate addresses; only data lines with one of these values are
    // neutralised below.
    QSet<QString> keys;
    for (const int k : std::as_const(candidates))
        keys.insert(adrBucket(List[k], Ext, bc));
    QSet<QString> contents;
    for (const int i : data)
        if (bc == 0 || keys.contains(fieldView(Ext.ExtLines[i], bc).toString()))
            contents.insert(NeutralisedLine(Ext.ExtLines[i], Ext.Cols));
    QList<int> result;
    for (const int k : std::as_const(candidates))
        if (!contents.contains(NeutralisedLine(ExtCompareLine(List[k], Ext), Ext.Cols)))
            result.append(k);
    return result;
}

QList<TChangedPair> FindChangedPairs(const TExtFile &Ext, const TAdrList &List)
{
    // The first live address of each ID, found once (the list's own look-up rebuilds its index
    // on every miss, and the other file's new addresses are all misses).
    QHash<int, int> firstLive;
    firstLive.reserve(List.Count());
    for (int k = 0; k < List.Count(); ++k)
        if (List[k]->Deleted == 0 && !firstLive.contains(List[k]->ID))
            firstLive.insert(List[k]->ID, k);
    QList<TChangedPair> result;
    for (const int i : ExtDataLineIndexes(Ext)) {
        const QString &line = Ext.ExtLines[i];
        const std::optional<int> id = ExtLineID(line);
        if (!id)
            continue;
        const auto found = firstLive.constFind(*id);
        if (found == firstLive.cend())
            continue;
        const int k = found.value();
        const TAdresse *a = List[k];
        // The same ID with another creation time is a different entry, not a changed one.
        // FindNewExtLines and FindAdrsWithoutCounterpart deal with such entries.
        if (a->CreateTime != fieldView(line, Ext.Cols.CreateTime))
            continue;
        // Without a skipped column: equal in every field, so there is nothing to decide.
        if (sameAsAdr(line, a, Ext, 0))
            continue;
        // A different follow-up date alone is no change.
        if (Ext.Cols.NextRemind > 0 && a->NextRemind != fieldView(line, Ext.Cols.NextRemind) &&
            sameAsAdr(line, a, Ext, Ext.Cols.NextRemind))
            continue;
        TChangedPair p;
        p.Line = i;
        p.AdrIndex = k;
        // The stamps begin with year, month and day, so comparing them as text compares their age.
        // With "20240102" here and "20240315" in the line c is negative and the other file's
        // version counts. On equal stamps the longer line wins, and on equal length the address
        // here.
        const int c = a->LastTime.view().compare(fieldView(line, Ext.Cols.LastTime));
        p.ExtValid = c < 0 || (c == 0 && line.size() > ExtCompareLine(a, Ext).size());
        result.append(p);
    }
    return result;
}

// ---------------------------------------------------------------- records and rewrite

bool ParseExtLine(TAdresse *Adr, const QString &Line, const QString &Password, const TExtFile &Ext)
{
    const QList<QStringView> f = QStringView(Line).split(SepFields);
    bool ok = true;
    for (int i = 0; i < Ext.ExtFieldNames.size(); ++i) {
        const QString &name = Ext.ExtFieldNames[i];
        // Fields absent at the end of the line are set to empty, not skipped. When an existing
        // address is overwritten, its old values must not remain there.
        const QString value = i < f.size() ? f[i].toString() : QString();
        if (name == QLatin1String("ID")) {
            // An ID that is no number leaves the address's ID as it was and makes the result
            // false, but the other fields are still filled. The ID is never unscrambled, as
            // ScrambledAdrLine writes it in plain form.
            if (const std::optional<int> id = ExtLineID(value))
                Adr->ID = *id;
            else
                ok = false;
            continue;
        }
        SetAdrFieldValue(name, Password.isEmpty() ? value : UnscrambleWithKey(value, Password), Adr);
    }
    return ok;
}

QString ScrambledAdrLine(const TAdresse *Adr, const QString &Password, const TExtFile &Ext)
{
    // The counterpart of ParseExtLine with a password: plain ID, then each value scrambled by
    // itself, so that the separators stay readable and the line can be split first.
    QString line = QString::number(Adr->ID);
    for (const int m : Ext.DataMembers) {
        line += SepFields;
        if (m != NoAdrField)
            line += ScrambleWithKey(RecordLineValue(Adr->Value(m)), Password);
    }
    return line;
}

QByteArray ExtQvbBytes(const TExtFile &Ext, const TAdrList &List)
{
    // Everything up to and including the data marker is taken over from the file as read. If it
    // had no marker, the header is the whole file and the marker is added at its end.
    QStringList header = Ext.ExtLines.mid(0, Ext.ExtDataStart);
    if (!header.contains(DataMarker))
        header.append(DataMarker);
    // Counts exactly the addresses written below; both loops must skip the same ones, or the
    // record count will not match.
    int written = 0;
    for (const TAdresse *a : List)
        written += a->Deleted == 0 ? 1 : 0;
    // The loader checks the record count of the version record against the lines it reads.
    if (!header.isEmpty())
        ReplaceSepField(SepFields, header[0], QString::number(written), 6);
    const bool utf16 = Ext.Encoding == TExtTextEncoding::Utf16LE;
    // The line break found on reading applies to the 8-bit and UTF-8 forms; UTF-16 text is built
    // with "\n" and handed to EncodeAdrText.
    const QString br = utf16 ? QStringLiteral("\n") : Ext.LineBreak;
    // One text, grown once: a large file would otherwise be copied line by line.
    QString text;
    text.reserve(qsizetype(List.Count()) * 256);
    for (const QString &h : std::as_const(header)) {
        text += h;
        text += br;
    }
    for (const TAdresse *a : List) {
        if (a->Deleted != 0)
            continue;
        // A file that had a password gets its values scrambled with the same one again, so it
        // opens as before.
        if (Ext.Password.isEmpty())
            appendCompareLine(text, a, Ext);
        else
            text += ScrambledAdrLine(a, Ext.Password, Ext);
        text += br;
    }
    switch (Ext.Encoding) {
    case TExtTextEncoding::Utf16LE:
        // No line break after the last line.
        text.chop(br.size());
        return EncodeAdrText(text, true);
    case TExtTextEncoding::Utf8Bom:
        return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
    case TExtTextEncoding::Utf8:
        return text.toUtf8();
    case TExtTextEncoding::Ansi: {
        // An address with a character that the 8-bit code page lacks would lose it: the file is
        // then written as UTF-8 with byte-order mark, which the loader reads as well.
        const QByteArray ansi = UnicodeToAnsi(text);
        // Converting back and comparing shows whether any character was lost.
        if (AnsiToUnicode(ansi) == text)
            return ansi;
        return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
    }
    }
    return QByteArray();
}

QString ExtRewriteFailedText(const QString &Reason)
{
    return QStringLiteral("Funktion externe Aktualisierung evtl. fehlgeschlagen, Fehler ") + QStringLiteral("\r\r") + Reason;
}

bool RewriteExtFile(const TExtFile &Ext)
{
    // A container goes through the ordinary saving of address files, so the header lines, encoding
    // and line break kept in Ext are not used for it.
    if (Ext.Container)
        // by name (user-named): the file the user chose to synchronise with
        return SaveAdrFile(QStringLiteral("all"), Ext.FileName, false, QStringLiteral("100"));
    QString error;
    QByteArray bytes;
    try {
        // The whole content is built before the file is touched, so an exception here leaves the
        // other file as it was.
        bytes = ExtQvbBytes(Ext, Session().AdrList);
    } catch (const Exception &e) {
        ShowMsg(ExtRewriteFailedText(e.Message()));
        return false;
    }
    // by name (user-named): as above
    if (SaveReservedTextFile(Ext.FileName, bytes, error)) {
        // Written; what the system did not confirm is said.
        if (!error.isEmpty())
            ShowMsg(error);
        return true;
    }
    if (!error.isEmpty())
        ShowMsg(ExtRewriteFailedText(error));
    return false;
}
