/*
 * Reads vCard bytes into cards made of named properties and supplies the text and quoted-printable
 * encodings for writing and reading single values. ParseVCards drives the reading: bytes become
 * text, text becomes physical and then unfolded logical lines, and a line's head goes through
 * headEnd and parseHead before its value is stored. Quoted-printable values are decoded on the
 * way, while backslash escapes stay in Value until Text, Components or ListItems resolves them,
 * because splitting needs to see which separators are escaped. Base64 values are kept as their
 * encoded text; IsBinary tells the caller about them.
 */
#include "vcard_syntax.h"

#include "tw_codepage.h"
#include "tw_hex.h"
#include "tw_tools.h"

#include <exception>

namespace {

QString upper(const QString &S)
{
    return UpperCaseASCII(S);
}

bool isHex(QChar c)
{
    return HexDigitValue(c) >= 0;
}

// Bytes of a quoted-printable run in the charset the property names; without one UTF-8 when
// valid, else code page 1252 (what phones and older address books write).
QString decodeCharset(const QByteArray &Bytes, const QString &Charset)
{
    const QString cs = upper(Charset);
    if (cs.isEmpty() || cs == QLatin1String("UTF-8") || cs == QLatin1String("UTF8"))
        return IsValidUTF8(Bytes) ? QString::fromUtf8(Bytes) : AnsiToUnicode(Bytes);
    // ISO-8859-1 is read as code page 1252 too: the two agree except for 0x80 to 0x9F, where 1252
    // has printable characters such as the euro sign.
    if (cs == QLatin1String("ISO-8859-1") || cs == QLatin1String("WINDOWS-1252") || cs == QLatin1String("CP1252") ||
        cs == QLatin1String("LATIN1") || cs == QLatin1String("US-ASCII"))
        return AnsiToUnicode(Bytes);
    try {
        return CodePageToUnicode(Bytes, cs.toLatin1().constData());
    } catch (const std::exception &) {
        // A charset the conversion rejects with an exception costs the exact characters at worst,
        // not the whole import.
        return AnsiToUnicode(Bytes);
    }
}

// Decodes the =XX escapes of Text in the charset; characters that are no escape stay as read
// (a raw letter in a quoted-printable value is already text).
QString decodeQPText(const QString &Text, const QString &Charset)
{
    QString out;
    out.reserve(Text.size());
    // Neighbouring escapes are gathered before decoding, since one character can span several
    // bytes: "=C3=BC" must reach decodeCharset as C3 BC to become "ü"; byte by byte it would turn
    // into two wrong characters.
    QByteArray run;
    auto flush = [&] {
        if (!run.isEmpty()) {
            out += decodeCharset(run, Charset);
            run.clear();
        }
    };
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        // Both digits must exist, so a cut-off "=4" at the end or a "=" before other letters stays
        // in the text as read.
        if (c == QLatin1Char('=') && i + 2 < Text.size() && isHex(Text.at(i + 1)) && isHex(Text.at(i + 2))) {
            run.append(char(HexDigitValue(Text.at(i + 1)) * 16 + HexDigitValue(Text.at(i + 2))));
            i += 2;
            continue;
        }
        // The pending bytes come before this character in the text, so they have to be written out
        // first.
        flush();
        out += c;
    }
    flush();
    return out;
}

