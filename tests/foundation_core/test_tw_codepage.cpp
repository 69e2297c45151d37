// The code-page codec (code page 1252 as the default 8-bit encoding, other pages by number).
#include <gtest/gtest.h>

#include "qlm_error.h"
#include "tw_codepage.h"

// Checks the conversion between Unicode text and 8-bit bytes in both directions, first through the
// default page and then through pages chosen by number. Characters that a page lacks are lost as
// "?", while odd input bytes survive decoding. The encoding value type is then held to the same
// round trips, plus its byte order, preamble and equality.
TEST(CodePage, AnsiRoundTripOfEveryByte)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = AnsiToUnicode(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text[0x80], QChar(0x20AC)); // €
    EXPECT_EQ(text[0x81], QChar(0x0081)); // undefined in 1252: same code
    EXPECT_EQ(text[0x9F], QChar(0x0178)); // Ÿ
    EXPECT_EQ(text[0xFC], QChar(0x00FC)); // ü
    // Holds only because undefined bytes such as 0x81 decode to their own code and not to a shared
    // replacement character.
    EXPECT_EQ(UnicodeToAnsi(text), all);
}

TEST(CodePage, UnmappableAndOtherPages)
{
    // Literals are split after an escape where a hex digit follows: "\xDFe" would read as one
    // oversized escape.
    struct Case {
        const char *utf8;
        int cp;
        QByteArray bytes;
    } cases[] = {
        {"Grüße €", 1252, QByteArray("Gr\xFC\xDF" "e \x80")},
        {"a\xE2\x80\x94" "b", 1252, QByteArray("a\x97" "b")},  // em dash
        {"Ω😀x", 1252, QByteArray("??x")},                        // a surrogate pair is one "?"
        {"Grüße", 850, QByteArray("Gr\x81\xE1" "e")},
        {"Grüße", 28591, QByteArray("Gr\xFC\xDF" "e")},
        {"Grüße", 65001, QByteArray("Gr\xC3\xBC\xC3\x9F" "e")},
        {"", 1252, QByteArray()},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf8(c.utf8);
        EXPECT_EQ(UnicodeToCodePage(text, c.cp), c.bytes) << c.utf8 << " " << c.cp;
        if (!c.bytes.contains('?')) {
            EXPECT_EQ(CodePageToUnicode(c.bytes, c.cp), text) << c.utf8 << " " << c.cp;
        }
    }
    // A lone surrogate becomes "?" as well; invalid UTF-8 bytes keep their code.
    EXPECT_EQ(UnicodeToAnsi(QString(QChar(0xD800)) + QLatin1Char('a')), QByteArray("?a"));
    EXPECT_EQ(CodePageToUnicode(QByteArray("a\xFF" "b"), 65001), QString::fromUtf8("a\xC3\xBF" "b"));

    EXPECT_TRUE(IsCodePageSupported(850));
    EXPECT_FALSE(IsCodePageSupported(99999));
    EXPECT_THROW(UnicodeToCodePage(QStringLiteral("x"), 99999), Exception);
}

TEST(CodePage, TextEncodingValue)
{
    const QString t = QString::fromUtf8("Grüße");
    for (const TTextEncoding &e : {TTextEncoding::Default(), TTextEncoding::UTF8(), TTextEncoding::Unicode(),
                                   TTextEncoding::BigEndianUnicode(), TTextEncoding::GetEncoding(850)})
        EXPECT_EQ(e.GetString(e.GetBytes(t)), t) << e.CodePage();
    // The explicit length 2 keeps the zero byte; without it the literal would end there, leaving
    // "a" here and nothing for big-endian.
    EXPECT_EQ(TTextEncoding::Unicode().GetBytes(QStringLiteral("a")), QByteArray("a\0", 2));
    EXPECT_EQ(TTextEncoding::BigEndianUnicode().GetBytes(QStringLiteral("a")), QByteArray("\0a", 2));
    EXPECT_EQ(TTextEncoding::UTF8().GetPreamble(), QByteArray("\xEF\xBB\xBF"));
    EXPECT_TRUE(TTextEncoding::Default().GetPreamble().isEmpty());
    EXPECT_TRUE(TTextEncoding::GetEncoding(65001) == TTextEncoding::UTF8());
    EXPECT_TRUE(TTextEncoding().IsDefault());
    EXPECT_EQ(TTextEncoding().CodePage(), 1252);
}
