/*
 * Derives key texts from passwords with PBKDF2 on top of OpenSSL, and computes single HMACs and
 * SHA-256 digests. DeriveAESKey loads a TPBKDF2KeyDerivation with the fixed address-file settings
 * and calls GenerateKey, which turns password and salt into bytes, has DigestFor pick the OpenSSL
 * digest, runs the iterations and formats the derived bytes as text. The hash family has to be set
 * before the hash size, because the size is tested against the family in force. TSHA2 takes no
 * part in that path and remembers just the size of its last digest.
 */
#include "tw_crypt_pbkdf2.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

// The digest of a hash family and size; nullptr when the family has no such size.
const EVP_MD *DigestFor(THashFunction Family, int Bits)
{
    switch (Family) {
    case THashFunction::hsha1:
        return Bits == 160 ? EVP_sha1() : nullptr;
    case THashFunction::hsha2:
        switch (Bits) {
        case 256: return EVP_sha256();
        case 384: return EVP_sha384();
        case 512: return EVP_sha512();
        default: return nullptr;
        }
    case THashFunction::hsha3:
        switch (Bits) {
        case 224: return EVP_sha3_224();
        case 256: return EVP_sha3_256();
        case 384: return EVP_sha3_384();
        case 512: return EVP_sha3_512();
        default: return nullptr;
        }
    }
    // Reached only by a value outside the three enumerators, such as a cast; a known family with
    // an unknown size returns nullptr, which GenerateKey reports.
    throw ECryptoPack(QStringLiteral("PBKDF2_BAD_HMAC_FUNCTION"));
}

} // namespace

// ---------------------------------------------------------------------------------- TSHA2

int TSHA2::HashMAC(const QByteArray &Message, const QByteArray &Key, QByteArray &Digest)
{
    const EVP_MD *md = nullptr;
    // The length Digest already has selects the algorithm, so the caller sizes it first; its old
    // content is overwritten.
    switch (Digest.size()) {
    case 32: md = EVP_sha256(); break;
    case 48: md = EVP_sha384(); break;
    case 64: md = EVP_sha512(); break;
    default: throw ECryptoPack(QStringLiteral("Invalid hash length (shall be 32, 48 or 64 bytes)"));
    }
    unsigned int len = 0;
    static const unsigned char Empty = 0;
    // An empty key goes in as a pointer to a static byte with length 0: OpenSSL gets a non-null
    // pointer and reads nothing from it.
    const unsigned char *key = Key.isEmpty() ? &Empty : reinterpret_cast<const unsigned char *>(Key.constData());
    if (!HMAC(md, key, int(Key.size()), reinterpret_cast<const unsigned char *>(Message.constData()),
              size_t(Message.size()), reinterpret_cast<unsigned char *>(Digest.data()), &len))
        throw ECryptoPack(QStringLiteral("HMAC failed"));
    FHBlockSize = int(len);
    FHashSize = quint16(len * 8);
    return 0;
}

void TSHA2::BufferHash(const QByteArray &Data, QByteArray &Digest)
{
    // EVP_Digest writes 32 bytes without knowing the room, so the array is sized here and, unlike
    // in HashMAC, its earlier length does not matter.
    Digest.resize(32);
    unsigned int len = 0;
    if (!EVP_Digest(Data.constData(), size_t(Data.size()), reinterpret_cast<unsigned char *>(Digest.data()), &len,
                    EVP_sha256(), nullptr))
        throw ECryptoPack(QStringLiteral("SHA-256 failed"));
    FHashSize = 256;
    FHBlockSize = 32;
}

// -------------------------------------------------------------------- TPBKDF2KeyDerivation

TPBKDF2KeyDerivation::TPBKDF2KeyDerivation(QObject *AOwner)
    : TTMSCryptBase(AOwner),
      FOutputSizeBits(128),
      FCounter(10000),
      FUni(TUnicode::yesUni),
      FOutputFormat(TConvertType::hexa),
      FInputFormat(TConvertType::base64),
      FHashFunction(THashFunction::hsha2),
      FHashSizeBits(256)
{
}

TPBKDF2KeyDerivation::~TPBKDF2KeyDerivation()
{
    CleanseString(FSalt);
}