// Splits at Sep outside double quotes.
QStringList splitOutsideQuotes(const QString &S, QChar Sep)
{
    if (!S.contains(QLatin1Char('"')))
        return S.split(Sep);
    QStringList parts;
    QString cur;
    bool quoted = false;
    for (QChar c : S) {
        // The quote toggles the state and is still copied into the part; unquote removes it later
        // from parameter values.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == Sep && !quoted) {
            parts << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last part is added even when empty, so the result has at least one entry, which
    // parseHead relies on when it takes parts.first().
    parts << cur;
    return parts;
}

// Trims, then removes one enclosing pair of quotes. The size test keeps a lone quote character
// from counting as both the opening and the closing one.
QString unquote(QString S)
{
    S = S.trimmed();
    if (S.size() >= 2 && S.startsWith(QLatin1Char('"')) && S.endsWith(QLatin1Char('"')))
        S = S.mid(1, S.size() - 2);
    return S;
}

// Names a parameter written without "=": in "TEL;HOME" the word HOME counts as TYPE, in
// "NOTE;QUOTED-PRINTABLE" the word is an ENCODING. Param, Types and isQP can thus treat both
// notations alike.
QString bareParamName(const QString &Value)
{
    static const QStringList encodings = {QStringLiteral("QUOTED-PRINTABLE"), QStringLiteral("BASE64"),
                                          QStringLiteral("8BIT"), QStringLiteral("7BIT"), QStringLiteral("B")};
    const QString u = upper(Value);
    if (encodings.contains(u))
        return QStringLiteral("ENCODING");
    return QStringLiteral("TYPE");
}

// Parses "[group.]NAME;params" of one logical line; false when the line is no property.
bool parseHead(const QString &Head, TVCardProperty &P)
{
    const QStringList parts = splitOutsideQuotes(Head, QLatin1Char(';'));
    QString name = parts.first().trimmed();
    if (name.isEmpty())
        return false;
    // "item1.TEL" gives the group "item1" and the name "TEL". A head such as "item1." leaves an
    // empty name and is refused by the return at the end.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0) {
        P.Group = name.left(dot);
        name = name.mid(dot + 1);
    }
    P.Name = upper(name);
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString p = parts.at(i).trimmed();
        if (p.isEmpty())
            continue;
        // Only the first "=" separates, so further ones remain part of the parameter's value.
        const qsizetype eq = p.indexOf(QLatin1Char('='));
        if (eq < 0)
            P.Params.append({bareParamName(p), p});
        else
            P.Params.append({upper(p.left(eq).trimmed()), unquote(p.mid(eq + 1))});
    }
    return !P.Name.isEmpty();
}

// The position of the ":" that ends the property head (outside quotes); -1 when none.
qsizetype headEnd(const QString &Line)
{
    bool quoted = false;
    for (qsizetype i = 0; i < Line.size(); ++i) {
        const QChar c = Line.at(i);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(':') && !quoted)
            return i;
    }
    return -1;
}

// Looks through all ENCODING parameters, unlike Param, which stops at the first one.
bool isQP(const TVCardProperty &P)
{
    for (const auto &p : P.Params)
        if (p.first == QLatin1String("ENCODING") && upper(p.second) == QLatin1String("QUOTED-PRINTABLE"))
            return true;
    return false;
}

