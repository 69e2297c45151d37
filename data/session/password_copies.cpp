#include "password_copies.h"

#include "adr_load.h"
#include "adr_save.h"
#include "adr_session.h"
#include "autobackup.h"
#include "copy_cipher.h"
#include "file_commands.h"
#include "file_copies.h"
#include "live_sessions.h"
#include "lockfile.h"
#include "session_hooks.h"
#include "tw_filepath.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_stringlist.h"
#include "tw_tools.h"
#include "tw_wholewrites.h"
#include "tw_workfile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Gives Path back the modification time it had before it was written again: the restore dialog
// shows a copy's date, and the backup decides by it whether a copy is renewed.
void restoreModificationTime(const QString &Path, const struct timespec &Time)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = Time;
    (void)::utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), times, 0);
}

// A copy's modification time before it is written again, to be given back afterwards.
class TKeptDate {
public:
    explicit TKeptDate(const QString &Path) : m_known(::stat(QFile::encodeName(Path).constData(), &m_before) == 0) {}
    void Restore(const QString &Path) const
    {
        if (m_known)
            restoreModificationTime(Path, m_before.st_mtim);
    }

private:
    struct stat m_before {};
    bool m_known;
};

// At most Shown names of a list, the rest counted. What is still readable is named whole.
QString listed(const QStringList &Paths, int Shown = 12)
{
    const int shown = Shown;
    QString out;
    for (int i = 0; i < Paths.size() && i < shown; ++i)
        out += QStringLiteral("\n") + Paths[i];
    if (Paths.size() > shown)
        out += QStringLiteral("\n... und ") + QString::number(Paths.size() - shown) + QStringLiteral(" weitere");
    return out;
}

// Another program's live lock on Copy. A stale lock protects nothing: one that a program of this
// user left when it ended (nobody holds its session any more) is removed on the way; one naming no
// session, which a program ended before it had written it, is taken over with the log entry of a
// take-over and given up again. Such a lock that cannot be taken over counts as held.
bool heldByAnother(const QString &Copy)
{
    const QString lock = InuseFileName(ResolvedFilePath(Copy));
    QHash<QString, QString> values;
    const TInuseRead read = ReadInuseFile(lock, values);
    if (read == TInuseRead::Missing)
        return false;
    if (!IsStaleInuse(read, values))
        return true;
    if (!InuseNamesNoSession(values)) {
        QFile::remove(lock);
        return false;
    }
    // The copies are looked at on several threads; the log takes one take-over at a time.
    static std::mutex takingOver;
    const std::lock_guard<std::mutex> one(takingOver);
    try {
        QString taken = lock, session;
        if (!TakeOverStaleInuseFile(lock, TakeOverLogFileName(), session))
            return QFileInfo::exists(lock); // finished by its maker meanwhile, or gone
        ReleaseInuseFile(taken, session);
        return false;
    } catch (...) {
        return true;
    }
}

// Removes the work files that a write of Copy left when its program ended, as the holder of the
// copy's lock (its own one, or the open file's for the ".BAK" beside it).
void sweepCopy(const QString &Copy)
{
    const QString real = ResolvedFilePath(Copy);
    if (!QFileInfo(real).isFile())
        return;
    if (IsOwnSession(real)) {
        RemoveStaleWorkFiles(real);
        return;
    }
    // The ".BAK" shares the lock of the file beside it: taking that over is the open's business,
    // with its message and its log entry.
    if (LowerFileExt(real) != QLatin1String(".qlmap") || heldByAnother(real)) // heldByAnother removes a lock left behind
        return;
    QString lock = InuseFileName(real), session;
    if (CreateInuseFile(lock, session)) {
        RemoveStaleWorkFiles(real);
        ReleaseInuseFile(lock, session);
    }
}

enum class TOutcome { Nothing, Rewritten, Unconfirmed, Held, Removed, Left, OtherPassword };

// What a copy needs: nothing, a rewrite (Stream then holds its address stream), or it is under a
// password not known here.
enum class TNeed { Nothing, Rewrite, OtherPassword };

