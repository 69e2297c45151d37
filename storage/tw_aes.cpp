/*
 * Enciphers and deciphers data with AES through OpenSSL, adding its own IV handling, chunking and
 * padding. TAESCore holds the key and one cipher context, TAESModes drives it over devices, and
 * TAESEncryption keeps settings and key text and passes them on just before a run. The key-text
 * functions build a configured TAESEncryption per call, while TAddressFileKey derives its key once
 * and drives TAESCore directly in memory. Both paths produce the same layout, so a change to IV,
 * chaining or padding must be made in both. In TAESCore, KeyExpansion comes before everything else
 * and BeginCBC before CBCBlocks.
 */
#include "tw_aes.h"

#include "tw_crypt_pbkdf2.h"

#include <QBuffer>
#include <QIODevice>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <vector>

namespace {

// A byte buffer that is overwritten with zeros when it goes, also when an exception passes.
class CleansedBuffer {
public:
    explicit CleansedBuffer(size_t Size) : m_data(Size) {}
    // OPENSSL_cleanse rather than memset, because a compiler may drop a memset on memory that is
    // about to be freed.
    ~CleansedBuffer() { OPENSSL_cleanse(m_data.data(), m_data.size()); }
    CleansedBuffer(const CleansedBuffer &) = delete;
    CleansedBuffer &operator=(const CleansedBuffer &) = delete;
    unsigned char *data() { return m_data.data(); }
    char *chars() { return reinterpret_cast<char *>(m_data.data()); }

private:
    std::vector<unsigned char> m_data;
};

// Clears a QByteArray of key material when it goes.
struct BytesCleaner {
    // A reference, not a copy: declare the cleaner after the array it guards, so that it runs
    // while the array still exists.
    QByteArray &b;
    ~BytesCleaner() { CleanseBytes(b); }
};
struct StringCleaner {
    QString &s;
    ~StringCleaner() { CleanseString(s); }
};

// NotStarted must stay 0, the value FState has before the first key.
enum CoreState { NotStarted = 0, EcbEncrypt, EcbDecrypt, CbcRun };

// Nk counts 32-bit words, so 4 means 128 bits and 6 means 192. The default branch serves 8, since
// KeyExpansion accepts only 4, 6 and 8 and Start refuses an unset key.
const EVP_CIPHER *CipherFor(int Nk, bool Cbc)
{
    switch (Nk) {
    case 4: return Cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 6: return Cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    default: return Cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    }
}

[[noreturn]] void RaiseKeyLength(int Chars)
{
    throw ECryptoPack(QStringLiteral("Keylength incorrect, must be ") + QString::number(Chars));
}

// CheckAESPassword compares deciphered content with these two bytes. The second byte depends on
// the compression level, so a zlib stream that starts 78 9C does not match.
const unsigned char ZlibHeader[2] = {0x78, 0xDA};

} // namespace

// ------------------------------------------------------------------------------ TRandomCore

int TRandomCore::GetRandomBytes(QByteArray &Bytes)
{
    if (Bytes.isEmpty())
        return 0;
    if (RAND_bytes(reinterpret_cast<unsigned char *>(Bytes.data()), int(Bytes.size())) != 1)
        throw ECryptoPack(QStringLiteral("Es konnten keine Zufallsdaten gelesen werden."));
    return 0;
}

// --------------------------------------------------------------------------------- TAESCore

TAESCore::TAESCore() : FCtx(EVP_CIPHER_CTX_new())
{
    OPENSSL_cleanse(FAW, sizeof FAW);
    if (!FCtx)
        throw ECryptoPack(QStringLiteral("AES context could not be created"));
}

TAESCore::~TAESCore()
{
    OPENSSL_cleanse(FAW, sizeof FAW);
    EVP_CIPHER_CTX_free(FCtx); // clears the expanded key held in the context
}

