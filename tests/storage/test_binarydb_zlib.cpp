// The zlib layer under the container and the table file: headers of the levels, and that a
// damaged or cut stream and a failing output device are reported, never taken as success.
#include "qlm_error.h"
#include "tw_zlib.h"
#include "tw_crypt.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QRandomGenerator>

#include <limits>
#include <vector>
#include <zlib.h>

namespace {
// A device that accepts N bytes and then refuses every write.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(qint64 limit) : m_limit(limit) { open(QIODevice::WriteOnly); }
    qint64 written = 0;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 len) override
    {
        if (written >= m_limit)
            return -1;
        const qint64 n = qMin(len, m_limit - written);
        written += n;
        return n;
    }

private:
    qint64 m_limit;
};

QByteArray Sample(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char("Adresse Müller; "[i % 16] ^ (i / 997 % 3));
    return b;
}
} // namespace

TEST(Zlib, LevelsWriteTheirHeadersAndRoundTrip)
{
    const QByteArray data = Sample(200000);
    const QByteArray best = ZCompress(data, ZLevelBest);
    const QByteArray def = ZCompress(data, ZLevelDefault);
    EXPECT_EQ(best.left(2), QByteArray::fromHex("78DA"));
    EXPECT_EQ(def.left(2), QByteArray::fromHex("789C"));
    EXPECT_TRUE(HasZlibBestHeader(best));
    EXPECT_FALSE(HasZlibBestHeader(def));
    QByteArray out;
    ASSERT_TRUE(ZInflate(best, out));
    EXPECT_EQ(out, data);
    ASSERT_TRUE(ZInflate(def, out));
    EXPECT_EQ(out, data);
    ASSERT_TRUE(ZInflate(ZCompress(QByteArray(), ZLevelBest), out));
    EXPECT_TRUE(out.isEmpty());
}

// The parts handed on while inflating add up to the output in order, with or without a cap (the
// room then grows, and every part is finished with before it moves); a stream over the cap
// hands on nothing beyond it.
TEST(Zlib, InflatingInPartsHandsOnEveryByteOnce)
{
    QByteArray data = Sample(3000000);
    data = data + data + data + data; // about 12 MB: several parts
    const QByteArray z = ZCompress(data, ZLevelDefault);
    for (const qint64 cap : {qint64(-1), qint64(data.size()), qint64(data.size()) - 1}) {
        QByteArray out, parts;
        int finished = 0;
        qsizetype handedSinceFinish = 0;
        bool overCap = false;
        const bool ok = ZInflateInParts(
            z, out, cap,
            [&](const char *Data, qsizetype Size) {
                parts.append(Data, Size);
                handedSinceFinish += Size;
            },
            [&] {
                ++finished;
                handedSinceFinish = 0;
            },
            &overCap);
        EXPECT_GE(finished, 1) << cap;
        EXPECT_EQ(handedSinceFinish, 0) << cap;
        if (cap == data.size() - 1) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(overCap);
            EXPECT_LE(parts.size(), cap);
            EXPECT_EQ(parts, data.left(parts.size()));
        } else {
            ASSERT_TRUE(ok) << cap;
            EXPECT_GT(parts.size(), 0);
            EXPECT_EQ(out, data) << cap;
            EXPECT_EQ(parts, data) << cap;
        }
    }
}

