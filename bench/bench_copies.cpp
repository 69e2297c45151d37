// Giving the copies of an address file a new password, as the save after "Passwort festlegen oder
// ändern..." does: a week of hourly copies (24 x 7 = 168, and the ".BAK" and the day's copy: 170)
// of a file of 2,000 addresses, each copy a little different from the others, written again
// enciphered (read, enciphered into a work file of its own, synced, renamed; several threads).
// The user waits for it after Ctrl+S. Goal: at most about 1 s on a machine of 8 cores in a release
// build. The floor, measured in the same run, is copying the same bytes of every copy into a new
// file beside it, synced and renamed, one after the other ("floor_ms"; "ratio" is the work over it).
// QLM_BENCH_ADDRESSES or --addresses=N changes the number of addresses.
#include "adr_close.h"
#include "adr_save.h"
#include "bench_floor.h"
#include "adr_session.h"
#include "password_copies.h"
#include "storage_hooks.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

int addressCount = 2000;
constexpr int CopyCount = 170;
constexpr double GoalMs = 1000;
const QString Password = QStringLiteral("Wochen-Passwort");

struct TBenchCopies {
    QTemporaryDir dir;
    QStringList copies;
    QList<QByteArray> clear; // each copy's bytes without a password
    TBenchCopies()
    {
        // Nothing of the user's: settings, the record of locks and the copies are in the temporary folder.
        IniFileName = CfgFileName = dir.path() + QStringLiteral("/Quillmap.cfg");
        SettingsDir = dir.path() + QLatin1Char('/');
        ConfigDir = dir.path();
        Options().OptAutoBackupPath = dir.path() + QStringLiteral("/backup");
        SetMsgDlgHandler([](const TMsgDlgRequest &r) { return DefaultMsgDlgAnswer(r.Buttons); });
        QRandomGenerator r(7);
        for (int i = 1; i <= addressCount; ++i) {
            auto *a = new TAdresse;
            a->ID = i;
            a->Name = QStringLiteral("Müller") + QString::number(i);
            a->Vorname = QStringLiteral("Jörg");
            a->Strasse = QStringLiteral("Hauptstraße ") + QString::number(r.bounded(200));
            a->Plz = QString::number(10000 + r.bounded(89999));
            a->Ort = QStringLiteral("Köln");
            a->Telefon1 = QStringLiteral("0221 ") + QString::number(r.bounded(9999999));
            a->eMail = QStringLiteral("person%1@beispiel.de").arg(i);
            a->Info = QStringLiteral("Notiz") + QChar(0x0002) + QStringLiteral("zweite Zeile");
            Session().AdrList.Add(a);
        }
        Session().SessionCategories = {QStringLiteral("Privat"), QStringLiteral("*.* Alle")};
        const QString backup = Options().OptAutoBackupPath;
        for (int n = 0; n < CopyCount; ++n) {
            // An hour's changes: one address more changed than in the copy before.
            Session().AdrList[n % addressCount]->Ort = QStringLiteral("Stunde %1").arg(n);
            const QString c = backup + QStringLiteral("/Tag%1/%200-Uhr/Adressen.qlmap").arg(n / 24).arg(n % 24, 2, 10, QLatin1Char('0'));
            QDir().mkpath(QFileInfo(c).path());
            if (!SaveAdrFile(QStringLiteral("all"), c, false, QStringLiteral("100")))
                qFatal("a copy could not be written");
            QFile f(c);
            f.open(QIODevice::ReadOnly);
            clear << f.readAll();
            copies << c;
        }
        CloseAdrFileSilently();
    }
    void reset() const
    {
        for (int i = 0; i < copies.size(); ++i) {
            QFile f(copies[i]);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(clear[i]) != clear[i].size())
                qFatal("a copy could not be put back");
        }
    }
};

// Copying each copy's bytes into a new file beside it, synced, renamed over a second name.
double floorMs(const TBenchCopies &B)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < B.copies.size(); ++i) {
        const QByteArray tmp = QFile::encodeName(B.copies[i] + QStringLiteral(".floor.tmp"));
        const QByteArray to = QFile::encodeName(B.copies[i] + QStringLiteral(".floor"));
        QFile src(B.copies[i]);
        src.open(QIODevice::ReadOnly);
        const QByteArray bytes = src.readAll();
        const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::fsync(fd) != 0)
            qFatal("floor copy failed");
        ::close(fd);
        ::rename(tmp.constData(), to.constData());
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    for (const QString &c : B.copies)
        QFile::remove(c + QStringLiteral(".floor"));
    return ms;
}

void BM_ProtectAWeekOfHourlyCopies(benchmark::State &State)
{
    static TBenchCopies b;
    const double floor = floorMs(b);
    double totalMs = 0;
    int rounds = 0;
    for (auto _ : State) {
        State.PauseTiming();
        b.reset();
        State.ResumeTiming();
        QElapsedTimer t;
        t.start();
        const TCopyProtection done = ProtectCopiesWithPassword(b.copies, Password, {});
        totalMs += double(t.nsecsElapsed()) / 1e6;
        ++rounds;
        if (done.Rewritten.size() != b.copies.size())
            State.SkipWithError("not every copy was protected");
    }
    const double mean = rounds ? totalMs / rounds : 0;
    State.counters["copies"] = double(b.copies.size());
    State.counters["addresses"] = addressCount;
    State.counters["protect_ms"] = mean;
    State.counters["goal_ms"] = GoalMs;
    State.counters["floor_ms"] = floor;
    State.counters["ratio"] = floor > 0 ? mean / floor : 0;
}
BENCHMARK(BM_ProtectAWeekOfHourlyCopies)->Unit(benchmark::kMillisecond)->Iterations(3);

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