// The need of a copy read whole: for the forms the header and the table do not tell (older
// storage kinds, a container to repair, a password that is none of the known ones).
TNeed needOfWhole(const QString &Copy, const QString &Password, const QStringList &FormerPasswords, QByteArray &Stream)
{
    Stream.clear();
    const TContainerRead plain = ReadAdrCopyBytes(Copy, QString(), Stream);
    if (plain == TContainerRead::Ok)
        return Stream.isEmpty() ? TNeed::Nothing : TNeed::Rewrite;
    if (plain != TContainerRead::PasswordCancelled && plain != TContainerRead::WrongPassword)
        return TNeed::Nothing; // a damaged copy or no address file: nobody reads it
    // Enciphered: with the file's password it is protected already; one made under a password this
    // run knows the file had is written again; any other password is none of this run's business.
    bool formerKnown = false;
    for (const QString &former : FormerPasswords)
        formerKnown = formerKnown || (!former.isEmpty() && former != Password);
    if (!formerKnown)
        return TNeed::Nothing;
    QByteArray probe;
    if (ReadAdrCopyBytes(Copy, Password, probe) == TContainerRead::Ok)
        return TNeed::Nothing;
    for (const QString &former : FormerPasswords)
        if (!former.isEmpty() && former != Password && ReadAdrCopyBytes(Copy, former, Stream) == TContainerRead::Ok)
            return Stream.isEmpty() ? TNeed::Nothing : TNeed::Rewrite;
    return TNeed::OtherPassword;
}

// Whether a copy needs the work, told from its header and table where they tell it.
bool needsWork(const QString &Copy, const TCopyKeys &Keys)
{
    switch (CopyStateOf(ResolvedFilePath(Copy), Keys)) {
    case TCopyState::Plain:
    case TCopyState::Former:
        return true;
    case TCopyState::Current:
    case TCopyState::Enciphered:
        return false;
    case TCopyState::NotRead:
        break;
    }
    QByteArray stream;
    return needOfWhole(Copy, Keys.Password(), Keys.FormerPasswords(), stream) != TNeed::Nothing;
}

// A copy that could not be written again goes: it would stay readable without the password. One
// that another program has open is left to it, and so is every copy when the write gave up because
// the program is being ended - that is no reason to lose it; the next save protects it.
TOutcome removeUnwritable(const QString &Copy, bool OwnLock)
{
    if (WholeFileWritesAbandoned())
        return TOutcome::Left;
    if (!OwnLock && heldByAnother(Copy))
        return TOutcome::Held;
    // Only the copy itself is removed: a name that has become a link by now names another file.
    if (!IsRegularFileItself(Copy))
        return TOutcome::Nothing;
    return QFile::remove(Copy) ? TOutcome::Removed : TOutcome::Left;
}

// A copy written anew from its address stream, read whole.
TOutcome protectWhole(const QString &Copy, const QString &Password, const QStringList &FormerPasswords, bool OwnLock)
{
    QByteArray stream;
    switch (needOfWhole(Copy, Password, FormerPasswords, stream)) {
    case TNeed::Nothing:
        return TOutcome::Nothing;
    case TNeed::OtherPassword:
        return TOutcome::OtherPassword;
    case TNeed::Rewrite:
        break;
    }
    // Another program that has the copy open may write it back as it knows it: it is left to it.
    if (!OwnLock && heldByAnother(Copy))
        return TOutcome::Held;
    const TKeptDate date(Copy);
    QString error;
    bool held = false;
    if (RewriteAdrCopy(Copy, stream, Password, OwnLock, error, &held)) {
        date.Restore(Copy);
        // Written, and Error then says that the system did not confirm it.
        return error.isEmpty() ? TOutcome::Rewritten : TOutcome::Unconfirmed;
    }
    stream.clear();
    // A write that failed only after its rename (the sync of the folder) has put the copy with
    // the password in place: it is kept, not taken for unprotectable. A copy without a password
    // opens with any password too: only one that needs it counts.
    QByteArray probe;
    const TContainerRead plain = ReadAdrCopyBytes(Copy, QString(), probe);
    if ((plain == TContainerRead::PasswordCancelled || plain == TContainerRead::WrongPassword) &&
        ReadAdrCopyBytes(Copy, Password, probe) == TContainerRead::Ok) {
        date.Restore(Copy);
        return TOutcome::Unconfirmed;
    }
    if (held)
        return TOutcome::Held;
    return removeUnwritable(Copy, OwnLock);
}

