/*
 * Moves text, bytes and files' contents between forms: text to and from hex or Base64, devices to
 * and from memory, data to SHA-256 digests through OpenSSL. The text conversions use a QString as
 * a byte container, one byte in each UTF-16 unit, so lengths and positions carry over directly.
 * CharToFormat and FormatToChar pick the encoding from FType and are each other's inverse for such
 * strings. Format and digest failures raise ECryptoPack, device failures raise Exception.
 */
#include "tw_crypt.h"

#include "qlm_error.h"
#include "tw_codepage.h"
#include "tw_hex.h"

#include <QIODevice>

#include <cerrno>

#include <openssl/crypto.h>
#include <openssl/evp.h>

// Keeps the low byte of each unit, so only text up to U+00FF survives the way back through
// TBytesToString: U+20AC becomes the byte AC and returns as U+00AC.
QByteArray TConvert::StringToTBytes(const QString &S)
{
    QByteArray B(S.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < S.size(); ++i)
        B[i] = char(S.at(i).unicode() & 0xFF);
    return B;
}

QString TConvert::TBytesToString(const QByteArray &B)
{
    QString S(B.size(), Qt::Uninitialized);
    // The cast through uchar prevents sign extension where char is signed: byte E4 becomes U+00E4,
    // not U+FFE4.
    for (qsizetype i = 0; i < B.size(); ++i)
        S[i] = QChar(ushort(uchar(B.at(i))));
    return S;
}

QString TConvert::ToHexString(const QString &S)
{
    static const char Digits[] = "0123456789ABCDEF";
    QString R(S.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < S.size(); ++i) {
        const uint b = S.at(i).unicode() & 0xFF;
        R[2 * i] = QLatin1Char(Digits[b >> 4]);
        R[2 * i + 1] = QLatin1Char(Digits[b & 0x0F]);
    }
    return R;
}

QByteArray TConvert::StringToByteArray(const QString &S, int Uni)
{
    // A non-zero Uni just cuts each unit to its low byte; zero sends units above U+00FF through
    // the ANSI conversion below.
    if (Uni != 0)
        return StringToTBytes(S);
    QByteArray B(S.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < S.size(); ++i) {
        const ushort u = S.at(i).unicode();
        if (u <= 0xFF) {
            B[i] = char(u);
        } else {
            // Converted one unit at a time, so every character keeps its own position.
            const QByteArray c = UnicodeToAnsi(QString(S.at(i)));
            // Exactly one byte is stored per unit, '?' when the conversion gives none, so B stays
            // as long as S.
            B[i] = c.isEmpty() ? '?' : c.at(0);
        }
    }
    return B;
}

QString TConvert::CharToFormat(const QString &S) const
{
    switch (FType) {
    case TConvertType::raw:
    case TConvertType::noFormat:
        return S;
    case TConvertType::hexa:
        return ToHexString(S);
    case TConvertType::base64:
        return QString::fromLatin1(StringToTBytes(S).toBase64());
    case TConvertType::base64url:
        return QString::fromLatin1(StringToTBytes(S).toBase64(QByteArray::Base64UrlEncoding));
    default:
        throw ECryptoPack(QStringLiteral("Unsupported text format"));
    }
}

QString TConvert::FormatToChar(const QString &S) const
{
    switch (FType) {
    case TConvertType::raw:
    case TConvertType::noFormat:
        return S;
    case TConvertType::hexa: {
        // Checked before the size is halved, as a lone last digit would otherwise be dropped
        // silently. Empty text passes and gives an empty result.
        if (S.size() % 2 != 0)
            throw ECryptoPack(QStringLiteral("Invalid hexadecimal text"));
        QString R(S.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < R.size(); ++i) {
            const int hi = HexDigitValue(S.at(2 * i));
            const int lo = HexDigitValue(S.at(2 * i + 1));
            if (hi < 0 || lo < 0)
                throw ECryptoPack(QStringLiteral("Invalid hexadecimal text"));
            // "4A" gives hi 4 and lo 10, so 4 * 16 + 10 = 74, the unit U+004A.
            R[i] = QChar(ushort(hi * 16 + lo));
        }
        return R;
    }
    case TConvertType::base64:
    case TConvertType::base64url: {
        const auto opts = FType == TConvertType::base64 ? QByteArray::Base64Encoding : QByteArray::Base64UrlEncoding;
        // Without the abort flag Qt skips characters outside the alphabet and decodes the rest, so
        // damaged text would pass as valid.
        auto r = QByteArray::fromBase64Encoding(S.toLatin1(), opts | QByteArray::AbortOnBase64DecodingErrors);
        if (!r)
            throw ECryptoPack(QStringLiteral("Invalid base64 text"));
        return TBytesToString(*r);
    }
    default:
        throw ECryptoPack(QStringLiteral("Unsupported text format"));
    }
}

