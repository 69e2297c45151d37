// RC4 over streams and the network data blocks.
#include "qlm_error.h"
#include "tw_rc4.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QRandomGenerator>

#include <thread>
#include <vector>

namespace {

// The fixed seed gives the same bytes on each run, so a failing case can be repeated. The array
// starts uninitialised, which is fine because the loop overwrites every byte.
QByteArray RandomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (auto &c : b)
        c = char(gen.generate() & 0xFF);
    return b;
}

// RC4 XORs its keystream onto the data, so enciphering zero bytes yields the keystream itself.
// Source and destination are the same buffer here, so the test also relies on RC4Crypt working in
// place.
QByteArray Keystream(const QByteArray &key, qsizetype n)
{
    TRC4State st;
    RC4Init(st, key);
    QByteArray out(n, '\0');
    RC4Crypt(st, out.constData(), out.data(), n);
    return out;
}

// Serves as the one-piece reference for the stream and block tests. The state is set up anew on
// each call, so applying it twice with one key restores the data; a state carried over would
// continue the keystream instead.
QByteArray Rc4(const QByteArray &key, const QByteArray &data)
{
    TRC4State st;
    RC4Init(st, key);
    QByteArray out(data.size(), '\0');
    RC4Crypt(st, data.constData(), out.data(), data.size());
    return out;
}

// RFC 6229, keys 0x0102030405 (40 bits) and 0x0102...10 (128 bits).
TEST(Rc4, MatchesRfc6229)
{
    // Offsets count keystream bytes from 0. The rows at 240 and 256 cover the place where RC4's
    // 8-bit index wraps around.
    struct Row {
        int offset;
        const char *bytes40;
        const char *bytes128;
    } rows[] = {
        {0, "b2396305f03dc027ccc3524a0a1118a8", "9ac7cc9a609d1ef7b2932899cde41b97"},
        {16, "6982944f18fc82d589c403a47a0d0919", "5248c4959014126a6e8a84f11d1a9e1c"},
        {240, "28cb1132c96ce286421dcaadb8b69eae", "065902e4b620f6cc36c8589f66432f2b"},
        {256, "1cfcf62b03eddb641d77dfcf7f8d8c93", "d39d566bc6bce3010768151549f3873f"},
        {496, "42b7d0cdd918a8a33dd51781c81f4041", "b6d1e6c4a5e4771cad79538df295fb11"},
        {512, "6459844432a7da923cfb3eb4980661f6", "c68c1d5c559a974123df1dbc52a43b89"},
        {4080, "068326a2118416d21f9d04b2cd1ca050", "ff38265c1642c1abe8d3c2fe5e572bf8"},
        {4096, "ff25b58995996707e51fbdf08b34d875", "a36a4c301ae8ac13610ccbc12256cacc"},
    };
    // 4112 is 4096 + 16, just enough for the last row.
    const QByteArray ks40 = Keystream(QByteArray::fromHex("0102030405"), 4112);
    const QByteArray ks128 = Keystream(QByteArray::fromHex("0102030405060708090a0b0c0d0e0f10"), 4112);
    for (const auto &r : rows) {
        EXPECT_EQ(ks40.mid(r.offset, 16).toHex(), QByteArray(r.bytes40)) << r.offset;
        EXPECT_EQ(ks128.mid(r.offset, 16).toHex(), QByteArray(r.bytes128)) << r.offset;
    }
    // The keystream continues across calls exactly as in one run.
    TRC4State st;
    RC4Init(st, QByteArray::fromHex("0102030405"));
    QByteArray pieces(4112, '\0');
    // Steps of 7 never line up with the 256-entry state. 4112 = 587 * 7 + 3, so qMin cuts the last
    // piece to 3 bytes and keeps the call inside the buffer.
    for (qsizetype at = 0; at < pieces.size(); at += 7)
        RC4Crypt(st, pieces.constData() + at, pieces.data() + at, qMin<qsizetype>(7, pieces.size() - at));
    EXPECT_EQ(pieces, ks40);
}

TEST(Rc4, EmptyKeyIsTheKeyByteZero)
{
    const QByteArray data = RandomBytes(64, 1);
    const QByteArray enc = Rc4(QByteArray(), data);
    EXPECT_NE(enc, data);
    EXPECT_EQ(enc, Rc4(QByteArray(1, '\0'), data));
    QByteArray viaText = data;
    EncryptStreamRC4(viaText, QString());
    EXPECT_EQ(viaText, enc);
}

