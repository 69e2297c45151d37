#include "delimited_reader.h"

#include "qlm_error.h"
#include "tw_codepage.h"
#include "tw_codepage_stream.h"
#include "tw_fileidentity.h"
#include "tw_textdecoder.h"

#include <QBuffer>
#include <QFileDevice>
#include <QByteArrayView>
#include <QIODevice>
#include <QLocale>

#include <algorithm>
#include <cstring>
#include <mutex>


namespace {

constexpr qint64 BlockSize = qint64(1) << 20;

const QChar Quote(u'"');
const QChar CR(u'\r');
const QChar LF(u'\n');

bool blankOrControl(QChar c)
{
    return c.unicode() <= 32;
}

// Where in Block a stretch without a line end grows beyond Longest bytes, with Run bytes of it
// before the block (updated to those at its end); -1 when none does.
qsizetype stretchTooLong(QByteArrayView Block, qint64 &Run, qint64 Longest)
{
    const char *p = Block.data();
    const char *end = p + Block.size();
    // The next line feed and carriage return, each looked for again only once passed.
    const char *lf = nullptr, *cr = nullptr;
    auto next = [end](const char *From, char C, const char *Found) {
        if (Found && Found >= From)
            return Found;
        const void *at = std::memchr(From, C, size_t(end - From));
        return at ? static_cast<const char *>(at) : end;
    };
    while (p < end) {
        lf = next(p, '\n', lf);
        cr = next(p, '\r', cr);
        const char *lineEnd = std::min(lf, cr);
        if (Run + (lineEnd - p) > Longest)
            return (p - Block.data()) + qsizetype(Longest - Run) + 1;
        if (lineEnd == end) {
            Run += end - p;
            break;
        }
        Run = 0;
        p = lineEnd + 1;
    }
    return -1;
}

// Where the last UTF-8 sequence of Block begins when the end of Block cuts it short; the size of
// Block otherwise.
qsizetype wholeSequencesEnd(QByteArrayView Block)
{
    for (int back = 1; back <= 3 && back <= Block.size(); ++back) {
        const uchar b = uchar(Block.at(Block.size() - back));
        if ((b & 0xC0) == 0x80)
            continue;
        if (b >= 0xC0) {
            const int need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            if (need > back)
                return Block.size() - back;
        }
        break;
    }
    return Block.size();
}

// Whether the bytes of Device from its start are valid UTF-8, read block by block; a sequence
// cut by the end of a block is carried into the next one. Only as far as a reading can come: a
// stretch of more than Longest bytes without a line end is a record too long for the reader,
// which stops in it, so nothing after it is ever decoded (a file of one long line is refused
// after a few megabytes have been looked at, not its whole size).
bool deviceIsUtf8(QIODevice *Device, qint64 Longest)
{
    QByteArray carry;
    qint64 run = 0;
    for (;;) {
        QByteArray block = Device->read(BlockSize);
        if (block.isEmpty())
            return carry.isEmpty();
        const qsizetype tooLong = stretchTooLong(block, run, Longest);
        if (tooLong >= 0)
            block.truncate(tooLong);
        if (!carry.isEmpty())
            block.prepend(carry);
        const qsizetype cut = wholeSequencesEnd(block);
        if (!QByteArrayView(block.constData(), cut).isValidUtf8())
            return false;
        // The reading stops inside the long stretch: a sequence cut there is whole in the file.
        if (tooLong >= 0)
            return true;
        carry = block.mid(cut);
    }
}

// A file's name and version, and how far a reading of it can come: the finding of its encoding
// is taken again only for all three the same.
struct TFileStamp {
    QString Path;
    std::optional<TFileIdentity> Identity;
    qint64 Longest = 0;
    bool Valid() const { return Identity.has_value(); }
    bool operator==(const TFileStamp &O) const
    {
        return Valid() && Path == O.Path && Identity == O.Identity && Longest == O.Longest;
    }
};

TFileStamp fileStampOf(QIODevice *Device, qint64 Longest)
{
    TFileStamp s;
    s.Longest = Longest;
    if (const auto *file = qobject_cast<QFileDevice *>(Device)) {
        s.Identity = FileIdentityOfHandle(file->handle());
        s.Path = file->fileName();
    }
    return s;
}

std::mutex g_detectedLock;
TFileStamp g_detectedStamp;
TFoundEncoding g_detected;

bool lastDetected(const TFileStamp &Stamp, TFoundEncoding &Found)
{
    const std::lock_guard<std::mutex> hold(g_detectedLock);
    if (!(g_detectedStamp == Stamp))
        return false;
    Found = g_detected;
    return true;
}

void rememberDetected(const TFileStamp &Stamp, const TFoundEncoding &Found)
{
    const std::lock_guard<std::mutex> hold(g_detectedLock);
    g_detectedStamp = Stamp;
    g_detected = Found;
}

} // namespace