// Splits first and unescapes the parts afterwards; the other way round an escaped separator could
// not be told from a real one. With ";" as Sep, "a\;b;c" gives "a;b" and "c".
QStringList splitUnescaped(const QString &Value, QChar Sep)
{
    QStringList parts;
    QString cur;
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value.at(i);
        // The backslash and its successor are copied as a pair and skipped together. In "a\\;b"
        // the second backslash is therefore used up and the ";" still separates, giving "a\" and
        // "b".
        if (c == QLatin1Char('\\') && i + 1 < Value.size()) {
            cur += c;
            cur += Value.at(++i);
        } else if (c == Sep) {
            parts << UnescapeVCardText(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts << UnescapeVCardText(cur);
    return parts;
}

} // namespace

// Only the argument is folded to upper case, because parseHead stores the parameter names that
// way. The first match wins, and an absent parameter looks the same as one with an empty value.
QString TVCardProperty::Param(const QString &ParamName) const
{
    const QString n = upper(ParamName);
    for (const auto &p : Params)
        if (p.first == n)
            return p.second;
    return QString();
}

// "TYPE=home,work" and "TYPE=HOME;TYPE=WORK" both come out as HOME, WORK. Repeated types are not
// merged.
QStringList TVCardProperty::Types() const
{
    QStringList types;
    for (const auto &p : Params)
        if (p.first == QLatin1String("TYPE"))
            for (const QString &t : p.second.split(QLatin1Char(','), Qt::SkipEmptyParts))
                types << upper(unquote(t));
    return types;
}

bool TVCardProperty::HasType(const QString &Type) const
{
    return Types().contains(upper(Type));
}

bool TVCardProperty::IsBinary() const
{
    const QString e = upper(Param(QStringLiteral("ENCODING")));
    return e == QLatin1String("BASE64") || e == QLatin1String("B");
}

QString TVCardProperty::Text() const
{
    return UnescapeVCardText(Value);
}

QStringList TVCardProperty::Components() const
{
    return splitUnescaped(Value, QLatin1Char(';'));
}

QStringList TVCardProperty::ListItems() const
{
    return splitUnescaped(Value, QLatin1Char(','));
}

// Compares exactly with the upper-case names from parseHead, so Name has to be given in upper
// case. The pointer refers into Properties and is valid only as long as that list is neither
// changed nor destroyed.
const TVCardProperty *TVCard::Find(const QString &Name) const
{
    for (const TVCardProperty &p : Properties)
        if (p.Name == Name)
            return &p;
    return nullptr;
}

// Keeps the order of the card; the pointers are bound to Properties as those of Find are.
QList<const TVCardProperty *> TVCard::All(const QString &Name) const
{
    QList<const TVCardProperty *> r;
    for (const TVCardProperty &p : Properties)
        if (p.Name == Name)
            r << &p;
    return r;
}

// The order of the tests matters: a byte order mark settles the encoding, and UTF-8 is tried
// before code page 1252 because 1252 text with umlauts rarely forms valid UTF-8, whereas UTF-8
// bytes read as 1252 would yield wrong characters unnoticed.
QString DecodeTextBytes(const QByteArray &Bytes)
{
    TTextEncoding enc;
    int bom = 0;
    if (TTextEncoding::DetectBOM(Bytes, enc, bom))
        return enc.GetString(Bytes.mid(bom));
    if (IsValidUTF8(Bytes))
        return QString::fromUtf8(Bytes);
    return AnsiToUnicode(Bytes);
}

QList<TVCard> ParseVCards(const QByteArray &Bytes)
{
    const QString text = DecodeTextBytes(Bytes);
    // Physical lines at CR LF, LF or CR.
    QStringList lines;
    {
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                lines << text.mid(start, i - start);
                // CR LF is one line end; without the skip an empty line would appear after each
                // such line and separate folded lines from their beginning.
                if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                    ++i;
                start = i + 1;
            }
        }
        if (start < text.size())
            lines << text.mid(start);
    }
    // Logical lines: a line that begins with a blank or tab continues the one before.
    QStringList logical;
    for (const QString &l : lines) {
        // Exactly one blank or tab is removed; further ones belong to the text.
        if (!logical.isEmpty() && !l.isEmpty() && (l.at(0) == QLatin1Char(' ') || l.at(0) == QLatin1Char('\t')))
            logical.last() += l.mid(1);
        else
            logical << l;
    }

    QList<TVCard> cards;
    TVCard card;
    bool inCard = false;
    for (qsizetype i = 0; i < logical.size(); ++i) {
        QString line = logical.at(i);
        const qsizetype colon = headEnd(line);
        if (colon < 0)
            continue;
        TVCardProperty p;
        if (!parseHead(line.left(colon), p))
            continue;
        QString value = line.mid(colon + 1);
        if (p.Name == QLatin1String("BEGIN") && upper(value.trimmed()) == QLatin1String("VCARD")) {
            // An open card is stored before the reset below, so a missing END does not lose its
            // properties.
            if (inCard)
                cards << card; // a card without its end ends where the next begins
            card = TVCard();
            inCard = true;
            continue;
        }
        if (!inCard)
            continue;
        if (p.Name == QLatin1String("END") && upper(value.trimmed()) == QLatin1String("VCARD")) {
            cards << card;
            card = TVCard();
            inCard = false;
            continue;
        }
        if (isQP(p)) {
            // Soft breaks: a value line ending in "=" goes on in the next line.
            while (value.endsWith(QLatin1Char('=')) && i + 1 < logical.size()) {
                // The "=" goes away and the next logical line is taken over by advancing i, so the
                // outer loop does not parse that continuation as a property of its own.
                value.chop(1);
                value += logical.at(++i);
            }
            // Decoding waits until the lines are joined, so a character whose bytes lie on both
            // sides of a soft break is still decoded whole.
            value = decodeQPText(value, p.Param(QStringLiteral("CHARSET")));
        }
        p.Value = value;
        card.Properties << p;
    }
    // Input that stops before END still delivers the card read so far.
    if (inCard)
        cards << card;
    return cards;
}

