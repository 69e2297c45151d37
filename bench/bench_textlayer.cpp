// The text layer on large inputs: sorting a filled string list once, splitting long record lines
// once instead of field by field, and the code page 1252 codec.
#include "tw_codepage.h"
#include "tw_stringlist.h"
#include "tw_tools.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

namespace {

QStringList RandomNames(int n)
{
    QRandomGenerator gen(7);
    static const QStringList stems = {QStringLiteral("Müller"), QStringLiteral("Schmidt"), QStringLiteral("Öztürk"),
                                      QStringLiteral("Bäcker"), QStringLiteral("apfel"), QStringLiteral("Zander")};
    QStringList r;
    r.reserve(n);
    for (int i = 0; i < n; ++i)
        r << stems[int(gen.bounded(stems.size()))] + QString::number(gen.bounded(1000000));
    return r;
}

// Fill unsorted, then one sort with collation keys.
void BM_FillThenSort(benchmark::State &state)
{
    const QStringList names = RandomNames(int(state.range(0)));
    for (auto _ : state) {
        TStringList l;
        l.Assign(names);
        l.SetSorted(true);
        benchmark::DoNotOptimize(l.Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillThenSort)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A record line of 60 fields read field by field (quadratic) or split once (linear).
QString RecordLine(int fields)
{
    QStringList f;
    for (int i = 0; i < fields; ++i)
        f << QStringLiteral("Wert Nummer %1 mit etwas Text").arg(i);
    return f.join(QChar(1));
}

void BM_GetSepFieldLoop(benchmark::State &state)
{
    const QString line = RecordLine(int(state.range(0)));
    for (auto _ : state) {
        qsizetype total = 0;
        for (int k = 1; k <= state.range(0); ++k)
            total += GetSepField(QChar(1), line, k).size();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_GetSepFieldLoop)->Arg(60)->Arg(600);

void BM_SplitSepFieldViews(benchmark::State &state)
{
    const QString line = RecordLine(int(state.range(0)));
    for (auto _ : state) {
        qsizetype total = 0;
        for (QStringView f : SplitSepFieldViews(QChar(1), line))
            total += f.size();
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_SplitSepFieldViews)->Arg(60)->Arg(600);

void BM_AnsiRoundTrip(benchmark::State &state)
{
    const QString text = RandomNames(20000).join(QLatin1Char(' '));
    for (auto _ : state)
        benchmark::DoNotOptimize(AnsiToUnicode(UnicodeToAnsi(text)).size());
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_AnsiRoundTrip);

} // namespace

BENCHMARK_MAIN();
