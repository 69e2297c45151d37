#include "tw_zlib.h"

#include "qlm_error.h"
#include "tw_workererror.h"
#include "tw_crypt.h"

#include <QBuffer>
#include <QIODevice>
#include <zlib.h>

#include <QThread>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <exception>
#include <iterator>
#include <limits>
#include <system_error>
#include <thread>
#include <vector>

namespace {
void writeAllOut(QIODevice &Out, const char *Data, qint64 Size)
{
    qint64 done = 0;
    while (done < Size) {
        errno = 0;
        const qint64 n = Out.write(Data + done, Size - done);
        if (n <= 0)
            throw Exception(QStringLiteral("Schreibfehler: ") + DeviceErrorText(Out, errno));
        done += n;
    }
}
} // namespace

void ZCompressDevice(QIODevice &In, QIODevice &Out, int Level)
{
    z_stream zs{};
    if (deflateInit(&zs, Level) != Z_OK)
        throw Exception(QStringLiteral("Kompression konnte nicht gestartet werden."));
    QByteArray inBuf(ZCopyBufferSize, Qt::Uninitialized);
    QByteArray outBuf(ZCopyBufferSize, Qt::Uninitialized);
    try {
        int flush = Z_NO_FLUSH;
        do {
            errno = 0;
            const qint64 got = In.read(inBuf.data(), inBuf.size());
            if (got < 0)
                throw Exception(QStringLiteral("Lesefehler: ") + DeviceErrorText(In, errno));
            flush = (got == 0 || In.atEnd()) ? Z_FINISH : Z_NO_FLUSH;
            zs.next_in = reinterpret_cast<Bytef *>(inBuf.data());
            zs.avail_in = uInt(got);
            do {
                zs.next_out = reinterpret_cast<Bytef *>(outBuf.data());
                zs.avail_out = uInt(outBuf.size());
                const int rc = deflate(&zs, flush);
                if (rc == Z_STREAM_ERROR)
                    throw Exception(QStringLiteral("Kompressionsfehler"));
                writeAllOut(Out, outBuf.constData(), outBuf.size() - zs.avail_out);
            } while (zs.avail_out == 0);
        } while (flush != Z_FINISH);
    } catch (...) {
        deflateEnd(&zs);
        throw;
    }
    deflateEnd(&zs);
}

QByteArray ZCompress(const QByteArray &Data, int Level)
{
    QByteArray copy = Data;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    QByteArray result;
    QBuffer out(&result);
    out.open(QIODevice::WriteOnly);
    ZCompressDevice(in, out, Level);
    return result;
}

