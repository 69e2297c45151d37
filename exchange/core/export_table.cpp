#include "export_table.h"

#include "adr_lists.h"

#include "exchange_text.h"
#include "phone_numbers.h"
#include "tw_codepage.h"
#include "vcard_syntax.h"

#include <QBuffer>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const QChar Br(0x0002);

QString cellValue(const TAdresse *Adr, const QString &Field, const QString &LineBreak)
{
    QString v = GetAdrFieldValue(Field, Adr);
    v.replace(Br, LineBreak);
    return v;
}

// RTF text of a value: "\", "{", "}" escaped; characters outside code page 1252 as \uN?.
QString rtfEscape(const QString &S)
{
    QString r;
    r.reserve(S.size());
    for (QChar c : S) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}')) {
            r += QLatin1Char('\\');
            r += c;
        } else if (c.unicode() >= 128 && UnicodeToAnsi(QString(c)) == "?") {
            r += QStringLiteral("\\u") + QString::number(qint16(c.unicode())) + QLatin1Char('?');
        } else {
            r += c;
        }
    }
    return r;
}

// "&", "<", ">" as entities, and '"' too for HTML.
QString markupEscape(const QString &S, bool Quotes)
{
    QString r;
    r.reserve(S.size());
    for (QChar c : S) {
        switch (c.unicode()) {
        case '&': r += QLatin1String("&amp;"); break;
        case '<': r += QLatin1String("&lt;"); break;
        case '>': r += QLatin1String("&gt;"); break;
        case '"':
            if (Quotes) {
                r += QLatin1String("&quot;");
                break;
            }
            r += c;
            break;
        default: r += c;
        }
    }
    return r;
}

QString xmlEscape(const QString &S)
{
    return markupEscape(S, false);
}

void put16(QByteArray &B, int V)
{
    const quint16 le = qToLittleEndian(quint16(V));
    B.append(reinterpret_cast<const char *>(&le), 2);
}

void xlsLabel(QByteArray &B, int Row, int Col, const QByteArray &Text)
{
    put16(B, 0x0204);
    put16(B, 8 + int(Text.size()));
    put16(B, Row);
    put16(B, Col);
    put16(B, 0);
    put16(B, int(Text.size()));
    B += Text;
}

} // namespace

QByteArray RtfTableBytes(const QList<const TAdresse *> &Adrs, const QStringList &Fields, bool Header)
{
    QStringList lines{
        QStringLiteral("{\\rtf1\\fbidis\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil Tahoma;}{\\f1\\fnil\\fcharset0 Tahoma;}}"),
        QStringLiteral("{\\colortbl ;\\red0\\green0\\blue0;}"), QStringLiteral("\\viewkind4\\uc1\\pard\\ltrpar\\cf1\\f0\\fs24\\par")};
    QString rowDef = QStringLiteral("\\trowd\\trgaph108\\trleft-108\\trqc");
    for (int k = 1; k <= Fields.size(); ++k)
        rowDef += QStringLiteral("\\cellx") + QString::number(1200 * k);
    rowDef += QStringLiteral("\\intbl");
    auto row = [&](const QStringList &Values) {
        lines << rowDef;
        // Each cell ends with "\cell ", the last with "\cell\row": a table without columns
        // has rows of the row definition alone.
        for (int i = 0; i < Values.size(); ++i)
            lines << rtfEscape(Values.at(i)) + (i + 1 < Values.size() ? QStringLiteral("\\cell ") : QStringLiteral("\\cell\\row"));
    };
    if (Header)
        row(Fields);
    QStringList values;
    for (const TAdresse *a : Adrs) {
        values.clear();
        for (const QString &f : Fields)
            values << cellValue(a, f, QStringLiteral(", "));
        row(values);
    }
    lines << QStringLiteral("\\pard\\ltrpar\\par") << QStringLiteral("\\par}");
    return AnsiLines(lines);
}

