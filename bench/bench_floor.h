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
#include <QString>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace benchsupport {

// The floor of reading an address file: what any reader of the same stream must at least do,
// measured on this machine in the same run as the figure it is compared with. The stored stream of
// the file (read and deciphered beforehand, not timed) is inflated into one buffer and split into
// its lines, as a plain script of zlib and split would do it. Milliseconds of the fastest of
// Rounds tries; -1 when the file cannot be read.
inline double ReadFloorMs(const QString &File, const QString &Password, int Rounds = 5)
{
    QByteArray blob;
    {
        TCSVTableFile tf(QString(), true, QStringLiteral(".qlmap"), false);
        tf.ShowReadOnlyMessage = false;
        if (!tf.LoadFromFile(File, Password) || tf.TheTableList.isEmpty())
            return -1;
        TPFileInfo entry;
        entry.SetPFileInfo(tf.TheTableList.first()->gfc(QStringLiteral("QLMQVBFILE"), 0));
        QFile f(File);
        if (!f.open(QIODevice::ReadOnly) || !f.seek(entry.start))
            return -1;
        blob = f.read(entry.size);
        if (!entry.md5.isEmpty() && TBinaryDB::BlobLooksEnciphered(blob))
            DecryptStreamRC4(blob, entry.md5);
    }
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
