#pragma once
// zlib-format (RFC 1950, 15-bit window) compression over devices and byte arrays.
// Levels used by the program: 9 (78 DA) for table text, network blocks and files packed from disk,
// 6 (78 9C) for files stored from memory.
#include <QByteArray>

#include "tw_sidethread.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

constexpr int ZLevelBest = 9;
constexpr int ZLevelDefault = 6;
constexpr qint64 ZCopyBufferSize = 1024 * 1024; // bulk copies and compression input
constexpr int ZInflateStep = 16384;             // bytes of output per inflate step

// Compresses everything readable from In into Out. Raises Exception when zlib fails or Out
// refuses a write (the write error reaches the caller; nothing is swallowed).
void ZCompressDevice(QIODevice &In, QIODevice &Out, int Level);
QByteArray ZCompress(const QByteArray &Data, int Level);
// The same stream format, made by several threads for a large Data: each piece of about 1 MiB or
// more is compressed on its own (with the 32 KiB before it as dictionary) and ended on a byte
// boundary, the pieces follow each other in one zlib stream with the header of Level and the
// checksum of the whole. Any zlib reader reads it; small data gives exactly ZCompress's bytes.
// Threads: how many pieces at most (0: as many as the machine has cores, up to 8).
QByteArray ZCompressParallel(const QByteArray &Data, int Level, int Threads = 0);

// What a read-back needs to check the pieces of a stream that TZPieceWriter wrote side by side:
// where each piece's bytes lie in the stream, the size and SHA-256 of its text, and the text
// before it (up to 32 KiB), which was its dictionary.
struct TZPieceFacts {
    qint64 From = 0;
    qint64 Size = 0;
    qint64 TextSize = 0;
    QByteArray Digest;
    QByteArray Dict;
};
struct TZStreamFacts {
    std::vector<TZPieceFacts> Pieces;
    qint64 Size = 0;     // the whole stream, header and checksum included
    QByteArray Header;   // its first two bytes
    QByteArray Trailer;  // its last four: the checksum of the text
};

// How a stream compares with the facts kept while it was written, from good to worst.
enum class TZPieceCheck {
    Same,
    Different,  // a piece gives other text than was written
    Incomplete, // a piece gives more or less text than was written
    Unreadable, // does not inflate as it was written (damaged bytes, a piece cut or moved)
};
// Inflates the pieces of Stream side by side (each on its own, with its dictionary) on up to
// Threads threads (0: as many as the machine has cores, up to 8) and compares each with its
// facts; the worst finding counts. When every piece is the same, every zlib reader reads the
// whole stream as the text that was written: each piece starts on a byte boundary with exactly
// the text before it in the window, and the checksum stored at the end is the text's.
TZPieceCheck ZCheckPieces(const QByteArray &Stream, const TZStreamFacts &Facts, int Threads = 0);

// The same stream format made from pieces handed in one after another, so that a large text is
// never held whole: the pieces are compressed on several threads at a time (each with the 32 KiB
// before it as dictionary) while the caller makes the next pieces, and the stream's bytes go to
// Out in order, a part at a time, always on the caller's thread. The bytes are the same however
// the threads run. Out may raise; the exception reaches the caller of Add or Finish.
class TZPieceWriter {
public:
    using Sink = std::function<void(const QByteArray &)>;
    // Threads: how many pieces are compressed at once (0: as many as the machine has cores, up
    // to 8).
    TZPieceWriter(int Level, Sink Out, int Threads = 0);
    ~TZPieceWriter();
    TZPieceWriter(const TZPieceWriter &) = delete;
    TZPieceWriter &operator=(const TZPieceWriter &) = delete;

