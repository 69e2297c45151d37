// The network line scrambler and the shifted-text decoder. Every detail is part of the wire
// format shared with the server program.
#include "tw_scrambler.h"
#include "tw_tools.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace {

QString U(const char16_t *s)
{
    return QString::fromUtf16(s);
}

TEST(Scrambler, RulesOfTheLine)
{
    struct Case {
        QString text;
        QString key;
        QString scrambled;
    } cases[] = {
        {QStringLiteral("abc"), QStringLiteral("bd"), QStringLiteral("dcb")},         // even codes: +1, reversed
        {QStringLiteral("abc"), QStringLiteral("a"), QStringLiteral("ba`")},          // odd code: -1
        {QStringLiteral("aaaa"), QStringLiteral("ab"), QStringLiteral("b`b`")},       // the key cycles
        {QStringLiteral("ab"), QStringLiteral("bdfhXYZ"), QStringLiteral("cb")},      // only the first n key characters
        {U(u"a\u0005\u20AC\u001F\u00FF"), QStringLiteral("b"), U(u"\u00FF\u001F\u20AC\u0005b")}, // outside 32..254: moved only
        {U(u"a\U0001F600bc"), QStringLiteral("ba"), U(u"bc\U0001F600b")},             // a pair uses one key character
        {U(u"\xD800" "a"), QStringLiteral("b"), U(u"b\xD800")},                        // a lone surrogate is moved only
        {QString(), QStringLiteral("key"), QString()},
        {QStringLiteral("cmd=Test\u0005x"), QString(), QStringLiteral("cmd=Test\u0005x")}, // empty key: unchanged
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + c.key.toStdString());
        EXPECT_EQ(ScrambleText(c.text, c.key), c.scrambled);
        if (!c.text.contains(QChar(0x1F)) && !c.text.contains(QChar(0xFF))) {
            EXPECT_EQ(UnscrambleText(c.scrambled, c.key), c.text);
        }
    }
    EXPECT_EQ(UnscrambleText(QStringLiteral("dcb"), QString()), QStringLiteral("dcb"));
}

// U+00FF and U+001F are left by the scrambler but moved by the unscrambler (its range is 31..255).
TEST(Scrambler, EdgesOfTheUnscramblerRange)
{
    EXPECT_EQ(UnscrambleText(ScrambleText(U(u"\u00FF\u001F"), QStringLiteral("b")), QStringLiteral("b")),
              U(u"\u00FE\u001E"));
    EXPECT_EQ(UnscrambleText(ScrambleText(U(u"\u00FF\u001F"), QStringLiteral("a")), QStringLiteral("a")),
              U(u"\u0100\u0020"));
    // A lone low surrogate followed by a lone high one comes back as a pair in the other order,
    // and the key characters after it are one behind.
    const QString t = U(u"a\xDC00\xD800" "b");
    EXPECT_EQ(UnscrambleText(ScrambleText(t, QStringLiteral("ab")), QStringLiteral("ab")), U(u"a\xD800\xDC00" "d"));
}

TEST(Scrambler, RoundTripOfWellFormedLines)
{
    QRandomGenerator gen(42);
    const QString keys[] = {QStringLiteral("Kranich"), QStringLiteral("ServerA654321"), QStringLiteral("x"),
                            U(u"\u20AC\u00E4\U0001F600")};
    for (int round = 0; round < 400; ++round) {
        QString t;
        const int len = int(gen.bounded(0, 60));
        while (t.size() < len) {
            const quint32 kind = gen.bounded(0, 10);
            if (kind == 0) {
                t += U(u"\U0001F680"); // a whole surrogate pair
                continue;
            }
            ushort u = kind < 6 ? ushort(gen.bounded(0, 0x180)) : ushort(gen.bounded(0, 0xD800));
            if (u == 0x1F || u == 0xFF)
                continue;
            t += QChar(u);
        }
        const QString &key = keys[round % 4];
        const QString s = ScrambleText(t, key);
        ASSERT_EQ(s.size(), t.size());
        ASSERT_EQ(UnscrambleText(s, key), t) << round;
        // A line without line breaks stays one line.
        if (!t.contains(QLatin1Char('\n')) && !t.contains(QLatin1Char('\r'))) {
            ASSERT_FALSE(s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r')));
        }
    }
}

// The decoder's input: each character of T moved up by its 1-based position.
QString Shift(const QString &t)
{
    QString s = t;
    for (qsizetype p = 0; p < s.size(); ++p)
        s[p] = QChar(ushort(s.at(p).unicode() + p + 1));
    return s;
}

TEST(ShiftedText, DecodesCountAndPayload)
{
    EXPECT_EQ(DecodeShiftedText(QStringLiteral("126\\fhj")), QStringLiteral("abc"));
    struct Case {
        QString decoded;
        QString result;
    } cases[] = {
        {QStringLiteral("003Xabc"), QStringLiteral("abc")},
        {QStringLiteral("010Xgeheim"), QStringLiteral("geheim")},     // fewer when the text ends earlier
        {QStringLiteral("2Xabcdef"), QStringLiteral("cd")},           // payload from position 5 whatever the count's length
        {QStringLiteral("000Xabc"), QString()},
        {QStringLiteral("-5Xabcdef"), QString()},
        {QStringLiteral("kein Marker"), QStringLiteral("kein Marker")}, // no "X": the decoded text whole
        {U(u"003X\u00E4\u20ACz"), U(u"\u00E4\u20ACz")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeShiftedText(Shift(c.decoded)), c.result) << c.decoded.toStdString();
    EXPECT_TRUE(DecodeShiftedText(QString()).isEmpty());
    // Moving down wraps around modulo 65536.
    EXPECT_EQ(DecodeShiftedText(QString(QChar(0))), QString(QChar(0xFFFF)));
}

TEST(ShiftedText, CountThatIsNoIntegerRaises)
{
    EXPECT_THROW(DecodeShiftedText(Shift(QStringLiteral("Xabc"))), EConvertError);
    EXPECT_THROW(DecodeShiftedText(Shift(QStringLiteral("1a3Xabc"))), EConvertError);
}

} // namespace
