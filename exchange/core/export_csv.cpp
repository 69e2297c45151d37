#include "export_csv.h"

#include "phone_numbers.h"
#include "tw_tools.h"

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

QStringList CsvExportLines(const TCsvExportOptions &O, const QList<const TAdresse *> &Adrs, int *Count,
                           const std::function<bool(qint64, qint64)> &Progress)
{
    QStringList lines;
    QStringList header;
    QList<TColumn> columns;
    int nameColumn = -1;
    for (const TExportRow &r : O.Rows) {
        // A marked row whose name was emptied keeps its place in the header.
        if (r.Export) {
            header << r.ExportName;
            if (r.FieldId == QLatin1String("Name"))
                nameColumn = int(columns.size());
            columns << columnOf(r.FieldId);
        }
    }
    const TColumn name = columnOf(QStringLiteral("Name"));
    const TColumn firstName = columnOf(QStringLiteral("Vorname"));
    const bool fusion = O.NameFusion && nameColumn >= 0;
    lines.reserve(Adrs.size() + 1);
    QString headerLine;
    for (int i = 0; i < header.size(); ++i) {
        if (i > 0)
            headerLine += O.Sep;
        AppendCsvValue(headerLine, header.at(i), O.Sep, false);
    }
    lines << headerLine;
    int n = 0;
    qsizetype lastSize = 0;
    for (const TAdresse *adr : Adrs) {
        if (adr->Deleted != 0)
            continue;
        QString line;
        line.reserve(lastSize + 64);
        for (int i = 0; i < columns.size(); ++i) {
            if (i > 0)
                line += O.Sep;
            if (fusion && i == nameColumn)
                AppendCsvValue(line, plainValue(O, name, adr) + QLatin1Char(' ') + plainValue(O, firstName, adr), O.Sep,
                               O.UseQuotes);
            else
                appendValue(line, O, columns.at(i), adr);
        }
        lastSize = line.size();
        lines << line;
        ++n;
        if (Progress && n % 4096 == 0 && !Progress(n, Adrs.size()))
            return QStringList();
    }
    if (Count)
        *Count = n;
    return lines;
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
