// The address-file cipher: stream layout, chunking, padding and unpadding, key handling and the
// password test. One-piece references are OpenSSL's AES-256-CBC with its own PKCS#7 padding.
#include "tw_aes.h"
#include "tw_crypt_pbkdf2.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QRandomGenerator>

#include <openssl/evp.h>
#include <zlib.h>

namespace {

// A 32-character key text as the derivation makes it.
const QString KeyText = QStringLiteral("0F0EC57DD10C542BF6B977D515D7EDA9");

QByteArray RandomBytes(qsizetype n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (auto &c : b)
        c = char(gen.generate() & 0xFF);
    return b;
}

QByteArray Zlib9(const QByteArray &data)
{
    uLongf len = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(len), Qt::Uninitialized);
    EXPECT_EQ(compress2(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(data.constData()),
                        uLong(data.size()), 9),
              Z_OK);
    out.truncate(qsizetype(len));
    return out;
}

// One-piece AES-256-CBC; with Pad the PKCS#7 padding of OpenSSL, without it whole blocks only.
QByteArray OpenSslCbc(bool encrypt, const QByteArray &key, const QByteArray &iv, const QByteArray &in, bool pad)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                      reinterpret_cast<const unsigned char *>(iv.constData()), encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, pad ? 1 : 0);
    QByteArray out(in.size() + 32, '\0');
    int n1 = 0, n2 = 0;
    EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n1,
                     reinterpret_cast<const unsigned char *>(in.constData()), int(in.size()));
    EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + n1, &n2);
    EVP_CIPHER_CTX_free(ctx);
    out.truncate(n1 + n2);
    return out;
}

// A component keyed with KeyText at 256 bits.
std::unique_ptr<TAESEncryption> Cipher256()
{
    auto aes = std::make_unique<TAESEncryption>();
    aes->SetAESKeyLength(256);
    aes->SetKey(KeyText);
    return aes;
}

QByteArray Encrypt(TAESEncryption &aes, const QByteArray &plain)
{
    QBuffer src;
    src.setData(plain);
    src.open(QIODevice::ReadOnly);
    QBuffer dst;
    dst.open(QIODevice::WriteOnly);
    aes.EncryptStream(src, dst);
    return dst.data();
}

int Decrypt(TAESEncryption &aes, const QByteArray &cipher, QByteArray &plain)
{
    QBuffer src;
    src.setData(cipher);
    src.open(QIODevice::ReadOnly);
    QBuffer dst;
    dst.open(QIODevice::WriteOnly);
    const int r = aes.DecryptStream(src, dst);
    plain = dst.data();
    return r;
}

// A device that accepts Limit bytes and then fails every write.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(qint64 limit) : m_limit(limit) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 len) override
    {
        if (m_written >= m_limit) {
            setErrorString(QStringLiteral("Datenträger voll"));
            return -1;
        }
        const qint64 n = qMin(len, m_limit - m_written);
        m_written += n;
        return n;
    }

private:
    qint64 m_limit;
    qint64 m_written = 0;
};

TEST(AesStream, EqualsOnePieceCbcAroundTheChunkSize)
{
    const QByteArray keyBytes = KeyText.toLatin1();
    auto aes = Cipher256();
    for (const qsizetype n : {0, 1, 15, 16, 17, 32, 1000, 65520, 65535, 65536, 65537, 65551, 131072, 200003}) {
        SCOPED_TRACE(n);
        const QByteArray plain = RandomBytes(n, quint32(n) + 7);
        const QByteArray cipher = Encrypt(*aes, plain);
        ASSERT_EQ(cipher.size(), 16 + 16 * (n / 16 + 1));
        const QByteArray iv = cipher.left(16);
        EXPECT_EQ(cipher.mid(16), OpenSslCbc(true, keyBytes, iv, plain, true));
        QByteArray back;
        EXPECT_EQ(Decrypt(*aes, cipher, back), 0);
        EXPECT_EQ(back, plain);
    }
}

TEST(AesStream, EmptyPlaintextIsIvAndOneBlockOfPadding)
{
    auto aes = Cipher256();
    const QByteArray cipher = Encrypt(*aes, QByteArray());
    ASSERT_EQ(cipher.size(), 32);
    EXPECT_EQ(OpenSslCbc(false, KeyText.toLatin1(), cipher.left(16), cipher.mid(16), false), QByteArray(16, '\x10'));
    QByteArray back("x");
    EXPECT_EQ(Decrypt(*aes, cipher, back), 0);
    EXPECT_TRUE(back.isEmpty());
}