namespace {

// One piece of a stream compressed in parallel: raw deflate data, ended by a sync flush (so the
// next piece starts on a byte boundary) or, for the last piece, by the final block. Dict is the
// text right before the piece (up to 32 KiB), so that its first strings still find their earlier
// matches.
bool deflatePiece(QByteArrayView Dict, QByteArrayView Piece, bool Last, int Level, QByteArray &Out)
{
    z_stream zs{};
    if (deflateInit2(&zs, Level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    bool ok = true;
    if (!Dict.isEmpty())
        ok = deflateSetDictionary(&zs, reinterpret_cast<const Bytef *>(Dict.data()), uInt(Dict.size())) == Z_OK;
    Out.resize(qsizetype(deflateBound(&zs, uLong(Piece.size()))) + 64);
    zs.next_in = const_cast<Bytef *>(reinterpret_cast<const Bytef *>(Piece.data()));
    zs.avail_in = uInt(Piece.size());
    zs.next_out = reinterpret_cast<Bytef *>(Out.data());
    zs.avail_out = uInt(Out.size());
    const int flush = Last ? Z_FINISH : Z_SYNC_FLUSH;
    while (ok) {
        if (zs.avail_out == 0) {
            const qsizetype done = Out.size();
            Out.resize(done * 2);
            zs.next_out = reinterpret_cast<Bytef *>(Out.data() + done);
            zs.avail_out = uInt(Out.size() - done);
        }
        const int rc = deflate(&zs, flush);
        if (rc == Z_STREAM_ERROR) {
            ok = false;
        } else if (Last ? rc == Z_STREAM_END : (zs.avail_in == 0 && zs.avail_out != 0)) {
            break;
        }
    }
    Out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return ok;
}

bool deflatePiece(const QByteArray &Data, qsizetype From, qsizetype Length, bool Last, int Level, QByteArray &Out)
{
    const qsizetype dict = std::min<qsizetype>(From, qsizetype(1) << MAX_WBITS);
    return deflatePiece(QByteArrayView(Data.constData() + From - dict, dict), QByteArrayView(Data.constData() + From, Length), Last,
                        Level, Out);
}

// The two header bytes zlib itself writes for Level (window 32 KiB, no dictionary).
QByteArray zlibHeader(int Level)
{
    const int flevel = Level < 2 ? 0 : (Level < 6 ? 1 : (Level == 6 ? 2 : 3));
    int header = (0x78 << 8) | (flevel << 6);
    header += 31 - header % 31;
    QByteArray h;
    h.append(char(header >> 8)).append(char(header & 0xFF));
    return h;
}

QByteArray adlerTrailer(uLong Adler)
{
    QByteArray t;
    for (int shift = 24; shift >= 0; shift -= 8)
        t.append(char((Adler >> shift) & 0xFF));
    return t;
}

int defaultThreads()
{
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

} // namespace

QByteArray ZCompressParallel(const QByteArray &Data, int Level, int Threads)
{
    constexpr qsizetype minPiece = qsizetype(1) << 20;
    const int threads = Threads > 0 ? Threads : defaultThreads();
    if (Data.size() < 2 * minPiece || threads < 2 || Data.size() > std::numeric_limits<uInt>::max())
        return ZCompress(Data, Level);
    const qsizetype piece = std::max(minPiece, (Data.size() + threads - 1) / threads);
    const qsizetype count = (Data.size() + piece - 1) / piece;
    std::vector<QByteArray> parts(static_cast<size_t>(count));
    std::vector<char> ok(size_t(count), 0);
    std::vector<std::thread> workers;
    workers.reserve(size_t(count));
    TWorkerError errors;
    try {
        for (qsizetype i = 0; i < count; ++i) {
            const qsizetype from = i * piece;
            const qsizetype length = std::min(piece, Data.size() - from);
            workers.emplace_back([&, i, from, length] {
                errors.Run([&] { ok[size_t(i)] = deflatePiece(Data, from, length, i == count - 1, Level, parts[size_t(i)]) ? 1 : 0; });
            });
        }
    } catch (const std::system_error &) {
        // No thread to be had: the pieces begun are awaited, the stream is made in one piece.
        for (std::thread &t : workers)
            t.join();
        return ZCompress(Data, Level);
    }
    // The checksum of the whole meanwhile.
    const uLong adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(Data.constData()), uInt(Data.size()));
    for (std::thread &t : workers)
        t.join();
    errors.RaiseIfFailed();
    for (char k : ok)
        if (!k)
            throw Exception(QStringLiteral("Kompressionsfehler"));
    qsizetype total = 6;
    for (const QByteArray &p : parts)
        total += p.size();
    QByteArray out;
    out.reserve(total);
    out.append(zlibHeader(Level));
    for (QByteArray &p : parts) {
        out.append(p);
        p = QByteArray();
    }
    out.append(adlerTrailer(adler));
    return out;
}

// The pieces of one call of compressHeld, compressed on threads of their own while the caller
// makes the next pieces; their output goes out at the next call (or Finish), in order.
struct TZPieceWriter::TBatch {
    std::vector<QByteArray> pieces;
    std::vector<QByteArray> dicts;
    std::vector<QByteArray> parts;
    std::vector<QByteArray> digests; // when facts are kept
    std::vector<char> ok;
    std::vector<std::thread> workers;
    TWorkerError errors;
    bool last = false;

    void work(size_t I, int Level)
    {
        errors.Run([&] {
            ok[I] = deflatePiece(dicts[I], pieces[I], last && I + 1 == pieces.size(), Level, parts[I]) ? 1 : 0;
            if (!digests.empty())
                digests[I] = Sha256Digest(pieces[I]);
        });
    }
    void join()
    {
        for (std::thread &t : workers)
            t.join();
        workers.clear();
    }
};

TZPieceWriter::TZPieceWriter(int Level, Sink Out, int Threads)
    : m_level(Level), m_out(std::move(Out)), m_threads(Threads > 0 ? Threads : defaultThreads()),
      m_adler(adler32(0, nullptr, 0))
{
}

TZPieceWriter::~TZPieceWriter()
{
    // A writer given up on (an error while the text was made) still waits for its threads.
    for (const std::unique_ptr<TBatch> &b : m_running)
        b->join();
}

void TZPieceWriter::Add(QByteArray Piece)
{
    if (m_finished)
        throw Exception(QStringLiteral("Kompressionsfehler"));
    if (Piece.isEmpty())
        return;
    m_inSize += Piece.size();
    m_held.push_back(std::move(Piece));
    // One piece is always held back: only Finish() knows which piece is the last.
    if (qsizetype(m_held.size()) > m_threads)
        compressHeld(false);
}

void TZPieceWriter::Finish()
{
    if (m_finished)
        return;
    compressHeld(true);
    while (!m_running.empty())
        writeOldest();
    m_checker.Wait();
    const QByteArray trailer = adlerTrailer(m_adler);
    put(trailer);
    if (m_facts) {
        m_facts->Trailer = trailer;
        m_facts->Size = m_outSize;
    }
    m_finished = true;
}

void TZPieceWriter::put(const QByteArray &Bytes)
{
    m_out(Bytes);
    m_outSize += Bytes.size();
}

void TZPieceWriter::writeOldest()
{
    if (m_running.empty())
        return;
    const std::unique_ptr<TBatch> batch = std::move(m_running.front());
    m_running.pop_front();
    batch->join();
    batch->errors.RaiseIfFailed();
    for (size_t i = 0; i < batch->parts.size(); ++i) {
        if (!batch->ok[i])
            throw Exception(QStringLiteral("Kompressionsfehler"));
        if (m_facts)
            m_facts->Pieces.push_back(TZPieceFacts{m_outSize, batch->parts[i].size(), batch->pieces[i].size(),
                                                   std::move(batch->digests[i]), std::move(batch->dicts[i])});
        put(batch->parts[i]);
        batch->parts[i] = QByteArray();
    }
}

void TZPieceWriter::compressHeld(bool Final)
{
    const size_t count = Final ? m_held.size() : m_held.size() - 1;
    // At most one round is still being compressed when these begin; the rounds are written in
    // the order they began, so the stream stays in order.
    while (m_running.size() > 1 || (Final && count == 0 && !m_running.empty()))
        writeOldest();
    if (!m_headerDone) {
        const QByteArray header = zlibHeader(m_level);
        put(header);
        if (m_facts)
            m_facts->Header = header;
        m_headerDone = true;
    }
    if (Final && count == 0) {
        // Nothing at all was handed in: the empty stream.
        QByteArray empty;
        if (!deflatePiece(QByteArrayView(), QByteArrayView(), true, m_level, empty))
            throw Exception(QStringLiteral("Kompressionsfehler"));
        if (m_facts)
            m_facts->Pieces.push_back(TZPieceFacts{m_outSize, empty.size(), 0, Sha256Digest(QByteArrayView()), QByteArray()});
        put(empty);
        return;
    }
    auto batch = std::make_unique<TBatch>();
    batch->last = Final;
    // The dictionary of each piece: the last 32 KiB of all the text before it.
    constexpr qsizetype window = qsizetype(1) << MAX_WBITS;
    batch->dicts.resize(count);
    for (size_t i = 0; i < count; ++i) {
        QByteArray d;
        for (size_t j = i; j > 0 && d.size() < window; --j)
            d.prepend(m_held[j - 1].right(window - d.size()));
        if (d.size() < window)
            d.prepend(m_window.right(window - d.size()));
        batch->dicts[i] = std::move(d);
    }
    // The window for the pieces still to come.
    QByteArray tail;
    for (size_t j = count; j > 0 && tail.size() < window; --j)
        tail.prepend(m_held[j - 1].right(window - tail.size()));
    if (tail.size() < window)
        tail.prepend(m_window.right(window - tail.size()));
    m_window = std::move(tail);
    batch->pieces.assign(std::make_move_iterator(m_held.begin()), std::make_move_iterator(m_held.begin() + qsizetype(count)));
    m_held.erase(m_held.begin(), m_held.begin() + qsizetype(count));
    batch->parts.resize(count);
    batch->ok.assign(count, 0);
    if (m_facts)
        batch->digests.resize(count);

    // The pieces are compressed while the caller goes on; a piece no thread could be had for is
    // compressed here.
    TBatch *b = batch.get();
    const int level = m_level;
    size_t started = 0;
    try {
        for (; started < count; ++started)
            b->workers.emplace_back([b, started, level] { b->work(started, level); });
    } catch (const std::system_error &) {
    }
    // The checksum of the text (and the observer) on the checker's thread, which sees the rounds
    // in the order they are handed to it: the stream's. The texts are shared, not copied.
    m_checker.Post([this, texts = b->pieces] {
        for (const QByteArray &piece : texts) {
            m_adler = adler32_z(m_adler, reinterpret_cast<const Bytef *>(piece.constData()), size_t(piece.size()));
            if (m_observer)
                m_observer(piece);
        }
    });
    m_running.push_back(std::move(batch));
    for (size_t i = started; i < count; ++i)
        b->work(i, level);
}

namespace {

// One piece of a stream inflated on its own and compared with its facts.
TZPieceCheck checkPiece(const QByteArray &Stream, const TZPieceFacts &Piece, bool Last, QByteArray &Room)
{
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK)
        return TZPieceCheck::Unreadable;
    struct TEnd {
        z_stream &zs;
        ~TEnd() { inflateEnd(&zs); }
    } end{zs};
    if (!Piece.Dict.isEmpty() &&
        inflateSetDictionary(&zs, reinterpret_cast<const Bytef *>(Piece.Dict.constData()), uInt(Piece.Dict.size())) != Z_OK)
        return TZPieceCheck::Unreadable;
    // Room for one byte more than written tells a piece that gives too much.
    const qint64 room = Piece.TextSize + 1;
    if (room > qint64(std::numeric_limits<uInt>::max()) || Piece.Size > qint64(std::numeric_limits<uInt>::max()))
        return TZPieceCheck::Unreadable;
    if (Room.size() < room)
        Room.resize(qsizetype(room));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Stream.constData() + Piece.From));
    zs.avail_in = uInt(Piece.Size);
    zs.next_out = reinterpret_cast<Bytef *>(Room.data());
    zs.avail_out = uInt(room);
    int rc = Z_OK;
    while (rc == Z_OK && zs.avail_in > 0 && zs.avail_out > 0)
        rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
        return TZPieceCheck::Unreadable;
    // The last piece ends the deflate data exactly where the checksum begins; no other piece
    // ends it, and each uses all of its bytes.
    if ((rc == Z_STREAM_END) != Last || zs.avail_in != 0)
        return TZPieceCheck::Unreadable;
    const qint64 produced = room - qint64(zs.avail_out);
    if (produced != Piece.TextSize)
        return TZPieceCheck::Incomplete;
    if (Sha256Digest(QByteArrayView(Room.constData(), qsizetype(produced))) != Piece.Digest)
        return TZPieceCheck::Different;
    return TZPieceCheck::Same;
}

} // namespace