// The facts kept by the piece writer check its stream side by side: the stream as written is
// the same, and every kind of fault is told apart (other text, other length, bytes that no longer
// inflate as written, pieces swapped, a wrong checksum). Any zlib reader reads the same stream.
TEST(Zlib, PiecesCheckedSideBySideFindEveryFault)
{
    QByteArray stream, text;
    TZPieceWriter writer(ZLevelDefault, [&](const QByteArray &b) { stream += b; });
    writer.KeepFacts();
    for (int i = 0; i < 9; ++i) {
        // Repeats across pieces, so later pieces refer back into their dictionaries.
        const QByteArray piece = Sample(200000 + 1000 * i);
        text += piece;
        writer.Add(piece);
    }
    writer.Finish();
    const TZStreamFacts facts = writer.TakeFacts();
    ASSERT_EQ(facts.Pieces.size(), 9u);
    QByteArray out;
    ASSERT_TRUE(ZInflate(stream, out));
    ASSERT_EQ(out, text);
    EXPECT_EQ(ZCheckPieces(stream, facts), TZPieceCheck::Same);
    EXPECT_EQ(ZCheckPieces(stream, facts, 1), TZPieceCheck::Same);

    TZStreamFacts otherText = facts;
    otherText.Pieces[4].Digest = Sha256Digest(QByteArrayLiteral("anders"));
    EXPECT_EQ(ZCheckPieces(stream, otherText), TZPieceCheck::Different);
    TZStreamFacts longer = facts;
    longer.Pieces[2].TextSize += 1;
    EXPECT_EQ(ZCheckPieces(stream, longer), TZPieceCheck::Incomplete);
    TZStreamFacts shorter = facts;
    shorter.Pieces[8].TextSize -= 1;
    EXPECT_EQ(ZCheckPieces(stream, shorter), TZPieceCheck::Incomplete);
    TZStreamFacts otherDict = facts;
    otherDict.Pieces[5].Dict.fill('x');
    EXPECT_NE(ZCheckPieces(stream, otherDict), TZPieceCheck::Same);

    QByteArray damaged = stream;
    const qint64 mid = facts.Pieces[3].From + facts.Pieces[3].Size / 2;
    damaged[mid] = char(damaged[mid] ^ 0x5A);
    damaged[mid + 1] = char(damaged[mid + 1] ^ 0xA5);
    EXPECT_NE(ZCheckPieces(damaged, facts), TZPieceCheck::Same);
    QByteArray badSum = stream;
    badSum[badSum.size() - 1] = char(badSum[badSum.size() - 1] ^ 1);
    EXPECT_EQ(ZCheckPieces(badSum, facts), TZPieceCheck::Unreadable);
    EXPECT_EQ(ZCheckPieces(stream.left(stream.size() - 1), facts), TZPieceCheck::Unreadable);
    // Pieces that do not follow each other from the header to the checksum are refused.
    TZStreamFacts swapped = facts;
    std::swap(swapped.Pieces[1].From, swapped.Pieces[2].From);
    EXPECT_EQ(ZCheckPieces(stream, swapped), TZPieceCheck::Unreadable);
    // A stream cut into pieces elsewhere than written: a piece ends inside a block.
    TZStreamFacts cut = facts;
    cut.Pieces[6].Size -= 3;
    cut.Pieces[7].From -= 3;
    cut.Pieces[7].Size += 3;
    EXPECT_NE(ZCheckPieces(stream, cut), TZPieceCheck::Same);

    // The empty stream has one piece, and it checks too.
    QByteArray empty;
    TZPieceWriter none(ZLevelDefault, [&](const QByteArray &b) { empty += b; });
    none.KeepFacts();
    none.Finish();
    EXPECT_EQ(ZCheckPieces(empty, none.TakeFacts()), TZPieceCheck::Same);
}

TEST(Zlib, DamagedOrCutStreamsFail)
{
    const QByteArray data = Sample(100000);
    const QByteArray z = ZCompress(data, ZLevelBest);
    QByteArray out;
    EXPECT_FALSE(ZInflate(z.left(z.size() / 2), out)); // cut in the middle
    EXPECT_FALSE(out.isEmpty());                         // what came out is kept, but it is no success
    EXPECT_FALSE(ZInflate(z.left(z.size() - 2), out));  // checksum missing
    QByteArray flipped = z;
    flipped[z.size() / 3] = char(flipped[z.size() / 3] ^ 0x55);
    EXPECT_FALSE(ZInflate(flipped, out));
    QByteArray badSum = z;
    badSum[z.size() - 1] = char(badSum[z.size() - 1] ^ 1);
    EXPECT_FALSE(ZInflate(badSum, out));
    EXPECT_FALSE(ZInflate(QByteArray(), out));
    EXPECT_FALSE(ZInflate(QByteArray::fromHex("78DA"), out));
}

TEST(Zlib, AWriteErrorReachesTheCaller)
{
    const QByteArray data = Sample(3 * 1024 * 1024);
    QByteArray copy = data;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    FailingDevice out(1000);
    EXPECT_THROW(ZCompressDevice(in, out, ZLevelBest), Exception);

    QByteArray z = ZCompress(data, ZLevelBest);
    QBuffer zin(&z);
    zin.open(QIODevice::ReadOnly);
    FailingDevice small(50000);
    EXPECT_FALSE(ZInflateDevice(zin, small));
}

TEST(Zlib, ALimitStopsAStreamThatInflatesTooFar)
{
    // 1 MiB of zeros packs into about a kilobyte: the shape of a stream that would fill the memory.
    const QByteArray zeros(1024 * 1024, '\0');
    const QByteArray z = ZCompress(zeros, ZLevelBest);
    ASSERT_LT(z.size(), 4096);
    QByteArray out;
    EXPECT_FALSE(ZInflate(z, out, zeros.size() - 1));
    EXPECT_LT(out.size(), zeros.size());
    EXPECT_TRUE(ZInflate(z, out, zeros.size())); // exactly the limit is allowed
    EXPECT_EQ(out, zeros);
    EXPECT_TRUE(ZInflate(z, out, -1));
    EXPECT_EQ(out, zeros);
}