    // The next piece of the text (an empty one adds nothing). Pieces of about 1 MiB keep every
    // thread busy and the memory small.
    void Add(QByteArray Piece);
    // Compresses what is held and ends the stream with its checksum. Nothing is added after it.
    void Finish();
    // The bytes of text handed in so far.
    qint64 InSize() const { return m_inSize; }
    // Observer is shown every piece of the text in order, on another thread than the caller's,
    // while the pieces are compressed; it must not raise. Set before the first Add.
    void ObservePieces(std::function<void(const QByteArray &)> Observer) { m_observer = std::move(Observer); }
    // Keeps the facts of every piece for a read-back (ZCheckPieces). Set before the first Add.
    void KeepFacts() { m_facts = std::make_unique<TZStreamFacts>(); }
    // The facts kept, once Finish is done (empty when none were kept).
    TZStreamFacts TakeFacts() { return m_facts ? std::move(*m_facts) : TZStreamFacts(); }

private:
    struct TBatch;
    void compressHeld(bool Final);
    // Waits for the oldest pieces being compressed and hands their bytes to Out.
    void writeOldest();
    // Bytes of the stream to Out, counted.
    void put(const QByteArray &Bytes);

    int m_level;
    Sink m_out;
    int m_threads;
    std::vector<QByteArray> m_held;
    QByteArray m_window; // the last 32 KiB of the text already compressed
    unsigned long m_adler;
    qint64 m_inSize = 0;
    bool m_headerDone = false;
    bool m_finished = false;
    std::function<void(const QByteArray &)> m_observer;
    std::unique_ptr<TZStreamFacts> m_facts;
    qint64 m_outSize = 0;
    // Two rounds of pieces are compressed at a time, so the threads of one round that end first
    // do not wait for its slowest piece: the next round has begun.
    std::deque<std::unique_ptr<TBatch>> m_running;
    // The checksum of the text and the observer, in the stream's order. Last, so that it ends
    // first.
    TSideThread m_checker;
};

// Inflates the zlib stream readable from In into Out. True only when the stream was complete
// (its end and checksum were reached) and every output byte was written; a damaged, truncated or
// empty stream gives False (Out then holds what had been produced).
bool ZInflateDevice(QIODevice &In, QIODevice &Out);
// The same, but a stream that would give more than MaxOut bytes is refused (False) once MaxOut
// bytes have come out, so a damaged or hostile stream cannot fill the memory. MaxOut < 0: no limit.
bool ZInflateDevice(QIODevice &In, QIODevice &Out, qint64 MaxOut, bool *OverCap = nullptr);
// The same on bytes; Out receives what could be inflated.
// OverCap (when given) tells a refusal for size from a damaged stream. With a cap, Out's room for
// the cap is reserved at once, so growing towards it never holds two copies of the output.
bool ZInflate(const QByteArray &Data, QByteArray &Out);
bool ZInflate(const QByteArray &Data, QByteArray &Out, qint64 MaxOut, bool *OverCap = nullptr);
// The same, handing each part of Out to Part as soon as it is inflated, in order, so that it can
// be looked at (hashed) meanwhile. The parts stay where they are until Finish is called, which
// happens before Out is resized or freed; Finish must wait until no part is read any more.
bool ZInflateInParts(const QByteArray &Data, QByteArray &Out, qint64 MaxOut,
                     const std::function<void(const char *, qsizetype)> &Part, const std::function<void()> &Finish,
                     bool *OverCap = nullptr);

// No data of this program compresses better than 1:1000 (deflate itself cannot go much beyond
// 1:1030, and only for runs of one byte); a stream that would inflate further is damaged or hostile.
constexpr qint64 ZMaxInflateRatio = 1000;
// The most a stored zlib stream of StoredSize bytes may inflate to: ZMaxInflateRatio times its
// size, at least 64 KiB (tiny streams of short texts), at most AbsMax (what its use can need).
qint64 ZInflateCap(qint64 StoredSize, qint64 AbsMax);

// True when Data begins with the zlib header written at level 9 (78 DA).
inline bool HasZlibBestHeader(const QByteArray &Data)
{
    return Data.size() >= 2 && quint8(Data[0]) == 0x78 && quint8(Data[1]) == 0xDA;
}
