// Files replaced through a temporary file: a write the file system refuses keeps the old file and
// is reported with the system's error in German; the new file goes where a write through a link
// would go and keeps the mode of the file it replaces.
#include <gtest/gtest.h>

#include "qlm_error.h"
#include "test_support.h"
#include "tw_safefile.h"
#include "tw_settings.h"
#include "tw_stringlist.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using qlmtest::ReadBytes;
using qlmtest::WriteBytes;

namespace {

QString English(int Code)
{
    return QString::fromLocal8Bit(std::strerror(Code));
}

// Runs Write while the file system refuses every byte past Limit, as a full disk would.
void WithFileSizeLimit(rlim_t Limit, const std::function<void()> &Write)
{
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = Limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Write();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
}

mode_t ModeOf(const QString &Path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(Path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

} // namespace

TEST(OsErrorText, CommonErrorsAreGermanAndAFullQuotaIsAFullDisk)
{
    const int common[] = {ENOSPC, EDQUOT, EIO, EACCES, EPERM, EROFS, ENOENT, EEXIST, EISDIR, ENOTDIR, ENAMETOOLONG,
                          EMFILE, ENFILE, EXDEV, ELOOP, EBUSY, EFBIG, ESTALE};
    for (int e : common) {
        SCOPED_TRACE(e);
        const QString text = OsErrorText(e);
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.contains(English(e))) << qPrintable(text);
    }
    EXPECT_EQ(OsErrorText(EDQUOT), OsErrorText(ENOSPC));
    EXPECT_EQ(OsErrorText(ENOSPC), QStringLiteral("Auf dem Datenträger ist kein Platz mehr frei."));
    // An error the program has no words for keeps the system's own text rather than none.
    EXPECT_EQ(OsErrorText(EPROTO), English(EPROTO));
    // The operating-system exception and the save's message use the same texts.
    const EOSError e(EIO, QStringLiteral("\nSchreiben: x"));
    EXPECT_TRUE(e.Message().contains(OsErrorText(EIO))) << e.what();
    EXPECT_FALSE(e.Message().contains(English(EIO))) << e.what();
    EXPECT_FALSE(GermanOsErrorText(EXDEV).contains(English(EXDEV)));
}

// Small writes are gathered before they reach the file: the refusal comes only when the content is
// put in place, and must still keep the old file (the backup index and the ".BAK" are written so).
TEST(SafeFile, AWriteRefusedAtTheEndKeepsTheOldFileAndSaysWhy)
{
    QTemporaryDir dir;
    const QString index = dir.filePath(QStringLiteral("Autobackup.dat"));
    const QByteArray oldIndex = "/b/Montag/A.qlmap=/d/A.qlmap\n";
    WriteBytes(index, oldIndex);
    TStringList lines;
    for (int i = 0; i < 200; ++i)
        lines.Add(QStringLiteral("/b/Montag/Datei%1.qlmap=/d/Datei%1.qlmap").arg(i));
    QString message;
    WithFileSizeLimit(4096, [&] {
        try {
            lines.SaveToFile(index);
        } catch (const EOSError &e) {
            EXPECT_EQ(e.ErrorCode(), EFBIG);
            message = e.Message();
        }
    });
    EXPECT_EQ(ReadBytes(index), oldIndex);
    EXPECT_TRUE(message.contains(OsErrorText(EFBIG))) << qPrintable(message);
    EXPECT_FALSE(message.contains(English(EFBIG))) << qPrintable(message);

    const QString source = dir.filePath(QStringLiteral("A.qlmap"));
    const QString bak = dir.filePath(QStringLiteral("A.BAK"));
    WriteBytes(source, QByteArray(6000, 'n'));
    WriteBytes(bak, "die ältere Sicherungskopie");
    int error = 0;
    WithFileSizeLimit(4096, [&] { EXPECT_FALSE(CopyFileForceDir(source, bak, true, &error)); });
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(ReadBytes(bak), QByteArray("die ältere Sicherungskopie"));

    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("A.BAK"), QStringLiteral("A.qlmap"), QStringLiteral("Autobackup.dat")}));
}

TEST(SafeFile, ReplacesTheFileALinkNamesAsTheKernelResolvesIt)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    ASSERT_TRUE(QDir().mkpath(d + QStringLiteral("R/data")));
    ASSERT_TRUE(QDir().mkpath(d + QStringLiteral("R/sub")));
    ASSERT_TRUE(QDir().mkpath(d + QStringLiteral("data")));
    WriteBytes(d + QStringLiteral("R/data/adr.txt"), "alt");
    WriteBytes(d + QStringLiteral("data/adr.txt"), "fremd");
    // ".." in a link target counts from the folder the link lies in, not from the folder link
    // that the name went through.
    ASSERT_EQ(::symlink("../data/adr.txt", QFile::encodeName(d + QStringLiteral("R/sub/adr.txt")).constData()), 0);
    ASSERT_EQ(::symlink("R/sub", QFile::encodeName(d + QStringLiteral("L")).constData()), 0);
    // A dangling link names the new file it will be.
    ASSERT_EQ(::symlink("R/data/neu.txt", QFile::encodeName(d + QStringLiteral("neu.txt")).constData()), 0);

    for (const auto &[name, real] : {std::pair{QStringLiteral("L/adr.txt"), QStringLiteral("R/data/adr.txt")},
                                     std::pair{QStringLiteral("neu.txt"), QStringLiteral("R/data/neu.txt")}}) {
        SCOPED_TRACE(name.toStdString());
        TSafeFile f(d + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(f.ErrorText());
        EXPECT_EQ(f.FinalFileName(), QFileInfo(dir.path()).canonicalFilePath() + QLatin1Char('/') + real);
        f.write("neu");
        ASSERT_TRUE(f.commit()) << qPrintable(f.ErrorText());
        EXPECT_EQ(ReadBytes(d + real), QByteArray("neu"));
        EXPECT_TRUE(QFileInfo(d + name).isSymLink());
    }
    EXPECT_EQ(ReadBytes(d + QStringLiteral("data/adr.txt")), QByteArray("fremd"));
    EXPECT_EQ(QDir(d + QStringLiteral("R/data")).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("adr.txt"), QStringLiteral("neu.txt")}));
}

TEST(SafeFile, KeepsTheModeOfTheFileItReplacesAndCancelsWithoutATrace)
{
    QTemporaryDir dir;
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664)}) {
        SCOPED_TRACE(mode);
        const QString name = dir.filePath(QStringLiteral("f.txt"));
        WriteBytes(name, "alt");
        ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), mode), 0);
        TSafeFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("neu");
        ASSERT_TRUE(f.commit());
        EXPECT_EQ(ModeOf(name), mode);
    }
    // A write given up leaves the file and its folder as they were.
    {
        TSafeFile f(dir.filePath(QStringLiteral("f.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("verworfen");
        f.cancelWriting();
    }
    {
        TSafeFile f(dir.filePath(QStringLiteral("g.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("nie gespeichert");
    }
    EXPECT_EQ(ReadBytes(dir.filePath(QStringLiteral("f.txt"))), QByteArray("neu"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("f.txt")}));
    // A folder in the target's place is refused before anything is written.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ordner")));
    TSafeFile folder(dir.filePath(QStringLiteral("ordner")));
    EXPECT_FALSE(folder.open(QIODevice::WriteOnly));
    EXPECT_EQ(folder.ErrorCode(), EISDIR);
}
