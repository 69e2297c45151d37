#include "exchange_text.h"

#include "adr_lists.h"
#include "adr_session.h"
#include "tw_codepage.h"

#include <QSaveFile>

QByteArray Utf8BomLines(const QStringList &Lines)
{
    qsizetype size = 3;
    for (const QString &l : Lines)
        size += l.size() + 1;
    QByteArray out;
    out.reserve(size + size / 8);
    out += "\xEF\xBB\xBF";
    for (const QString &l : Lines) {
        out += l.toUtf8();
        out += '\n';
    }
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

bool FitsCodePage1252(QStringView Text)
{
    // The characters of 0x80..0x9F of the code page; the five undefined bytes map to themselves.
    static const char16_t upper[] = {0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                     0x2039, 0x0152, 0x017D, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178};
    for (QChar c : Text) {
        const char16_t u = c.unicode();
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
            continue;
        if (u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D)
            continue;
        if (std::find(std::begin(upper), std::end(upper), u) == std::end(upper))
            return false;
    }
    return true;
}

QByteArray AnsiOrUtf8Lines(const QStringList &Lines)
{
    for (const QString &l : Lines)
        if (!FitsCodePage1252(l))
            return Utf8BomLines(Lines);
    return AnsiLines(Lines);
}

bool WriteFileSafely(const QString &FileName, const QByteArray &Bytes, QString &Reason)
{
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(Bytes) != Bytes.size() || !f.commit()) {
        Reason = f.errorString();
        f.cancelWriting();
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
