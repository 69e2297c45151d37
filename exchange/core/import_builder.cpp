#include "import_builder.h"

#include "adr_import.h"
#include "tw_tools.h"

#include <QDateTime>

#include <limits>

namespace {

const QChar Br(0x0002);
const QChar Cell(0x0003);

bool hasControl(const QString &V)
{
    for (QChar c : V)
        if (c.unicode() < 32)
            return true;
    return false;
}

// Most values hold no control character: they are left unshared-copy free.
QString lineBreaksKept(QString V, bool KeepCell)
{
    if (!hasControl(V))
        return V;
    for (QChar &c : V)
        if (c.unicode() < 32 && c != Br && !(KeepCell && c == Cell))
            c = QLatin1Char(' ');
    return V;
}

void controlsToBlanks(QString &V)
{
    if (hasControl(V))
        ControlCharsToBlanks(V);
}

// "dd.mm.yyyy hh:mm", "dd.mm.yyyy hh:mm:ss" or "dd.mm.yyyy" as a stamp; empty when neither.
QString stampOf(const QString &Value)
{
    const QString v = Value.trimmed();
    for (const char *f : {"d.M.yyyy H:mm", "d.M.yyyy H:mm:ss", "d.M.yyyy"}) {
        const QDateTime dt = QDateTime::fromString(v, QString::fromLatin1(f));
        if (dt.isValid())
            return dt.toString(QStringLiteral("yyyyMMddHHmmss"));
        const QDate d = QDate::fromString(v, QString::fromLatin1(f));
        if (d.isValid())
            return d.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("000000");
    }
    return QString();
}

// "Name, " of "Name, Vorname": the part before the first blank without a trailing comma, and at
// most 250 characters after the blank.
bool splitAtBlank(const QString &V, QString &Before, QString &After)
{
    const qsizetype b = V.indexOf(QLatin1Char(' '));
    if (b < 0)
        return false;
    Before = V.left(b);
    if (Before.endsWith(QLatin1Char(',')))
        Before.chop(1);
    After = V.mid(b + 1, 250);
    return true;
}

} // namespace

TImportSpecial ImportSpecialOf(const QString &Text)
{
    if (Text.contains(QLatin1String("Feld PLZ")))
        return TImportSpecial::PlzOrt;
    if (Text == QLatin1String("Feld Name enthält Name und Vorname"))
        return TImportSpecial::NameVorname;
    if (Text == QLatin1String("Feld Name enthält Vorname und Name"))
        return TImportSpecial::VornameName;
    return TImportSpecial::None;
}

QString ImportItem(const QString &Label, int Column)
{
    return Label + QStringLiteral(" {F") + QString::number(Column) + QLatin1Char('}');
}

int ImportItemColumn(const QString &Item)
{
    const qsizetype p = Item.lastIndexOf(QLatin1String("{F"));
    if (p < 0 || Item.size() < p + 3)
        return 0;
    return Item.mid(p + 2, Item.size() - p - 3).toInt();
}

QString ImportItemLabel(const QString &Item)
{
    const qsizetype p = Item.lastIndexOf(QLatin1String(" {F"));
    return p < 0 ? Item : Item.left(p);
}

TImportAssignment::TImportAssignment(const QList<TAssignmentRow> &Rows, TImportSpecial Special, bool RemoveQuotes,
                                     const QString &Category)
    : m_special(Special), m_removeQuotes(RemoveQuotes), m_category(Category)
{
    for (const TAssignmentRow &row : Rows) {
        if (row.second.isEmpty())
            continue;
        const QString id = UpperCaseASCII(row.first);
        Target t;
        t.Member = AdrFieldIndexOf(id);
        if (t.Member == NoAdrField || id == QLatin1String("LINK"))
            continue; // a link refers to other addresses by number: not taken from a file
        if (id == QLatin1String("NAME"))
            t.FieldKind = Kind::Name;
        else if (id == QLatin1String("PLZ"))
            t.FieldKind = Kind::Plz;
        else if (id == QLatin1String("INFO"))
            t.FieldKind = Kind::Info;
        else if (id == QLatin1String("DSGVOSPEICHERGRUND"))
            t.FieldKind = Kind::Reason;
        else if (id.startsWith(QLatin1String("TABELLE")))
            t.FieldKind = Kind::Table;
        else if (id == QLatin1String("DOCFILES") || id == QLatin1String("PICTUREPATH")) {
            t.FieldKind = Kind::Links;
            t.Pictures = id == QLatin1String("PICTUREPATH");
        } else if (id == QLatin1String("CREATETIME") || id == QLatin1String("LASTTIME"))
            t.FieldKind = Kind::Stamp;
        for (const QString &item : row.second.split(QLatin1Char('+')))
            t.Columns << ImportItemColumn(item);
        m_targets << t;
    }
}