QByteArray SanitizeCellText(const QString &Text, bool Utf8)
{
    QByteArray b = Utf8 ? Text.toUtf8() : UnicodeToAnsi(Text);
    for (char &c : b)
        if (uchar(c) < 32 && c != '\t')
            c = ' ';
    qsizetype s = 0, e = b.size();
    while (s < e && uchar(b.at(s)) <= 32)
        ++s;
    while (e > s && uchar(b.at(e - 1)) <= 32)
        --e;
    qsizetype n = std::min<qsizetype>(e - s, 255);
    // UTF-8 is cut in front of a character, never inside one.
    while (Utf8 && n < e - s && n > 0 && (uchar(b.at(s + n)) & 0xC0) == 0x80)
        --n;
    return b.mid(s, n);
}

QString XlsTooManyRowsText(int Rows)
{
    return QStringLiteral("Die Excel-Datei kann höchstens ") + QString::number(XlsMaxRows) +
           QStringLiteral(" Zeilen aufnehmen, die Tabelle hätte aber ") + QString::number(Rows) +
           QStringLiteral(" Zeilen.\r\rBitte schränken Sie die Auswahl der Adressen (z.B. mit einem Filter) ein.");
}

QByteArray XlsTableBytes(const QList<const TAdresse *> &Adrs, const QStringList &Fields, bool Header)
{
    const int rows = int(Adrs.size()) + (Header ? 1 : 0);
    if (rows > XlsMaxRows && !Fields.isEmpty())
        return QByteArray();
    QByteArray b;
    b.reserve(16 + rows * Fields.size() * 24);
    b.append("\x09\x08\x08\x00\x00\x00\x10\x00\x00\x00\x00\x00", 12);
    // Code page 1252 as long as every cell fits it; else the file declares UTF-8 (65001), which
    // spreadsheet programs read, so no character becomes "?".
    bool utf8 = false;
    for (int c = 0; c < Fields.size() && !utf8; ++c)
        utf8 = !FitsCodePage1252(Fields.at(c));
    for (const TAdresse *a : Adrs)
        for (int c = 0; c < Fields.size() && !utf8; ++c)
            utf8 = !FitsCodePage1252(GetAdrFieldValue(Fields.at(c), a));
    if (utf8)
        b.append("\x42\x00\x02\x00\xE9\xFD", 6);
    else
        b.append("\x42\x00\x02\x00\xE4\x04", 6);
    int r = 0;
    if (Header) {
        for (int c = 0; c < Fields.size(); ++c)
            xlsLabel(b, r, c, SanitizeCellText(Fields.at(c), utf8));
        ++r;
    }
    for (const TAdresse *a : Adrs) {
        for (int c = 0; c < Fields.size(); ++c)
            xlsLabel(b, r, c, SanitizeCellText(cellValue(a, Fields.at(c), QStringLiteral(", ")), utf8));
        ++r;
    }
    b.append("\x0A\x00\x00\x00", 4);
    return b;
}

