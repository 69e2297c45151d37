#include "delimited_import.h"

#include "record_batches.h"
#include "adr_record.h"
#include "tw_codepage.h"
#include "tw_memory.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <limits>

namespace {

// Characters of text a list thread takes at a time (a few hundred lines), and such stretches to a
// batch: enough that the list threads stay busy while the reading thread waits for a batch.
constexpr qsizetype ChunkChars = 64 * 1024;
constexpr qsizetype BatchChunks = 64;

} // namespace

TImportOutcome ReadDelimitedAddresses(const QString &FileName, const TDelimitedImportSettings &S, QList<TAdresse *> &Records,
                                      QString &Error, const TImportProgress &Progress, TValuesWithoutColumn *Left)
{
    // by name (helper): reads the import file its caller names
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) {
        Error = f.errorString();
        return TImportOutcome::Failed;
    }
    // Records are made on several threads at once.
    const TBulkAllocation bulk;
    TDelimitedReader reader(&f, S.Read);
    TImportAssignment assignment(S.Rows, S.Special, S.RemoveQuotes, S.Category);
    QList<TAdresse *> read;
    auto dropRead = [&read] {
        qDeleteAll(read);
        read.clear();
    };
    // The first line names the columns; it is read here.
    TDelimitedRecord first;
    qsizetype columns = std::numeric_limits<qsizetype>::max();
    const bool hasFirst = reader.Next(first);
    if (hasFirst) {
        assignment.SetHeaders(HeaderLabels(first));
        columns = HeaderItems(first).size();
    }
    // Values beyond the header's columns go nowhere; they are counted so that the user learns of
    // them. The columns a line gives a value are marked, so that only a column left out that held
    // something is named. The list threads write into these counters and marks only.
    std::atomic<qint64> leftValues{0}, leftLines{0};
    const size_t headerColumns = columns == std::numeric_limits<qsizetype>::max() ? 0 : size_t(columns);
    std::vector<std::atomic<bool>> filled(headerColumns);
    auto countLeft = [&](const TDelimitedRecord &Values) {
        for (size_t i = 0; i < headerColumns && i < size_t(Values.size()); ++i)
            if (!filled[i].load(std::memory_order_relaxed) && !TrimControls(Values.at(qsizetype(i)).Value).isEmpty())
                filled[i].store(true, std::memory_order_relaxed);
        qint64 n = 0;
        for (qsizetype i = columns; i < Values.size(); ++i)
            if (!TrimControls(Values.at(i).Value).isEmpty())
                ++n;
        if (n > 0) {
            leftValues += n;
            ++leftLines;
        }
    };
    if (hasFirst && !S.SkipFirst) {
        countLeft(first);
        read.append(assignment.Build(first, S.Now));
    }
    // This thread only finds where the records end; the list threads split stretches of whole
    // lines into values and make their records, while the next stretches are found.
    TRecordBatches<TDelimitedChunk> batches(
        read,
        [&assignment, &S, &countLeft](const TDelimitedChunk &Chunk, TAdresse **Out, qsizetype) {
            qsizetype made = 0;
            return ReadDelimitedChunk(Chunk, S.Read, [&](const TDelimitedRecord &Values) {
                countLeft(Values);
                Out[made++] = assignment.Build(Values, S.Now);
            });
        },
        BatchChunks, 1);
    while (reader.NextChunk(batches.Next(), ChunkChars)) {
        // The progress is told after each stretch: the records are made into a list of their own,
        // which nothing the progress lets happen can see.
        batches.Take(batches.Next().Records);
        if (Progress && !Progress(reader.BytesRead(), reader.Size())) {
            batches.Wait();
            dropRead();
            return TImportOutcome::Cancelled;
        }
    }
    const bool whole = batches.Finish();
    if (!reader.Error().isEmpty() || !whole) {
        // A stretch that read otherwise on its thread than here would be a fault of this
        // program: nothing is taken rather than something else than the file holds.
        Error = reader.Error().isEmpty() ? QStringLiteral("Die Importdatei konnte nicht vollständig gelesen werden: ") + FileName
                                         : reader.Error();
        dropRead();
        return TImportOutcome::Failed;
    }
    if (Progress && !Progress(reader.Size(), reader.Size())) {
        dropRead();
        return TImportOutcome::Cancelled;
    }
    Records.append(read);
    if (Left) {
        *Left = TValuesWithoutColumn{leftValues.load(), leftLines.load(), {}};
        for (const std::atomic<bool> &f : filled)
            Left->Filled.push_back(f.load());
    }
    return TImportOutcome::Done;
}