TZPieceCheck ZCheckPieces(const QByteArray &Stream, const TZStreamFacts &Facts, int Threads)
{
    const size_t n = Facts.Pieces.size();
    if (n == 0 || Stream.size() != Facts.Size || Facts.Header.size() != 2 || Facts.Trailer.size() != 4 ||
        !Stream.startsWith(Facts.Header) || !Stream.endsWith(Facts.Trailer))
        return TZPieceCheck::Unreadable;
    // The pieces follow each other without a gap from the header to the checksum.
    qint64 at = Facts.Header.size();
    for (const TZPieceFacts &p : Facts.Pieces) {
        if (p.From != at || p.Size < 0 || p.TextSize < 0)
            return TZPieceCheck::Unreadable;
        at += p.Size;
    }
    if (at != Facts.Size - Facts.Trailer.size())
        return TZPieceCheck::Unreadable;

    std::atomic<size_t> next = 0;
    std::atomic<int> worst = int(TZPieceCheck::Same);
    TWorkerError errors;
    auto work = [&] {
        errors.Run([&] {
            QByteArray room;
            for (size_t i = next++; i < n && worst.load() != int(TZPieceCheck::Unreadable) && !errors.Failed(); i = next++) {
                const int found = int(checkPiece(Stream, Facts.Pieces[i], i + 1 == n, room));
                int seen = worst.load();
                while (found > seen && !worst.compare_exchange_weak(seen, found)) {
                }
            }
        });
    };
    const size_t threads = std::min(n, size_t(Threads > 0 ? Threads : defaultThreads()));
    std::vector<std::thread> workers;
    try {
        for (size_t t = 1; t < threads; ++t)
            workers.emplace_back(work);
    } catch (const std::system_error &) {
        // Fewer threads: the others and this one share the pieces.
    }
    work();
    for (std::thread &t : workers)
        t.join();
    errors.RaiseIfFailed();
    return TZPieceCheck(worst.load());
}

