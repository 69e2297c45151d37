#include "tw_guid.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>
#include <iterator>
#include <mutex>

namespace {

// 100-ns intervals between 1582-10-15 00:00 UTC (the UUID epoch) and 1970-01-01 00:00 UTC.
constexpr quint64 UuidEpochOffset = 0x01B21DD213814000ULL;

struct V1State {
    std::mutex mutex;
    quint64 lastTimestamp = 0;
    quint16 clockSeq = 0;
    uchar node[6] = {};
    bool initialised = false;
};

V1State &state()
{
    static V1State s;
    return s;
}

} // namespace

QString NewGUIDStr()
{
    V1State &s = state();
    quint64 ts;
    quint16 clockSeq;
    uchar node[6];
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.initialised) {
            QRandomGenerator *rng = QRandomGenerator::system();
            s.clockSeq = quint16(rng->generate() & 0x3FFF);
            const quint64 r = rng->generate64();
            for (int i = 0; i < 6; ++i)
                s.node[i] = uchar(r >> (8 * i));
            s.node[0] |= 0x01; // multicast bit: not a network card's address (RFC 4122, 4.5)
            s.initialised = true;
        }
        const qint64 ms = QDateTime::currentMSecsSinceEpoch();
        ts = quint64(ms) * 10000ULL + UuidEpochOffset;
        // Strictly increasing within the process: a clock that stands still or goes back is
        // stepped past the last value.
        if (ts <= s.lastTimestamp)
            ts = s.lastTimestamp + 1;
        s.lastTimestamp = ts;
        clockSeq = s.clockSeq;
        std::copy(std::begin(s.node), std::end(s.node), node);
    }
    const uint timeLow = uint(ts & 0xFFFFFFFFULL);
    const ushort timeMid = ushort((ts >> 32) & 0xFFFF);
    const ushort timeHiVersion = ushort(((ts >> 48) & 0x0FFF) | 0x1000);
    const uchar clockHi = uchar(((clockSeq >> 8) & 0x3F) | 0x80);
    const uchar clockLow = uchar(clockSeq & 0xFF);
    const QUuid u(timeLow, timeMid, timeHiVersion, clockHi, clockLow, node[0], node[1], node[2], node[3],
                  node[4], node[5]);
    return u.toString(QUuid::WithBraces).toUpper();
}

bool IsGUIDStr(const QString &S)
{
    if (S.size() != 38 || S.front() != QLatin1Char('{') || S.back() != QLatin1Char('}'))
        return false;
    for (int i = 1; i < 37; ++i) {
        const QChar c = S[i];
        if (i == 9 || i == 14 || i == 19 || i == 24) {
            if (c != QLatin1Char('-'))
                return false;
        } else if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                     (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return false;
        }
    }
    return true;
}
