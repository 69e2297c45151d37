// Calculated fields (formulas), linked fields and the checklist text.
#include "tw_table.h"
#include "tw_table_internal.h"

#include "tw_settings.h"
#include "tw_tools.h"

#include <QDate>
#include <QLocale>

#include <cmath>
#include <vector>

using namespace twtable;

namespace twtable {

// Value is written only when the whole text is a number, so a failed call leaves the caller's
// variable as it was. With a comma as decimal separator "1,5" gives 1.5, while "1.5" is refused.
bool TryTextToFloat(const QString &S, double &Value)
{
    QString s = S.trimmed();
    if (s.isEmpty())
        return false;
    const QChar dec = ProgramFormats().DecimalSeparator.isNull() ? QLatin1Char(',') : ProgramFormats().DecimalSeparator;
    if (dec != QLatin1Char('.')) {
        // Once the separator below has been replaced, a dot from the input could no longer be told
        // from it, so dots are refused first.
        if (s.contains(QLatin1Char('.')))
            return false;
        s.replace(dec, QLatin1Char('.'));
    }
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || u == u'.' || u == u'+' || u == u'-' || u == u'e' || u == u'E'))
            return false;
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    Value = v;
    return true;
}

QString FloatToText(double Value)
{
    QString s = QString::number(Value, 'g', 15);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // 1e+20 -> 1E20, 1.5e-07 -> 1.5E-7
        QString mant = s.left(e);
        QString exp = s.mid(e + 1);
        const bool neg = exp.startsWith(QLatin1Char('-'));
        if (exp.startsWith(QLatin1Char('+')) || neg)
            exp.remove(0, 1);
        while (exp.size() > 1 && exp.startsWith(QLatin1Char('0')))
            exp.remove(0, 1);
        s = mant + QLatin1Char('E') + (neg ? QStringLiteral("-") : QString()) + exp;
    }
    // Same fallback to the comma as in TryTextToFloat, so that text written here can be read back
    // there: 1.5E-7 becomes "1,5E-7".
    const QChar dec = ProgramFormats().DecimalSeparator.isNull() ? QLatin1Char(',') : ProgramFormats().DecimalSeparator;
    s.replace(QLatin1Char('.'), dec);
    return s;
}

} // namespace twtable

