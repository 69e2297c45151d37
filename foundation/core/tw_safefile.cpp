#include "tw_safefile.h"

#include "qlm_error.h"
#include "tw_filepath.h"
#include "tw_settings.h"
#include "tw_wholewrites.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Larger writes than this go to the file at once; smaller ones are gathered first, so a writer
// that writes line by line costs no system call per line.
constexpr qsizetype BufferSize = 256 * 1024;
// After this many bytes the system is asked to start writing them back, so the sync at the end
// does not have to wait for a whole large file.
constexpr qint64 WriteBackStep = qint64(8) << 20;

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

} // namespace

TSafeFile::TSafeFile(const QString &FileName) : m_fileName(FileName) {}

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

bool TSafeFile::open(OpenMode Mode)
{
    if (isOpen() || !Mode.testFlag(WriteOnly) || Mode.testFlag(ReadOnly) || Mode.testFlag(Append))
        return fail(EINVAL);
    m_errorCode = 0;
    m_finalName = ResolvedFilePath(m_fileName);
    const QByteArray target = native(m_finalName);
    struct stat st {};
    const bool exists = ::stat(target.constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return fail(EISDIR);
    if (exists && ::access(target.constData(), W_OK) != 0)
        return fail(errno);
    // A new file gets the mode of any new file (0666 less the creation mask); a replacement the
    // mode of the file it replaces, set before the first byte is written.
    const mode_t createMode = exists ? S_IRUSR | S_IWUSR : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name = m_finalName + QLatin1Char('.') +
                             QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, QLatin1Char('0')) +
                             QStringLiteral(".tmp");
        const int fd = ::open(native(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (fd < 0) {
            if (errno == EEXIST || errno == EINTR)
                continue;
            return fail(errno);
        }
        m_fd = fd;
        m_tempName = name;
        break;
    }
    if (m_fd < 0)
        return fail(EEXIST);
    // A replacement keeps the group too: a file shared through its group stays readable for the
    // others (where the system refuses the group, the file is its owner's alone).
    if (exists && !TakeGroupAndMode(m_fd, unsigned(st.st_gid), unsigned(st.st_mode & 07777))) {
        const int err = errno;
        dropTemporary();
        return fail(err);
    }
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

bool TSafeFile::commit()
{
    if (m_fd < 0) {
        dropTemporary();
        return fail(m_errorCode != 0 ? m_errorCode : EBADF);
    }
    // Every step must succeed before the next: a write error kept in the buffer, a sync that the
    // disk refused or a close that reports a lost write each keep the old file.
    bool ok = m_errorCode == 0 && flushBuffer();
    if (ok && WholeFileWritesAbandoned())
        ok = fail(ECANCELED);
    if (ok && ::fdatasync(m_fd) != 0)
        ok = fail(errno);
    if (ok) {
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            ok = fail(errno);
    }
    if (ok && ::rename(native(m_tempName).constData(), native(m_finalName).constData()) != 0)
        ok = fail(errno);
    if (!ok) {
        dropTemporary();
        QIODevice::close();
        return false;
    }
    m_tempName.clear();
    QIODevice::close();
    // The rename itself reaches the disk only with its folder.
    const int dir = ::open(native(folderOf(m_finalName)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
        const int err = errno;
        ::close(dir);
        if (!synced)
            return fail(err);
    }
    return true;
}

void TSafeFile::dropTemporary()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_tempName.isEmpty()) {
        ::unlink(native(m_tempName).constData());
        m_tempName.clear();
    }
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
