// The INI reader and writer: raw values, case-insensitive names, escaping of names and values that
// the line format cannot hold, order and comments kept, atomic writes and error reporting.
#include <gtest/gtest.h>

#include "qlm_error.h"
#include "tw_inifile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace {

// Tests TIniFile by laying down raw bytes, working on them through the class, and comparing either
// what a new object reads or the exact bytes left on disk. An object loads the file when it is
// constructed and keeps changes in memory until UpdateFile, or its destructor, writes them. A
// round trip therefore needs a second object made after the write; asking the first one again
// would only show its memory. ReadAll and WriteAll stay clear of the class so that its reader and
// writer cannot hide each other's mistakes.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// Replaces the whole content, so one test can lay down several files in turn at the same path. A
// failed open ends only this helper, not the test that called it.
void WriteAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// The test framework builds a new fixture object for each test, so no file is carried over. path()
// only names the file; until something writes it, TIniFile starts from a missing one.
class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("test.cfg")); }
};

} // namespace

TEST_F(IniFileTest, AwkwardNamesAndValuesSurviveARoundTripWithoutDisturbingOtherEntries)
{
    struct Case {
        QString section, key, value;
    };
    // Each name or value would break a simple line format: "=" in a key moves the split, a line
    // break starts a new line, a leading ";" or "[" looks like a comment or a header, and blanks
    // at the ends are easily trimmed. The last case leaves both section and key empty.
    const std::vector<Case> cases = {
        {"Suchfilter", "/home/eva/Adressen/Kunden.qlmap", "/K:Privat"},
        {"Suchfilter", "/home/eva/a=b/Datei.qlmap", "x=y=z"},
        {"Odd]Section", "key]with]brackets", "]"},
        {"Line\nBreak", "key\nwith\r\nbreaks", "value\nwith\r\nbreaks"},
        {"Blanks", "  padded key  ", "  padded value  "},
        {"Blanks", ";looks like a comment", "v"},
        {"Blanks", "[looks like a section]", "[x]"},
        {"Blanks", "%percent", "%qlm%marker lookalike"},
        {"Blanks", "plain", "100% raw \"quoted\", with, commas;and;semicolons"},
        {"Umlaute", "Größe", "Ärger über Öl"},
        {"", "", "empty names"},
    };
    {
        TIniFile ini(path());
        // Before and After enclose the awkward entries. If one of those spilled into its
        // neighbours, these two would show it.
        ini.WriteString("Before", "A", "1");
        for (const Case &c : cases)
            ini.WriteString(c.section, c.key, c.value);
        ini.WriteString("After", "Z", "26");
        ini.UpdateFile();
    }
    TIniFile ini(path());
    for (const Case &c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "<missing>"), c.value)
            << c.section.toStdString() << " / " << c.key.toStdString();
    EXPECT_EQ(ini.ReadString("Before", "A", ""), "1");
    EXPECT_EQ(ini.ReadString("After", "Z", ""), "26");
    EXPECT_EQ(ini.ReadSection("Blanks").size(), 5);
    // Eight sections: Before, After, the five named ones in the table, and the one with the empty
    // name.
    EXPECT_EQ(ini.ReadSections().size(), 8);
    // Plain names and values are written as they are.
    const QByteArray text = ReadAll(path());
    EXPECT_TRUE(text.contains("/home/eva/Adressen/Kunden.qlmap=/K:Privat\n"));
    EXPECT_TRUE(text.contains("plain=100% raw \"quoted\", with, commas;and;semicolons\n"));
    // The inner bracket is written as it is, so a header has to be read up to its last "]".
    // Stopping at the first would give "Odd".
    EXPECT_TRUE(text.contains("[Odd]Section]\n"));
}

