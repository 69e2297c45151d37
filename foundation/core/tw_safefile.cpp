#include "tw_safefile.h"

#include "qlm_error.h"
#include "tw_filepath.h"
#include "tw_settings.h"
#include "tw_wholewrites.h"

#include "tw_msgdlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Larger writes than this go to the file at once; smaller ones are gathered first, so a writer
// that writes line by line costs no system call per line.
constexpr qsizetype BufferSize = 256 * 1024;
// After this many bytes the system is asked to start writing them back, so the sync at the end
// does not have to wait for a whole large file.
constexpr qint64 WriteBackStep = qint64(8) << 20;
// ".<8 hex digits>.tmp" after the target's name, which must leave the name within 255 bytes.
constexpr int TemporarySuffixBytes = 13;
constexpr int NameMaxBytes = 255;

std::atomic<TSafeFileFaultHook> g_faultHook {nullptr};

int faultAt(const char *Step, const QString &Name)
{
    const TSafeFileFaultHook hook = g_faultHook.load();
    return hook ? hook(Step, Name) : 0;
}

QByteArray native(const QString &Name)
{
    return QFile::encodeName(Name);
}

QString folderOf(const QString &Name)
{
    const qsizetype slash = Name.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : Name.left(slash);
}

// What the temporary files of Target are named before their random part: its folder, its name
// (cut so that the whole fits) and a dot.
QString temporaryStem(const QString &Target)
{
    const qsizetype slash = Target.lastIndexOf(QLatin1Char('/'));
    const QString name = FileNameCutToBytes(Target.mid(slash + 1), NameMaxBytes - TemporarySuffixBytes);
    return Target.left(slash + 1) + name + QLatin1Char('.');
}

