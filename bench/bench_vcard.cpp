// vCard import and export of 100,000 addresses as the menu commands run them, without the window
// and its dialogs: the import reads the file, checks that it holds a card, reads every card into a
// record and inserts the records into the open file; the export writes the card of every shown address and saves the file. Beside each, in the
// same run, a floor: only reading the same file and splitting it into lines and property heads,
// only writing the same bytes. The ratio to the floor is reported as a counter.
#include "adr_import.h"
#include "adr_lists.h"
#include "adr_vcard.h"
#include "bench_support.h"
#include "exchange_support.h"

#include <QFile>

#include <chrono>
#include <cstring>

namespace {

const QString Now = QStringLiteral("20260315143005");
constexpr int Addresses = 100000;

struct TFixture {
    QString Dir;
    QString CardFile;
    std::vector<std::unique_ptr<TAdresse>> Adrs;
    double ImportFloorMs = 0;
    double ExportFloorMs = 0;
};

TFixture &fixture()
{
    static TFixture f;
    return f;
}

double msSince(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
}

void resetOpenFile()
{
    Session().ViewList.Clear();
    Session().ViewList.SetSorted(true);
    Session().AdrList.Clear();
    Session().HighestAdrID = 0;
    Session().SortKeyField1 = QStringLiteral("NAME");
}

QByteArray readFile(const QString &Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The addresses of the run and the card file written from them (every tenth with a company and a
// name beyond code page 1252, so both charsets occur).
void prepare(const QString &Dir)
{
    TFixture &f = fixture();
    if (!f.Adrs.empty())
        return;
    f.Dir = Dir;
    QRandomGenerator rng(4711);
    for (int i = 0; i < Addresses; ++i) {
        std::unique_ptr<TAdresse> a(benchsupport::MakeAddress(rng, i));
        if (i % 10 == 0) {
            a->Name2 = QStringLiteral("Yılmaz & Partner GmbH");
            a->Zusatz = QStringLiteral("Einkauf");
        }
        f.Adrs.push_back(std::move(a));
    }
    QStringList lines;
    for (const auto &a : f.Adrs)
        AdrToVCard(lines, a.get());
    f.CardFile = Dir + QStringLiteral("/Alle.vcf");
    QFile out(f.CardFile);
    if (out.open(QIODevice::WriteOnly))
        out.write(VCardFileBytes(lines));
}

// Reading the file and finding every line and its head: what any reader of the format must do.
void BM_VCardImport_Floor_ReadAndSplit(benchmark::State &state)
{
    TFixture &f = fixture();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const QByteArray bytes = readFile(f.CardFile);
        const char *p = bytes.constData(), *end = p + bytes.size();
        qsizetype lines = 0, heads = 0;
        while (p < end) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            const char *le = nl ? nl : end;
            heads += std::memchr(p, ':', size_t(le - p)) != nullptr;
            ++lines;
            p = le + 1;
        }
        benchmark::DoNotOptimize(lines + heads);
        f.ImportFloorMs = msSince(start);
    }
}

void BM_VCardImport_FileToOpenFile_NoWindow(benchmark::State &state)
{
    TFixture &f = fixture();
    double ms = 0, parseMs = 0, mapMs = 0;
    for (auto _ : state) {
        resetOpenFile();
        const auto start = std::chrono::steady_clock::now();
        const QByteArray bytes = readFile(f.CardFile);
        benchmark::DoNotOptimize(HasVCard(bytes));
        parseMs = msSince(start);
        ForEachVCard(bytes, [](TVCard &Card) {
            auto *adr = new TAdresse;
            VCardToAdr(Card, TVCardTarget::FileImport, adr, QString(), Now);
            Session().ImportAdrList.append(adr);
            return true;
        });
        mapMs = msSince(start) - parseMs;
        InsertImportedAdr();
        ms = msSince(start);
        benchmark::DoNotOptimize(Session().AdrList.Count());
    }
    // Where the time goes: reading the file up to its first card, reading the cards into records,
    // inserting them.
    state.counters["read_ms"] = parseMs;
    state.counters["cards_to_records_ms"] = mapMs;
    state.counters["insert_ms"] = ms - parseMs - mapMs;
    state.counters["floor_ms"] = f.ImportFloorMs;
    state.counters["ratio_to_floor"] = f.ImportFloorMs > 0 ? ms / f.ImportFloorMs : 0;
    resetOpenFile();
}

// Writing the bytes of the export to a file.
void BM_VCardExport_Floor_WriteBytes(benchmark::State &state)
{
    TFixture &f = fixture();
    const QByteArray bytes = readFile(f.CardFile);
    const QString target = f.Dir + QStringLiteral("/Floor.vcf");
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QFile out(target);
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
        out.close();
        f.ExportFloorMs = msSince(start);
    }
}

void BM_VCardExport_ShownAddressesToFile_NoWindow(benchmark::State &state)
{
    TFixture &f = fixture();
    const QString target = f.Dir + QStringLiteral("/Export.vcf");
    double ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        QStringList lines;
        for (const auto &a : f.Adrs)
            AdrToVCard(lines, a.get());
        WriteExchangeFile(target, VCardFileBytes(lines));
        ms = msSince(start);
    }
    state.counters["floor_ms"] = f.ExportFloorMs;
    state.counters["ratio_to_floor"] = f.ExportFloorMs > 0 ? ms / f.ExportFloorMs : 0;
}

} // namespace

BENCHMARK(BM_VCardImport_Floor_ReadAndSplit)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VCardImport_FileToOpenFile_NoWindow)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VCardExport_Floor_WriteBytes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VCardExport_ShownAddressesToFile_NoWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    benchsupport::TBenchProgram program(argc, argv);
    prepare(program.Home.path());
    return benchsupport::TBenchProgram::Run(argc, argv);
}
