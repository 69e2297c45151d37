// The name list with 100,000 addresses: one keystroke in the search box (the search over all
// fields or one field, and the whole handling in the window),
// rebuilding the shown list for the view box, and scrolling the list by a page.
#include "adr_dataunit.h"
#include "bench_support.h"
#include "adr_lists.h"
#include "adr_session.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "list_search.h"
#include "namelist.h"
#include "session_hooks.h"
#include "tw_library.h"
#include "tw_settings.h"
#include "viewmodes.h"

#include <QApplication>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int addressCount = 100000;

// The fixed seed makes the generator give the same numbers in each run, so figures from different
// runs can be compared.
void fillAddresses()
{
    Session().AdrList.Clear();
    Session().ViewList.Clear();
    QRandomGenerator rng(20240101);
    for (int i = 0; i < addressCount; ++i)
        Session().AdrList.Add(benchsupport::MakeAddress(rng, i));
}

// Global because the benchmark functions take no argument of their own. main fills it before the
// benchmarks run and empties it before program ends.
std::unique_ptr<Tfrm_Main> window;

// Puts the search text into lower case, so callers may write it as they like. Without a field the
// search covers all of them, and the category never narrows it.
TListSearchParams params(const QString &text, const QString &field = AllFieldsText)
{
    TListSearchParams p;
    p.TextLower = LowerCaseSearch(text);
    p.FieldName = field;
    p.Category = AllCategoriesText;
    return p;
}

// The data path of one keystroke: the search and the new shown list.
void searchAndShow(benchmark::State &state, const QString &text, const QString &field)
{
    int hits = 0;
    for (auto _ : state) {
        const QList<int> found = ListSearch(Session().AdrList, params(text, field));
        BuildViewList(found);
        hits = int(found.size());
    }
    state.counters["hits"] = hits;
}

void BM_KeystrokeAllFields(benchmark::State &state)
{
    searchAndShow(state, QStringLiteral("schul"), AllFieldsText);
}
BENCHMARK(BM_KeystrokeAllFields)->Unit(benchmark::kMillisecond);

void BM_KeystrokeAllFieldsWide(benchmark::State &state)
{
    // Whatever contains "schul" also contains "sc", so this finds at least as many addresses as
    // BM_KeystrokeAllFields and builds a shown list at least as long.
    searchAndShow(state, QStringLiteral("sc"), AllFieldsText);
}
BENCHMARK(BM_KeystrokeAllFieldsWide)->Unit(benchmark::kMillisecond);

void BM_KeystrokeTwoTerms(benchmark::State &state)
{
    // The plus sign joins the two terms in one search text.
    searchAndShow(state, QStringLiteral("köln+müller"), AllFieldsText);
}
BENCHMARK(BM_KeystrokeTwoTerms)->Unit(benchmark::kMillisecond);

void BM_KeystrokeOneField(benchmark::State &state)
{
    searchAndShow(state, QStringLiteral("hamb"), QStringLiteral("Ort"));
}
BENCHMARK(BM_KeystrokeOneField)->Unit(benchmark::kMillisecond);

// One keystroke as the window handles it: search, name list, detail panes, status line.
void BM_KeystrokeInWindow(benchmark::State &state)
{
    auto *search = window->Control<QLineEdit>(QStringLiteral("txtSuchen"));
    // Set before the clock starts, so that the first pass, which sets "schul", is a real change.
    // The passes then add and remove one letter in turn, as QLineEdit gives no change signal for
    // an equal text.
    search->setText(QStringLiteral("schu"));
    bool longer = false;
    for (auto _ : state) {
        longer = !longer;
        search->setText(longer ? QStringLiteral("schul") : QStringLiteral("schu"));
    }
    // Read before the box is cleared, because clearing it is itself a search that changes the
    // shown list. Clearing leaves no search text behind for the next benchmark.
    state.counters["shown"] = Session().ViewList.Count();
    search->clear();
}
BENCHMARK(BM_KeystrokeInWindow)->Unit(benchmark::kMillisecond);

void BM_RebuildShownList(benchmark::State &state)
{
    for (auto _ : state)
        cboAnsichtChange();
    state.counters["shown"] = Session().ViewList.Count();
}
BENCHMARK(BM_RebuildShownList)->Unit(benchmark::kMillisecond);

void BM_ScrollOnePage(benchmark::State &state)
{
    // Rebuilds the shown list first, so the scrolling does not depend on what an earlier benchmark
    // left in it.
    cboAnsichtChange();
    auto *grid = window->Control<QTableView>(QStringLiteral("sgNames"));
    QScrollBar *bar = grid->verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        // Starts again near the top after the end: with a page of 30 and a maximum of 100 the
        // values are 30, 60, 90, 20. The lower bound of 1 prevents a division by zero when the
        // list fits into the window and the maximum is 0.
        value = (value + bar->pageStep()) % std::max(1, bar->maximum());
        bar->setValue(value);
        // repaint draws at once. update would only queue the drawing, which would then fall
        // outside the timed pass.
        grid->viewport()->repaint();
    }
    state.counters["rows"] = grid->model()->rowCount();
}
BENCHMARK(BM_ScrollOnePage)->Unit(benchmark::kMicrosecond);

} // namespace

// The order matters: program comes first, the addresses are there before the window is shown, and
// the view box gets its entries before cboAnsichtChange builds the list from it. The window goes
// before program, which it would otherwise outlive as a global.
int main(int argc, char **argv)
{
    benchsupport::TBenchProgram program(argc, argv);
    fillAddresses();
    window = benchsupport::ShowBenchMainWindow(program);
    SetViewBoxItems({QStringLiteral("Privat"), QStringLiteral("Kunden")}, 0);
    cboAnsichtChange();
    const int rc = benchsupport::TBenchProgram::Run(argc, argv);
    window.reset();
    return rc;
}