void TImportAssignment::storeInto(TValues &Values, int Member, Kind FieldKind, bool Pictures,
                                  QString V, bool Quoted) const
{
    // A quoted value has lost its quotes already; a quotation mark left in it is its own.
    if (m_removeQuotes && !Quoted && !V.isEmpty()) {
        if (V.startsWith(QLatin1Char('"')))
            V.remove(0, 1);
        if (V.endsWith(QLatin1Char('"')))
            V.chop(1);
    }
    switch (FieldKind) {
    case Kind::Info:
        V = lineBreaksKept(V, false);
        break;
    case Kind::Reason:
        V = lineBreaksKept(V, false);
        if (V.contains(Br))
            V = ConvertStorageReasons(V);
        break;
    case Kind::Table:
        V = lineBreaksKept(V, true);
        break;
    case Kind::Links:
        V = lineBreaksKept(V, true);
        if (CountSepFields(Br, V) > 1 || CountSepFields(Cell, V) > 2)
            V = ConvertLinkedFiles(V, Pictures);
        break;
    case Kind::Stamp: {
        controlsToBlanks(V);
        const QString s = stampOf(V);
        if (!s.isEmpty())
            V = s;
        break;
    }
    default:
        controlsToBlanks(V);
        break;
    }
    QString &field = Values[size_t(Member)];
    if (field.isEmpty())
        field = V;
    else
        field += QLatin1Char(' ') + V;
}

void TImportAssignment::store(TValues &Values, const Target &T, QString V, bool Quoted) const
{
    QString before, after;
    if (T.FieldKind == Kind::Name && (m_special == TImportSpecial::NameVorname || m_special == TImportSpecial::VornameName) &&
        splitAtBlank(V, before, after)) {
        // The split parts replace the fields; quotes stay, control characters become blanks.
        controlsToBlanks(before);
        controlsToBlanks(after);
        const size_t name = size_t(AdrFieldIndex(&TAdresse::Name)), first = size_t(AdrFieldIndex(&TAdresse::Vorname));
        Values[m_special == TImportSpecial::NameVorname ? name : first] = before;
        Values[m_special == TImportSpecial::NameVorname ? first : name] = after;
        return;
    }
    if (T.FieldKind == Kind::Plz && m_special == TImportSpecial::PlzOrt && splitAtBlank(V, before, after)) {
        // Only the part before the blank is the postcode; a comma there is part of it.
        const qsizetype b = V.indexOf(QLatin1Char(' '));
        storeInto(Values, AdrFieldIndex(&TAdresse::Plz), Kind::Plain, false, V.left(b), Quoted);
        storeInto(Values, AdrFieldIndex(&TAdresse::Ort), Kind::Plain, false, after, Quoted);
        return;
    }
    storeInto(Values, T.Member, T.FieldKind == Kind::Name || T.FieldKind == Kind::Plz ? Kind::Plain : T.FieldKind,
              T.Pictures, V, Quoted);
}

TAdresse *TImportAssignment::Build(const QString &Line, QChar Sep, const QString &Now) const
{
    TDelimitedOptions o;
    o.Sep = Sep;
    o.MaxRecordChars = std::numeric_limits<qsizetype>::max();
    TDelimitedReader reader(Line, o);
    TDelimitedRecord values;
    reader.Next(values);
    return Build(values, Now);
}

TAdresse *TImportAssignment::Build(const TDelimitedRecord &Values, const QString &Now) const
{
    // The values are gathered first and go into the record's one buffer at once.
    TValues v;
    for (const Target &t : m_targets)
        for (int col : t.Columns) {
            if (col < 1 || col > Values.size()) {
                store(v, t, QString(), false);
                continue;
            }
            const TDelimitedField &f = Values.at(col - 1);
            // Enclosing quotes are the file's syntax; without quote removal they stay, as written.
            store(v, t, f.Quoted ? (m_removeQuotes ? f.Value : f.Raw()) : f.Value, f.Quoted);
        }
    if (!m_category.isEmpty())
        v[size_t(AdrFieldIndex(&TAdresse::Kategorie))] = m_category;
    QString &created = v[size_t(AdrFieldIndex(&TAdresse::CreateTime))];
    if (created.isEmpty()) {
        created = Now;
        v[size_t(AdrFieldIndex(&TAdresse::LastTime))] = Now;
    }
    auto *adr = new TAdresse;
    adr->SetAllValues([&](int i) { return v[size_t(i)].size(); },
                      [&](int i, QChar *To) { std::copy(v[size_t(i)].cbegin(), v[size_t(i)].cend(), To); });
    adr->Markiert = true;
    return adr;
}

