#include "tw_workfile.h"

#include "qlm_error.h"
#include "tw_guid.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <cerrno>
#include <vector>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
TWorkFileFaultHook &FaultHook()
{
    static TWorkFileFaultHook hook;
    return hook;
}

QByteArray Native(const QString &Name) { return QFile::encodeName(Name); }

// Splits a file name into everything before its last extension and the extension with its dot
// (only an extension in the last path component counts; a leading dot is not one).
void SplitExtension(const QString &Name, QString &Base, QString &Ext)
{
    const qsizetype slash = Name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = Name.lastIndexOf(QLatin1Char('.'));
    if (dot > slash + 1) {
        Base = Name.left(dot);
        Ext = Name.mid(dot);
    } else {
        Base = Name;
        Ext.clear();
    }
}

// The part of a work file's name before its GUID (folder and the target's name, cut to fit) and
// the extension it ends with.
void WorkNameParts(const QString &Target, QString &Stem, QString &Ext)
{
    QString base;
    SplitExtension(Target, base, Ext);
    const qsizetype slash = base.lastIndexOf(QLatin1Char('/'));
    QString name = base.mid(slash + 1);
    if (QFile::encodeName(Ext).size() > WorkNameExtBytes) {
        name += Ext;
        Ext.clear();
    }
    Stem = base.left(slash + 1) + FileNameCutToBytes(name, WorkNameBaseBytes);
}

// Holds a new work file as a live writer's (the stale-file sweep of another save leaves it alone).
// False when such a sweep took it in the moment before: its name is gone, another one is needed.
bool HoldAsLive(int fd)
{
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st {};
    return !(::fstat(fd, &st) == 0 && st.st_nlink == 0);
}
} // namespace

void SetWorkFileFaultHook(TWorkFileFaultHook Hook) { FaultHook() = std::move(Hook); }

void WorkFileFaultPoint(const char *Step, const QString &Name)
{
    if (FaultHook())
        FaultHook()(Step, Name);
}

TExclusiveDBFileStream::TExclusiveDBFileStream(const QString &FileName, int fd) : QFile(FileName), m_fd(fd) {}

TExclusiveDBFileStream::~TExclusiveDBFileStream()
{
    // QFile closes the handle it was given (AutoCloseHandle); closing releases the flock too.
    close();
}

