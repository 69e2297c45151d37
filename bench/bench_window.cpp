// The main window as the user meets it with a large address file: the program built exactly as
// `main` builds it (program_start.h), offscreen, driven by keys and clicks, each figure from the
// user's action until the result is shown:
//   open      program units + window + start file opened, list filled and painted
//   keystroke one key in the search box until the shown list holds the hits and is painted;
//             "frozen_ms" is the longest time the window did not answer events meanwhile (the
//             key's own handling included)
//   header    a click on a column header until the list is shown in the new order
//   save      "Speichern" until the file is written
//   wizards   "Fertig" of the delimited export wizard (every field of every shown address) until
//             the file is written, then "Fertig" of the import wizard reading that file back
//             (">>" assignment) until its addresses are in the list: the wizards' own work, the
//             same as qlmtool's export and import (compare bench_peer)
//   close     closing the window and the program's end
//   start     from outside: the program started as a new process, as `main` starts it, until its
//             list of the file is painted (the time a user waits after the double click); on the
//             virtual display named by DISPLAY when the benchmark is started with one (xvfb-run),
//             else offscreen; the median of three starts, beside its goal of 400 ms
// Resident memory (VmRSS) and its peak (VmHWM) are reported with each figure, and each figure
// beside its goal: opening beside the floor of reading the same file, measured in this run
// (bench_floor.h: inflating its stream and splitting its lines, "ratio" against a plain Python
// script doing so, "ratio_native" against C++; the window's open includes the program's start,
// so the load's own goal is bench_session's); saving a million addresses in
// at most 2 s with a peak of at most 1.3 GB.
//
// 100,000 addresses by default; more with QLM_BENCH_ADDRESSES=1000000 or --addresses=1000000.
// The file is written by a child process first, so the measured process starts cold as a user's
// does. Run the benchmarks in their registered order (no filter): each builds on the one before.
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_save.h"
#include "adr_session.h"
#include "bench_support.h"
#include "exchange_support.h"
#include "frm_export.h"
#include "frm_import.h"
#include "frm_main.h"
#include "namelist.h"
#include "program_start.h"
#include "qlm_application.h"
#include "tw_memory.h"
#include "tw_msgdlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

int addressCount = 100000;
constexpr double GoalSaveMsAtMillion = 2000;
constexpr double GoalSavePeakMBAtMillion = 1300;
QString benchFile;
std::unique_ptr<Tfrm_Main> window;

void memoryCounters(benchmark::State &State)
{
    State.counters["rss_MB"] = benchsupport::ProcStatusMB("VmRSS:");
    State.counters["peak_MB"] = benchsupport::ProcStatusMB("VmHWM:");
}

// ---------------------------------------------------------------- the file (child process)
int writeFile(const QString &File, int Count)
{
    StartProgramUnits();
    SetMsgDlgHandler([](const TMsgDlgRequest &r) { return DefaultMsgDlgAnswer(r.Buttons); });
    QRandomGenerator rng(20261214);
    Session().AdrList.SetCapacity(Count);
    for (int i = 0; i < Count; ++i)
        Session().AdrList.Add(benchsupport::MakeAddress(rng, i));
    Session().SessionCategories = {QStringLiteral("Privat"), QStringLiteral("Kunden"), QStringLiteral("*.* Alle")};
    return SaveAdrFile(QStringLiteral("all"), File, false, QStringLiteral("100")) ? 0 : 1;
}

// ---------------------------------------------------------------- driving the window
TNameList *nameList()
{
    return TNameList::Instance();
}

// Lets events run until Done holds; returns false after two minutes. MaxBlockedMs receives the
// longest single round of the event loop: the time the window could not answer the user.
bool waitUntil(const std::function<bool()> &Done, double *MaxBlockedMs = nullptr)
{
    QElapsedTimer total;
    total.start();
    while (!Done()) {
        if (total.elapsed() > 120000)
            return false;
        QElapsedTimer round;
        round.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (MaxBlockedMs)
            *MaxBlockedMs = std::max(*MaxBlockedMs, double(round.nsecsElapsed()) / 1e6);
    }
    return true;
}

// The list shows the shown list completely and has painted it, and no search is under way: a
// search of a large list runs in parts while the window answers, the old hits shown meanwhile.
bool listShowsView()
{
    TNameList *n = nameList();
    return n && !n->SearchPending() && n->Model()->rowCount() == Session().ViewList.Count();
}