// One copy given the password: its compressed addresses enciphered anew where its header and
// table allow it, else written anew from its stream read whole.
TOutcome protectOne(const QString &Copy, const TCopyKeys &Keys, bool OwnLock, TInuseBatch &Locks)
{
    switch (CopyStateOf(ResolvedFilePath(Copy), Keys)) {
    case TCopyState::NotRead:
        return protectWhole(Copy, Keys.Password(), Keys.FormerPasswords(), OwnLock);
    case TCopyState::Current:
    case TCopyState::Enciphered:
        return TOutcome::Nothing;
    case TCopyState::Plain:
    case TCopyState::Former:
        break;
    }
    // Another program that has the copy open may write it back as it knows it: it is left to it.
    if (!OwnLock && heldByAnother(Copy))
        return TOutcome::Held;
    const TKeptDate date(Copy);
    QString error;
    switch (EncipherAdrCopy(Copy, Keys, OwnLock, Locks, error)) {
    case TCopyWrite::Written:
        date.Restore(Copy);
        return TOutcome::Rewritten;
    case TCopyWrite::Nothing:
        return TOutcome::Nothing;
    case TCopyWrite::NotRead:
        return protectWhole(Copy, Keys.Password(), Keys.FormerPasswords(), OwnLock);
    case TCopyWrite::Unconfirmed:
        // In place with the password, only its folder entry not confirmed: kept.
        date.Restore(Copy);
        return TOutcome::Unconfirmed;
    case TCopyWrite::Held:
        return TOutcome::Held;
    case TCopyWrite::Failed:
        break;
    }
    return removeUnwritable(Copy, OwnLock);
}

// Runs Step(0) ... Step(Count - 1) on several threads and waits for them on the calling thread,
// calling Progress there now and then. Each step is on its own: the threads share only the counter
// of the next step, and a step writes only what belongs to its own number.
void forEachOnThreads(qsizetype Count, const std::function<void(qsizetype)> &Step, const TCopyProgress &Progress)
{
    if (Count <= 0)
        return;
    std::atomic<qsizetype> next{0};
    std::atomic<qsizetype> finished{0};
    std::mutex m;
    std::condition_variable cv;
    const auto work = [&] {
        for (qsizetype i = next++; i < Count; i = next++) {
            Step(i);
            {
                const std::lock_guard<std::mutex> lock(m);
                ++finished;
            }
            cv.notify_one();
        }
    };
    const int threads = int(std::min<qsizetype>(Count, std::clamp(QThread::idealThreadCount(), 1, 8)));
    std::vector<std::thread> pool;
    pool.reserve(size_t(threads));
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(work);
    {
        std::unique_lock<std::mutex> lock(m);
        while (finished.load() < Count) {
            cv.wait_for(lock, std::chrono::milliseconds(100));
            if (Progress && finished.load() < Count) {
                const int n = int(finished.load());
                lock.unlock();
                Progress(n, int(Count));
                lock.lock();
            }
        }
    }
    for (std::thread &t : pool)
        t.join();
    if (Progress)
        Progress(int(Count), int(Count));
}

// ---------------------------------------------------------------- the note of the work

QString noteKey(const QString &File)
{
    return EscapeBackupIndexPath(ResolvedFilePath(File));
}

QStringList readNote()
{
    QFile f(CopyProtectionNoteFile());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QString l = QString::fromUtf8(line).remove(QChar(0xFEFF)).trimmed();
        if (l.contains(QLatin1Char('=')))
            lines << l;
    }
    return lines;
}

// Replaces the note's lines of File by one line for each of Copies (none: the file has no work
// left). The note is written through the safe writer while no other program of this user changes
// it. False when it could not be written.
bool writeNote(const QString &File, const QStringList &Copies)
{
    const QString key = noteKey(File);
    const TFolderLock held(SettingsDir);
    TStringList out;
    bool changed = false;
    for (const QString &line : readNote()) {
        if (line.left(line.indexOf(QLatin1Char('='))) == key)
            changed = true;
        else
            out.Add(line);
    }
    for (const QString &c : Copies) {
        out.Add(key + QLatin1Char('=') + EscapeBackupIndexPath(c));
        changed = true;
    }
    if (!changed)
        return true;
    try {
        if (out.Count() == 0)
            return !QFile::exists(CopyProtectionNoteFile()) || QFile::remove(CopyProtectionNoteFile());
        out.SaveToFile(CopyProtectionNoteFile());
        return true;
    } catch (...) {
        return false;
    }
}

// The copies of File that need the work: the file's own copies. A copy the note records is one of
// them when it still is the file's own; a line of the note alone makes no file a copy.
QStringList copiesToProtect(const QString &RealFile)
{
    return OwnCopiesOf(RealFile);
}

// The copies the note records for File that are its own copies now; the rest is not touched.
QStringList pendingOwnCopies(const QString &File, const QStringList &Own)
{
    QStringList copies;
    for (const QString &c : PendingCopyProtection(File))
        if (Own.contains(QFileInfo(c).canonicalFilePath()))
            copies << c;
    return copies;
}