std::unique_ptr<TExclusiveDBFileStream> TExclusiveDBFileStream::CreateNew(const QString &FileName, unsigned Mode)
{
    WorkFileFaultPoint("create", FileName);
    const int fd = ::open(Native(FileName).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(Mode));
    if (fd < 0)
        RaiseLastOSError(QStringLiteral("Erstellen: ") + FileName);
    // Marks the file as held by a live writer; a failure only weakens the stale-file sweep.
    if (!HoldAsLive(fd)) {
        ::close(fd);
        throw EOSError(ENOENT, QStringLiteral("Erstellen: ") + FileName);
    }
    std::unique_ptr<TExclusiveDBFileStream> s(new TExclusiveDBFileStream(FileName, fd));
    if (!s->open(fd, QIODevice::ReadWrite | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        const int err = errno ? errno : EIO;
        ::close(fd);
        ::unlink(Native(FileName).constData());
        throw EOSError(err, QStringLiteral("Erstellen: ") + FileName);
    }
    return s;
}

bool CanKeepGroupOf(const QString &Target, unsigned &Gid)
{
    struct stat st {};
    if (::stat(Native(Target).constData(), &st) != 0)
        return true;
    Gid = unsigned(st.st_gid);
    if (::geteuid() == 0 || st.st_gid == ::getegid())
        return true;
    const int n = ::getgroups(0, nullptr);
    if (n <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    const int got = ::getgroups(n, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[size_t(i)] == st.st_gid)
            return true;
    return false;
}

QString GroupRefusedText(const QString &Target, unsigned Gid)
{
    QString group = QString::number(Gid);
    if (const struct group *g = ::getgrgid(gid_t(Gid)))
        group = QString::fromLocal8Bit(g->gr_name);
    return QStringLiteral("Die Datei ") + QLatin1Char('"') + Target + QLatin1Char('"') + QStringLiteral(" gehört der Gruppe ") +
           QLatin1Char('"') + group + QLatin1Char('"') +
           QStringLiteral(", der Sie nicht angehören. Eine neu gespeicherte Fassung bekäme Ihre eigene Gruppe, und die "
                          "Mitglieder der Gruppe könnten die Datei dann nicht mehr öffnen. Die Datei wurde daher nicht "
                          "ersetzt.");
}

QString WorkFileNameFor(const QString &Target)
{
    QString stem, ext;
    WorkNameParts(Target, stem, ext);
    const QString guid = NewGUIDStr();
    if (guid.size() != 38)
        throw Exception(QStringLiteral("Arbeitsdateiname konnte nicht erzeugt werden."));
    return stem + QLatin1Char('.') + guid.toUpper() + QStringLiteral(".work") + ext;
}

std::unique_ptr<TExclusiveDBFileStream> CreateWorkFile(const QString &Target, QString &WorkName)
{
    WorkName.clear();
    for (int attempt = 0;; ++attempt) {
        const QString name = WorkFileNameFor(Target);
        try {
            // Its owner's alone until it is whole: the mode and the group of the file it becomes
            // come with the rename (ReplaceFileKeepMode).
            auto s = TExclusiveDBFileStream::CreateNew(name, S_IRUSR | S_IWUSR);
            WorkName = name;
            return s;
        } catch (const EOSError &e) {
            // Taken by another save's sweep in the moment it was made: a new name.
            if (e.ErrorCode() != ENOENT || attempt >= 3 || !QFileInfo(QFileInfo(name).absolutePath()).isDir())
                throw;
        }
    }
}

void FlushHandle(QFileDevice &Stream, const QString &Name)
{
    WorkFileFaultPoint("flush", Name);
    if (!Stream.flush()) {
        // Qt's own buffer could not be written: the error is the write's.
        const int err = errno ? errno : EIO;
        throw EOSError(err, QStringLiteral("Flush: ") + Name);
    }
    if (::fsync(Stream.handle()) != 0)
        RaiseLastOSError(QStringLiteral("Flush: ") + Name);
}

void ReplaceFileKeepMode(const QString &WorkFile, const QString &Target, int NewTargetMode)
{
    const QByteArray work = Native(WorkFile);
    const QByteArray target = Native(Target);
    struct stat st {};
    if (::stat(target.constData(), &st) == 0) {
        // The group first: changing it may clear the set-group-ID bit, which the mode then restores.
        struct stat ws {};
        if (::stat(work.constData(), &ws) != 0)
            RaiseLastOSError(QStringLiteral("Dateirechte lesen: ") + WorkFile);
        if (ws.st_gid != st.st_gid && ::chown(work.constData(), uid_t(-1), st.st_gid) != 0) {
            if (errno == EPERM || errno == EACCES)
                throw Exception(GroupRefusedText(Target, unsigned(st.st_gid)));
            RaiseLastOSError(QStringLiteral("Dateirechte uebernehmen: ") + WorkFile);
        }
        WorkFileFaultPoint("chmod", WorkFile);
        if (::chmod(work.constData(), st.st_mode & 07777) != 0)
            RaiseLastOSError(QStringLiteral("Dateirechte uebernehmen: ") + WorkFile);
    } else if (errno != ENOENT) {
        RaiseLastOSError(QStringLiteral("Dateirechte lesen: ") + Target);
    } else {
        // A new file: widened from the work file's 0600 only now that it is whole.
        WorkFileFaultPoint("chmod", WorkFile);
        const mode_t mode = NewTargetMode >= 0 ? mode_t(NewTargetMode & 07777) : mode_t(NewFileMode());
        if (::chmod(work.constData(), mode) != 0)
            RaiseLastOSError(QStringLiteral("Dateirechte uebernehmen: ") + WorkFile);
    }
    WorkFileFaultPoint("rename", WorkFile);
    if (::rename(work.constData(), target.constData()) != 0)
        RaiseLastOSError(QStringLiteral("Ersetzen: ") + WorkFile + QStringLiteral(" -> ") + Target);
    // The rename itself must survive a power cut: force the folder entry to the disk as well.
    // Failing that, the new file is in place all the same, and the caller says so.
    const QString dir = QFileInfo(Target).absolutePath();
    int err = 0;
    try {
        WorkFileFaultPoint("dirsync", Target);
    } catch (const EOSError &e) {
        err = e.ErrorCode() != 0 ? e.ErrorCode() : EIO;
    } catch (const Exception &) {
        err = EIO;
    }
    if (err == 0) {
        const int dfd = ::open(Native(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd < 0) {
            err = errno != 0 ? errno : EIO;
        } else {
            if (::fsync(dfd) != 0 && errno != EINVAL)
                err = errno != 0 ? errno : EIO;
            ::close(dfd);
        }
    }
    if (err != 0)
        throw EReplacedUnconfirmed(err, QStringLiteral("Flush: ") + dir);
}

int RemoveStaleWorkFiles(const QString &Target)
{
    QString stem, ext;
    WorkNameParts(QFileInfo(Target).absoluteFilePath(), stem, ext);
    const QFileInfo baseInfo(stem);
    QDir dir(baseInfo.absolutePath());
    // ".work" follows the GUID; the pending table file of a work file named without an extension
    // has ".qlmap_TMP" in its place.
    static const QRegularExpression guidWork(
        QStringLiteral("^\\.(\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\})\\.(work|qlmap_TMP$)"));
    const QString prefix = baseInfo.fileName();
    QMap<QString, QStringList> groups;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &e : entries) {
        if (!e.startsWith(prefix))
            continue;
        const auto m = guidWork.match(QStringView(e).mid(prefix.size()));
        if (m.hasMatch())
            groups[m.captured(1)].append(dir.absoluteFilePath(e));
    }
    int removed = 0;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        // Every member is opened and locked before any goes: a writer that holds one of them is
        // alive, and only files of this user that it could lock count as left behind.
        bool live = false;
        std::vector<int> held;
        for (const QString &f : it.value()) {
            struct stat st {};
            if (::lstat(Native(f).constData(), &st) != 0) {
                if (errno == ENOENT)
                    continue;
                live = true;
                break;
            }
            const int fd = S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
                               ? ::open(Native(f).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
                               : -1;
            if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                if (fd >= 0)
                    ::close(fd);
                live = true;
                break;
            }
            held.push_back(fd);
        }
        if (!live)
            for (const QString &f : it.value())
                if (::unlink(Native(f).constData()) == 0)
                    ++removed;
        for (int fd : held)
            ::close(fd);
    }
    return removed;
}