TEST(AesStream, RandomIvMakesEachEncipherment)
{
    auto aes = Cipher256();
    const QByteArray plain = RandomBytes(100, 1);
    const QByteArray a = Encrypt(*aes, plain);
    const QByteArray b = Encrypt(*aes, plain);
    EXPECT_NE(a.left(16), b.left(16));
    EXPECT_NE(a, b);
    QByteArray back;
    Decrypt(*aes, a, back);
    EXPECT_EQ(back, plain);
    Decrypt(*aes, b, back);
    EXPECT_EQ(back, plain);
}

// Final blocks the program never writes itself: the unpadding looks at the last byte only.
TEST(AesStream, FinalBlockRules)
{
    const QByteArray keyBytes = KeyText.toLatin1();
    const QByteArray iv = RandomBytes(16, 3);
    const QByteArray first = RandomBytes(16, 4);
    struct Case {
        QByteArray last;
        int result;
        qsizetype kept; // bytes of the last block that are written
    } cases[] = {
        {QByteArray(15, 'a') + '\x00', 0, 16},                    // 0 keeps the whole block
        {QByteArray(15, 'a') + '\x11', AESResultBadPadding, 0},   // 17: dropped
        {QByteArray(15, 'a') + '\xFF', AESResultBadPadding, 0},
        {QByteArray(11, 'a') + QByteArray("zzzz\x05"), 0, 11},    // other padding bytes unchecked
        {QByteArray(16, '\x10'), 0, 0},
    };
    auto aes = Cipher256();
    for (const auto &c : cases) {
        SCOPED_TRACE(int(uchar(c.last.back())));
        const QByteArray cipher = iv + OpenSslCbc(true, keyBytes, iv, first + c.last, false);
        QByteArray back;
        EXPECT_EQ(Decrypt(*aes, cipher, back), c.result);
        EXPECT_EQ(back, first + c.last.left(c.kept));
    }
}

// Lengths the program never writes must not lead outside the buffers (checked under ASan):
// nothing without a whole block after the IV; bytes after the last whole block are ignored.
TEST(AesStream, MalformedLengthsStayInsideTheBuffers)
{
    const QByteArray keyBytes = KeyText.toLatin1();
    const QByteArray iv = RandomBytes(16, 5);
    const QByteArray body = OpenSslCbc(true, keyBytes, iv, RandomBytes(65536 + 40, 6), true); // 65,584 bytes
    auto aes = Cipher256();
    for (const qsizetype len : {0, 1, 15, 16, 17, 31, 33, 47, 16 + 65536 + 5, 16 + 65536 + 16 + 15}) {
        SCOPED_TRACE(len);
        const QByteArray cipher = (iv + body).left(len);
        const qsizetype blocks = len >= 16 ? (len - 16) / 16 : 0;
        QByteArray back("x");
        const int r = Decrypt(*aes, cipher, back);
        if (blocks == 0) {
            EXPECT_EQ(r, 0);
            EXPECT_TRUE(back.isEmpty());
            continue;
        }
        // All whole blocks but the last are written as they are.
        const QByteArray plain = OpenSslCbc(false, keyBytes, iv, cipher.mid(16, blocks * 16), false);
        ASSERT_GE(back.size(), (blocks - 1) * 16);
        EXPECT_EQ(back.left((blocks - 1) * 16), plain.left((blocks - 1) * 16));
        EXPECT_LE(back.size(), blocks * 16);
    }
}

TEST(AesStream, UnicodeAndEndianChangeNothing)
{
    const QByteArray plain = RandomBytes(70000, 8);
    const QString iv = QStringLiteral("0123456789abcdef");
    QByteArray outputs[2];
    for (int v = 0; v < 2; ++v) {
        auto aes = Cipher256();
        aes->SetIVMode(TIVMode::userdefined);
        aes->SetIV(iv);
        aes->SetUnicode(v ? TUnicode::noUni : TUnicode::yesUni);
        aes->SetEndian(v ? TEndian::LittleEndian : TEndian::BigEndian);
        outputs[v] = Encrypt(*aes, plain);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0].left(16), iv.toLatin1());
}

TEST(AesStream, DevicesAreRewoundAndWriteErrorsReachTheCaller)
{
    auto aes = Cipher256();
    QBuffer src;
    src.setData(RandomBytes(150000, 9));
    src.open(QIODevice::ReadOnly);
    src.seek(1000); // the operation reads from the beginning whatever the position
    QBuffer dst;
    dst.open(QIODevice::WriteOnly);
    aes->EncryptStream(src, dst);
    EXPECT_EQ(dst.size(), 16 + 16 * (150000 / 16 + 1));

    for (const qint64 limit : {0, 10, 16, 65536, 100000}) {
        src.seek(0);
        FailingDevice failing(limit);
        EXPECT_THROW(aes->EncryptStream(src, failing), Exception) << limit;
    }
}