void TPBKDF2KeyDerivation::SetOutputSizeBits(int Value)
{
    // 130 raises, 128 passes; 0 and negative multiples pass too, and GenerateKey then derives no
    // bytes.
    if (Value % 8 != 0)
        throw ECryptoPack(QStringLiteral("The PBKDF2 output length must be a multiple of 8!"));
    FOutputSizeBits = Value;
}

void TPBKDF2KeyDerivation::SetHashSizeBits(int Value)
{
    switch (FHashFunction) {
    case THashFunction::hsha2:
        if (Value != 256 && Value != 384 && Value != 512)
            throw ECryptoPack(QStringLiteral("With SHA2, the PBKDF2 hashSizeBits parameters should be 256, 384 or 512"));
        break;
    case THashFunction::hsha3:
        // 264 passes here and raises only in GenerateKey, since DigestFor has no SHA-3 digest of
        // that size.
        if (Value % 8 != 0)
            throw ECryptoPack(QStringLiteral("With SHA3, the PBKDF2 hashSizeBits parameters should be a multiple of 8!"));
        break;
    case THashFunction::hsha1:
        if (Value != 160)
            throw ECryptoPack(QStringLiteral("With SHA1, the PBKDF2 hashSizeBits parameters should be 160!"));
        break;
    }
    FHashSizeBits = Value;
}

QString TPBKDF2KeyDerivation::GenerateKey(const QString &Password)
{
    const TConvert inConv(FInputFormat);
    QString password = inConv.FormatToChar(Password);
    QString saltText = inConv.FormatToChar(FSalt);
    QByteArray P = TConvert::StringToTBytes(password);
    QByteArray S = TConvert::StringToTBytes(saltText);
    // CleanseString detaches first, so FSalt and the caller's Password stay intact even where the
    // converted texts share their memory.
    CleanseString(password);
    CleanseString(saltText);

    // A family changed after SetHashSizeBits is caught here: hsha1 with 256 left over yields
    // nullptr.
    const EVP_MD *md = DigestFor(FHashFunction, FHashSizeBits);
    if (!md) {
        CleanseBytes(P);
        throw ECryptoPack(QStringLiteral("Unsupported PBKDF2 hash size"));
    }

    const int dkLen = FOutputSizeBits / 8;
    QByteArray DK(qMax(dkLen, 0), '\0');
    if (dkLen > 0) {
        static const char Empty = 0;
        // An iteration count of 1 or less computes the first HMAC only.
        const int ok = PKCS5_PBKDF2_HMAC(P.isEmpty() ? &Empty : P.constData(), int(P.size()),
                                         reinterpret_cast<const unsigned char *>(S.constData()), int(S.size()),
                                         qMax(FCounter, 1), md, dkLen, reinterpret_cast<unsigned char *>(DK.data()));
        if (!ok) {
            CleanseBytes(P);
            CleanseBytes(DK);
            throw ECryptoPack(QStringLiteral("PBKDF2 failed"));
        }
    }
    CleanseBytes(P);

    // Each byte becomes one character before formatting: 16 bytes give 16 characters, and hexa
    // makes 32 digits of them.
    QString raw = TConvert::TBytesToString(DK);
    CleanseBytes(DK);
    if (FOutputFormat == TConvertType::raw)
        return raw;
    QString result = TConvert(FOutputFormat).CharToFormat(raw);
    CleanseString(raw);
    return result;
}

QString DeriveAESKey(const QString &Text)
{
    TPBKDF2KeyDerivation kdf;
    // Without this the default base64 would try to decode both the password and the salt.
    kdf.SetInputFormat(TConvertType::raw);
    kdf.SetOutputFormat(TConvertType::hexa);
    kdf.SetHashFunction(THashFunction::hsha2);
    kdf.SetHashSizeBits(256);
    kdf.SetOutputSizeBits(AddressFileKeyBits);
    kdf.SetCounter(AddressFileKeyIterations);
    kdf.SetSalt(QString::fromLatin1(AddressFileKeySalt));
    kdf.SetUnicode(TUnicode::yesUni);
    return kdf.GenerateKey(Text);
}