// Shows how far the work is, once it takes longer than a moment.
class TProgressShown {
public:
    void operator()(int Done, int Total)
    {
        if (!m_shown && m_clock.elapsed() < 300)
            return;
        m_shown = true;
        emit Session().WorkProgress(QStringLiteral("Die Kopien der Datei werden mit dem Passwort geschützt: ") +
                                        QString::number(Done) + QStringLiteral(" von ") + QString::number(Total),
                                    Done, Total);
    }
    ~TProgressShown()
    {
        if (m_shown)
            emit Session().WorkProgress(QString(), 0, 0);
    }

private:
    QElapsedTimer m_clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    bool m_shown = false;
};

// Gives each of Copies the password of Keys (ProtectCopiesWithPassword with the keys derived).
TCopyProtection protectAll(const QStringList &Copies, const TCopyKeys &Keys, const QString &OwnLockCopy,
                           const TCopyProgress &Progress);

// The whole work for the open file saved or opened as RealFile with its password.
void protectCopiesOf(const QString &RealFile, bool Finishing)
{
    // The keys are derived once, here, for every copy.
    const TCopyKeys keys(Session().FileInfo.PassWordUtf8, Session().FormerFilePasswords);
    const QStringList all = copiesToProtect(RealFile);
    // Only the copies that need the work are recorded and written: after the first save with the
    // password that is none, and a save costs no more than reading the copies' headers and tables.
    std::vector<char> needed(size_t(all.size()), 0);
    forEachOnThreads(all.size(), [&](qsizetype i) { needed[size_t(i)] = needsWork(all[i], keys); }, {});
    QStringList copies;
    for (qsizetype i = 0; i < all.size(); ++i)
        if (needed[size_t(i)])
            copies << all[i];
    if (copies.isEmpty()) {
        writeNote(RealFile, {});
        return;
    }
    // Recorded before the first copy is touched: an end at any point leaves the rest to the next
    // open or save. The note names copies only, never a password.
    writeNote(RealFile, copies);
    const TCopyProtection done = [&] {
        TProgressShown progress; // the status bar is cleared before the message below
        return protectAll(copies, keys, BakFileName(RealFile), std::ref(progress));
    }();
    // What is still readable stays recorded: a later save or open protects it.
    writeNote(RealFile, done.StillReadable());
    if (!done.Empty())
        ShowMsg(CopyProtectionText(done, Finishing));
}

bool mayProtect(const QString &RealFile)
{
    return !RealFile.isEmpty() && !Session().FileInfo.PassWordUtf8.isEmpty() && !Session().NetworkMode &&
           LowerFileExt(RealFile) == QLatin1String(".qlmap");
}

} // namespace

QStringList OwnCopiesOf(const QString &FileName)
{
    QStringList own;
    for (const TBackupCopy &c : ListCopiesOfFile(FileName))
        if (c.OfFile)
            own << c.Path();
    return own;
}

TCopyProtection ProtectCopiesWithPassword(const QStringList &Copies, const QString &Password, const QStringList &FormerPasswords,
                                          const QString &OwnLockCopy, const TCopyProgress &Progress)
{
    if (Password.isEmpty() || Copies.isEmpty())
        return {};
    const TCopyKeys keys(Password, FormerPasswords);
    return protectAll(Copies, keys, OwnLockCopy, Progress);
}

namespace {

TCopyProtection protectAll(const QStringList &Copies, const TCopyKeys &Keys, const QString &OwnLockCopy,
                           const TCopyProgress &Progress)
{
    TCopyProtection result;
    if (Keys.Password().isEmpty() || Copies.isEmpty())
        return result;
    const QString ownLock = OwnLockCopy.isEmpty() ? QString() : ResolvedFilePath(OwnLockCopy);
    // Decided here, on the main thread: the ".BAK" is written under the open file's own lock.
    std::vector<char> own(size_t(Copies.size()), 0);
    for (qsizetype i = 0; i < Copies.size(); ++i)
        own[size_t(i)] = !ownLock.isEmpty() && ResolvedFilePath(Copies[i]) == ownLock && IsOwnSession(ownLock);
    std::vector<TOutcome> outcomes(size_t(Copies.size()), TOutcome::Nothing);
    // The copies' locks share one session: each costs its own lock file only.
    TInuseBatch locks;
    forEachOnThreads(Copies.size(), [&](qsizetype i) {
        outcomes[size_t(i)] = protectOne(Copies[i], Keys, own[size_t(i)] != 0, locks);
    }, Progress);
    for (qsizetype i = 0; i < Copies.size(); ++i) {
        switch (outcomes[size_t(i)]) {
        case TOutcome::Nothing: break;
        case TOutcome::Rewritten: result.Rewritten << Copies[i]; break;
        case TOutcome::Unconfirmed: result.Unconfirmed << Copies[i]; break;
        case TOutcome::Held: result.Held << Copies[i]; break;
        case TOutcome::Removed: result.Removed << Copies[i]; break;
        case TOutcome::Left: result.Left << Copies[i]; break;
        case TOutcome::OtherPassword: result.OtherPassword << Copies[i]; break;
        }
    }
    return result;
}

} // namespace

