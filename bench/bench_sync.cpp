// Synchronisation at 100,000 addresses against 100,000 (5 % new on each side, 5 % changed): the
// three comparisons the wizard runs on its first two pages, and the rewrite of an old ".qvb"
// other file after "Start". The names say "NoWindow": the wizard's lists are not part of the
// figures.
#include "adr_lists.h"
#include "adr_session.h"
#include "sync_compare.h"
#include "tw_tools.h"
#include "tw_version.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

TAdresse makeAdr(int Id, int Variant)
{
    TAdresse a;
    a.ID = Id;
    for (int f = 0; f < 40; ++f)
        a.SetValue(f, QStringLiteral("Wert%1-%2 äöü").arg(f).arg(Id + Variant));
    a.Name = QStringLiteral("Müller%1").arg(Id + Variant);
    a.Vorname = QStringLiteral("Jörg");
    a.CreateTime = QStringLiteral("2024031514%1").arg(Id % 10000, 4, 10, QLatin1Char('0'));
    a.LastTime = a.CreateTime;
    return a;
}

// The open file in Session().AdrList, the other file's stream in Ext (plain, standard order).
void setUp(int N, TExtFile &Ext)
{
    Session().AdrList.Clear();
    Session().AdrList.SetCapacity(N);
    const QStringList fields = AdrFieldNamesText.split(QLatin1Char(';'));
    Ext = TExtFile();
    Ext.ExtLines = {MakeVersionRecord(QStringLiteral("90"), N, {}), (QStringList{QStringLiteral("ID")} + fields).join(SepFields),
                    QStringLiteral("-@Mode:Datensatz")};
    QString msg;
    CheckExtHeader(Ext, msg);
    for (int i = 1; i <= N; ++i) {
        const int kind = i % 20; // 0: only in the open file, 1: only in the other, 2: changed
        if (kind != 1)
            Session().AdrList.Add(new TAdresse(makeAdr(i, 0)));
        if (kind != 0) {
            TAdresse other = makeAdr(i, kind == 1 ? 7 : 0);
            if (kind == 2) {
                other.Ort = QStringLiteral("Bonn");
                other.LastTime = QStringLiteral("20250101120000");
            }
            Ext.ExtLines << ExtCompareLine(&other, Ext);
        }
    }
}

void BM_SyncThreeComparisons_NoWindow(benchmark::State &state)
{
    TExtFile ext;
    setUp(int(state.range(0)), ext);
    for (auto _ : state) {
        const auto fresh = FindNewExtLines(ext, Session().AdrList);
        const QList<int> missing = FindAdrsWithoutCounterpart(ext, Session().AdrList);
        const QList<TChangedPair> changed = FindChangedPairs(ext, Session().AdrList);
        benchmark::DoNotOptimize(fresh->size() + missing.size() + changed.size());
    }
    Session().AdrList.Clear();
}
BENCHMARK(BM_SyncThreeComparisons_NoWindow)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SyncQvbRewrite_NoWindow(benchmark::State &state)
{
    TExtFile ext;
    setUp(int(state.range(0)), ext);
    QTemporaryDir dir;
    ext.FileName = dir.filePath(QStringLiteral("Andere.qvb"));
    ext.Encoding = TExtTextEncoding::Utf16LE;
    ext.ExtIsUTF16File = true;
    for (auto _ : state)
        benchmark::DoNotOptimize(RewriteExtFile(ext));
    Session().AdrList.Clear();
}
BENCHMARK(BM_SyncQvbRewrite_NoWindow)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