TEST_F(IniFileTest, NamesMatchWithoutRegardToCaseAndUpdatesKeepTheFileAsItWas)
{
    // The file starts with a byte order mark, uses CR LF and has blanks around one "=", all of
    // which can be compared with the bytes written back below.
    WriteAll(path(), "\xEF\xBB\xBF; comment at the top\r\n"
                     "[Optionen]\r\n"
                     "LastFile=/tmp/a.qlmap\r\n"
                     "Zoom = 120\r\n"
                     "\r\n"
                     "; second comment\r\n"
                     "[Windowpos]\r\n"
                     "Main=1#2#3#4#0\r\n");
    TIniFile ini(path());
    EXPECT_EQ(ini.ReadString("OPTIONEN", "lastfile", ""), "/tmp/a.qlmap");
    EXPECT_EQ(ini.ReadString("optionen", "ZOOM", ""), " 120"); // the value is raw
    // Numbers are read past the leading blank that ReadString keeps.
    EXPECT_EQ(ini.ReadInteger("optionen", "zoom", 0), 120);
    EXPECT_EQ(ini.ReadString("Windowpos", "main", ""), "1#2#3#4#0");

    ini.WriteString("optionen", "LASTFILE", "/tmp/b.qlmap"); // replaced in place, spelling kept
    ini.WriteString("OPTIONEN", "Neu", "x");                  // appended to the section
    ini.WriteString("Drucken", "Kopien", "2");                // new section at the end
    ini.UpdateFile();

    // Lines that were not changed keep their text, even the blanks in "Zoom = 120", but the byte
    // order mark is gone and line ends are plain LF. Neu goes in before the blank line that closes
    // its section, and the new section gets a blank line ahead of it.
    EXPECT_EQ(ReadAll(path()).toStdString(), std::string("; comment at the top\n"
                                          "[Optionen]\n"
                                          "LastFile=/tmp/b.qlmap\n"
                                          "Zoom = 120\n"
                                          "Neu=x\n"
                                          "\n"
                                          "; second comment\n"
                                          "[Windowpos]\n"
                                          "Main=1#2#3#4#0\n"
                                          "\n"
                                          "[Drucken]\n"
                                          "Kopien=2\n"));
}

TEST_F(IniFileTest, NumbersAndTruthValues)
{
    WriteAll(path(), "[S]\nDec=42\nNeg=-7\nBlank= 9 \nHex=0x1F\nDollar=$10\nText=abc\nEmpty=\n"
                     "Big=99999999999\nOne=1\nZero=0\nMinus=-1\nTrue=True\n");
    TIniFile ini(path());
    // The default of -5 is not stored anywhere in the file, so getting it back proves that the
    // text was refused. $10 and 0x1F are hexadecimal, 16 and 31. Big exceeds 2147483647, the
    // largest 32-bit number, and gives the default instead of a cut-off value.
    const std::vector<std::pair<const char *, int>> ints = {
        {"Dec", 42}, {"Neg", -7}, {"Blank", 9}, {"Hex", 31}, {"Dollar", 16},
        {"Text", -5}, {"Empty", -5}, {"Big", -5}, {"Missing", -5}};
    for (const auto &[key, expected] : ints)
        EXPECT_EQ(ini.ReadInteger("S", key, -5), expected) << key;
    EXPECT_EQ(ini.ReadInt64("S", "Big", 0), 99999999999LL);
    EXPECT_TRUE(ini.ReadBool("S", "One", false));
    EXPECT_FALSE(ini.ReadBool("S", "Zero", true));
    // Any test against exactly 1 would fail here: -1 counts as true as well.
    EXPECT_TRUE(ini.ReadBool("S", "Minus", false));
    EXPECT_TRUE(ini.ReadBool("S", "True", true));   // not a number: the default
    // Asking again with the opposite default tells a fallback from a value that was really
    // understood.
    EXPECT_FALSE(ini.ReadBool("S", "True", false));

    ini.WriteBool("S", "Flag", true);
    ini.WriteInteger("S", "Count", -12);
    ini.UpdateFile();
    const QByteArray text = ReadAll(path());
    EXPECT_TRUE(text.contains("Flag=1\n"));
    EXPECT_TRUE(text.contains("Count=-12\n"));
}

