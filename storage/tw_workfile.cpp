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
    (void)::flock(fd, LOCK_EX | LOCK_NB);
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
    QString base, ext;
    SplitExtension(Target, base, ext);
    const QString guid = NewGUIDStr();
    if (guid.size() != 38)
        throw Exception(QStringLiteral("Arbeitsdateiname konnte nicht erzeugt werden."));
    return base + QLatin1Char('.') + guid.toUpper() + QStringLiteral(".work") + ext;
}

std::unique_ptr<TExclusiveDBFileStream> CreateWorkFile(const QString &Target, QString &WorkName)
{
    WorkName.clear();
    const QString name = WorkFileNameFor(Target);
    struct stat st {};
    const bool exists = ::stat(Native(Target).constData(), &st) == 0;
    const unsigned mode = exists ? ((st.st_mode & 0777) | 0600) : 0666;
    auto s = TExclusiveDBFileStream::CreateNew(name, mode);
    WorkName = name;
    // The work file takes the group of the file it replaces from the start; where the system
    // refuses that, it is the owner's alone until the rename says no (ReplaceFileKeepMode).
    struct stat ws {};
    if (exists && ::fstat(s->Handle(), &ws) == 0 && ws.st_gid != st.st_gid && ::fchown(s->Handle(), uid_t(-1), st.st_gid) != 0)
        (void)::fchmod(s->Handle(), mode & 0700);
    return s;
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

void ReplaceFileKeepMode(const QString &WorkFile, const QString &Target)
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
    }
    WorkFileFaultPoint("rename", WorkFile);
    if (::rename(work.constData(), target.constData()) != 0)
        RaiseLastOSError(QStringLiteral("Ersetzen: ") + WorkFile + QStringLiteral(" -> ") + Target);
    // The rename itself must survive a power cut: force the folder entry to the disk as well.
    WorkFileFaultPoint("dirsync", Target);
    const QByteArray dir = Native(QFileInfo(Target).absolutePath());
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        RaiseLastOSError(QStringLiteral("Flush: ") + QString::fromUtf8(dir));
    if (::fsync(dfd) != 0 && errno != EINVAL) {
        const int err = errno;
        ::close(dfd);
        throw EOSError(err, QStringLiteral("Flush: ") + QString::fromUtf8(dir));
    }
    ::close(dfd);
}

int RemoveStaleWorkFiles(const QString &Target)
{
    QString base, ext;
    SplitExtension(QFileInfo(Target).absoluteFilePath(), base, ext);
    const QFileInfo baseInfo(base);
    QDir dir(baseInfo.absolutePath());
    static const QRegularExpression guidWork(
        QStringLiteral("^\\.(\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\})\\.work"));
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
        bool live = false;
        for (const QString &f : it.value()) {
            const int fd = ::open(Native(f).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
                live = true;
            ::close(fd);
            if (live)
                break;
        }
        if (live)
            continue;
        for (const QString &f : it.value())
            if (::unlink(Native(f).constData()) == 0)
                ++removed;
    }
    return removed;
}
