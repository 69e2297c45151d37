// Loading, exporting and importing 100,000 addresses as the user waits for them: each job is a
// whole process of qlmtool, timed from its start to its end, beside the same job of abook, a
// small address book in C, on a file of the same number of addresses made by make-abook.py.
// Each figure is the median of several runs, printed with abook's figure from the same run, the
// ratio of the two, the ratio per output megabyte and the goal. Without abook (package "abook")
// or python3 the peer's column says so and only Quillmap's figures are printed.
//
//   bench_peer [--addresses=N] [--runs=R] [--big-import=N]
//
// --big-import=N also imports the CSV export of N addresses (about 240 bytes each) and prints
// the peak memory of that import beside its goal of 1 GB.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <QFile>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <vector>

extern char **environ;

namespace {

struct TRun {
    double Seconds = -1;
    long PeakKb = 0;
};

// One process, its output thrown away; -1 seconds when it could not run or failed.
TRun runOnce(const QStringList &Cmd)
{
    std::vector<QByteArray> args;
    for (const QString &a : Cmd)
        args.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    TRun r;
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage ru{};
        if (wait4(pid, &status, 0, &ru) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            r.Seconds = double(t.nsecsElapsed()) / 1e9;
            r.PeakKb = ru.ru_maxrss;
        }
    }
    posix_spawn_file_actions_destroy(&fa);
    return r;
}

// Out, when given, is removed before each run: abook refuses to write over an existing file,
// and each program should start from the same empty place.
TRun median(const QStringList &Cmd, int Runs, const QString &Out = QString())
{
    std::vector<TRun> all;
    for (int i = 0; i < Runs; ++i) {
        if (!Out.isEmpty())
            QFile::remove(Out);
        const TRun r = runOnce(Cmd);
        if (r.Seconds < 0)
            return r;
        all.push_back(r);
    }
    std::sort(all.begin(), all.end(), [](const TRun &a, const TRun &b) { return a.Seconds < b.Seconds; });
    return all[all.size() / 2];
}

double megabytes(const QString &File)
{
    return double(QFileInfo(File).size()) / 1e6;
}

void printHeader()
{
    std::printf("%-14s %9s %9s %7s %9s %9s %12s %10s  %s\n", "job", "quillmap", "abook", "ratio", "q_MB_out", "a_MB_out",
                "ratio_per_MB", "q_peak_MB", "goal");
}