bool isTemporaryTail(QStringView Tail)
{
    if (Tail.size() != 12 || !Tail.endsWith(QLatin1String(".tmp")))
        return false;
    for (int i = 0; i < 8; ++i) {
        const QChar c = Tail[i];
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

// Removes File when it is a regular file of this user that nobody holds: its writer died. The
// flock is held while the name goes, so a writer that made it in this moment sees its file gone
// (and takes another name) rather than losing it unnoticed.
bool removeWhenLeftBehind(const QString &File)
{
    const QByteArray name = native(File);
    struct stat st {};
    // by name (own name): a "<target>.<hex>.tmp" of this user, checked again by its descriptor below
    if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    // by name (nofollow): O_NOFOLLOW|O_NONBLOCK, then fstat and an flock by the descriptor
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat held {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && held.st_ino == st.st_ino &&
        held.st_dev == st.st_dev)
        // by name (own name): unlinks a left-behind temporary of this user that nobody holds; in a folder others may
        //   write the unlink takes a name, never a file behind a link, and the member could remove it herself
        removed = ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

// Removes every temporary file left behind in Folder whose name begins with Stem (empty: any).
int removeLeftBehind(const QString &Folder, const QString &Stem)
{
    // by name (helper): lists the folder its caller names; each temporary found is checked as above
    DIR *d = ::opendir(native(Folder).constData());
    if (!d)
        return 0;
    QStringList candidates;
    while (const dirent *e = ::readdir(d)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name.size() <= 12 || !isTemporaryTail(QStringView(name).right(12)))
            continue;
        if (Stem.isEmpty() || (name.size() == Stem.size() + 12 && name.startsWith(Stem)))
            candidates << name;
    }
    ::closedir(d);
    int removed = 0;
    const QString prefix = Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
    for (const QString &c : candidates)
        if (removeWhenLeftBehind(prefix + c))
            ++removed;
    return removed;
}

} // namespace

void SetSafeFileFaultHook(TSafeFileFaultHook Hook)
{
    g_faultHook.store(Hook);
}

QString UnconfirmedWriteText(const QString &FileName, int Error)
{
    return QStringLiteral("Die Datei \"") + FileName +
           QStringLiteral("\" wurde geschrieben, doch das System hat nicht bestätigt, dass sie auf dem Datenträger "
                          "steht.\r\r") +
           OsErrorText(Error) +
           QStringLiteral("\r\rDer neue Inhalt ist vollständig in der Datei. Fällt der Rechner aus, bevor das System "
                          "sie endgültig gespeichert hat, kann dort noch die vorige Fassung stehen.");
}

int RemoveStaleSafeFileTemporaries(const QString &Target)
{
    const QString stem = temporaryStem(Target);
    const qsizetype slash = stem.lastIndexOf(QLatin1Char('/'));
    // by name (helper): sweeps this user's left-behind temporaries of the target its caller names
    return removeLeftBehind(folderOf(Target), stem.mid(slash + 1));
}

int RemoveStaleSafeFileTemporariesIn(const QString &Folder)
{
    // by name (helper): sweeps this user's left-behind temporaries in the folder its caller names
    return Folder.isEmpty() ? 0 : removeLeftBehind(Folder, QString());
}

TSafeFile::TSafeFile(const QString &FileName, TSafeTarget Kind) : m_kind(Kind), m_fileName(FileName) {}

TSafeFile::TSafeFile(const TFolderHandle &Folder, const QString &Name, TSafeTarget Kind)
    : m_kind(Kind), m_fileName(Folder.PathOf(Name)), m_folderGiven(true), m_targetPart(Name)
{
    // A handle of its own: the write may outlive the caller's.
    m_folderError = Folder.Duplicate(m_folder);
}

TSafeFile::~TSafeFile()
{
    dropTemporary();
}

bool TSafeFile::fail(int Code)
{
    if (m_errorCode == 0)
        m_errorCode = Code != 0 ? Code : EIO;
    setErrorString(OsErrorText(m_errorCode));
    return false;
}

QString TSafeFile::ErrorText() const
{
    return m_errorCode != 0 ? OsErrorText(m_errorCode) : QString();
}

void TSafeFile::SetFinalPermissions(unsigned Mode, qint64 Group)
{
    m_finalSet = true;
    m_finalMode = Mode & 07777;
    m_finalGroup = Group;
}

bool TSafeFile::open(OpenMode Mode)
{
    if (isOpen() || !Mode.testFlag(WriteOnly) || Mode.testFlag(ReadOnly) || Mode.testFlag(Append))
        return fail(EINVAL);
    m_errorCode = 0;
    m_unconfirmed = false;
    if (m_folderGiven) {
        if (m_folderError != 0)
            return fail(m_folderError);
        m_finalName = m_folder.PathOf(m_targetPart);
    } else {
        // A file the user names is written where a link names it (resolved once, here); a file of
        // the program's own in its own place. Either way the folder is held from now on, and every
        // later step is taken in it.
        // by name (helper): the path form resolves the target its maker named once (a link of a file the user names is
        //   meant)
        m_finalName = m_kind == TSafeTarget::ProgramOwn ? QDir::cleanPath(QDir::current().absoluteFilePath(m_fileName))
                                                        : ResolvedFilePath(m_fileName);
        QString folder;
        SplitFolderAndName(m_finalName, folder, m_targetPart);
        // by name (helper): the path form holds the folder of the target its maker named; every later step goes
        //   through it
        if (const int err = TFolderHandle::Open(folder, m_folder))
            return fail(err);
    }
    struct stat st {};
    const int looked = m_folder.Look(m_targetPart, st);
    if (looked != 0 && looked != ENOENT)
        return fail(looked);
    bool exists = looked == 0;
    if (m_kind == TSafeTarget::ProgramOwn) {
        // Its own place, not what a link there names: a name someone else made is left alone.
        if (exists && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()))
            return fail(NotOwnFileError);
    } else if (exists && S_ISLNK(st.st_mode)) {
        // A link the resolution did not get past (a loop): the rename replaces the link itself and
        // never writes through it.
        exists = false;
    }
    if (exists && S_ISDIR(st.st_mode))
        return fail(EISDIR);
    // by name (descriptor): relative to the held folder
    if (exists && ::faccessat(m_folder.Fd(), native(m_targetPart).constData(), W_OK, 0) != 0)
        return fail(errno);
    // A replacement keeps the target's mode and its group (a file shared through its group stays
    // readable for the others); a new file gets the mode of any new file. Both only at the end.
    if (!m_finalSet) {
        m_finalMode = exists ? unsigned(st.st_mode & 07777) : NewFileMode();
        m_finalGroup = exists ? qint64(st.st_gid) : -1;
    }
    // What a writer of this target left behind when it died goes first.
    // by name (helper): sweeps this user's left-behind temporaries of the target its maker named
    RemoveStaleSafeFileTemporaries(m_finalName);
    const QString prefix = FileNameCutToBytes(m_targetPart, NameMaxBytes - TemporarySuffixBytes) + QLatin1Char('.');
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        if (const int injected = faultAt("create", m_folder.PathOf(prefix)))
            return fail(injected);
        QString name;
        const int fd = m_folder.MakeNew(prefix, QStringLiteral(".tmp"), name);
        if (fd < 0)
            return fail(-fd);
        // Held while it is written: the sweep of another writer leaves it alone. A sweep that took
        // it in the moment between (it found no holder) has removed its name: take another.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat own {};
        if (::fstat(fd, &own) == 0 && own.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_tempPart = name;
        m_tempName = m_folder.PathOf(name);
    }
    if (m_fd < 0)
        return fail(EEXIST);
    m_buffer.clear();
    m_unsynced = 0;
    return QIODevice::open(WriteOnly);
}

