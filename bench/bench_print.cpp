// Printing 100,000 addresses as a telephone list (about 2,400 A4 pages), as labels on the format
// "Standard2" (3 x 8 labels, about 4,170 pages) and as a user's own list (about 2,330 pages): what
// the user waits for from the print dialog's OK to the first page of the preview (print list,
// paper, counting pass), and the whole direct print (every page rendered, written into the PDF,
// the PDF checked and handed to the printer), with the peak memory of the process. And the
// single printout of one address whose Info text is a megabyte.
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "f_preview.h"
#include "print_lists.h"
#include "print_one.h"
#include "print_sheets.h"
#include "print_userlists.h"
#include "print_spool_backend.h"
#include "print_state.h"
#include "tw_msgdlg.h"
#include "tw_inifile.h"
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
        a->Strasse = QStringLiteral("Hauptstraße %1").arg(rng.bounded(1, 200));
        a->Plz = QStringLiteral("%1").arg(rng.bounded(10000, 99999));
        a->Ort = QStringLiteral("Musterstadt");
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
    RegisterSheetRenderers();
    fillAddresses();
    done = true;
}

void chooseTelefonListe()
{
    TPrintChoices &c = PrintChoices();
    c = TPrintChoices();
    c.PrintKind = TelefonListeA4;
    c.PrintScope = Alle;
    c.PrintHeadLine = QStringLiteral("Telefonliste A4");
}

// The label format "Standard2": 3 columns of 8 labels of 70 x 37 mm.
void chooseStandard2Labels()
{
    TPrintChoices &c = PrintChoices();
    c = TPrintChoices();
    c.PrintKind = EttikettenUser;
    c.PrintScope = Alle;
    c.LabelColumns = 3;
    c.LabelRows = 8;
    c.LabelWidthMM = 70;
    c.LabelHeightMM = 37;
    Session().LabelFormats.Clear();
    Session().LabelFormats.Add(QStringLiteral("Standard2|3|8|70|37|0|0|1|1|Arial|7|Arial|9|"));
}

// A user list of name, first name, street, town and telephone with numbered rows and lines.
void chooseUserList()
{
    TPrintChoices &c = PrintChoices();
    c = TPrintChoices();
    c.PrintKind = AnwenderListe;
    c.PrintScope = Alle;
    c.PrintHeadLine = QStringLiteral("Kundenliste");
    c.ListLayout.Section = QStringLiteral("UsrListen0");
    c.ListLayout.IndexNumering = true;
    c.ListLayout.PrintHorzLine = true;
    c.ListLayout.PrintVertLine = true;
    TIniFile ini(IniFileName);
    ini.WriteString(c.ListLayout.Section, QStringLiteral("Bezeichnung"), QStringLiteral("Kundenliste"));
    ini.WriteString(c.ListLayout.Section, QStringLiteral("Fields"), QStringLiteral("Name@Vorname@Strasse@Ort@Telefon1@"));
    ini.WriteString(c.ListLayout.Section, QStringLiteral("FieldNames"), QStringLiteral("Name@Vorname@Straße@Ort@Telefon@"));
    ini.WriteString(c.ListLayout.Section, QStringLiteral("FieldWidth"), QStringLiteral("40@30@40@30@30@"));
    ini.UpdateFile();
}

void okToFirstPage(benchmark::State &state, void (*Choose)())
{
    setUp();
    Choose();
    for (auto _ : state) {
        TF_Preview f;
        f.FormCreate();
        benchmark::DoNotOptimize(Preview().PreviewPageCount);
    }
    state.counters["pages"] = Preview().PreviewPageCount;
    state.counters["peak_MB"] = peakMemoryMB();
}

