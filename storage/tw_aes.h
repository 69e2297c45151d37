#pragma once
// The address-file cipher: AES-256 in CBC mode with PKCS#7 padding and a random 16-byte IV in
// front of the ciphertext. The key is the 32-character text that DeriveAESKey makes from the
// file password; its character codes are the 32 key bytes.
//
// Enciphered stream: IV (16 bytes) | AES-CBC ciphertext of the n plaintext bytes and their
// padding (16 * (n / 16 + 1) bytes). No header, length or check value.
//
// The block cipher, the chaining and the random bytes are OpenSSL's (AES in CBC with its own
// padding switched off, RAND_bytes); the chunking, padding, unpadding and results are ours.
// Every object lives for one operation; key material is cleared when it is no longer needed.
#include "tw_crypt.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class QIODevice;
typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

// Chaining mode; the program uses atCBC only (the others raise ECryptoPack in the stream
// operations).
enum class TAESType : quint8 { atECB, atCBC, atOFB, atCTR, atCTS, atGCM };
// Source of the IV: random bytes, or the IV setting of the component.
enum class TIVMode : quint8 { rand, userdefined };
enum class TPaddingMode : quint8 { PKCS7, nopadding };
enum class TEndian : quint8 { BigEndian, LittleEndian };

// Result of TAESModes::DecryptStream when the last deciphered byte is above 16.
inline constexpr int AESResultBadPadding = -208;
// The stream operations read and encipher in chunks of this size.
inline constexpr int AESChunkSize = 65536;

// Random bytes from the system's generator.
class TRandomCore {
public:
    // Fills the whole of Bytes. A generator that cannot deliver them all raises ECryptoPack: a
    // short read never turns into a weak IV. Result 0.
    int GetRandomBytes(QByteArray &Bytes);
};

// The AES block cipher under one key (16, 24 or 32 bytes).
class TAESCore : public TTMSCryptBase {
public:
    TAESCore();
    ~TAESCore() override; // clears the key and its schedule

    // Takes Key (Nk 32-bit words: 4, 6 or 8) for the following operations; another length
    // raises ECryptoPack "Keylength incorrect, ...".
    void KeyExpansion(const QByteArray &Key, int Nk);
    // One block with the expanded key.
    void Cipher(const unsigned char *In, unsigned char *Out);
    void InvCipher(const unsigned char *In, unsigned char *Out);
    // A CBC run: IV is the first chaining block; CBCBlocks takes whole blocks (Len a multiple
    // of 16) and the chaining carries on from one call to the next.
    void BeginCBC(bool Encrypt, const unsigned char *IV);
    void CBCBlocks(const unsigned char *In, unsigned char *Out, qsizetype Len);

private:
    void Start(int Mode, bool Encrypt, const unsigned char *IV);

    unsigned char FAW[32]; // the key bytes; OpenSSL keeps the expanded schedule in FCtx
    int FNk = 0;
    int FState = 0; // which kind of run FCtx is set up for
    EVP_CIPHER_CTX *FCtx;
};

// The stream operations of the block modes: IV, chaining, chunks, padding.
class TAESModes : public TTMSCryptBase {
public:
    explicit TAESModes(QObject *AOwner = nullptr) : TTMSCryptBase(AOwner) {}

    TAESType AType() const { return FType; }
    void SetAType(TAESType Value) { FType = Value; }
    TIVMode IVMode() const { return FIVMode; }
    void SetIVMode(TIVMode Value) { FIVMode = Value; }
    TEndian Endian() const { return FEndian; }
    void SetEndian(TEndian Value) { FEndian = Value; }
    // Always PKCS7: the stream operations always pad.
    TPaddingMode PaddingMode() const { return FPaddingMode; }

    // Enciphers the whole of Source into Dest: the IV (random, or IV for userdefined), then the
    // CBC ciphertext of Source and its padding. Both devices are set to position 0 first; Dest is
    // written from its beginning and not truncated.
    void EncryptStream(QIODevice &Source, QIODevice &Dest, const QByteArray &Key, const QByteArray &IV);
    // Deciphers Source (IV in front) into Dest. Result 0, or AESResultBadPadding when the last
    // deciphered byte is above 16; that block is then dropped. A last byte of 0 keeps all 16
    // bytes, and the other padding bytes are not examined. Input the program never writes: with
    // less than the IV and one block nothing is written; bytes after the last whole block are
    // ignored.
    int DecryptStream(QIODevice &Source, QIODevice &Dest, const QByteArray &Key, const QByteArray &IV);
    // Fills positions Count..15 of Block with 16 - Count.
    static void PadBlock(unsigned char *Block, int Count);

private:
    TAESType FType = TAESType::atCBC;
    TIVMode FIVMode = TIVMode::rand;
    TPaddingMode FPaddingMode = TPaddingMode::PKCS7;
    TEndian FEndian = TEndian::BigEndian;
};

// The cipher component: settings and key text, and the two stream operations.
class TAESEncryption : public TTMSCryptBase {
public:
    // Defaults: key length 128, atCBC, PKCS7, raw input and output, IV mode rand, yesUni,
    // BigEndian.
    explicit TAESEncryption(QObject *AOwner = nullptr);
    ~TAESEncryption() override; // clears the key text