TEST_F(IniFileTest, SectionOperations)
{
    WriteAll(path(), "[A]\nx=1\ny=2\n\n[B]\nz=3\n\n[a]\nw=4\n");
    TIniFile ini(path());
    EXPECT_EQ(ini.ReadString("A", "w", ""), "4"); // a repeated section is still the same section
    // Keys of both parts come back as one list in file order, although [B] stands between them.
    EXPECT_EQ(ini.ReadSection("a"), QStringList({"x", "y", "w"}));
    QStringList values;
    ini.ReadSectionValues("B", values);
    EXPECT_EQ(values, QStringList({"z=3"}));
    EXPECT_TRUE(ini.ValueExists("b", "Z"));
    EXPECT_FALSE(ini.ValueExists("b", "x"));

    // Deleting ignores case too, and y in the same section must survive it.
    ini.DeleteKey("A", "X");
    ini.EraseSection("b");
    ini.UpdateFile();
    TIniFile again(path());
    EXPECT_FALSE(again.SectionExists("B"));
    EXPECT_FALSE(again.ValueExists("A", "x"));
    EXPECT_EQ(again.ReadString("A", "y", ""), "2");
}

TEST_F(IniFileTest, NonUtf8FileIsReadAsLatin1)
{
    // A lone FC byte is not valid UTF-8; in Latin-1 it is "ü".
    WriteAll(path(), "[S]\nName=M\xFCller\n");
    EXPECT_EQ(TIniFile(path()).ReadString("S", "Name", ""), QString::fromUtf8("Müller"));
}

TEST_F(IniFileTest, RepeatedByteOrderMarksAtTheStartDoNotHideTheFirstSection)
{
    // If only one mark were skipped, the first line would still begin with a mark instead of "[",
    // and Optionen would not be recognised as a section.
    WriteAll(path(), "\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF[Optionen]\nZoom=120\n");
    {
        TIniFile ini(path());
        EXPECT_EQ(ini.ReadSections(), QStringList{QStringLiteral("Optionen")});
        EXPECT_EQ(ini.ReadString("Optionen", "Zoom", ""), "120");
        ini.WriteString("Drucken", "Kopien", "2");
        ini.UpdateFile();
    }
    const TIniFile again(path());
    EXPECT_EQ(again.ReadString("Optionen", "Zoom", ""), "120");
    EXPECT_EQ(again.ReadString("Drucken", "Kopien", ""), "2");
    // Writing drops the marks, so they cannot pile up from one save to the next.
    EXPECT_FALSE(ReadAll(path()).contains("\xEF\xBB\xBF"));
}

TEST_F(IniFileTest, WritesGoThroughATemporaryFileAndFailuresAreReported)
{
    WriteAll(path(), "[S]\nkeep=me\n");
    {
        TIniFile ini(path());
        ini.WriteString("S", "new", "value");
        ini.UpdateFile();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"test.cfg"})); // no leftovers

    // A file that cannot be written raises the operating-system error with the German context.
    TIniFile bad(dir.filePath("missing-folder/x.cfg"));
    // Opening the missing file was no error; the failure appears only when the change is to be
    // written. The change stays pending, so the destructor meets the same obstacle and must not
    // let an exception out.
    bad.WriteString("S", "k", "v");
    try {
        bad.UpdateFile();
        FAIL() << "no error";
    } catch (const EOSError &e) {
        EXPECT_TRUE(e.Message().contains("Einstellungen schreiben: ")) << e.what();
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("missing-folder/x.cfg")));

    // An unreadable settings file (a folder in its place) is an error, not an empty file.
    QDir(dir.path()).mkdir("folder.cfg");
    EXPECT_THROW(TIniFile(dir.filePath("folder.cfg")), EOSError);
}

