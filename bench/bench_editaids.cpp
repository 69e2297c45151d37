// The address window's aids with 100,000 addresses: the salutation head from a first name, the
// town fallback over the shown addresses, opening the link selection dialog and one keystroke in
// its search, numbering all addresses and the counter's duplicate test.
#include "bench_support.h"
#include "adr_dataunit.h"
#include "adr_links.h"
#include "adr_session.h"
#include "adr_smalldialogs.h"
#include "editaids.h"
#include "frm_adresslink.h"
#include "tw_library.h"
#include "tw_settings.h"

#include <QApplication>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

constexpr int addressCount = 100000;

void fillAddresses()
{
    Session().AdrList.Clear();
    Session().ViewList.Clear();
    const QStringList lastNames = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker"};
    const QStringList firstNames = {"Anna", "Jörg", "Lukas", "Sören", "Maria", "Jürgen", "Sabine", "Thomas"};
    QRandomGenerator rng(20261214);
    for (int i = 0; i < addressCount; ++i) {
        auto *a = new TAdresse;
        a->ID = i + 1;
        a->Name = lastNames[int(rng.bounded(lastNames.size()))] + QStringLiteral(" %1").arg(rng.bounded(10000));
        a->Vorname = firstNames[int(rng.bounded(firstNames.size()))];
        a->Plz = QStringLiteral("%1").arg(rng.bounded(1000, 99999), 5, 10, QLatin1Char('0'));
        a->Ort = QStringLiteral("Ort %1").arg(rng.bounded(500));
        a->Feld16 = QString::number(i + 1);
        Session().ViewList.AddObject(a->Name, Session().AdrList.Add(a));
    }
}

// Worst case: a first name no address has, so the whole list is searched.
void BM_SalutationLookup(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(SuggestedAnredeKopf(Session().AdrList, QStringLiteral("Xaver"), QString()));
        benchmark::DoNotOptimize(AnredeFromVorname(QStringLiteral("Xaver")));
    }
}
BENCHMARK(BM_SalutationLookup)->Unit(benchmark::kMillisecond);

// A postcode no list and no address has: every shown address is looked at.
void BM_TownFallback(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(TownsForPostcode(QString(), QStringLiteral("00000"), ProgramPostcodeLists(), Session().ViewList, Session().AdrList));
}
BENCHMARK(BM_TownFallback)->Unit(benchmark::kMillisecond);

void BM_OpenLinkDialog(benchmark::State &state)
{
    for (auto _ : state) {
        Tf_AdressLink d;
        d.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(d.RowCount());
    }
}
BENCHMARK(BM_OpenLinkDialog)->Unit(benchmark::kMillisecond);

void BM_LinkSearchKeystroke(benchmark::State &state)
{
    Tf_AdressLink d;
    d.show();
    QApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        d.edFind->setText((n++ % 2) ? QStringLiteral("wag") : QStringLiteral("wagn"));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_LinkSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_NumberAllAddresses(benchmark::State &state)
{
    for (auto _ : state) {
        qint64 next = 0;
        benchmark::DoNotOptimize(NumberAllAddresses(Session().AdrList, QStringLiteral("Feld15"), 1, 6, next));
    }
}
BENCHMARK(BM_NumberAllAddresses)->Unit(benchmark::kMillisecond);

// A number nobody has: the whole list is read.
void BM_CounterDuplicateTest(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(CounterNumberUsed(Session().AdrList, QStringLiteral("Feld16"), addressCount + 7));
}
BENCHMARK(BM_CounterDuplicateTest)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchsupport::TBenchProgram program(argc, argv);
    fillAddresses();
    return benchsupport::TBenchProgram::Run(argc, argv);
}
