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

#include <sys/file.h>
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

TEST(OsErrorText, CommonErrorsAreGermanAndAFullQuotaIsNotAFullDisk)
{
    const int common[] = {ENOSPC, EDQUOT, EIO, EACCES, EPERM, EROFS, ENOENT, EEXIST, EISDIR, ENOTDIR, ENAMETOOLONG,
                          EMFILE, ENFILE, EXDEV, ELOOP, EBUSY, EFBIG, ESTALE};
    for (int e : common) {
        SCOPED_TRACE(e);
        const QString text = OsErrorText(e);
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(text.contains(English(e))) << qPrintable(text);
    }
    // A quota is the user's share: the disk may have room for others. One wording per cause, in
    // the short texts and in the save's messages alike.
    EXPECT_EQ(OsErrorText(ENOSPC), QStringLiteral("Auf dem Datenträger ist kein Platz mehr frei."));
    EXPECT_EQ(OsErrorText(EDQUOT),
              QStringLiteral("Der Speicherplatz, der Ihnen auf diesem Datenträger zusteht (Quota), ist aufgebraucht."));
    for (int e : {ENOSPC, EDQUOT}) {
        EXPECT_EQ(GermanOsErrorText(e), OsErrorText(e));
        EXPECT_FALSE(GermanOsErrorText(e).contains(QStringLiteral("genügend freier Speicherplatz")));
    }
    // The program's words say the error; no number follows them.
    for (int e : common)
        EXPECT_FALSE(GermanOsErrorText(e).contains(QStringLiteral("Fehlercode"))) << qPrintable(GermanOsErrorText(e));
    // An error the program has no words for keeps the system's own text rather than none, with its
    // number, as that text is English.
    EXPECT_EQ(OsErrorText(EPROTO), English(EPROTO));
    EXPECT_EQ(GermanOsErrorText(EPROTO), English(EPROTO) + QStringLiteral(" (Fehlercode %1)").arg(EPROTO));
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

namespace {

// The temporary files beside a target while it is written.
QStringList Temporaries(const QString &Folder)
{
    return QDir(Folder).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
}

struct TScopedUmask {
    explicit TScopedUmask(mode_t Mask) : old(::umask(Mask)) {}
    ~TScopedUmask() { ::umask(old); }
    mode_t old;
};

struct TScopedSafeFileFault {
    explicit TScopedSafeFileFault(TSafeFileFaultHook Hook) { SetSafeFileFaultHook(Hook); }
    ~TScopedSafeFileFault() { SetSafeFileFaultHook(nullptr); }
};

} // namespace

// A file is its owner's alone while it is written, whatever it becomes: a descriptor opened in
// that time keeps its access, so a private file is never readable by others, not even for a
// moment. It gets its final mode only once it is whole.
TEST(SafeFile, ATemporaryFileIsPrivateUntilItIsWhole)
{
    const TScopedUmask mask(022);
    QTemporaryDir dir;
    struct Case {
        const char *name;
        int existing;   // mode of the file it replaces, -1: a new file
        int requested;  // SetFinalPermissions, -1: none
        unsigned final;
    } cases[] = {
        {"new", -1, -1, 0644},
        {"replaces 0600", 0600, -1, 0600},
        {"replaces 0664", 0664, -1, 0664},
        {"private box over 0644", 0644, 0600, 0600},
        {"new private copy", -1, 0640, 0640},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = dir.filePath(QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')));
        if (c.existing >= 0) {
            WriteBytes(name, "alt");
            ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), mode_t(c.existing)), 0);
        }
        TSafeFile f(name);
        if (c.requested >= 0)
            f.SetFinalPermissions(unsigned(c.requested));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(f.ErrorText());
        f.write(QByteArray(300000, 'x'));
        const QStringList temps = Temporaries(dir.path());
        ASSERT_EQ(temps.size(), 1);
        EXPECT_EQ(ModeOf(dir.filePath(temps.first())), mode_t(0600));
        ASSERT_TRUE(f.commit()) << qPrintable(f.ErrorText());
        EXPECT_FALSE(f.Unconfirmed());
        EXPECT_EQ(ModeOf(name), mode_t(c.final));
        EXPECT_TRUE(Temporaries(dir.path()).isEmpty());
    }
}

