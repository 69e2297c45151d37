#pragma once
// The floor that reading an address file is measured against (Qt Core and the storage layer only,
// so that every benchmark can use it).
#include "tw_binarydb.h"
#include "tw_rc4.h"
#include "tw_tablefile.h"
#include "tw_zlib.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace benchsupport {

// The stored stream of an address file as a reader inflates it: read from the container and
// deciphered. Empty when the file cannot be read.
inline QByteArray ReadStoredStream(const QString &File, const QString &Password)
{
    TCSVTableFile tf(QString(), true, QStringLiteral(".qlmap"), false);
    tf.ShowReadOnlyMessage = false;
    if (!tf.LoadFromFile(File, Password) || tf.TheTableList.isEmpty())
        return {};
    TPFileInfo entry;
    entry.SetPFileInfo(tf.TheTableList.first()->gfc(QStringLiteral("QLMQVBFILE"), 0));
    QFile f(File);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(entry.start))
        return {};
    QByteArray blob = f.read(entry.size);
    if (!entry.md5.isEmpty() && TBinaryDB::BlobLooksEnciphered(blob))
        DecryptStreamRC4(blob, entry.md5);
    return blob;
}

// The floor of reading an address file, in C++: what any reader of the same stream must at least
// do, measured on this machine in the same run as the figure it is compared with. The stored
// stream (read and deciphered beforehand, not timed) is inflated into one buffer and split into
// views of its lines. Milliseconds of the fastest of Rounds tries; -1 when the file cannot be read.
inline double ReadFloorMs(const QString &File, const QString &Password, int Rounds = 5)
{
    const QByteArray blob = ReadStoredStream(File, Password);
    if (blob.isEmpty())
        return -1;
    double best = -1;
    for (int r = 0; r < Rounds; ++r) {
        QElapsedTimer t;
        t.start();
        QByteArray text;
        if (!ZInflate(blob, text))
            return -1;
        std::vector<QByteArrayView> lines;
        for (qsizetype from = 0; from < text.size();) {
            qsizetype end = text.indexOf('\n', from);
            if (end < 0)
                end = text.size();
            lines.emplace_back(text.constData() + from, end - from);
            from = end + 1;
        }
        benchmark::DoNotOptimize(lines.data());
        const double ms = double(t.nsecsElapsed()) / 1e6;
        best = best < 0 ? ms : std::min(best, ms);
    }
    return best;
}

// The same floor as a plain script does it: Python's zlib.decompress and bytes.split of the same
// stored stream (written to a temporary file, read before the clock starts), the fastest of Rounds
// tries timed inside python3. -1 with a note on stderr when python3 is missing or fails.
inline double PythonFloorMs(const QString &File, const QString &Password, int Rounds = 5)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        std::fprintf(stderr, "python3 missing: the floor of a plain Python zlib + split is not measured\n");
        return -1;
    }
    const QByteArray blob = ReadStoredStream(File, Password);
    if (blob.isEmpty())
        return -1;
    QTemporaryFile stream;
    if (!stream.open() || stream.write(blob) != blob.size() || !stream.flush())
        return -1;
    static const char *script = "import sys, time, zlib\n"
                                "d = open(sys.argv[1], 'rb').read()\n"
                                "best = None\n"
                                "for _ in range(int(sys.argv[2])):\n"
                                "    t = time.perf_counter()\n"
                                "    lines = zlib.decompress(d).split(b'\\n')\n"
                                "    ms = (time.perf_counter() - t) * 1000\n"
                                "    del lines\n"
                                "    best = ms if best is None else min(best, ms)\n"
                                "print(best)\n";
    QProcess p;
    p.start(python, {QStringLiteral("-c"), QString::fromLatin1(script), stream.fileName(), QString::number(Rounds)});
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "python3 failed: %s\n", p.readAllStandardError().constData());
        return -1;
    }
    bool ok = false;
    const double ms = p.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? ms : -1;
}

// The number of addresses of a run: QLM_BENCH_ADDRESSES, overridden by "--addresses=N" on the
// command line, which is taken out of the arguments; Default without either.
inline int TakeAddressCount(int &Argc, char **Argv, int Default)
{
    int count = Default;
    if (const char *n = std::getenv("QLM_BENCH_ADDRESSES"))
        count = std::max(1, std::atoi(n));
    int kept = 1;
    for (int i = 1; i < Argc; ++i) {
        if (std::strncmp(Argv[i], "--addresses=", 12) == 0)
            count = std::max(1, std::atoi(Argv[i] + 12));
        else
            Argv[kept++] = Argv[i];
    }
    Argc = kept;
    return count;
}

} // namespace benchsupport
