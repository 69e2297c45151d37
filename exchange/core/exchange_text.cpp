#include "exchange_text.h"

#include "tw_textdecoder.h"

#include "adr_lists.h"
#include "adr_session.h"
#include "tw_codepage.h"
#include "tw_settings.h"
#include "tw_wholewrites.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

void appendUtf8Lines(QByteArray &Out, const QStringList &Lines)
{
    qsizetype size = Out.size();
    for (const QString &l : Lines)
        size += l.size() + 1;
    Out.reserve(size + size / 8);
    for (const QString &l : Lines) {
        Out += l.toUtf8();
        Out += '\n';
    }
}

} // namespace

QByteArray Utf8BomLines(const QStringList &Lines)
{
    QByteArray out("\xEF\xBB\xBF");
    appendUtf8Lines(out, Lines);
    return out;
}

QByteArray Utf8Lines(const QStringList &Lines)
{
    QByteArray out;
    appendUtf8Lines(out, Lines);
    return out;
}

QByteArray AnsiLines(const QStringList &Lines)
{
    // Lines are converted one by one into the result: the characters that code page 1252 shares
    // with Latin-1 go straight across, a line with any other character goes through the codec.
    qsizetype size = 0;
    for (const QString &l : Lines)
        size += l.size() + 1;
    QByteArray bytes;
    bytes.reserve(size);
    for (const QString &l : Lines) {
        const qsizetype start = bytes.size();
        bool direct = true;
        for (QChar c : l) {
            const char16_t u = c.unicode();
            if (u >= 0x100 || (u >= 0x80 && u < 0xA0)) {
                direct = false;
                break;
            }
            bytes += char(u);
        }
        if (!direct) {
            bytes.truncate(start);
            bytes += UnicodeToAnsi(l);
        }
        bytes += '\n';
    }
    return bytes;
}


QByteArray AnsiOrUtf8Lines(const QStringList &Lines)
{
    for (const QString &l : Lines)
        if (!FitsCodePage1252(l))
            return Utf8BomLines(Lines);
    QByteArray bytes = AnsiLines(Lines);
    return ReadsBackAsAnsi(bytes) ? bytes : Utf8BomLines(Lines);
}

bool ReadsBackAsAnsi(QByteArrayView Bytes)
{
    const TFoundEncoding found = FindTextEncoding(Bytes);
    if (found.Name == "CP1252")
        return true;
    // Plain ASCII is valid UTF-8 and reads alike in both.
    return found.Name == "UTF-8" && found.BomLength == 0 &&
           std::all_of(Bytes.begin(), Bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

QByteArray AnsiToUtf8Bom(const QByteArray &Bytes)
{
    return QByteArray("\xEF\xBB\xBF") + AnsiToUnicode(Bytes).toUtf8();
}

namespace {

// Hands what is written on to File and has the system start writing it to the disk every few
// megabytes, while the rest is still being made: the flush to the disk that comes before the new
// file may replace the old one then waits for little more than the last part.
class TWriteBehind : public QIODevice {
public:
    explicit TWriteBehind(QFileDevice &File) : m_file(File) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *Data, qint64 Size) override
    {
        qint64 done = 0;
        while (done < Size) {
            const qint64 n = m_file.write(Data + done, std::min(Size - done, Step - m_pending));
            if (n <= 0) {
                setErrorString(m_file.errorString());
                return done > 0 ? done : -1;
            }
            done += n;
            m_pending += n;
            if (m_pending >= Step)
                startWriteBack();
        }
        return done;
    }

private:
    static constexpr qint64 Step = qint64(8) << 20;
    void startWriteBack()
    {
        m_file.flush();
#if defined(__linux__)
        // Only a start: it neither waits for the disk nor replaces the flush at the end.
        if (m_file.handle() >= 0)
            sync_file_range(m_file.handle(), m_started, 0, SYNC_FILE_RANGE_WRITE);
#endif
        m_started += m_pending;
        m_pending = 0;
    }

    QFileDevice &m_file;
    qint64 m_pending = 0, m_started = 0;
};

} // namespace

bool WriteFileSafely(const QString &FileName, const QByteArray &Bytes, QString &Reason)
{
    return WriteFileSafelyWith(FileName, [&Bytes](QIODevice &Out) { return Out.write(Bytes) == Bytes.size(); }, Reason);
}

bool WriteFileSafelyWith(const QString &FileName, const std::function<bool(QIODevice &)> &Write, QString &Reason)
{
    const TWholeFileWrite whole;
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly)) {
        Reason = f.errorString();
        f.cancelWriting();
        return false;
    }
    // An export written over an existing file keeps its mode (the temporary file has it already)
    // and its group: a list shared through its group stays readable for the others.
    if (struct stat st {}; ::stat(QFile::encodeName(FileName).constData(), &st) == 0 &&
                           !TakeGroupAndMode(f.handle(), unsigned(st.st_gid), unsigned(st.st_mode & 0777))) {
        Reason = QStringLiteral("Die Dateirechte konnten nicht übernommen werden.");
        f.cancelWriting();
        return false;
    }
    TWriteBehind out(f);
    if (!Write(out)) {
        Reason = f.errorString();
        f.cancelWriting();
        return false;
    }
    // The program is being ended without this write: the file stays as it was.
    if (WholeFileWritesAbandoned()) {
        Reason = QStringLiteral("Das Schreiben wurde abgebrochen, weil das Programm beendet wird.");
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        Reason = f.errorString();
        return false;
    }
    return true;
}

QList<const TAdresse *> ShownAdrs()
{
    QList<const TAdresse *> r;
    r.reserve(Session().ViewList.Count());
    for (int i = 0; i < Session().ViewList.Count(); ++i)
        r << Session().AdrList[Session().ViewList.Objects(i)];
    return r;
}

QList<const TAdresse *> ShownAdrsInRowOrder()
{
    QList<const TAdresse *> r;
    r.reserve(Session().ViewList.Count());
    for (int row = 0; row < Session().ViewList.Count(); ++row)
        r << Session().AdrList[Session().ViewList.Objects(SortedIndex(row))];
    return r;
}
