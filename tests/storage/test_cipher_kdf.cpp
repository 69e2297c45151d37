// Key derivation of the address-file cipher and the text conversions it rests on.
// Expected keys come from an independent PBKDF2-HMAC-SHA-256 (Python's hashlib) given the low
// 8 bits of each UTF-16 unit as password bytes, the 60 ASCII salt bytes, 10,000 iterations and
// 16 bytes of output.
#include "tw_crypt.h"
#include "tw_crypt_pbkdf2.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

struct KeyCase {
    const char16_t *password;
    const char *key;
};

const KeyCase KnownKeys[] = {
    {u"", "B789D795307FD4711EEDD3590A8DE246"},
    {u"geheim", "0F0EC57DD10C542BF6B977D515D7EDA9"},
    {u"Geheim", "166851D7D04369BF67A59367C1A3C1A8"},       // letter case matters
    {u"Gr\u00FC\u00DFe", "B676954053FCF52E8E911443849233BF"},  // Latin-1 bytes FC DF
    {u"\u20ACuro", "914E6A253BBB5C2B5C507FE5676C0A16"},       // euro sign: low byte AC only
    {u"\u043F\u0430\u0440\u043E\u043B\u044C", "BF1B2FA7B6F58D4291BFDF6E930A48F8"},
};

TEST(AddressFileKey, EqualsStandardPbkdf2)
{
    for (const auto &c : KnownKeys) {
        const QString pw = QString::fromUtf16(c.password);
        EXPECT_EQ(DeriveAESKey(pw), QLatin1String(c.key)) << pw.toStdString();
    }
    // Longer than the 64-byte HMAC block: hashed down first as the key.
    EXPECT_EQ(DeriveAESKey(QString(100, QLatin1Char('x'))), QLatin1String("B7189DB6AC6168A72B74101F0AFB9661"));
}

TEST(AddressFileKey, IsThirtyTwoUpperCaseHexDigitsAndRepeatable)
{
    static const QRegularExpression hex32(QStringLiteral("^[0-9A-F]{32}$"));
    for (const QString &pw : {QString(), QStringLiteral("a"), QStringLiteral("Zo\u00EB & Co. 2024!")}) {
        const QString k = DeriveAESKey(pw);
        EXPECT_TRUE(hex32.match(k).hasMatch()) << k.toStdString();
        EXPECT_EQ(DeriveAESKey(pw), k);
    }
}

TEST(AddressFileKey, OnlyTheLowByteOfACharacterCounts)
{
    // U+20AC and U+00AC share the low byte AC; U+0141 and U+0041 share 41.
    EXPECT_EQ(DeriveAESKey(QStringLiteral("\u20ACuro")), DeriveAESKey(QStringLiteral("\u00ACuro")));
    EXPECT_EQ(DeriveAESKey(QStringLiteral("\u0141")), DeriveAESKey(QStringLiteral("A")));
    EXPECT_NE(DeriveAESKey(QStringLiteral("\u00E4")), DeriveAESKey(QStringLiteral("a")));
}

TEST(Pbkdf2, OtherSettingsFollowTheStandard)
{
    // RFC 7914, section 11: PBKDF2-HMAC-SHA256, P "passwd", S "salt", c 1, dkLen 64.
    TPBKDF2KeyDerivation kdf;
    kdf.SetInputFormat(TConvertType::raw);
    kdf.SetOutputSizeBits(512);
    kdf.SetCounter(1);
    kdf.SetSalt(QStringLiteral("salt"));
    EXPECT_EQ(kdf.GenerateKey(QStringLiteral("passwd")),
              QLatin1String("55AC046E56E3089FEC1691C22544B605F94185216DDE0465E68B9D57C20DACBC"
                            "49CA9CCCF179B645991664B39D77EF317C71B845B1E30BD509112041D3A19783"));
    // An iteration count below 1 computes the first HMAC only, like 1.
    kdf.SetCounter(0);
    EXPECT_TRUE(kdf.GenerateKey(QStringLiteral("passwd")).startsWith(QLatin1String("55AC046E")));
}

