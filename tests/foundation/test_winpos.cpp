// Window positions in the settings file, with injected monitors.
#include <gtest/gtest.h>

#include "tw_inifile.h"
#include "tw_settings.h"
#include "tw_winpos.h"

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

namespace {

// Each test gets its own temporary folder and the same two injected monitors, so the expected
// numbers do not depend on the real desktop.
class WinPosTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString ini;
    TMonitorProvider previous;
    void SetUp() override
    {
        ini = dir.filePath("Quillmap.cfg");
        // Primary 1920x1080 with a 40-pixel panel at the bottom; a second monitor to its right.
        previous = SetMonitorProvider([] {
            return QList<TMonitorInfo>{{QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040), true},
                                       {QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024), false}};
        });
    }
    void TearDown() override { SetMonitorProvider(previous); }
    void WriteEntry(const QString &section, const QString &key, const QString &value)
    {
        TIniFile f(ini);
        f.WriteString(section, key, value);
        // Written out here, because the load functions get only the path and read the entry from
        // the file.
        f.UpdateFile();
    }
};

} // namespace

TEST_F(WinPosTest, SavedPositionComesBack)
{
    QWidget a;
    a.setGeometry(110, 120, 300, 200);
    SaveWindowPos(&a, ini, "Adr-Edit");
    // The fields are left, top, width, height and state, where 0 is normal, 1 minimised and 2
    // maximised.
    EXPECT_EQ(TIniFile(ini).ReadString("Windowpos", "Adr-Edit", ""), "110#120#300#200#0");

    QWidget b;
    b.setGeometry(0, 0, 50, 50);
    // The key was saved as "Adr-Edit", so this also holds the lookup to ignoring case.
    EXPECT_TRUE(LoadWindowPos(&b, ini, "adr-edit", true));
    EXPECT_EQ(b.pos(), QPoint(110, 120));
    EXPECT_EQ(b.size(), QSize(300, 200));

    QWidget c;
    c.setGeometry(1, 2, 33, 44);
    EXPECT_FALSE(LoadWindowPos(&c, ini, "Main", true)); // no entry: unchanged
    EXPECT_EQ(c.geometry(), QRect(1, 2, 33, 44));

    QWidget d;
    d.setWindowState(Qt::WindowMaximized);
    SaveWindowPos(&d, ini, "Max");
    EXPECT_TRUE(TIniFile(ini).ReadString("Windowpos", "Max", "").endsWith("#2"));

    // A settings file that cannot be written (its folder is a file here, as a full disk fails
    // every write) raises nothing: windows store their place as they close.
    QFile notAFolder(dir.filePath("kein-ordner"));
    ASSERT_TRUE(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    EXPECT_NO_THROW(SaveWindowPos(&a, dir.filePath("kein-ordner/Quillmap.cfg"), "Adr-Edit"));
}

TEST_F(WinPosTest, OversizedAndUndersizedEntriesAndTheStoredState)
{
    WriteEntry("Windowpos", "Main", "10#20#5000#50#2");
    QWidget w;
    EXPECT_TRUE(LoadWindowPos(&w, ini, "Main", true));
    EXPECT_EQ(w.pos(), QPoint(10, 20));
    // Both values are 200 less than the primary monitor's 1920 x 1080. The height of 50 is too
    // small and is replaced by this large default, not raised to a minimum.
    EXPECT_EQ(w.size(), QSize(1720, 880));
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);

    QWidget keep;
    // With the last argument false the stored state 2 is ignored, but the call still returns true
    // because the entry exists.
    EXPECT_TRUE(LoadWindowPos(&keep, ini, "Main", false));
    EXPECT_FALSE(keep.windowState() & Qt::WindowMaximized);

    WriteEntry("Windowpos", "Junk", "abc");
    QWidget j;
    // True means that an entry was found, not that it could be read: "abc" yields the default
    // place and size.
    EXPECT_TRUE(LoadWindowPos(&j, ini, "Junk", true));
    EXPECT_EQ(j.pos(), QPoint(100, 100));
    EXPECT_EQ(j.size(), QSize(640, 480));
    EXPECT_EQ(j.windowState(), Qt::WindowNoState);

    WriteEntry("Windowpos", "Min", "5#6#700#500#1");
    QWidget m;
    EXPECT_TRUE(LoadWindowPos(&m, ini, "Min", true));
    EXPECT_TRUE(m.windowState() & Qt::WindowMinimized);
}

TEST_F(WinPosTest, PerScreenEntriesAreFittedToTheMonitor)
{
    EXPECT_EQ(ScreenWinPosSection(), "1920x1080:" + GetComputerNameStr() + ":WinPos");
    // These entries hold left, top, right and bottom, not width and height: 100^50^900^650 is 800
    // x 600. The states differ too: 3 is maximised here, while 1 and 2 are not. In the third case
    // a width of 2000 is cut to the second monitor's 1280 and the left edge moves to 1920; in the
    // last, 1800 becomes 1720 so that 200 pixels end at 1920.
    struct Case {
        const char *entry;
        QRect expected;
        bool maximised;
    } cases[] = {
        {"100^50^900^650^1", QRect(100, 50, 800, 600), false},
        {"2000^100^2600^500^3", QRect(2000, 100, 600, 400), true},       // second monitor
        {"3000^100^5000^400^1", QRect(1920, 100, 1280, 300), false},     // beyond the desktop
        {"-3000^-3000^-2500^-2600^1", QRect(0, 1, 500, 400), false},     // on no monitor
        {"10^10^20^20^1", QRect(10, 10, 100, 60), false},                // minimum size
        {"100^1000^500^1400^1", QRect(100, 0, 400, 1040), false},        // below the bottom
        {"1800^900^2000^1000^2", QRect(1720, 900, 200, 100), false},     // pulled back inside the work area
    };
    for (const Case &c : cases) {
        WriteEntry(ScreenWinPosSection(), "Main", c.entry);
        QWidget w;
        // The widget starts maximised, so the cases expecting false prove that loading clears the
        // state.
        w.setWindowState(Qt::WindowMaximized);
        EXPECT_TRUE(LoadWindowPosForScreen(&w, ini, "Main")) << c.entry;
        EXPECT_EQ(QRect(w.pos(), w.size()), c.expected) << c.entry;
        EXPECT_EQ(bool(w.windowState() & Qt::WindowMaximized), c.maximised) << c.entry;
    }

    WriteEntry(ScreenWinPosSection(), "Main", "1^2^x^4^1");
    QWidget unchanged;
    unchanged.setGeometry(7, 8, 9, 10);
    // One field that is not a number leaves the whole geometry alone, unlike the "#" entries,
    // which fall back to defaults. The result is still true; only a missing key gives false.
    EXPECT_TRUE(LoadWindowPosForScreen(&unchanged, ini, "Main"));
    EXPECT_EQ(unchanged.geometry(), QRect(7, 8, 9, 10));
    EXPECT_FALSE(LoadWindowPosForScreen(&unchanged, ini, "Other"));

    QWidget big;
    big.setMinimumSize(300, 200);
    WriteEntry(ScreenWinPosSection(), "Big", "10^10^20^20^1");
    EXPECT_TRUE(LoadWindowPosForScreen(&big, ini, "Big"));
    // The widget's own minimum size wins over the 100 x 60 that the same entry gave above.
    EXPECT_EQ(big.size(), QSize(300, 200));
}
