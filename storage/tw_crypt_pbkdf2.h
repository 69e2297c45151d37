#pragma once
// Key derivation of the address-file cipher: PBKDF2 with HMAC over SHA-2, and the derivation
// call that turns a file password into the 32-character key text of the cipher (tw_aes.h).
//
// The primitives are OpenSSL's (PKCS5_PBKDF2_HMAC, HMAC, EVP digests); the settings, the text
// conversions and the result format are ours. Every object lives for one call and keeps no
// shared state.
#include "tw_crypt.h"

#include <QByteArray>
#include <QString>

// The hash family of the HMAC.
enum class THashFunction : quint8 { hsha1, hsha2, hsha3 };

// The fixed salt of the address-file key. Its 60 characters are used as they stand (the ASCII
// codes of the digits), not decoded into 30 bytes.
inline constexpr char AddressFileKeySalt[] = "5E92C07A4B18F6D3E0A7C5291B4D8F09C4A8721C5D0B8E4F6A13C92D7B05";
// Iterations and length of the address-file key.
inline constexpr int AddressFileKeyIterations = 10000;
inline constexpr int AddressFileKeyBits = 128;

// SHA-2 digests and HMAC.
class TSHA2 {
public:
    // Digest size of the last hash in bits.
    quint16 HashSize() const { return FHashSize; }
    // Digest length of the last hash in bytes.
    int HBlockSize() const { return FHBlockSize; }

    // HMAC of Message under Key; the variant follows Digest's length, which the caller sets:
    // 32 bytes HMAC-SHA-256, 48 HMAC-SHA-384, 64 HMAC-SHA-512. Any other length raises
    // ECryptoPack "Invalid hash length (shall be 32, 48 or 64 bytes)". Result 0.
    int HashMAC(const QByteArray &Message, const QByteArray &Key, QByteArray &Digest);
    // The SHA-256 digest of Data into Digest (32 bytes).
    void BufferHash(const QByteArray &Data, QByteArray &Digest);

private:
    quint16 FHashSize = 256;
    int FHBlockSize = 32;
};

// PBKDF2 (RFC 8018) with HMAC as the pseudorandom function.
class TPBKDF2KeyDerivation : public TTMSCryptBase {
public:
    // Defaults: outputSizeBits 128, hashFunction hsha2, hashSizeBits 256, counter 10000,
    // outputFormat hexa, Unicode yesUni; inputFormat base64 and an empty salt until set.
    explicit TPBKDF2KeyDerivation(QObject *AOwner = nullptr);
    ~TPBKDF2KeyDerivation() override; // clears the salt text

    int outputSizeBits() const { return FOutputSizeBits; }
    // A value that is not a multiple of 8 raises ECryptoPack.
    void SetOutputSizeBits(int Value);
    const QString &salt() const { return FSalt; }
    void SetSalt(const QString &Value) { FSalt = Value; }
    int counter() const { return FCounter; }
    void SetCounter(int Value) { FCounter = Value; }
    TUnicode Unicode() const { return FUni; }
    void SetUnicode(TUnicode Value) { FUni = Value; }
    TConvertType outputFormat() const { return FOutputFormat; }
    void SetOutputFormat(TConvertType Value) { FOutputFormat = Value; }
    TConvertType inputFormat() const { return FInputFormat; }
    void SetInputFormat(TConvertType Value) { FInputFormat = Value; }
    THashFunction hashFunction() const { return FHashFunction; }
    void SetHashFunction(THashFunction Value) { FHashFunction = Value; }
    int hashSizeBits() const { return FHashSizeBits; }
    // Tested against the current hash family (set the family first); a size the family does
    // not have raises ECryptoPack.
    void SetHashSizeBits(int Value);

    // The derived key for Password as text in outputFormat (hexa: upper-case hexadecimal digits).
    // Password and salt bytes are the low 8 bits of each UTF-16 unit.
    QString GenerateKey(const QString &Password);

private:
    int FOutputSizeBits;
    QString FSalt;
    int FCounter;
    TUnicode FUni;
    TConvertType FOutputFormat;
    TConvertType FInputFormat;
    THashFunction FHashFunction;
    int FHashSizeBits;
};

// The key text of the address-file cipher for Text (the base password followed by the file
// password): the 32 upper-case hexadecimal digits of the first 16 bytes of
// PBKDF2-HMAC-SHA-256 with the fixed salt and 10,000 iterations. Nothing is cached; the caller
// clears the result (CleanseString) when it is done with it.
QString DeriveAESKey(const QString &Text);