void CleanseString(QString &S)
{
    // Only a buffer of our own is overwritten; a shared one belongs to its other holders too.
    if (!S.isEmpty() && S.isDetached())
        OPENSSL_cleanse(S.data(), size_t(S.size()) * sizeof(QChar));
    S.clear();
}

void CleanseBytes(QByteArray &B)
{
    // isDetached has to be asked before data(), which would detach a shared buffer and leave only
    // the fresh copy wiped. OPENSSL_cleanse is used because a plain memset before a release may be
    // optimised away.
    if (!B.isEmpty() && B.isDetached())
        OPENSSL_cleanse(B.data(), size_t(B.size()));
    B.clear();
}

void RewindDevice(QIODevice &Device)
{
    // A sequential device cannot seek and is left where it stands, without an error.
    if (!Device.isSequential() && !Device.seek(0))
        throw Exception(QStringLiteral("Positionierfehler: %1").arg(Device.errorString()));
}

qint64 ReadUpTo(QIODevice &Device, char *Buffer, qint64 Count)
{
    qint64 done = 0;
    while (done < Count) {
        // Cleared so that the error text cannot pick up a value left by an earlier call.
        errno = 0;
        const qint64 n = Device.read(Buffer + done, Count - done);
        if (n < 0)
            throw Exception(QStringLiteral("Lesefehler: %1").arg(DeviceErrorText(Device, errno)));
        // The end of the data is no error: with Count 10 and 6 bytes available the result is 6, so
        // callers must compare it with Count.
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

void WriteAll(QIODevice &Device, const char *Buffer, qint64 Count)
{
    qint64 done = 0;
    while (done < Count) {
        errno = 0;
        const qint64 n = Device.write(Buffer + done, Count - done);
        // Zero counts as failure here, unlike in ReadUpTo, since a device that accepts nothing
        // would keep the loop running forever.
        if (n <= 0)
            throw Exception(QStringLiteral("Schreibfehler: %1").arg(DeviceErrorText(Device, errno)));
        done += n;
    }
}

QByteArray Sha256Digest(QByteArrayView Data)
{
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(Data.data(), size_t(Data.size()), reinterpret_cast<unsigned char *>(digest.data()), &length,
                   EVP_sha256(), nullptr) != 1 ||
        length != 32)
        throw ECryptoPack(QStringLiteral("SHA-256 konnte nicht berechnet werden."));
    return digest;
}

TSha256::TSha256() : m_ctx(EVP_MD_CTX_new())
{
    if (!m_ctx || EVP_DigestInit_ex(m_ctx, EVP_sha256(), nullptr) != 1)
        throw ECryptoPack(QStringLiteral("SHA-256 konnte nicht berechnet werden."));
}

TSha256::~TSha256()
{
    EVP_MD_CTX_free(m_ctx);
}

void TSha256::Add(QByteArrayView Data)
{
    // An empty piece leaves the digest unchanged and may carry a null pointer, so it never reaches
    // OpenSSL.
    if (!Data.isEmpty() && EVP_DigestUpdate(m_ctx, Data.data(), size_t(Data.size())) != 1)
        throw ECryptoPack(QStringLiteral("SHA-256 konnte nicht berechnet werden."));
}

QByteArray TSha256::Result()
{
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int length = 0;
    // Finalising ends the computation, and only the constructor initialises the context: call
    // Result once, after the last Add.
    if (EVP_DigestFinal_ex(m_ctx, reinterpret_cast<unsigned char *>(digest.data()), &length) != 1 || length != 32)
        throw ECryptoPack(QStringLiteral("SHA-256 konnte nicht berechnet werden."));
    return digest;
}
