#pragma once
// Shared pieces of the cipher classes: the error type, the component base class, the text
// conversions that the key derivation and the address-file cipher use, and the clearing of
// key material.
//
// None of these keep shared state; every object lives for one operation on its caller's thread.
#include "qlm_error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QIODevice;
class QObject;

// The error of the cipher classes (wrong key length, unsupported settings, no random bytes).
class ECryptoPack : public Exception {
public:
    using Exception::Exception;
};

// How a text is given to or taken from the cipher classes.
enum class TConvertType : quint8 { base64, hexa, base64url, base32, raw, noFormat, tc_Decimal, tc_C_Hex };
// Text setting of the components (the stream operations do not read it).
enum class TUnicode : quint8 { noUni, yesUni };

// The common base of the cipher components: it only remembers an optional owner, so that the
// components can be created the way the table file creates them ("without owner").
class TTMSCryptBase {
public:
    explicit TTMSCryptBase(QObject *AOwner = nullptr) : FOwner(AOwner) {}
    virtual ~TTMSCryptBase() = default;
    TTMSCryptBase(const TTMSCryptBase &) = delete;
    TTMSCryptBase &operator=(const TTMSCryptBase &) = delete;
    QObject *Owner() const { return FOwner; }

private:
    QObject *FOwner;
};

// Text <-> bytes conversions and the text formats of the components.
// The formats raw, noFormat, hexa, base64 and base64url are known; the others raise ECryptoPack.
class TConvert : public TTMSCryptBase {
public:
    TConvert() : FType(TConvertType::hexa) {}
    explicit TConvert(TConvertType AType) : FType(AType) {}

    TConvertType AType() const { return FType; }
    void SetAType(TConvertType Value) { FType = Value; }

    // One byte per UTF-16 code unit: its low 8 bits.
    static QByteArray StringToTBytes(const QString &S);
    // One character per byte: the character whose code is the byte.
    static QString TBytesToString(const QByteArray &B);
    // Per character its low 8 bits as two upper-case hexadecimal digits, high digit first.
    static QString ToHexString(const QString &S);
    // Uni = 0: one byte per character: its code when 255 or less, otherwise that character
    // converted to code page 1252 ("?" when the code page cannot hold it).
    // Uni = 1: the low 8 bits of each code unit (as StringToTBytes).
    static QByteArray StringToByteArray(const QString &S, int Uni);

    // S converted into the format AType (hexa: ToHexString; raw and noFormat: unchanged;
    // base64: of the low 8 bits of each unit).
    QString CharToFormat(const QString &S) const;
    // The inverse of CharToFormat (hexa: pairs of hexadecimal digits back to characters);
    // malformed text raises ECryptoPack.
    QString FormatToChar(const QString &S) const;

private:
    TConvertType FType;
};

// Overwrites the memory of the text or bytes with zeros (OPENSSL_cleanse) and empties them.
// A shared copy is detached first, so only this variable's buffer is cleared: callers keep key
// material in variables of their own and clear each of them.
void CleanseString(QString &S);
void CleanseBytes(QByteArray &B);

// Stream helpers of the cipher routines. Read and write failures raise Exception with the
// device's error text, so that they reach the caller of the cipher operation.
//
// Sets a random-access device to position 0 (a sequential device is left as it is).
void RewindDevice(QIODevice &Device);
// Reads until Count bytes are in Buffer or the device has no more; the number read.
qint64 ReadUpTo(QIODevice &Device, char *Buffer, qint64 Count);
// Writes all Count bytes or raises.
void WriteAll(QIODevice &Device, const char *Buffer, qint64 Count);

// The SHA-256 digest of Data (32 bytes). OpenSSL uses the processor's hash instructions where it
// has them: the check value of a large address stream is then a fraction of reading it.
QByteArray Sha256Digest(QByteArrayView Data);
// The same digest over data handed in a part at a time.
class TSha256 {
public:
    TSha256();
    ~TSha256();
    TSha256(const TSha256 &) = delete;
    TSha256 &operator=(const TSha256 &) = delete;
    void Add(QByteArrayView Data);
    // The digest of everything added (32 bytes); nothing is added after it.
    QByteArray Result();

private:
    struct evp_md_ctx_st *m_ctx;
};
