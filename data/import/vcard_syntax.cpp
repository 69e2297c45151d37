#include "vcard_syntax.h"

#include <cctype>

#include "tw_codepage.h"
#include "tw_textdecoder.h"
#include "tw_hex.h"
#include "tw_tools.h"

#include <QHash>

#include <cstring>
#include <exception>
#include <vector>

namespace {

QString upper(const QString &S)
{
    return UpperCaseASCII(S);
}

bool isHex(QChar c)
{
    return HexDigitValue(c) >= 0;
}

// ---------------------------------------------------------------- code page 1252 and UTF-8
// Values are decoded one by one, so the code page is a table rather than a conversion call per value.
struct TCp1252 {
    char16_t High[32]; // bytes 0x80..0x9F; the others are their own code point
    TCp1252()
    {
        QByteArray b;
        for (int i = 0x80; i < 0xA0; ++i)
            b += char(i);
        const QString s = AnsiToUnicode(b);
        for (int i = 0; i < 32; ++i)
            High[i] = i < s.size() ? s.at(i).unicode() : char16_t(0x80 + i);
    }
};

const TCp1252 &cp1252()
{
    static const TCp1252 t;
    return t;
}

char16_t cp1252Char(uchar b)
{
    return b >= 0x80 && b < 0xA0 ? cp1252().High[b - 0x80] : char16_t(b);
}

// The 1252 byte of a character; 0 when the code page has none.
uchar cp1252Byte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return uchar(c);
    for (int i = 0; i < 32; ++i)
        if (cp1252().High[i] == c)
            return uchar(0x80 + i);
    return 0;
}

bool isAscii(const char *P, qsizetype N)
{
    for (qsizetype i = 0; i < N; ++i)
        if (uchar(P[i]) >= 0x80)
            return false;
    return true;
}

QString decode1252(const char *P, qsizetype N)
{
    QString s(N, Qt::Uninitialized);
    QChar *d = s.data();
    for (qsizetype i = 0; i < N; ++i)
        d[i] = QChar(cp1252Char(uchar(P[i])));
    return s;
}

