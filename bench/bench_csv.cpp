// CSV import and export at 100,000 addresses, without windows ("NoWindow": the wizards' drawing
// is not part of the figures): after "Fertig", reading the file, building the records and taking
// them into the open file; after "Start", making the lines and writing the file. Each figure stands
// beside a floor measured in the same run: the same bytes read and split (or made and written) by
// a few lines of plain C++ with no address records at all. The ratio of the two is the figure to
// watch.
#include "bench_exchange_support.h"

#include "adr_import.h"
#include "delimited_import.h"
#include "exchange_text.h"
#include "export_csv.h"
#include "import_builder.h"

#include <benchmark/benchmark.h>

#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace benchexchange;

// The CSV file of N addresses as a mail client writes it: a header, 20 columns, CR LF, UTF-8,
// every fifth value quoted with a separator inside.
QByteArray csvFile(int N)
{
    QByteArray file("Spalte1");
    for (int c = 2; c <= 20; ++c)
        file += ";Spalte" + QByteArray::number(c);
    file += "\r\n";
    for (int i = 0; i < N; ++i) {
        file += "Name" + QByteArray::number((i * 7919) % N);
        for (int c = 2; c <= 20; ++c)
            file += c % 5 == 0 ? ";\"Wert; \xc3\xa4" + QByteArray::number(c * i) + "\"" : ";Wert \xc3\xa4" + QByteArray::number(c * i);
        file += "\r\n";
    }
    return file;
}

QString writeTemp(const QTemporaryDir &Dir, const QByteArray &Bytes)
{
    const QString name = Dir.filePath(QStringLiteral("import.csv"));
    FILE *f = std::fopen(name.toLocal8Bit().constData(), "wb");
    std::fwrite(Bytes.constData(), 1, size_t(Bytes.size()), f);
    std::fclose(f);
    return name;
}

void BM_CsvImport_FileToOpenFile_NoWindow(benchmark::State &state)
{
    const int n = int(state.range(0));
    QTemporaryDir dir;
    const QString name = writeTemp(dir, csvFile(n));
    const QStringList ids = AdrFieldNamesText.split(QLatin1Char(';'));
    TDelimitedImportSettings s;
    for (int c = 1; c <= 20; ++c)
        s.Rows << TAssignmentRow(ids.at(c - 1), ImportItem(QStringLiteral("Spalte%1").arg(c), c));
    s.Now = Now;
    for (auto _ : state) {
        resetOpenFile();
        QString error;
        ReadDelimitedAddresses(name, s, Session().ImportAdrList, error);
        InsertImportedAdr();
        benchmark::DoNotOptimize(Session().AdrList.Count());
    }
    resetOpenFile();
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CsvImport_FileToOpenFile_NoWindow)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor: the same file read and split into values (quotes honoured) by plain C++.
void BM_CsvImport_Floor_PlainCpp(benchmark::State &state)
{
    const int n = int(state.range(0));
    QTemporaryDir dir;
    const QString name = writeTemp(dir, csvFile(n));
    for (auto _ : state) {
        std::string bytes;
        FILE *f = std::fopen(name.toLocal8Bit().constData(), "rb");
        char buf[1 << 16];
        for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;)
            bytes.append(buf, got);
        std::fclose(f);
        std::vector<std::vector<std::string>> records;
        records.reserve(size_t(n) + 1);
        std::vector<std::string> rec;
        std::string field;
        bool quoted = false;
        for (size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (quoted) {
                if (c == '"') {
                    if (i + 1 < bytes.size() && bytes[i + 1] == '"')
                        field += bytes[++i];
                    else
                        quoted = false;
                } else
                    field += c;
            } else if (c == '"')
                quoted = true;
            else if (c == ';')
                rec.push_back(std::move(field)), field.clear();
            else if (c == '\r' || c == '\n') {
                if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                    ++i;
                rec.push_back(std::move(field)), field.clear();
                records.push_back(std::move(rec));
                rec.clear();
            } else
                field += c;
        }
        benchmark::DoNotOptimize(records.size());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_CsvImport_Floor_PlainCpp)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CsvExport_AllFieldsToFile_NoWindow(benchmark::State &state)
{
    const auto adrs = makeAdrs(int(state.range(0)));
    TCsvExportOptions o;
    o.Rows = ExportModeRows(QStringLiteral("Datenbank"));
    o.UseQuotes = true;
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("export.txt"));
    for (auto _ : state) {
        QString reason;
        benchmark::DoNotOptimize(WriteFileSafely(name, AnsiOrUtf8Lines(CsvExportLines(o, ptrs(adrs))), reason));
    }
}
BENCHMARK(BM_CsvExport_AllFieldsToFile_NoWindow)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The floor: the same values, held as plain UTF-8 strings, joined, quoted and written by plain C++.
void BM_CsvExport_Floor_PlainCpp(benchmark::State &state)
{
    const auto adrs = makeAdrs(int(state.range(0)));
    std::vector<std::vector<std::string>> values;
    values.reserve(adrs.size());
    for (const auto &a : adrs) {
        std::vector<std::string> v;
        for (int f = 0; f < AdrFieldCount; ++f)
            v.push_back(a->Value(f).toStdString());
        values.push_back(std::move(v));
    }
    QTemporaryDir dir;
    const std::string name = dir.filePath(QStringLiteral("floor.txt")).toStdString();
    for (auto _ : state) {
        std::string out;
        for (const auto &v : values) {
            for (size_t i = 0; i < v.size(); ++i) {
                if (i)
                    out += ';';
                out += '"';
                for (char c : v[i])
                    (c == '"' ? out += "\"\"" : out += c);
                out += '"';
            }
            out += '\n';
        }
        FILE *f = std::fopen(name.c_str(), "wb");
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
        benchmark::DoNotOptimize(out.size());
    }
}
BENCHMARK(BM_CsvExport_Floor_PlainCpp)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// A file of 200 MB that is one line (a list written without line breaks) is refused for that
// line: the time from opening it to the message, with its encoding to be found (range 0) and
// named ("UTF-8", range 1, the floor). Finding it looks at the few megabytes the reading can
// reach, not at the whole file. One iteration: a second reading of the same file takes the
// first one's finding.
void BM_CsvImport_Refuses200MBLine_NoWindow(benchmark::State &state)
{
    QTemporaryDir dir;
    QString name;
    {
        QByteArray line("Name;Info\r\nMeier;");
        line += QByteArray((qsizetype(200) << 20) - line.size(), 'x');
        name = writeTemp(dir, line);
    }
    TDelimitedOptions o;
    if (state.range(0) == 1)
        o.Encoding = QStringLiteral("UTF-8");
    for (auto _ : state) {
        TDelimitedRecord header;
        QList<TDelimitedRecord> lines;
        QString error;
        benchmark::DoNotOptimize(ReadDelimitedPreview(name, o, 19, header, lines, error));
        if (!error.startsWith(QLatin1String("Zeile 2 ")))
            state.SkipWithError("the long line was not refused");
    }
    state.SetLabel(state.range(0) == 1 ? "encoding named (floor)" : "encoding found");
}
BENCHMARK(BM_CsvImport_Refuses200MBLine_NoWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
