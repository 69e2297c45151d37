// The start of the data layer, its folders and its two file operations.
#include "test_adr_support.h"

#include "adr_session.h"
#include "qlm_error.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace adrtest;

namespace {

class DataUnitTest : public DataTest {};

void writeFile(const QString &path, const QByteArray &content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST_F(DataUnitTest, FoldersAndListsAfterTheStart)
{
    const QString home = QDir::cleanPath(qlmtest::homeDir());
    EXPECT_EQ(ConfigDir, home + QStringLiteral("/.config/Quillmap"));
    EXPECT_EQ(CfgFileName, ConfigDir + QStringLiteral("/Quillmap.cfg"));
    EXPECT_EQ(IniFileName, CfgFileName);
    EXPECT_EQ(SettingsDir, ConfigDir);
    EXPECT_EQ(DataDir, DocumentsDir);
    EXPECT_EQ(SettingsLists.FieldPrefsIniFile, ConfigDir + QStringLiteral("/DBFLDSPREF.INI"));
    EXPECT_TRUE(QFileInfo(ConfigDir).isDir());
    EXPECT_TRUE(QFileInfo(DataDir).isDir());

    ASSERT_EQ(FieldList.Count(), 59);
    EXPECT_EQ(FieldList[0], QStringLiteral("NAME"));
    EXPECT_EQ(FieldList[14], QStringLiteral("ANREDE"));
    EXPECT_EQ(FieldList[39], QStringLiteral("EMAIL"));
    EXPECT_EQ(FieldList[58], QStringLiteral("TABELLE3"));
    EXPECT_GE(Session().AdrList.Capacity(), 50000);
    EXPECT_GE(Session().ViewList.Capacity(), 50000);
    EXPECT_TRUE(Session().ViewList.Sorted());
    EXPECT_TRUE(Session().MailDomainList.Sorted());
    EXPECT_EQ(FormatSettings.ShortDateFormat, QStringLiteral("dd.mm.yyyy"));
    EXPECT_EQ(FormatSettings.ShortTimeFormat, QStringLiteral("hh:mm"));

    // A second start does nothing.
    Session().SortField1 = QStringLiteral("Ort");
    InitDataUnit();
    EXPECT_EQ(Session().SortField1, QStringLiteral("Ort"));
    EXPECT_TRUE(DataUnitStarted());
}

TEST_F(DataUnitTest, EndAndRestart)
{
    Session().AdrList.Add(NewAdr(1, QStringLiteral("A")));
    Session().ImportAdrList.append(NewAdr(2, QStringLiteral("B")));
    SettingsLists.VornamenList.Add(QStringLiteral("W Eva"));
    DoneDataUnit();
    EXPECT_FALSE(DataUnitStarted());
    EXPECT_EQ(Session().AdrList.Count(), 0);
    EXPECT_TRUE(Session().ImportAdrList.isEmpty());
    EXPECT_EQ(SettingsLists.VornamenList.Count(), 0);
    EXPECT_EQ(FieldList.Count(), 0);
    InitDataUnit();
    EXPECT_TRUE(DataUnitStarted());
    EXPECT_EQ(FieldList.Count(), 59);
    EXPECT_EQ(Session().SortKeyField1, QStringLiteral("NAME"));
}

TEST_F(DataUnitTest, MoveFileSafeCreatesTheTargetFolderAndReplaces)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString src = dir.filePath(QStringLiteral("a.qlmap"));
    const QString dst = dir.filePath(QStringLiteral("neu/tief/b.qlmap"));
    writeFile(src, "inhalt");
    MoveFileSafe(src, dst);
    EXPECT_FALSE(QFile::exists(src));
    EXPECT_EQ(readFile(dst), QByteArray("inhalt"));

    writeFile(src, "neuer inhalt");
    MoveFileSafe(src, dst);
    EXPECT_EQ(readFile(dst), QByteArray("neuer inhalt"));
    EXPECT_FALSE(QFile::exists(src));
}

TEST_F(DataUnitTest, MoveFileSafeAcrossVolumes)
{
    QTemporaryDir here;
    QTemporaryDir there(QStringLiteral("/dev/shm/qlmtest-XXXXXX"));
    if (!there.isValid())
        GTEST_SKIP() << "no second volume";
    struct stat a {}, b {};
    ASSERT_EQ(::stat(QFile::encodeName(here.path()).constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(there.path()).constData(), &b), 0);
    if (a.st_dev == b.st_dev)
        GTEST_SKIP() << "the temporary folders share one volume";

    const QString src = here.filePath(QStringLiteral("a.qlmap"));
    writeFile(src, "quelle");
    const QString existing = there.filePath(QStringLiteral("b.qlmap"));
    writeFile(existing, "ziel");
    // Across volumes the rename fails and the copy refuses to overwrite: the source stays.
    EXPECT_THROW(MoveFileSafe(src, existing), EOSError);
    EXPECT_EQ(readFile(src), QByteArray("quelle"));
    EXPECT_EQ(readFile(existing), QByteArray("ziel"));

    const QString fresh = there.filePath(QStringLiteral("sub/c.qlmap"));
    MoveFileSafe(src, fresh);
    EXPECT_FALSE(QFile::exists(src));
    EXPECT_EQ(readFile(fresh), QByteArray("quelle"));
}

TEST_F(DataUnitTest, MoveFileSafeReportsAFailedCopy)
{
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("a.qlmap"));
    writeFile(src, "quelle");
    // A folder with content as target: the rename fails, and so does the copy.
    const QString blocked = dir.filePath(QStringLiteral("ziel"));
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inhalt")));
    EXPECT_THROW(MoveFileSafe(src, blocked), EOSError);
    EXPECT_EQ(readFile(src), QByteArray("quelle"));
    EXPECT_THROW(MoveFileSafe(dir.filePath(QStringLiteral("fehlt")), dir.filePath(QStringLiteral("x"))), EOSError);
}

TEST_F(DataUnitTest, FileSizes)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("leer"));
    writeFile(empty, QByteArray());
    EXPECT_EQ(GetFileSizeOf(empty), 0);
    EXPECT_EQ(GetFileSizeOf(dir.filePath(QStringLiteral("fehlt"))), -1);
    EXPECT_EQ(GetFileSizeOf(QString()), -1);
    const QString small = dir.filePath(QStringLiteral("klein"));
    writeFile(small, QByteArray(1234, 'x'));
    EXPECT_EQ(GetFileSizeOf(small), 1234);
    EXPECT_EQ(GetFileSizeOf(dir.path()), 0);

    // A file above 4 GiB (sparse): the whole size, not its low 32 bits.
    const QString big = dir.filePath(QStringLiteral("gross"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        if (!f.resize(qint64(5) << 30))
            GTEST_SKIP() << "no sparse files here";
    }
    EXPECT_EQ(GetFileSizeOf(big), qint64(5) << 30);
}