void TAESCore::KeyExpansion(const QByteArray &Key, int Nk)
{
    // The message names the length that fits Nk, or 32 when Nk itself is invalid. TAESModes passes
    // Key.size() / 4, so an 18-byte key gives Nk 4 and "must be 16", and an empty key gives Nk 0
    // and "must be 32".
    if ((Nk != 4 && Nk != 6 && Nk != 8) || Key.size() != Nk * 4)
        RaiseKeyLength(Nk == 4 || Nk == 6 || Nk == 8 ? Nk * 4 : 32);
    // Without this, a 16-byte key set after a 32-byte one would leave half of the old key in FAW.
    OPENSSL_cleanse(FAW, sizeof FAW);
    std::memcpy(FAW, Key.constData(), size_t(Key.size()));
    FNk = Nk;
    // Forces the next Cipher or InvCipher through Start, so that it picks up the new key. A CBC
    // run has to be begun again with BeginCBC.
    FState = NotStarted;
    EVP_CIPHER_CTX_reset(FCtx);
}

void TAESCore::Start(int Mode, bool Encrypt, const unsigned char *IV)
{
    // FNk stays 0 until KeyExpansion has accepted a key.
    if (FNk == 0)
        RaiseKeyLength(32);
    // With OpenSSL's padding off, EVP_CipherUpdate gives out as many bytes as it takes in for
    // whole blocks. The callers' checks on len rely on this; with padding on, deciphering would
    // hold back the last block.
    if (EVP_CipherInit_ex(FCtx, CipherFor(FNk, Mode == CbcRun), nullptr, FAW, IV, Encrypt ? 1 : 0) != 1
        || EVP_CIPHER_CTX_set_padding(FCtx, 0) != 1)
        throw ECryptoPack(QStringLiteral("AES could not be initialised"));
    FState = Mode;
}

void TAESCore::Cipher(const unsigned char *In, unsigned char *Out)
{
    // Consecutive blocks reuse the context, as ECB has no chaining between them; only a change of
    // direction or kind of run sets it up again. Calling this during a CBC run ends that run.
    if (FState != EcbEncrypt)
        Start(EcbEncrypt, true, nullptr);
    int len = 0;
    if (EVP_CipherUpdate(FCtx, Out, &len, In, 16) != 1 || len != 16)
        throw ECryptoPack(QStringLiteral("AES failed"));
}

void TAESCore::InvCipher(const unsigned char *In, unsigned char *Out)
{
    if (FState != EcbDecrypt)
        Start(EcbDecrypt, false, nullptr);
    int len = 0;
    if (EVP_CipherUpdate(FCtx, Out, &len, In, 16) != 1 || len != 16)
        throw ECryptoPack(QStringLiteral("AES failed"));
}

void TAESCore::BeginCBC(bool Encrypt, const unsigned char *IV)
{
    Start(CbcRun, Encrypt, IV);
}

void TAESCore::CBCBlocks(const unsigned char *In, unsigned char *Out, qsizetype Len)
{
    // Checked only in builds with assertions enabled, so callers must round Len down to whole
    // blocks themselves. A Len of 0 is allowed and does nothing.
    Q_ASSERT(FState == CbcRun && Len % 16 == 0);
    while (Len > 0) {
        // EVP_CipherUpdate takes an int length, so longer input goes in parts of 1 MiB. That is a
        // multiple of 16, which keeps len equal to part; 2.5 MiB runs as 1, 1 and 0.5 MiB.
        const int part = int(qMin<qsizetype>(Len, 1 << 20));
        int len = 0;
        if (EVP_CipherUpdate(FCtx, Out, &len, In, part) != 1 || len != part)
            throw ECryptoPack(QStringLiteral("AES failed"));
        In += part;
        Out += part;
        Len -= part;
    }
}

// -------------------------------------------------------------------------------- TAESModes

void TAESModes::PadBlock(unsigned char *Block, int Count)
{
    // With Count 13, positions 13 to 15 each get 3. The value is the number of bytes added, which
    // is how deciphering knows how many to drop.
    for (int k = Count; k < 16; ++k)
        Block[k] = static_cast<unsigned char>(16 - Count);
}

