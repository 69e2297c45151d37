#include "print_workfolder.h"

#include "qlm_error.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folders of this process's printouts. The end by signal reads it on its own thread.
struct TLiveFolder {
    QString Path;
    int Fd = -1;
    bool Removed = false;
};

struct TLiveFolders {
    std::mutex Lock;
    std::vector<TLiveFolder> Folders;
};

TLiveFolders &liveFolders()
{
    // Never destroyed: the end on the signal thread may still read it while the process exits.
    static auto *folders = new TLiveFolders;
    return *folders;
}

// Removes everything inside the open folder Fd, without following links; Depth limits nesting.
// The entries of the open folder Fd are read through a descriptor of their own: a duplicate would
// share the reading position with Fd and with every earlier reading.
DIR *openEntries(int Fd)
{
    // by name (descriptor): the held folder's own entry
    const int own = ::openat(Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0)
        return nullptr;
    DIR *d = ::fdopendir(own);
    if (!d)
        ::close(own);
    return d;
}

void removeContents(int Fd, int Depth = 0)
{
    DIR *d = openEntries(Fd);
    if (!d)
        return;
    std::vector<std::pair<QByteArray, bool>> entries;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        // by name (descriptor): relative to the held folder, AT_SYMLINK_NOFOLLOW
        if (::fstatat(Fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entries.emplace_back(name, S_ISDIR(st.st_mode));
    }
    ::closedir(d);
    for (const auto &[name, isDir] : entries) {
        if (isDir && Depth < 8) {
            // by name (descriptor): relative to the held folder, O_NOFOLLOW|O_DIRECTORY
            const int sub = ::openat(Fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                removeContents(sub, Depth + 1);
                ::close(sub);
            }
            // by name (descriptor): relative to the held folder
            ::unlinkat(Fd, name.constData(), AT_REMOVEDIR);
        } else if (!isDir) {
            // by name (descriptor): relative to the held folder
            ::unlinkat(Fd, name.constData(), 0);
        }
    }
}

// The mark a printout puts into its folder once it holds the folder's lock: only a folder that
// carries it was made by this program, so only such a folder is ever swept. A folder of the user
// that happens to have the prefix, or one of an older version that printed without the mark, is
// left alone.
const char MarkName[] = ".quillmap-ausdruck";
const QByteArray MarkText = QByteArrayLiteral("Quillmap-Ausdruck\n");

bool writeMark(int Fd)
{
    // by name (descriptor): made O_EXCL|O_NOFOLLOW in the held folder
    const int m = ::openat(Fd, MarkName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m < 0)
        return false;
    const bool written = ::write(m, MarkText.constData(), size_t(MarkText.size())) == ssize_t(MarkText.size());
    return ::close(m) == 0 && written;
}

// Whether the open folder Fd carries the mark of this user: a regular file of its own, no link,
// with exactly the mark's text.
bool hasMark(int Fd, uid_t Owner)
{
    // by name (descriptor): relative to the held folder, O_NOFOLLOW|O_NONBLOCK
    const int m = ::openat(Fd, MarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (m < 0)
        return false;
    struct stat st {};
    char text[64];
    const bool regular = ::fstat(m, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == Owner && st.st_size == MarkText.size();
    const ssize_t n = regular ? ::read(m, text, sizeof text) : -1;
    ::close(m);
    return n == MarkText.size() && QByteArray(text, int(n)) == MarkText;
}

// Whether Name is as mkdtemp makes the folder's name: the prefix and six letters or digits.
bool madeName(const QByteArray &Name, const QByteArray &Prefix)
{
    if (!Name.startsWith(Prefix) || Name.size() != Prefix.size() + 6)
        return false;
    for (qsizetype i = Prefix.size(); i < Name.size(); ++i) {
        const char c = Name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

} // namespace

TPrintWorkFolder::TPrintWorkFolder()
{
    // mkdtemp makes the folder with mode 0700 and a name nobody can guess.
    QByteArray name = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + PrintWorkFolderPrefix + QStringLiteral("XXXXXX"));
    // by name (O_EXCL): mkdtemp makes a new 0700 folder under a name nobody can guess
    if (!::mkdtemp(name.data()))
        throw Exception(QStringLiteral("Die PDF-Ausgabe konnte nicht erstellt werden."));
    // Locked before anything is put into it: a start of the program that finds it unlocked with
    // something inside knows that it was left behind.
    // by name (private): the 0700 folder just made, O_NOFOLLOW|O_DIRECTORY
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) {
        if (fd >= 0)
            ::close(fd);
        // by name (private): the 0700 folder just made
        ::rmdir(name.constData());
        throw Exception(QStringLiteral("Die PDF-Ausgabe konnte nicht erstellt werden."));
    }
    // Marked once it is locked: a sweep meets it locked, or marked and left behind. Without the
    // mark the printout still works; only a crash would leave the folder to the system then.
    (void)writeMark(fd);
    m_path = QFile::decodeName(name);
    m_fd = fd;
    TLiveFolders &live = liveFolders();
    const std::lock_guard<std::mutex> guard(live.Lock);
    live.Folders.push_back({m_path, m_fd, false});
}

TPrintWorkFolder::~TPrintWorkFolder()
{
    TLiveFolders &live = liveFolders();
    const std::lock_guard<std::mutex> guard(live.Lock);
    const auto it = std::find_if(live.Folders.begin(), live.Folders.end(), [this](const TLiveFolder &f) { return f.Fd == m_fd; });
    if (it == live.Folders.end() || !it->Removed) {
        removeContents(m_fd);
        // by name (private): the writer's own 0700 folder, emptied by its descriptor; in the temporary folder (sticky)
        //   no one else may rename it
        ::rmdir(QFile::encodeName(m_path).constData());
    }
    if (it != live.Folders.end())
        live.Folders.erase(it);
    ::close(m_fd);
}

void RemovePrintWorkFolders()
{
    TLiveFolders &live = liveFolders();
    const std::lock_guard<std::mutex> guard(live.Lock);
    for (TLiveFolder &f : live.Folders) {
        if (f.Removed)
            continue;
        removeContents(f.Fd);
        // by name (private): as above
        ::rmdir(QFile::encodeName(f.Path).constData());
        // The descriptor and its lock stay until the process is gone.
        f.Removed = true;
    }
}

int SweepPrintWorkFolders(const QString &TempFolder)
{
    const QByteArray folder = QFile::encodeName(TempFolder.isEmpty() ? QDir::tempPath() : TempFolder);
    // by name (system): the temporary folder, held while this user's left-behind work folders are swept by its
    //   descriptor
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    std::vector<QByteArray> candidates;
    if (DIR *d = openEntries(dirFd)) {
        const QByteArray prefix = QFile::encodeName(PrintWorkFolderPrefix);
        while (const dirent *e = ::readdir(d))
            if (madeName(QByteArray(e->d_name), prefix))
                candidates.emplace_back(e->d_name);
        ::closedir(d);
    }
    int removed = 0;
    const uid_t me = ::geteuid();
    for (const QByteArray &name : candidates) {
        struct stat st {};
        // Only this user's own folders as a printout makes them, never a link to somewhere else.
        // by name (descriptor): relative to the held temporary folder, AT_SYMLINK_NOFOLLOW
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != me ||
            (st.st_mode & 07777) != 0700)
            continue;
        // by name (descriptor): relative to the held temporary folder, O_NOFOLLOW|O_DIRECTORY
        const int fd = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A running printout holds its folder's lock.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        // Only a folder this program made and marked; the mark is written under the lock, so a
        // folder just made and not yet locked has none and stays.
        if (!hasMark(fd, me)) {
            ::close(fd);
            continue;
        }
        removeContents(fd);
        // by name (descriptor): relative to the held temporary folder
        if (::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) == 0)
            ++removed;
        ::close(fd);
    }
    ::close(dirFd);
    return removed;
}
