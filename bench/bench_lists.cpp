// The shipped postcode and first-name lists alone (no address file is involved, so the address
// count does not matter here): reading all five at the program start, the towns of a postcode and
// the salutation from a first name. The lists are the ones the build puts beside the program.
#include "adr_dataunit.h"
#include "adr_session.h"
#include "editaids.h"
#include "program_init.h"
#include "tw_settings.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void clearLists()
{
    for (TStringList *l : {&SettingsLists.PlzListD, &SettingsLists.PlzListA, &SettingsLists.PlzListB, &SettingsLists.PlzListCH, &SettingsLists.VornamenList})
        l->Clear();
}

void BM_ListsOnly_LoadAtStart(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        clearLists();
        state.ResumeTiming();
        LoadReferenceLists();
    }
    state.counters["postcodes"] = SettingsLists.PlzListD.Count() + SettingsLists.PlzListA.Count() + SettingsLists.PlzListB.Count() + SettingsLists.PlzListCH.Count();
    state.counters["first_names"] = SettingsLists.VornamenList.Count();
    if (SettingsLists.PlzListD.Count() < 10000 || SettingsLists.VornamenList.Count() < 10000)
        state.SkipWithError("the lists beside the program are missing or only samples");
}
BENCHMARK(BM_ListsOnly_LoadAtStart)->Unit(benchmark::kMillisecond);

// The last German postcode (the whole list is passed), a Vienna postcode (the German list is
// passed first: four characters never match it) and one no list has.
void BM_ListsOnly_TownLookup(benchmark::State &state)
{
    static const struct { const char *Land, *Plz; } cases[] = {{"D", "99998"}, {"A", "1010"}, {"D", "00000"}};
    const auto &c = cases[state.range(0)];
    const QString land = QString::fromLatin1(c.Land), plz = QString::fromLatin1(c.Plz);
    TMyStrList emptyView;
    TAdrList noAddresses;
    for (auto _ : state)
        benchmark::DoNotOptimize(TownsForPostcode(land, plz, ProgramPostcodeLists(), emptyView, noAddresses));
}
BENCHMARK(BM_ListsOnly_TownLookup)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_ListsOnly_SalutationFromFirstName(benchmark::State &state)
{
    static const char *const names[] = {"Jörg", "anna", "Xqzyw"};
    const QString name = QString::fromUtf8(names[state.range(0)]);
    for (auto _ : state)
        benchmark::DoNotOptimize(AnredeFromVorname(name));
}
BENCHMARK(BM_ListsOnly_SalutationFromFirstName)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    // The lists are read from the folder of this program, where the build puts them; settings go
    // to a temporary home.
    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    SetHomeDirOverride(home.path());
    InitSettingsUnit();
    InitDataUnit();
    LoadReferenceLists();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Session().Reset();
    return 0;
}
