// The option key table: defaults on an empty settings file, read and write through the same
// table, and the side effects of single keys.
#include "options.h"

#include "adr_lists.h"
#include "adr_session.h"
#include "netcom.h"
#include "session_hooks.h"
#include "test_adr_support.h"
#include "tw_inifile.h"
#include "tw_settings.h"

#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the option key table against a settings file in a temporary folder. Rows of the table point
// at program-wide globals and at members of the shared TOptions, so SetUp and TearDown both reset
// them; otherwise one test's values would decide the outcome of the next. The usual course of a
// test is to alter the globals through the table, read the settings file with ReadAllOptions, and
// compare each row's text.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        adrtest::StartDataLayer();
        ASSERT_TRUE(dir.isValid());
        savedDataDir = DataDir;
        ResetOptionGlobals();
    }
    void TearDown() override
    {
        ResetOptionGlobals();
        // Restored after the reset, so the folder saved in SetUp is what remains.
        DataDir = savedDataDir;
        // KeySideEffects switches the sorting of this shared list off through the Liste_Sortieren
        // key; later tests need it on again.
        Session().ViewList.SetSorted(true);
    }
    // Only builds the path. No file exists there until a test writes one, so a test that merely
    // reads sees empty settings.
    QString iniPath() const { return dir.path() + QStringLiteral("/Quillmap.cfg"); }

    QTemporaryDir dir;
    QString savedDataDir;
};

// Two rows with the same key would compete for one entry in the file, and two rows with the same
// global would overwrite each other on reading, with the later row winning.
TEST_F(OptionsTest, TableHasEachKeyAndEachGlobalOnce)
{
    QSet<QString> keys, globals;
    for (const TOptionKey &r : OptionKeys()) {
        // The key is lowered and the section is not, because key names ignore letter case:
        // Loadfile and loadfile count as the same key here.
        const QString k = r.Section + QLatin1Char('/') + r.Key.toLower();
        EXPECT_FALSE(keys.contains(k)) << qPrintable(k);
        keys.insert(k);
        if (!r.GlobalName.isEmpty()) {
            EXPECT_FALSE(globals.contains(r.GlobalName)) << qPrintable(r.GlobalName);
            globals.insert(r.GlobalName);
            // A row that names a global must also point at one; monostate is reserved for rows
            // without a global.
            EXPECT_FALSE(std::holds_alternative<std::monostate>(r.Global)) << qPrintable(r.GlobalName);
        }
        // The kind of the value matches the kind of the key.
        if (std::holds_alternative<bool *>(r.Global) || std::holds_alternative<bool TOptions::*>(r.Global)) {
            // A row reaches its variable either by a plain pointer or by a pointer to a member of
            // TOptions, so each kind has two forms to test.
            EXPECT_EQ(r.Kind, TOptKind::Bool) << qPrintable(k);
        } else if (std::holds_alternative<int *>(r.Global) || std::holds_alternative<int TOptions::*>(r.Global)) {
            EXPECT_EQ(r.Kind, TOptKind::Int) << qPrintable(k);
        } else if (std::holds_alternative<QString *>(r.Global) || std::holds_alternative<QString TOptions::*>(r.Global)) {
            EXPECT_EQ(r.Kind, TOptKind::Text) << qPrintable(k);
        }
    }
}

TEST_F(OptionsTest, ResetGivesTheStartDefaultOfEveryRow)
{
    // The options are reset as one value (TOptions()); its member defaults and the table's start
    // defaults must say the same, or a reset and a read of an empty settings file would differ.
    for (const TOptionKey &r : OptionKeys())
        if (!r.GlobalName.isEmpty() && r.GlobalName != QLatin1String("DataDir"))
            SetOptionFromText(r, r.Kind == TOptKind::Text ? QStringLiteral("anders") : QStringLiteral("777"));
    ResetOptionGlobals();
    for (const TOptionKey &r : OptionKeys()) {
        if (r.GlobalName.isEmpty() || r.GlobalName == QLatin1String("DataDir"))
            continue;
        // A row with a DefaultFn has no fixed default text, so after a plain reset its value is
        // expected to be empty; the other rows must show their Default.
        EXPECT_EQ(OptionValueText(r), r.DefaultFn ? QString() : r.Default) << qPrintable(r.GlobalName);
    }
}

