// The file session with a large address file: opening a 100,000-address file with a password,
// and saving it (work file, read-back, compare, rename). Peak memory is reported as the process's
// maximum resident size; run one benchmark per process (--benchmark_filter) for a clean figure.
#include "adr_close.h"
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
#include <QTemporaryDir>

#include <benchmark/benchmark.h>


namespace {

const QString Password = QStringLiteral("Bänchmark-Passwort");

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
    QString file;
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
        for (int i = 1; i <= 100000; ++i) {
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
        Session().FileInfo.PassWordUtf8 = Password;
        Session().SessionCategories = {QStringLiteral("Privat"), QStringLiteral("*.* Alle")};
        TAdrTextWriteParams p;
        streamBytes = EncodeAdrText(MakeAdrText(p)).size();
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

void BM_OpenWithPassword(benchmark::State &State)
{
    TBenchFile &f = benchFile();
    const double before = procStatusMB("VmRSS:");
    resetPeak();
    for (auto _ : State) {
        QString name = f.file;
        if (!LoadAdrFile(name))
            State.SkipWithError("load failed");
        State.PauseTiming();
        Session().CurrentFileName = name;
        CloseAdrFileSilently();
        State.ResumeTiming();
    }
    State.counters["addresses"] = 100000;
    State.counters["file_MB"] = double(QFileInfo(f.file).size()) / 1048576.0;
    State.counters["stream_MB"] = double(f.streamBytes) / 1048576.0;
    State.counters["rss_before_MB"] = before;
    State.counters["peak_MB"] = procStatusMB("VmHWM:");
}
BENCHMARK(BM_OpenWithPassword)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveWithPassword(benchmark::State &State)
{
    TBenchFile &f = benchFile();
    QString name = f.file;
    if (!LoadAdrFile(name))
        State.SkipWithError("load failed");
    Session().CurrentFileName = name;
    const double withList = procStatusMB("VmRSS:");
    resetPeak();
    for (auto _ : State) {
        if (!SaveAdrFile(QStringLiteral("all"), name, false, QStringLiteral("100")))
            State.SkipWithError("save failed");
    }
    State.counters["peak_MB"] = procStatusMB("VmHWM:");
    State.counters["rss_with_list_MB"] = withList;
    CloseAdrFileSilently();
    State.counters["stream_MB"] = double(f.streamBytes) / 1048576.0;
}
BENCHMARK(BM_SaveWithPassword)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
