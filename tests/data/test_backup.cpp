// Automatic backups: weekday and hour folders with German names, one copy per day, the index of
// source files, and the listing of backups.
#include "adr_session.h"
#include "backup_restore.h"
#include "test_save_support.h"

#include <QLocale>

using namespace sessiontest;

namespace {

class BackupTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        TSessionHooks h = SessionHooks();
        h.Now = [this] { return now; };
        SessionHooks() = h;
        QDir().mkpath(Path("a"));
        QDir().mkpath(Path("b"));
        WriteBytes(Path("a/Adressen.qlmap"), "A1");
        WriteBytes(Path("b/Adressen.qlmap"), "B1");
    }
    QString Index() const { return QString::fromUtf8(ReadBytes(backupDir + QStringLiteral("/Autobackup.dat"))); }
    QDateTime now{QDate(2026, 3, 9), QTime(14, 20)}; // a Monday
};

TEST_F(BackupTest, WeekdayAndHourFoldersHaveGermanNamesWhateverTheLocale)
{
    QLocale::setDefault(QLocale(QLocale::English));
    Options().OptTwentyfourHourBackup = true;
    MakeAutoBackup(Path("a/Adressen.qlmap"));
    QLocale::setDefault(QLocale::system());
    EXPECT_EQ(ReadBytes(backupDir + QStringLiteral("/Montag/Adressen.qlmap")), QByteArray("A1"));
    EXPECT_EQ(ReadBytes(backupDir + QStringLiteral("/Montag/1400-Uhr/Adressen.qlmap")), QByteArray("A1"));
    EXPECT_TRUE(Index().contains(backupDir + QStringLiteral("/Montag/Adressen.qlmap=") + Path("a/Adressen.qlmap")));
    const QStringList days = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(GermanWeekdayName(QDate(2026, 3, 9).addDays(i)), days[i]);
}

TEST_F(BackupTest, OneCopyPerDayOfTheMonth)
{
    MakeAutoBackup(Path("a/Adressen.qlmap"));
    const QString copy = backupDir + QStringLiteral("/Montag/Adressen.qlmap");
    auto stamp = [&](const QDateTime &When) {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(When, QFileDevice::FileModificationTime));
    };
    stamp(now); // the copy was made "today"
    WriteBytes(Path("a/Adressen.qlmap"), "A2");
    MakeAutoBackup(Path("a/Adressen.qlmap")); // the same day: not refreshed
    EXPECT_EQ(ReadBytes(copy), QByteArray("A1"));
    // Four weeks later on the same day of the month (1 February -> 1 March): not refreshed either.
    stamp(QDateTime(QDate(2026, 2, 1), QTime(9, 0)));
    now = QDateTime(QDate(2027, 3, 1), QTime(9, 0)); // a Monday
    MakeAutoBackup(Path("a/Adressen.qlmap"));
    EXPECT_EQ(ReadBytes(copy), QByteArray("A1"));
    now = QDateTime(QDate(2026, 3, 16), QTime(9, 0)); // one week later
    MakeAutoBackup(Path("a/Adressen.qlmap"));
    EXPECT_EQ(ReadBytes(copy), QByteArray("A2"));
}

TEST_F(BackupTest, FilesOfTheSameNameFromTwoFoldersKeepTheirCopies)
{
    MakeAutoBackup(Path("a/Adressen.qlmap"));
    MakeAutoBackup(Path("b/Adressen.qlmap"));
    QString prefix = Path("b");
    prefix.remove(QLatin1Char('/'));
    const QString second = backupDir + QStringLiteral("/Montag/") + prefix + QStringLiteral("-Adressen.qlmap");
    EXPECT_EQ(ReadBytes(backupDir + QStringLiteral("/Montag/Adressen.qlmap")), QByteArray("A1"));
    EXPECT_EQ(ReadBytes(second), QByteArray("B1"));
    EXPECT_TRUE(Index().contains(second + QLatin1Char('=') + Path("b/Adressen.qlmap")));
    // Network mode or a missing file: nothing, not even the index.
    QFile::remove(backupDir + QStringLiteral("/Autobackup.dat"));
    Session().NetworkMode = true;
    MakeAutoBackup(Path("a/Adressen.qlmap"));
    Session().NetworkMode = false;
    MakeAutoBackup(Path("fehlt.qlmap"));
    EXPECT_FALSE(QFile::exists(backupDir + QStringLiteral("/Autobackup.dat")));
    // Both options off: the index is still written.
    Options().OptSevenDaysBackup = false;
    MakeAutoBackup(Path("a/Adressen.qlmap"));
    EXPECT_TRUE(QFile::exists(backupDir + QStringLiteral("/Autobackup.dat")));
}