    // FKeyLength := Value; the key length in bits becomes Value when it is 128, 192 or 256.
    // Set it before the key.
    void SetAESKeyLength(quint16 Value);
    int KeyLengthBits() const { return FKeyLengthNum; }

    const QString &key() const { return FKey; }
    // A non-empty text whose length differs from key length / 8 raises ECryptoPack
    // "Keylength incorrect, must be <n>" and the key stays as it was.
    void SetKey(const QString &Value);

    TAESType AType() const { return FType; }
    void SetAType(TAESType Value) { FType = Value; }
    TIVMode IVMode() const { return FIVMode; }
    void SetIVMode(TIVMode Value) { FIVMode = Value; }
    TUnicode Unicode() const { return FUni; }
    void SetUnicode(TUnicode Value) { FUni = Value; }
    const QString &IV() const { return FIV; }
    void SetIV(const QString &Value) { FIV = Value; }
    TPaddingMode paddingMode() const { return FPaddingMode; }
    void SetPaddingMode(TPaddingMode Value) { FPaddingMode = Value; }
    TEndian Endian() const { return FEndian; }
    void SetEndian(TEndian Value) { FEndian = Value; }
    TConvertType inputFormat() const { return FInputFormat; }
    void SetInputFormat(TConvertType Value) { FInputFormat = Value; }
    TConvertType outputFormat() const { return FOutputFormat; }
    void SetOutputFormat(TConvertType Value) { FOutputFormat = Value; }
    int Progress() const { return FProgress; }

    // Enciphers the whole of Source into Dest with the key text (see TAESModes).
    void EncryptStream(QIODevice &Source, QIODevice &Dest);
    // Deciphers the whole of Source into Dest; the mode object's result (0 or
    // AESResultBadPadding), which callers may ignore.
    int DecryptStream(QIODevice &Source, QIODevice &Dest);

private:
    void Prepare(QByteArray &KeyBytes, QByteArray &IVBytes);

    int FKeyLengthNum;
    quint16 FKeyLength;
    QString FKey;
    TAESType FType;
    TIVMode FIVMode;
    TUnicode FUni;
    QString FIV;
    TPaddingMode FPaddingMode;
    TEndian FEndian;
    std::unique_ptr<TAESModes> FAESM;
    TConvertType FInputFormat;
    TConvertType FOutputFormat;
    int FProgress = 0;
};

// ---------------------------------------------------------------- the address-file cipher
// What the table file calls. KeyText is the user's key text (the base password followed by the
// file password); each call derives the cipher key anew with DeriveAESKey, sets a new
// TAESEncryption to the address-file settings (256 bits, CBC, PKCS7, random IV, yesUni) and
// clears the derived key afterwards.

// Enciphers the whole of Source into Dest.
void AESEncryptWithKeyText(QIODevice &Source, QIODevice &Dest, const QString &KeyText);
QByteArray AESEncryptWithKeyText(const QByteArray &Plain, const QString &KeyText);
// Deciphers the whole of Source into Dest; 0 or AESResultBadPadding. A wrong key raises
// nothing: the output is meaningless bytes, which the caller rejects by content.
int AESDecryptWithKeyText(QIODevice &Source, QIODevice &Dest, const QString &KeyText);
QByteArray AESDecryptWithKeyText(const QByteArray &Cipher, const QString &KeyText);
// The password test of the kind detection: true when Content deciphered under KeyText begins
// with the zlib header 78 DA. The key is derived from exactly the text given, as when saving
// and loading (no code-page round trip, so every password that saves a file also opens it).
// Content stands at position 0 afterwards.
bool CheckAESPassword(QIODevice &Content, const QString &KeyText);
bool CheckAESPassword(const QByteArray &Content, const QString &KeyText);

// The cipher key of one key text, derived once for work that enciphers and deciphers many files
// with the same password in one go (the copies of a file). The salt of the derivation is fixed,
// so the same text always gives the same key: deriving it once per file would only repeat the
// deliberately slow derivation. The derived key is cleared when the object goes. Its operations
// are those of the address-file cipher above and may run on several threads at once.
class TAddressFileKey {
public:
    explicit TAddressFileKey(const QString &KeyText);
    ~TAddressFileKey();
    TAddressFileKey(const TAddressFileKey &) = delete;
    TAddressFileKey &operator=(const TAddressFileKey &) = delete;
    // A key known by its derived bytes alone (KeyBytes of a key made from a text): it opens what
    // that text's key opens with the address-file cipher, and has no key text, so that a record of
    // the keys a file had before keeps no password. Bytes that are no key (not 32) raise.
    static std::unique_ptr<TAddressFileKey> FromKeyBytes(const QByteArray &Bytes);
    // The key text the key was derived from (the old RC4 kinds take it as it stands); empty for a
    // key made from its bytes.
    const QString &KeyText() const { return m_text; }
    // The 32 key bytes of the address-file cipher.
    const QByteArray &KeyBytes() const { return m_key; }
    QByteArray Encrypt(const QByteArray &Plain) const;
    QByteArray Decrypt(const QByteArray &Cipher) const;

private:
    TAddressFileKey() = default;
    QString m_text;
    QByteArray m_key; // the 32 key bytes
};