void TAESModes::EncryptStream(QIODevice &Source, QIODevice &Dest, const QByteArray &Key, const QByteArray &IV)
{
    if (FType != TAESType::atCBC)
        throw ECryptoPack(QStringLiteral("Only the CBC mode is supported"));
    RewindDevice(Source);
    RewindDevice(Dest);

    TAESCore core;
    core.KeyExpansion(Key, int(Key.size() / 4));

    unsigned char iv[16];
    // In rand mode the IV argument is ignored and each call draws a new IV, so the same text
    // enciphered twice gives different output.
    if (FIVMode == TIVMode::rand) {
        QByteArray r(16, '\0');
        TRandomCore().GetRandomBytes(r);
        std::memcpy(iv, r.constData(), 16);
    } else {
        if (IV.size() != 16)
            throw ECryptoPack(QStringLiteral("IV length incorrect, must be 16"));
        std::memcpy(iv, IV.constData(), 16);
    }
    // Written in clear ahead of the ciphertext, because DecryptStream takes its IV from there.
    WriteAll(Dest, reinterpret_cast<const char *>(iv), 16);
    core.BeginCBC(true, iv);

    CleansedBuffer in(AESChunkSize);
    // The extra 16 bytes hold the padded final block, which is appended behind the last whole
    // blocks before a single write.
    CleansedBuffer out(AESChunkSize + 16);
    qint64 d;
    // The chaining carries on across chunks, so the result equals one CBC run over the whole.
    while ((d = ReadUpTo(Source, in.chars(), AESChunkSize)) == AESChunkSize) {
        core.CBCBlocks(in.data(), out.data(), AESChunkSize);
        WriteAll(Dest, out.chars(), AESChunkSize);
    }
    // Here d is what the last, incomplete read gave. With d = 40, whole is 32 and rest is 8, so
    // the final block holds 8 text bytes and eight bytes of 8, and 48 bytes are written. A source
    // of exactly 65536 bytes arrives here with d = 0 and still gets its padding block.
    const qint64 whole = d / 16 * 16;
    core.CBCBlocks(in.data(), out.data(), whole);
    // Final block: the remaining bytes and their padding; a whole block of 16 x 10h after an
    // exact multiple of 16.
    unsigned char last[16];
    const int rest = int(d - whole);
    std::memcpy(last, in.data() + whole, size_t(rest));
    PadBlock(last, rest);
    core.CBCBlocks(last, out.data() + whole, 16);
    OPENSSL_cleanse(last, sizeof last);
    WriteAll(Dest, out.chars(), whole + 16);
}

int TAESModes::DecryptStream(QIODevice &Source, QIODevice &Dest, const QByteArray &Key, const QByteArray &IV)
{
    Q_UNUSED(IV); // the IV always stands in front of the ciphertext
    if (FType != TAESType::atCBC)
        throw ECryptoPack(QStringLiteral("Only the CBC mode is supported"));
    RewindDevice(Source);
    RewindDevice(Dest);

    TAESCore core;
    core.KeyExpansion(Key, int(Key.size() / 4));

    unsigned char iv[16];
    if (ReadUpTo(Source, reinterpret_cast<char *>(iv), 16) < 16)
        return 0; // not even an IV: nothing to decipher
    core.BeginCBC(false, iv);

    // The last whole block is held back until the end of the source is known, because only the
    // final block is unpadded. At most 31 bytes are carried from one read to the next.
    CleansedBuffer buf(AESChunkSize + 32);
    CleansedBuffer out(AESChunkSize + 32);
    qint64 carry = 0;
    for (;;) {
        // New data goes in behind the carried bytes. Only a read of 0 bytes ends the loop, so a
        // short read is handled like a full one.
        const qint64 n = ReadUpTo(Source, buf.chars() + carry, AESChunkSize);
        if (n == 0)
            break;
        const qint64 total = carry + n;
        const qint64 whole = total / 16 * 16;
        // Holds back one whole block besides any partial one. For 65552 ciphertext bytes the first
        // read releases 65520 and carries 16; the second makes 32, releases 16 and again carries
        // 16, the final block.
        const qint64 ready = whole >= 16 ? whole - 16 : 0;
        if (ready > 0) {
            core.CBCBlocks(buf.data(), out.data(), ready);
            WriteAll(Dest, out.chars(), ready);
        }
        carry = total - ready;
        // memmove, because the ranges can overlap: with total 47, ready is 16 and 31 bytes move
        // down by 16.
        std::memmove(buf.data(), buf.data() + ready, size_t(carry));
    }
    if (carry < 16)
        return 0; // no whole block after the IV: nothing is written
    // Bytes after the last whole block (a length the program never writes) are ignored.
    unsigned char last[16];
    core.CBCBlocks(buf.data(), last, 16);
    // The last byte tells how many bytes to drop: 3 keeps 13, and 16 keeps none. Bad padding shows
    // up only now, when the earlier blocks are already in Dest, so a caller that gets
    // AESResultBadPadding still finds output there.
    const int p = last[15];
    int result = 0;
    if (p <= 16)
        WriteAll(Dest, reinterpret_cast<const char *>(last), p == 0 ? 16 : 16 - p);
    else
        result = AESResultBadPadding;
    OPENSSL_cleanse(last, sizeof last);
    return result;
}