TEST_F(OptionsTest, EmptySettingsFileGivesEveryDefault)
{
    // A data folder that exists is kept; every other global takes the default of its row.
    DataDir = dir.path();
    QHash<QString, QString> expected;
    // Collected with DataDir already set and before the next loop alters the globals, so a default
    // that depends on either is the one valid at program start.
    for (const TOptionKey &r : OptionKeys()) {
        if (r.ReadAtStart && !r.GlobalName.isEmpty())
            expected[r.GlobalName] = OptionDefaultText(r);
    }
    // Change every global first, so that a row that forgets to read cannot pass.
    for (const TOptionKey &r : OptionKeys())
        if (!r.GlobalName.isEmpty() && r.GlobalName != QLatin1String("DataDir") && !r.KeepCurrent)
            SetOptionFromText(r, r.Kind == TOptKind::Bool ? (OptionDefaultText(r) == QLatin1String("1") ? QStringLiteral("0")
                                                                                                      : QStringLiteral("1"))
                                                          : QStringLiteral("12345"));
    // Nothing has been written to this path, so no key is found and each row read at start has to
    // fall back to its default.
    const TIniFile ini(iniPath());
    ReadAllOptions(ini);
    for (const TOptionKey &r : OptionKeys()) {
        if (r.ReadAtStart && !r.GlobalName.isEmpty()) {
            EXPECT_EQ(OptionValueText(r), expected[r.GlobalName]) << qPrintable(r.GlobalName);
        }
    }

    // The defaults the program relies on, spelled out.
    EXPECT_EQ(Options().OptTextverarbeitung, QStringLiteral("8.0 / Office 97"));
    EXPECT_EQ(Options().OptAdressSelColor, 15780518);
    EXPECT_EQ(Options().OptHighEditColor, 65535);
    EXPECT_EQ(Options().OptStartLoadFile, QStringLiteral("#LastFile#"));
    EXPECT_EQ(Session().ServerSendPort, 6265);
    EXPECT_EQ(Options().OptFontname, QStringLiteral("Arial"));
    EXPECT_EQ(Options().OptFontSize, 9);
    EXPECT_EQ(Options().OptErinnerungsTage, 10);
    EXPECT_TRUE(Options().OptShowTips);
    EXPECT_FALSE(Options().OptErinnerung);
    EXPECT_EQ(Options().OptLastSearchField, QStringLiteral("Alle Felder"));
    EXPECT_EQ(Options().OptGridSettingsE, DefaultGridSettings());
    EXPECT_EQ(DataDir, dir.path());
    // The last file name is built from the data folder, so it follows the folder set at the top of
    // the test.
    EXPECT_EQ(Session().LastFileName, dir.path() + QStringLiteral("/qlm20.qlmap"));
    // "unchanged" keys keep the value the program started with.
    EXPECT_TRUE(Options().OptSevenDaysBackup);
    EXPECT_EQ(Options().OptPrintFontname, QStringLiteral("Helvetica Neue"));
    EXPECT_EQ(Options().OptPrintFontSize, 14);
}

// The layout is one text split by #: a leading 55, then widths, positions and flags, each a
// comma-separated list. That makes four parts for three groups.
TEST_F(OptionsTest, DefaultGridLayoutHasItsThreeGroups)
{
    const QStringList groups = DefaultGridSettings().split(QLatin1Char('#'));
    ASSERT_EQ(groups.size(), 4);
    EXPECT_EQ(groups[0], QStringLiteral("55"));
    const QStringList widths = groups[1].split(QLatin1Char(','));
    // The widths are fewer than the 55 positions and flags, so code that walks the columns cannot
    // use one count for all three lists.
    EXPECT_EQ(widths.size(), 49);
    EXPECT_EQ(widths.mid(0, 3), (QStringList{"53", "30", "102"}));
    EXPECT_EQ(widths.last(), QStringLiteral("105"));
    const QStringList pos = groups[2].split(QLatin1Char(','));
    ASSERT_EQ(pos.size(), 55);
    EXPECT_EQ(pos.mid(0, 3), (QStringList{"13", "4", "0"}));
    // The order is rearranged at the front, where index 16 holds 5; the entries checked at 17 and
    // 54 hold their own index.
    EXPECT_EQ(pos[16], QStringLiteral("5"));
    EXPECT_EQ(pos[17], QStringLiteral("17"));
    EXPECT_EQ(pos[54], QStringLiteral("54"));
    // Counting the entries equal to 1 and finding 55 means that at least 55 flags are set.
    EXPECT_EQ(groups[3].split(QLatin1Char(',')).count(QStringLiteral("1")), 55);
}

