// The reports over a large address file: the birthday scan and the statistics counts, at 100,000
// addresses. These measure the scans alone (the names say so); the windows add a list of at most a
// few thousand lines or a dozen bars on top.
#include "adr_lists.h"
#include "adr_session.h"
#include "birthdays.h"
#include "statistics.h"

#include <QRandomGenerator>
#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

// Also the mark by which fillAddresses recognises a list it has already filled.
constexpr int addressCount = 100000;
constexpr int dueCount = 5000; // addresses whose birthday lies within the look-ahead
// A fixed day instead of the current date, so the generated birthdays and the scans over them
// don't change with the day of the run.
const QDate today(2025, 6, 10);

void fillAddresses()
{
    // The library may call a benchmark function several times while it looks for an iteration
    // count, and all three benchmarks share the session's lists, so the addresses are built once
    // and then reused.
    if (Session().AdrList.Count() == addressCount)
        return;
    Session().AdrList.Clear();
    Session().ViewList.Clear();
    // The fixed seed gives every run the same addresses, which keeps timings comparable.
    QRandomGenerator rng(20250610);
    const QStringList salutations = {"Herr", "Frau", "Firma", "herr", "Familie", ""};
    const QStringList states = {"", "Deutschland", "Österreich", "Schweiz", "Frankreich"};
    const QStringList countries = {"D", "A", "CH", "F", "NL", ""};
    for (int i = 0; i < addressCount; ++i) {
        auto *a = new TAdresse;
        a->ID = i + 1;
        a->Name = QStringLiteral("Name%1").arg(i);
        a->Vorname = QStringLiteral("Vorname");
        // The first addresses have their birthday within the next ten days, the others later this year.
        const QDate born = i < dueCount ? today.addDays(int(rng.bounded(11))) : today.addDays(20 + int(rng.bounded(180)));
        // Offsets 0 to 10 give 10 to 20 June; the others, 20 to 199, give 30 June to 26 December,
        // so none wraps into the next year. No date is 29 February, so any birth year fits.
        a->Geboren = QStringLiteral("%1.%2").arg(born.toString(QStringLiteral("dd.MM"))).arg(rng.bounded(1940, 2010));
        if (i % 7 == 0)
            a->NextRemind = QString::number(rng.bounded(10));
        a->Telefon1 = QStringLiteral("030 %1").arg(rng.bounded(100000, 999999));
        a->eMail = QStringLiteral("person%1@example.org").arg(i);
        a->AnredeKopf = salutations[int(rng.bounded(salutations.size()))];
        a->Staat = states[int(rng.bounded(states.size()))];
        a->Land = countries[int(rng.bounded(countries.size()))];
        // Padded to five digits: 1234 becomes 01234.
        a->Plz = QStringLiteral("%1").arg(rng.bounded(1000, 99999), 5, 10, QLatin1Char('0'));
        // Days stop at 28 so that the date is valid in every month; the years run from 1995 to
        // 2024, inside the 1990 to 2030 passed to GrowthView.
        a->CreateTime = QDate(1995 + int(rng.bounded(30)), 1 + int(rng.bounded(12)), 1 + int(rng.bounded(28)))
                            .toString(QStringLiteral("yyyyMMdd")) +
                        QStringLiteral("120000");
        // The view row carries the record's index in AdrList, which ties the two lists together.
        const int index = Session().AdrList.Add(a);
        Session().ViewList.AddObject(a->Name, index);
    }
}

void BM_BirthdayScanOnly(benchmark::State &state)
{
    fillAddresses();
    qsizetype lines = 0;
    for (auto _ : state) {
        // The 10 matches the largest offset given to the first dueCount addresses.
        const TBirthdayScan scan = ScanBirthdays(Session().AdrList, today, 10, true);
        lines = scan.Lines.size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_BirthdayScanOnly)->Unit(benchmark::kMillisecond);

void BM_CountViewOnly(benchmark::State &state)
{
    fillAddresses();
    const char *fields[] = {"AnredeKopf", "Staat", "Land", "PLZ"};
    // The benchmark argument, 0 to 3, picks the field; the label set below names it in the
    // results.
    const QString field = QString::fromUtf8(fields[state.range(0)]);
    for (auto _ : state) {
        const QList<TCountRow> rows = CountFieldValues(Session().AdrList, Session().ViewList, field, QStringLiteral("Staat"), QStringLiteral("Standort"), true, 10);
        benchmark::DoNotOptimize(rows.size());
    }
    state.SetLabel(field.toStdString());
}
BENCHMARK(BM_CountViewOnly)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_GrowthViewOnly(benchmark::State &state)
{
    fillAddresses();
    for (auto _ : state) {
        // The argument's two low bits are the two flags: 0 sets neither, 1 the first, 2 the
        // second, 3 both.
        const TGrowthView v = GrowthView(Session().AdrList, Session().ViewList, 1990, 2030, state.range(0) & 1, state.range(0) & 2, today);
        benchmark::DoNotOptimize(v.Values.size());
    }
}
BENCHMARK(BM_GrowthViewOnly)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
