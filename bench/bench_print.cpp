// Printing 100,000 addresses as a telephone list (about 2,400 A4 pages): what the user waits for
// from the print dialog's OK to the first page of the preview (print list, paper, counting pass),
// and the whole direct print (every page rendered, written into the PDF, the PDF checked and
// handed to the printer), with the peak memory of the process.
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "f_preview.h"
#include "print_lists.h"
#include "print_spool_backend.h"
#include "print_state.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int addressCount = 100000;

const QStringList lastNames = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker",
                               "Schulz", "Hoffmann", "Schäfer", "Koch", "Bauer", "Richter", "Klein", "Wolf"};
const QStringList firstNames = {"Anna", "Jörg", "Eva", "Lukas", "Sören", "Maria", "Jürgen", "Sabine", ""};

void fillAddresses()
{
    Session().AdrList.Clear();
    Session().ViewList.Clear();
    Session().ViewList.SetSorted(false);
    QRandomGenerator rng(20240101);
    for (int i = 0; i < addressCount; ++i) {
        auto *a = new TAdresse;
        a->ID = i + 1;
        a->Name = lastNames[int(rng.bounded(lastNames.size()))] + QStringLiteral(" %1").arg(rng.bounded(1000));
        a->Vorname = firstNames[int(rng.bounded(firstNames.size()))];
        a->Telefon1 = QStringLiteral("0%1 %2").arg(rng.bounded(100, 999)).arg(rng.bounded(100000, 999999));
        const int idx = Session().AdrList.Add(a);
        Session().ViewList.AddObject(a->Name + QLatin1Char(' ') + a->Vorname, idx);
    }
    Session().ViewList.SetSorted(true);
}

double peakMemoryMB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void setUp()
{
    static bool done = false;
    if (done)
        return;
    InitSettingsUnit();
    InitDataUnit();
    RegisterListRenderers();
    fillAddresses();
    PrintChoices().PrintKind = TelefonListeA4;
    PrintChoices().PrintScope = Alle;
    PrintChoices().PrintHeadLine = QStringLiteral("Telefonliste A4");
    done = true;
}

void BM_TelefonListe100k_OkToFirstPage(benchmark::State &state)
{
    setUp();
    for (auto _ : state) {
        TF_Preview f;
        f.FormCreate();
        benchmark::DoNotOptimize(Preview().PreviewPageCount);
    }
    state.counters["pages"] = Preview().PreviewPageCount;
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_TelefonListe100k_OkToFirstPage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TelefonListe100k_WholeDirectPrint(benchmark::State &state)
{
    setUp();
    QTemporaryDir spool;
    TSpoolPrintBackend backend(spool.path());
    SetPrintBackend(&backend);
    SharedPrintSettings().Printer = QStringLiteral("Testdrucker");
    ScopedMsgResponder r;
    int pages = 0;
    for (auto _ : state) {
        TF_Preview f;
        f.FormCreate();
        pages = Preview().PreviewPageCount;
        f.bnPrintDirectClick();
    }
    SetPrintBackend(nullptr);
    if (backend.JobCount() < 1 || !r.Calls().empty())
        state.SkipWithError("the job did not reach the printer");
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] = benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peakMemoryMB();
    state.counters["pdf_MB"] = QFileInfo(backend.JobPdf(1)).size() / 1048576.0;
}
BENCHMARK(BM_TelefonListe100k_WholeDirectPrint)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
