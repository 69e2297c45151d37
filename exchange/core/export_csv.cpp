#include "export_csv.h"

#include "adr_lists.h"
#include "exchange_text.h"
#include "phone_numbers.h"
#include "tw_codepage.h"
#include "tw_memory.h"
#include "tw_tools.h"

#include <vector>

namespace {

const QChar Br(0x0002);

// One exported column, looked at once per export: which member it reads and which rules apply.
struct TColumn {
    int Member = NoAdrField;
    bool Info = false;
    bool Phone = false;
    bool Time = false;
    bool Link = false;
};

TColumn columnOf(const QString &Id)
{
    const QString lower = Id.toLower();
    TColumn c;
    c.Info = lower == QLatin1String("info");
    c.Member = c.Info ? AdrFieldIndex(&TAdresse::Info) : AdrFieldIndexOf(UpperCaseASCII(Id));
    c.Phone = !c.Info && (lower.contains(QLatin1String("telefon")) || lower.contains(QLatin1String("fax")) ||
                          lower.contains(QLatin1String("handy")));
    c.Time = lower.contains(QLatin1String("lasttime")) || lower.contains(QLatin1String("createtime"));
    c.Link = lower == QLatin1String("link");
    return c;
}

// Appends the column's value of Adr to Line; values are only copied where a rule changes them.
// Plain: the value without quoting.
void appendValue(QString &Line, const TCsvExportOptions &O, const TColumn &C, const TAdresse *Adr, bool Plain = false)
{
    QString v = C.Member != NoAdrField ? Adr->Value(C.Member) : QString();
    if (C.Info) {
        if (v.contains(Br))
            v.replace(Br, O.LineBreak);
    } else {
        // Only the number: "+" and its digits, an extension after ";ext=" (never glued onto the
        // digits); a value that is no number (a word, a note beside it) is written as it is.
        if (O.RemoveInvalidChars && C.Phone && !v.isEmpty())
            v = PhoneCanonical(v, PhoneRegionOf(Adr));
        if (C.Time && !v.isEmpty())
            v = v.mid(6, 2) + QLatin1Char('.') + v.mid(4, 2) + QLatin1Char('.') + v.left(4) + QLatin1Char(' ') +
                v.mid(8, 2) + QLatin1Char(':') + v.mid(10, 2);
    }
    if (C.Link && (v.contains(QChar(0x0003)) || v.contains(QChar(0x0004)))) {
        v.replace(QChar(0x0003), QLatin1Char(' '));
        v.replace(QChar(0x0004), QLatin1Char(' '));
    }
    if (Plain)
        Line += v;
    else
        AppendCsvValue(Line, v, O.Sep, O.UseQuotes);
}

QString plainValue(const TCsvExportOptions &O, const TColumn &C, const TAdresse *Adr)
{
    QString v;
    appendValue(v, O, C, Adr, true);
    return v;
}

} // namespace

void AppendCsvValue(QString &Line, const QString &Value, QChar Sep, bool AlwaysQuote)
{
    bool quote = AlwaysQuote;
    if (!quote && !Value.isEmpty()) {
        // A value a reader would otherwise split, unquote or trim (a leading U+FEFF would be
        // taken for the byte-order mark when the value opens the file).
        quote = Value.front().unicode() <= 32 || Value.back().unicode() <= 32 || Value.front().unicode() == 0xFEFF;
        for (qsizetype i = 0; i < Value.size() && !quote; ++i) {
            const QChar c = Value.at(i);
            quote = c == Sep || c == QLatin1Char('"') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
        }
    }
    if (!quote) {
        Line += Value;
        return;
    }
    Line += QLatin1Char('"');
    if (Value.contains(QLatin1Char('"')))
        Line += QString(Value).replace(QLatin1Char('"'), QStringLiteral("\"\""));
    else
        Line += Value;
    Line += QLatin1Char('"');
}