// --------------------------------------------------------------------------- TAESEncryption

TAESEncryption::TAESEncryption(QObject *AOwner)
    : TTMSCryptBase(AOwner),
      FKeyLengthNum(128),
      FKeyLength(128),
      FType(TAESType::atCBC),
      FIVMode(TIVMode::rand),
      FUni(TUnicode::yesUni),
      FPaddingMode(TPaddingMode::PKCS7),
      FEndian(TEndian::BigEndian),
      FInputFormat(TConvertType::raw),
      FOutputFormat(TConvertType::raw)
{
    FAESM = std::make_unique<TAESModes>();
    FAESM->SetAType(TAESType::atCBC);
    FAESM->SetEndian(TEndian::BigEndian);
}

TAESEncryption::~TAESEncryption()
{
    CleanseString(FKey);
    CleanseString(FIV);
}

void TAESEncryption::SetAESKeyLength(quint16 Value)
{
    // FKeyLength takes any value, but SetKey checks against FKeyLengthNum, which an unsupported
    // value such as 100 leaves unchanged.
    FKeyLength = Value;
    if (Value == 128 || Value == 192 || Value == 256)
        FKeyLengthNum = Value;
}

void TAESEncryption::SetKey(const QString &Value)
{
    QString text = (FInputFormat == TConvertType::raw || FInputFormat == TConvertType::noFormat)
        ? Value
        : TConvert(FInputFormat).FormatToChar(Value);
    // The length is checked after conversion from the input format: 256 bits need 32 characters.
    // An empty text passes and removes the current key.
    if (!text.isEmpty() && text.size() != FKeyLengthNum / 8) {
        CleanseString(text);
        RaiseKeyLength(FKeyLengthNum / 8);
    }
    CleanseString(FKey);
    FKey = text;
    CleanseString(text); // FKey now holds the only reference
}

// Runs before each stream operation, so settings changed since the last one take effect here. The
// IV text is converted only for userdefined; in rand mode IVBytes stays empty, and TAESModes does
// not read it.
void TAESEncryption::Prepare(QByteArray &KeyBytes, QByteArray &IVBytes)
{
    KeyBytes = TConvert::StringToByteArray(FKey, 0);
    if (FIVMode == TIVMode::userdefined) {
        const QString iv = (FInputFormat == TConvertType::raw || FInputFormat == TConvertType::noFormat)
            ? FIV
            : TConvert(FInputFormat).FormatToChar(FIV);
        IVBytes = TConvert::StringToByteArray(iv, 0);
    }
    FAESM->SetAType(FType);
    FAESM->SetIVMode(FIVMode);
}

void TAESEncryption::EncryptStream(QIODevice &Source, QIODevice &Dest)
{
    QByteArray key, iv;
    // Declared after key, so it clears the bytes before key is destroyed, also when the stream
    // operation throws.
    const BytesCleaner clearKey{key};
    Prepare(key, iv);
    FAESM->EncryptStream(Source, Dest, key, iv);
}

