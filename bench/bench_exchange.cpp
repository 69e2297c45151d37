// Import and export at 100,000 addresses, without windows: what the user waits for after
// "Fertig" or "Start" is these functions (reading, building, inserting; writing the file bytes).
// The names say "NoWindow": the wizards' own drawing is not part of the figures.
// The CSV import and export are measured in bench_csv beside their floor.
#include "adr_dataunit.h"
#include "adr_session.h"
#include "adr_import.h"
#include "adr_lists.h"
#include "adr_recordline.h"
#include "adr_vcard.h"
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

void BM_VCardExport_NoWindow(benchmark::State &state)
{
    const auto adrs = makeAdrs(int(state.range(0)));
    for (auto _ : state) {
        QStringList lines;
        lines.reserve(qsizetype(adrs.size()) * 18);
        for (const auto &a : adrs)
            AdrToVCard(lines, a.get());
        benchmark::DoNotOptimize(VCardFileBytes(lines));
    }
}
BENCHMARK(BM_VCardExport_NoWindow)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_VCardImport_ParseMapInsert_NoWindow(benchmark::State &state)
{
    const auto adrs = makeAdrs(int(state.range(0)));
    QStringList lines;
    for (const auto &a : adrs)
        AdrToVCard(lines, a.get());
    const QByteArray file = VCardFileBytes(lines);
    for (auto _ : state) {
        resetOpenFile();
        const QList<TVCard> cards = ParseVCards(file);
        Session().ImportAdrList.reserve(cards.size());
        for (const TVCard &c : cards) {
            auto *adr = new TAdresse;
            VCardToAdr(c, TVCardTarget::FileImport, adr, QString(), Now);
            Session().ImportAdrList.append(adr);
        }
        InsertImportedAdr();
        benchmark::DoNotOptimize(Session().AdrList.Count());
    }
    resetOpenFile();
}
BENCHMARK(BM_VCardImport_ParseMapInsert_NoWindow)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