qint64 TSafeFile::readData(char *, qint64)
{
    return -1;
}

qint64 TSafeFile::writeData(const char *Data, qint64 Size)
{
    if (m_fd < 0 || m_errorCode != 0)
        return -1;
    if (m_buffer.size() + Size <= BufferSize) {
        m_buffer.append(Data, Size);
        return Size;
    }
    if (!flushBuffer())
        return -1;
    if (Size < BufferSize) {
        m_buffer.append(Data, Size);
        return Size;
    }
    qint64 done = 0;
    while (done < Size) {
        const ssize_t n = ::write(m_fd, Data + done, size_t(Size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(n < 0 ? errno : ENOSPC);
            return -1;
        }
        done += n;
    }
    m_unsynced += Size;
    return Size;
}

bool TSafeFile::flushBuffer()
{
    qsizetype done = 0;
    while (done < m_buffer.size()) {
        const ssize_t n = ::write(m_fd, m_buffer.constData() + done, size_t(m_buffer.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(n < 0 ? errno : ENOSPC);
        done += n;
    }
    m_unsynced += m_buffer.size();
    m_buffer.clear();
    if (m_unsynced >= WriteBackStep) {
        // Only a start: the sync in commit() still waits for every byte and says when one failed.
        (void)::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        m_unsynced = 0;
    }
    return true;
}

bool TSafeFile::applyFinalPermissions()
{
    if (m_finalGroup >= 0)
        return TakeGroupAndMode(m_fd, unsigned(m_finalGroup), m_finalMode);
    return ::fchmod(m_fd, mode_t(m_finalMode)) == 0;
}

bool TSafeFile::commit()
{
    if (m_fd < 0) {
        dropTemporary();
        return fail(m_errorCode != 0 ? m_errorCode : EBADF);
    }
    // Every step must succeed before the next: a write error kept in the buffer or a sync that the
    // disk refused keeps the old file. The file is widened to its final mode only now that it is
    // whole, and the sync takes the mode along.
    bool ok = m_errorCode == 0 && flushBuffer();
    if (ok && WholeFileWritesAbandoned())
        ok = fail(ECANCELED);
    if (ok && !applyFinalPermissions())
        ok = fail(errno);
    if (ok && ::fsync(m_fd) != 0)
        ok = fail(errno);
    // Renamed while it is still held, so that no sweep of another writer of the same target can
    // take it for one left behind in the moment between; and only while its name still holds the
    // file written here.
    if (ok)
        if (const int injected = faultAt("rename", m_finalName))
            ok = fail(injected);
    if (ok)
        if (const int err = m_folder.RenameHeld(m_fd, m_tempPart, m_targetPart))
            ok = fail(err);
    if (!ok) {
        dropTemporary();
        QIODevice::close();
        return false;
    }
    m_tempName.clear();
    m_tempPart.clear();
    QIODevice::close();
    // Synced before, the close can lose nothing any more; what it reports is still told.
    int synced = ::close(m_fd) == 0 ? 0 : (errno != 0 ? errno : EIO);
    m_fd = -1;
    // The rename itself reaches the disk only with its folder. Failing that, the new file is in
    // place all the same: that is what is said, not that nothing was written.
    if (synced == 0)
        synced = faultAt("dirsync", m_finalName);
    if (synced == 0)
        synced = m_folder.Sync();
    if (synced != 0) {
        m_unconfirmed = true;
        fail(synced);
    }
    return true;
}

void TSafeFile::dropTemporary()
{
    // Only the file written here goes: a name that holds another file now is left alone.
    if (m_fd >= 0 && !m_tempPart.isEmpty())
        m_folder.UnlinkHeld(m_fd, m_tempPart);
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_tempName.clear();
    m_tempPart.clear();
    m_buffer.clear();
}

void TSafeFile::cancelWriting()
{
    dropTemporary();
    if (isOpen())
        QIODevice::close();
}

void TSafeFile::close()
{
    cancelWriting();
}

TOwnFileState OwnFileStateOf(const QString &Path)
{
    struct stat st {};
    // by name (helper): lstat of the name its caller gives
    if (Path.isEmpty() || ::lstat(native(Path).constData(), &st) != 0)
        return errno == ENOENT || Path.isEmpty() ? TOwnFileState::Missing : TOwnFileState::NotOwn;
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() ? TOwnFileState::Own : TOwnFileState::NotOwn;
}

int OpenNamedRegularFile(const QString &Path, int Flags, int &Error)
{
    Error = 0;
    // by name (helper): opens the file its caller names (a link there is meant), O_NONBLOCK, used only once fstat of
    //   the descriptor shows a regular file
    const int fd = ::open(native(Path).constData(), Flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        Error = errno;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        Error = errno;
    else if (!S_ISREG(st.st_mode))
        Error = NotOwnFileError;
    else if (const int flags = ::fcntl(fd, F_GETFL); flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        Error = errno;
    if (Error != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

QByteArray FirstBytesOfFile(const QString &Path, qint64 Count)
{
    int error = 0;
    // by name (helper): opens the file its caller names as OpenNamedRegularFile does
    const int fd = OpenNamedRegularFile(Path, O_RDONLY, error);
    if (fd < 0)
        return {};
    QByteArray bytes(qsizetype(Count), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    bytes.truncate(done);
    return bytes;
}

int ReadSideFile(const QString &Path, qint64 MaxBytes, QByteArray &Bytes, bool FollowLink)
{
    Bytes.clear();
    // Without waiting for a writer (a named pipe opens at once) and without following a link.
    // by name (helper): O_NOFOLLOW (unless the caller asks to follow the user's own link)|O_NONBLOCK, then fstat
    //   regular and size-limited, of the file its caller names
    const int fd = ::open(native(Path).constData(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (FollowLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return errno == ELOOP ? NotOwnFileError : errno;
    int error = 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = NotOwnFileError;
    else if (st.st_size > MaxBytes)
        error = EFBIG;
    if (error == 0) {
        QByteArray data(qsizetype(st.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        // A file that grows meanwhile is read as far as its size when it was looked at.
        while (done < data.size()) {
            const ssize_t n = ::read(fd, data.data() + done, size_t(data.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = errno;
                break;
            }
            if (n == 0)
                break;
            done += n;
        }
        data.truncate(done);
        if (error == 0)
            Bytes = data;
    }
    ::close(fd);
    return error;
}

QString SideFileSkippedText(const QString &Path, int Error)
{
    QString reason;
    if (Error == NotOwnFileError)
        reason = QStringLiteral("An ihrer Stelle steht eine Verknüpfung, eine benannte Pipe, ein Gerät oder ein Ordner, "
                                "keine gewöhnliche Datei.");
    else if (Error == EFBIG)
        reason = QStringLiteral("Sie ist weit größer, als das Programm sie je schreibt.");
    else
        reason = OsErrorText(Error);
    return QStringLiteral("Die Datei \"") + Path + QStringLiteral("\" wurde nicht gelesen und bleibt unverändert.\r\r") +
           reason + QStringLiteral("\r\rWas das Programm sonst aus ihr entnimmt, fehlt in dieser Sitzung.");
}

bool SaySideFileSkippedOnce(const QString &Path, int Error)
{
    static QMutex guard;
    static QSet<QString> said;
    // A file that is not there (nor its folder) or cannot be read is no news; what stands in its
    // place or has grown far beyond it is.
    if (Error != NotOwnFileError && Error != EFBIG)
        return false;
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return false;
    {
        const QMutexLocker lock(&guard);
        if (said.contains(Path))
            return false;
        said.insert(Path);
    }
    ShowMsg(SideFileSkippedText(Path, Error));
    return true;
}