void paintWindow()
{
    QCoreApplication::processEvents();
    window->repaint();
}

// The child of BM_ProgramStartFromOutside: the program as `main` starts it with the file; once its
// list is painted it says "painted" on its standard output and ends at once.
// The phases of the start, in milliseconds since main was entered (the time before it, qlmstart,
// loading the program and its libraries, is the rest of the parent's figure): the application
// object, the program's units, the windows, the painted list.
QElapsedTimer sinceMain;
double appMs = 0;

int openOnce(const QString &File, int Count)
{
    StartProgramUnits();
    const double unitsMs = double(sinceMain.nsecsElapsed()) / 1e6;
    SetMsgDlgHandler([](const TMsgDlgRequest &r) { return DefaultMsgDlgAnswer(r.Buttons); });
    window = CreateProgramWindows({File});
    const double windowsMs = double(sinceMain.nsecsElapsed()) / 1e6;
    const bool ok = waitUntil([&] {
        return Session().AdrList.Count() == Count && Session().ViewList.Count() > 0 && window->isVisible() && listShowsView();
    });
    paintWindow();
    const double paintedMs = double(sinceMain.nsecsElapsed()) / 1e6;
    std::printf("%s %.1f %.1f %.1f %.1f\n", ok ? "painted" : "failed", appMs, unitsMs, windowsMs, paintedMs);
    std::fflush(stdout);
    std::_Exit(ok ? 0 : 1);
}

QString startDisplay; // the virtual display the program is started on; empty: offscreen

void BM_ProgramStartFromOutside(benchmark::State &State)
{
    std::vector<std::vector<double>> phases; // of each run, as the child says them
    for (auto _ : State) {
        for (int i = 0; i < 3; ++i) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            if (startDisplay.isEmpty()) {
                env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            } else {
                env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
                env.insert(QStringLiteral("DISPLAY"), startDisplay);
            }
            child.setProcessEnvironment(env);
            QElapsedTimer t;
            t.start();
            // As the desktop entry starts the program: through qlmstart, which sets the allocator's
            // large pages before the program loads its libraries.
            child.start(QStringLiteral(QLM_QLMSTART), {QCoreApplication::applicationFilePath(), QStringLiteral("--open-once"),
                                                       benchFile, QString::number(addressCount)});
            QByteArray said;
            while (!said.contains('\n') && child.waitForReadyRead(120000))
                said += child.readAllStandardOutput();
            const double ms = double(t.nsecsElapsed()) / 1e6;
            child.waitForFinished(10000);
            if (!said.startsWith("painted")) {
                State.SkipWithError("the started program did not show the file");
                return;
            }
            std::vector<double> p{ms};
            for (const QByteArray &v : said.trimmed().split(' ').mid(1))
                p.push_back(v.toDouble());
            phases.push_back(p);
        }
    }
    if (phases.empty())
        return;
    std::sort(phases.begin(), phases.end());
    const std::vector<double> &median = phases[phases.size() / 2];
    State.counters["start_ms"] = median.at(0);
    if (median.size() == 5) {
        State.counters["to_main_ms"] = median[0] - median[4];
        State.counters["app_ms"] = median[1];
        State.counters["units_ms"] = median[2] - median[1];
        State.counters["windows_ms"] = median[3] - median[2];
        State.counters["file_and_list_ms"] = median[4] - median[3];
    }
    State.counters["goal_ms"] = 400;
    State.counters["virtual_display"] = startDisplay.isEmpty() ? 0 : 1;
}
BENCHMARK(BM_ProgramStartFromOutside)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WindowOpen(benchmark::State &State)
{
    const double floorMs = benchsupport::PythonFloorMs(benchFile, QString());
    const double nativeFloorMs = benchsupport::ReadFloorMs(benchFile, QString());
    double openMs = 0;
    for (auto _ : State) {
        QElapsedTimer t;
        t.start();
        StartProgramUnits();
        // A question the program asks gets its default answer, as a user pressing Enter.
        SetMsgDlgHandler([](const TMsgDlgRequest &r) { return DefaultMsgDlgAnswer(r.Buttons); });
        window = CreateProgramWindows({benchFile});
        const QString shortName = QFileInfo(benchFile).completeBaseName();
        const bool ok = waitUntil([&] {
            return Session().AdrList.Count() == addressCount && window->windowTitle().contains(shortName, Qt::CaseInsensitive) &&
                   Session().ViewList.Count() > 0 && listShowsView();
        });
        paintWindow();
        if (!ok) {
            std::fprintf(stderr, "open: title \"%s\", %d addresses, %d shown, %d rows\n", qPrintable(window->windowTitle()),
                         int(Session().AdrList.Count()), int(Session().ViewList.Count()),
                         nameList() ? nameList()->Model()->rowCount() : -1);
            State.SkipWithError("the file was not opened");
        }
        openMs = double(t.nsecsElapsed()) / 1e6;
    }
    State.counters["addresses"] = addressCount;
    State.counters["open_ms"] = openMs;
    State.counters["floor_ms"] = floorMs;
    State.counters["ratio"] = floorMs > 0 ? openMs / floorMs : 0;
    State.counters["floor_native_ms"] = nativeFloorMs;
    State.counters["ratio_native"] = nativeFloorMs > 0 ? openMs / nativeFloorMs : 0;
    State.counters["file_MB"] = double(QFileInfo(benchFile).size()) / 1048576.0;
    memoryCounters(State);
}
BENCHMARK(BM_WindowOpen)->Unit(benchmark::kMillisecond)->Iterations(1);

