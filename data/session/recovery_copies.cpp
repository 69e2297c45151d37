#include "recovery_copies.h"

#include "autobackup.h"
#include "backup_restore.h"
#include "lockfile.h"
#include "tw_safefile.h"
#include "tw_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The record holds one line per copy; what lies beyond this is no record the program wrote.
constexpr qint64 MaxRecordBytes = 256 * 1024;

QByteArray native(const QString &Path)
{
    return QFile::encodeName(Path);
}

// A folder's real path, or its clean absolute path when it cannot be resolved.
QString realFolder(const QString &Folder)
{
    const QString c = QFileInfo(Folder).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(Folder).absoluteFilePath()) : c;
}

// A copy named by its folder's real path and its own name: a link at the copy's name is not
// followed, so it never stands for the file it points at.
QString copyKey(const QString &Copy)
{
    const QFileInfo fi(Copy);
    return realFolder(fi.absolutePath()) + QLatin1Char('/') + fi.fileName();
}

// A file's real path (a file the user names may be a link).
QString realFile(const QString &File)
{
    const QString c = QFileInfo(File).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QDir::current().absoluteFilePath(File)) : c;
}

QString recordFileIn(const QString &Folder)
{
    return Folder + QLatin1Char('/') + RecoveryRecordName;
}

// The lines of the record in Folder: read only when it is a regular file of this user of a sane
// size, opened without following a link and without waiting (a named pipe there is no record).
QStringList readRecord(const QString &Folder)
{
    const int fd = ::open(native(recordFileIn(Folder)).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || !ReadSmallFd(fd, MaxRecordBytes, bytes))
        bytes.clear();
    ::close(fd);
    QStringList lines;
    for (const QByteArray &line : bytes.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.contains(QLatin1Char('=')))
            lines << text;
    }
    return lines;
}

bool parseLine(const QString &Line, TRecordedRecoveryCopy &Entry)
{
    const qsizetype eq = Line.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return false;
    Entry.Copy = UnescapeBackupIndexPath(Line.left(eq));
    Entry.Source = UnescapeBackupIndexPath(Line.mid(eq + 1));
    return QDir::isAbsolutePath(Entry.Copy) && QDir::isAbsolutePath(Entry.Source) && !Entry.Copy.contains(QChar(0)) &&
           !Entry.Source.contains(QChar(0));
}

// Whether something stands at Path (a link counts, whatever it points at).
bool present(const QString &Path)
{
    struct stat st {};
    return ::lstat(native(Path).constData(), &st) == 0;
}

// Writes Lines as the record of Folder, readable by the user alone. A record name taken by
// anything but a regular file of this user (a link, a pipe, a colleague's file) is left alone.
bool writeRecord(const QString &Folder, const QStringList &Lines)
{
    const QString file = recordFileIn(Folder);
    struct stat st {};
    if (::lstat(native(file).constData(), &st) == 0 && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()))
        return false;
    TSafeFile f(file);
    f.SetFinalPermissions(S_IRUSR | S_IWUSR);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = Lines.isEmpty() ? QByteArray() : (Lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    return f.write(bytes) == bytes.size() && f.commit();
}

} // namespace

QStringList RecoveryRecordFolders()
{
    QStringList folders;
    for (const QString &f : {SettingsDir, UserDataDir()}) {
        if (f.isEmpty())
            continue;
        const QString clean = QDir::cleanPath(f);
        if (!folders.contains(clean))
            folders << clean;
    }
    return folders;
}

bool RecordRecoveryCopy(const QString &Copy, const QString &Source)
{
    const QString key = EscapeBackupIndexPath(QDir::cleanPath(QFileInfo(Copy).absoluteFilePath()));
    const QString line = key + QLatin1Char('=') +
                         EscapeBackupIndexPath(QDir::cleanPath(QDir::current().absoluteFilePath(Source)));
    const QStringList folders = RecoveryRecordFolders();
    for (qsizetype i = 0; i < folders.size(); ++i) {
        const QString &folder = folders[i];
        // The settings of this run are not kept there: the next place takes the record.
        if (i == 0 && folder == QDir::cleanPath(SettingsDir) && !SettingsNotKeptReason().isEmpty())
            continue;
        if (!ForcePrivateFolder(folder))
            continue;
        try {
            // Read, changed and written back while no other program of the user does the same.
            const TFolderLock held(folder);
            QStringList lines;
            for (const QString &l : readRecord(folder)) {
                TRecordedRecoveryCopy e;
                if (parseLine(l, e) && present(e.Copy) && EscapeBackupIndexPath(e.Copy) != key && !lines.contains(l))
                    lines << l;
            }
            lines << line;
            if (writeRecord(folder, lines))
                return true;
        } catch (...) {
        }
    }
    return false;
}

QList<TRecordedRecoveryCopy> RecordedRecoveryCopies()
{
    QList<TRecordedRecoveryCopy> found;
    for (const QString &folder : RecoveryRecordFolders())
        for (const QString &l : readRecord(folder)) {
            TRecordedRecoveryCopy e;
            if (parseLine(l, e))
                found << e;
        }
    return found;
}

bool RecoveryCopyRecordedFor(const QString &Copy, const QString &Source)
{
    const QString copy = copyKey(Copy);
    const QString source = realFile(Source);
    for (const TRecordedRecoveryCopy &e : RecordedRecoveryCopies())
        if (copyKey(e.Copy) == copy && realFile(e.Source) == source)
            return true;
    return false;
}

namespace {

bool ownRecoveryCopyStat(const struct stat &St, const QDateTime &Now, QDateTime *Modified)
{
    if (!S_ISREG(St.st_mode) || St.st_uid != ::geteuid() || (St.st_mode & 07777) != mode_t(S_IRUSR | S_IWUSR) || St.st_size <= 0)
        return false;
    const QDateTime modified =
        QDateTime::fromMSecsSinceEpoch(qint64(St.st_mtim.tv_sec) * 1000 + St.st_mtim.tv_nsec / 1000000);
    if (modified > Now)
        return false;
    if (Modified)
        *Modified = modified;
    return true;
}

} // namespace

bool LooksLikeOwnRecoveryCopy(const QString &Copy, const QDateTime &Now, QDateTime *Modified)
{
    struct stat st {};
    return ::lstat(native(Copy).constData(), &st) == 0 && ownRecoveryCopyStat(st, Now, Modified);
}

bool LooksLikeOwnRecoveryCopyFd(int Fd, const QDateTime &Now, QDateTime *Modified)
{
    struct stat st {};
    return Fd >= 0 && ::fstat(Fd, &st) == 0 && ownRecoveryCopyStat(st, Now, Modified);
}

QString FileWithPendingRecoveryCopy()
{
    QString file;
    QDateTime newest;
    QSet<QString> looked;
    for (const TRecordedRecoveryCopy &e : RecordedRecoveryCopies()) {
        const QString folder = QFileInfo(e.Copy).absolutePath();
        if (!QFileInfo(e.Source).isFile() || looked.contains(e.Source + QChar(0) + folder))
            continue;
        looked.insert(e.Source + QChar(0) + folder);
        TBackupCopy copy;
        if (FindPendingRecoveryCopy(e.Source, folder, copy) && (file.isEmpty() || copy.srcdt > newest)) {
            file = e.Source;
            newest = copy.srcdt;
        }
    }
    return file;
}