QString TDelimitedField::Raw() const
{
    if (!Quoted)
        return Value;
    QString r = Value;
    r.replace(Quote, QStringLiteral("\"\""));
    return Quote + r + Quote;
}

QString TrimControls(const QString &S)
{
    qsizetype b = 0, e = S.size();
    while (b < e && blankOrControl(S.at(b)))
        ++b;
    while (e > b && blankOrControl(S.at(e - 1)))
        --e;
    return (b == 0 && e == S.size()) ? S : S.mid(b, e - b);
}

QString SoftBreakRemoved(const QString &Value)
{
    static const QLatin1String marker("/sb");
    QString out;
    qsizetype from = 0;
    for (qsizetype at = Value.indexOf(marker); at >= 0; at = Value.indexOf(marker, at + 1)) {
        const qsizetype after = at + marker.size();
        if (after < Value.size()) {
            const QChar c = Value.at(after);
            if (c.isLetterOrNumber() || c == QLatin1Char('_'))
                continue; // "/sbahn": a word goes on
        }
        // The word the marker ends: a web address, a path or an e-mail address keeps it.
        qsizetype b = at, e = after;
        while (b > 0 && !blankOrControl(Value.at(b - 1)))
            --b;
        while (e < Value.size() && !blankOrControl(Value.at(e)))
            ++e;
        const QStringView word = QStringView(Value).mid(b, e - b);
        if (word.contains(QLatin1String("://")) || word.contains(QLatin1Char('@')) || word.contains(QLatin1String("www.")) ||
            word.contains(QLatin1Char('\\')) || word.startsWith(QLatin1Char('/')) || word.startsWith(QLatin1Char('~')) ||
            word.startsWith(QLatin1String("./")))
            continue;
        out += QStringView(Value).mid(from, at - from);
        from = after;
    }
    if (from == 0)
        return Value;
    out += QStringView(Value).mid(from);
    return out;
}

QChar ExcelSepLine(QStringView Text)
{
    if (Text.size() < 5 || !Text.startsWith(QLatin1String("sep="), Qt::CaseInsensitive))
        return QChar();
    const QChar sep = Text.at(4);
    if (sep == CR || sep == LF || (Text.size() > 5 && Text.at(5) != CR && Text.at(5) != LF))
        return QChar();
    return sep;
}

QChar DetectSeparator(const QByteArray &Head)
{
    QString text = DecodeText(Head);
    const QChar named = ExcelSepLine(text);
    if (named == QLatin1Char(';') || named == QLatin1Char(',') || named == QLatin1Char('\t'))
        return named;
    if (!named.isNull())
        text.remove(0, 5);
    QChar best = QLatin1Char(';');
    int bestLines = -1;
    qsizetype bestFields = 1;
    for (const char c : {';', ',', '\t'}) {
        TDelimitedOptions o;
        o.Sep = QLatin1Char(c);
        o.MaxRecordChars = qsizetype(1) << 16;
        TDelimitedReader reader(text, o);
        QList<TDelimitedRecord> records;
        TDelimitedRecord r;
        while (records.size() <= 21 && reader.Next(r))
            records << r;
        // The last line may be cut short by the end of the head.
        if (records.size() > 2)
            records.removeLast();
        if (records.isEmpty())
            continue;
        auto fields = [](const TDelimitedRecord &R) {
            qsizetype n = R.size();
            if (n > 1 && !R.last().Quoted && R.last().Value.isEmpty())
                --n; // a separator that ends the line
            return n;
        };
        const qsizetype n = fields(records.first());
        if (n < 2)
            continue;
        int same = 0;
        for (qsizetype i = 1; i < records.size() && i <= 20; ++i)
            same += fields(records.at(i)) == n ? 1 : 0;
        if (same > bestLines || (same == bestLines && n > bestFields)) {
            best = QLatin1Char(c);
            bestLines = same;
            bestFields = n;
        }
    }
    return best;
}