// The cap of a stored stream follows its size (1:1000), never below 64 KiB, never above what its
// use can need; sizes near the 64-bit range do not overflow.
TEST(Zlib, TheCapFollowsTheStoredSize)
{
    const qint64 abs = qint64(512) << 20;
    const struct {
        qint64 stored, cap;
    } cases[] = {{0, 64 * 1024}, {10, 64 * 1024}, {1000, 1000000}, {130000, 130000000},
                 {1 << 20, abs}, {std::numeric_limits<qint64>::max(), abs}, {-5, 64 * 1024}};
    for (const auto &c : cases)
        EXPECT_EQ(ZInflateCap(c.stored, abs), c.cap) << c.stored;
}

// 64 MiB of one byte packs at a ratio above 1:1000: refused at the cap, and the caller learns that
// it was the size; a damaged stream is not reported as one.
TEST(Zlib, AStreamBeyondItsRatioIsRefusedAsTooLarge)
{
    const QByteArray z = ZCompress(QByteArray(64 << 20, 'a'), ZLevelBest);
    QByteArray out;
    bool overCap = false;
    EXPECT_FALSE(ZInflate(z, out, ZInflateCap(z.size(), qint64(1) << 30), &overCap));
    EXPECT_TRUE(overCap);
    EXPECT_TRUE(out.isEmpty());
    const QByteArray cut = ZCompress(QByteArrayLiteral("Adressen und Telefonnummern"), ZLevelBest).left(8);
    EXPECT_FALSE(ZInflate(cut, out, ZInflateCap(cut.size(), qint64(1) << 30), &overCap));
    EXPECT_FALSE(overCap);
}

// A large stream compressed in pieces by several threads is one ordinary zlib stream: the header
// of its level, every byte back in order (also across the piece boundaries), the checksum of the
// whole; small data gives exactly the single-thread bytes.
TEST(Zlib, ParallelCompressionGivesOneOrdinaryStream)
{
    QRandomGenerator rng(7);
    QByteArray text;
    while (text.size() < 5 * 1024 * 1024 + 7)
        text += "Müller\x01Köln\x01" + QByteArray::number(rng.bounded(100000)) + "\x01Straße " +
                QByteArray::number(rng.bounded(200)) + "\n";
    QByteArray noise(3 * 1024 * 1024 + 1, Qt::Uninitialized);
    for (char &c : noise)
        c = char(rng.bounded(256));
    const QByteArray small = text.left(4000);
    for (const QByteArray &data : {text, noise, QByteArray(2 * 1024 * 1024, 'a'), small, QByteArray()}) {
        for (int level : {ZLevelDefault, ZLevelBest}) {
            SCOPED_TRACE(std::to_string(data.size()) + " level " + std::to_string(level));
            const QByteArray packed = ZCompressParallel(data, level);
            const QByteArray single = ZCompress(data, level);
            EXPECT_EQ(packed.left(2), single.left(2));
            EXPECT_EQ(packed.right(4), single.right(4)); // the checksum of the whole data
            if (data.size() < 2 * 1024 * 1024) {
                EXPECT_EQ(packed, single);
            }
            QByteArray back;
            ASSERT_TRUE(ZInflate(packed, back));
            EXPECT_TRUE(back == data);
            // The pieces' dictionaries keep the ratio close to the single stream's.
            EXPECT_LE(packed.size(), single.size() + single.size() / 20 + 64);
        }
    }
}

