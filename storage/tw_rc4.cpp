/*
 * Applies RC4 to byte arrays, buffers and devices, and builds and opens compressed network blocks.
 * XOR with the same keystream undoes itself, so enciphering and deciphering share CryptInPlace,
 * which makes the key bytes, runs RC4Init and then RC4Crypt. A state has to pass RC4Init before
 * its first use and carries the keystream position between calls, so a message must be processed
 * in order. Packing compresses before it enciphers, and unpacking runs the two steps backwards.
 */
#include "tw_rc4.h"

#include "qlm_error.h"
#include "tw_codepage.h"
#include "tw_crypt.h"
#include "tw_zlib.h"

#include <QBuffer>
#include <QIODevice>

#include <openssl/crypto.h>

#include <vector>

namespace {

// The state of one routine, wiped when it goes (also when an exception passes).
struct LocalState {
    TRC4State s;
    ~LocalState() { RC4Wipe(s); }
};

// Keys of the routines that take a key text, cleared after use.
struct LocalKey {
    QByteArray bytes;
    explicit LocalKey(const QString &Key) : bytes(RC4KeyBytes(Key)) {}
    ~LocalKey() { CleanseBytes(bytes); }
};

void CryptInPlace(QByteArray &Data, const QString &Key)
{
    if (Data.isEmpty())
        return;
    LocalKey key(Key);
    LocalState st;
    RC4Init(st.s, key.bytes);
    // data() detaches a shared array, so other holders of it keep the old bytes.
    char *p = Data.data();
    RC4Crypt(st.s, p, p, Data.size());
}

[[noreturn]] void RaiseBadBlock(const char *Reason)
{
    throw Exception(QStringLiteral("Fehlerhafter Datenblock: %1").arg(QString::fromUtf8(Reason)));
}

void RewindIfOpen(QBuffer &Stream)
{
    if (Stream.isOpen())
        Stream.seek(0);
}

} // namespace

QByteArray RC4KeyBytes(const QString &Key)
{
    return UnicodeToAnsi(Key);
}

void RC4Init(TRC4State &State, const QByteArray &Key)
{
    for (int k = 0; k < 256; ++k)
        State.S[k] = quint8(k);
    const qsizetype L = Key.size();
    const auto *key = reinterpret_cast<const quint8 *>(Key.constData());
    quint8 x = 0;
    qsizetype p = 0;
    for (int k = 0; k < 256; ++k) {
        // With an empty key L is 0, so this yields 0 in every round and p never wraps.
        const quint8 b = p < L ? key[p] : 0;
        // Sums wrap modulo 256. With the single key byte 1, k = 0 gives x = 1 and swaps S[0] with
        // S[1]; k = 1 gives 1 + 0 + 1 = 2 and swaps S[1] with S[2]. Swaps alone change S from here
        // on, so it stays a permutation.
        x = quint8(x + State.S[k] + b);
        const quint8 t = State.S[k];
        State.S[k] = State.S[x];
        State.S[x] = t;
        if (++p == L)
            p = 0;
    }
    State.i = 0;
    State.j = 0;
}

void RC4Crypt(TRC4State &State, const char *In, char *Out, qint64 Count)
{
    quint8 *S = State.S;
    quint8 i = State.i;
    quint8 j = State.j;
    const auto *in = reinterpret_cast<const quint8 *>(In);
    auto *out = reinterpret_cast<quint8 *>(Out);
    for (qint64 k = 0; k < Count; ++k) {
        i = quint8(i + 1);
        const quint8 t = S[i];
        j = quint8(j + t);
        S[i] = S[j];
        S[j] = t;
        // t is the old S[i], which now sits in S[j], so the index is the sum of the two swapped
        // values modulo 256.
        out[k] = in[k] ^ S[quint8(t + S[i])];
    }
    // Stored back so that calls of 10 and 20 bytes give the same output as one of 30.
    State.i = i;
    State.j = j;
}

