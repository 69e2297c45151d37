// Safe saving through a work file: names, rights, failures at every step, and the sweep of work
// files that a killed writer left behind.
#include "qlm_error.h"
#include "tw_workfile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>

namespace {
QByteArray ReadAll(const QString &Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteFile(const QString &Name, const QByteArray &Data)
{
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(Data), Data.size());
}

// One complete save of Data over Target through a work file, as every writer of the storage
// layer does it; the work file is deleted when a step fails.
void SaveThroughWorkFile(const QString &Target, const QByteArray &Data)
{
    QString work;
    try {
        auto s = CreateWorkFile(Target, work);
        if (s->write(Data) != Data.size())
            throw Exception(QStringLiteral("write"));
        FlushHandle(*s, work);
        s.reset();
        ReplaceFileKeepMode(work, Target);
    } catch (...) {
        if (!work.isEmpty())
            QFile::remove(work);
        throw;
    }
}

struct FaultHookGuard {
    explicit FaultHookGuard(TWorkFileFaultHook h) { SetWorkFileFaultHook(std::move(h)); }
    ~FaultHookGuard() { SetWorkFileFaultHook({}); }
};
} // namespace

TEST(WorkFile, NameKeepsFolderAndExtension)
{
    const QString a = WorkFileNameFor(QStringLiteral("/d/x.y/Adressen.qlmap_TMP"));
    EXPECT_TRUE(a.startsWith(QStringLiteral("/d/x.y/Adressen.{")));
    EXPECT_TRUE(a.endsWith(QStringLiteral("}.work.qlmap_TMP")));
    EXPECT_EQ(a.size(), QStringLiteral("/d/x.y/Adressen.").size() + 38 + 5 + 10);
    EXPECT_EQ(a.mid(16, 38), a.mid(16, 38).toUpper());

    const QString b = WorkFileNameFor(QStringLiteral("/d/x.y/Adressen"));
    EXPECT_TRUE(b.startsWith(QStringLiteral("/d/x.y/Adressen.{")));
    EXPECT_TRUE(b.endsWith(QStringLiteral("}.work")));
    EXPECT_NE(WorkFileNameFor(QStringLiteral("/d/a.qlmap")), WorkFileNameFor(QStringLiteral("/d/a.qlmap")));
}

TEST(WorkFile, CreateIsExclusiveAndReportsTheContext)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("a.bin"));
    WriteFile(name, "old");
    try {
        TExclusiveDBFileStream::CreateNew(name);
        FAIL() << "an existing file was opened";
    } catch (const EOSError &e) {
        EXPECT_EQ(e.ErrorCode(), EEXIST);
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("Erstellen: ") + name));
    }
    EXPECT_EQ(ReadAll(name), QByteArray("old"));

    QString work;
    EXPECT_THROW(CreateWorkFile(dir.filePath(QStringLiteral("missing/a.qlmap")), work), EOSError);
    EXPECT_TRUE(work.isEmpty()); // the name is given only after the creation succeeded
}

// A work file is its owner's alone while it is written (a descriptor opened meanwhile keeps its
// access) and gets the rights of the file it replaces, or of a new file, only with the rename.
TEST(WorkFile, AWorkFileIsPrivateUntilItTakesTheTargetsPlace)
{
    const mode_t oldMask = ::umask(022);
    QTemporaryDir dir;
    struct Case {
        const char *target;
        int existing;      // -1: a new target
        int newTargetMode; // ReplaceFileKeepMode's mode for a new target
        unsigned final;
    } cases[] = {
        {"a.qlmap", 0640, -1, 0640}, // the target's rights
        {"b.qlmap", 0600, -1, 0600},
        {"c.qlmap", -1, -1, 0644},   // a new file: 0666 less the creation mask
        {"d.qlmap_TMP", -1, 0600, 0600}, // a part of a container: stays private
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target);
        const QString target = dir.filePath(QString::fromLatin1(c.target));
        if (c.existing >= 0) {
            WriteFile(target, "old");
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), mode_t(c.existing)), 0);
        }
        QString work;
        auto s = CreateWorkFile(target, work);
        struct stat st {};
        ASSERT_EQ(::fstat(s->Handle(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        s->write("new");
        FlushHandle(*s, work);
        s.reset();
        ReplaceFileKeepMode(work, target, c.newTargetMode);
        EXPECT_EQ(ReadAll(target), QByteArray("new"));
        ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.final);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);
    ::umask(oldMask);
}