TEST_F(BackupTest, NamesWithLineBreaksAndEqualSignsKeepOneIndexLineEach)
{
    // The index tells the two same-named files apart; a name that broke its line would lose
    // that, and the second file's copy would overwrite the first one's.
    const QString name = QStringLiteral("Zeile\nzwei=drei\r.qlmap");
    WriteBytes(Path("a/") + name, "A1");
    WriteBytes(Path("b/") + name, "B1");
    MakeAutoBackup(Path("a/") + name);
    MakeAutoBackup(Path("b/") + name);
    MakeAutoBackup(Path("a/") + name);
    QString prefix = Path("b");
    prefix.remove(QLatin1Char('/'));
    EXPECT_EQ(ReadBytes(backupDir + QStringLiteral("/Montag/") + name), QByteArray("A1"));
    EXPECT_EQ(ReadBytes(backupDir + QStringLiteral("/Montag/") + prefix + QLatin1Char('-') + name), QByteArray("B1"));
    QStringList lines = Index().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << Index().toStdString();
    for (QString line : lines) {
        line.remove(QChar(0xFEFF));
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        ASSERT_GT(eq, 0);
        EXPECT_TRUE(QFile::exists(UnescapeBackupIndexPath(line.left(eq)))) << line.toStdString();
        EXPECT_EQ(QFileInfo(UnescapeBackupIndexPath(line.mid(eq + 1))).fileName(), name);
    }
    // The restore dialog finds the other folder's copy through the index.
    const QList<TBackupCopy> copies = FindBackupCopies(Path("a/") + name, backupDir);
    QStringList found;
    for (const TBackupCopy &c : copies)
        found << c.Path();
    EXPECT_TRUE(found.contains(backupDir + QStringLiteral("/Montag/") + prefix + QLatin1Char('-') + name)) << found.join(' ').toStdString();
}

TEST_F(BackupTest, ListingFindsCopiesInHourFoldersAndSkipsDotFolders)
{
    Options().OptTwentyfourHourBackup = true;
    MakeAutoBackup(Path("a/Adressen.qlmap"));
    QDir().mkpath(backupDir + QStringLiteral("/.versteckt"));
    WriteBytes(backupDir + QStringLiteral("/.versteckt/X.qlmap"), "x");
    TStringList list;
    ListBackupFiles(backupDir + QStringLiteral("/*.qlmap"), true, list);
    QStringList items = list.ToStringList();
    items.sort();
    EXPECT_EQ(items, QStringList({backupDir + QStringLiteral("/Montag/1400-Uhr/Adressen.qlmap"),
                                  backupDir + QStringLiteral("/Montag/Adressen.qlmap")}));
    ASSERT_EQ(list.Count(), 2);
    const auto *info = static_cast<const TFileInfo *>(list.Objects(0));
    EXPECT_EQ(info->SrcFile, QStringLiteral("Adressen.qlmap"));
    EXPECT_EQ(info->FileType, QStringLiteral("qlm"));
    EXPECT_EQ(info->srcSize, 2);
    FreeListObjects(list);
    TStringList none;
    ListBackupFiles(backupDir + QStringLiteral("/*.xyz"), true, none);
    EXPECT_EQ(none.Count(), 0);
}

// Loading a file makes its backup.
TEST_F(BackupTest, LoadingMakesTheBackup)
{
    MakeFile(QStringLiteral("L.qlmap"), 2);
    ASSERT_TRUE(Open(QStringLiteral("L.qlmap")));
    EXPECT_EQ(ReadBytes(backupDir + QStringLiteral("/Montag/L.qlmap")), ReadBytes(Path("L.qlmap")));
}

} // namespace