// Every way the pieces can fall: just below, at and above the size where the pieces begin, a last
// piece of one byte, pieces that are not a whole number of kibibytes, for two to eight threads.
// The stream must be one zlib stream read by zlib's own inflate to its very last byte (no trailing
// bytes, no early end), with the input back byte for byte.
TEST(Zlib, ParallelPiecesJoinAtEveryBoundary)
{
    constexpr int MiB = 1024 * 1024;
    QRandomGenerator rng(11);
    QByteArray source;
    // Address-like lines with long repeats, so that matches reach back across a piece boundary.
    while (source.size() < 9 * MiB + 16)
        source += "Schmidt\x01Hauptstra\xC3\x9F" "e " + QByteArray::number(rng.bounded(300)) + "\x01" +
                  QByteArray::number(10000 + rng.bounded(90000)) + "\x01M\xC3\xBCnchen\x01\x01\x01\x01\n";
    const struct {
        qsizetype size;
        int threads;
    } cases[] = {
        {2 * MiB - 1, 8}, {2 * MiB, 8},     {2 * MiB + 1, 8},     {3 * MiB + 1, 8}, {3 * MiB - 1, 3},
        {2 * MiB, 2},     {2 * MiB + 1, 2}, {4 * MiB + 4097, 3},  {9 * MiB + 7, 8}, {8 * MiB + 1, 8},
    };
    for (const auto &c : cases) {
        for (int level : {ZLevelDefault, ZLevelBest}) {
            SCOPED_TRACE(std::to_string(c.size) + " bytes, " + std::to_string(c.threads) + " threads, level " +
                         std::to_string(level));
            const QByteArray data = source.left(c.size);
            const QByteArray packed = ZCompressParallel(data, level, c.threads);
            ASSERT_EQ(packed.left(2), ZCompress(QByteArray("x"), level).left(2));
            QByteArray back(data.size() + 1, '\0');
            z_stream zs{};
            ASSERT_EQ(inflateInit(&zs), Z_OK);
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
            zs.avail_in = uInt(packed.size());
            zs.next_out = reinterpret_cast<Bytef *>(back.data());
            zs.avail_out = uInt(back.size());
            const int rc = inflate(&zs, Z_FINISH);
            const uLong produced = zs.total_out;
            const uInt left = zs.avail_in;
            inflateEnd(&zs);
            EXPECT_EQ(rc, Z_STREAM_END);
            EXPECT_EQ(left, 0u);
            ASSERT_EQ(qsizetype(produced), data.size());
            EXPECT_TRUE(back.left(data.size()) == data);
        }
    }
}


// A stream made from pieces is one zlib stream that gives the pieces back joined, however they
// fall: none, one small piece, empty pieces between, more pieces than threads, pieces shorter than
// the 32 KiB window (so a dictionary reaches back over several of them) and larger ones.
TEST(Zlib, PiecesHandedInOneAfterAnotherMakeOneStream)
{
    QRandomGenerator rng(5);
    auto line = [&] {
        return QByteArray("M\xC3\xBCller\x01Hauptstra\xC3\x9F" "e ") + QByteArray::number(rng.bounded(300)) + "\x01K\xC3\xB6ln\n";
    };
    auto text = [&](int Bytes) {
        QByteArray t;
        while (t.size() < Bytes)
            t += line();
        return t.left(Bytes);
    };
    const struct {
        std::vector<int> pieces;
        int threads;
    } cases[] = {
        {{}, 4},
        {{7}, 4},
        {{100, 0, 200}, 2},
        {{5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000}, 3},
        {{1 << 20, 70000, 1 << 20, 1, 1 << 20}, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.pieces.size()) + " pieces, " + std::to_string(c.threads) + " threads");
        QByteArray whole, packed, observed, packedAlone;
        int parts = 0;
        TZPieceWriter w(ZLevelDefault, [&](const QByteArray &b) { packed += b, ++parts; }, c.threads);
        w.ObservePieces([&](const QByteArray &b) { observed += b; });
        // The bytes do not depend on how many pieces are compressed at a time.
        TZPieceWriter alone(ZLevelDefault, [&](const QByteArray &b) { packedAlone += b; }, 1);
        for (int n : c.pieces) {
            const QByteArray p = text(n);
            whole += p;
            w.Add(p);
            alone.Add(p);
        }
        w.Finish();
        alone.Finish();
        EXPECT_EQ(w.InSize(), whole.size());
        EXPECT_TRUE(observed == whole);
        EXPECT_TRUE(packedAlone == packed);
        EXPECT_EQ(packed.left(2), ZCompress(QByteArray("x"), ZLevelDefault).left(2));
        QByteArray back;
        ASSERT_TRUE(ZInflate(packed, back));
        EXPECT_TRUE(back == whole);
        if (whole.size() > 3 << 20) {
            // Matches reach across the pieces: about as small as the stream made in one go.
            const QByteArray single = ZCompress(whole, ZLevelDefault);
            EXPECT_LE(packed.size(), single.size() + single.size() / 20 + 64);
        }
    }
}

// A write that fails while the stream is made reaches the caller; a writer given up while pieces
// are being compressed waits for them when it goes.
TEST(Zlib, APieceWriterPassesOnTheErrorOfItsOutput)
{
    {
        int calls = 0;
        TZPieceWriter w(ZLevelDefault, [&](const QByteArray &) { ++calls; }, 2);
        for (int i = 0; i < 7; ++i)
            w.Add(QByteArray(300000, char('a' + i)));
        EXPECT_GE(calls, 1); // the header and the pieces done so far
    }
    TZPieceWriter w(ZLevelDefault, [](const QByteArray &) { throw Exception(QStringLiteral("voll")); }, 2);
    EXPECT_THROW(
        {
            for (int i = 0; i < 4; ++i)
                w.Add(QByteArray(100000, 'a'));
            w.Finish();
        },
        Exception);
}