// However long the target's name, its work file, the pending table file beside a container's
// work file and that file's own work file stay within 255 bytes a name, cut never inside a
// character, and a save through them works.
TEST(WorkFile, NamesFitTheSystemsLimitForATargetOfAnyLength)
{
    QTemporaryDir dir;
    const QString names[] = {QString(244, QLatin1Char('x')) + QStringLiteral(".qlmap"),                       // 250 bytes
                             QString(122, QChar(0x00F6)) + QStringLiteral(".qlmap"),                          // 250 bytes
                             QStringLiteral("Adressen.") + QString(240, QLatin1Char('e')),                   // a long extension
                             QStringLiteral("kurz.qlmap")};
    for (const QString &n : names) {
        SCOPED_TRACE(QFile::encodeName(n).size());
        const QString target = dir.filePath(n);
        const QString work = WorkFileNameFor(target);
        QString pending = work;
        const qsizetype dot = pending.lastIndexOf(QLatin1Char('.'));
        pending = pending.left(dot) + QStringLiteral(".qlmap_TMP");
        const QString nested = WorkFileNameFor(pending);
        for (const QString &w : {work, pending, nested}) {
            const QString last = QFileInfo(w).fileName();
            EXPECT_LE(QFile::encodeName(last).size(), 255) << qPrintable(last);
            EXPECT_EQ(QFile::decodeName(QFile::encodeName(last)), last);
        }
        if (n.size() < 20)
            EXPECT_EQ(QFileInfo(work).fileName().left(5), QStringLiteral("kurz.")); // short names stay whole
        SaveThroughWorkFile(target, "Inhalt");
        EXPECT_EQ(ReadAll(target), QByteArray("Inhalt"));
        // A killed writer's work file of such a target is found by the next save's sweep.
        WriteFile(WorkFileNameFor(target), "tot");
        EXPECT_EQ(RemoveStaleWorkFiles(target), 1);
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4);
}

// The folder entry of the rename not confirmed: the new file is in place, and the caller is told
// exactly that (not that the save failed).
TEST(WorkFile, AFolderNotSyncedAfterTheRenameSaysTheFileIsInPlace)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("a.qlmap"));
    WriteFile(target, "old");
    FaultHookGuard guard([](const char *step, const QString &) {
        if (qstrcmp(step, "dirsync") == 0)
            throw EOSError(EIO, QStringLiteral("Flush: "));
    });
    try {
        SaveThroughWorkFile(target, "new");
        ADD_FAILURE() << "not told";
    } catch (const EReplacedUnconfirmed &e) {
        EXPECT_EQ(e.ErrorCode(), EIO);
    }
    EXPECT_EQ(ReadAll(target), QByteArray("new"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.qlmap")});
}

// A failure at any step of the path leaves the old target byte for byte and no work file; the
// error carries the step's German context.
TEST(WorkFile, AFailureAtAnyStepLeavesTheOldTarget)
{
    struct Case {
        const char *step;
        const char *context;
    };
    const Case cases[] = {{"create", "Erstellen: "}, {"flush", "Flush: "},
                          {"chmod", "Dateirechte uebernehmen: "}, {"rename", "Ersetzen: "}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("a.qlmap"));
        WriteFile(target, "old content");
        FaultHookGuard guard([&](const char *step, const QString &name) {
            if (qstrcmp(step, c.step) == 0)
                throw EOSError(EIO, QString::fromLatin1(c.context) + name);
        });
        try {
            SaveThroughWorkFile(target, "new content");
            ADD_FAILURE() << "no error";
        } catch (const EOSError &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.context))) << qPrintable(e.Message());
        }
        EXPECT_EQ(ReadAll(target), QByteArray("old content"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.qlmap")});
    }
}