TEST(Pbkdf2, RefusesSettingsTheFamilyDoesNotHave)
{
    struct Case {
        THashFunction family;
        int hashBits;
        const char *message;
    } cases[] = {
        {THashFunction::hsha2, 160, "With SHA2, the PBKDF2 hashSizeBits parameters should be 256, 384 or 512"},
        {THashFunction::hsha3, 250, "With SHA3, the PBKDF2 hashSizeBits parameters should be a multiple of 8!"},
        {THashFunction::hsha1, 256, "With SHA1, the PBKDF2 hashSizeBits parameters should be 160!"},
    };
    for (const auto &c : cases) {
        TPBKDF2KeyDerivation kdf;
        kdf.SetHashFunction(c.family);
        try {
            kdf.SetHashSizeBits(c.hashBits);
            ADD_FAILURE() << "accepted " << c.hashBits;
        } catch (const ECryptoPack &e) {
            EXPECT_EQ(e.Message(), QLatin1String(c.message));
        }
        EXPECT_EQ(kdf.hashSizeBits(), 256); // unchanged
    }
    TPBKDF2KeyDerivation kdf;
    try {
        kdf.SetOutputSizeBits(100);
        ADD_FAILURE() << "accepted 100 bits";
    } catch (const ECryptoPack &e) {
        EXPECT_EQ(e.Message(), QLatin1String("The PBKDF2 output length must be a multiple of 8!"));
    }
    EXPECT_EQ(kdf.outputSizeBits(), 128);
}

// The digest behind a stream's check value, against the standard's test values.
TEST(Sha2, Sha256DigestHasTheStandardValues)
{
    const struct {
        QByteArray data;
        const char *digest;
    } cases[] = {
        {QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {QByteArray("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {QByteArray(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Sha256Digest(c.data).toHex(), QByteArray(c.digest)) << c.data.size();
}

TEST(Sha2, HmacFollowsTheDigestLength)
{
    TSHA2 sha;
    QByteArray digest(32, '\0');
    // RFC 4231, test case 2.
    EXPECT_EQ(sha.HashMAC("what do ya want for nothing?", "Jefe", digest), 0);
    EXPECT_EQ(digest.toHex(), QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
    QByteArray wrong(20, '\0');
    try {
        sha.HashMAC("m", "k", wrong);
        ADD_FAILURE() << "accepted a 20-byte digest";
    } catch (const ECryptoPack &e) {
        EXPECT_EQ(e.Message(), QLatin1String("Invalid hash length (shall be 32, 48 or 64 bytes)"));
    }
    QByteArray hash;
    sha.BufferHash("abc", hash);
    EXPECT_EQ(hash.toHex(), QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

TEST(Convert, TextToBytesRules)
{
    const QString s = QStringLiteral("A\u00E4\u20AC\u2713");
    // Low 8 bits of each unit.
    EXPECT_EQ(TConvert::StringToTBytes(s), QByteArray("\x41\xE4\xAC\x13", 4));
    EXPECT_EQ(TConvert::ToHexString(s), QLatin1String("41E4AC13"));
    // Code page 1252 for characters above 255: the euro sign is 80, a check mark has no byte.
    EXPECT_EQ(TConvert::StringToByteArray(s, 0), QByteArray("\x41\xE4\x80?", 4));
    EXPECT_EQ(TConvert::TBytesToString(QByteArray("\x41\xE4\x00", 3)), QString::fromUtf16(u"A\u00E4\u0000", 3));
    const TConvert hexa(TConvertType::hexa);
    EXPECT_EQ(hexa.FormatToChar(QStringLiteral("41e4")), QStringLiteral("A\u00E4"));
    EXPECT_THROW(hexa.FormatToChar(QStringLiteral("4G")), ECryptoPack);
}

} // namespace