// Backslashes are doubled so that UnescapeVCardText can tell them from the escapes added here.
// WithComma is meant for values where a comma separates items; otherwise commas stay as they are.
QString EscapeVCardText(const QString &Text, bool WithComma)
{
    QString r;
    r.reserve(Text.size() + 8);
    for (QChar c : Text) {
        if (c == QLatin1Char('\\'))
            r += QLatin1String("\\\\");
        else if (c == QLatin1Char(';'))
            r += QLatin1String("\\;");
        else if (WithComma && c == QLatin1Char(','))
            r += QLatin1String("\\,");
        else if (c == QLatin1Char('\n'))
            r += QLatin1String("\\n");
        else
            r += c;
    }
    return r;
}

// Works from left to right and uses up both characters of an escape, so an escaped backslash
// followed by "n" gives a backslash and "n", no line break. Unknown escapes and a backslash at the
// very end stay unchanged.
QString UnescapeVCardText(const QString &Text)
{
    if (!Text.contains(QLatin1Char('\\')))
        return Text;
    QString r;
    r.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < Text.size()) {
            const QChar n = Text.at(i + 1);
            if (n == QLatin1Char('n') || n == QLatin1Char('N')) {
                r += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (n == QLatin1Char(',') || n == QLatin1Char(';') || n == QLatin1Char('\\') || n == QLatin1Char(':')) {
                r += n;
                ++i;
                continue;
            }
        }
        r += c;
    }
    return r;
}

QByteArray EncodeQuotedPrintableBytes(const QByteArray &Bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(Bytes.size() * 2);
    int col = 0;
    for (qsizetype i = 0; i < Bytes.size(); ++i) {
        const uchar b = uchar(Bytes.at(i));
        const bool lineEnd = i + 1 == Bytes.size();
        // A blank may stand as it is except as the last byte, where it becomes "=20" so that it is
        // not lost as trailing space. CR, LF and tab are outside the range and get escaped.
        const bool plain = (b >= 33 && b <= 126 && b != '=') || (b == ' ' && !lineEnd);
        const int width = plain ? 1 : 3;
        // The width is tested before writing, so an "=XX" escape is not torn apart. A line holds
        // up to 75 characters plus the "=" of the soft break: 80 letters give 75, the break, then
        // 5.
        if (col + width > 75) {
            out += "=\r\n";
            col = 0;
        }
        if (plain) {
            out += char(b);
        } else {
            out += '=';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
        col += width;
    }
    return out;
}

// Drops soft breaks, written with CR LF or LF alone, and turns "=XX" into its byte. Any other "="
// is kept, and the result is bytes, with the charset left to the caller.
QByteArray DecodeQuotedPrintableBytes(const QByteArray &Bytes)
{
    QByteArray out;
    out.reserve(Bytes.size());
    for (qsizetype i = 0; i < Bytes.size(); ++i) {
        const char c = Bytes.at(i);
        if (c == '=') {
            if (i + 2 < Bytes.size() && Bytes.at(i + 1) == '\r' && Bytes.at(i + 2) == '\n') {
                i += 2;
                continue;
            }
            if (i + 1 < Bytes.size() && Bytes.at(i + 1) == '\n') {
                i += 1;
                continue;
            }
            if (i + 2 < Bytes.size() && isHex(QLatin1Char(Bytes.at(i + 1))) && isHex(QLatin1Char(Bytes.at(i + 2)))) {
                out += char(Bytes.mid(i + 1, 2).toInt(nullptr, 16));
                i += 2;
                continue;
            }
        }
        out += c;
    }
    return out;
}
