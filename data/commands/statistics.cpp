/*
 * Computes figures about the shown addresses: how often each value of a field occurs, and how the
 * number of addresses develops over years or months. CountFieldValues works on its own;
 * CreationDateRange and GrowthView both get their dates from CreationDate, which reads them with
 * digits, and skip addresses without a valid one.
 */
#include "statistics.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace {

int digits(const QString &S, int From, int Count, bool &Ok)
{
    // Ok is only ever cleared here, so one flag can serve several calls if the caller starts it at
    // true. From + Count must not exceed the length of S.
    int v = 0;
    for (int i = From; i < From + Count; ++i) {
        const char16_t c = S.at(i).unicode();
        if (c < u'0' || c > u'9') {
            Ok = false;
            return 0;
        }
        v = v * 10 + (c - u'0');
    }
    return v;
}

QString generalNumber(double V)
{
    // With 15 significant digits 1234567 is written in full, where the default of 6 would give
    // 1.23457e+06.
    return QString::number(V, 'g', 15);
}

const char *const ShortMonths[12] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};

} // namespace

QList<TCountRow> CountFieldValues(const TAdrList &List, const TMyStrList &Shown, const QString &Field, const QString &SubField,
                                  const QString &SubValue, bool Exclude, int ExcludeMax)
{
    const bool plz = Field.compare(QLatin1String("PLZ"), Qt::CaseInsensitive) == 0;
    const int member = AdrFieldIndexOf(Field);
    const int subMember = plz ? AdrFieldIndexOf(SubField) : NoAdrField;
    const QString subFolded = SubValue.toCaseFolded();
    const bool home = SubValue == QLatin1String("Standort");
    struct Bucket {
        QString name;
        int count = 0;
    };
    QHash<QString, int> index; // case-folded value -> bucket
    std::vector<Bucket> buckets;
    int emptyCount = 0;
    if (member == NoAdrField)
        return {};
    for (int i = 0; i < Shown.Count(); ++i) {
        const TAdresse *adr = List.Items(Shown.Objects(i));
        const QString raw = adr->Value(member);
        if (raw.trimmed().isEmpty()) {
            if (!plz && raw.isEmpty())
                ++emptyCount;
            continue;
        }
        // Postcodes are grouped by their first character, so 10115 and 12043 share the bucket "1".
        const QString value = plz ? raw.left(1) : raw;
        const QString key = value.toCaseFolded();
        auto it = index.constFind(key);
        int b;
        // The bucket keeps the spelling met first. index stores positions, since pointers into the
        // vector would break when it grows.
        if (it == index.constEnd()) {
            b = int(buckets.size());
            index.insert(key, b);
            buckets.push_back({value, 0});
        } else {
            b = it.value();
        }
        if (plz) {
            const QString sub = subMember != NoAdrField ? adr->Value(subMember) : QString();
            // A blank sub-field counts as "Standort", so it matches when that value is asked for.
            const bool match = sub.toCaseFolded() == subFolded || (sub.trimmed().isEmpty() && home);
            if (!match)
                continue;
        }
        ++buckets[b].count;
    }
    // This must precede the sort, which makes the positions held in index stale.
    if (!plz) {
        const auto it = index.constFind(QStringLiteral("ohne inhalt"));
        if (it != index.constEnd())
            buckets[it.value()].count += emptyCount;
    }
    std::stable_sort(buckets.begin(), buckets.end(),
                     [](const Bucket &a, const Bucket &b) { return a.name.compare(b.name, Qt::CaseInsensitive) < 0; });
    QList<TCountRow> rows;
    int rest = 0;
    for (const Bucket &b : buckets) {
        // A postcode bucket is created before the sub-field test, so it can end up without a
        // single match.
        if (b.count == 0)
            continue;
        // With ExcludeMax 2, counts of 5, 2 and 1 give one row of 5 and a "Sonstige" of 3, which
        // is appended last, outside the alphabetical order.
        if (Exclude && b.count <= ExcludeMax) {
            rest += b.count;
            continue;
        }
        rows.append({b.name, b.count});
    }
    if (rest >= 1)
        rows.append({QStringLiteral("Sonstige"), rest});
    return rows;
}