TEST(Rc4, WipeClearsTheWholeState)
{
    TRC4State st;
    RC4Init(st, "key");
    // Enciphering a few bytes first means that the wipe is tested on a state already in use, not
    // on a freshly keyed one.
    QByteArray x(5, 'x');
    RC4Crypt(st, x.constData(), x.data(), x.size());
    RC4Wipe(st);
    const auto *p = reinterpret_cast<const unsigned char *>(&st);
    EXPECT_TRUE(std::all_of(p, p + sizeof st, [](unsigned char c) { return c == 0; }));
}

// Key texts are used in code page 1252, so the same text gives the same bytes every time.
TEST(Rc4, KeyTextIsCodePage1252)
{
    // The literal is split before "e" because a hex escape takes in all hex digits that follow:
    // \xDFe would be read as one number.
    EXPECT_EQ(RC4KeyBytes(QStringLiteral("Gr\u00FC\u00DFe\u20AC")), QByteArray("Gr\xFC\xDF" "e\x80"));
    // A character without a code page 1252 byte becomes "?", so key texts that differ only in such
    // characters give the same key bytes.
    EXPECT_EQ(RC4KeyBytes(QStringLiteral("Haken\u2713")), QByteArray("Haken?"));
    const QString key = QStringLiteral("Gr\u00FC\u00DFe\u20AC");
    const QByteArray plain = RandomBytes(300, 2);
    QBuffer stream;
    stream.setData(plain);
    stream.open(QIODevice::ReadWrite);
    EncryptStreamRC4(stream, key);
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_EQ(stream.data(), Rc4(QByteArray("Gr\xFC\xDF" "e\x80"), plain));
    DecryptStreamRC4(stream, key);
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_EQ(stream.data(), plain);
}

TEST(Rc4Stream, CryptStreamRewindsAndReportsShortSourcesAndWriteErrors)
{
    const QByteArray plain = RandomBytes(200000, 3);
    QBuffer src;
    src.setData(plain);
    src.open(QIODevice::ReadOnly);
    // If the routine read from position 500, the output would differ from the one-piece reference
    // below.
    src.seek(500);
    QBuffer dst;
    dst.open(QIODevice::WriteOnly);
    TRC4State st;
    RC4Init(st, "Schluessel");
    RC4CryptStream(st, src, dst, plain.size());
    RC4Wipe(st);
    EXPECT_EQ(dst.data(), Rc4("Schluessel", plain));

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // The state was wiped above and has to be keyed again before it can be used.
    RC4Init(st, "k");
    EXPECT_THROW(RC4CryptStream(st, src, out, plain.size() + 1), Exception);

    QBuffer readOnlyDest; // a write to a device not open for writing fails
    readOnlyDest.open(QIODevice::ReadOnly);
    RC4Init(st, "k");
    // The source holds far more than 10 bytes, so the exception can only come from the write, not
    // from a short source.
    EXPECT_THROW(RC4CryptStream(st, src, readOnlyDest, 10), Exception);
}

TEST(Rc4Stream, HeadCheckLeavesTheStreamAtZero)
{
    QByteArray data("\x78\xDA" "rest of a zlib stream");
    data = Rc4("Basis", data);
    QBuffer stream;
    stream.setData(data);
    stream.open(QIODevice::ReadOnly);
    // The head is taken from the beginning whatever the position; reading at 5 would decipher the
    // wrong bytes.
    stream.seek(5);
    EXPECT_EQ(DecryptHeadRC4("Basis", stream, 2), QByteArray("\x78\xDA"));
    EXPECT_TRUE(CheckRC4Password("Basis", stream, RC4ExpectedZlibHeader()));
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_FALSE(CheckRC4Password("basis", stream, RC4ExpectedZlibHeader()));
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_TRUE(CheckRC4Password("Basis", data, RC4ExpectedZlibHeader()));
    EXPECT_FALSE(CheckRC4Password("basis", data, RC4ExpectedZlibHeader()));
    EXPECT_FALSE(CheckRC4Password("Basis", data.left(1), RC4ExpectedZlibHeader()));
    // Shorter than the expected header: no match, no read beyond the end.
    QBuffer tiny;
    tiny.setData(data.left(1));
    tiny.open(QIODevice::ReadOnly);
    EXPECT_FALSE(CheckRC4Password("Basis", tiny, RC4ExpectedZlibHeader()));
}

// ------------------------------------------------------------------------ network data blocks