QString RecordTooLongText(qint64 Line, qsizetype MaxChars)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    return QStringLiteral("Zeile ") + QString::number(Line) + QStringLiteral(" der Importdatei ist zu lang: ein Datensatz darf höchstens ") +
           german.toString(qlonglong(MaxChars)) +
           QStringLiteral(" Zeichen umfassen.\r\rMeist fehlt in dieser Zeile ein schließendes Anführungszeichen, oder die Datei "
                          "ist keine Textdatei mit einer Adresse je Zeile. Es wurde keine Adresse importiert.");
}

TDelimitedReader::TDelimitedReader(QIODevice *Device, const TDelimitedOptions &Options) : m_device(Device), m_opt(Options)
{
    m_size = Device->size();
    m_failed = !setUpDecoding();
}

TDelimitedReader::TDelimitedReader(const QString &Text, const TDelimitedOptions &Options)
    : m_opt(Options), m_text(Text), m_eof(true)
{
}

TDelimitedReader::TDelimitedReader(const QString &Text, const TDelimitedOptions &Options, const TDelimitedResume &Resume)
    : m_opt(Options), m_text(Text), m_eof(true), m_pendingCR(Resume.PendingCR), m_lfEndsLines(Resume.LfEndsLines),
      m_line(Resume.Line)
{
}

TDelimitedReader::~TDelimitedReader() = default;

bool TDelimitedReader::setUpDecoding()
{
    if (!m_opt.Encoding.isEmpty()) {
        m_found.Name = m_opt.Encoding.toLatin1().toUpper();
        if (!useEncoding(m_found.Name)) {
            m_error = QStringLiteral("Unbekannte Zeichenkodierung: ") + m_opt.Encoding;
            return false;
        }
        return true;
    }
    const QByteArray mark = m_device->peek(4);
    TTextEncoding bom;
    int bomLength = 0;
    if (TTextEncoding::DetectBOM(mark, bom, bomLength)) {
        m_found.Name = bom.kind() == TTextEncoding::Kind::UTF8      ? QByteArray("UTF-8")
                       : bom.kind() == TTextEncoding::Kind::UTF16LE ? QByteArray("UTF-16LE")
                                                                    : QByteArray("UTF-16BE");
        m_found.BomLength = bomLength;
        m_device->read(bomLength);
        m_bytesRead = bomLength;
        return useEncoding(m_found.Name);
    }
    if (m_opt.OemText) {
        m_found.Name = "CP850";
        return useEncoding(m_found.Name);
    }
    // The import wizard and the command line read a file's first lines before they import it:
    // the second reading takes the first one's finding while the file is unchanged.
    // A stretch of more bytes than this without a line end, read as UTF-8 (at most three bytes a
    // character), holds more characters than a record may: the reading stops in it.
    const qint64 longest = 3 * qint64(m_opt.MaxRecordChars) + 4;
    const TFileStamp stamp = fileStampOf(m_device, longest);
    if (!stamp.Valid() || !lastDetected(stamp, m_found)) {
        const QByteArray head = m_device->peek(TextHeadBytes);
        // UTF-16 is told by its first bytes; only other text is read through for UTF-8.
        bool utf8 = false;
        if (UnmarkedUtf16(head).isEmpty()) {
            utf8 = deviceIsUtf8(m_device, longest);
            if (!m_device->seek(0)) {
                m_error = m_device->errorString();
                return false;
            }
        }
        m_found = FindTextEncoding(head, utf8);
        if (stamp.Valid())
            rememberDetected(stamp, m_found);
    }
    return useEncoding(m_found.Name);
}

bool TDelimitedReader::useEncoding(const QByteArray &Name)
{
    if (const QByteArray fallback = MixedUtf8Fallback(Name); !fallback.isEmpty()) {
        if (!TCodePageStream(fallback).IsValid())
            return false;
        m_mixed = std::make_unique<TMixedUtf8Stream>(fallback);
        return true;
    }
    if (Name == "CP1252" || Name == "WINDOWS-1252") {
        m_codePage = DefaultAnsiCodePage; // the program's own table
        return true;
    }
    if (const auto e = QStringConverter::encodingForName(Name.constData())) {
        m_decoder = std::make_unique<QStringDecoder>(*e);
        return true;
    }
    m_iconv = std::make_unique<TCodePageStream>(Name);
    return m_iconv->IsValid();
}