QList<TExportRow> ExportModeRows(const QString &ModeText)
{
    static const QStringList letterFields = {
        QStringLiteral("AnredeKopf"), QStringLiteral("Name"), QStringLiteral("Name2"), QStringLiteral("Name3"),
        QStringLiteral("Vorname"),    QStringLiteral("Titel"), QStringLiteral("Zusatz"), QStringLiteral("Strasse"),
        QStringLiteral("Land"),       QStringLiteral("PLZ"),  QStringLiteral("Ort"),    QStringLiteral("Staat"),
        QStringLiteral("Anrede")};
    const bool all = ModeText.contains(QLatin1String("Datenbank"));
    const bool letter = ModeText.contains(QLatin1String("Serienbrief"));
    QList<TExportRow> rows;
    for (const QString &id : AdrFieldNamesText.split(QLatin1Char(';'))) {
        TExportRow r;
        r.FieldId = id;
        r.Export = all || (letter && letterFields.contains(id));
        if (r.Export)
            r.ExportName = id;
        rows << r;
    }
    return rows;
}

namespace {

// The columns of an export, looked at once, and the line of each address.
class TLineMaker {
public:
    explicit TLineMaker(const TCsvExportOptions &O) : m_o(O)
    {
        QStringList header;
        int nameColumn = -1;
        for (const TExportRow &r : O.Rows) {
            // A marked row whose name was emptied keeps its place in the header.
            if (r.Export) {
                header << r.ExportName;
                if (r.FieldId == QLatin1String("Name"))
                    nameColumn = int(m_columns.size());
                m_columns << columnOf(r.FieldId);
            }
        }
        m_nameColumn = O.NameFusion ? nameColumn : -1;
        for (int i = 0; i < header.size(); ++i) {
            if (i > 0)
                m_header += O.Sep;
            AppendCsvValue(m_header, header.at(i), O.Sep, false);
        }
    }
    const QString &Header() const { return m_header; }
    QString Line(const TAdresse *Adr, qsizetype Reserve) const
    {
        QString line;
        line.reserve(Reserve);
        for (int i = 0; i < m_columns.size(); ++i) {
            if (i > 0)
                line += m_o.Sep;
            if (i == m_nameColumn)
                AppendCsvValue(line, plainValue(m_o, m_name, Adr) + QLatin1Char(' ') + plainValue(m_o, m_firstName, Adr),
                               m_o.Sep, m_o.UseQuotes);
            else
                appendValue(line, m_o, m_columns.at(i), Adr);
        }
        return line;
    }

private:
    const TCsvExportOptions &m_o;
    QList<TColumn> m_columns;
    int m_nameColumn = -1;
    const TColumn m_name = columnOf(QStringLiteral("Name"));
    const TColumn m_firstName = columnOf(QStringLiteral("Vorname"));
    QString m_header;
};

} // namespace

QStringList CsvExportLines(const TCsvExportOptions &O, const QList<const TAdresse *> &Adrs, int *Count,
                           const std::function<bool(qint64, qint64)> &Progress)
{
    const TLineMaker maker(O);
    QStringList lines;
    lines.reserve(Adrs.size() + 1);
    lines << maker.Header();
    int n = 0;
    qsizetype lastSize = 0;
    for (const TAdresse *adr : Adrs) {
        if (adr->Deleted != 0)
            continue;
        lines << maker.Line(adr, lastSize + 64);
        lastSize = lines.back().size();
        ++n;
        if (Progress && n % 4096 == 0 && !Progress(n, Adrs.size()))
            return QStringList();
    }
    if (Count)
        *Count = n;
    return lines;
}

