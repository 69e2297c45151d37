#include "lockfile.h"

#include "adr_session.h"
#include "live_sessions.h"
#include "qlm_error.h"
#include "session_hooks.h"
#include "tw_guid.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_wholewrites.h"
#include "tw_workfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>


namespace {

const QString UsageSection = QStringLiteral("Usage");

// A file descriptor that is closed with its owner.
class TFd {
public:
    explicit TFd(int fd = -1) : m_fd(fd) {}
    ~TFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TFd(const TFd &) = delete;
    TFd &operator=(const TFd &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

QByteArray enc(const QString &path)
{
    return QFile::encodeName(path);
}

thread_local int t_lastCreateError = 0;
std::atomic<TInuseFlock> g_createFlock{nullptr};

// Opens a lock file without following a link and without blocking (a FIFO would), and accepts it
// only as a regular file of bounded size; then waits for the flock of kind Lock at most
// InuseLockWaitMs. Fd is the open file when the result is Ok.
TInuseRead openInuse(const QString &LockFile, int Flags, int Lock, TFd &Fd)
{
    Fd.reset(::open(enc(LockFile).constData(), Flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!Fd.valid()) {
        if (errno == ENOENT)
            return TInuseRead::Missing;
        return errno == ELOOP || errno == ENXIO || errno == ENODEV ? TInuseRead::NotAFile : TInuseRead::Unreadable;
    }
    struct stat st {};
    if (::fstat(Fd.get(), &st) != 0)
        return TInuseRead::Unreadable;
    if (!S_ISREG(st.st_mode))
        return TInuseRead::NotAFile;
    if (st.st_size > MaxInuseFileSize)
        return TInuseRead::TooLarge;
    QElapsedTimer waited;
    waited.start();
    while (::flock(Fd.get(), Lock | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return TInuseRead::Unreadable;
        if (waited.elapsed() >= InuseLockWaitMs)
            return TInuseRead::Blocked;
        ::poll(nullptr, 0, 20);
    }
    return TInuseRead::Ok;
}

void writeAllAt(int fd, const QByteArray &Data, off_t Pos, const QString &Context)
{
    qsizetype done = 0;
    while (done < Data.size()) {
        const ssize_t n = ::pwrite(fd, Data.constData() + done, size_t(Data.size() - done), Pos + done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            RaiseLastOSError(Context);
        }
        done += n;
    }
}

bool isSectionLine(const QString &Line, QString *Name = nullptr)
{
    const QString t = Line.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('[')) || !t.endsWith(QLatin1Char(']')))
        return false;
    if (Name)
        *Name = t.mid(1, t.size() - 2).trimmed();
    return true;
}

QStringList splitLines(const QByteArray &Bytes)
{
    QString text = QString::fromUtf8(Bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QHash<QString, QString> parseUsage(const QStringList &Lines)
{
    QHash<QString, QString> values;
    bool inUsage = false;
    for (const QString &line : Lines) {
        QString name;
        if (isSectionLine(line, &name)) {
            inUsage = name.compare(UsageSection, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inUsage)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        if (!values.contains(key))
            values.insert(key, line.mid(eq + 1));
    }
    return values;
}

QString usageValue(const QHash<QString, QString> &V, const char *Key)
{
    return V.value(QString::fromLatin1(Key).toLower());
}

// Sets the keys of section "Usage" in place; keys that are missing go at the end of the section
// (a missing section is appended). Every other line stays as it was.
QStringList setUsageValues(QStringList Lines, const QList<QPair<QString, QString>> &Pairs)
{
    qsizetype sectionStart = -1, sectionEnd = -1;
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        QString name;
        if (isSectionLine(Lines[i], &name)) {
            if (sectionStart >= 0 && sectionEnd < 0)
                sectionEnd = i;
            if (sectionStart < 0 && name.compare(UsageSection, Qt::CaseInsensitive) == 0)
                sectionStart = i;
        }
    }
    if (sectionStart < 0) {
        Lines.append(QLatin1Char('[') + UsageSection + QLatin1Char(']'));
        sectionStart = Lines.size() - 1;
        sectionEnd = Lines.size();
    } else if (sectionEnd < 0) {
        sectionEnd = Lines.size();
    }
    // New keys go after the last non-empty line of the section.
    qsizetype insertAt = sectionEnd;
    while (insertAt > sectionStart + 1 && Lines[insertAt - 1].trimmed().isEmpty())
        --insertAt;
    for (const auto &p : Pairs) {
        bool found = false;
        for (qsizetype i = sectionStart + 1; i < sectionEnd; ++i) {
            const qsizetype eq = Lines[i].indexOf(QLatin1Char('='));
            if (eq > 0 && Lines[i].left(eq).trimmed().compare(p.first, Qt::CaseInsensitive) == 0) {
                Lines[i] = Lines[i].left(eq + 1) + p.second;
                found = true;
                break;
            }
        }
        if (!found) {
            Lines.insert(insertAt, p.first + QLatin1Char('=') + p.second);
            ++insertAt;
            ++sectionEnd;
        }
    }
    return Lines;
}

QByteArray joinLines(const QStringList &Lines)
{
    QByteArray out;
    for (const QString &l : Lines) {
        out += l.toUtf8();
        out += '\n';
    }
    return out;
}

QString nowStamp(const QDateTime &Now)
{
    return Now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString lockComputerName()
{
    QString n = SessionComputerName();
    if (n.size() > 255)
        n.truncate(255);
    return n;
}

QString lockUserName()
{
    const QString n = SessionUserName();
    return n.isEmpty() ? QStringLiteral("All Users") : n;
}

// The same inode is still at the path (a release must not delete a lock file that replaced the
// one it opened).
bool sameFileAtPath(int fd, const QString &Path)
{
    struct stat a {}, b {};
    if (::fstat(fd, &a) != 0 || ::stat(enc(Path).constData(), &b) != 0)
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// ---------------------------------------------------------------------------------------------

void RememberFileStamp(const QString &FileName)
{
    const QFileInfo fi(FileName);
    if (fi.exists()) {
        Session().LoadedFileSize = fi.size();
        Session().LoadedFileTime = fi.lastModified();
    } else {
        Session().LoadedFileSize = -1;
        Session().LoadedFileTime = QDateTime();
    }
}

bool FileChangedSinceStamp(const QString &FileName)
{
    if (Session().LoadedFileSize < 0)
        return false;
    const QFileInfo fi(FileName);
    if (!fi.exists())
        return true;
    return fi.size() != Session().LoadedFileSize || fi.lastModified() != Session().LoadedFileTime;
}

QString InuseFileName(const QString &FileName)
{
    QString name = FileName;
    if (name == QLatin1String("~") || name.startsWith(QLatin1String("~/")))
        name = QDir::homePath() + name.mid(1);
    return ReplaceFileExt(ResolvedFilePath(name), QStringLiteral(".inuse"));
}

TInuseRead ReadInuseFile(const QString &LockFile, QHash<QString, QString> &Values)
{
    Values.clear();
    TFd fd;
    const TInuseRead r = openInuse(LockFile, O_RDONLY, LOCK_SH, fd);
    if (r != TInuseRead::Ok)
        return r;
    QByteArray bytes;
    if (!ReadSmallFd(fd.get(), MaxInuseFileSize, bytes))
        return bytes.size() > MaxInuseFileSize ? TInuseRead::TooLarge : TInuseRead::Unreadable;
    Values = parseUsage(splitLines(bytes));
    return TInuseRead::Ok;
}

bool ReadInuseValues(const QString &LockFile, QHash<QString, QString> &Values)
{
    return ReadInuseFile(LockFile, Values) == TInuseRead::Ok;
}

int LastInuseCreateError()
{
    return t_lastCreateError;
}

QString InuseProblemText(const QString &AdrFile, TInuseRead Status, int CreateError)
{
    const QString lock = InuseFileName(AdrFile);
    QString why;
    switch (Status) {
    case TInuseRead::NotAFile:
        why = QStringLiteral("ist keine gewöhnliche Datei (sondern z. B. eine Verknüpfung, eine Pipe oder ein Gerät) und "
                             "wird daher nicht gelesen.");
        break;
    case TInuseRead::TooLarge:
        why = QStringLiteral("ist zu groß für eine Sperrdatei und wird daher nicht gelesen.");
        break;
    case TInuseRead::Blocked:
        why = QStringLiteral("wird von einem anderen Programm gesperrt gehalten und konnte auch nach %1 Sekunden "
                             "Wartezeit nicht gelesen werden.")
                  .arg(InuseLockWaitMs / 1000);
        break;
    case TInuseRead::Unreadable:
        why = QStringLiteral("kann nicht gelesen werden.");
        break;
    case TInuseRead::Missing:
        if (CreateError == 0 || CreateError == EEXIST)
            return QString();
        return QStringLiteral("Für die Adressdatei") + LineBreaks(2) + QLatin1Char('"') + AdrFile + QLatin1Char('"') +
               LineBreaks(2) + QStringLiteral("konnte keine Sperrdatei angelegt werden: ") + GermanOsErrorText(CreateError) +
               LineBreaks(2) +
               QStringLiteral("Die Datei kann nur lesend benutzt und nicht gespeichert werden. Mit \"Speichern unter\" "
                              "können Sie die Änderungen an einem anderen Ort speichern.");
    case TInuseRead::Ok:
        return QString();
    }
    return QStringLiteral("Die Sperrdatei") + LineBreaks(2) + QLatin1Char('"') + lock + QLatin1Char('"') + LineBreaks(2) + why +
           LineBreaks(2) + QStringLiteral("Die Adressdatei ") + QLatin1Char('"') + AdrFile + QLatin1Char('"') +
           QStringLiteral(" kann daher nur lesend benutzt und nicht gespeichert werden. Lassen Sie die Sperrdatei bitte "
                          "entfernen; mit \"Speichern unter\" können Sie die Änderungen unter einem anderen Namen "
                          "speichern.");
}

void ReadInuseHolder(const QString &LockFile, QString &Pc, QString &User)
{
    Pc = User = QStringLiteral("unbekannt");
    QHash<QString, QString> v;
    if (ReadInuseValues(LockFile, v)) {
        Pc = usageValue(v, "UsedOnPC");
        User = usageValue(v, "UsedByUser");
    }
}

namespace {

// CreateInuseFile with the session Shared (recorded by its owner) or, when that is empty, a new
// session recorded for this lock alone.
bool createInuse(const QString &LockFile, const QString &Shared, QString &SessionID)
{
    SessionID.clear();
    if (LockFile.isEmpty())
        return false;
    t_lastCreateError = 0;
    // Taking a lock is one whole write with its live-session record: an end on a signal waits
    // until the lock is written and known as held, so that it releases it, and once the process
    // is ending no new lock is taken that nobody would release.
    const TWholeFileWrite whole;
    TFd fd(::open(enc(LockFile).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid()) {
        t_lastCreateError = errno;
        return false;
    }
    bool ok = false;
    bool ours = true;
    QString id;
    try {
        // Nobody reads a half-written lock: readers wait for this exclusive hold. A reader that
        // opened the new file at once holds it shared for a moment; that is waited for, as
        // readers wait for a writer, instead of giving up a file nobody uses.
        const TInuseFlock take = g_createFlock.load();
        QElapsedTimer waited;
        waited.start();
        int held = -1;
        while ((held = take ? take(fd.get(), LOCK_EX | LOCK_NB) : ::flock(fd.get(), LOCK_EX | LOCK_NB)) != 0 &&
               (errno == EWOULDBLOCK || errno == EINTR) && waited.elapsed() < InuseLockWaitMs)
            ::poll(nullptr, 0, 5);
        struct stat st {};
        if (held == 0 && (::fstat(fd.get(), &st) != 0 || st.st_size != 0 || !sameFileAtPath(fd.get(), LockFile))) {
            // Written or replaced by another program while this one waited: the lock is theirs.
            ours = false;
            t_lastCreateError = EEXIST;
        } else if (held == 0) {
            ::fchmod(fd.get(), 0644);
            // The record goes first: a lock that names its holder always has one, even when the
            // program dies right after writing it.
            if (Shared.isEmpty()) {
                id = NewGUIDStr();
                RecordLiveSession(LockFile, id);
            } else {
                id = Shared;
            }
            QStringList lines;
            lines << QStringLiteral("[Usage]") << QStringLiteral("UsedOnPC=") + lockComputerName()
                  << QStringLiteral("UsedByUser=") + lockUserName() << QStringLiteral("SessionID=") + id
                  << QStringLiteral("UsedSince=") + nowStamp(SessionNow()) << QString();
            writeAllAt(fd.get(), joinLines(lines), 0, QStringLiteral("Erstellen: ") + LockFile);
            ok = !id.isEmpty() && ::fsync(fd.get()) == 0;
            if (!ok)
                t_lastCreateError = errno ? errno : EIO;
        } else {
            t_lastCreateError = errno;
        }
    } catch (const EOSError &e) {
        t_lastCreateError = e.ErrorCode();
        ok = false;
    } catch (const std::exception &) {
        t_lastCreateError = EIO;
        ok = false;
    }
    if (!ok) {
        if (ours)
            ::unlink(enc(LockFile).constData());
        if (Shared.isEmpty())
            ForgetLiveSession(id);
        return false;
    }
    SessionID = id;
    return true;
}

// Deletes the lock file when it still carries SessionID.
void removeOwnLock(const QString &LockFile, const QString &SessionID)
{
    TFd fd;
    if (openInuse(LockFile, O_RDWR, LOCK_EX, fd) == TInuseRead::Ok) {
        QByteArray bytes;
        if (ReadSmallFd(fd.get(), MaxInuseFileSize, bytes) && usageValue(parseUsage(splitLines(bytes)), "SessionID") == SessionID &&
            sameFileAtPath(fd.get(), LockFile))
            ::unlink(enc(LockFile).constData());
    }
}

} // namespace

bool CreateInuseFile(const QString &LockFile, QString &SessionID)
{
    return createInuse(LockFile, QString(), SessionID);
}

void SetInuseCreateFlock(TInuseFlock Flock)
{
    g_createFlock.store(Flock);
}

void ReleaseInuseFile(QString &LockFile, QString &SessionID)
{
    if (!LockFile.isEmpty() && !SessionID.isEmpty()) {
        removeOwnLock(LockFile, SessionID);
        ForgetLiveSession(SessionID);
    }
    LockFile.clear();
    SessionID.clear();
}

TInuseBatch::~TInuseBatch()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_session.isEmpty())
        ForgetLiveSession(m_session);
}

bool TInuseBatch::Create(const QString &LockFile, QString &SessionID)
{
    QString shared;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_session.isEmpty()) {
            m_session = NewGUIDStr();
            RecordLiveSession(LockFile, m_session);
        }
        shared = m_session;
    }
    return createInuse(LockFile, shared, SessionID);
}

void TInuseBatch::Release(QString &LockFile, QString &SessionID)
{
    if (!LockFile.isEmpty() && !SessionID.isEmpty())
        removeOwnLock(LockFile, SessionID);
    LockFile.clear();
    SessionID.clear();
}

bool IsOwnSession(const QString &FileName)
{
    if (FileName.isEmpty())
        return false;
    const QString lock = InuseFileName(FileName);
    QString id;
    if (!Session().LockFileName.isEmpty() && lock == Session().LockFileName && !Session().FileReadOnly)
        id = Session().LockSessionID;
    else if (!Session().PendingLockFileName.isEmpty() && lock == Session().PendingLockFileName)
        id = Session().PendingLockSessionID;
    if (id.isEmpty())
        return false;
    QHash<QString, QString> v;
    if (!ReadInuseValues(lock, v))
        return false;
    return usageValue(v, "SessionID") == id;
}

QString FormatUsedSince(const QString &Stored)
{
    if (Stored.isEmpty())
        return QStringLiteral("unbekannt");
    const QDateTime dt = QDateTime::fromString(Stored, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        return Stored;
    return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString TakeOverLogFileName()
{
    QString dir = ConfigDir;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QStringLiteral("Logfile.dat");
}

bool InuseNamesNoSession(const QHash<QString, QString> &Values)
{
    return usageValue(Values, "SessionID").trimmed().isEmpty();
}

bool IsStaleInuse(TInuseRead Read, const QHash<QString, QString> &Values)
{
    // Read means that nobody held the lock file while this read it: a program writing a lock
    // holds it exclusively until the lock is whole.
    return Read == TInuseRead::Ok && (InuseNamesNoSession(Values) || IsLeftBehindLock(Values));
}

namespace {

// Which lock a take-over takes: any, only one of a particular session, only one naming none.
enum class TTakeOverOf { Any, Session, NoSession };

// Puts Content in the place of the lock file as a new file renamed over it: for a lock this user
// may not write, in a folder where the user may make files (the file's group shares it).
void replaceLockFile(const QString &LockFile, const QByteArray &Content)
{
    const QString temp = LockFile + QStringLiteral(".uebernahme");
    const QString context = QStringLiteral("Schreiben: ") + LockFile;
    // Only a take-over holding the lock writes this name: one left by a take-over that died goes.
    ::unlink(enc(temp).constData());
    TFd fd(::open(enc(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid())
        RaiseLastOSError(QStringLiteral("Erstellen: ") + temp);
    try {
        ::fchmod(fd.get(), 0644);
        writeAllAt(fd.get(), Content, 0, context);
        if (::fsync(fd.get()) != 0)
            RaiseLastOSError(QStringLiteral("Flush: ") + temp);
        if (::rename(enc(temp).constData(), enc(LockFile).constData()) != 0)
            RaiseLastOSError(QStringLiteral("Umbenennen: ") + temp + QStringLiteral(" -> ") + LockFile);
    } catch (...) {
        ::unlink(enc(temp).constData());
        throw;
    }
    const int dir = ::open(enc(QFileInfo(LockFile).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

bool takeOverInuse(const QString &LockFile, const QString &LogFile, QString &NewSessionID, TTakeOverOf Of,
                   const QString &ExpectedSessionID)
{
    NewSessionID.clear();
    // T1: the lock file, held exclusively for the whole rewrite. One this user may not write (it
    // was made by another member of the file's group) is held through a descriptor for reading
    // and replaced by a new file at the end.
    TFd lock;
    TInuseRead r = openInuse(LockFile, O_RDWR, LOCK_EX, lock);
    bool inPlace = true;
    if (r == TInuseRead::Unreadable && (errno == EACCES || errno == EPERM)) {
        inPlace = false;
        r = openInuse(LockFile, O_RDONLY, LOCK_EX, lock);
    }
    if (r != TInuseRead::Ok) {
        if (r == TInuseRead::Missing || r == TInuseRead::Unreadable)
            RaiseLastOSError(QStringLiteral("Öffnen: ") + LockFile);
        throw Exception(InuseProblemText(ReplaceFileExt(LockFile, QStringLiteral(".qlmap")), r, 0));
    }
    // The holder may have released the lock while this waited for it: the file held is then no
    // longer the one at the path, and writing into it would make a holder nobody else can see.
    if (!sameFileAtPath(lock.get(), LockFile)) {
        if (Of != TTakeOverOf::Any)
            return false;
        throw Exception(QStringLiteral("Die Sperrdatei \"") + LockFile +
                        QStringLiteral("\" wurde in diesem Augenblick von ihrem bisherigen Inhaber freigegeben. Sobald die "
                                       "Adressdatei frei ist, wird angeboten, sie neu zu öffnen."));
    }
    QByteArray previous;
    if (!ReadSmallFd(lock.get(), MaxInuseFileSize, previous))
        RaiseLastOSError(QStringLiteral("Lesen: ") + LockFile);
    // T2 - T4
    const QStringList lines = splitLines(previous);
    const QHash<QString, QString> old = parseUsage(lines);
    // A take-over of a particular session (a left-behind one) does not take a lock that another
    // program has taken over or made anew in the meantime.
    if (Of == TTakeOverOf::Session && usageValue(old, "SessionID") != ExpectedSessionID)
        return false;
    // A lock taken over as naming no session that its maker finished writing meanwhile is theirs.
    if (Of == TTakeOverOf::NoSession && !InuseNamesNoSession(old))
        return false;
    const QString newId = NewGUIDStr();
    const QString pc = lockComputerName();
    const QString user = lockUserName();
    const QDateTime now = SessionNow();
    const QString start = FormatUsedSince(usageValue(old, "UsedSince"));
    // T5
    const QString lockAsAdr = ReplaceFileExt(LockFile, QStringLiteral(".qlmap"));
    const QString block = QStringLiteral("Session vor Übernahme:\nSession-Datei: ") + lockAsAdr + QStringLiteral("\n") +
                          QStringLiteral("Session-Start: ") + start + QStringLiteral("\n") + QStringLiteral("Session-PC: ") +
                          usageValue(old, "UsedOnPC") + QStringLiteral("\n") + QStringLiteral("Session-User: ") +
                          usageValue(old, "UsedByUser") + QStringLiteral("\n") + QStringLiteral("\n") +
                          QStringLiteral("Session nach Übernahme:") + QStringLiteral("\n") + QStringLiteral("Session-PC: ") +
                          pc + QStringLiteral("\n") + QStringLiteral("Session-User: ") + user + QStringLiteral("\n") +
                          QStringLiteral("\n") + QStringLiteral("Datum und Zeit der Übernahme: ") +
                          now.toString(QStringLiteral("dd.MM.yyyy HH:mm")) + QStringLiteral("\n") +
                          QString(39, QLatin1Char('-')) + QStringLiteral("\n");
    // T6
    const QByteArray content = joinLines(setUsageValues(
        lines, {{QStringLiteral("UsedOnPC"), pc},
                {QStringLiteral("UsedByUser"), user},
                {QStringLiteral("UsedSince"), nowStamp(now)},
                {QStringLiteral("SessionID"), newId}}));

    // T7 - T9
    off_t logSize = -1;
    bool lockWritten = false;
    TFd log;
    try {
        {
            const int c = ::open(enc(LogFile).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (c >= 0)
                ::close(c);
            else if (errno != EEXIST)
                RaiseLastOSError(QStringLiteral("Erstellen: ") + LogFile);
        }
        log.reset(::open(enc(LogFile).constData(), O_RDWR | O_CLOEXEC));
        if (!log.valid())
            RaiseLastOSError(QStringLiteral("Öffnen: ") + LogFile);
        if (::flock(log.get(), LOCK_EX | LOCK_NB) != 0)
            RaiseLastOSError(QStringLiteral("Sperren: ") + LogFile);
        const off_t size = ::lseek(log.get(), 0, SEEK_END);
        if (size < 0)
            RaiseLastOSError(QStringLiteral("Lesen: ") + LogFile);
        logSize = size;
        QByteArray out = block.toUtf8();
        if (size > 0) {
            char last = 0;
            if (::pread(log.get(), &last, 1, size - 1) != 1)
                RaiseLastOSError(QStringLiteral("Lesen: ") + LogFile);
            if (last != '\n')
                out.prepend('\n');
        }
        writeAllAt(log.get(), out, size, QStringLiteral("Schreiben: ") + LogFile);
        if (::fsync(log.get()) != 0)
            RaiseLastOSError(QStringLiteral("Flush: ") + LogFile);
        // T8
        RecordLiveSession(LockFile, newId);
        if (inPlace) {
            lockWritten = true;
            writeAllAt(lock.get(), content, 0, QStringLiteral("Schreiben: ") + LockFile);
            if (::ftruncate(lock.get(), off_t(content.size())) != 0)
                RaiseLastOSError(QStringLiteral("Schreiben: ") + LockFile);
            if (::fsync(lock.get()) != 0)
                RaiseLastOSError(QStringLiteral("Flush: ") + LockFile);
        } else {
            // Whole or not at all: the old lock stays until the rename.
            replaceLockFile(LockFile, content);
        }
    } catch (...) {
        if (log.valid() && logSize >= 0)
            (void)::ftruncate(log.get(), logSize);
        if (lockWritten) {
            try {
                writeAllAt(lock.get(), previous, 0, LockFile);
            } catch (...) {
            }
            (void)::ftruncate(lock.get(), off_t(previous.size()));
        }
        NewSessionID.clear();
        ForgetLiveSession(newId);
        throw;
    }
    NewSessionID = newId;
    ForgetLiveSession(usageValue(old, "SessionID"));
    return true;
}

} // namespace

bool TakeOverInuseFile(const QString &LockFile, const QString &LogFile, QString &NewSessionID, const QString &ExpectedSessionID)
{
    return takeOverInuse(LockFile, LogFile, NewSessionID, ExpectedSessionID.isEmpty() ? TTakeOverOf::Any : TTakeOverOf::Session,
                         ExpectedSessionID);
}

bool TakeOverStaleInuseFile(const QString &LockFile, const QString &LogFile, QString &NewSessionID)
{
    return takeOverInuse(LockFile, LogFile, NewSessionID, TTakeOverOf::NoSession, QString());
}

bool ReadSmallFd(int Fd, qint64 MaxSize, QByteArray &Out)
{
    Out.clear();
    char buf[4096];
    for (;;) {
        const ssize_t n = ::pread(Fd, buf, sizeof buf, off_t(Out.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        Out.append(buf, n);
        // The file may have grown since it was looked at: never more than it may hold.
        if (Out.size() > MaxSize)
            return false;
    }
}