QString ConvertStorageReasons(const QString &Value)
{
    static const char *const reasons[6] = {
        "Rechtliche Verpflichtung", "Einwilligung vorhanden", "Erfüllung eines Vertrags",
        "Schutz lebenswichtiger Interessen", "Berechtigtes Interesse des Verantwortlichen",
        "Berechtigtes Interesse Dritter"};
    // The slots in the order the program lists the reasons (reason numbers from 1).
    static const int slotOrder[6] = {5, 6, 2, 3, 1, 4};
    const QStringList lines = Value.split(Br);
    bool present[7] = {};
    for (int i = 0; i < 6 && i < lines.size(); ++i)
        present[i + 1] = !lines.at(i).isEmpty();
    QStringList slotTexts;
    int first = -1, last = -1;
    for (int s = 0; s < 6; ++s) {
        const int r = slotOrder[s];
        slotTexts << (present[r] ? QString::fromUtf8(reasons[r - 1]) : QString());
        if (present[r]) {
            if (first < 0)
                first = s;
            last = s;
        }
    }
    if (first < 0)
        return QString();
    return slotTexts.mid(first, last - first + 1).join(QLatin1Char('+'));
}

QString ConvertLinkedFiles(const QString &Value, bool Pictures)
{
    QStringList entries = Value.split(Br);
    for (QString &e : entries) {
        if (CountSepFields(Cell, e) <= 2)
            continue;
        const QString path = GetSepField(Cell, e, 1);
        e = Pictures ? path : path + Cell + GetSepField(Cell, e, 2).trimmed().left(10);
    }
    return TrimControls(entries.join(Br));
}

void AutoAssign(QStringList &Items, QStringList &Assignments, const QStringList &FieldIds, const QStringList &Captions)
{
    QStringList ids, caps;
    for (const QString &id : FieldIds)
        ids << UpperCaseLocale(id);
    for (const QString &c : Captions)
        caps << UpperCaseLocale(c);
    bool assigned = true;
    while (assigned) {
        assigned = false;
        for (int i = 0; i < Items.size() && !assigned; ++i) {
            const QString name = UpperCaseLocale(ImportItemLabel(Items.at(i)));
            if (name.isEmpty())
                continue; // a column without header text matches nothing
            int row = -1;
            for (int r = 0; r < ids.size() && row < 0; ++r)
                if (Assignments.at(r).isEmpty() && (ids.at(r) == name || caps.value(r) == name))
                    row = r;
            for (int r = 0; r < ids.size() && row < 0; ++r)
                if (Assignments.at(r).isEmpty() && ids.at(r).contains(name))
                    row = r;
            if (row >= 0) {
                Assignments[row] = Items.takeAt(i);
                assigned = true;
            }
        }
    }
}

void RestoreAssignment(const QList<TAssignmentRow> &FileRows, const QStringList &FieldIds, QStringList &Items,
                       QStringList &Assignments)
{
    for (QString &a : Assignments) {
        const QStringList items = a.split(QLatin1Char('+'), Qt::SkipEmptyParts);
        for (qsizetype i = items.size() - 1; i >= 0; --i)
            Items << items.at(i);
        a.clear();
    }
    for (int r = 0; r < FieldIds.size() && r < Assignments.size(); ++r)
        for (const TAssignmentRow &line : FileRows) {
            if (line.first != FieldIds.at(r))
                continue;
            for (const QString &item : line.second.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
                const qsizetype at = Items.indexOf(item);
                if (at < 0)
                    continue;
                Items.removeAt(at);
                Assignments[r] = Assignments.at(r).isEmpty() ? item : Assignments.at(r) + QLatin1Char('+') + item;
            }
        }
}

QStringList IpfLines(const QList<TAssignmentRow> &Rows)
{
    QStringList lines{QStringLiteral("Quillmap IPF-File")};
    for (const TAssignmentRow &r : Rows)
        lines << r.first + QChar(0x0001) + r.second;
    return lines;
}

bool ReadIpfLines(const QStringList &Lines, QList<TAssignmentRow> &Rows)
{
    Rows.clear();
    if (Lines.isEmpty() || Lines.first() != QLatin1String("Quillmap IPF-File"))
        return false;
    for (int i = 1; i < Lines.size(); ++i) {
        const QString &l = Lines.at(i);
        const qsizetype p = l.indexOf(QChar(0x0001));
        if (p < 0)
            continue;
        Rows << TAssignmentRow(l.left(p), l.mid(p + 1));
    }
    return true;
}
