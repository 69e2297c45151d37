// The version record.
#include <gtest/gtest.h>

#include "tw_tools.h"
#include "tw_version.h"

namespace {
QString rec(const QStringList &fields)
{
    return fields.join(QChar(1));
}
} // namespace

TEST(VersionRecord, Parse)
{
    TFileVersionInfo info;
    info.NetUse = "NetUse";
    info.OnlyNetUse = "OnlyNetUse";
    info.PassWordUtf8 = QStringLiteral("bleibt");
    int count = -5;

    // Exactly 7 fields (as written): NetUse/OnlyNetUse are emptied.
    ASSERT_TRUE(ParseVersionRecord(rec({"@tw-VER@", "QLM21", "100", "90", "Win32", "12", "bdf"}), info, count));
    EXPECT_EQ(info.ProgID, "QLM21");
    EXPECT_EQ(info.ProgVersion, "100");
    EXPECT_EQ(info.FileVersion, "90");
    EXPECT_EQ(info.System, "Win32");
    EXPECT_EQ(count, 12);
    EXPECT_EQ(info.Password, "bdf");
    EXPECT_TRUE(info.NetUse.isEmpty());
    EXPECT_TRUE(info.OnlyNetUse.isEmpty());
    EXPECT_EQ(info.PassWordUtf8, QStringLiteral("bleibt"));

    // 9 fields from the server program.
    ASSERT_TRUE(ParseVersionRecord(rec({"@tw-VER@", "QLM21", "100", "100", "Win32", "", "", "NetUse", "OnlyNetUse"}), info, count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(info.Password.isEmpty());
    EXPECT_EQ(info.NetUse, "NetUse");
    EXPECT_EQ(info.OnlyNetUse, "OnlyNetUse");

    // 5 fields: the count unchanged, fields 7-9 emptied.
    count = 33;
    info.Password = "x";
    ASSERT_TRUE(ParseVersionRecord(rec({"@tw-VER@", "A", "B", "C", "D"}), info, count));
    EXPECT_EQ(count, 33);
    EXPECT_EQ(info.ProgID, "A");
    EXPECT_EQ(info.System, "D");
    EXPECT_TRUE(info.Password.isEmpty());
    EXPECT_TRUE(info.NetUse.isEmpty());

    // 3 fields: fields 4 and 5 keep their values.
    ASSERT_TRUE(ParseVersionRecord(rec({"@tw-VER@", "P", "Q"}), info, count));
    EXPECT_EQ(info.ProgVersion, "Q");
    EXPECT_EQ(info.FileVersion, "C");

    // Not a version record: nothing changes.
    const TFileVersionInfo before = info;
    for (const QString &s : {rec({"@tw-VER@ ", "X"}), rec({"@TW-VER@", "X"}), QString(), QStringLiteral("Name")}) {
        EXPECT_FALSE(ParseVersionRecord(s, info, count));
        EXPECT_EQ(info.ProgID, before.ProgID);
        EXPECT_EQ(count, 33);
    }

    EXPECT_THROW(ParseVersionRecord(rec({"@tw-VER@", "QLM21", "100", "100", "Win32", "abc"}), info, count), EConvertError);
}

TEST(VersionRecord, PasswordScrambling)
{
    EXPECT_EQ(ScramblePassword("abc"), QByteArray("bdf"));
    EXPECT_EQ(UnscramblePassword("bdf"), QByteArray("abc"));
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(UnscramblePassword(ScramblePassword(all)), all); // codes past 255 wrap and come back
    EXPECT_TRUE(ScramblePassword(QByteArray()).isEmpty());

    // Written and read back through the record line (code page 1252 text).
    // 0xFF + 2 wraps to 0x01 (the record's separator), 0xFC + 14 to 0x0A (a line feed).
    const QByteArray pw("\xFE\xFFp\x81\x9D" "abcdefgh\xFC", 14);
    EXPECT_EQ(ScramblePassword(pw)[1], '\x01');
    EXPECT_EQ(ScramblePassword(pw)[13], '\x0A');
    const QString line = MakeVersionRecord(VerFileVersion, 7, pw);
    EXPECT_EQ(GetSepField(QChar(1), line, 1), QStringLiteral("@tw-VER@"));
    EXPECT_EQ(CountSepFields(QChar(1), line), 7);
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
    TFileVersionInfo info;
    int count = 0;
    ASSERT_TRUE(ParseVersionRecord(line, info, count));
    EXPECT_EQ(count, 7);
    EXPECT_EQ(UnscramblePassword(info.Password), pw);

    const QString noPw = MakeVersionRecord(VerFileVersionMobile, 0, QByteArray());
    EXPECT_EQ(noPw, rec({"@tw-VER@", "QLM21", "100", "90", "Win32", "0", ""}));
}
