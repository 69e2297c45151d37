// The file session with a large address file: opening it with and without a password, and saving
// it (work file, read-back, compare, rename). 100,000 addresses by default; more with
// QLM_BENCH_ADDRESSES=1000000 or --addresses=1000000.
//
// Each figure is printed beside its goal. Opening is compared with the floor of reading the same
// file, measured in the same run (bench_floor.h): "ratio" is the opening's time over a plain
// Python zlib.decompress + split of the same stored stream (PythonFloorMs; 0 when python3 is
// missing), goal at most 2.0; "ratio_native" is the same over inflating and splitting in C++
// (ReadFloorMs), the stricter floor. Saving
// a million addresses is to take at most 2 s with a peak of at most 1.3 GB. Peak memory is the
// process's maximum resident size since the benchmark began.
#include "adr_close.h"
#include "bench_floor.h"
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_load.h"
#include "adr_recordline.h"
#include "adr_save.h"
#include "adr_session.h"
#include "adr_textstream.h"
#include "session_hooks.h"
#include "storage_hooks.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>



namespace {

const QString Password = QStringLiteral("Bänchmark-Passwort");
int addressCount = 100000;
constexpr double GoalLoadRatio = 2.0;
constexpr double GoalSaveMsAtMillion = 2000;
constexpr double GoalSavePeakMBAtMillion = 1300;

// Current and peak resident size from /proc (MiB); the peak can be reset (clear_refs 5), so each
// benchmark reports its own peak.
double procStatusMB(const char *Key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(Key))
            return line.mid(qstrlen(Key)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

struct TBenchFile {
    QTemporaryDir dir;
    QString file;      // with the password
    QString plainFile; // the same addresses without one
    qint64 streamBytes = 0;
    TBenchFile()
    {
        // Nothing of the user's: settings, backups and the file live in the temporary folder.
        IniFileName = CfgFileName = dir.path() + QStringLiteral("/Quillmap.cfg");
        SettingsDir = dir.path() + QLatin1Char('/');
        ConfigDir = dir.path();
        Options().OptAutoBackupPath = dir.path() + QStringLiteral("/backup");
        Options().OptSevenDaysBackup = Options().OptTwentyfourHourBackup = false;
        SetMsgDlgHandler([](const TMsgDlgRequest &r) { return DefaultMsgDlgAnswer(r.Buttons); });
        StorageHooks().AskPassword = [](const QString &, QString &pw) {
            pw = Password;
            return true;
        };
        file = dir.path() + QStringLiteral("/Gross.qlmap");
        QRandomGenerator r(11);
        const QStringList names = {"Müller", "Schröder", "Köhler", "Schmidt", "Weber", "Wagner", "Hübner", "Krüger"};
        const QStringList towns = {"Köln", "München", "Düsseldorf", "Würzburg", "Berlin", "Nürnberg"};
        Session().AdrList.SetCapacity(addressCount);
        for (int i = 1; i <= addressCount; ++i) {
            auto *a = new TAdresse;
            a->ID = i;
            a->Name = names[r.bounded(int(names.size()))] + QString::number(i);
            a->Vorname = QStringLiteral("Jörg");
            a->Strasse = QStringLiteral("Hauptstraße ") + QString::number(r.bounded(200));
            a->Plz = QString::number(10000 + r.bounded(89999));
            a->Ort = towns[r.bounded(int(towns.size()))];
            a->Telefon1 = QStringLiteral("0221 ") + QString::number(r.bounded(9999999));
            a->eMail = QStringLiteral("person%1@beispiel.de").arg(i);
            a->Kategorie = QStringLiteral("Privat");
            a->Info = QStringLiteral("Notiz") + QChar(0x0002) + QStringLiteral("zweite Zeile");
            a->CreateTime = QStringLiteral("20240101120000");
            Session().AdrList.Add(a);
        }
        Session().SessionCategories = {QStringLiteral("Privat"), QStringLiteral("*.* Alle")};
        TAdrTextWriteParams p;
        streamBytes = EncodeAdrText(MakeAdrText(p)).size();
        plainFile = dir.path() + QStringLiteral("/Gross-ohne-Passwort.qlmap");
        if (!SaveAdrFile(QStringLiteral("all"), plainFile, false, QStringLiteral("100")))
            qFatal("the benchmark file could not be written");
        Session().FileInfo.PassWordUtf8 = Password;
        if (!SaveAdrFile(QStringLiteral("all"), file, false, QStringLiteral("100")))
            qFatal("the benchmark file could not be written");
        CloseAdrFileSilently();
    }
};

TBenchFile &benchFile()
{
    static TBenchFile f;
    return f;
}

// Opening File as the program does, each round timed on its own; the mean beside the floor.
void openFile(benchmark::State &State, const QString &File, const QString &Pw)
{
    TBenchFile &f = benchFile();
    const double floorMs = benchsupport::PythonFloorMs(File, Pw);
    const double nativeFloorMs = benchsupport::ReadFloorMs(File, Pw);
    const double before = procStatusMB("VmRSS:");
    resetPeak();
    double totalMs = 0;
    int rounds = 0;
    for (auto _ : State) {
        QString name = File;
        QElapsedTimer t;
        t.start();
        if (!LoadAdrFile(name))
            State.SkipWithError("load failed");
        totalMs += double(t.nsecsElapsed()) / 1e6;
        ++rounds;
        State.PauseTiming();
        Session().CurrentFileName = name;
        CloseAdrFileSilently();
        State.ResumeTiming();
    }
    const double meanMs = rounds ? totalMs / rounds : 0;
    State.counters["addresses"] = addressCount;
    State.counters["file_MB"] = double(QFileInfo(File).size()) / 1048576.0;
    State.counters["stream_MB"] = double(f.streamBytes) / 1048576.0;
    State.counters["open_ms"] = meanMs;
    State.counters["floor_ms"] = floorMs;
    State.counters["ratio"] = floorMs > 0 ? meanMs / floorMs : 0;
    State.counters["goal_ratio"] = GoalLoadRatio;
    State.counters["floor_native_ms"] = nativeFloorMs;
    State.counters["ratio_native"] = nativeFloorMs > 0 ? meanMs / nativeFloorMs : 0;
    State.counters["rss_before_MB"] = before;
    State.counters["peak_MB"] = procStatusMB("VmHWM:");
}

void BM_Open(benchmark::State &State)
{
    openFile(State, benchFile().plainFile, QString());
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenWithPassword(benchmark::State &State)
{
    openFile(State, benchFile().file, Password);
}
BENCHMARK(BM_OpenWithPassword)->Unit(benchmark::kMillisecond)->Iterations(3);

// Saving the open file File; the goals are those of a million addresses.
void saveFile(benchmark::State &State, const QString &File)
{
    TBenchFile &f = benchFile();
    QString name = File;
    if (!LoadAdrFile(name))
        State.SkipWithError("load failed");
    Session().CurrentFileName = name;
    const double withList = procStatusMB("VmRSS:");
    resetPeak();
    double totalMs = 0;
    int rounds = 0;
    for (auto _ : State) {
        QElapsedTimer t;
        t.start();
        if (!SaveAdrFile(QStringLiteral("all"), name, false, QStringLiteral("100")))
            State.SkipWithError("save failed");
        totalMs += double(t.nsecsElapsed()) / 1e6;
        ++rounds;
    }
    State.counters["addresses"] = addressCount;
    State.counters["save_ms"] = rounds ? totalMs / rounds : 0;
    State.counters["goal_ms_at_1M"] = GoalSaveMsAtMillion;
    State.counters["peak_MB"] = procStatusMB("VmHWM:");
    State.counters["goal_peak_MB_at_1M"] = GoalSavePeakMBAtMillion;
    State.counters["rss_with_list_MB"] = withList;
    CloseAdrFileSilently();
    State.counters["stream_MB"] = double(f.streamBytes) / 1048576.0;
}

void BM_Save(benchmark::State &State)
{
    saveFile(State, benchFile().plainFile);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveWithPassword(benchmark::State &State)
{
    saveFile(State, benchFile().file);
}
BENCHMARK(BM_SaveWithPassword)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    addressCount = benchsupport::TakeAddressCount(argc, argv, addressCount);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