TEST_F(IniFileTest, NothingIsWrittenWithoutAChange)
{
    WriteAll(path(), "[S]\nk = v\n");
    {
        TIniFile ini(path());
        // The stored value begins with the blank after "=", so " v" is equal to it. Writing "v"
        // would count as a change.
        ini.WriteString("S", "k", " v"); // the same raw value
        EXPECT_FALSE(ini.Modified());
    }
    EXPECT_EQ(ReadAll(path()).toStdString(), std::string("[S]\nk = v\n"));
    {
        TIniFile ini(path());
        ini.WriteString("S", "k", "w"); // written by the destructor
    }
    // A changed line is written anew as key=value, which loses the blank before "=".
    EXPECT_EQ(ReadAll(path()).toStdString(), std::string("[S]\nk=w\n"));
}

TEST_F(IniFileTest, AWriteThatFailsHalfWayLeavesThePreviousFileWhole)
{
    const QByteArray before = "[Optionen]\nLastFile=/data/Adressen.qlmap\n";
    WriteAll(path(), before);
    TIniFile ini(path());
    // 65536 characters, far beyond the 4096 bytes allowed below, so the write breaks off after
    // part of the data.
    ini.WriteString("Optionen", "Huge", QString(64 * 1024, 'x'));

    // The file system refuses everything past 4 KB, as a full disk would.
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going past the limit sends SIGXFSZ, which by default ends the process. With the signal
    // ignored the write call returns an error instead, and that can be reported.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool raised = false;
    try {
        ini.UpdateFile();
    } catch (const EOSError &) {
        raised = true;
    }
    // The limit is lifted before the checks, since it holds for every file this process writes,
    // and only then does the signal get its old handler back.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(raised);
    EXPECT_EQ(ReadAll(path()).toStdString(), before.toStdString());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"test.cfg"}));
    EXPECT_TRUE(ini.Modified()); // the change is still there to be written later
}

// Reading and writing agree on every line ending: "[Alt]" followed by CR CR LF was read as text
// but written back as a section header, so the next read moved the keys below it into another
// section. A read, a write and a read again now give the same sections, keys and values.
TEST_F(IniFileTest, EveryLineEndingSurvivesReadWriteRead)
{
    // Besides runs of CR before LF, the cases cover a key ahead of the first section, a file
    // without a final line end, a lone CR inside a value and inside a header, and lines made of CR
    // only.
    const QByteArray cases[] = {
        "[Neu]\r\nk=v\r\n[Alt]\r\r\nk=anders\r\n",
        "vorne=1\r\r\n[A]\r\nx=1\r\n",
        "[A]\r\n[B]\r\r\nx=1\r\n[C]\r\r\r\ny=2",
        "a=1\rb=2\n[A\r]\nk=\r\r\n",
        "\r\n\r\n[A]\r\r\n\r\r\nk=v\r\r\r\n",
    };
    // Flattens a file into one list, each section name in brackets followed by its key=value
    // lines, so a key that moved to another section changes the list.
    auto snapshot = [](const TIniFile &ini) {
        QStringList all;
        for (const QString &sec : ini.ReadSections()) {
            QStringList values;
            ini.ReadSectionValues(sec, values);
            all << QLatin1Char('[') + sec + QLatin1Char(']') << values;
        }
        return all;
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        WriteAll(path(), bytes);
        QStringList before;
        {
            TIniFile ini(path());
            before = snapshot(ini);
            // The added section comes last and contributes exactly two entries to the later
            // snapshot, "[Zusatz]" and "k=1".
            ini.WriteString(QStringLiteral("Zusatz"), QStringLiteral("k"), QStringLiteral("1")); // forces a write
            ini.UpdateFile();
        }
        TIniFile again(path());
        QStringList after = snapshot(again);
        // Needed before the subtraction below: with fewer than two entries the length would be
        // negative, and mid() would then return the whole list.
        ASSERT_GE(after.size(), 2);
        // Cutting off the two added entries leaves what must equal the first snapshot, in the same
        // order.
        EXPECT_EQ(after.mid(0, after.size() - 2), before);
    }
}