bool TDelimitedReader::refill()
{
    if (m_eof || !m_device)
        return false;
    // The block and its text keep their room from one block to the next.
    m_block.resize(BlockSize);
    const qint64 got = m_device->read(m_block.data(), BlockSize);
    m_block.resize(std::max<qint64>(got, 0));
    const QByteArray &block = m_block;
    if (block.isEmpty()) {
        m_eof = true;
        if (m_iconv || m_mixed) {
            // Bytes of a character (or a line) the file's end cut short.
            m_text = m_iconv ? m_iconv->Decode(QByteArray(), true) : m_mixed->Decode({}, true);
            m_pos = 0;
            if (!m_text.isEmpty())
                return true;
        }
        const auto *file = qobject_cast<QFileDevice *>(m_device);
        if (file && file->error() != QFileDevice::NoError) {
            m_error = m_device->errorString();
            m_failed = true;
        }
        return false;
    }
    m_bytesRead += block.size();
    if (m_decoder) {
        m_text.resize(m_decoder->requiredSpace(block.size()));
        QChar *start = m_text.data();
        m_text.truncate(m_decoder->appendToBuffer(start, block) - start);
    } else if (m_iconv)
        m_text = m_iconv->Decode(block, false);
    else if (m_mixed)
        m_text = m_mixed->Decode(block, false);
    else if (m_codePage == DefaultAnsiCodePage)
        AnsiToUnicodeInto(m_text, block);
    else
        m_text = CodePageToUnicode(block, m_codePage);
    if (m_firstBlock) {
        if (m_text.startsWith(QChar(0xFEFF)))
            m_text.remove(0, 1);
        // A spreadsheet's "sep=;" line names the separator; it is neither header nor address. Its
        // line end stays and reads as a blank line, so line numbers still count it.
        if (!ExcelSepLine(m_text).isNull())
            m_text.remove(0, 5);
    }
    m_firstBlock = false;
    m_pos = 0;
    return true;
}

void TDelimitedReader::endField()
{
    const bool quoted = m_fieldQuoted;
    m_fieldQuoted = false;
    m_state = State::FieldStart;
    if (m_scanOnly)
        return;
    TDelimitedField f;
    f.Quoted = quoted;
    // The value is copied out at its size; the working buffer keeps its room for the next one.
    qsizetype b = 0, e = m_field.size();
    if (!quoted) {
        while (b < e && blankOrControl(m_field.at(b)))
            ++b;
        while (e > b && blankOrControl(m_field.at(e - 1)))
            --e;
    }
    if (e > b)
        f.Value = QString(m_field.constData() + b, e - b);
    // Most values hold no slash at all: the quick look for one saves the search for the marker.
    if (f.Value.contains(QLatin1Char('/')) && f.Value.contains(QLatin1String("/sb")))
        f.Value = SoftBreakRemoved(f.Value);
    m_record.append(std::move(f));
    m_field.truncate(0);
}

bool TDelimitedReader::endRecord()
{
    endField();
    const bool keep = m_recordHasContent;
    m_recordStarted = m_recordHasContent = false;
    m_recordChars = 0;
    m_span = false;
    if (!keep)
        m_record.clear();
    return keep;
}