TEST(NetworkBlock, EmptyPayloadIsTheEightByteBlock)
{
    const QString key = QStringLiteral("ServerA123456");
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    PackAndEncryptStream(stream, key);
    EXPECT_EQ(stream.pos(), 0);
    // Before RC4 this is a complete zlib stream: header 78 DA, the empty final deflate block 03
    // 00, and the Adler-32 value 00000001, which is the checksum of no data. toLatin1 can stand in
    // for RC4KeyBytes because the key is plain ASCII.
    EXPECT_EQ(stream.data(), Rc4(key.toLatin1(), QByteArray::fromHex("78da030000000001")));
    DecryptAndUnpackStream(stream, key);
    EXPECT_EQ(stream.pos(), 0);
    EXPECT_TRUE(stream.data().isEmpty());
}

TEST(NetworkBlock, RoundTripStartsWithTheLevel9Header)
{
    const QString key = QStringLiteral("Quillsrv\u00E4bc123");
    // The payloads are a short command, 300,000 random bytes that deflate cannot shrink, and
    // 280,000 bytes of repeated text that shrink greatly. "\x05" is split off because the "A"
    // after it would count as a hex digit.
    for (const QByteArray &payload :
         {QByteArray("cmd=do_UpdateRecord\x05" "AdrID=17\r\n"), RandomBytes(300000, 4),
          QByteArray("Zeile\r\n").repeated(40000)}) {
        QBuffer stream;
        stream.setData(payload);
        stream.open(QIODevice::ReadWrite);
        PackAndEncryptStream(stream, key);
        EXPECT_EQ(stream.pos(), 0);
        // This check takes key bytes while packing takes the key text, hence the conversion. It
        // leaves the stream at 0 and its content unchanged, so unpacking can follow directly.
        EXPECT_TRUE(CheckRC4Password(RC4KeyBytes(key), stream, RC4ExpectedZlibHeader()));
        DecryptAndUnpackStream(stream, key);
        EXPECT_EQ(stream.pos(), 0);
        EXPECT_EQ(stream.data(), payload);
    }
}

TEST(NetworkBlock, WrongKeyOrCutBlockRaisesAndEmptiesTheStream)
{
    QByteArray block("Adressdaten fuer den Server\r\n");
    block = block.repeated(100);
    PackAndEncryptStream(block, QStringLiteral("richtig"));

    QBuffer wrong;
    wrong.setData(block);
    wrong.open(QIODevice::ReadWrite);
    // A try block is used because the message is examined as well. ADD_FAILURE only records the
    // failure and throws nothing, so it cannot end up in the handler.
    try {
        DecryptAndUnpackStream(wrong, QStringLiteral("falsch"));
        ADD_FAILURE() << "a wrong key must raise";
    } catch (const Exception &e) {
        // The reason reads as German text, umlauts included.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Fehlerhafter Datenblock: unvollständig"))) << qPrintable(e.Message());
    }
    // The caller must not find half-unpacked or still enciphered bytes in the stream after an
    // error.
    EXPECT_TRUE(wrong.data().isEmpty());
    EXPECT_EQ(wrong.pos(), 0);

    // A block cut short by a dropped connection is an error, not a shorter payload.
    for (const qsizetype keep : {qsizetype(1), qsizetype(2), qsizetype(10), block.size() - 1}) {
        // Each length needs its own copy, since a failed call empties its argument.
        QByteArray cut = block.left(keep);
        EXPECT_THROW(DecryptAndUnpackStream(cut, QStringLiteral("richtig")), Exception) << keep;
        EXPECT_TRUE(cut.isEmpty());
    }
}

// The listener's worker thread and the user interface thread use the routines at the same time.
TEST(NetworkBlock, ConcurrentUseSharesNothing)
{
    std::vector<std::thread> threads;
    // Each thread writes only its own element and the vector is never resized, so no lock is
    // needed.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([t, &failures] {
            const QString key = QStringLiteral("Sitzung%1").arg(t);
            for (int round = 0; round < 20; ++round) {
                // With fewer than 100 rounds the seeds never repeat: thread 3 in round 19 uses
                // 319. Different keys, data and lengths make any state shared between threads show
                // up as a mismatch.
                const QByteArray payload = RandomBytes(5000 + round * 100, quint32(t * 100 + round));
                QByteArray block = payload;
                PackAndEncryptStream(block, key);
                DecryptAndUnpackStream(block, key);
                if (block != payload)
                    ++failures[t];
            }
        });
    }
    // Joining comes before the comparison, so all counts are final and the captured vector
    // outlives the threads.
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
