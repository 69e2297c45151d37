#include "tw_scrambler.h"

#include "tw_tools.h"

namespace {

// The code of the next key character; k runs 1, 2, ..., length, 1, 2, ...
inline ushort NextKeyCode(const QString &Key, qsizetype &k)
{
    k = k < Key.size() ? k + 1 : 1;
    return Key.at(k - 1).unicode();
}

} // namespace

QString ScrambleText(const QString &Text, const QString &Key)
{
    if (Key.isEmpty())
        return Text;
    const qsizetype n = Text.size();
    const QChar *src = Text.constData();
    QString result(n, Qt::Uninitialized);
    QChar *dst = result.data();
    qsizetype k = 0;
    qsizetype j = 0; // 0-based position in Text
    while (j < n) {
        const int d = (NextKeyCode(Key, k) % 2 == 0) ? 1 : -1;
        if (j + 1 < n && src[j].isHighSurrogate() && src[j + 1].isLowSurrogate()) {
            // A surrogate pair keeps its inner order, is not shifted and uses one key character.
            dst[n - j - 2] = src[j];
            dst[n - j - 1] = src[j + 1];
            j += 2;
            continue;
        }
        int u = src[j].unicode();
        if (u >= 32 && u <= 254)
            u += d;
        dst[n - j - 1] = QChar(ushort(u));
        ++j;
    }
    return result;
}

QString UnscrambleText(const QString &Text, const QString &Key)
{
    if (Key.isEmpty())
        return Text;
    const qsizetype n = Text.size();
    const QChar *src = Text.constData();
    QString result(n, Qt::Uninitialized);
    QChar *dst = result.data();
    qsizetype k = 0;
    qsizetype i = n; // 1-based reading position, from the end towards the start
    while (i > 0) {
        const int d = (NextKeyCode(Key, k) % 2 == 0) ? -1 : 1;
        if (i >= 2 && src[i - 2].isHighSurrogate() && src[i - 1].isLowSurrogate()) {
            dst[n - i] = src[i - 2];
            dst[n - i + 1] = src[i - 1];
            i -= 2;
            continue;
        }
        // The range is the scrambler's 32..254 moved down and up by one.
        int u = src[i - 1].unicode();
        if (u >= 31 && u <= 255)
            u += d;
        dst[n - i] = QChar(ushort(u));
        --i;
    }
    return result;
}

QString DecodeShiftedText(const QString &S)
{
    if (S.isEmpty())
        return QString();
    QString T(S.size(), Qt::Uninitialized);
    for (qsizetype p = 0; p < S.size(); ++p)
        T[p] = QChar(ushort(S.at(p).unicode() - (p + 1)));
    const qsizetype m = T.indexOf(QLatin1Char('X'));
    if (m < 0)
        return T;
    const int count = StrToInt(T.left(m));
    if (count <= 0)
        return QString();
    // The payload starts at position 5 whatever the length of the count: the count is written
    // with three digits.
    return T.mid(4, count);
}
