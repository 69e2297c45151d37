#include "exchange_text.h"

#include "tw_textdecoder.h"

#include "adr_lists.h"
#include "adr_session.h"
#include "tw_codepage.h"
#include "tw_safefile.h"
#include "tw_settings.h"
#include "tw_wholewrites.h"

#include <QFile>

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

bool WriteFileSafely(const QString &FileName, const QByteArray &Bytes, QString &Reason)
{
    // by name (helper): writes the export file its caller names
    return WriteFileSafelyWith(FileName, [&Bytes](QIODevice &Out) { return Out.write(Bytes) == Bytes.size(); }, Reason);
}

bool WriteFileSafelyWith(const QString &FileName, const std::function<bool(QIODevice &)> &Write, QString &Reason)
{
    const TWholeFileWrite whole;
    // by name (helper): writes the export file its caller names by TSafeFile
    TSafeFile f(FileName);
    if (!f.open(QIODevice::WriteOnly)) {
        Reason = f.ErrorText();
        return false;
    }
    // A writer that gives up without a write error of the file (a value it cannot write) has no
    // system error to name.
    if (!Write(f)) {
        Reason = f.ErrorCode() != 0 ? f.ErrorText() : QStringLiteral("Die Daten konnten nicht vollständig geschrieben werden.");
        f.cancelWriting();
        return false;
    }
    if (!f.commit()) {
        Reason = f.ErrorText();
        return false;
    }
    // In place, only the system did not confirm it: written, and said so.
    Reason = f.Unconfirmed() ? UnconfirmedWriteText(FileName, f.ErrorCode()) : QString();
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