namespace {

// Values being calculated or followed on this thread. A formula or link that comes back to one of
// them (directly or through other fields) sees it as empty, so a circle of references ends.
struct ActiveValue {
    const void *table;
    // Table and field are compared by address only and never dereferenced; the field may be null
    // when a link names a field its target lacks.
    const void *field;
    int row;
    bool operator==(const ActiveValue &o) const { return table == o.table && field == o.field && row == o.row; }
};
// Used as a stack: whoever pushes must remove its own entries from the end, since removal cuts the
// tail by count without looking at what it cuts.
thread_local std::vector<ActiveValue> activeValues;

bool isActive(const ActiveValue &v)
{
    for (const ActiveValue &a : activeValues)
        if (a == v)
            return true;
    return false;
}

// Marks values for the length of a scope. Guards have to end in the reverse order of their
// creation; a copy would cut the same entries twice, hence the deleted copy operations.
class ActiveGuard {
public:
    explicit ActiveGuard(const ActiveValue &v) { activeValues.push_back(v); ++m_count; }
    void add(const ActiveValue &v) { activeValues.push_back(v); ++m_count; }
    ~ActiveGuard() { activeValues.resize(activeValues.size() - m_count); }
    ActiveGuard(const ActiveGuard &) = delete;
    ActiveGuard &operator=(const ActiveGuard &) = delete;

private:
    size_t m_count = 0;
};

const QDate DateBase(1899, 12, 30);

// The layout is fixed whatever the program's formats are, because GetCalculatedVal cuts day, month
// and year out by position.
QString dateText(const QDate &d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// A value is a date when IsDateStr accepts it; its date is read with the same German settings, so
// the reading can never fail once the test passed.
bool valueDate(const QString &V, QDate &D)
{
    if (!IsDateStr(V))
        return false;
    return TryStrToDate(V.left(10), GermanFormatSettings(), D);
}

double valueNumber(const QString &V)
{
    double d = 0;
    return TryTextToFloat(V, d) ? d : 0.0;
}

// The nearest integer, halves to the even neighbour; "" when the number has none.
QString roundedText(double X)
{
    if (!std::isfinite(X))
        return QString();
    const double r = std::nearbyint(X); // the default rounding mode rounds halves to even
    // qint64 ends near 9.22e18, so the cast is made only below that; larger numbers are written
    // out in full without an exponent. 2.5 gives "2", 3.5 gives "4".
    if (std::fabs(r) < 9.0e18)
        return QString::number(qint64(r));
    return QString::number(r, 'f', 0);
}

} // namespace

// The formula reads as first operand, operator, second operand and result kind, parted by "|".
// "Start|PLUS|Tage|Datum" with 01.02.2024 and 10 gives "11.02.2024". Operand names are upper-cased
// before the lookup; operator and kind must match exactly.
QString TCSVTableList::GetCalculatedVal(const TCSVFieldDef2 *csvField, int Row) const
{
    if (!csvField)
        return QString();
    const ActiveValue self{this, csvField, Row};
    if (isActive(self))
        return QString();
    // Has to stand before the operands are read, because reading them may lead back here; it holds
    // until whichever return below is taken.
    ActiveGuard guard(self);

    const QString formula = csvField->Formula;
    const QStringList parts = formula.split(QLatin1Char('|'));
    const QString a = UpperCaseASCII(parts.value(0));
    const QString op = parts.value(1);
    const QString b = UpperCaseASCII(parts.value(2));
    const QString kind = parts.value(3);
    const QString today = QStringLiteral("<HEUTE>");

    // named reports whether the name stands for today's date or a field of this table. For an
    // unknown name the text from gfc is still returned: the first operand accepts it when it is
    // not empty, the second ignores it.
    auto operandValue = [&](const QString &name, bool &named) -> QString {
        named = true;
        if (name == today)
            return dateText(QDate::currentDate());
        if (name.isEmpty()) {
            named = false;
            return QString();
        }
        const TCSVFieldDef2 *f = FieldByName(name);
        if (!f) {
            named = false;
            return gfc(name, Row, true);
        }
        QString v = gfc(f->Feldname, Row, true, QString(), f);
        if (f->VorgabenTyp == VorgabenTypLink)
            v = GetRelationalContent(v, f);
        return v;
    };

    bool namedA = false;
    const QString va = operandValue(a, namedA);
    if (!namedA && va.isEmpty())
        return QStringLiteral("(!) Ungültiges Feld in Formel: ") + formula;
    // A second operand that names no field is simply empty.
    bool namedB = false;
    const QString vb = operandValue(b, namedB);
    const QString valB = namedB ? vb : QString();

    if (va.isEmpty())
        return QString();

    QDate da, db;
    const bool aDate = valueDate(va, da);

    if (op.isEmpty() && valB.isEmpty()) {
        if (!aDate)
            return QString();
        // Cuts the text by position: 24.12.1980 gives "1980", "12" or, as birthday sort key,
        // "12241980", which orders by month and day before the year.
        if (kind == QLatin1String("Jahreszahl"))
            return va.mid(6, 4);
        if (kind == QLatin1String("Monatszahl"))
            return va.mid(3, 2);
        if (kind == QLatin1String("Sortierfeld Geburtstag"))
            return va.mid(3, 2) + va.mid(0, 2) + va.mid(6, 4);
        return QString();
    }
    if (valB.isEmpty())
        return QString();

    const bool bDate = valueDate(valB, db);
    const bool plus = op == QLatin1String("PLUS");
    const bool minus = op == QLatin1String("MINUS");

    if (aDate && bDate) {
        const double na = double(DateBase.daysTo(da));
        const double nb = double(DateBase.daysTo(db));
        // The operator plays no part here: 01.01.2000 and 01.01.2010 lie 3653 days apart in either
        // order, and 3653 / 365.25 with the fraction cut off is 10.
        if (kind == QLatin1String("Jahreszahl"))
            return QString::number(qint64(std::trunc(std::fabs(na - nb) / 365.25)));
        const double x = minus ? na - nb : plus ? na + nb : 0.0;
        if (kind == QLatin1String("Ganze Zahl") || kind == QLatin1String("Tageszahl"))
            return roundedText(x);
        return QString();
    }
    if (aDate || bDate) {
        if (kind != QLatin1String("Datum") || (!plus && !minus))
            return QString();
        const QDate base = aDate ? da : db;
        const double days = valueNumber(aDate ? valB : va);
        const double serial = double(DateBase.daysTo(base)) + (plus ? days : -days);
        // Limits the serial before the cast to qint64, which is undefined for values outside its
        // range.
        if (!std::isfinite(serial) || std::fabs(serial) > 3.0e6)
            return QString();
        // Rounds down to a whole day: 01.02.2024 plus 1.5 is 02.02.2024, minus 1.5 is 30.01.2024.
        const QDate result = DateBase.addDays(qint64(std::floor(serial)));
        return result.isValid() ? dateText(result) : QString();
    }

    const double x = valueNumber(va);
    const double y = valueNumber(valB);
    double r = 0;
    if (plus)
        r = x + y;
    else if (minus)
        r = x - y;
    else if (op == QLatin1String("MAL"))
        r = x * y;
    else if (op == QLatin1String("GETEILT")) {
        if (y == 0)
            return QString(); // no number to show
        r = x / y;
    }
    if (!std::isfinite(r))
        return QString();
    if (kind == QLatin1String("Ganze Zahl"))
        return roundedText(r);
    if (kind == QLatin1String("Bruchzahl") || kind == QString::fromUtf8("Währungsbetrag"))
        return FloatToText(r);
    return QString();
}

// Follows a link from table to table until it reaches a field that is no link. If a table or key
// is not found on the way, the last text reached is returned, at the first step AKey itself.
QString TCSVTableList::GetRelationalContent(const QString &AKey, const TCSVFieldDef2 *csvField) const
{
    QString result = AKey;
    const TCSVTableList *source = this;
    const TCSVFieldDef2 *link = csvField;
    QString key = AKey;
    // Every record visited on the way stays marked until the chain is done.
    std::vector<ActiveValue> marked;
    // Declared after marked and so destroyed before it, while the size that tells how many entries
    // to cut can still be read.
    struct Unmark {
        std::vector<ActiveValue> &m;
        ~Unmark() { activeValues.resize(activeValues.size() - m.size()); }
    } unmark{marked};

    while (link) {
        const QStringList items = link->Vorgaben.split(QLatin1Char(','));
        const QString tableID = items.value(0);
        const QString fieldName = items.value(2);
        if (!source->CSVTableFile)
            return result;
        const TCSVTableList *target = nullptr;
        for (const TCSVTableList *t : source->CSVTableFile->TheTableList) {
            if (t && t->TableID == tableID) {
                target = t;
                break;
            }
        }
        if (!target)
            return result;
        const auto it = target->KeyData.constFind(key);
        if (it == target->KeyData.constEnd())
            return result;
        const TCSVFieldDef2 *targetField = target->fieldForRead(fieldName);
        const ActiveValue step{target, targetField, it.value()};
        if (isActive(step))
            return QString(); // a circle of links: the value being followed counts as empty
        // Both lists grow together, and before gfc runs, so that a formula reading this same value
        // further down finds it active.
        activeValues.push_back(step);
        marked.push_back(step);
        result = target->gfc(fieldName, it.value(), true, QString(), targetField);
        if (!targetField || targetField->VorgabenTyp != VorgabenTypLink || targetField->Vorgaben.isEmpty())
            break;
        source = target;
        link = targetField;
        // The text just read is the key into the next table: key 7 may lead to a field holding 3,
        // and 3 is then looked up in that field's own target.
        key = result;
    }
    return result;
}

QString TCSVTableList::grfc(const QString &FldName, int Idx, bool DoCalculateFormula, const QString &ADefault,
                            const TCSVFieldDef2 *csvF) const
{
    const TCSVFieldDef2 *f = csvF ? csvF : fieldForRead(FldName);
    if (!f)
        return QStringLiteral("Ungültig: ") + FldName + QStringLiteral(" in Tabelle: ") + TableName;
    if (f->VorgabenTyp == VorgabenTypLink)
        return GetRelationalContent(gfc(FldName, Idx, false, ADefault, f), f);
    return gfc(FldName, Idx, DoCalculateFormula, ADefault, f);
}

QString TCSVTableList::GetTextFromMultipleChoiceBox(const TCSVFieldDef2 *csvField, const QString &Content)
{
    if (!csvField)
        return QString();
    // Options and flags match by position: options A, B, C with flags 1, 0, 1 give "A, C". An
    // option without a flag counts as not chosen.
    const QStringList options = SplitSepFields(QChar(0x0002), csvField->Vorgaben);
    const QStringList flags = SplitSepFields(QChar(0x0002), Content);
    QStringList chosen;
    for (qsizetype i = 0; i < options.size(); ++i)
        if (i < flags.size() && flags[i] == QLatin1String("1"))
            chosen.append(options[i]);
    return chosen.join(QStringLiteral(", "));
}
