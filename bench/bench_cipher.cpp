// Throughput of the ciphers: RC4 and the AES streams should pass 100 MB/s or more; one key
// derivation of the address file should take a few milliseconds.
#include "tw_aes.h"
#include "tw_crypt_pbkdf2.h"
#include "tw_rc4.h"
#include "tw_scrambler.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QRandomGenerator>

namespace {

// The seed is fixed, so each call with the same n gives the same bytes and runs can be compared.
// One 32-bit draw is spent per byte and its low 8 bits are kept.
QByteArray RandomBytes(qsizetype n)
{
    QRandomGenerator gen(1);
    // The buffer may start uninitialised because the loop below overwrites each byte.
    QByteArray b(n, Qt::Uninitialized);
    for (auto &c : b)
        c = char(gen.generate() & 0xFF);
    return b;
}

const QString KeyText = QStringLiteral("0F0EC57DD10C542BF6B977D515D7EDA9");

void BM_RC4Crypt(benchmark::State &state)
{
    QByteArray data = RandomBytes(state.range(0));
    TRC4State st;
    // Key setup stays outside the timed loop, so only the enciphering counts.
    RC4Init(st, "ServerA654321");
    for (auto _ : state) {
        // Source and destination are the same buffer: from the second round on, the input is what
        // the round before left there.
        RC4Crypt(st, data.constData(), data.data(), data.size());
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(state.iterations() * data.size());
}
BENCHMARK(BM_RC4Crypt)->Arg(1 << 20);

void BM_EncryptStreamRC4(benchmark::State &state)
{
    QBuffer stream;
    stream.setData(RandomBytes(state.range(0)));
    stream.open(QIODevice::ReadWrite);
    // The key goes in as text on each call, so whatever the function does with it is part of the
    // time.
    for (auto _ : state)
        EncryptStreamRC4(stream, QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncryptStreamRC4)->Arg(8 << 20);

void BM_AESEncryptStream(benchmark::State &state)
{
    TAESEncryption aes;
    aes.SetAESKeyLength(256);
    aes.SetKey(KeyText);
    QBuffer src;
    src.setData(RandomBytes(state.range(0)));
    src.open(QIODevice::ReadOnly);
    for (auto _ : state) {
        // A new, empty target per round keeps the output from piling up; its growth is timed too.
        QBuffer dst;
        dst.open(QIODevice::WriteOnly);
        aes.EncryptStream(src, dst);
        benchmark::DoNotOptimize(dst.data().constData());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AESEncryptStream)->Arg(100000)->Arg(8 << 20);

void BM_AESDecryptStream(benchmark::State &state)
{
    TAESEncryption aes;
    aes.SetAESKeyLength(256);
    aes.SetKey(KeyText);
    QBuffer plain;
    plain.setData(RandomBytes(state.range(0)));
    plain.open(QIODevice::ReadOnly);
    QBuffer src;
    src.open(QIODevice::WriteOnly);
    aes.EncryptStream(plain, src);
    src.close();
    // Opening the buffer again puts the position back to 0, where the enciphered bytes begin, and
    // allows reading.
    src.open(QIODevice::ReadOnly);
    for (auto _ : state) {
        QBuffer dst;
        dst.open(QIODevice::WriteOnly);
        aes.DecryptStream(src, dst);
        benchmark::DoNotOptimize(dst.data().constData());
    }
    // Counts the plain size, as the encrypting benchmark does, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AESDecryptStream)->Arg(100000)->Arg(8 << 20);

void BM_DeriveAESKey(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(DeriveAESKey(QStringLiteral("Sommer2024")));
}
BENCHMARK(BM_DeriveAESKey)->Unit(benchmark::kMillisecond);

// A whole save or load of an enciphered file: derivation plus the stream.
void BM_AESWithKeyText(benchmark::State &state)
{
    const QByteArray plain = RandomBytes(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(AESEncryptWithKeyText(plain, QStringLiteral("Sommer2024")));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AESWithKeyText)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_PackAndEncryptStream(benchmark::State &state)
{
    const QByteArray text = QByteArray("Mustermann\x01Erika\x01Hauptstr. 5\x01" "12345\x01" "Berlin\r\n").repeated(state.range(0) / 50);
    for (auto _ : state) {
        // Both calls work on block itself, so each round starts from a new copy of text.
        QByteArray block = text;
        PackAndEncryptStream(block, QStringLiteral("ServerA654321"));
        DecryptAndUnpackStream(block, QStringLiteral("ServerA654321"));
        benchmark::DoNotOptimize(block.constData());
    }
    // The division rounds down (1048576 / 50 = 20971 repeats), hence the real text.size(). It
    // counts once, though a round goes both ways.
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_PackAndEncryptStream)->Arg(1 << 20);

void BM_ScrambleLine(benchmark::State &state)
{
    // The literals are split after \x05 because the following "c" and "F" are hex digits and would
    // join the escape. One piece has 81 characters, so the argument 200 gives 200 / 80 + 1 = 3
    // pieces, 243 characters.
    const QString line = QStringLiteral("UserId={6F9619FF-8B86-D011-B42D-00C04FC964FF}\x05" "cmd=GetThisFile\x05" "File=Adressen.qlmap")
                             .repeated(int(state.range(0) / 80) + 1);
    for (auto _ : state) {
        const QString s = ScrambleText(line, QStringLiteral("ServerA654321"));
        benchmark::DoNotOptimize(UnscrambleText(s, QStringLiteral("ServerA654321")).constData());
    }
    // Two bytes per UTF-16 character, times two directions: 243 characters count as 972 bytes a
    // round.
    state.SetBytesProcessed(state.iterations() * line.size() * 2 * 2);
}
BENCHMARK(BM_ScrambleLine)->Arg(200)->Arg(1 << 20);

} // namespace

BENCHMARK_MAIN();