QString CopyProtectionText(const TCopyProtection &Result, bool Finished)
{
    if (Result.Empty())
        return QString();
    QString text = Finished ? QStringLiteral("Als das Programm zuletzt beendet wurde, waren noch nicht alle Kopien dieser Datei "
                                             "mit ihrem Passwort geschützt. Das ist jetzt nachgeholt worden.") +
                                  LineBreaks(2)
                            : QString();
    text += Result.StillReadable().isEmpty()
                ? QStringLiteral("Das Passwort schützt jetzt auch die Kopien, die das Programm von dieser Datei angelegt hat "
                                 "(die \".BAK\"-Datei neben ihr, die automatischen Sicherungskopien und die "
                                 "Wiederherstellungskopien).")
                : QStringLiteral("Nicht alle Kopien, die das Programm von dieser Datei angelegt hat, sind jetzt mit dem "
                                 "Passwort geschützt.");
    if (!Result.Rewritten.isEmpty())
        text += LineBreaks(2) + QStringLiteral("Mit dem Passwort neu gespeichert:") + listed(Result.Rewritten);
    if (!Result.Unconfirmed.isEmpty())
        text += LineBreaks(2) +
                QStringLiteral("Mit dem Passwort neu gespeichert, doch das System hat noch nicht bestätigt, dass sie auf dem "
                               "Datenträger stehen:") +
                listed(Result.Unconfirmed);
    if (!Result.Removed.isEmpty())
        text += LineBreaks(2) + QStringLiteral("Gelöscht, weil sie nicht mit dem Passwort gespeichert werden konnten:") +
                listed(Result.Removed);
    if (!Result.Held.isEmpty())
        text += LineBreaks(2) +
                QStringLiteral("Diese Kopien sind gerade in einem anderen Programm geöffnet und daher noch ohne Passwort "
                               "lesbar. Sie werden beim nächsten Speichern geschützt, sobald sie dort geschlossen sind:") +
                listed(Result.Held, int(Result.Held.size()));
    if (!Result.Left.isEmpty())
        text += LineBreaks(2) +
                QStringLiteral("Diese Kopien konnten weder mit dem Passwort gespeichert noch gelöscht werden und sind noch "
                               "ohne Passwort lesbar. Bitte löschen Sie sie selbst:") +
                listed(Result.Left, int(Result.Left.size()));
    if (!Result.OtherPassword.isEmpty())
        text += LineBreaks(2) + QStringLiteral("Mit einem früheren Passwort geschützt und daher unverändert:") +
                listed(Result.OtherPassword);
    return text;
}

void NoteFilePasswordChange(const QString &OldPassword, const QString &NewPassword)
{
    Q_UNUSED(NewPassword);
    if (!OldPassword.isEmpty() && !Session().FormerFilePasswords.contains(OldPassword))
        Session().FormerFilePasswords << OldPassword;
}

void ProtectCopiesAfterSave(const QString &RealFile)
{
    if (mayProtect(RealFile))
        protectCopiesOf(RealFile, false);
}

void FinishCopyProtectionAtOpen(const QString &RealFile)
{
    if (PendingCopyProtection(RealFile).isEmpty())
        return;
    for (const QString &c : pendingOwnCopies(RealFile, OwnCopiesOf(RealFile)))
        sweepCopy(c);
    if (mayProtect(RealFile) && !Session().FileReadOnly)
        protectCopiesOf(RealFile, true);
}

QString CopyProtectionNoteFile()
{
    QString dir = SettingsDir;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir + QStringLiteral("Kopienschutz.dat");
}

QStringList PendingCopyProtection(const QString &File)
{
    const QString key = noteKey(File);
    QStringList copies;
    for (const QString &line : readNote()) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.left(eq) == key)
            copies << UnescapeBackupIndexPath(line.mid(eq + 1));
    }
    return copies;
}

void SweepCopyProtectionLeftovers()
{
    QStringList files;
    for (const QString &line : readNote()) {
        const QString file = UnescapeBackupIndexPath(line.left(line.indexOf(QLatin1Char('='))));
        if (!files.contains(file))
            files << file;
    }
    for (const QString &file : files)
        for (const QString &c : pendingOwnCopies(file, OwnCopiesOf(file)))
            sweepCopy(c);
}
