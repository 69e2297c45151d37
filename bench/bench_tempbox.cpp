// The temporary address box and the copy dialog with 100,000 addresses, in the main window
// offscreen: "Einfügen" of 10,000 selected box entries from the click to the rebuilt name list
// with the last one current; the copy dialog's preview of 100,000 marked addresses from the tick
// of "Alle markierten" to the filled result; and that result text made alone.
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_recordline.h"
#include "bench_support.h"
#include "frm_ablage.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "frm_tempadrclip.h"
#include "namelist.h"
#include "tw_library.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "viewmodes.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QListView>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int addressCount = 100000;
constexpr int boxCount = 10000;

std::unique_ptr<Tfrm_Main> window;

void makeAddresses()
{
    QRandomGenerator rng(42);
    Session().AdrList.Clear();
    for (int i = 0; i < addressCount; ++i) {
        TAdresse *a = benchsupport::MakeAddress(rng, i);
        a->Kategorie = QStringLiteral("Kunden");
        a->Markiert = true;
        Session().AdrList.Add(a);
    }
    Session().HighestAdrID = addressCount;
}

void showAll()
{
    SetViewBoxItems({QStringLiteral("Kunden")}, 0);
    cboAnsichtChange();
}

void BM_BoxInsertTenThousandEntriesInto100k(benchmark::State &state)
{
    // Entries as they come from another file: addresses like these under that file's numbers, so
    // every entry is checked against the file and none of them is found there.
    QStringList lines;
    for (int i = 0; i < boxCount; ++i) {
        TAdresse a = *Session().AdrList[i * 7];
        a.ID = 3 * addressCount + i;
        lines << AdrToFieldLines(&a);
    }
    for (auto _ : state) {
        state.PauseTiming();
        // The insertion empties the box file: every run starts from a full one.
        QString error;
        if (!WriteBoxFile(TempAdrBoxFileName(), lines, false, error)) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        makeAddresses();
        showAll();
        auto *box = new Tf_TempAdrClip(window.get());
        box->lbAdr->selectAll();
        state.counters["selected"] = box->lbAdr->selectionModel()->selectedIndexes().size();
        state.ResumeTiming();
        box->bnInsertClick();
        state.PauseTiming();
        state.counters["addresses"] = Session().AdrList.Count();
        state.counters["left_in_box"] = box->Entries().size();
        delete box;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BoxInsertTenThousandEntriesInto100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CopyPreviewOf100kMarkedInDialog(benchmark::State &state)
{
    makeAddresses();
    showAll();
    Tf_Ablage dlg(window.get());
    for (auto _ : state) {
        dlg.cbSelected->setChecked(true);
        dlg.sbPreviewClick();
        state.counters["chars"] = double(dlg.mResult->document()->characterCount());
    }
}
BENCHMARK(BM_CopyPreviewOf100kMarkedInDialog)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CopyPreviewTextOf100kMarkedAlone(benchmark::State &state)
{
    makeAddresses();
    showAll();
    const QStringList templ = DefaultAblageTemplate();
    for (auto _ : state) {
        const QString text = AblageResultText(templ, AblageAddresses(true));
        state.counters["chars"] = double(text.size());
    }
}
BENCHMARK(BM_CopyPreviewTextOf100kMarkedAlone)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchsupport::TBenchProgram program(argc, argv);
    makeAddresses();
    window = benchsupport::ShowBenchMainWindow(program, mrYes);
    showAll();
    const int rc = benchsupport::TBenchProgram::Run(argc, argv);
    window.reset();
    return rc;
}