bool ZInflateDevice(QIODevice &In, QIODevice &Out)
{
    return ZInflateDevice(In, Out, -1);
}

bool ZInflateDevice(QIODevice &In, QIODevice &Out, qint64 MaxOut, bool *OverCap)
{
    if (OverCap)
        *OverCap = false;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    QByteArray inBuf(ZInflateStep, Qt::Uninitialized);
    QByteArray outBuf(ZInflateStep, Qt::Uninitialized);
    bool ended = false;
    bool ok = true;
    qint64 total = 0;
    while (ok && !ended) {
        if (zs.avail_in == 0) {
            const qint64 got = In.read(inBuf.data(), inBuf.size());
            if (got <= 0)
                break; // no more input before the end of the stream: truncated
            zs.next_in = reinterpret_cast<Bytef *>(inBuf.data());
            zs.avail_in = uInt(got);
        }
        zs.next_out = reinterpret_cast<Bytef *>(outBuf.data());
        zs.avail_out = uInt(outBuf.size());
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const qint64 produced = outBuf.size() - zs.avail_out;
        total += produced;
        if (MaxOut >= 0 && total > MaxOut) {
            ok = false; // more than any such stream may hold: damaged or hostile
            if (OverCap)
                *OverCap = true;
            break;
        }
        if (produced > 0) {
            try {
                writeAllOut(Out, outBuf.constData(), produced);
            } catch (const Exception &) {
                ok = false;
            }
        }
        if (rc == Z_STREAM_END)
            ended = true;
        else if (rc == Z_BUF_ERROR && produced == 0 && zs.avail_in > 0)
            ok = false; // no progress possible
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
            ok = false; // damaged data, bad checksum, out of memory
    }
    inflateEnd(&zs);
    return ok && ended;
}