// The benchmarks after BM_WindowOpen work in the window it opened. Run without it (a filter that
// leaves it out) they say so, instead of reaching for a window that is not there.
bool windowOpen(benchmark::State &State)
{
    if (window)
        return true;
    State.SkipWithError("the window is not open: include BM_WindowOpen in the filter");
    return false;
}

QLineEdit *searchBox()
{
    return window->findChild<QLineEdit *>(QStringLiteral("txtSuchen"));
}

// One key into the search box; the time runs until the list shows the hits.
void keystroke(benchmark::State &State, Qt::Key Key, QChar Text, double &Frozen)
{
    QLineEdit *box = searchBox();
    QElapsedTimer keyTime;
    keyTime.start();
    if (Key == Qt::Key_Backspace)
        QTest::keyClick(box, Qt::Key_Backspace);
    else
        QTest::keyClick(box, Text.toLatin1());
    Frozen = std::max(Frozen, double(keyTime.nsecsElapsed()) / 1e6);
    if (!waitUntil(listShowsView, &Frozen))
        State.SkipWithError("the list never showed the search result");
    paintWindow();
}

void BM_WindowFirstKeystroke(benchmark::State &State)
{
    if (!windowOpen(State))
        return;
    QLineEdit *box = searchBox();
    box->setFocus();
    double frozen = 0;
    int shown = 0;
    for (auto _ : State) {
        State.PauseTiming();
        box->clear();
        QTest::keyClick(box, 's'); // one letter alone does not search all fields
        waitUntil(listShowsView);
        State.ResumeTiming();
        keystroke(State, Qt::Key_unknown, QLatin1Char('c'), frozen);
        shown = Session().ViewList.Count();
    }
    State.counters["shown"] = shown;
    State.counters["frozen_ms"] = frozen;
    memoryCounters(State);
}
BENCHMARK(BM_WindowFirstKeystroke)->Unit(benchmark::kMillisecond)->Iterations(1);

// Typing on: "sc" -> "sch" -> "sc" -> "sch" ..., each key measured.
void BM_WindowKeystroke(benchmark::State &State)
{
    if (!windowOpen(State))
        return;
    double frozen = 0;
    bool add = true;
    int shown = 0;
    for (auto _ : State) {
        keystroke(State, add ? Qt::Key_unknown : Qt::Key_Backspace, QLatin1Char('h'), frozen);
        add = !add;
        shown = Session().ViewList.Count();
    }
    State.counters["shown"] = shown;
    State.counters["frozen_ms"] = frozen;
    memoryCounters(State);
    QLineEdit *box = searchBox();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    waitUntil(listShowsView);
}
BENCHMARK(BM_WindowKeystroke)->Unit(benchmark::kMillisecond)->Iterations(20);

