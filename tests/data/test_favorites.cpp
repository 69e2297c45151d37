// Favourite entries and the file "FavFiles.dat".
#include "adr_dataunit.h"
#include "favorites.h"
#include "options.h"
#include "program_init.h"
#include "tw_settings.h"
#include "tw_tools.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString Line(std::initializer_list<const char *> fields)
{
    QStringList l;
    for (const char *f : fields)
        l << QString::fromUtf8(f);
    return l.join(SepKeyValue);
}

TEST(Favorites, KeysMatchWholeFields)
{
    // A path that contains "netmode=true" and "name=" stays a local entry with its own path.
    const QString local = Line({"name=/daten/netmode=true/xname=a.qlmap", "netmode=false"});
    EXPECT_FALSE(FavIsNet(local));
    EXPECT_EQ(FavValue(local, QStringLiteral("name")), QStringLiteral("/daten/netmode=true/xname=a.qlmap"));
    EXPECT_EQ(FavFileNamePart(local), QStringLiteral("xname=a.qlmap"));
    EXPECT_EQ(FavFolderPart(local), QStringLiteral("/daten/netmode=true/"));
    EXPECT_TRUE(FavValue(local, QStringLiteral("server")).isEmpty());
    // "server" does not match the field "myserver=...".
    EXPECT_TRUE(FavValue(Line({"name=x", "myserver=a"}), QStringLiteral("server")).isEmpty());
}

TEST(Favorites, EntriesAreBuiltInTheirKeyOrder)
{
    EXPECT_EQ(NewLocalFavorite(QStringLiteral("/a/b.qlmap")), Line({"name=/a/b.qlmap", "netmode=false"}));
    TNetFavorite f;
    f.Name = QStringLiteral("Firma.qlmap");
    f.Server = QStringLiteral("srv");
    f.NeedPassw = true;
    f.UsePolling = true;
    const QString net = BuildNetFavorite(f);
    EXPECT_EQ(net, Line({"name=Firma.qlmap", "server=srv", "needpassw=-1", "hidestartdlg=0", "usepolling=-1",
                         "netmode=true", "showinfav=0"}));
    const TNetFavorite back = ParseNetFavorite(net);
    EXPECT_EQ(back.Name, f.Name);
    EXPECT_EQ(back.Server, f.Server);
    EXPECT_TRUE(back.NeedPassw);
    EXPECT_FALSE(back.HideStartDlg);
    EXPECT_TRUE(back.UsePolling);
    EXPECT_FALSE(back.ShowInFav);

    // A server entry made outside the program without its truth keys reads them as false.
    const TNetFavorite bare = ParseNetFavorite(Line({"name=x", "netmode=true", "needpassw=vielleicht"}));
    EXPECT_FALSE(bare.NeedPassw || bare.HideStartDlg || bare.UsePolling || bare.ShowInFav);

    // Editing a local entry replaces "name" in place and appends "showinfav" when missing.
    QString e = NewLocalFavorite(QStringLiteral("/alt.qlmap"));
    EditLocalFavoriteEntry(e, QStringLiteral("/neu.qlmap"), true);
    EXPECT_EQ(e, Line({"name=/neu.qlmap", "netmode=false", "showinfav=-1"}));
    EditLocalFavoriteEntry(e, QStringLiteral("/neu.qlmap"), false);
    EXPECT_EQ(e, Line({"name=/neu.qlmap", "netmode=false", "showinfav=0"}));
}

TEST(Favorites, ShowInBarAndControlCharacters)
{
    const std::pair<const char *, bool> bar[] = {{"showinfav=-1", true}, {"showinfav=1", true}, {"showinfav=0", false},
                                                 {"showinfav=ja", false}, {"netmode=false", false}};
    for (const auto &[field, shown] : bar)
        EXPECT_EQ(FavShowInBar(Line({"name=x", field})), shown) << field;
    EXPECT_TRUE(FavTextAllowed(QStringLiteral("/home/ä ö/x#1.qlmap")));
    for (const char *bad : {"/a\nb.qlmap", "a\rb", "a\x05" "b", "srv\t1"})
        EXPECT_FALSE(FavTextAllowed(QString::fromUtf8(bad))) << bad;
}

TEST(Favorites, FileWithAndWithoutByteOrderMark)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("FavFiles.dat"));
    const QByteArray body = Line({"name=/a.qlmap", "showinfav=-1"}).toUtf8() + "\r\n" +
                            QByteArray("netmode=true\n") + // no "name": left out
                            Line({"name=Firma.qlmap", "netmode=true"}).toUtf8() + "\n";
    for (const QByteArray &bom : {QByteArray(), QByteArray("\xEF\xBB\xBF")}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bom + body);
        f.close();
        QStringList entries;
        QString error;
        ASSERT_TRUE(ReadFavoritesFile(file, entries, error));
        EXPECT_EQ(entries, (QStringList{Line({"name=/a.qlmap", "showinfav=-1"}), Line({"name=Firma.qlmap", "netmode=true"})}));
    }
    // Written with a byte-order mark, one line per entry, and read back the same.
    QString error;
    const QStringList entries = {Line({"name=/ü.qlmap", "netmode=false"})};
    ASSERT_TRUE(WriteFavoritesFile(file, entries, error));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF") + entries[0].toUtf8() + "\n");
    // A folder that does not exist: a German message, nothing written.
    EXPECT_FALSE(WriteFavoritesFile(dir.filePath(QStringLiteral("fehlt/FavFiles.dat")), entries, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("Die Favoritenliste konnte nicht gespeichert werden:")));
}

class FavoritesStartTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InitDataUnit();
    }
    void TearDown() override
    {
        QFile::remove(FavoritesFileName());
        SettingsLists.FavoritesList.Clear();
        SettingsLists.FavoritesFileUnreadable = false;
        Options().OptFileheaderList.clear();
    }
};

TEST_F(FavoritesStartTest, OlderListIsMigratedAndAFileTheStartCouldNotReadIsNeverOverwritten)
{
    QFile::remove(FavoritesFileName());
    Options().OptFileheaderList = QStringLiteral("/a.qlmap#/b.qlmap");
    LoadFavoritesAtStart();
    ASSERT_EQ(SettingsLists.FavoritesList.Count(), 2);
    EXPECT_EQ(SettingsLists.FavoritesList[1], Line({"name=/b.qlmap", "showinfav=-1"}));
    EXPECT_TRUE(QFile::exists(FavoritesFileName()));

    // A file the start could not read is never written over (the start sets the mark when
    // reading fails; as root every file reads, so the mark is set here directly).
    SettingsLists.FavoritesFileUnreadable = true;
    SettingsLists.FavoritesList.Add(NewLocalFavorite(QStringLiteral("/c.qlmap")));
    QString error;
    EXPECT_FALSE(SaveFavoritesList(error));
    EXPECT_TRUE(error.contains(QStringLiteral("nicht überschrieben")));
    QFile f(FavoritesFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(f.readAll().contains("/c.qlmap"));
    // A readable file clears the mark.
    LoadFavoritesAtStart();
    EXPECT_FALSE(SettingsLists.FavoritesFileUnreadable);
    EXPECT_EQ(SettingsLists.FavoritesList.Count(), 2);
}

} // namespace