TEST(WorkFile, RealSystemErrorsCarryTheirContext)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("sub/a.qlmap"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    WriteFile(target, "old");
    // A target that is a folder cannot be replaced by a file.
    const QString folderTarget = dir.filePath(QStringLiteral("folder.qlmap"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.qlmap")));
    QString work;
    auto s = CreateWorkFile(folderTarget, work);
    s->write("x");
    FlushHandle(*s, work);
    s.reset();
    try {
        ReplaceFileKeepMode(work, folderTarget);
        FAIL() << "a folder was replaced";
    } catch (const EOSError &e) {
        EXPECT_EQ(e.ErrorCode(), EISDIR);
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("Ersetzen: ") + work + QStringLiteral(" -> ") + folderTarget));
    }
    EXPECT_TRUE(QFileInfo(work).isFile()); // the caller deletes it
    QFile::remove(work);

    // The status of a target that cannot be reached is reported as such.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath(QStringLiteral("sub"))).constData(), 0), 0);
    if (::access(QFile::encodeName(target).constData(), F_OK) != 0) { // not running as root
        try {
            ReplaceFileKeepMode(dir.filePath(QStringLiteral("nowork")), target);
            ADD_FAILURE() << "no error";
        } catch (const EOSError &e) {
            EXPECT_EQ(e.ErrorCode(), EACCES);
            EXPECT_TRUE(e.Message().endsWith(QStringLiteral("Dateirechte lesen: ") + target));
        }
    }
    ::chmod(QFile::encodeName(dir.filePath(QStringLiteral("sub"))).constData(), 0700);
}

TEST(WorkFile, StaleWorkFilesAreSweptButLiveOnesKept)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("a.qlmap"));
    WriteFile(target, "old");
    // Left behind by a dead writer: a container work file and the pending file nested in it.
    const QString deadWork = WorkFileNameFor(target);
    WriteFile(deadWork, "dead");
    QString deadPending = deadWork;
    deadPending.replace(QStringLiteral(".qlmap"), QStringLiteral(".qlmap_TMP"));
    WriteFile(deadPending, "dead pending");
    const QString deadNested = WorkFileNameFor(deadPending);
    WriteFile(deadNested, "dead nested");
    // A live writer's work file and its pending file.
    QString liveWork;
    auto live = CreateWorkFile(target, liveWork);
    QString livePending = liveWork;
    livePending.replace(QStringLiteral(".qlmap"), QStringLiteral(".qlmap_TMP"));
    WriteFile(livePending, "live pending");
    // Files that only look alike stay.
    WriteFile(dir.filePath(QStringLiteral("a.backup.work.qlmap")), "x");
    WriteFile(dir.filePath(QStringLiteral("ab.{00000000-0000-0000-0000-000000000000}.work.qlmap")), "x");

    EXPECT_EQ(RemoveStaleWorkFiles(target), 3);
    EXPECT_FALSE(QFile::exists(deadWork));
    EXPECT_FALSE(QFile::exists(deadPending));
    EXPECT_FALSE(QFile::exists(deadNested));
    EXPECT_TRUE(QFile::exists(liveWork));
    EXPECT_TRUE(QFile::exists(livePending));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 5);
    live.reset();
    EXPECT_EQ(RemoveStaleWorkFiles(target), 2);
    EXPECT_EQ(ReadAll(target), QByteArray("old"));
}

namespace {
// What the kernel makes of a name, as coreutils' readlink -f says it (the last part may be missing).
QString KernelResolved(const QString &Name, const QString &Folder)
{
    QProcess p;
    p.setWorkingDirectory(Folder);
    p.start(QStringLiteral("readlink"), {QStringLiteral("-f"), QStringLiteral("--"), Name});
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return QStringLiteral("<readlink failed>");
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}
} // namespace

