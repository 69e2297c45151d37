// Giving the copies of an address file its new password, as the save after "Passwort festlegen
// oder ändern..." does: a week of hourly copies (24 x 7 = 168, the day's copy and the ".BAK": 170)
// of a file of 2,000 addresses, each copy a little different from the others, in the backup
// folder's own layout with its index. The user waits for it after Ctrl+S: the copies are listed,
// each is looked at, the work is noted, and every copy is written again enciphered (its own work
// file, synced and renamed, its date kept; several threads). Goal: at most about 1 s on a machine
// of 8 cores in a release build. The same call at a later save, when every copy has the password
// already, is measured as well: the user waits for that at every save.
// The floor, measured in the same run, is copying the same bytes of every copy into a new file
// beside it, synced and renamed, one after the other ("floor_ms"; "ratio" is the work over it).
// The machine's load average at the time is given beside them ("load").
// QLM_BENCH_ADDRESSES or --addresses=N changes the number of addresses.
#include "adr_close.h"
#include "adr_save.h"
#include "autobackup.h"
#include "bench_floor.h"
#include "adr_session.h"
#include "password_copies.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_stringlist.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

int addressCount = 2000;
constexpr double GoalMs = 1000;
const QString Password = QStringLiteral("Wochen-Passwort");

double loadAverage()
{
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

struct TBenchCopies {
    QTemporaryDir dir;
    QString file;
    QStringList copies;
    QList<QByteArray> clear; // each copy's bytes without a password
    TBenchCopies()
    {
        // Nothing of the user's: settings, the record of locks and the copies are in the temporary folder.
        IniFileName = CfgFileName = dir.path() + QStringLiteral("/Quillmap.cfg");
        SettingsDir = dir.path() + QLatin1Char('/');
        ConfigDir = dir.path();
        const QString backup = dir.path() + QStringLiteral("/backup");
        Options().OptAutoBackupPath = backup;
        SetMsgDlgHandler([](const TMsgDlgRequest &r) { return DefaultMsgDlgAnswer(r.Buttons); });
        file = dir.path() + QStringLiteral("/Adressen.qlmap");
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
        // The hourly copies of a week, the day's copy and the ".BAK", oldest first.
        QStringList targets;
        for (int d = 0; d < 7; ++d) {
            const QString day = backup + QLatin1Char('/') + GermanWeekdayName(QDate(2024, 1, 1).addDays(d));
            for (int h = 0; h < 24; ++h)
                targets << day + QLatin1Char('/') + HourlyBackupFolderName(h) + QStringLiteral("/Adressen.qlmap");
        }
        targets << backup + QLatin1Char('/') + GermanWeekdayName(QDate(2024, 1, 1)) + QStringLiteral("/Adressen.qlmap");
        targets << dir.path() + QStringLiteral("/Adressen.BAK");
        TStringList index;
        for (int n = 0; n < targets.size(); ++n) {
            // An hour's changes: one address more changed than in the copy before.
            Session().AdrList[n % addressCount]->Ort = QStringLiteral("Stunde %1").arg(n);
            const QString c = targets[n];
            QDir().mkpath(QFileInfo(c).path());
            if (!SaveAdrFile(QStringLiteral("all"), c, false, QStringLiteral("100")))
                qFatal("a copy could not be written");
            QFile f(c);
            f.open(QIODevice::ReadOnly);
            clear << f.readAll();
            copies << c;
            if (c.startsWith(backup))
                index.Add(EscapeBackupIndexPath(c) + QLatin1Char('=') + EscapeBackupIndexPath(file));
        }
        if (!SaveAdrFile(QStringLiteral("all"), file, false, QStringLiteral("100")))
            qFatal("the file could not be written");
        index.SaveToFile(backup + QStringLiteral("/Autobackup.dat"));
        RememberBackupFolder(backup);
        CloseAdrFileSilently();
        // The open file has its new password now; its copies are what the save takes care of.
        Session().CurrentFileName = file;
        Session().FileInfo.PassWordUtf8 = Password;
        if (OwnCopiesOf(file).size() != copies.size())
            qFatal("the copies are not listed as the file's own");
    }
    void reset() const
    {
        for (int i = 0; i < copies.size(); ++i) {
            QFile f(copies[i]);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(clear[i]) != clear[i].size())
                qFatal("a copy could not be put back");
        }
    }
    // True when no copy opens without the password any more.
    bool allProtected() const
    {
        for (const QString &c : copies)
            if (!benchsupport::ReadStoredStream(c, QString()).isEmpty())
                return false;
        return true;
    }
};

TBenchCopies &bench()
{
    static TBenchCopies b;
    return b;
}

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

// The save's work on the copies when none has the password yet (the first save with it).
void BM_ProtectAWeekOfHourlyCopies(benchmark::State &State)
{
    TBenchCopies &b = bench();
    const double floor = floorMs(b);
    const double loadBefore = loadAverage();
    double totalMs = 0;
    int rounds = 0;
    for (auto _ : State) {
        State.PauseTiming();
        b.reset();
        State.ResumeTiming();
        QElapsedTimer t;
        t.start();
        ProtectCopiesAfterSave(b.file);
        totalMs += double(t.nsecsElapsed()) / 1e6;
        ++rounds;
        State.PauseTiming();
        if (!b.allProtected())
            State.SkipWithError("not every copy was protected");
        State.ResumeTiming();
    }
    const double mean = rounds ? totalMs / rounds : 0;
    State.counters["copies"] = double(b.copies.size());
    State.counters["addresses"] = addressCount;
    State.counters["protect_ms"] = mean;
    State.counters["goal_ms"] = GoalMs;
    State.counters["floor_ms"] = floor;
    State.counters["ratio"] = floor > 0 ? mean / floor : 0;
    State.counters["load"] = std::max(loadBefore, loadAverage());
}
BENCHMARK(BM_ProtectAWeekOfHourlyCopies)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every later save: the copies have the password already; they are listed and looked at only.
void BM_SaveWithTheCopiesProtectedAlready(benchmark::State &State)
{
    TBenchCopies &b = bench();
    b.reset();
    ProtectCopiesAfterSave(b.file);
    if (!b.allProtected())
        State.SkipWithError("not every copy was protected");
    const double loadBefore = loadAverage();
    double totalMs = 0;
    int rounds = 0;
    for (auto _ : State) {
        QElapsedTimer t;
        t.start();
        ProtectCopiesAfterSave(b.file);
        totalMs += double(t.nsecsElapsed()) / 1e6;
        ++rounds;
    }
    State.counters["copies"] = double(b.copies.size());
    State.counters["check_ms"] = rounds ? totalMs / rounds : 0;
    State.counters["load"] = std::max(loadBefore, loadAverage());
}
BENCHMARK(BM_SaveWithTheCopiesProtectedAlready)->Unit(benchmark::kMillisecond)->Iterations(10);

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