namespace {

// Appends Text as UTF-8 with "&", "<", ">" and '"' as entities and every code 2 as "<br>"; the
// bytes are those of escaping the text first and encoding it as Qt does. The bytes are written
// into room made at once (no character takes more than six), which is cut to what was written.
void appendHtmlCell(QByteArray &Out, QStringView Text)
{
    const qsizetype at = Out.size();
    Out.resize(at + Text.size() * 6);
    char *d = Out.data() + at;
    auto put = [&d](const char *Bytes, qsizetype N) {
        std::memcpy(d, Bytes, size_t(N));
        d += N;
    };
    const char16_t *p = Text.utf16();
    const char16_t *const e = p + Text.size();
    while (p < e) {
        const char16_t c = *p;
        if (c < 0x80) {
            switch (c) {
            case u'&': put("&amp;", 5); break;
            case u'<': put("&lt;", 4); break;
            case u'>': put("&gt;", 4); break;
            case u'"': put("&quot;", 6); break;
            case 0x0002: put("<br>", 4); break;
            default: *d++ = char(c);
            }
            ++p;
        } else if (c < 0x800) {
            *d++ = char(0xC0 | (c >> 6));
            *d++ = char(0x80 | (c & 0x3F));
            ++p;
        } else if (!QChar::isSurrogate(c)) {
            *d++ = char(0xE0 | (c >> 12));
            *d++ = char(0x80 | ((c >> 6) & 0x3F));
            *d++ = char(0x80 | (c & 0x3F));
            ++p;
        } else {
            // Pairs and stray halves: the run up to the next plain character goes through Qt's
            // encoder, which decides what a stray half becomes (at most three bytes each).
            const char16_t *q = p;
            while (q < e && QChar::isSurrogate(*q))
                ++q;
            const QByteArray run = QStringView(p, q - p).toUtf8();
            put(run.constData(), run.size());
            p = q;
        }
    }
    Out.resize(d - Out.constData());
}

// The rows of Adrs from From to To (not included).
void appendHtmlRows(QByteArray &Out, const QList<const TAdresse *> &Adrs, qsizetype From, qsizetype To,
                    const std::vector<int> &Index, const std::vector<bool> &Right)
{
    for (qsizetype i = From; i < To; ++i) {
        const TAdresse *a = Adrs.at(i);
        Out.append("<TR>\n");
        for (size_t j = 0; j < Index.size(); ++j) {
            Out.append(Right[j] ? "<TD class =\"c3\">" : "<TD class =\"c2\">");
            // Values are text: markup in an address must not reach the page.
            const QStringView v = !a || Index[j] == NoAdrField ? QStringView() : a->View(Index[j]);
            if (v.isEmpty())
                Out.append("&nbsp;");
            else
                appendHtmlCell(Out, v);
            Out.append("</TD>\n");
        }
        Out.append("</TR>\n");
    }
}

} // namespace

bool WriteHtmlTable(QIODevice &Out, const QList<const TAdresse *> &Adrs, const QStringList &Fields, bool Header)
{
    QByteArray out("\xEF\xBB\xBF"
                   "<style>\n"
                   ".c0 {background-color: #F0F0F0;color: #000000;font-size:8pt;font-weight: bold;font-family: Tahoma;vertical-align: top}\n"
                   ".c1 {background-color: #F0F0F0;color: #000000;font-size:8pt;font-weight: bold;font-family: Tahoma;text-align: right;vertical-align: top}\n"
                   ".c2 {background-color: #FFFFFF;color: #000000;font-size:8pt;font-family: Tahoma;vertical-align: top}\n"
                   ".c3 {background-color: #FFFFFF;color: #000000;font-size:8pt;font-family: Tahoma;text-align: right;vertical-align: top}\n"
                   "</style>\n"
                   "<TABLE BORDER=\"1\" CELLSPACING=\"0\" CELLPADDING=\"5\"  WIDTH=\"100%\">\n");
    // Each column's field is found once, not once per cell.
    std::vector<int> index;
    std::vector<bool> right;
    for (const QString &f : Fields) {
        index.push_back(AdrFieldIndexOf(f));
        right.push_back(f.contains(QLatin1String("PLZ")));
    }
    if (Header) {
        out.append("<TR>\n");
        for (qsizetype j = 0; j < Fields.size(); ++j) {
            out.append(right[size_t(j)] ? "<TD class =\"c1\">" : "<TD class =\"c0\">");
            appendHtmlCell(out, Fields.at(j));
            out.append("</td>\n");
        }
        out.append("</TR>\n");
    }
    if (Out.write(out) != out.size())
        return false;
    // The rows are made in parts on the list threads, a round of parts at a time, and written in
    // their order after each round; the parts' buffers are filled again in the next round, so the
    // memory stays at one round whatever the table's size.
    constexpr qsizetype Rows = 512;
    constexpr size_t Round = 16;
    const size_t count = size_t((Adrs.size() + Rows - 1) / Rows);
    std::vector<QByteArray> parts(std::min(count, Round));
    const bool written = ForListRounds(
        count, Round,
        [&](size_t P) {
            QByteArray &part = parts[P % Round];
            part.resize(0);
            appendHtmlRows(part, Adrs, qsizetype(P) * Rows, std::min(Adrs.size(), qsizetype(P + 1) * Rows), index, right);
        },
        [&](size_t From, size_t To) {
            for (size_t P = From; P < To; ++P)
                if (Out.write(parts[P % Round]) != parts[P % Round].size())
                    return false;
            return true;
        });
    return written && Out.write("</TABLE>\n", 9) == 9;
}