int TAESEncryption::DecryptStream(QIODevice &Source, QIODevice &Dest)
{
    QByteArray key, iv;
    const BytesCleaner clearKey{key};
    Prepare(key, iv);
    return FAESM->DecryptStream(Source, Dest, key, iv);
}

// ------------------------------------------------------------------- the address-file cipher

namespace {

// A new component in the address-file settings, keyed from KeyText.
std::unique_ptr<TAESEncryption> AddressFileCipher(const QString &KeyText)
{
    auto aes = std::make_unique<TAESEncryption>();
    // Must come before SetKey: under the default of 128 bits, the 32-character derived key would
    // be refused.
    aes->SetAESKeyLength(256);
    aes->SetAType(TAESType::atCBC);
    aes->SetPaddingMode(TPaddingMode::PKCS7);
    aes->SetIVMode(TIVMode::rand);
    aes->SetUnicode(TUnicode::yesUni);
    QString derived = DeriveAESKey(KeyText);
    const StringCleaner clearDerived{derived};
    aes->SetKey(derived);
    return aes;
}

} // namespace

void AESEncryptWithKeyText(QIODevice &Source, QIODevice &Dest, const QString &KeyText)
{
    AddressFileCipher(KeyText)->EncryptStream(Source, Dest);
}

QByteArray AESEncryptWithKeyText(const QByteArray &Plain, const QString &KeyText)
{
    QBuffer src;
    // The data has to be set before open, because QBuffer ignores setData while it is open.
    src.setData(Plain);
    src.open(QIODevice::ReadOnly);
    QBuffer dst;
    dst.open(QIODevice::WriteOnly);
    AESEncryptWithKeyText(src, dst, KeyText);
    return dst.data();
}

int AESDecryptWithKeyText(QIODevice &Source, QIODevice &Dest, const QString &KeyText)
{
    return AddressFileCipher(KeyText)->DecryptStream(Source, Dest);
}

QByteArray AESDecryptWithKeyText(const QByteArray &Cipher, const QString &KeyText)
{
    QBuffer src;
    src.setData(Cipher);
    src.open(QIODevice::ReadOnly);
    QBuffer dst;
    dst.open(QIODevice::WriteOnly);
    // The result code is dropped, so after bad padding the caller simply gets the blocks before
    // the last one; input too short for an IV and one block gives an empty array.
    AESDecryptWithKeyText(src, dst, KeyText);
    return dst.data();
}

bool CheckAESPassword(QIODevice &Content, const QString &KeyText)
{
    auto aes = AddressFileCipher(KeyText);
    aes->SetInputFormat(TConvertType::raw);
    aes->SetOutputFormat(TConvertType::raw);
    QBuffer plain;
    plain.open(QIODevice::WriteOnly);
    // Deciphers the whole content although only its first two bytes count. The result code is
    // ignored, since the header alone decides.
    aes->DecryptStream(Content, plain);
    RewindDevice(Content);
    // A reference to the buffer's own array, so that CleanseBytes below works on the deciphered
    // text itself and not on a copy.
    QByteArray &bytes = plain.buffer();
    // The size test comes first because content can decipher to nothing. The casts matter where
    // char is signed: DAh would otherwise compare as a negative number.
    const bool ok = bytes.size() >= 2 && uchar(bytes.at(0)) == ZlibHeader[0] && uchar(bytes.at(1)) == ZlibHeader[1];
    CleanseBytes(bytes);
    return ok;
}

bool CheckAESPassword(const QByteArray &Content, const QString &KeyText)
{
    QBuffer src;
    src.setData(Content);
    src.open(QIODevice::ReadOnly);
    return CheckAESPassword(src, KeyText);
}

TAddressFileKey::TAddressFileKey(const QString &KeyText) : m_text(KeyText)
{
    QString derived = DeriveAESKey(KeyText);
    const StringCleaner clearDerived{derived};
    m_key = TConvert::StringToByteArray(derived, 0);
    // Encrypt and Decrypt pass a fixed Nk of 8, so a key of another length is refused here rather
    // than at first use.
    if (m_key.size() != 32)
        RaiseKeyLength(32);
}