void RC4CryptStream(TRC4State &State, QIODevice &Source, QIODevice &Dest, qint64 Count)
{
    RewindDevice(Source);
    RewindDevice(Dest);
    constexpr qint64 Chunk = 65536;
    // The extra byte keeps the buffer non-empty for a Count of 0. A Count of 150000 runs in chunks
    // of 65536, 65536 and 18928.
    std::vector<char> buf(size_t(qMin(Count, Chunk)) + 1);
    qint64 left = Count;
    while (left > 0) {
        const qint64 want = qMin(left, Chunk);
        const qint64 n = ReadUpTo(Source, buf.data(), want);
        // Raised before the short chunk is enciphered or written; the full chunks before it are
        // already in Dest.
        if (n < want)
            throw Exception(QStringLiteral("Lesefehler: unerwartetes Ende der Daten"));
        RC4Crypt(State, buf.data(), buf.data(), n);
        WriteAll(Dest, buf.data(), n);
        left -= n;
    }
    OPENSSL_cleanse(buf.data(), buf.size());
}

void RC4Wipe(TRC4State &State)
{
    // OPENSSL_cleanse is not optimised away as a plain memset may be. The zeroed S is no
    // permutation, so RC4Init must run before the state is used again.
    OPENSSL_cleanse(&State, sizeof State);
}

void EncryptStreamRC4(QByteArray &Data, const QString &Key)
{
    CryptInPlace(Data, Key);
}

void DecryptStreamRC4(QByteArray &Data, const QString &Key)
{
    CryptInPlace(Data, Key);
}

void EncryptStreamRC4(QBuffer &Stream, const QString &Key)
{
    CryptInPlace(Stream.buffer(), Key);
    RewindIfOpen(Stream);
}

void DecryptStreamRC4(QBuffer &Stream, const QString &Key)
{
    CryptInPlace(Stream.buffer(), Key);
    RewindIfOpen(Stream);
}

void PackAndEncryptStream(QByteArray &Data, const QString &Key)
{
    // Compression comes first because enciphered bytes hardly shrink.
    QByteArray packed = ZCompress(Data, ZLevelBest); // the zlib format at level 9: 78 DA
    CryptInPlace(packed, Key);
    Data = std::move(packed);
}

void PackAndEncryptStream(QBuffer &Stream, const QString &Key)
{
    PackAndEncryptStream(Stream.buffer(), Key);
    RewindIfOpen(Stream);
}

void DecryptAndUnpackStream(QByteArray &Data, const QString &Key)
{
    QByteArray packed = std::move(Data);
    Data.clear(); // emptied before inflating, as the receiver expects on failure
    if (packed.isEmpty())
        return; // an empty block is an empty payload
    CryptInPlace(packed, Key);
    // Inflated in steps of 16384 bytes; a block that ends inside its zlib stream, or is none,
    // is an error, never a shorter payload.
    QByteArray payload;
    bool overCap = false;
    if (!ZInflate(packed, payload, ZInflateCap(packed.size(), MaxNetBlockPayload), &overCap))
        RaiseBadBlock(overCap ? "größer als jeder zulässige Inhalt" : "unvollständig oder keine gültigen gepackten Daten");
    Data = std::move(payload);
}

void DecryptAndUnpackStream(QBuffer &Stream, const QString &Key)
{
    // The buffer is emptied (and left at position 0) even when inflating fails.
    struct Rewind {
        QBuffer &b;
        ~Rewind() { RewindIfOpen(b); }
    } rewind{Stream};
    DecryptAndUnpackStream(Stream.buffer(), Key);
}

QByteArray DecryptHeadRC4(const QByteArray &Key, QIODevice &Stream, qint64 Count)
{
    RewindDevice(Stream);
    QByteArray head(qMax<qint64>(Count, 0), Qt::Uninitialized);
    // Cuts off the uninitialised tail when the stream is shorter than Count.
    head.truncate(ReadUpTo(Stream, head.data(), head.size()));
    LocalState st;
    RC4Init(st.s, Key);
    RC4Crypt(st.s, head.constData(), head.data(), head.size());
    return head;
}

bool CheckRC4Password(const QByteArray &Key, QIODevice &Stream, const QByteArray &Expected)
{
    const QByteArray head = DecryptHeadRC4(Key, Stream, Expected.size());
    RewindDevice(Stream);
    return head == Expected;
}

bool CheckRC4Password(const QByteArray &Key, const QByteArray &Data, const QByteArray &Expected)
{
    if (Data.size() < Expected.size())
        return false;
    LocalState st;
    RC4Init(st.s, Key);
    // left() may share Data's array when the sizes match; data() then detaches head, so Data stays
    // unchanged.
    QByteArray head = Data.left(Expected.size());
    RC4Crypt(st.s, head.constData(), head.data(), head.size());
    return head == Expected;
}
