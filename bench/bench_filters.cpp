// Filters and marks with 100,000 addresses, each from the command to the shown result in the
// window offscreen: a three-condition selection filter, the category filter for two categories,
// restoring a marks file of 100,000 IDs and going to an address by its ID.
#include "bench_support.h"
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "filters.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "frm_morekat.h"
#include "marks.h"
#include "namelist.h"
#include "sortorder.h"
#include "tw_library.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_stringlist.h"
#include "viewmodes.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int addressCount = 100000;

// Fills the session with addresses that follow from the index alone, so each run filters the same
// data. The IDs run from 1 to addressCount without gaps; the marks file and BM_GotoAdr count on
// that.
void makeAddresses()
{
    const QStringList names = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker", "Schulz", "Koch"};
    const QStringList towns = {"Berlin", "Hamburg", "München", "Köln", "Frankfurt", "Düsseldorf", "Stuttgart", "Leipzig"};
    const QStringList cats = {"Privat", "Kunden", "Lieferanten", "Kunden+Privat", "Verein", "Familie + Privat"};
    Session().AdrList.Clear();
    for (int i = 0; i < addressCount; ++i) {
        auto *a = new TAdresse;
        a->ID = i + 1;
        a->Name = names[i % names.size()] + QStringLiteral(" %1").arg(i % 997);
        a->Vorname = QStringLiteral("Vorname %1").arg(i % 31);
        // Names change with each address, towns after seven and categories after three, so the
        // values mix instead of moving in step. Index 21 is "Schmidt 21" in Köln with the category
        // Kunden.
        a->Ort = towns[(i / 7) % towns.size()];
        // Gives five digits throughout, from 10000 to 99998; index 3000 gives 111000 % 89999 =
        // 21001, so 31001.
        a->Plz = QStringLiteral("%1").arg(10000 + (i * 37) % 89999);
        a->Kategorie = cats[(i / 3) % cats.size()];
        a->CreateTime = QStringLiteral("20%1%2%3101500").arg(10 + i % 15).arg(1 + i % 12, 2, 10, QLatin1Char('0')).arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        a->LastTime = a->CreateTime;
        a->Markiert = i % 2 == 0;
        Session().AdrList.Add(a);
    }
}

std::unique_ptr<Tfrm_Main> window;

// Takes the filter off again between two passes. Callers run it with the clock stopped and after
// reading the shown count, which it changes.
void showAll()
{
    RemoveFilter();
    ShowMarkedOrAll();
}

void BM_SelectionFilterThreeConditions(benchmark::State &state)
{
    // The parts are separated by "|": a title, then field, operator and value of each condition,
    // with AND or OR between the conditions. The values are in lower case while the data has
    // "Köln" and "Schulz".
    const QString def = QStringLiteral("Neuere in Köln|[Erfaßt]|>=|01.01.2020|AND|Ort|=|köln|OR|Name|enthält|schulz|");
    for (auto _ : state) {
        ApplyFilter(def);
        state.PauseTiming();
        state.counters["shown"] = Session().ViewList.Count();
        showAll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SelectionFilterThreeConditions)->Unit(benchmark::kMillisecond);

void BM_CategoryFilterTwoCategories(benchmark::State &state)
{
    // Stands in for the user at the category dialog: it ticks two names and reports acceptance, so
    // FilterByCategories runs through without waiting for a click.
    Tf_MoreKat::ExecHook() = [](Tf_MoreKat *d) {
        d->CheckNames({QStringLiteral("Kunden"), QStringLiteral("Familie")});
        return int(QDialog::Accepted);
    };
    for (auto _ : state) {
        FilterByCategories();
        state.PauseTiming();
        state.counters["shown"] = Session().ViewList.Count();
        showAll();
        state.ResumeTiming();
    }
    // The hook is not tied to one dialog object, so it would stay in force for whatever opens the
    // dialog after this benchmark.
    Tf_MoreKat::ExecHook() = nullptr;
}
BENCHMARK(BM_CategoryFilterTwoCategories)->Unit(benchmark::kMillisecond);

void BM_RestoreMarksFile100k(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("alle.MAK"));
    TStringList lines;
    // The IDs are written from the highest to the lowest, opposite to the order of the address
    // list, so the lines cannot be matched by walking both in step. Writing the file is not timed;
    // loading it is.
    for (int i = addressCount; i >= 1; --i)
        lines.Add(QString::number(i));
    lines.SaveToFile(file);
    for (auto _ : state) {
        TStringList list;
        list.LoadFromFile(file);
        benchmark::DoNotOptimize(ApplyMarkFileLines(list.ToStringList()));
        UpdateMarkedCount();
    }
}
BENCHMARK(BM_RestoreMarksFile100k)->Unit(benchmark::kMillisecond);

void BM_GotoAdr(benchmark::State &state)
{
    int id = 1;
    for (auto _ : state) {
        // Jumps far through the list and stays within 1 to 100000, so the ID exists each time: 1,
        // 40505, 81009, 21513 and so on. The sequence visits 12,500 different IDs before it
        // repeats.
        id = (id + 40503) % addressCount + 1;
        GotoAdr(id);
    }
}
BENCHMARK(BM_GotoAdr)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchsupport::TBenchProgram program(argc, argv);
    makeAddresses();
    window = benchsupport::ShowBenchMainWindow(program, mrOk);
    SetViewBoxItems({QStringLiteral("Privat"), QStringLiteral("Kunden"), QStringLiteral("Familie"), QStringLiteral("Verein")}, 0);
    cboAnsichtChange();
    const int rc = benchsupport::TBenchProgram::Run(argc, argv);
    // The window is a global and would otherwise be destroyed after program, which is local to
    // main.
    window.reset();
    return rc;
}