QByteArray CsvExportBytes(const TCsvExportOptions &O, const QList<const TAdresse *> &Adrs, int *Count,
                          const std::function<bool(qint64, qint64)> &Progress)
{
    const TLineMaker maker(O);
    const TBulkAllocation bulk; // the parts are made on several threads at once
    // The addresses in parts, each made into its lines and bytes on the list threads: in code
    // page 1252 while its lines fit, else in UTF-8.
    constexpr qsizetype piece = 1024;
    struct TPart {
        QByteArray Bytes;
        bool Utf8 = false;
        int Count = 0;
    };
    std::vector<TPart> parts(size_t((Adrs.size() + piece - 1) / piece));
    // A round of parts at a time: the progress is told between rounds, when no list thread reads
    // the addresses.
    const bool made = ForListRounds(
        parts.size(), Progress ? 16 : parts.size(),
        [&](size_t P) {
            TPart &part = parts[P];
            QStringList lines;
            qsizetype lastSize = 0;
            const qsizetype end = std::min(Adrs.size(), qsizetype(P + 1) * piece);
            for (qsizetype i = qsizetype(P) * piece; i < end; ++i) {
                const TAdresse *adr = Adrs.at(i);
                if (adr->Deleted != 0)
                    continue;
                lines << maker.Line(adr, lastSize + 64);
                lastSize = lines.back().size();
                part.Utf8 = part.Utf8 || !FitsCodePage1252(lines.back());
            }
            part.Count = int(lines.size());
            part.Bytes = part.Utf8 ? Utf8Lines(lines) : AnsiLines(lines);
        },
        [&](size_t, size_t To) { return !Progress || Progress(std::min(Adrs.size(), qsizetype(To) * piece), Adrs.size()); });
    if (!made)
        return QByteArray();
    // Code page 1252 as long as everything fits it; otherwise all of it in UTF-8, so that no
    // character is lost.
    bool utf8 = !FitsCodePage1252(maker.Header());
    int n = 0;
    for (const TPart &p : parts) {
        utf8 = utf8 || p.Utf8;
        n += p.Count;
    }
    if (utf8)
        ForListChunks(parts.size(), 1, [&](size_t From, size_t To) {
            for (size_t p = From; p < To; ++p)
                if (!parts[p].Utf8)
                    parts[p].Bytes = AnsiToUnicode(parts[p].Bytes).toUtf8();
        });
    QByteArray out = utf8 ? Utf8BomLines({maker.Header()}) : AnsiLines({maker.Header()});
    qsizetype size = out.size();
    for (const TPart &p : parts)
        size += p.Bytes.size();
    out.reserve(size);
    for (TPart &p : parts) {
        out += p.Bytes;
        p.Bytes = QByteArray();
    }
    // What the program's own reader would take for another encoding is marked as UTF-8.
    if (!utf8 && !ReadsBackAsAnsi(out))
        out = AnsiToUtf8Bom(out);
    if (Count)
        *Count = n;
    return out;
}

QStringList EpfLines(const TExportSchema &S)
{
    QStringList lines{QStringLiteral("[QLM-VER 5.0]"), S.TargetFile, S.Sep.isNull() ? QStringLiteral(";") : QString(S.Sep),
                      S.AnsiToAscii ? QStringLiteral("ToAscii") : QStringLiteral("ToAnsi"),
                      S.UseQuotes ? QStringLiteral("UseTips") : QStringLiteral("NoTips")};
    for (const TExportRow &r : S.Fields)
        lines << r.FieldId + QLatin1Char('=') + (r.Export ? r.ExportName : QString());
    return lines;
}

TExportSchema ReadEpfLines(const QStringList &Lines)
{
    TExportSchema s;
    int i = 0;
    const QString first = Lines.value(0);
    const bool v5 = first == QLatin1String("[QLM-VER 5.0]");
    const bool v3 = first == QLatin1String("[QLM-VER 3.0]");
    auto sepOf = [](const QString &L) {
        if (L == QLatin1String(",") || L == QLatin1String(";") || L == QLatin1String("\t"))
            return L.at(0);
        return QChar();
    };
    if (v5 || v3) {
        s.TargetFile = Lines.value(1);
        s.Sep = sepOf(Lines.value(2));
        s.AnsiToAscii = Lines.value(3) == QLatin1String("ToAscii");
        if (v5)
            s.UseQuotes = Lines.value(4) == QLatin1String("UseTips");
        i = v5 ? 5 : 4;
    } else {
        s.TargetFile = Lines.value(0);
        s.Sep = sepOf(Lines.value(1));
        i = 2;
    }
    for (; i < Lines.size(); ++i) {
        const QString &l = Lines.at(i);
        if (l.isEmpty())
            continue;
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        TExportRow r;
        r.FieldId = eq < 0 ? l : l.left(eq);
        r.ExportName = eq < 0 ? QString() : l.mid(eq + 1);
        r.Export = !r.ExportName.isEmpty();
        s.Fields << r;
    }
    return s;
}
