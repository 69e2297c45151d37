// Import and export at 100,000 addresses, without windows: what the user waits for after
// "Fertig" or "Start" is these functions (reading, building, inserting; writing the file bytes).
// The names say "NoWindow": the wizards' own drawing is not part of the figures.
// The CSV import and export are measured in bench_csv beside their floor.
#include "adr_dataunit.h"
#include "adr_session.h"
#include "adr_import.h"
#include "adr_lists.h"
#include "adr_recordline.h"
#include "tw_codepage.h"
#include "export_table.h"

#include <benchmark/benchmark.h>

#include "bench_exchange_support.h"

#include <QStringList>

namespace {

using namespace benchexchange;

void BM_TableFormats_NoWindow(benchmark::State &state)
{
    const auto adrs = makeAdrs(int(state.range(0)));
    const QStringList fields = AdrFieldNamesText.split(QLatin1Char(';')).mid(0, 20);
    for (auto _ : state) {
        if (state.range(1) == 0)
            benchmark::DoNotOptimize(RtfTableBytes(ptrs(adrs), fields, true));
        else
            benchmark::DoNotOptimize(HtmlTableBytes(ptrs(adrs), fields, true));
    }
}
BENCHMARK(BM_TableFormats_NoWindow)
    ->ArgNames({"adressen", "rtf0_html1"})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The spreadsheet format holds 65,536 rows at most: its figure is for 65,000 addresses.
void BM_XlsTable_65000Rows_NoWindow(benchmark::State &state)
{
    const auto adrs = makeAdrs(int(state.range(0)));
    const QStringList fields = AdrFieldNamesText.split(QLatin1Char(';')).mid(0, 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(XlsTableBytes(ptrs(adrs), fields, true));
}
BENCHMARK(BM_XlsTable_65000Rows_NoWindow)->Arg(65000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
