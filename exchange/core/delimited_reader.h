#pragma once
// The one reader of delimited text: every place that reads a comma, semicolon or tab separated
// file (the import wizard's preview and import, the command line) reads it through this class.
//
// Quoting follows RFC 4180 for any separator: a value that begins with a quotation mark runs to
// the matching one; a separator or a line end inside it stays in the value (a line end as the
// program's line-break character, code 2), a doubled quotation mark stands for one.
// Decoding: as the one text decoder finds it (tw_textdecoder.h: a byte-order mark, UTF-16 without
// one, UTF-8 when the whole file is valid UTF-8, UTF-8 with its other lines in a code page, else
// the code page its first block reads best in; 850 with OemText), unless an encoding is named.
// A first line "sep=;" (as spreadsheets write it) names the separator and is skipped.
// Line ends: the first line end of the file decides: after CR LF (or CR) a line feed alone is a
// line break inside its value; after a line feed alone every line feed ends a line.
// A line made only of blanks, control characters, separators and empty quoted values (",,,,") is
// skipped: it holds no address; the marker "/sb" is removed from
// values where it stands as one (SoftBreakRemoved);
// values that were not quoted lose the blanks and control characters at both ends, lines never
// lose their separators.
// The file is read in blocks, so memory stays at one block and the record being read.
#include <QChar>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringView>

#include "tw_textdecoder.h"

#include <functional>
#include <memory>

class QIODevice;
class TCodePageStream;

// The line-break character inside a field value.
inline constexpr QChar ImportLineBreak{0x0002};

// A record longer than this (in characters) is no address: the reader stops with a message.
inline constexpr qsizetype DefaultMaxRecordChars = qsizetype(1) << 20;

struct TDelimitedField {
    QString Value;       // without the enclosing quotes, doubled quotes as one
    bool Quoted = false; // the value was enclosed in quotation marks
    // The value as the file wrote it: enclosed in quotes with inner quotes doubled when Quoted.
    QString Raw() const;
};
using TDelimitedRecord = QList<TDelimitedField>;

struct TDelimitedOptions {
    QChar Sep = QLatin1Char(';');
    // Unquoted text: a quotation mark inside a value opens a stretch, up to the next quotation
    // mark, in which line ends stay in the value (as code 2).
    bool MultiLineCheck = false;
    bool OemText = false;  // without byte-order mark: DOS code page 850
    QString Encoding;      // a named encoding instead of the detection ("UTF-8", "UTF-16LE", "CP1252", "ISO-8859-15" ...)
    qsizetype MaxRecordChars = DefaultMaxRecordChars;
};

// What the reading of a record needs to know of the text before it: whether a line feed alone
// ends a line (-1: no line end seen yet), whether a CR was the last character (its LF is no line
// of its own), and the line number.
struct TDelimitedResume {
    int LfEndsLines = -1;
    bool PendingCR = false;
    qint64 Line = 1;
};

// Whole records of a file's text, cut after the line end of the last one: a reader of Text that
// starts as Resume says reads exactly Records records, the same as the file's reader read there.
struct TDelimitedChunk {
    QString Text;
    TDelimitedResume Resume;
    qsizetype Records = 0;
};

class TDelimitedReader {
public:
    // Reads the open Device from its start.
    TDelimitedReader(QIODevice *Device, const TDelimitedOptions &Options);
    // Reads text already in memory.
    TDelimitedReader(const QString &Text, const TDelimitedOptions &Options);
    // Reads a chunk's text, starting where the file's reader cut it.
    TDelimitedReader(const QString &Text, const TDelimitedOptions &Options, const TDelimitedResume &Resume);
    ~TDelimitedReader();
    TDelimitedReader(const TDelimitedReader &) = delete;
    TDelimitedReader &operator=(const TDelimitedReader &) = delete;