bool TDelimitedReader::take(QChar C)
{
    if (m_pendingCR) {
        m_pendingCR = false;
        if (C == LF)
            return false; // the second half of CR LF
    }
    if (!m_recordStarted) {
        m_recordStarted = true;
        m_recordLine = m_line;
    }
    if (++m_recordChars > m_opt.MaxRecordChars) {
        m_error = RecordTooLongText(m_recordLine, m_opt.MaxRecordChars);
        m_failed = true;
        return false;
    }
    const bool lineEndChar = C == CR || C == LF;
    // A record holds something when one of its values does: separators and the quotes that
    // enclose values are no content (a line ",,,," or "\"\";\"\"" is no address).
    if (!lineEndChar && C.unicode() > 32 && !m_recordHasContent) {
        if (m_state == State::Quoted)
            m_recordHasContent = C != Quote; // a quote here closes the value or is doubled
        else if (m_state == State::QuoteInQuoted)
            m_recordHasContent = C == Quote || C != m_opt.Sep; // doubled, or text after the closing quote
        else
            m_recordHasContent = C != m_opt.Sep && (C != Quote || m_state != State::FieldStart);
    }

    switch (m_state) {
    case State::Quoted:
        if (C == Quote) {
            m_state = State::QuoteInQuoted;
        } else if (lineEndChar) {
            // A line end inside quotes stays in the value, CR LF as one line break.
            addToField(ImportLineBreak);
            ++m_line;
            m_pendingCR = C == CR;
        } else {
            addToField(C);
        }
        return false;
    case State::QuoteInQuoted:
        if (C == Quote) {
            addToField(Quote);
            m_state = State::Quoted;
            return false;
        }
        m_state = State::AfterQuoted;
        break;
    default:
        break;
    }

    // Outside quotes.
    if (C == m_opt.Sep) {
        endField();
        return false;
    }
    if (lineEndChar) {
        ++m_line;
        m_pendingCR = C == CR;
        if (m_lfEndsLines < 0)
            m_lfEndsLines = C == LF ? 1 : 0;
        const bool endsLine = C == CR || m_lfEndsLines == 1;
        if (endsLine && !m_span)
            return endRecord();
        // A line break inside an unquoted value.
        if (m_state == State::FieldStart)
            m_state = State::Unquoted;
        addToField(ImportLineBreak);
        return false;
    }
    switch (m_state) {
    case State::FieldStart:
        if (C == Quote) {
            m_field.truncate(0); // blanks in front of the opening quote
            m_fieldQuoted = true;
            m_state = State::Quoted;
            return false;
        }
        addToField(C);
        if (!blankOrControl(C))
            m_state = State::Unquoted;
        return false;
    case State::Unquoted:
        if (C == Quote && m_opt.MultiLineCheck)
            m_span = !m_span;
        addToField(C);
        return false;
    case State::AfterQuoted:
        // Text after the closing quote is kept as it stands; blanks there are padding.
        if (!blankOrControl(C))
            addToField(C);
        return false;
    default:
        return false;
    }
}

// Inside a value, the characters up to the next one that may end it, open or close quotes or
// end a line are taken as one stretch; take() sees each of those.
void TDelimitedReader::takePlainRun()
{
    const QChar *d = m_text.constData();
    const qsizetype end = std::min(m_text.size(), m_pos + (m_opt.MaxRecordChars - m_recordChars));
    const bool quoted = m_state == State::Quoted;
    const char16_t sep = m_opt.Sep.unicode();
    bool content = false;
    qsizetype i = m_pos;
    for (; i < end; ++i) {
        const char16_t c = d[i].unicode();
        if (c == u'"' || c == u'\r' || c == u'\n' || (!quoted && c == sep))
            break;
        content = content || c > 32;
    }
    if (i == m_pos)
        return;
    if (!m_scanOnly)
        m_field.append(d + m_pos, i - m_pos);
    m_recordChars += i - m_pos;
    m_recordHasContent = m_recordHasContent || content;
    m_pos = i;
}

// Finding where records end only: there a separator does no more than start the next value,
// and the characters of a value without quotes change nothing but whether the record holds more
// than blanks. So values of that kind and the separators between them are passed over at once;
// a quote that opens a value or may join lines, a line end and the record's character limit are
// left to take().
void TDelimitedReader::scanPlainFields()
{
    const QChar *d = m_text.constData();
    const qsizetype end = std::min(m_text.size(), m_pos + (m_opt.MaxRecordChars - m_recordChars));
    const char16_t sep = m_opt.Sep.unicode();
    State state = m_state;
    bool content = false;
    qsizetype i = m_pos;
    for (; i < end; ++i) {
        const char16_t c = d[i].unicode();
        if (c == u'\r' || c == u'\n')
            break;
        if (c == sep) {
            state = State::FieldStart;
        } else if (c == u'"') {
            if (state == State::FieldStart || m_opt.MultiLineCheck)
                break;
        } else if (state == State::FieldStart && !blankOrControl(QChar(c))) {
            state = State::Unquoted;
        }
        content = content || (c > 32 && c != sep);
    }
    m_recordChars += i - m_pos;
    m_recordHasContent = m_recordHasContent || content;
    m_state = state;
    m_pos = i;
}

