// Import and export at 100,000 addresses, without windows: what the user waits for after
// "Fertig" or "Start" is these functions (reading, building, inserting; writing the file bytes).
// The names say "NoWindow": the wizards' own drawing is not part of the figures.
#include "adr_dataunit.h"
#include "adr_session.h"
#include "adr_import.h"
#include "adr_lists.h"
#include "adr_recordline.h"
#include "tw_codepage.h"
#include "export_csv.h"
#include "export_table.h"
#include "exchange_support.h"
#include "import_builder.h"
#include "import_reader.h"

#include <benchmark/benchmark.h>

#include <QStringList>

namespace {

const QString Now = QStringLiteral("20260315143005");

void resetOpenFile()
{
    Session().ViewList.Clear();
    Session().ViewList.SetSorted(true);
    Session().AdrList.Clear();
    Session().HighestAdrID = 0;
    Session().SortKeyField1 = QStringLiteral("NAME");
    Session().SortKeyField2 = QStringLiteral("ORT");
    Session().SortKeyField3 = QStringLiteral("PLZ");
}

std::vector<std::unique_ptr<TAdresse>> makeAdrs(int N)
{
    std::vector<std::unique_ptr<TAdresse>> v;
    v.reserve(N);
    for (int i = 0; i < N; ++i) {
        auto a = std::make_unique<TAdresse>();
        for (int f = 0; f < AdrFieldCount; ++f)
            a->SetValue(f, QStringLiteral("Wert%1-%2 äöü").arg(f).arg(i));
        a->Name = QStringLiteral("Müller%1").arg((i * 7919) % N);
        a->Geboren = QStringLiteral("15.03.1985");
        a->CreateTime = QStringLiteral("20240315143005");
        a->LastTime = a->CreateTime;
        a->Info = QStringLiteral("Zeile eins") + QChar(2) + QStringLiteral("Zeile zwei");
        v.push_back(std::move(a));
    }
    return v;
}

QList<const TAdresse *> ptrs(const std::vector<std::unique_ptr<TAdresse>> &V)
{
    QList<const TAdresse *> r;
    r.reserve(qsizetype(V.size()));
    for (const auto &p : V)
        r << p.get();
    return r;
}

void BM_DelimitedImport_ReadBuildInsert_NoWindow(benchmark::State &state)
{
    const int n = int(state.range(0));
    QByteArray file("Spalte1");
    for (int c = 2; c <= 20; ++c)
        file += ";Spalte" + QByteArray::number(c);
    file += "\r\n";
    for (int i = 0; i < n; ++i) {
        file += "Name" + QByteArray::number((i * 7919) % n);
        for (int c = 2; c <= 20; ++c)
            file += ";Wert \xc3\xa4" + QByteArray::number(c * i);
        file += "\r\n";
    }
    const QStringList ids = AdrFieldNamesText.split(QLatin1Char(';'));
    QList<TAssignmentRow> rows;
    for (int c = 1; c <= 20; ++c)
        rows << TAssignmentRow(ids.at(c - 1), ImportItem(QStringLiteral("Spalte%1").arg(c), c));
    for (auto _ : state) {
        resetOpenFile();
        QStringList lines = ReadImportLines(file, false, QLatin1Char(';'));
        lines.removeFirst();
        const TImportAssignment a(rows, TImportSpecial::None, true, QString());
        Session().ImportAdrList.reserve(lines.size());
        for (const QString &l : lines)
            Session().ImportAdrList.append(a.Build(TrimControls(l), QLatin1Char(';'), Now));
        InsertImportedAdr();
        benchmark::DoNotOptimize(Session().AdrList.Count());
    }
    resetOpenFile();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DelimitedImport_ReadBuildInsert_NoWindow)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DelimitedExport_AllFields_NoWindow(benchmark::State &state)
{
    const auto adrs = makeAdrs(int(state.range(0)));
    TCsvExportOptions o;
    o.Rows = ExportModeRows(QStringLiteral("Datenbank"));
    o.UseQuotes = true;
    for (auto _ : state) {
        benchmark::DoNotOptimize(AnsiLines(CsvExportLines(o, ptrs(adrs))));
    }
}
BENCHMARK(BM_DelimitedExport_AllFields_NoWindow)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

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
