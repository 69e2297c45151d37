#include "tw_qp.h"

namespace {

struct Pair {
    const char16_t *from;
    const char16_t *to;
};

// Encoder replacements, in this order.
constexpr Pair EncodeTable[] = {
    {u"ö", u"=F6"}, {u"Ö", u"=D6"}, {u"ä", u"=E4"}, {u"Ä", u"=C4"}, {u"ü", u"=FC"},
    {u"Ü", u"=DC"}, {u"ß", u"=DF"}, {u"\n", u"=0A"}, {u"\r", u"=0D"},
};

// Decoder replacements, in this order: UTF-8 forms, Latin-1 forms, line ends.
constexpr Pair DecodeTable[] = {
    {u"=C3=BC", u"ü"}, {u"=C3=A4", u"ä"}, {u"=C3=B6", u"ö"}, {u"=C3=9C", u"Ü"}, {u"=C3=84", u"Ä"},
    {u"=C3=96", u"Ö"}, {u"=C3=9F", u"ß"}, {u"=F6", u"ö"},    {u"=D6", u"Ö"},    {u"=E4", u"ä"},
    {u"=C4", u"Ä"},    {u"=FC", u"ü"},    {u"=DC", u"Ü"},    {u"=DF", u"ß"},    {u"=0A", u"\n"},
    {u"=0D", u"\r"},
};

QString upperAscii(const QString &s)
{
    QString r = s;
    for (QChar &c : r)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return r;
}

QString decode(const QString &Text)
{
    QString r = Text;
    for (const Pair &p : DecodeTable)
        r.replace(QString::fromUtf16(p.from), QString::fromUtf16(p.to), Qt::CaseSensitive);
    return r;
}

} // namespace

QString EncodeQuotedPrintable(const QString &Text, const QString &Encoding)
{
    if (Text.isEmpty())
        return QString();
    if (Encoding != QLatin1String("QUOTED-PRINTABLE"))
        return Text;
    QString s = Text;
    for (const Pair &p : EncodeTable)
        s.replace(QString::fromUtf16(p.from), QString::fromUtf16(p.to), Qt::CaseSensitive);

    // Soft line breaks (step 4). The inserted breaks only shift the text behind them, so the walk
    // runs on the escaped text with q0 = p - 1 (0-based) and copies piece by piece (linear time).
    static const QString Break = QStringLiteral("=\r\n");
    const QChar eq = QLatin1Char('=');
    if (s.size() < 75)
        return s;
    QString out;
    out.reserve(s.size() + (s.size() / 72 + 1) * Break.size());
    qsizetype q0 = 0;
    while (s.size() - q0 >= 75) {
        const qsizetype j0 = q0 + 74;
        qsizetype at;
        if (s[j0 - 2] == eq)
            at = j0 - 2;
        else if (s[j0 - 1] == eq)
            at = j0 - 1;
        else
            at = j0;
        out += QStringView(s).mid(q0, at - q0);
        out += Break;
        q0 = at;
    }
    out += QStringView(s).mid(q0);
    return out;
}

QString DecodeQuotedPrintable(const QString &Params, const QString &Text)
{
    const QString p = upperAscii(Params);
    if (p.contains(QLatin1String("8-BIT")) || !p.contains(QLatin1String("QUOTED-PRINTABLE")))
        return Text;
    return decode(Text);
}

QString DecodeQuotedPrintable(const QString &Text)
{
    return decode(Text);
}