QByteArray HtmlTableBytes(const QList<const TAdresse *> &Adrs, const QStringList &Fields, bool Header)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteHtmlTable(buffer, Adrs, Fields, Header);
    return bytes;
}

QString HtmlTableText(const QList<const TAdresse *> &Adrs, const QStringList &Fields, bool Header)
{
    return QString::fromUtf8(HtmlTableBytes(Adrs, Fields, Header).mid(3));
}

QByteArray PhoneBookXmlBytes(const QList<const TAdresse *> &Adrs)
{
    QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"), QStringLiteral("<phonebooks>"),
                      QStringLiteral("<phonebook>")};
    int i = 0;
    // The router dials and matches callers by the number alone: "+" and digits where the
    // number's country is certain (a national number of the address's known country), else the
    // number as written, which the router dials as typed.
    auto number = [](const TAdresse *A, const QString &Value) {
        return Value.isEmpty() ? Value : PhoneCanonical(Value, PhoneRegionOf(A));
    };
    for (const TAdresse *a : Adrs) {
        lines << QStringLiteral("<contact>") << QStringLiteral("<category/>") << QStringLiteral("<person>")
              << QStringLiteral("<realName>") + xmlEscape(a->Name) + QLatin1Char(',') + xmlEscape(a->Vorname) + QStringLiteral("</realName>")
              << QStringLiteral("</person>") << QStringLiteral("<telephony nid=\"2\">")
              << QStringLiteral("<number type=\"home\" prio=\"1\" id=\"0\">") + xmlEscape(number(a, a->Telefon1)) + QStringLiteral("</number>")
              << QStringLiteral("<number type=\"mobile\" prio=\"0\" id=\"1\">") + xmlEscape(number(a, a->Handy)) + QStringLiteral("</number>")
              << QStringLiteral("</telephony>") << QStringLiteral("<services nid=\"1\">")
              << QStringLiteral("<email classifier=\"private\" id=\"0\">") + xmlEscape(a->eMail) + QStringLiteral("</email>")
              << QStringLiteral("</services>") << QStringLiteral("<setup/>")
              << QStringLiteral("<uniqueid>") + QString::number(i + 10) + QStringLiteral("</uniqueid>")
              << QStringLiteral("</contact>");
        ++i;
    }
    lines << QStringLiteral("</phonebook>") << QStringLiteral("</phonebooks>");
    return Utf8BomLines(lines);
}

QByteArray SelFileBytes(const QStringList &CheckedIds)
{
    return Utf8BomLines({CheckedIds.join(QLatin1Char(','))});
}

QStringList ReadSelFile(const QByteArray &Bytes)
{
    const QString text = DecodeTextBytes(Bytes);
    QStringList ids;
    QString cur;
    for (QChar c : text) {
        if (c == QLatin1Char(',') || c.unicode() <= 32) {
            if (!cur.isEmpty())
                ids << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty())
        ids << cur;
    return ids;
}

QStringList AddressTableLines(const QString &ColumnNames, const QString &TableValue)
{
    auto cell = [](QString S) {
        for (QChar &c : S)
            if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
                c = QLatin1Char(' ');
        return S;
    };
    QStringList names;
    for (const QString &n : ColumnNames.split(Br))
        names << cell(n);
    QStringList lines{names.join(QLatin1Char('\t'))};
    if (!TableValue.isEmpty())
        for (const QString &row : TableValue.split(Br)) {
            QStringList cells;
            for (const QString &c : row.split(QChar(0x0003)))
                cells << cell(c);
            lines << cells.join(QLatin1Char('\t'));
        }
    return lines;
}