// A click on the header of the column that shows FieldId.
void clickHeader(benchmark::State &State, const QString &FieldId)
{
    TNameList *n = nameList();
    QHeaderView *header = n->Grid()->horizontalHeader();
    int section = -1;
    for (int c = 0; c < n->Model()->columnCount(); ++c)
        if (n->Model()->ColumnField(c) == FieldId && !header->isSectionHidden(c))
            section = c;
    if (section < 0) {
        State.SkipWithError("no such column shown");
        return;
    }
    const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2, header->height() / 2);
    const QString before = Session().SortKeyField1;
    const bool ascending = Session().SortAscending;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    if (!waitUntil([&] {
            return (Session().SortKeyField1 != before || Session().SortAscending != ascending) && listShowsView();
        }))
        State.SkipWithError("the list was not sorted");
    paintWindow();
}

void BM_WindowHeaderClick(benchmark::State &State)
{
    if (!windowOpen(State))
        return;
    bool town = true;
    for (auto _ : State) {
        clickHeader(State, town ? QStringLiteral("ORT") : QStringLiteral("NAME"));
        town = !town;
    }
    memoryCounters(State);
}
BENCHMARK(BM_WindowHeaderClick)->Unit(benchmark::kMillisecond)->Iterations(6);

void BM_WindowSave(benchmark::State &State)
{
    if (!windowOpen(State))
        return;
    // The peak of the save itself, not of the opening before it.
    if (QFile refs(QStringLiteral("/proc/self/clear_refs")); refs.open(QIODevice::WriteOnly))
        refs.write("5");
    double saveMs = 0;
    for (auto _ : State) {
        State.PauseTiming();
        Session().AdrFileModified = true;
        QAction *save = window->Action(QStringLiteral("mnu_Save"));
        const QDateTime before = QFileInfo(benchFile).lastModified();
        State.ResumeTiming();
        QElapsedTimer t;
        t.start();
        save->trigger();
        if (!waitUntil([&] { return !Session().AdrFileModified; }))
            State.SkipWithError("not saved");
        saveMs = double(t.nsecsElapsed()) / 1e6;
        State.PauseTiming();
        if (QFileInfo(benchFile).lastModified() == before && QFileInfo(benchFile).size() == 0)
            State.SkipWithError("the file was not written");
        State.ResumeTiming();
    }
    State.counters["save_ms"] = saveMs;
    State.counters["goal_ms_at_1M"] = GoalSaveMsAtMillion;
    State.counters["goal_peak_MB_at_1M"] = GoalSavePeakMBAtMillion;
    memoryCounters(State);
}
BENCHMARK(BM_WindowSave)->Unit(benchmark::kMillisecond)->Iterations(1);

// Runs the wizard Action opens, with Drive going through its pages and returning its last
// button, which is then clicked. Finished receives the milliseconds from that click until the
// wizard is done, Whole those from the first click on its first page (a wizard may read its file
// on a page before the last).
void runWizard(const QString &Action, const std::function<QAbstractButton *(QDialog *)> &Drive, double &FinishedMs,
               double &WholeMs)
{
    ExchangeHooks().ExecDialog = [&](QDialog *Dialog) {
        QElapsedTimer whole;
        whole.start();
        QAbstractButton *finish = Drive(Dialog);
        if (!finish)
            return int(QDialog::Rejected);
        QElapsedTimer t;
        t.start();
        finish->click();
        FinishedMs = double(t.nsecsElapsed()) / 1e6;
        WholeMs = double(whole.nsecsElapsed()) / 1e6;
        return Dialog->result();
    };
    window->Action(Action)->trigger();
    ExchangeHooks().ExecDialog = nullptr;
}

QString wizardFile()
{
    return QFileInfo(benchFile).absolutePath() + QStringLiteral("/wizard.csv");
}