QDate CreationDate(const TAdresse *Adr)
{
    const QString &s = Adr->CreateTime;
    if (s.size() < 8)
        return QDate();
    bool ok = true;
    const int y = digits(s, 0, 4, ok), m = digits(s, 4, 2, ok), d = digits(s, 6, 2, ok);
    // "20240315" gives 15 March 2024; digits that form no real day, such as month 13, give an
    // invalid date.
    return ok ? QDate(y, m, d) : QDate();
}

void CreationDateRange(const TAdrList &List, const TMyStrList &Shown, const QDate &Today, QDate &Earliest, QDate &Latest)
{
    // If no address has a readable date, these starting values are what the caller gets, so
    // Earliest may be later than Latest.
    Earliest = Today;
    Latest = QDate(1990, 1, 1);
    for (int i = 0; i < Shown.Count(); ++i) {
        const QDate d = CreationDate(List.Items(Shown.Objects(i)));
        if (!d.isValid())
            continue;
        Earliest = std::min(Earliest, d);
        Latest = std::max(Latest, d);
    }
}

TGrowthView GrowthView(const TAdrList &List, const TMyStrList &Shown, int Von, int Bis, bool OnlyGrowings, bool OnlyMonth,
                       const QDate &Today)
{
    TGrowthView v;
    v.Header = QStringLiteral("Verlauf (Zuwächse) nach Jahren");
    // Without OnlyMonth, Von 2020 and Bis 2023 give 4 rows, and a Bis below Von returns just the
    // header.
    const int rows = OnlyMonth ? 12 : Bis - Von + 1;
    if (rows <= 0)
        return v;
    std::vector<double> c(size_t(rows), 0);
    const QDate start(Von, 1, 1), end(Bis, 12, 31);
    // Rows that count in the running totals: months or years that have begun by today.
    std::vector<QDate> rowStart(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r)
        rowStart[size_t(r)] = OnlyMonth ? QDate(Bis, r + 1, 1) : QDate(Von + r, 1, 1);
    // New addresses are counted in one row each; for totals an address counts in every begun row
    // whose limit is not before its date, and rows not yet begun stay 0.
    for (int i = 0; i < Shown.Count(); ++i) {
        const QDate d = CreationDate(List.Items(Shown.Objects(i)));
        if (!d.isValid())
            continue;
        if (OnlyGrowings) {
            if (OnlyMonth) {
                if (d.year() == Bis)
                    ++c[size_t(d.month() - 1)];
            } else if (d >= start && d <= end) {
                // The range test above keeps this index between 0 and rows - 1.
                ++c[size_t(d.year() - Von)];
            }
        } else if (OnlyMonth) {
            for (int r = 0; r < rows; ++r)
                if (rowStart[size_t(r)] <= Today && d < end && d <= rowStart[size_t(r)])
                    ++c[size_t(r)];
        } else {
            for (int r = 0; r < rows; ++r)
                if (rowStart[size_t(r)] <= Today && d <= end && d <= rowStart[size_t(r)].addDays(365))
                    ++c[size_t(r)];
        }
    }
    for (int r = 0; r < rows; ++r) {
        v.Labels << (OnlyMonth ? QString::fromUtf8(ShortMonths[r]) : QString::number(Von + r));
        v.Values << c[size_t(r)];
    }
    // New addresses can be summed for the header; running totals repeat the same addresses, so
    // there the largest row is used.
    double sum = 0, largest = 0;
    for (double x : c) {
        sum += x;
        largest = std::max(largest, x);
    }
    const QString von = QString::number(Von), bis = QString::number(Bis);
    if (OnlyGrowings && OnlyMonth)
        v.Header = QStringLiteral("Neue Adressen nach Monaten im Jahr ") + bis + QStringLiteral(" : ") + generalNumber(sum);
    else if (OnlyGrowings)
        v.Header = QStringLiteral("Neue Adressen nach Jahren, von ") + von + QStringLiteral("  bis ") + bis + QStringLiteral(" :") +
                   generalNumber(sum);
    else if (!OnlyMonth)
        v.Header = QStringLiteral("Gesamtverlauf nach Jahren, von ") + von + QStringLiteral("  bis ") + bis + QStringLiteral(" :") +
                   generalNumber(largest);
    return v;
}