// Sets a value that differs from the default in each row read at start, writes it, resets
// everything and reads the file again. A row whose writing and reading use different keys or
// conversions fails here.
TEST_F(OptionsTest, WrittenValuesReadBackThroughTheSameTable)
{
    // An existing folder, so that reading keeps it instead of replacing it with the fallback.
    DataDir = dir.path();
    QHash<QString, QString> written;
    {
        TIniFile ini(iniPath());
        int n = 0;
        for (const TOptionKey &r : OptionKeys()) {
            if (r.GlobalName.isEmpty() || r.GlobalName == QLatin1String("DataDir") || !r.ReadAtStart)
                continue;
            // Numbers the rows that are written, which makes integers and texts unique: the third
            // row gets 1003 or "wert 3". Two rows that swapped their entries would be noticed. A
            // boolean can only take the opposite of its default.
            ++n;
            QString v = r.Kind == TOptKind::Bool ? (OptionDefaultText(r) == QLatin1String("1") ? QStringLiteral("0")
                                                                                               : QStringLiteral("1"))
                        : r.Kind == TOptKind::Int ? QString::number(1000 + n)
                                                  : QStringLiteral("wert %1").arg(n);
            SetOptionFromText(r, v);
            WriteOptionKey(ini, r);
            written[r.GlobalName] = v;
        }
        // The inner block ends the writing object's life after the update, so the reader below
        // opens a finished file.
        ini.UpdateFile();
    }
    // Without this reset the globals would still hold the written values, and the test would pass
    // even if nothing were read.
    ResetOptionGlobals();
    const TIniFile ini(iniPath());
    ReadAllOptions(ini);
    for (const TOptionKey &r : OptionKeys()) {
        if (written.contains(r.GlobalName)) {
            EXPECT_EQ(OptionValueText(r), written[r.GlobalName]) << qPrintable(r.GlobalName);
        }
    }
}

TEST_F(OptionsTest, KeySideEffects)
{
    {
        TIniFile ini(iniPath());
        ini.WriteString(QStringLiteral("Start"), QStringLiteral("Loadfile"), QStringLiteral("Nofile##"));
        // Mixed case on purpose: reading this key lowers the whole path, as the expected
        // /apps/kalender shows.
        ini.WriteString(QStringLiteral("Options"), QStringLiteral("Termin-Programm"), QStringLiteral("/Apps/Kalender"));
        // The effect lies outside the options: reading this key changes the Sorted state of the
        // session's ViewList.
        ini.WriteBool(QStringLiteral("Options"), QStringLiteral("Liste_Sortieren"), false);
        // One key feeds two places, the option and the session's NetUsePolling, and both are
        // checked below.
        ini.WriteBool(QStringLiteral("Optionen"), QStringLiteral("UsePolling"), true);
        // This subfolder is never created. A data folder that does not exist is replaced by the
        // one below DocumentsDir, and LastFileName must follow the replacement.
        ini.WriteString(QStringLiteral("Options"), QStringLiteral("Datenverzeichnis"), dir.path() + QStringLiteral("/weg"));
        // "Optionen" and "Options" are two sections.
        ini.WriteString(QStringLiteral("Options"), QStringLiteral("Textverarbeitung"), QStringLiteral("falsch"));
        ini.UpdateFile();
    }
    const TIniFile ini(iniPath());
    ReadAllOptions(ini);
    EXPECT_EQ(Options().OptStartLoadFile, QStringLiteral("Nofile##")); // key names ignore letter case
    EXPECT_EQ(Options().OptCalendarProgram, QStringLiteral("/apps/kalender"));
    EXPECT_FALSE(Session().ViewList.Sorted());
    EXPECT_TRUE(Options().OptUsePolling);
    EXPECT_TRUE(Session().NetUsePolling);
    EXPECT_EQ(DataDir, DocumentsDir + QStringLiteral("/tarnowick/Quillmap"));
    EXPECT_EQ(Session().LastFileName, DataDir + QStringLiteral("/qlm20.qlmap"));
    // The value written under Options has no effect and the default stays, because this key is
    // looked up in the other section.
    EXPECT_EQ(Options().OptTextverarbeitung, QStringLiteral("8.0 / Office 97"));
}

TEST_F(OptionsTest, LookUpsByKeyAndByGlobal)
{
    // FindOptionKey returns a pointer to the row, or nullptr if section and key do not occur
    // together, so a result must be tested before use.
    const TOptionKey *r = FindOptionKey(QStringLiteral("Start"), QStringLiteral("loadfile"));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GlobalName, QStringLiteral("OptStartLoadFile"));
    EXPECT_EQ(FindOptionKey(QStringLiteral("Options"), QStringLiteral("ShowTips")), nullptr);
    Options().OptInvoiceProgramPath = QStringLiteral("/opt/tallybrook");
    EXPECT_EQ(OptionText(QStringLiteral("OptInvoiceProgramPath")), QStringLiteral("/opt/tallybrook"));
    // An unknown global gives an empty text, which a caller cannot tell from an option that is set
    // to empty.
    EXPECT_EQ(OptionText(QStringLiteral("OptGibtEsNicht")), QString());
    // Keys without a global are in the table for the options dialog, with their defaults.
    const TOptionKey *start = FindOptionKey(QStringLiteral("Optionen"), QStringLiteral("Programmstart"));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(OptionDefaultText(*start), QStringLiteral("1"));
}

} // namespace