void BM_WizardCsvExportFinish(benchmark::State &State)
{
    if (!windowOpen(State))
        return;
    double finishMs = 0, wholeMs = 0;
    int shown = 0;
    for (auto _ : State) {
        QFile::remove(wizardFile());
        runWizard(QStringLiteral("mnu_export_csvDatei"), [](QDialog *Dialog) -> QAbstractButton * {
            auto *w = qobject_cast<TF_Export *>(Dialog);
            if (!w)
                return nullptr;
            w->txtDateiName->setText(wizardFile());
            w->cb1->setCurrentIndex(0); // "Datenbankexport (=alle Felder)"
            w->cb1Click();
            w->bnWeiter->click();
            w->bnWeiter->click();
            return w->bnOk;
        }, finishMs, wholeMs);
        shown = Session().ViewList.Count();
        if (!QFileInfo(wizardFile()).isFile())
            State.SkipWithError("the wizard wrote no file");
    }
    State.counters["addresses"] = shown;
    State.counters["finish_ms"] = finishMs;
    State.counters["wizard_ms"] = wholeMs;
    State.counters["file_MB"] = double(QFileInfo(wizardFile()).size()) / 1e6;
    memoryCounters(State);
}
BENCHMARK(BM_WizardCsvExportFinish)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WizardCsvImportFinish(benchmark::State &State)
{
    if (!windowOpen(State))
        return;
    double finishMs = 0, wholeMs = 0;
    const int before = Session().AdrList.Count();
    for (auto _ : State) {
        runWizard(QStringLiteral("mnu_import_csv"), [](QDialog *Dialog) -> QAbstractButton * {
            auto *w = qobject_cast<TF_Import *>(Dialog);
            if (!w)
                return nullptr;
            w->txtDateiName->setText(wizardFile());
            w->bnWeiter->click();
            w->optSemikolons->click();
            w->bnWeiter->click();
            w->bnWeiter->click(); // no special format
            w->sbAssignAll->click();
            w->bnWeiter->click();
            w->bnWeiter->click();
            return w->bnWeiter; // "Fertig"
        }, finishMs, wholeMs);
    }
    const int added = Session().AdrList.Count() - before;
    if (added <= 0)
        State.SkipWithError("no address was imported");
    // Saved, so that closing the window asks nothing.
    window->Action(QStringLiteral("mnu_Save"))->trigger();
    if (!waitUntil([] { return !Session().AdrFileModified; }))
        State.SkipWithError("not saved after the import");
    State.counters["imported"] = added;
    State.counters["finish_ms"] = finishMs;
    State.counters["wizard_ms"] = wholeMs;
    memoryCounters(State);
}
BENCHMARK(BM_WizardCsvImportFinish)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_WindowClose(benchmark::State &State)
{
    if (!windowOpen(State))
        return;
    for (auto _ : State) {
        window->close();
        EndProgram(std::move(window));
    }
    memoryCounters(State);
}
BENCHMARK(BM_WindowClose)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    // The program's own memory setting, so that the figures are those the user waits for.
    RestartWithLargeMemoryPages(argv);
    KeepHeapSmall();
    if (argc == 4 && std::strcmp(argv[1], "--write-file") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        int one = 1;
        QlmApplication app(one, argv);
        SetProgramIdentity();
        return writeFile(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    }
    if (argc == 4 && std::strcmp(argv[1], "--open-once") == 0) {
        sinceMain.start();
        int one = 1;
        QlmApplication app(one, argv);
        SetProgramIdentity();
        appMs = double(sinceMain.nsecsElapsed()) / 1e6;
        return openOnce(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    }
    addressCount = benchsupport::TakeAddressCount(argc, argv, addressCount);
    startDisplay = qEnvironmentVariable("DISPLAY");

    // Nothing of the user's: a fresh home for settings, backups and the file.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/qlmbench-home-XXXXXX"));
    if (!home.isValid())
        return 1;
    const QByteArray h = home.path().toUtf8();
    setenv("HOME", h.constData(), 1);
    setenv("XDG_CONFIG_HOME", (h + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (h + "/.local/share").constData(), 1);
    setenv("XDG_CACHE_HOME", (h + "/.cache").constData(), 1);
    QDir().mkpath(home.path() + QStringLiteral("/runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_RUNTIME_DIR", (h + "/runtime").constData(), 1);
    benchFile = home.path() + QStringLiteral("/Gross.qlmap");

    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.start(QString::fromLocal8Bit(argv[0]),
                 {QStringLiteral("--write-file"), benchFile, QString::number(addressCount)});
    if (!writer.waitForFinished(-1) || writer.exitCode() != 0 || !QFile::exists(benchFile)) {
        std::fprintf(stderr, "the benchmark file could not be written\n");
        return 1;
    }

    QlmApplication app(argc, argv);
    SetProgramIdentity();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // A filtered run that left the window open ends the program as `main` does.
    if (window)
        EndProgram(std::move(window));
    return 0;
}
