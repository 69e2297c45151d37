#include "delimited_reader.h"

#include "qlm_error.h"
#include "tw_codepage.h"

#include <QBuffer>
#include <QFileDevice>
#include <QByteArrayView>
#include <QIODevice>
#include <QLocale>

namespace {

constexpr qint64 BlockSize = qint64(1) << 20;

const QChar Quote(u'"');
const QChar CR(u'\r');
const QChar LF(u'\n');

bool blankOrControl(QChar c)
{
    return c.unicode() <= 32;
}

// Whether the bytes of Device from its start are valid UTF-8, read block by block; a sequence
// cut by the end of a block is carried into the next one.
bool deviceIsUtf8(QIODevice *Device)
{
    QByteArray carry;
    for (;;) {
        QByteArray block = Device->read(BlockSize);
        if (block.isEmpty())
            return carry.isEmpty();
        if (!carry.isEmpty())
            block.prepend(carry);
        carry.clear();
        // Keep an incomplete sequence at the end for the next block.
        qsizetype cut = block.size();
        for (int back = 1; back <= 3 && back <= block.size(); ++back) {
            const uchar b = uchar(block.at(block.size() - back));
            if ((b & 0xC0) == 0x80)
                continue;
            if (b >= 0xC0) {
                const int need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
                if (need > back)
                    cut = block.size() - back;
            }
            break;
        }
        if (!QByteArrayView(block.constData(), cut).isValidUtf8())
            return false;
        carry = block.mid(cut);
    }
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

TDelimitedReader::~TDelimitedReader() = default;

bool TDelimitedReader::setUpDecoding()
{
    const QByteArray head = m_device->peek(4);
    TTextEncoding bom;
    int bomLength = 0;
    const bool hasBom = TTextEncoding::DetectBOM(head, bom, bomLength);
    if (!m_opt.Encoding.isEmpty()) {
        const QByteArray name = m_opt.Encoding.toLatin1();
        if (const auto e = QStringConverter::encodingForName(name.constData())) {
            m_decoder = std::make_unique<QStringDecoder>(*e);
        } else {
            try {
                CodePageToUnicode(QByteArray("a"), name.constData());
            } catch (const Exception &) {
                m_error = QStringLiteral("Unbekannte Zeichenkodierung: ") + m_opt.Encoding;
                return false;
            }
            m_iconvName = name;
        }
        return true;
    }
    if (hasBom) {
        m_decoder = std::make_unique<QStringDecoder>(bom.kind() == TTextEncoding::Kind::UTF8      ? QStringConverter::Utf8
                                                     : bom.kind() == TTextEncoding::Kind::UTF16LE ? QStringConverter::Utf16LE
                                                                                                  : QStringConverter::Utf16BE);
        m_device->read(bomLength);
        m_bytesRead = bomLength;
        return true;
    }
    if (m_opt.OemText) {
        m_codePage = 850;
        return true;
    }
    const bool utf8 = deviceIsUtf8(m_device);
    if (!m_device->seek(0)) {
        m_error = m_device->errorString();
        return false;
    }
    if (utf8)
        m_decoder = std::make_unique<QStringDecoder>(QStringConverter::Utf8);
    else
        m_codePage = DefaultAnsiCodePage;
    return true;
}

bool TDelimitedReader::refill()
{
    if (m_eof || !m_device)
        return false;
    const QByteArray block = m_device->read(BlockSize);
    if (block.isEmpty()) {
        m_eof = true;
        const auto *file = qobject_cast<QFileDevice *>(m_device);
        if (file && file->error() != QFileDevice::NoError) {
            m_error = m_device->errorString();
            m_failed = true;
        }
        return false;
    }
    m_bytesRead += block.size();
    if (m_decoder)
        m_text = m_decoder->decode(block);
    else if (!m_iconvName.isEmpty())
        m_text = CodePageToUnicode(block, m_iconvName.constData());
    else if (m_codePage == DefaultAnsiCodePage)
        m_text = AnsiToUnicode(block);
    else
        m_text = CodePageToUnicode(block, m_codePage);
    if (m_firstBlock && m_text.startsWith(QChar(0xFEFF)))
        m_text.remove(0, 1);
    m_firstBlock = false;
    m_pos = 0;
    return true;
}

void TDelimitedReader::endField()
{
    TDelimitedField f;
    f.Quoted = m_fieldQuoted;
    // The value is copied out at its size; the working buffer keeps its room for the next one.
    qsizetype b = 0, e = m_field.size();
    if (!m_fieldQuoted) {
        while (b < e && blankOrControl(m_field.at(b)))
            ++b;
        while (e > b && blankOrControl(m_field.at(e - 1)))
            --e;
    }
    if (e > b)
        f.Value = QString(m_field.constData() + b, e - b);
    if (f.Value.contains(QLatin1String("/sb")))
        f.Value.remove(QStringLiteral("/sb"));
    m_record.append(std::move(f));
    m_field.truncate(0);
    m_fieldQuoted = false;
    m_state = State::FieldStart;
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
    if (!lineEndChar && C.unicode() > 32)
        m_recordHasContent = true;

    switch (m_state) {
    case State::Quoted:
        if (C == Quote) {
            m_state = State::QuoteInQuoted;
        } else if (lineEndChar) {
            // A line end inside quotes stays in the value, CR LF as one line break.
            m_field += ImportLineBreak;
            ++m_line;
            m_pendingCR = C == CR;
        } else {
            m_field += C;
        }
        return false;
    case State::QuoteInQuoted:
        if (C == Quote) {
            m_field += Quote;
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
        m_field += ImportLineBreak;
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
        m_field += C;
        if (!blankOrControl(C))
            m_state = State::Unquoted;
        return false;
    case State::Unquoted:
        if (C == Quote && m_opt.MultiLineCheck)
            m_span = !m_span;
        m_field += C;
        return false;
    case State::AfterQuoted:
        // Text after the closing quote is kept as it stands; blanks there are padding.
        if (!blankOrControl(C))
            m_field += C;
        return false;
    default:
        return false;
    }
}

bool TDelimitedReader::Next(TDelimitedRecord &Record)
{
    Record.clear();
    if (m_failed)
        return false;
    for (;;) {
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos++);
            if (take(c)) {
                Record = std::move(m_record);
                m_record = TDelimitedRecord();
                m_record.reserve(Record.size());
                return true;
            }
            if (m_failed)
                return false;
        }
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

QList<TDelimitedRecord> ReadDelimitedRecords(const QByteArray &Bytes, const TDelimitedOptions &Options, QString *Error)
{
    QByteArray copy = Bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    TDelimitedReader reader(&buffer, Options);
    QList<TDelimitedRecord> records;
    TDelimitedRecord r;
    while (reader.Next(r))
        records << r;
    if (Error)
        *Error = reader.Error();
    return records;
}