QString ValuesWithoutColumnText(const TValuesWithoutColumn &Left)
{
    if (Left.Values <= 0)
        return QString();
    const bool one = Left.Values == 1;
    return QString::number(Left.Values) + (one ? QStringLiteral(" Wert in ") : QStringLiteral(" Werte in ")) +
           QString::number(Left.Lines) + (Left.Lines == 1 ? QStringLiteral(" Zeile") : QStringLiteral(" Zeilen")) +
           (one ? QStringLiteral(" stand in keiner Spalte der Kopfzeile und wurde nicht übernommen.")
                : QStringLiteral(" standen in keiner Spalte der Kopfzeile und wurden nicht übernommen."));
}

QString NoAddressLinesText(const QString &FileName)
{
    return QStringLiteral("Die Datei \"") + FileName +
           QStringLiteral("\" enthält nur die Kopfzeile mit den Spaltennamen und keine Adressen. Es wurde nichts importiert.");
}

bool ReadDelimitedPreview(const QString &FileName, const TDelimitedOptions &Options, int MaxLines, TDelimitedRecord &Header,
                          QList<TDelimitedRecord> &Lines, QString &Error, TFoundEncoding *Found)
{
    Header.clear();
    Lines.clear();
    // by name (helper): reads the import file its caller names
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) {
        Error = f.errorString();
        return false;
    }
    TDelimitedReader reader(&f, Options);
    TDelimitedRecord r;
    if (reader.Next(r)) {
        Header = r;
        while (Lines.size() < MaxLines && reader.Next(r))
            Lines << r;
    }
    if (Found)
        *Found = reader.Found();
    Error = reader.Error();
    return Error.isEmpty();
}

QStringList HeaderItems(const TDelimitedRecord &Header, bool *EmptyLabel)
{
    // A spreadsheet saves the empty columns of a sheet as empty cells at the end of every line
    // ("Name;Vorname;Ort;;"): they name no column.
    qsizetype n = Header.size();
    while (n > 1 && !Header.at(n - 1).Quoted && Header.at(n - 1).Value.isEmpty())
        --n;
    QStringList items;
    bool empty = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QString &label = Header.at(i).Value;
        empty = empty || label.isEmpty();
        items << ImportItem(label, int(i + 1));
    }
    if (EmptyLabel)
        *EmptyLabel = empty;
    return items;
}

QStringList ImportFieldIds()
{
    return AdrFieldNamesText.split(QLatin1Char(';'));
}

QList<TAssignmentRow> AutoAssignmentRows(QStringList &Items)
{
    const QStringList ids = ImportFieldIds();
    QStringList captions, assigned;
    for (const QString &id : ids) {
        captions << GetFieldDisplayName(id, false);
        assigned << QString();
    }
    AutoAssign(Items, assigned, ids, captions);
    QList<TAssignmentRow> rows;
    for (int r = 0; r < ids.size(); ++r)
        rows << TAssignmentRow(ids.at(r), assigned.at(r));
    return rows;
}

QStringList HeaderLabels(const TDelimitedRecord &Header)
{
    QStringList labels;
    for (const TDelimitedField &f : Header)
        labels << f.Value;
    return labels;
}

QString NoRegularImportFileText(const QString &FileName)
{
    const QFileInfo fi(FileName);
    // by name (helper): what stands at the import file its caller names
    if (!fi.exists() || fi.isFile())
        return QString();
    return QStringLiteral("Die Datei \"") + FileName +
           QStringLiteral("\" ist keine gewöhnliche Datei (sondern z. B. eine Pipe, ein Gerät oder ein Ordner) und kann nicht "
                          "importiert werden.");
}