bool ZInflate(const QByteArray &Data, QByteArray &Out)
{
    return ZInflate(Data, Out, -1);
}

namespace {

// ZInflate, and with Part set ZInflateInParts.
bool inflateInto(const QByteArray &Data, QByteArray &Out, qint64 MaxOut, bool *OverCap,
                 const std::function<void(const char *, qsizetype)> *Part, const std::function<void()> *Finish)
{
    if (OverCap)
        *OverCap = false;
    Out.clear();
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return false;
    struct TEnd {
        z_stream &zs;
        ~TEnd() { inflateEnd(&zs); }
    } end{zs};
    // Inflated straight into Out, without a step buffer in between. With a cap, the room for the
    // cap is taken at once: address space only, until written; growing by reallocation would
    // hold the old and the new buffer at once near the cap.
    constexpr qsizetype largest = std::numeric_limits<qsizetype>::max() / 2;
    constexpr uInt zlibMost = 1u << 30; // what one inflate call is given at most, in and out
    // Parts watched while the inflating goes on are a few MiB each.
    const uInt outMost = Part ? uInt(4) << 20 : zlibMost;
    Out.resize(MaxOut >= 0 ? qsizetype(qMin<qint64>(MaxOut + ZInflateStep, largest))
                           : qMin<qsizetype>(qMax<qsizetype>(Data.size() * 4, ZInflateStep), largest));
    qsizetype produced = 0;
    qsizetype consumed = 0;
    bool ok = true;
    bool ended = false;
    bool overCap = false;
    while (ok && !ended) {
        if (zs.avail_in == 0) {
            if (consumed >= Data.size())
                break; // no more input before the end of the stream: truncated
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Data.constData() + consumed));
            zs.avail_in = uInt(qMin<qsizetype>(Data.size() - consumed, zlibMost));
            consumed += zs.avail_in;
        }
        if (produced == Out.size()) {
            if (Out.size() >= largest) {
                ok = false;
                break;
            }
            if (Finish)
                (*Finish)(); // the parts handed on may move now
            Out.resize(qMin(Out.size() * 2, largest));
        }
        zs.next_out = reinterpret_cast<Bytef *>(Out.data() + produced);
        zs.avail_out = uInt(qMin<qsizetype>(Out.size() - produced, outMost));
        const uInt roomBefore = zs.avail_out;
        const uInt inBefore = zs.avail_in;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const qsizetype from = produced;
        produced += qsizetype(roomBefore - zs.avail_out);
        if (Part && produced > from && (MaxOut < 0 || produced <= MaxOut))
            (*Part)(Out.constData() + from, produced - from);
        if (MaxOut >= 0 && produced > MaxOut) {
            ok = false; // more than any such stream may hold: damaged or hostile
            overCap = true;
            break;
        }
        if (rc == Z_STREAM_END)
            ended = true;
        else if (rc == Z_BUF_ERROR && roomBefore == zs.avail_out && inBefore == zs.avail_in && zs.avail_in > 0)
            ok = false; // no progress possible
        else if (rc != Z_OK && rc != Z_BUF_ERROR)
            ok = false; // damaged data, bad checksum, out of memory
    }
    if (Finish)
        (*Finish)();
    if (overCap) {
        if (OverCap) {
            *OverCap = true;
            Out = QByteArray(); // give the reserved room back at once
            return false;
        }
        produced = qsizetype(MaxOut); // what came out within the cap
    }
    Out.resize(produced);
    return ok && ended;
}

} // namespace

bool ZInflate(const QByteArray &Data, QByteArray &Out, qint64 MaxOut, bool *OverCap)
{
    return inflateInto(Data, Out, MaxOut, OverCap, nullptr, nullptr);
}

bool ZInflateInParts(const QByteArray &Data, QByteArray &Out, qint64 MaxOut,
                     const std::function<void(const char *, qsizetype)> &Part, const std::function<void()> &Finish,
                     bool *OverCap)
{
    return inflateInto(Data, Out, MaxOut, OverCap, &Part, &Finish);
}

qint64 ZInflateCap(qint64 StoredSize, qint64 AbsMax)
{
    constexpr qint64 minCap = 64 * 1024;
    const qint64 stored = qMax<qint64>(StoredSize, 0);
    const qint64 byRatio = stored > AbsMax / ZMaxInflateRatio ? AbsMax : stored * ZMaxInflateRatio;
    return qMin(AbsMax, qMax(minCap, byRatio));
}