void wholeDirectPrint(benchmark::State &state, void (*Choose)())
{
    setUp();
    Choose();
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

void BM_TelefonListe100k_OkToFirstPage(benchmark::State &state)
{
    okToFirstPage(state, chooseTelefonListe);
}
BENCHMARK(BM_TelefonListe100k_OkToFirstPage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TelefonListe100k_WholeDirectPrint(benchmark::State &state)
{
    wholeDirectPrint(state, chooseTelefonListe);
}
BENCHMARK(BM_TelefonListe100k_WholeDirectPrint)->Unit(benchmark::kSecond)->Iterations(1);

void BM_LabelsStandard2_100k_OkToFirstPage(benchmark::State &state)
{
    okToFirstPage(state, chooseStandard2Labels);
}
BENCHMARK(BM_LabelsStandard2_100k_OkToFirstPage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LabelsStandard2_100k_WholeDirectPrint(benchmark::State &state)
{
    wholeDirectPrint(state, chooseStandard2Labels);
}
BENCHMARK(BM_LabelsStandard2_100k_WholeDirectPrint)->Unit(benchmark::kSecond)->Iterations(1);

void BM_UserList100k_OkToFirstPage(benchmark::State &state)
{
    okToFirstPage(state, chooseUserList);
}
BENCHMARK(BM_UserList100k_OkToFirstPage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UserList100k_WholeDirectPrint(benchmark::State &state)
{
    wholeDirectPrint(state, chooseUserList);
}
BENCHMARK(BM_UserList100k_WholeDirectPrint)->Unit(benchmark::kSecond)->Iterations(1);

// An address whose Info text is a megabyte of words in paragraphs of about twelve words.
TAdresse addressWithInfo1MB()
{
    TAdresse a;
    a.Name = QStringLiteral("Müller");
    a.Vorname = QStringLiteral("Anna");
    QString info;
    info.reserve(1 << 20);
    QRandomGenerator rng(7);
    while (info.size() < (1 << 20)) {
        info += lastNames[int(rng.bounded(lastNames.size()))];
        info += rng.bounded(12) == 0 ? QChar(2) : QChar(' ');
    }
    a.Info = info;
    return a;
}

TPrintSettings a4WithMargins()
{
    TPrintSettings s;
    s.Printer = QStringLiteral("Testdrucker");
    s.ImageableX = s.ImageableY = 18;
    s.ImageableWidth = s.PaperWidth - 36;
    s.ImageableHeight = s.PaperHeight - 36;
    return s;
}

// The lines of the printout with the name and the Info text ticked.
std::vector<TAddressPrintLine> nameAndInfoLines(const TAdresse &A)
{
    return BuildPrintLines(A, {QStringLiteral("NAME"), QStringLiteral("INFO")}, 0, QString(), {});
}

// The single printout of that address: its lines built, wrapped and laid out page by page, and
// every page drawn at 10 pixels per mm into the PDF.
void BM_PrintOne_Info1MB_WholePrintout(benchmark::State &state)
{
    setUp();
    const TAdresse a = addressWithInfo1MB();
    int pages = 0;
    for (auto _ : state) {
        TAddressPrintRenderer r(a4WithMargins(), QStringLiteral("Arial"), 10);
        r.Render(nameAndInfoLines(a));
        r.Finish();
        pages = r.PageCount();
    }
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] = benchmark::Counter(double(pages) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_PrintOne_Info1MB_WholePrintout)->Unit(benchmark::kMillisecond)->Iterations(1);

// The layout of that printout alone: lines built, wrapped and placed on pages, no page drawn.
void BM_PrintOne_Info1MB_LayoutOnly(benchmark::State &state)
{
    setUp();
    const TAdresse a = addressWithInfo1MB();
    size_t pages = 0;
    for (auto _ : state) {
        TAddressPrintRenderer r(a4WithMargins(), QStringLiteral("Arial"), 10);
        pages = r.Layout(nameAndInfoLines(a)).size();
    }
    state.counters["pages"] = double(pages);
}
BENCHMARK(BM_PrintOne_Info1MB_LayoutOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// A megabyte of words in one paragraph, only wrapped into the page width (the function alone,
// no page laid out or drawn).
void BM_PrintOne_Info1MB_WrapTextOnly(benchmark::State &state)
{
    setUp();
    QString info;
    QRandomGenerator rng(7);
    while (info.size() < (1 << 20))
        info += lastNames[int(rng.bounded(lastNames.size()))] + QLatin1Char(' ');
    TPrintSettings s;
    s.Printer = QStringLiteral("Testdrucker");
    TAddressPrintRenderer r(s, QStringLiteral("Arial"), 10);
    qsizetype lines = 0;
    for (auto _ : state)
        lines = r.WrapText(info, r.FRight - r.FLeft).size();
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_PrintOne_Info1MB_WrapTextOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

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