// The length of the well-formed UTF-8 sequence at P (at most N bytes); 0 when there is none.
int utf8SequenceLength(const uchar *P, qsizetype N, char32_t &Code)
{
    const uchar b = P[0];
    int len;
    char32_t c, min;
    if (b < 0x80) {
        Code = b;
        return 1;
    } else if ((b & 0xE0) == 0xC0) {
        len = 2, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, c = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (N < len)
        return 0;
    for (int i = 1; i < len; ++i) {
        if ((P[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (P[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    Code = c;
    return len;
}

// UTF-8 where the bytes are well-formed; a byte that is not part of a well-formed sequence is read
// as code page 1252, so one stray byte costs one character and never the rest of the text.
QString decodeUtf8Lenient(const char *P, qsizetype N)
{
    if (IsValidUTF8(QByteArray::fromRawData(P, N)))
        return QString::fromUtf8(P, N);
    QString s;
    s.reserve(N);
    const auto *u = reinterpret_cast<const uchar *>(P);
    for (qsizetype i = 0; i < N;) {
        char32_t c = 0;
        const int len = utf8SequenceLength(u + i, N - i, c);
        if (len == 0) {
            s += QChar(cp1252Char(u[i]));
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            s += QChar(QChar::highSurrogate(c));
            s += QChar(QChar::lowSurrogate(c));
        } else {
            s += QChar(char16_t(c));
        }
        i += len;
    }
    return s;
}

enum class TCharset { Utf8, Cp1252, Other };

TCharset charsetKind(const QString &Charset)
{
    const QString cs = upper(Charset.trimmed());
    if (cs.isEmpty() || cs == QLatin1String("UTF-8") || cs == QLatin1String("UTF8"))
        return TCharset::Utf8;
    if (cs == QLatin1String("ISO-8859-1") || cs == QLatin1String("WINDOWS-1252") || cs == QLatin1String("CP1252") ||
        cs == QLatin1String("LATIN1") || cs == QLatin1String("ISO8859-1") || cs == QLatin1String("US-ASCII") ||
        cs == QLatin1String("ASCII"))
        return TCharset::Cp1252;
    return TCharset::Other;
}

QString decodeValue(const char *P, qsizetype N, TCharset Kind, const QByteArray &OtherName)
{
    if (isAscii(P, N))
        return QString::fromLatin1(P, N);
    switch (Kind) {
    case TCharset::Utf8:
        return decodeUtf8Lenient(P, N);
    case TCharset::Cp1252:
        return decode1252(P, N);
    case TCharset::Other:
        try {
            return CodePageToUnicode(QByteArray(P, N), OtherName.constData());
        } catch (const std::exception &) {
            return decodeUtf8Lenient(P, N);
        }
    }
    return QString();
}

// ---------------------------------------------------------------- property heads
// Splits at Sep outside double quotes.
QStringList splitOutsideQuotes(const QString &S, QChar Sep)
{
    if (!S.contains(QLatin1Char('"')))
        return S.split(Sep);
    QStringList parts;
    QString cur;
    bool quoted = false;
    for (QChar c : S) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        if (c == Sep && !quoted) {
            parts << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts << cur;
    return parts;
}

QString unquote(QString S)
{
    S = S.trimmed();
    if (S.size() >= 2 && S.startsWith(QLatin1Char('"')) && S.endsWith(QLatin1Char('"')))
        S = S.mid(1, S.size() - 2);
    return S;
}

QString bareParamName(const QString &Value)
{
    static const QStringList encodings = {QStringLiteral("QUOTED-PRINTABLE"), QStringLiteral("BASE64"),
                                          QStringLiteral("8BIT"), QStringLiteral("7BIT"), QStringLiteral("B")};
    const QString u = upper(Value);
    if (encodings.contains(u))
        return QStringLiteral("ENCODING");
    return QStringLiteral("TYPE");
}

// What a property head says: its name and parameters, and how its value is to be decoded.
struct THead {
    bool Valid = false;
    TVCardProperty Prop; // Group, Name and Params; no value
    bool QuotedPrintable = false;
    bool Binary = false;
    TCharset Charset = TCharset::Utf8;
    QByteArray OtherCharset;
};

THead parseHead(const QByteArray &Head)
{
    THead h;
    TVCardProperty &P = h.Prop;
    const QStringList parts = splitOutsideQuotes(decodeUtf8Lenient(Head.constData(), Head.size()), QLatin1Char(';'));
    QString name = parts.first().trimmed();
    if (name.isEmpty())
        return h;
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
        const qsizetype eq = p.indexOf(QLatin1Char('='));
        if (eq < 0)
            P.Params.append({bareParamName(p), p});
        else
            P.Params.append({upper(p.left(eq).trimmed()), unquote(p.mid(eq + 1))});
    }
    h.Valid = !P.Name.isEmpty();
    const QString enc = upper(P.Param(QStringLiteral("ENCODING")));
    h.QuotedPrintable = enc == QLatin1String("QUOTED-PRINTABLE");
    P.QuotedPrintable = h.QuotedPrintable;
    h.Binary = P.IsBinary();
    const QString cs = P.Param(QStringLiteral("CHARSET"));
    h.Charset = charsetKind(cs);
    h.OtherCharset = cs.trimmed().toLatin1();
    return h;
}

// The position of the ":" that ends the property head (outside quotes); -1 when none.
qsizetype headEnd(const char *P, qsizetype N)
{
    bool quoted = false;
    for (qsizetype i = 0; i < N; ++i) {
        const char c = P[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == ':' && !quoted)
            return i;
    }
    return -1;
}

// Whether a value ends in a backslash that escapes nothing before it ("\\" is an escaped one).
bool endsInLoneBackslash(const char *P, qsizetype N)
{
    qsizetype n = 0;
    while (n < N && P[N - 1 - n] == '\\')
        ++n;
    return n % 2 == 1;
}

// Whether a line begins with a property's head: a name (with its group) of letters, digits and
// "-", then parameters or the ":".
bool looksLikeProperty(const char *P, qsizetype N)
{
    qsizetype i = 0;
    while (i < N && (std::isalnum(uchar(P[i])) || P[i] == '-' || P[i] == '.' || P[i] == '_'))
        ++i;
    return i > 0 && i < N && (P[i] == ':' || P[i] == ';');
}

bool containsNoCase(const char *P, qsizetype N, const char *Needle)
{
    const qsizetype n = qsizetype(std::strlen(Needle));
    for (qsizetype i = 0; i + n <= N; ++i)
        if (qstrnicmp(P + i, Needle, size_t(n)) == 0)
            return true;
    return false;
}

bool isWord(const char *P, qsizetype N, const char *Word)
{
    while (N > 0 && (P[N - 1] == ' ' || P[N - 1] == '\t'))
        --N;
    while (N > 0 && (*P == ' ' || *P == '\t'))
        ++P, --N;
    return N == qsizetype(std::strlen(Word)) && qstrnicmp(P, Word, size_t(N)) == 0;
}

// Physical lines of the bytes at CR LF, LF or CR.
struct TLineReader {
    const char *Pos;
    const char *End;
    bool Next(const char *&Begin, qsizetype &Size)
    {
        if (Pos >= End)
            return false;
        const char *p = Pos;
        while (p < End && *p != '\n' && *p != '\r')
            ++p;
        Begin = Pos;
        Size = p - Pos;
        if (p < End && *p == '\r' && p + 1 < End && p[1] == '\n')
            ++p;
        Pos = p < End ? p + 1 : End;
        return true;
    }
    // Whether the next physical line exists and starts with a blank or tab (a folded line).
    bool NextIsFold() const { return Pos < End && (*Pos == ' ' || *Pos == '\t'); }
};

// Value split at the Sep that no backslash escapes, each part still as written (escapes kept).
QStringList splitEscaped(const QString &Value, QChar Sep, bool Version21)
{
    if (!Value.contains(QLatin1Char('\\')))
        return Value.split(Sep);
    QStringList parts;
    QString cur;
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value.at(i);
        if (c == QLatin1Char('\\') && i + 1 < Value.size() && (!Version21 || Value.at(i + 1) == QLatin1Char(';'))) {
            cur += c;
            cur += Value.at(++i);
        } else if (c == Sep) {
            parts << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    parts << cur;
    return parts;
}

QStringList splitUnescaped(const QString &Value, QChar Sep, bool Version21)
{
    QStringList parts = splitEscaped(Value, Sep, Version21);
    if (Value.contains(QLatin1Char('\\')))
        for (QString &p : parts)
            p = Version21 ? UnescapeVCard21Text(p) : UnescapeVCardText(p);
    return parts;
}

} // namespace

QString TVCardProperty::Param(const QString &ParamName) const
{
    const QString n = upper(ParamName);
    for (const auto &p : Params)
        if (p.first == n)
            return p.second;
    return QString();
}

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
    return Version21 ? UnescapeVCard21Text(Value) : UnescapeVCardText(Value);
}

QStringList TVCardProperty::Components() const
{
    return splitUnescaped(Value, QLatin1Char(';'), Version21);
}

QStringList TVCardProperty::ComponentsJoiningValues() const
{
    // Version 2.1 knows no lists inside a component: its commas are text ("N:Veni, Vidi, Vici;").
    if (Version21)
        return Components();
    QStringList r;
    for (const QString &component : splitEscaped(Value, QLatin1Char(';'), false)) {
        QStringList values;
        for (const QString &v : splitEscaped(component, QLatin1Char(','), false))
            if (const QString t = UnescapeVCardText(v).trimmed(); !t.isEmpty())
                values << t;
        r << values.join(QLatin1Char(' '));
    }
    return r;
}

QStringList TVCardProperty::ListItems() const
{
    return splitUnescaped(Value, QLatin1Char(','), Version21);
}

const TVCardProperty *TVCard::Find(const QString &Name) const
{
    for (const TVCardProperty &p : Properties)
        if (p.Name == Name)
            return &p;
    return nullptr;
}

QList<const TVCardProperty *> TVCard::All(const QString &Name) const
{
    QList<const TVCardProperty *> r;
    for (const TVCardProperty &p : Properties)
        if (p.Name == Name)
            r << &p;
    return r;
}

QString DecodeTextBytes(const QByteArray &Bytes)
{
    return DecodeText(Bytes);
}

QString DecodeVCardValueBytes(const QByteArray &Bytes, const QString &Charset)
{
    const TCharset kind = charsetKind(Charset);
    return decodeValue(Bytes.constData(), Bytes.size(), kind, Charset.trimmed().toLatin1());
}

void AppendCodePage1252(QByteArray &Out, QStringView Text)
{
    const qsizetype at = Out.size();
    Out.resize(at + Text.size());
    char *d = Out.data() + at;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const char16_t c = Text.at(i).unicode();
        const uchar b = c < 0x80 ? uchar(c) : cp1252Byte(c);
        d[i] = b ? char(b) : '?';
    }
}

QList<TVCard> ParseVCards(const QByteArray &Bytes)
{
    QList<TVCard> cards;
    ForEachVCard(Bytes, [&cards](TVCard &Card) {
        cards << std::move(Card);
        return true;
    });
    return cards;
}

bool HasVCard(const QByteArray &Bytes)
{
    bool found = false;
    ForEachVCard(Bytes, [&found](TVCard &) {
        found = true;
        return false;
    });
    return found;
}

void ForEachVCard(const QByteArray &Bytes, const std::function<bool(TVCard &Card)> &Take)
{
    // The lines are taken apart as bytes and every value is decoded on its own, by its own
    // charset: a fold may split a character, and files mix 8-bit values of several encodings.
    QByteArray data = Bytes;
    bool allUtf8 = false;
    {
        TTextEncoding enc;
        int bom = 0;
        if (TTextEncoding::DetectBOM(Bytes, enc, bom)) {
            if (enc.kind() == TTextEncoding::Kind::UTF8) {
                data = Bytes.mid(bom);
            } else {
                // A 16-bit file: its text is all one encoding, whatever the parameters say.
                data = enc.GetString(Bytes.mid(bom)).toUtf8();
                allUtf8 = true;
            }
        } else if (const QByteArray u16 = UnmarkedUtf16(Bytes); !u16.isEmpty()) {
            data = DecodeTextAs(Bytes, u16).toUtf8(); // the same without a byte-order mark
            allUtf8 = true;
        }
    }

    QHash<QByteArray, THead> heads; // heads repeat from card to card: each is parsed once
    constexpr qsizetype MaxHeads = 4096;

    TVCard card;
    bool inCard = false;
    QList<TVCard> outer; // cards whose end comes after that of the card being read
    constexpr qsizetype MaxNesting = 16;
    // Cards deeper than that are given when the next card inside them begins; what follows that
    // card's end is read as a card of its own (a part of the card given), given only when it has
    // a property. One entry a level: the version of the card given.
    std::vector<bool> deeper;
    qsizetype restOf = -1; // the properties a part had at its start; -1 for a whole card
    // The card as read: in a 2.1 card backslashes are text (but "\;"). The version is the card's
    // own, so an outer card read on after an inner one keeps its own.
    auto isVersion21 = [](const TVCard &Card) {
        bool v21 = false;
        for (const TVCardProperty &p : Card.Properties)
            if (p.Name == QLatin1String("VERSION"))
                v21 = p.Value.trimmed() == QLatin1String("2.1");
        return v21;
    };
    auto take = [&Take, &isVersion21, &restOf](TVCard &Card) {
        if (restOf >= 0 && Card.Properties.size() == restOf)
            return true; // a part of a card with nothing in it
        if (isVersion21(Card))
            for (TVCardProperty &p : Card.Properties)
                p.Version21 = true;
        return Take(Card);
    };
    bool version21 = false; // of the card being read, for unfolding its lines
    TLineReader reader{data.constData(), data.constData() + data.size()};
    const char *lb = nullptr;
    qsizetype ln = 0;
    QByteArray joined;
    while (reader.Next(lb, ln)) {
        if (ln == 0 || *lb == ' ' || *lb == '\t')
            continue; // an empty line, or a continuation whose line was no property
        const char *line = lb;
        qsizetype size = ln;
        if (reader.NextIsFold()) {
            // Unfolding: 3.0 and 4.0 take the line break and the one blank after it out; 2.1
            // takes only the line break (its blank is part of the value). After a quoted-printable
            // soft break ("=" at the line end) the next line is all value, its blank included.
            const bool qp = containsNoCase(lb, ln, "QUOTED-PRINTABLE");
            joined = QByteArray(lb, ln);
            while (reader.NextIsFold()) {
                const char *cb = nullptr;
                qsizetype cn = 0;
                reader.Next(cb, cn);
                if (qp && joined.endsWith('=')) {
                    joined.chop(1);
                    joined.append(cb, cn);
                } else if (version21) {
                    joined.append(cb, cn);
                } else {
                    joined.append(cb + 1, cn - 1);
                }
            }
            line = joined.constData();
            size = joined.size();
        }
        const qsizetype colon = headEnd(line, size);
        if (colon <= 0)
            continue;
        const QByteArray headKey = QByteArray::fromRawData(line, colon);
        auto it = heads.constFind(headKey);
        THead parsed;
        const THead *head = nullptr;
        if (it != heads.constEnd()) {
            head = &it.value();
        } else {
            parsed = parseHead(headKey);
            if (heads.size() < MaxHeads)
                head = &heads.insert(QByteArray(line, colon), parsed).value();
            else
                head = &parsed;
        }
        if (!head->Valid)
            continue;
        const char *vb = line + colon + 1;
        const qsizetype vn = size - colon - 1;
        const QString &name = head->Prop.Name;
        // A 2.1 agent's card may begin on the agent's own line.
        if ((name == QLatin1String("BEGIN") && isWord(vb, vn, "VCARD")) ||
            (name == QLatin1String("AGENT") && isWord(vb, vn, "BEGIN:VCARD"))) {
            // A card inside a card (an agent's, or one after a card whose end is missing): the
            // outer card waits and goes on after the inner one's end, also after several inner
            // cards one after the other. Only its own end ends it, so none of its properties is
            // lost; the cards after a card without its end are read as inner cards, each a card
            // all the same.
            if (inCard && outer.size() < MaxNesting) {
                outer << std::move(card);
            } else if (inCard) {
                deeper.push_back(version21);
                if (!take(card))
                    return;
            }
            card = TVCard();
            inCard = true;
            restOf = -1;
            version21 = false;
            continue;
        }
        if (!inCard)
            continue;
        if (name == QLatin1String("VERSION"))
            version21 = isWord(vb, vn, "2.1");
        if (name == QLatin1String("END") && isWord(vb, vn, "VCARD")) {
            if (!take(card))
                return;
            card = TVCard();
            if (!deeper.empty()) {
                // The rest of a card given before its end, in the version it was read in.
                version21 = deeper.back();
                deeper.pop_back();
                if (version21) {
                    TVCardProperty v;
                    v.Name = QStringLiteral("VERSION");
                    v.Value = QStringLiteral("2.1");
                    card.Properties << std::move(v);
                }
                restOf = card.Properties.size();
                continue;
            }
            restOf = -1;
            inCard = !outer.isEmpty();
            if (inCard) {
                card = outer.takeLast();
                version21 = isVersion21(card);
            }
            continue;
        }
        TVCardProperty p = head->Prop;
        if (head->Binary) {
            p.Value = QString::fromLatin1(vb, vn);
        } else if (head->QuotedPrintable) {
            // Soft breaks: a value line ending in "=" goes on in the next line (never past the
            // card's end, which a damaged writer may put right after one).
            QByteArray raw(vb, vn);
            while (raw.endsWith('=') && reader.Pos < reader.End) {
                TLineReader peek = reader;
                const char *nb = nullptr;
                qsizetype nn = 0;
                peek.Next(nb, nn);
                if (nn >= 9 && qstrnicmp(nb, "END:VCARD", 9) == 0)
                    break;
                reader = peek;
                raw.chop(1);
                raw.append(nb, nn);
            }
            const QByteArray decoded = DecodeQuotedPrintableBytes(raw);
            p.Value = decodeValue(decoded.constData(), decoded.size(), allUtf8 ? TCharset::Utf8 : head->Charset,
                                  head->OtherCharset);
        } else {
            // Phones write a value of several lines (a Packstation address) as lines that end
            // in a backslash: the lines after it that are no property belong to the value, each
            // after a line break (a real one: version 2.1 knows no "\n").
            QByteArray raw;
            const char *v = vb;
            qsizetype n = vn;
            while (endsInLoneBackslash(v, n) && reader.Pos < reader.End) {
                TLineReader peek = reader;
                const char *nb = nullptr;
                qsizetype nn = 0;
                peek.Next(nb, nn);
                if (nn == 0 || looksLikeProperty(nb, nn))
                    break;
                if (raw.isEmpty())
                    raw = QByteArray(vb, vn);
                reader = peek;
                raw.chop(1);
                raw.append('\n');
                raw.append(nb, nn);
                v = raw.constData();
                n = raw.size();
            }
            p.Value = decodeValue(v, n, allUtf8 ? TCharset::Utf8 : head->Charset, head->OtherCharset);
        }
        // Room for a card's usual properties at its first; a card without any takes none (a
        // file may nest a million of them).
        if (card.Properties.isEmpty())
            card.Properties.reserve(16);
        card.Properties << std::move(p);
    }
    if (inCard && !take(card))
        return;
    restOf = -1;
    while (!outer.isEmpty()) {
        TVCard waiting = outer.takeLast();
        if (!take(waiting))
            return;
    }
}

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

QString EscapeVCard21Part(const QString &Text, bool BeforeSeparator)
{
    QString r = Text.contains(QLatin1Char(';')) ? QString(Text).replace(QLatin1Char(';'), QLatin1String("\\;")) : Text;
    // Version 2.1 has no escape for a backslash: one right before the separator would escape it
    // and join the next part to this one. A blank keeps them apart; readers trim it.
    if (BeforeSeparator && r.endsWith(QLatin1Char('\\')))
        r += QLatin1Char(' ');
    return r;
}

QString UnescapeVCard21Text(const QString &Text)
{
    if (!Text.contains(QLatin1String("\\;")))
        return Text;
    return QString(Text).replace(QLatin1String("\\;"), QLatin1String(";"));
}

QByteArray EncodeQuotedPrintableBytes(const QByteArray &Bytes, int FirstLineUsed)
{
    static const char hex[] = "0123456789ABCDEF";
    auto printable = [](uchar b) { return b >= 33 && b <= 126 && b != '='; };
    QByteArray out;
    out.reserve(Bytes.size() * 2);
    int col = FirstLineUsed;
    for (qsizetype i = 0; i < Bytes.size(); ++i) {
        const uchar b = uchar(Bytes.at(i));
        bool plain = printable(b);
        if (b == ' ' && i > 0 && col > 0 && i + 1 < Bytes.size()) {
            // A blank stays plain only where the next character still fits on the line, so that
            // no soft break follows it (the widest next character, an escape, counts).
            const int next = printable(uchar(Bytes.at(i + 1))) ? 1 : 3;
            plain = col + 1 + next <= 75;
        }
        const int width = plain ? 1 : 3;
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