    // The next record; False at the end of the text or after an error (Error() says which).
    bool Next(TDelimitedRecord &Record);
    // The text of the next records, at least MinChars characters of it unless the text ends,
    // found without making their values (so that other threads can read them); the records are
    // checked as Next checks them. False at the end of the text or after an error, as Next. Called
    // after Next, or in its place, at a record's end.
    bool NextChunk(TDelimitedChunk &Chunk, qsizetype MinChars);
    // The line of the file (from 1) on which the record last returned, or the failing one, began.
    qint64 RecordLine() const { return m_recordLine; }
    // Bytes read from the device so far, and its size (both 0 for text in memory).
    qint64 BytesRead() const { return m_bytesRead; }
    qint64 Size() const { return m_size; }
    // The German message of the error that ended the reading; empty when none.
    const QString &Error() const { return m_error; }
    // The encoding the device is read in: named, found or guessed (empty name for text in memory).
    const TFoundEncoding &Found() const { return m_found; }

private:
    enum class State { FieldStart, Unquoted, Quoted, QuoteInQuoted, AfterQuoted };
    bool setUpDecoding();
    bool useEncoding(const QByteArray &Name);
    bool refill();
    // Handles one character; True when it ended a record.
    bool take(QChar C);
    void takePlainRun();
    void scanPlainFields();
    // Takes characters of the block until a record ends (True), the block is used up or the
    // reading failed (False).
    bool takeToRecordEnd();
    void endField();
    bool endRecord();
    void lineEnd(QChar C, bool &RecordEnded);
    void addToField(QChar C)
    {
        if (!m_scanOnly)
            m_field += C;
    }

    QIODevice *m_device = nullptr;
    TDelimitedOptions m_opt;
    std::unique_ptr<QStringDecoder> m_decoder;
    int m_codePage = 0; // an 8-bit code page when no decoder is used
    std::unique_ptr<TCodePageStream> m_iconv;
    std::unique_ptr<TMixedUtf8Stream> m_mixed; // UTF-8 with lines in a code page
    TFoundEncoding m_found{QByteArray(), 0, false};
    bool m_firstBlock = true;
    QString m_text;
    QByteArray m_block;
    qsizetype m_pos = 0;
    bool m_eof = false;
    qint64 m_bytesRead = 0, m_size = 0;

    State m_state = State::FieldStart;
    QString m_field;
    bool m_fieldQuoted = false;
    TDelimitedRecord m_record;
    bool m_recordStarted = false, m_recordHasContent = false;
    qsizetype m_recordChars = 0;
    bool m_pendingCR = false;
    int m_lfEndsLines = -1; // unknown until the first line end
    bool m_span = false;    // inside a quoted stretch of unquoted text (MultiLineCheck)
    qint64 m_line = 1, m_recordLine = 0;
    QString m_error;
    bool m_failed = false;
    bool m_scanOnly = false; // NextChunk: records are found, not made
};

// Reads the records of Chunk, starting as its Resume says, and hands each to Take in order. True
// when it gave exactly the chunk's Records records and no error: anything else means the chunk
// was not read as the file's reader found it, and its records must not be taken.
bool ReadDelimitedChunk(const TDelimitedChunk &Chunk, const TDelimitedOptions &Options,
                        const std::function<void(const TDelimitedRecord &)> &Take);

// The records of a whole file in memory (the tests' and small callers' form). Error receives the
// message when the reading stopped. ChunkChars > 0: after the first record the text is cut into
// chunks of at least that many characters, each read by a reader of its own, as the import reads
// a file; a chunk that gives another number of records than was found for it is an error.
QList<TDelimitedRecord> ReadDelimitedRecords(const QByteArray &Bytes, const TDelimitedOptions &Options,
                                             QString *Error = nullptr, qsizetype ChunkChars = 0);

// The separator a spreadsheet's first line "sep=X" names (X alone on the line); null when Text
// does not begin with such a line.
QChar ExcelSepLine(QStringView Text);

// The separator of a file's first lines: the one a "sep=" line names when it is ";", "," or
// tab; else of those the one that splits the header and the lines after it into the same number
// of fields (more than one), quotes respected; ";" when none does.
QChar DetectSeparator(const QByteArray &Head);

// Value without the marker "/sb" where it ends a word; kept inside a word and in web addresses,
// paths and e-mail addresses ("https://example.de/sbahn", "/srv/sb", "x/sb@example.de").
QString SoftBreakRemoved(const QString &Value);

// Trims blanks and control characters at both ends.
QString TrimControls(const QString &S);

// The message for a record longer than the import can take.
QString RecordTooLongText(qint64 Line, qsizetype MaxChars);
