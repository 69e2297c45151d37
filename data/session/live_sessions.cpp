#include "live_sessions.h"

#include "lockfile.h"

#include "session_hooks.h"
#include "tw_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 MaxRecordSize = 64 * 1024;

QByteArray native(const QString &Path)
{
    return QFile::encodeName(Path);
}

bool writeFd(int Fd, const QByteArray &Data)
{
    qsizetype done = 0;
    while (done < Data.size()) {
        const ssize_t n = ::write(Fd, Data.constData() + done, size_t(Data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

// A kernel lock on the whole record, on the open file description: it belongs to the open record
// of this process, not to any other descriptor of it, and ends with the process however it ends.
struct flock wholeRecord(short Type)
{
    struct flock fl {};
    fl.l_type = Type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    fl.l_pid = 0;
    return fl;
}

bool setRecordLock(int Fd, short Type)
{
    struct flock fl = wholeRecord(Type);
    return ::fcntl(Fd, F_OFD_SETLK, &fl) == 0;
}

// A file name from a session identifier: only its letters, digits and dashes.
QString recordFile(const QString &SessionID)
{
    QString clean;
    for (const QChar c : SessionID)
        if ((c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-'))
            clean += c;
    if (clean.isEmpty() || LiveSessionFolder().isEmpty())
        return {};
    return LiveSessionFolder() + QLatin1Char('/') + clean + QStringLiteral(".sitzung");
}

struct THeld {
    QString LockFile;
    int Fd = -1; // the open record whose kernel lock shows that this process holds the session
};

QMutex g_heldMutex;
QHash<QString, THeld> g_held; // session -> lock file and record, of this process

QString lockUser()
{
    const QString n = SessionUserName();
    return n.isEmpty() ? QStringLiteral("All Users") : n;
}

QString lockComputer()
{
    return SessionComputerName().left(255);
}

// Forces the folder entry of a rename to the disk.
void syncFolder(const QString &Folder)
{
    const int dfd = ::open(native(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
}

// Writes the record durably and keeps it open under its kernel lock: a new file, locked, written,
// forced to the disk, renamed into place, the folder forced too. The open file, -1 on failure.
int writeRecord(const QString &Path, const QByteArray &Text)
{
    const QString temp = Path + QStringLiteral(".neu");
    // A start of another program may take the new file for one a killed run left, in the moment
    // before its lock (SweepLiveSessionLeftovers): then it is made again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ::unlink(native(temp).constData());
        const int fd = ::open(native(temp).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            return -1;
        const bool locked = setRecordLock(fd, F_WRLCK);
        if (locked && writeFd(fd, Text) && ::fsync(fd) == 0 &&
            ::rename(native(temp).constData(), native(Path).constData()) == 0) {
            syncFolder(LiveSessionFolder());
            return fd;
        }
        const int error = errno;
        ::close(fd);
        ::unlink(native(temp).constData());
        if (locked && error != ENOENT)
            break;
    }
    return -1;
}

// Whether the records of this user can be looked at: the folder is there as a folder of the
// user's own. Without it nothing says which sessions the user's programs hold.
bool recordFolderKnown()
{
    struct stat st {};
    return ::lstat(native(LiveSessionFolder()).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

} // namespace

QString LiveSessionFolder()
{
    return ConfigDir.isEmpty() ? QString() : ConfigDir + QStringLiteral("/Sitzungen");
}

QList<QPair<QString, QString>> HeldLiveSessions()
{
    QMutexLocker lock(&g_heldMutex);
    QList<QPair<QString, QString>> held;
    for (auto it = g_held.cbegin(); it != g_held.cend(); ++it)
        held.append({it.value().LockFile, it.key()});
    return held;
}

void RecordLiveSession(const QString &LockFile, const QString &SessionID)
{
    if (SessionID.isEmpty())
        return;
    const QString path = recordFile(SessionID);
    int fd = -1;
    if (!path.isEmpty()) {
        // The records say which files this user has open: for this user's eyes only, and so is
        // every folder made on the way (the first command of a new user may make them all).
        ForcePrivateFolder(LiveSessionFolder());
        ::chmod(native(LiveSessionFolder()).constData(), 0700);
        const QByteArray text = "Session=" + SessionID.toUtf8() + "\nComputer=" + lockComputer().toUtf8() +
                                "\nUser=" + lockUser().toUtf8() + "\nPid=" + QByteArray::number(qint64(::getpid())) +
                                "\nLock=" + LockFile.toUtf8() + "\n";
        fd = writeRecord(path, text);
    }
    QMutexLocker lock(&g_heldMutex);
    THeld &held = g_held[SessionID];
    if (held.Fd >= 0)
        ::close(held.Fd);
    held.LockFile = LockFile;
    held.Fd = fd;
}

void ForgetLiveSession(const QString &SessionID)
{
    int fd = -1;
    {
        QMutexLocker lock(&g_heldMutex);
        const auto it = g_held.find(SessionID);
        if (it != g_held.end()) {
            fd = it->Fd;
            g_held.erase(it);
        }
    }
    // The record goes before its lock: no one sees it unlocked while this process still runs.
    const QString path = recordFile(SessionID);
    if (!path.isEmpty())
        ::unlink(native(path).constData());
    if (fd >= 0)
        ::close(fd);
}

bool IsLeftBehindLock(const QHash<QString, QString> &Values)
{
    const QString id = Values.value(QStringLiteral("sessionid"));
    if (Values.value(QStringLiteral("usedbyuser")) != lockUser())
        return false;
    const QString path = recordFile(id);
    if (path.isEmpty())
        return false;
    // Whatever the record holds (a power cut may leave it cut off or empty), its name is the
    // session's and only this user writes in the folder: the kernel lock alone decides.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Every program of this user records its session before its lock names it, and keeps the
        // record while it holds the lock. A lock naming this user on this computer with a session
        // no record knows was therefore made or rewritten by no program of the user's that runs
        // (another member of the group may rewrite a lock the group may write): it protects
        // nothing. Another computer's, or a record that cannot be asked about, may be alive.
        return errno == ENOENT && Values.value(QStringLiteral("usedonpc")) == lockComputer() && !id.trimmed().isEmpty() &&
               recordFolderKnown();
    }
    struct stat st {};
    bool gone = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) {
        // The holder keeps a write lock on its record while it runs, wherever it runs (another
        // container, another computer sharing this folder). Only a record nobody holds is stale;
        // a lock that cannot be asked about counts as held.
        struct flock fl = wholeRecord(F_WRLCK);
        gone = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type == F_UNLCK;
    }
    ::close(fd);
    return gone;
}

int SweepLiveSessionLeftovers()
{
    const QString folder = LiveSessionFolder();
    if (folder.isEmpty())
        return 0;
    const int dirFd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    int removed = 0;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*.sitzung.neu")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const QByteArray n = native(name);
        const int fd = ::openat(dirFd, n.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st {}, named {};
        // Its writer holds the lock from before its first byte until it is renamed: a file nobody
        // holds is one a run left when it was ended while writing it. Taken under the lock, and
        // only while the name still is that file.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= MaxRecordSize && setRecordLock(fd, F_WRLCK) &&
            ::fstatat(dirFd, n.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == st.st_dev &&
            named.st_ino == st.st_ino && ::unlinkat(dirFd, n.constData(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::close(dirFd);
    return removed;
}