// Ratio per output megabyte: (q seconds / q MB) / (a seconds / a MB); below 1 is faster per byte.
void printRow(const char *Job, const TRun &Q, const TRun &A, const QString &QOut, const QString &AOut, const char *Goal)
{
    const double ratio = A.Seconds > 0 && Q.Seconds > 0 ? Q.Seconds / A.Seconds : 0;
    double perMb = 0;
    if (!QOut.isEmpty() && A.Seconds > 0 && Q.Seconds > 0 && megabytes(QOut) > 0 && megabytes(AOut) > 0)
        perMb = (Q.Seconds / megabytes(QOut)) / (A.Seconds / megabytes(AOut));
    std::printf("%-14s %8.3fs %8.3fs %7.2f %9.1f %9.1f %12.2f %10.1f  %s\n", Job, Q.Seconds, A.Seconds, ratio,
                QOut.isEmpty() ? 0.0 : megabytes(QOut), AOut.isEmpty() ? 0.0 : megabytes(AOut), perMb, Q.PeakKb / 1024.0, Goal);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int n = 100000, runs = 3, big = 0;
    for (const QString &a : app.arguments().mid(1)) {
        if (a.startsWith(QLatin1String("--addresses=")))
            n = a.mid(12).toInt();
        else if (a.startsWith(QLatin1String("--runs=")))
            runs = std::max(1, a.mid(7).toInt());
        else if (a.startsWith(QLatin1String("--big-import=")))
            big = a.mid(13).toInt();
    }
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;
    // Neither program may see the user's own settings or address files.
    qputenv("HOME", tmp.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (tmp.path() + QStringLiteral("/.config")).toLocal8Bit());
    const QString qlmtool = QStringLiteral(QLM_QLMTOOL);
    const QString abook = QStandardPaths::findExecutable(QStringLiteral("abook"));
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    const QString d = tmp.path() + QLatin1Char('/');
    const QString qfile = d + QStringLiteral("adressen.qlmap"), afile = d + QStringLiteral("addressbook");
    if (runOnce({qlmtool, QStringLiteral("gen"), QString::number(n), qfile}).Seconds < 0) {
        std::fprintf(stderr, "qlmtool gen failed\n");
        return 1;
    }
    const bool peer = !abook.isEmpty() && !python.isEmpty() &&
                      runOnce({python, QStringLiteral(QLM_MAKE_ABOOK), QString::number(n), afile}).Seconds >= 0;
    if (!peer)
        std::printf("note: abook or python3 is missing, the peer's figures are not measured (apt-get install abook)\n");
    std::printf("%d addresses, median of %d whole processes each\n", n, runs);
    printHeader();
    auto ab = [&](const QString &InFormat, const QString &In, const QString &OutFormat, const QString &Out) {
        return peer ? median({abook, QStringLiteral("--convert"), QStringLiteral("--informat"), InFormat, QStringLiteral("--infile"), In,
                              QStringLiteral("--outformat"), OutFormat, QStringLiteral("--outfile"), Out},
                             runs, Out == QLatin1String("/dev/null") ? QString() : Out)
                    : TRun();
    };
    const TRun qLoad = median({qlmtool, QStringLiteral("check"), qfile}, runs);
    // abook converts only between two formats: its load is read into mutt's short alias lines.
    printRow("load", qLoad, ab(QStringLiteral("abook"), afile, QStringLiteral("mutt"), QStringLiteral("/dev/null")), QString(),
             QString(), "ratio <= 1.0");
    struct TExport {
        const char *Job, *Ext, *AbookFormat;
    };
    const TExport exports[] = {{"csv export", "csv", "csv"}, {"vcard export", "vcf", "vcard"}, {"html export", "htm", "html"}};
    for (const TExport &e : exports) {
        const QString qo = d + QStringLiteral("q.") + QLatin1String(e.Ext), ao = d + QStringLiteral("a.") + QLatin1String(e.Ext);
        const TRun q = median({qlmtool, QStringLiteral("export"), qfile, QStringLiteral("--to"), qo}, runs, qo);
        const TRun a = ab(QStringLiteral("abook"), afile, QLatin1String(e.AbookFormat), ao);
        printRow(e.Job, q, a, qo, peer ? ao : QString(), "ratio <= 2.0, ratio_per_MB < 1.0");
    }
    struct TImport {
        const char *Job, *Ext, *AbookFormat;
    };
    const TImport imports[] = {{"vcard import", "vcf", "vcard"}, {"csv import", "csv", "csv"}};
    for (const TImport &i : imports) {
        const QString qi = d + QStringLiteral("q.") + QLatin1String(i.Ext), ai = d + QStringLiteral("a.") + QLatin1String(i.Ext);
        const QString target = d + QStringLiteral("import.qlmap");
        // Each run imports into a new file, as a user moving in does.
        std::vector<TRun> all;
        for (int k = 0; k < runs; ++k) {
            QFile::remove(target);
            all.push_back(runOnce({qlmtool, QStringLiteral("import"), qi, QStringLiteral("--into"), target}));
        }
        std::sort(all.begin(), all.end(), [](const TRun &a, const TRun &b) { return a.Seconds < b.Seconds; });
        const TRun a = ab(QLatin1String(i.AbookFormat), ai, QStringLiteral("abook"), d + QStringLiteral("import.abook"));
        printRow(i.Job, all[all.size() / 2], a, QString(), QString(), "ratio <= 2.0");
    }
    if (big > 0) {
        const QString bf = d + QStringLiteral("big.qlmap"), bc = d + QStringLiteral("big.csv"), target = d + QStringLiteral("bigimport.qlmap");
        runOnce({qlmtool, QStringLiteral("gen"), QString::number(big), bf});
        runOnce({qlmtool, QStringLiteral("export"), bf, QStringLiteral("--to"), bc});
        const TRun r = runOnce({qlmtool, QStringLiteral("import"), bc, QStringLiteral("--into"), target});
        std::printf("big csv import: %.0f MB file, %.3f s, peak %.0f MB (goal <= 1024 MB at 200 MB)\n", megabytes(bc), r.Seconds,
                    r.PeakKb / 1024.0);
    }
    return 0;
}