bool TDelimitedReader::takeToRecordEnd()
{
    while (m_pos < m_text.size()) {
        if (!m_pendingCR && m_recordStarted) {
            if (m_scanOnly && (m_state == State::FieldStart || m_state == State::Unquoted))
                scanPlainFields();
            else if (m_state == State::Quoted || m_state == State::Unquoted)
                takePlainRun();
            if (m_pos >= m_text.size())
                break;
        }
        const QChar c = m_text.at(m_pos++);
        if (take(c))
            return true;
        if (m_failed)
            return false;
    }
    return false;
}

bool TDelimitedReader::Next(TDelimitedRecord &Record)
{
    Record.clear();
    if (m_failed)
        return false;
    for (;;) {
        if (takeToRecordEnd()) {
            Record = std::move(m_record);
            m_record = TDelimitedRecord();
            m_record.reserve(Record.size());
            return true;
        }
        if (m_failed)
            return false;
        if (!refill())
            break;
    }
    m_text.clear();
    m_pos = 0;
    if (m_failed)
        return false;
    if (m_recordStarted && endRecord()) {
        Record = std::move(m_record);
        m_record = TDelimitedRecord();
        return true;
    }
    return false;
}

bool TDelimitedReader::NextChunk(TDelimitedChunk &Chunk, qsizetype MinChars)
{
    Chunk.Text.truncate(0);
    Chunk.Resume = TDelimitedResume{m_lfEndsLines, m_pendingCR, m_line};
    Chunk.Records = 0;
    if (m_failed)
        return false;
    // The same reading as Next's, without the values: the records' ends are what counts.
    m_scanOnly = true;
    struct TEnd {
        bool &Flag;
        ~TEnd() { Flag = false; }
    } end{m_scanOnly};
    qsizetype from = m_pos;
    for (;;) {
        while (takeToRecordEnd()) {
            ++Chunk.Records;
            if (Chunk.Text.size() + (m_pos - from) >= MinChars) {
                Chunk.Text.append(m_text.constData() + from, m_pos - from);
                return true;
            }
        }
        if (m_failed)
            return false;
        Chunk.Text.append(m_text.constData() + from, m_text.size() - from);
        if (!refill())
            break;
        from = 0;
    }
    m_text.clear();
    m_pos = 0;
    if (m_failed)
        return false;
    if (m_recordStarted && endRecord())
        ++Chunk.Records;
    return Chunk.Records > 0;
}

bool ReadDelimitedChunk(const TDelimitedChunk &Chunk, const TDelimitedOptions &Options,
                        const std::function<void(const TDelimitedRecord &)> &Take)
{
    TDelimitedReader reader(Chunk.Text, Options, Chunk.Resume);
    TDelimitedRecord record;
    qsizetype n = 0;
    for (; n < Chunk.Records && reader.Next(record); ++n)
        Take(record);
    return n == Chunk.Records && !reader.Next(record) && reader.Error().isEmpty();
}

QList<TDelimitedRecord> ReadDelimitedRecords(const QByteArray &Bytes, const TDelimitedOptions &Options, QString *Error,
                                             qsizetype ChunkChars)
{
    QByteArray copy = Bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TDelimitedReader reader(&buffer, Options);
    QList<TDelimitedRecord> records;
    TDelimitedRecord r;
    QString error;
    if (ChunkChars <= 0) {
        while (reader.Next(r))
            records << r;
    } else if (reader.Next(r)) {
        records << r;
        TDelimitedChunk chunk;
        while (error.isEmpty() && reader.NextChunk(chunk, ChunkChars)) {
            if (!ReadDelimitedChunk(chunk, Options, [&records](const TDelimitedRecord &R) { records << R; }))
                error = QStringLiteral("Ein Abschnitt der Datei wurde anders gelesen als beim Suchen der Zeilenenden.");
        }
    }
    if (error.isEmpty())
        error = reader.Error();
    if (Error)
        *Error = error;
    return records;
}