QString ImportFileProblem(const QString &FileName)
{
    // by name (helper): as above
    if (QString kind = NoRegularImportFileText(FileName); !kind.isEmpty())
        return kind;
    // by name (helper): reads the import file its caller names
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return QString(); // the reading names the reason
    const QByteArray head = f.read(ImportHeadBytes);
    if (TrimControls(QString::fromLatin1(head)).isEmpty() && f.atEnd())
        return QStringLiteral("Die Datei ist leer: ") + FileName;
    // UTF-16 holds zero bytes, marked or not.
    TTextEncoding bom;
    int bomLength = 0;
    if (TTextEncoding::DetectBOM(head, bom, bomLength) || !UnmarkedUtf16(head).isEmpty())
        return QString();
    // Text holds no zero bytes and hardly any control characters other than line ends and tabs.
    qsizetype controls = 0;
    for (const char c : head) {
        const uchar b = uchar(c);
        if (b == 0)
            return QStringLiteral("Die Datei \"") + FileName + QStringLiteral("\" ist keine Textdatei.");
        if (b < 32 && b != '\t' && b != '\r' && b != '\n')
            ++controls;
    }
    if (controls * 20 > head.size())
        return QStringLiteral("Die Datei \"") + FileName + QStringLiteral("\" ist keine Textdatei.");
    return QString();
}

bool FileHoldsVCards(const QString &FileName)
{
    // by name (helper): reads the import file its caller names
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString text = DecodeText(f.read(ImportHeadBytes));
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (!line.isEmpty())
            return line.compare(QLatin1String("BEGIN:VCARD"), Qt::CaseInsensitive) == 0;
    }
    return false;
}

QString OneColumnText(const QString &FileName)
{
    return QStringLiteral("Die Datei \"") + FileName +
           QStringLiteral("\" zerfällt in nur eine Spalte. Trennt sie die Felder durch ein anderes Trennzeichen?");
}

QChar DetectFileSeparator(const QString &FileName)
{
    // by name (helper): as above
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return QLatin1Char(';');
    return DetectSeparator(f.read(ImportHeadBytes));
}

namespace {

struct TEncodingName {
    const char *Name;
    const char *Caption;
};
// What the reader takes, and what the user reads. UTF-8 with its other lines in code page 1252
// is a file that another program added a line to.
const TEncodingName EncodingNames[] = {
    {"UTF-8", "Unicode (UTF-8)"},
    {"UTF-8+CP1252", nullptr},
    {"UTF-16LE", "Unicode (UTF-16 LE)"},
    {"UTF-16BE", "Unicode (UTF-16 BE)"},
    {"CP1252", "Westeuropäisch (Windows-1252)"},
    {"ISO-8859-15", "Westeuropäisch (ISO-8859-15)"},
    {"CP850", "Westeuropäisch (DOS 850)"},
    {"CP1250", "Mitteleuropäisch (Windows-1250)"},
    {"ISO-8859-2", "Mitteleuropäisch (ISO-8859-2)"},
    {"CP852", "Mitteleuropäisch (DOS 852)"},
    {"WINDOWS-1251", "Kyrillisch (Windows-1251)"},
    {"KOI8-R", "Kyrillisch (KOI8-R)"},
    {"ISO-8859-5", "Kyrillisch (ISO-8859-5)"},
    {"WINDOWS-1253", "Griechisch (Windows-1253)"},
    {"ISO-8859-7", "Griechisch (ISO-8859-7)"},
    {"WINDOWS-1254", "Türkisch (Windows-1254)"},
    {"WINDOWS-1257", "Baltisch (Windows-1257)"},
    {"WINDOWS-1255", "Hebräisch (Windows-1255)"},
    {"WINDOWS-1256", "Arabisch (Windows-1256)"},
    {"WINDOWS-874", "Thailändisch (Windows-874)"},
    {"SHIFT_JIS", "Japanisch (Shift_JIS)"},
    {"EUC-JP", "Japanisch (EUC-JP)"},
    {"GB18030", "Chinesisch, vereinfacht (GB18030)"},
    {"BIG5", "Chinesisch, traditionell (Big5)"},
    {"EUC-KR", "Koreanisch (EUC-KR)"},
};

} // namespace

QString EncodingCaption(const QByteArray &Name)
{
    const QByteArray name = Name.toUpper();
    if (const QByteArray fallback = MixedUtf8Fallback(name); !fallback.isEmpty())
        return QStringLiteral("Unicode (UTF-8), Zeilen ohne gültiges UTF-8 als ") + EncodingCaption(fallback);
    for (const TEncodingName &e : EncodingNames)
        if (e.Caption && name == e.Name)
            return QString::fromUtf8(e.Caption);
    return QString::fromLatin1(Name);
}

QList<TEncodingChoice> ImportEncodingChoices()
{
    QList<TEncodingChoice> r;
    for (const TEncodingName &e : EncodingNames)
        r.append({QByteArray(e.Name), EncodingCaption(e.Name)});
    return r;
}