// Every shape of link a save or an open may meet resolves to the file the kernel opens: a link
// whose target is relative counts from the link's real folder, so ".." after a folder reached
// through a folder link leads where the kernel goes, not where the spelled path would.
TEST(WorkFile, NamesResolveAsTheKernelResolvesThem)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString d = QFileInfo(tmp.path()).canonicalFilePath();
    const auto at = [&d](const QString &Name) { return d + QLatin1Char('/') + Name; };
    ASSERT_TRUE(QDir().mkpath(at("R/data")) && QDir().mkpath(at("R/sub")) && QDir().mkpath(at("data")));
    WriteFile(at("R/data/adr.qlmap"), "drei");
    WriteFile(at("data/adr.qlmap"), "fuenf");
    WriteFile(at("plain.qlmap"), "x");
    ASSERT_TRUE(QFile::link(QStringLiteral("../data/adr.qlmap"), at("R/sub/adr.qlmap")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../data/neu.qlmap"), at("R/sub/neu.qlmap")));
    ASSERT_TRUE(QFile::link(at("R/sub"), at("L")));
    ASSERT_TRUE(QFile::link(at("R/data/adr.qlmap"), at("absolut.qlmap")));
    ASSERT_TRUE(QFile::link(QStringLiteral("R/data/adr.qlmap"), at("relativ.qlmap")));
    ASSERT_TRUE(QFile::link(QStringLiteral("absolut.qlmap"), at("kette.qlmap")));
    ASSERT_TRUE(QFile::link(QStringLiteral("R/data/fehlt.qlmap"), at("haengt.qlmap")));
    ASSERT_TRUE(QFile::link(QStringLiteral("haengt.qlmap"), at("kette-haengt.qlmap")));

    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(d));
    const struct {
        const char *name;
        const char *expected; // below d
    } cases[] = {
        {"plain.qlmap", "plain.qlmap"},                     // a file, by a relative name
        {"neu.qlmap", "neu.qlmap"},                         // a new file
        {"absolut.qlmap", "R/data/adr.qlmap"},              // link with an absolute target
        {"relativ.qlmap", "R/data/adr.qlmap"},              // link with a relative target
        {"kette.qlmap", "R/data/adr.qlmap"},                // a link to a link
        {"L/adr.qlmap", "R/data/adr.qlmap"},                // ".." in a link reached through a folder link
        {"L/../data/adr.qlmap", "R/data/adr.qlmap"},        // ".." in the name after a folder link
        {"L/neu.qlmap", "R/data/neu.qlmap"},                // a dangling link there: a new file
        {"haengt.qlmap", "R/data/fehlt.qlmap"},             // a dangling link for a new file
        {"kette-haengt.qlmap", "R/data/fehlt.qlmap"},       // a link to a dangling link
    };
    for (const auto &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolvedFilePath(name).toStdString(), KernelResolved(name, d).toStdString());
        EXPECT_EQ(ResolvedFilePath(at(name)).toStdString(), at(QString::fromUtf8(c.expected)).toStdString());
    }
    // The name a lock remembers keeps its last part, a link included, with its folder walked as
    // the kernel walks it.
    EXPECT_EQ(AbsoluteFilePath(QStringLiteral("L/adr.qlmap")), at("L/adr.qlmap"));
    EXPECT_EQ(AbsoluteFilePath(QStringLiteral("L/../data/adr.qlmap")), at("R/data/adr.qlmap"));
    // A loop of links ends at the link itself instead of running on.
    ASSERT_TRUE(QFile::link(QStringLiteral("schleife-b"), at("schleife-a")));
    ASSERT_TRUE(QFile::link(QStringLiteral("schleife-a"), at("schleife-b")));
    EXPECT_EQ(ResolvedFilePath(at("schleife-a")), at("schleife-a"));
    QDir::setCurrent(saved);
}
