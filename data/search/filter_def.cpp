/*
 * Turns up to three filter rows into the "|"-separated text of a definition and splits such text
 * back into its parts. Building and parsing share one layout: positions count from 1, with the
 * description at 1, the rows starting at 2, 6 and 10, and the connectors at 5 and 9.
 * FilterTextProblem guards that layout, since a "|" inside a value would shift every part after
 * it.
 */
#include "filter_def.h"

#include "tw_tools.h"

namespace {
const QChar Bar = QLatin1Char('|');
}

QString BuildFilterConditions(const std::array<TFilterRow, 3> &Rows, bool And1, bool And2)
{
    QString D;
    bool first = true;
    for (int i = 0; i < 3; ++i) {
        const TFilterRow &r = Rows[size_t(i)];
        if (r.Field.isEmpty())
            continue;
        const QString value = r.Value == u"''" ? QString() : r.Value;
        // The connector depends on the row's own index, so with rows 1 and 3 chosen And2 decides
        // and And1 goes unused.
        if (!first)
            D += ((i == 1 ? And1 : And2) ? QStringLiteral("AND") : QStringLiteral("OR")) + Bar;
        D += r.Field + Bar + r.Op + Bar + value + Bar;
        first = false;
    }
    return D;
}

TFilterDefinition ParseFilterDefinition(const QString &Definition)
{
    TFilterDefinition d;
    auto part = [&](int i) { return GetSepField(Bar, Definition, i); };
    d.Description = part(1);
    for (int n = 0; n < 3; ++n) {
        TFilterRow &r = d.Rows[size_t(n)];
        r.Field = part(2 + 4 * n);
        r.Op = part(3 + 4 * n);
        r.Value = part(4 + 4 * n);
    }
    d.K1 = part(5);
    d.K2 = part(9);
    return d;
}

QString FilterDescription(const QString &Definition)
{
    return GetSepField(Bar, Definition, 1);
}

QString FilterTextProblem(const QString &Text)
{
    if (Text.contains(Bar))
        return QStringLiteral("Das Zeichen \"|\" trennt die Teile einer Abfrage und darf in Beschreibung und "
                              "Vergleichswerten nicht vorkommen.");
    for (QChar c : Text)
        if (c.unicode() < 32)
            return QStringLiteral("Beschreibung und Vergleichswerte dürfen keine Steuerzeichen enthalten.");
    return QString();
}
