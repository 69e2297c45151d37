// The table engine on a table of 100,000 address records: reading its text, writing it back,
// sorting by three fields and finding.
#include "tw_table.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QRandomGenerator>

#include <memory>

namespace {

// Measures the table engine on one generated table that lives for the whole process. It is built
// on first use and its text is cached, and every benchmark fetches what it needs before its loop,
// so neither cost is timed. The reading benchmarks parse that text into fresh tables, while the
// sorting and finding ones write their settings into the shared table itself. Each of those must
// therefore set the sort fields and the search text it depends on before calling SetSortedList.
constexpr int Records = 100000;

const char *const LastNames[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker",
                                 "Schulz", "Hoffmann", "Schäfer", "Koch", "Bauer", "Richter", "Klein", "Wolf",
                                 "Schröder", "Neumann", "Schwarz", "Zimmermann", "Braun", "Krüger", "Hofmann", "Hartmann"};
const char *const FirstNames[] = {"Anna", "Ben", "Clara", "David", "Emma", "Felix", "Greta", "Hannah", "Jonas", "Lea",
                                  "Lukas", "Mia", "Noah", "Paul", "Sophie", "Tim", "Ümit", "Özlem", "Élodie", "Jürgen"};
const char *const Towns[] = {"Berlin", "Hamburg", "München", "Köln", "Frankfurt", "Stuttgart", "Düsseldorf", "Leipzig",
                             "Dortmund", "Essen", "Bremen", "Dresden", "Hannover", "Nürnberg", "Würzburg", "Lübeck"};

// Members not set here keep the defaults of TCSVFieldDef2. The number is stored as text, and the
// callers count it from 1.
TCSVFieldDef2 def(const char *name, int nr, int typ = ftString)
{
    TCSVFieldDef2 d;
    d.Feldname = QString::fromUtf8(name);
    d.Nr = QString::number(nr);
    d.Typ = typ;
    return d;
}

// The table, built once.
const TCSVTableList &sampleTable()
{
    static std::unique_ptr<TCSVTableList> table = [] {
        auto t = std::make_unique<TCSVTableList>();
        const TCSVFieldDef2 defs[] = {def("Name", 1),           def("Vorname", 2),        def("Strasse", 3),
                                      def("PLZ", 4, ftInteger), def("Ort", 5),            def("Geboren", 6, ftDate),
                                      def("Telefon1", 7),       def("eMail", 8),          def("Betrag", 9, ftFloat),
                                      def("Anmerkung1", 10, ftMemo)};
        QStringList lines;
        for (const TCSVFieldDef2 &d : defs)
            lines << FieldDefToLine(d, QChar(0x0006));
        t->NewcsvList(lines, QStringLiteral("@csv-tarnowick-file"));
        t->SetSectionKeyVal("Options", "TableName", "Adressen");
        // The fixed seed gives the same table in every run, which keeps figures comparable.
        // Adding, removing or reordering a draw below changes all values drawn after it.
        QRandomGenerator rng(4711);
        // Taking the array by reference keeps its length, so std::size follows when a name is
        // added. The literals are read as UTF-8, so this source must stay in that encoding.
        auto pick = [&](const auto &arr) { return QString::fromUtf8(arr[rng.bounded(int(std::size(arr)))]); };
        for (int i = 0; i < Records; ++i) {
            const int r = t->AddNewRecord();
            t->sfc("Name", pick(LastNames), r);
            t->sfc("Vorname", pick(FirstNames), r);
            t->sfc("Strasse", QStringLiteral("Hauptstraße %1").arg(rng.bounded(200)), r);
            // The upper bound is exclusive: 10000 to 99998, so the number has five digits in every
            // record.
            t->sfc("PLZ", QString::number(10000 + rng.bounded(89999)), r);
            t->sfc("Ort", pick(Towns), r);
            // Days stop at 28, so each date exists in every month. Draws of 4, 2 and 20 give
            // "05.03.1950"; the years run from 1930 to 2009.
            t->sfc("Geboren", QStringLiteral("%1.%2.%3").arg(1 + rng.bounded(28), 2, 10, QLatin1Char('0'))
                                  .arg(1 + rng.bounded(12), 2, 10, QLatin1Char('0')).arg(1930 + rng.bounded(80)), r);
            t->sfc("Telefon1", QStringLiteral("0%1 %2").arg(rng.bounded(9999)).arg(rng.bounded(9999999)), r);
            t->sfc("eMail", QStringLiteral("person%1@example.org").arg(i), r);
            t->sfc("Betrag", QStringLiteral("%1,%2").arg(rng.bounded(5000)).arg(rng.bounded(100)), r);
            // Every fourth record gets the memo, 25,000 in all; the others leave the field unset.
            if (i % 4 == 0)
                t->sfc("Anmerkung1", QStringLiteral("Kunde seit Jahren, bevorzugt Kontakt per E-Mail."), r);
        }
        return t;
    }();
    return *table;
}

QByteArray sampleText()
{
    static const QByteArray text = sampleTable().CsvText();
    return text;
}

void BM_ReadFromText(benchmark::State &state)
{
    const QByteArray text = sampleText();
    for (auto _ : state) {
        // What loading does: decode, split into lines, build the table (and its GUID index).
        QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
        // Splitting text that ends in a line break yields one empty piece after it, which is not a
        // record line.
        lines.removeLast();
        TCSVTableList t;
        const bool ok = t.ReadcsvFromStringList(lines, QString(), QStringLiteral("@csv-tarnowick-file"));
        if (!ok || t.Count() != Records)
            state.SkipWithError("table not read");
        benchmark::DoNotOptimize(t.KeyData.size());
    }
    state.counters["bytes"] = double(text.size());
}
BENCHMARK(BM_ReadFromText)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadFromLines(benchmark::State &state)
{
    // Decoding and splitting stay outside the loop, so the difference from BM_ReadFromText is
    // roughly their cost.
    QStringList lines = QString::fromUtf8(sampleText()).split(QLatin1Char('\n'));
    lines.removeLast();
    for (auto _ : state) {
        TCSVTableList t;
        t.ReadcsvFromStringList(lines, QString(), QStringLiteral("@csv-tarnowick-file"));
        benchmark::DoNotOptimize(t.Count());
    }
}
BENCHMARK(BM_ReadFromLines)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WriteToText(benchmark::State &state)
{
    const TCSVTableList &t = sampleTable();
    for (auto _ : state) {
        // A new buffer in each round makes its growth part of the figure.
        QByteArray out;
        t.SaveCsvToMemoryStream(out);
        benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(BM_WriteToText)->Unit(benchmark::kMillisecond)->Iterations(5);

void sortBy(benchmark::State &state, const char *f1, const char *f2, const char *f3)
{
    // The cast is defined behaviour because the table was created as a non-const object.
    auto &t = const_cast<TCSVTableList &>(sampleTable());
    // A search text left in the shared table could narrow the list being sorted.
    t.FindText.clear();
    t.SortField2 = QString::fromUtf8(f2);
    t.SortField3 = QString::fromUtf8(f3);
    for (auto _ : state) {
        t.SetSortedList(QString::fromUtf8(f1));
        benchmark::DoNotOptimize(t.SortList.Count());
    }
}

// With 16 towns, 24 last names and 20 first names there are 7,680 combinations, so about 13
// records share all three values.
void BM_SortThreeTextFields(benchmark::State &state)
{
    sortBy(state, "Ort", "Name", "Vorname");
}
BENCHMARK(BM_SortThreeTextFields)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SortThreeMixedFields(benchmark::State &state)
{
    sortBy(state, "Name", "Geboren", "PLZ");
}
BENCHMARK(BM_SortThreeMixedFields)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every value different: no collation key is shared.
void BM_SortThreeDistinctFields(benchmark::State &state)
{
    // The eMail values are unique, as each contains its record's index.
    sortBy(state, "eMail", "Telefon1", "Strasse");
}
BENCHMARK(BM_SortThreeDistinctFields)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FindAllFields(benchmark::State &state)
{
    auto &t = const_cast<TCSVTableList &>(sampleTable());
    t.FindField = QString::fromUtf8(FindAllFields);
    t.FindText = QStringLiteral("müller+köln");
    // Fields left over from the sorting benchmarks would otherwise still be set here.
    t.SortField2.clear();
    t.SortField3.clear();
    for (auto _ : state) {
        t.SetSortedList(QStringLiteral("Name"));
        benchmark::DoNotOptimize(t.SortList.Count());
    }
    // The number of hits from the last round, read before the search text is cleared.
    state.counters["found"] = double(t.SortList.Count());
    t.FindText.clear();
}
BENCHMARK(BM_FindAllFields)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // Created before the benchmarks run and alive until they end; it keeps a reference to argc.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