// The temporary file's name leaves room for any name the system allows: a name of 243 to 255
// bytes (a 250-byte export, a name of umlauts) is written, its temporary name cut, never inside a
// character.
TEST(SafeFile, ATargetNameOfUpTo255BytesIsWritten)
{
    QTemporaryDir dir;
    const QString names[] = {QString(246, QLatin1Char('a')) + QStringLiteral(".vcf"), QString(251, QLatin1Char('b')) + QStringLiteral(".csv"),
                             QString(125, QChar(0x00E4)) + QStringLiteral(".csv"), // 250 + 4 bytes: "ä" is two
                             QString::fromUtf8("\xF0\x9F\x98\x80").repeated(62) + QStringLiteral(".htm")}; // 252 bytes
    for (const QString &n : names) {
        SCOPED_TRACE(QFile::encodeName(n).size());
        ASSERT_LE(QFile::encodeName(n).size(), 255);
        const QString name = dir.filePath(n);
        TSafeFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << qPrintable(f.ErrorText());
        const QStringList temps = Temporaries(dir.path());
        ASSERT_EQ(temps.size(), 1);
        EXPECT_LE(QFile::encodeName(temps.first()).size(), 255);
        EXPECT_EQ(QFile::decodeName(QFile::encodeName(temps.first())), temps.first()) << "cut inside a character";
        f.write("Inhalt");
        ASSERT_TRUE(f.commit()) << qPrintable(f.ErrorText());
        EXPECT_EQ(ReadBytes(name), QByteArray("Inhalt"));
    }
    EXPECT_TRUE(Temporaries(dir.path()).isEmpty());
}

// What a killed writer left goes with the next write of the same target, and at the start for the
// settings folder; never a temporary file that a live writer holds, one of another user, or a file
// that only looks alike.
TEST(SafeFile, LeftBehindTemporariesGoButNeverOnesInUse)
{
    QTemporaryDir dir;
    const auto at = [&dir](const char *Name) { return dir.filePath(QString::fromUtf8(Name)); };
    WriteBytes(at("Quillmap.cfg"), "[Optionen]\n");
    WriteBytes(at("Quillmap.cfg.0123abcd.tmp"), "tot");       // left behind
    WriteBytes(at("Quillmap.cfg.89abcdef.tmp"), "lebt");      // being written (held below)
    WriteBytes(at("Quillmap.cfg.fremd000.tmp"), "andere");    // not a name of ours
    WriteBytes(at("Quillmap.cfg.0000feed.tmp.alt"), "andere");
    WriteBytes(at("QLMGRIDS.INI.00000001.tmp"), "tot");        // another target's
    WriteBytes(at("Autobackup.dat.11111111.tmp"), "fremd");    // another user's
    const bool otherUser = ::geteuid() == 0 && ::chown(QFile::encodeName(at("Autobackup.dat.11111111.tmp")).constData(), 65534, 65534) == 0;
    QFile live(at("Quillmap.cfg.89abcdef.tmp"));
    ASSERT_TRUE(live.open(QIODevice::ReadWrite));
    ASSERT_EQ(::flock(live.handle(), LOCK_EX | LOCK_NB), 0);

    TSafeFile f(at("Quillmap.cfg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Optionen]\nneu=1\n");
    ASSERT_TRUE(f.commit());
    EXPECT_FALSE(QFile::exists(at("Quillmap.cfg.0123abcd.tmp")));
    EXPECT_TRUE(QFile::exists(at("Quillmap.cfg.89abcdef.tmp")));
    EXPECT_TRUE(QFile::exists(at("QLMGRIDS.INI.00000001.tmp"))) << "only the target's own go with its write";

    // The start sweeps the whole settings folder the same way.
    EXPECT_EQ(RemoveStaleSafeFileTemporariesIn(dir.path()), otherUser ? 1 : 2);
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    left.sort();
    QStringList expected{QStringLiteral("Quillmap.cfg"), QStringLiteral("Quillmap.cfg.0000feed.tmp.alt"),
                         QStringLiteral("Quillmap.cfg.89abcdef.tmp"), QStringLiteral("Quillmap.cfg.fremd000.tmp")};
    if (otherUser)
        expected.prepend(QStringLiteral("Autobackup.dat.11111111.tmp"));
    EXPECT_EQ(left, expected);
    // Once its writer is gone, it is left behind too.
    live.close();
    EXPECT_EQ(RemoveStaleSafeFileTemporaries(at("Quillmap.cfg")), 1);
}

// A new file in place whose folder the system did not sync: written, not confirmed, and said so;
// the copy of a ".BAK" counts as made and tells why it is not sure.
TEST(SafeFile, AFolderNotSyncedAfterTheRenameLeavesTheNewFileAndSaysSo)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("export.vcf"));
    WriteBytes(name, "alt");
    const TScopedSafeFileFault fault([](const char *Step, const QString &) { return qstrcmp(Step, "dirsync") == 0 ? EIO : 0; });
    TSafeFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("neu");
    EXPECT_TRUE(f.commit());
    EXPECT_TRUE(f.Unconfirmed());
    EXPECT_EQ(f.ErrorCode(), EIO);
    EXPECT_EQ(ReadBytes(name), QByteArray("neu"));
    const QString text = UnconfirmedWriteText(name, f.ErrorCode());
    EXPECT_TRUE(text.contains(QStringLiteral("wurde geschrieben, doch das System hat nicht bestätigt"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(OsErrorText(EIO)));

    int error = 0;
    const QString bak = dir.filePath(QStringLiteral("A.BAK"));
    EXPECT_TRUE(CopyFileForceDir(name, bak, true, &error));
    EXPECT_EQ(error, EIO);
    EXPECT_EQ(ReadBytes(bak), QByteArray("neu"));
    EXPECT_TRUE(Temporaries(dir.path()).isEmpty());
}