std::unique_ptr<TAddressFileKey> TAddressFileKey::FromKeyBytes(const QByteArray &Bytes)
{
    if (Bytes.size() != 32)
        RaiseKeyLength(32);
    // Plain new, because std::make_unique cannot reach the private constructor.
    std::unique_ptr<TAddressFileKey> key(new TAddressFileKey);
    key->m_key = Bytes;
    // Gives the object its own copy, so that clearing m_key in the destructor cannot touch the
    // caller's array.
    key->m_key.detach();
    return key;
}

TAddressFileKey::~TAddressFileKey()
{
    CleanseBytes(m_key);
    CleanseString(m_text);
}

// The same bytes as TAESModes::EncryptStream in the address-file settings, made in memory: a
// random IV, one CBC run over the text and its PKCS#7 padding.
QByteArray TAddressFileKey::Encrypt(const QByteArray &Plain) const
{
    // For 40 bytes of text, whole is 32 and the output is 64 bytes: 16 of IV, 32 of whole blocks
    // and a padded final block. For 16 bytes it is 48, the last block being all padding.
    const qsizetype whole = Plain.size() / 16 * 16;
    QByteArray out(16 + whole + 16, Qt::Uninitialized);
    QByteArray iv(16, '\0');
    TRandomCore().GetRandomBytes(iv);
    std::memcpy(out.data(), iv.constData(), 16);
    // A core of its own for each call, with m_key only read, is what lets several threads use one
    // key object.
    TAESCore core;
    core.KeyExpansion(m_key, 8);
    core.BeginCBC(true, reinterpret_cast<const unsigned char *>(iv.constData()));
    auto *dest = reinterpret_cast<unsigned char *>(out.data()) + 16;
    core.CBCBlocks(reinterpret_cast<const unsigned char *>(Plain.constData()), dest, whole);
    unsigned char last[16];
    const int rest = int(Plain.size() - whole);
    std::memcpy(last, Plain.constData() + whole, size_t(rest));
    TAESModes::PadBlock(last, rest);
    core.CBCBlocks(last, dest + whole, 16);
    OPENSSL_cleanse(last, sizeof last);
    return out;
}

// The same bytes as TAESModes::DecryptStream gives, made in memory: the final block gives up to
// 16 bytes as its last byte says, nothing when that is above 16.
QByteArray TAddressFileKey::Decrypt(const QByteArray &Cipher) const
{
    // The smallest input with content is the IV and one block; this also keeps blocks at 16 or
    // more for the access to the last byte below.
    if (Cipher.size() < 32)
        return {};
    // An input of 70 bytes has 54 after the IV, of which 48 are deciphered.
    const qsizetype blocks = (Cipher.size() - 16) / 16 * 16; // bytes after the last whole block are ignored
    QByteArray out(blocks, Qt::Uninitialized);
    TAESCore core;
    core.KeyExpansion(m_key, 8);
    core.BeginCBC(false, reinterpret_cast<const unsigned char *>(Cipher.constData()));
    core.CBCBlocks(reinterpret_cast<const unsigned char *>(Cipher.constData()) + 16, reinterpret_cast<unsigned char *>(out.data()),
                   blocks);
    // Unsigned, because a byte such as F0h would be negative as a signed char and slip past the
    // test for values above 16.
    const int p = quint8(out.at(blocks - 1));
    // With 48 deciphered bytes, a p of 200 leaves 32, 3 leaves 45 and 0 leaves all 48. No result
    // code tells the caller that a block was dropped.
    if (p > 16) {
        OPENSSL_cleanse(out.data() + blocks - 16, 16);
        out.truncate(blocks - 16);
    } else if (p > 0) {
        // Cleared before truncate, which only shortens the array and can leave the cut bytes in
        // its memory.
        OPENSSL_cleanse(out.data() + blocks - p, size_t(p));
        out.truncate(blocks - p);
    }
    return out;
}