TEST(AesKey, WrongLengthIsRefusedAndTheOldKeyStays)
{
    TAESEncryption aes;
    aes.SetAESKeyLength(256);
    aes.SetKey(KeyText);
    for (const int len : {31, 33, 16}) {
        try {
            aes.SetKey(QString(len, QLatin1Char('A')));
            ADD_FAILURE() << "accepted " << len;
        } catch (const ECryptoPack &e) {
            EXPECT_EQ(e.Message(), QLatin1String("Keylength incorrect, must be 32"));
        }
        EXPECT_EQ(aes.key(), KeyText);
    }
    // A length that is not 128, 192 or 256 leaves the key length as it was.
    aes.SetAESKeyLength(100);
    EXPECT_EQ(aes.KeyLengthBits(), 256);
    // An empty text passes the setting, but no stream can be enciphered with it.
    aes.SetKey(QString());
    QBuffer src, dst;
    src.open(QIODevice::ReadOnly);
    dst.open(QIODevice::WriteOnly);
    EXPECT_THROW(aes.EncryptStream(src, dst), ECryptoPack);
    EXPECT_EQ(dst.size(), 0);
}

TEST(AesCore, SingleBlocksFollowFips197)
{
    const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    struct Case {
        int nk;
        const char *cipher;
    } cases[] = {
        {4, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {6, "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {8, "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const auto &c : cases) {
        QByteArray key(c.nk * 4, '\0');
        for (int k = 0; k < key.size(); ++k)
            key[k] = char(k);
        TAESCore core;
        core.KeyExpansion(key, c.nk);
        unsigned char out[16], back[16];
        core.Cipher(reinterpret_cast<const unsigned char *>(plain.constData()), out);
        EXPECT_EQ(QByteArray(reinterpret_cast<char *>(out), 16).toHex(), QByteArray(c.cipher));
        core.InvCipher(out, back);
        EXPECT_EQ(QByteArray(reinterpret_cast<char *>(back), 16), plain);
    }
    TAESCore core;
    EXPECT_THROW(core.KeyExpansion(QByteArray(20, 'k'), 5), ECryptoPack);
}

TEST(AesPadBlock, FillsTheRestWithItsLength)
{
    unsigned char block[16];
    for (int count = 0; count < 16; ++count) {
        std::fill(block, block + 16, 0xEE);
        TAESModes::PadBlock(block, count);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(block[k], k < count ? 0xEE : 16 - count) << count << " " << k;
    }
}

// ------------------------------------------------------------------ the address-file cipher

TEST(AddressFileCipher, RoundTripAndPasswordTest)
{
    const QByteArray compressed = Zlib9(QByteArray("@csv-tarnowick-file\r\n").repeated(500));
    ASSERT_TRUE(compressed.startsWith("\x78\xDA"));
    const QString password = QStringLiteral("Sommer2024");
    const QByteArray file = AESEncryptWithKeyText(compressed, password);
    EXPECT_EQ(file.size(), 16 + 16 * (compressed.size() / 16 + 1));

    // The key is the derived text's character codes.
    EXPECT_EQ(OpenSslCbc(false, DeriveAESKey(password).toLatin1(), file.left(16), file.mid(16), true), compressed);
    EXPECT_EQ(AESDecryptWithKeyText(file, password), compressed);

    QBuffer content;
    content.setData(file);
    content.open(QIODevice::ReadOnly);
    EXPECT_TRUE(CheckAESPassword(content, password));
    EXPECT_EQ(content.pos(), 0);
    EXPECT_FALSE(CheckAESPassword(content, QStringLiteral("sommer2024")));
    EXPECT_EQ(content.pos(), 0);

    // A wrong key raises nothing; the output is simply not the zlib stream.
    const QByteArray wrong = AESDecryptWithKeyText(file, QStringLiteral("Winter2024"));
    EXPECT_FALSE(wrong.startsWith("\x78\xDA"));
    // Input too short to hold a block fails the test quietly.
    EXPECT_FALSE(CheckAESPassword(file.left(20), password));
}

// A password with characters outside code page 1252 must open the file it saved: the test key is
// derived from exactly the text that saving and loading use.
TEST(AddressFileCipher, PasswordOutsideCodePage1252OpensItsFile)
{
    const QByteArray compressed = Zlib9(QByteArray("Adressen"));
    for (const QString &password :
         {QStringLiteral("\u043F\u0430\u0440\u043E\u043B\u044C"), QStringLiteral("Haken\u2713"), QStringLiteral("\U0001F600")}) {
        const QByteArray file = AESEncryptWithKeyText(compressed, password);
        EXPECT_TRUE(CheckAESPassword(file, password)) << password.toStdString();
        EXPECT_EQ(AESDecryptWithKeyText(file, password), compressed);
    }
}

} // namespace
