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
#include "qlm_error.h"
#include "session_hooks.h"
#include "tw_aes.h"
#include "tw_crypt.h"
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
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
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
// user left when it ended (nobody holds its session any more), or one naming nobody, is taken
// over with the log entry of a take-over, as the open takes it over, and given up again. Such a
// lock that cannot be taken over counts as held.
bool heldByAnother(const QString &Copy)
{
    const QString lock = InuseFileName(ResolvedFilePath(Copy));
    QHash<QString, QString> values;
    const TInuseRead read = ReadInuseFile(lock, values);
    if (read == TInuseRead::Missing)
        return false;
    if (!IsStaleInuse(read, values))
        return true;
    // The copies are looked at on several threads; the log takes one take-over at a time.
    static std::mutex takingOver;
    const std::lock_guard<std::mutex> one(takingOver);
    try {
        QString taken = lock, session;
        if (!TakeOverStaleLock(lock, values, session))
            return QFileInfo::exists(lock); // taken or finished by another program meanwhile, or gone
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

enum class TOutcome { Nothing, Rewritten, Unconfirmed, Held, Left, Damaged, OtherPassword };

// What became of one copy, and whether it opens with a former password of the file rather than
// without one (for a copy that is still readable).
struct TCopyResult {
    TOutcome What = TOutcome::Nothing;
    bool Former = false;
};

// What a copy needs: nothing, a rewrite (Stream then holds its address stream), or it is under a
// password not known here, or it cannot be read (damaged).
enum class TNeed { Nothing, Rewrite, OtherPassword, Damaged };

// The need of a copy read whole: for the forms the header and the table do not tell (older
// storage kinds, a container to repair, a password that is none of the known ones). Former is set
// when the copy opens with a former password.
TNeed needOfWhole(const QString &Copy, const QString &Password, const QStringList &FormerPasswords, QByteArray &Stream,
                  bool &Former)
{
    Stream.clear();
    Former = false;
    const TContainerRead plain = ReadAdrCopyBytes(Copy, QString(), Stream);
    if (plain == TContainerRead::Ok)
        return Stream.isEmpty() ? TNeed::Nothing : TNeed::Rewrite;
    if (plain == TContainerRead::Damaged)
        return TNeed::Damaged; // what of it can be read is read without a password
    if (plain != TContainerRead::PasswordCancelled && plain != TContainerRead::WrongPassword)
        return TNeed::Nothing; // empty, or no address file: nobody reads addresses from it
    // Enciphered: with the file's password it is protected already; one made under a password
    // the file had before is written again; any other password is none of this work's business.
    bool formerKnown = false;
    for (const QString &former : FormerPasswords)
        formerKnown = formerKnown || (!former.isEmpty() && former != Password);
    if (!formerKnown)
        return TNeed::Nothing;
    QByteArray probe;
    if (ReadAdrCopyBytes(Copy, Password, probe) == TContainerRead::Ok)
        return TNeed::Nothing;
    for (const QString &former : FormerPasswords) {
        if (former.isEmpty() || former == Password)
            continue;
        const TContainerRead read = ReadAdrCopyBytes(Copy, former, Stream);
        if (read == TContainerRead::Ok) {
            Former = true;
            return Stream.isEmpty() ? TNeed::Nothing : TNeed::Rewrite;
        }
        if (read == TContainerRead::Damaged) {
            Former = true;
            return TNeed::Damaged;
        }
    }
    return TNeed::OtherPassword;
}

// Whether a copy needs the work, told from its header and table where they tell it. Former is set
// when it opens with a former password rather than without one.
bool needsWork(const QString &Copy, const TCopyKeys &Keys, bool &Former)
{
    Former = false;
    switch (CopyStateOf(ResolvedFilePath(Copy), Keys)) {
    case TCopyState::Plain:
        return true;
    case TCopyState::Former:
        Former = true;
        return true;
    case TCopyState::Current:
    case TCopyState::Enciphered:
        return false;
    case TCopyState::NotRead:
        break;
    }
    QByteArray stream;
    return needOfWhole(Copy, Keys.Password(), Keys.FormerPasswords(), stream, Former) != TNeed::Nothing;
}

// A copy that could not be written again is left as it is: it may be the only place of what it
// holds (a recovery copy keeps changes that were saved nowhere else). It is named as still
// readable and stays recorded, so that a later save or open protects it; the user may delete it.
// One that another program has open is left to it.
TOutcome removeUnwritable(const QString &Copy, bool OwnLock)
{
    if (WholeFileWritesAbandoned())
        return TOutcome::Left;
    if (!OwnLock && heldByAnother(Copy))
        return TOutcome::Held;
    return TOutcome::Left;
}

// A copy written anew from its address stream, read whole.
TCopyResult protectWhole(const QString &Copy, const QString &Password, const QStringList &FormerPasswords, bool OwnLock)
{
    QByteArray stream;
    bool former = false;
    switch (needOfWhole(Copy, Password, FormerPasswords, stream, former)) {
    case TNeed::Nothing:
        return {};
    case TNeed::OtherPassword:
        return {TOutcome::OtherPassword};
    case TNeed::Damaged:
        return {TOutcome::Damaged, former};
    case TNeed::Rewrite:
        break;
    }
    // Another program that has the copy open may write it back as it knows it: it is left to it.
    if (!OwnLock && heldByAnother(Copy))
        return {TOutcome::Held, former};
    const TKeptDate date(Copy);
    QString error;
    bool held = false;
    if (RewriteAdrCopy(Copy, stream, Password, OwnLock, error, &held)) {
        date.Restore(Copy);
        // Written, and Error then says that the system did not confirm it.
        return {error.isEmpty() ? TOutcome::Rewritten : TOutcome::Unconfirmed};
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
        return {TOutcome::Unconfirmed};
    }
    if (held)
        return {TOutcome::Held, former};
    return {removeUnwritable(Copy, OwnLock), former};
}

// One copy given the password: its compressed addresses enciphered anew where its header and
// table allow it, else written anew from its stream read whole.
TCopyResult protectOne(const QString &Copy, const TCopyKeys &Keys, bool OwnLock, TInuseBatch &Locks)
{
    bool former = false;
    switch (CopyStateOf(ResolvedFilePath(Copy), Keys)) {
    case TCopyState::NotRead:
        return protectWhole(Copy, Keys.Password(), Keys.FormerPasswords(), OwnLock);
    case TCopyState::Current:
    case TCopyState::Enciphered:
        return {};
    case TCopyState::Former:
        former = true;
        break;
    case TCopyState::Plain:
        break;
    }
    // Another program that has the copy open may write it back as it knows it: it is left to it.
    if (!OwnLock && heldByAnother(Copy))
        return {TOutcome::Held, former};
    const TKeptDate date(Copy);
    QString error;
    switch (EncipherAdrCopy(Copy, Keys, OwnLock, Locks, error)) {
    case TCopyWrite::Written:
        date.Restore(Copy);
        return {TOutcome::Rewritten};
    case TCopyWrite::Nothing:
        return {};
    case TCopyWrite::NotRead:
        return protectWhole(Copy, Keys.Password(), Keys.FormerPasswords(), OwnLock);
    case TCopyWrite::Unconfirmed:
        // In place with the password, only its folder entry not confirmed: kept.
        date.Restore(Copy);
        return {TOutcome::Unconfirmed};
    case TCopyWrite::Held:
        return {TOutcome::Held, former};
    case TCopyWrite::Failed:
        break;
    }
    return {removeUnwritable(Copy, OwnLock), former};
}

// Runs Step(0) ... Step(Count - 1) on several threads and waits for them on the calling thread,
// calling Progress there now and then. Each step is on its own: the threads share only the counter
// of the next step, and a step writes only what belongs to its own number. A step catches whatever
// it can throw: an exception that left a thread would end the program.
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

// The value of a note line that holds former passwords begins with this mark; that of a copy is
// the copy's absolute path.
const QString KeyEntryMark = QStringLiteral("#");

bool isKeyEntry(const QString &Value)
{
    return Value.startsWith(KeyEntryMark);
}

// The lines of the note for File, split at their "=": copies (as written) and key entries.
struct TNoteOfFile {
    QStringList Copies;
    QStringList KeyEntries;
};

TNoteOfFile noteOf(const QString &File)
{
    const QString key = noteKey(File);
    TNoteOfFile note;
    for (const QString &line : readNote()) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.left(eq) != key)
            continue;
        const QString value = line.mid(eq + 1);
        if (isKeyEntry(value))
            note.KeyEntries << value;
        else
            note.Copies << value;
    }
    return note;
}

// A change of the note's lines of one file.
struct TNoteChange {
    std::optional<QStringList> Copies; // the file's copy lines become these (none: they stay)
    QStringList DropKeys;              // key entries of the file that go
    QString AddKey;                    // a key entry added (empty: none)
};

// The file's copy lines to become Copies, its key entries as they are.
TNoteChange copyLines(const QStringList &Copies)
{
    TNoteChange change;
    change.Copies = Copies;
    return change;
}

// Changes the note's lines of File as Change says, while no other program of this user changes
// it, through the safe writer. False when it could not be written; Error then holds the system's
// error number.
bool changeNote(const QString &File, const TNoteChange &Change, int &Error)
{
    const QString key = noteKey(File);
    const TFolderLock held(SettingsDir);
    TStringList out;
    QStringList oldCopies;
    bool changed = false;
    for (const QString &line : readNote()) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.left(eq) == key) {
            const QString value = line.mid(eq + 1);
            if (isKeyEntry(value)) {
                if (Change.DropKeys.contains(value)) {
                    changed = true;
                    continue;
                }
            } else if (Change.Copies) {
                oldCopies << value;
                continue;
            }
        }
        out.Add(line);
    }
    if (Change.Copies) {
        QStringList copies;
        for (const QString &c : *Change.Copies)
            copies << EscapeBackupIndexPath(c);
        changed = changed || copies != oldCopies;
        for (const QString &c : copies)
            out.Add(key + QLatin1Char('=') + c);
    }
    if (!Change.AddKey.isEmpty()) {
        out.Add(key + QLatin1Char('=') + Change.AddKey);
        changed = true;
    }
    if (!changed)
        return true;
    const QString noteFile = CopyProtectionNoteFile();
    try {
        if (out.Count() == 0) {
            if (!QFileInfo::exists(noteFile) || QFile::remove(noteFile))
                return true;
            Error = QFileInfo(noteFile).isDir() ? EISDIR : EACCES;
            return false;
        }
        out.SaveToFile(noteFile);
        return true;
    } catch (const EOSError &e) {
        Error = e.ErrorCode() ? e.ErrorCode() : EIO;
    } catch (...) {
        Error = EIO;
    }
    return false;
}

// The passwords a key entry holds, enciphered with the file's password, so that nobody who does
// not know it learns them. The text is sealed with its SHA-256, which tells a wrong key from the
// right one.
QString keyEntry(const TAddressFileKey &Key, const QStringList &Passwords)
{
    QByteArray text;
    for (const QString &p : Passwords) {
        QByteArray utf8 = p.toUtf8();
        text += utf8.toBase64();
        text += '\n';
        CleanseBytes(utf8);
    }
    QByteArray sealed = Sha256Digest(text) + text;
    CleanseBytes(text);
    const QByteArray cipher = Key.Encrypt(sealed);
    CleanseBytes(sealed);
    return KeyEntryMark + QString::fromLatin1(cipher.toBase64());
}

// The passwords of a key entry when it opens with Key.
std::optional<QStringList> openKeyEntry(const QString &Entry, const TAddressFileKey &Key)
{
    QByteArray sealed = Key.Decrypt(QByteArray::fromBase64(Entry.mid(KeyEntryMark.size()).toLatin1()));
    std::optional<QStringList> passwords;
    if (sealed.size() >= 32 && Sha256Digest(QByteArrayView(sealed).sliced(32)) == sealed.left(32)) {
        passwords.emplace();
        for (QByteArray line : sealed.mid(32).split('\n')) {
            if (line.isEmpty())
                continue;
            QByteArray utf8 = QByteArray::fromBase64(line);
            *passwords << QString::fromUtf8(utf8);
            CleanseBytes(utf8);
            CleanseBytes(line);
        }
    }
    CleanseBytes(sealed);
    return passwords;
}

// What the note knows of the former passwords of a file.
struct TFormersInNote {
    QStringList Found;         // former passwords not known before
    QStringList Opened;        // the key entries that opened with a password known now
    QStringList UnderPassword; // the passwords held by the entries under the file's password
};

// The file's key entries opened with its Password and with every former one known (Known, and
// those that entries opened so far give, so that a chain of changes is followed back).
TFormersInNote formersInNote(const QString &File, const QString &Password, const QStringList &Known)
{
    TFormersInNote result;
    const QStringList entries = noteOf(File).KeyEntries;
    if (entries.isEmpty() || Password.isEmpty())
        return result;
    QStringList texts{Password};
    for (const QString &k : Known)
        if (!k.isEmpty() && !texts.contains(k))
            texts << k;
    std::vector<char> opened(size_t(entries.size()), 0);
    for (qsizetype k = 0; k < texts.size() && result.Opened.size() < entries.size(); ++k) {
        const TAddressFileKey key(texts[k]);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (opened[size_t(i)])
                continue;
            const std::optional<QStringList> passwords = openKeyEntry(entries[i], key);
            if (!passwords)
                continue;
            opened[size_t(i)] = 1;
            result.Opened << entries[i];
            for (const QString &p : *passwords) {
                if (k == 0 && !result.UnderPassword.contains(p))
                    result.UnderPassword << p;
                if (!p.isEmpty() && !texts.contains(p)) {
                    texts << p;
                    result.Found << p;
                }
            }
        }
    }
    return result;
}

// The former passwords of the open file, those of the note (which its password opens) taken up.
void takeUpFormers(const QString &File)
{
    const QString password = Session().FileInfo.PassWordUtf8;
    for (const QString &p : formersInNote(File, password, Session().FormerFilePasswords).Found)
        if (p != password && !Session().FormerFilePasswords.contains(p))
            Session().FormerFilePasswords << p;
}

// The former passwords of the open file other than Password (its password).
QStringList formersOfOpenFile(const QString &Password)
{
    QStringList out;
    for (const QString &p : Session().FormerFilePasswords)
        if (!p.isEmpty() && p != Password)
            out << p;
    return out;
}

// Makes sure that the note holds every former password of the open file for File, enciphered with
// its password Password. Merge: the file on the disk has that password now, so the entries that open with a
// known password are merged into one; before that (the password set and not saved yet, or the
// save still to come) the entries the disk file's password opens must stay. False when the note
// could not be written (Error: why).
bool recordFormers(const QString &File, const QString &Password, bool Merge, int &Error)
{
    const QString &password = Password;
    if (password.isEmpty())
        return true;
    const TFormersInNote known = formersInNote(File, password, formersOfOpenFile(password));
    for (const QString &p : known.Found)
        if (p != password && !Session().FormerFilePasswords.contains(p))
            Session().FormerFilePasswords << p;
    const QStringList formers = formersOfOpenFile(password);
    if (formers.isEmpty())
        return true;
    const bool covered = std::all_of(formers.cbegin(), formers.cend(), [&](const QString &p) { return known.UnderPassword.contains(p); });
    if (covered && (!Merge || known.Opened.size() == 1))
        return true;
    return changeNote(File, {std::nullopt, Merge ? known.Opened : QStringList(), keyEntry(TAddressFileKey(password), formers)},
                      Error);
}

// What the user is told when the note could not be written.
QString noteProblemText(int Error, bool BeforeSave)
{
    QString text = QStringLiteral("Die Liste der Kopien, die noch mit dem Passwort geschützt werden müssen (\"") +
                   CopyProtectionNoteFile() + QStringLiteral("\"), konnte nicht geschrieben werden.") + LineBreaks(2) +
                   OsErrorText(Error) + LineBreaks(2);
    if (BeforeSave)
        text += QStringLiteral("Die Datei wird trotzdem gespeichert, und ihre Kopien werden gleich danach mit dem Passwort "
                               "geschützt. ");
    return text + QStringLiteral("Wird das Programm beendet, bevor das geschehen ist, schützt das nächste Öffnen der Datei "
                                 "mit ihrem Passwort die Kopien, die sich ohne Passwort öffnen; Kopien mit einem früheren "
                                 "Passwort der Datei behalten es dann, bis Sie sie löschen.");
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

// The copies of All that need the work, told on several threads from their headers and tables;
// Former gets those that open with a former password. A copy whose reading throws needs it: the
// work then finds out what it is.
QStringList copiesInNeed(const QStringList &All, const TCopyKeys &Keys, QStringList *Former = nullptr)
{
    std::vector<char> needed(size_t(All.size()), 0);
    std::vector<char> former(size_t(All.size()), 0);
    forEachOnThreads(All.size(), [&](qsizetype i) {
        try {
            bool f = false;
            needed[size_t(i)] = needsWork(All[i], Keys, f);
            former[size_t(i)] = f;
        } catch (...) {
            needed[size_t(i)] = 1;
        }
    }, {});
    QStringList copies;
    for (qsizetype i = 0; i < All.size(); ++i) {
        if (!needed[size_t(i)])
            continue;
        copies << All[i];
        if (Former && former[size_t(i)])
            *Former << All[i];
    }
    return copies;
}

// The whole work for the open file saved or opened as RealFile with its password.
void protectCopiesOf(const QString &RealFile, bool Finishing, const TCopyKeys &Keys)
{
    int noteError = 0;
    bool noteFailed = !recordFormers(RealFile, Keys.Password(), true, noteError);
    // Only the copies that need the work are recorded and written: after the first save with the
    // password that is none, and a save costs no more than reading the copies' headers and tables.
    const QStringList copies = copiesInNeed(copiesToProtect(RealFile), Keys);
    if (copies.isEmpty()) {
        changeNote(RealFile, copyLines({}), noteError);
        return;
    }
    // Recorded before the first copy is touched: an end at any point leaves the rest to the next
    // open or save. The note names copies only, and former passwords only enciphered.
    noteFailed = !changeNote(RealFile, copyLines(copies), noteError) || noteFailed;
    const TCopyProtection done = [&] {
        TProgressShown progress; // the status bar is cleared before the message below
        return protectAll(copies, Keys, BakFileName(RealFile), std::ref(progress));
    }();
    // What is still readable and may be written later stays recorded: a later save or open
    // protects it. A damaged copy is not recorded: it is named whenever the copies are looked at.
    noteFailed = !changeNote(RealFile, copyLines(done.LeftForLater()), noteError) || noteFailed;
    if (!done.Empty())
        ShowMsg(CopyProtectionText(done, Finishing) + (noteFailed ? LineBreaks(2) + noteProblemText(noteError, false) : QString()));
}

bool mayProtect(const QString &RealFile)
{
    return !RealFile.isEmpty() && !Session().FileInfo.PassWordUtf8.isEmpty() && !Session().NetworkMode &&
           LowerFileExt(RealFile) == QLatin1String(".qlmap");
}

// The copies of a file opened read-only that still open without its password, or with a former
// one: nothing is written, they are named.
QString readOnlyLeftText(const QStringList &Copies, const QStringList &Former)
{
    QStringList plain;
    for (const QString &c : Copies)
        if (!Former.contains(c))
            plain << c;
    QString text = QStringLiteral("Die Datei ist nur zum Lesen geöffnet. Daher wurden ihre Kopien, die das Programm angelegt "
                                  "hat, nicht mit ihrem Passwort geschützt.");
    if (!plain.isEmpty())
        text += LineBreaks(2) + QStringLiteral("Diese Kopien sind noch ohne Passwort lesbar:") + listed(plain, int(plain.size()));
    if (!Former.isEmpty())
        text += LineBreaks(2) + QStringLiteral("Diese Kopien sind noch mit einem früheren Passwort der Datei lesbar:") +
                listed(Former, int(Former.size()));
    return text + LineBreaks(2) +
           QStringLiteral("Sie werden geschützt, sobald die Datei zum Bearbeiten geöffnet oder gespeichert wird.");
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
    std::vector<TCopyResult> outcomes(size_t(Copies.size()));
    // The copies' locks share one session: each costs its own lock file only.
    TInuseBatch locks;
    forEachOnThreads(Copies.size(), [&](qsizetype i) {
        try {
            outcomes[size_t(i)] = protectOne(Copies[i], Keys, own[size_t(i)] != 0, locks);
        } catch (...) {
            // Nothing a copy holds ends the program: one that cannot be read is left as it is.
            outcomes[size_t(i)] = {TOutcome::Damaged};
        }
    }, Progress);
    for (qsizetype i = 0; i < Copies.size(); ++i) {
        const TCopyResult &r = outcomes[size_t(i)];
        switch (r.What) {
        case TOutcome::Nothing: break;
        case TOutcome::Rewritten: result.Rewritten << Copies[i]; break;
        case TOutcome::Unconfirmed: result.Unconfirmed << Copies[i]; break;
        case TOutcome::Held: result.Held << Copies[i]; break;
        case TOutcome::Left: result.Left << Copies[i]; break;
        case TOutcome::Damaged: result.Damaged << Copies[i]; break;
        case TOutcome::OtherPassword: result.OtherPassword << Copies[i]; break;
        }
        if (r.Former && (r.What == TOutcome::Held || r.What == TOutcome::Left || r.What == TOutcome::Damaged))
            result.UnderFormer << Copies[i];
    }
    return result;
}

// The copies of List, split by how they are readable: without a password, or with a former one.
void splitByFormer(const QStringList &List, const QStringList &UnderFormer, QStringList &Plain, QStringList &Former)
{
    for (const QString &c : List)
        (UnderFormer.contains(c) ? Former : Plain) << c;
}

// How a copy that is still readable opens.
QString readableBy(bool Former)
{
    return Former ? QStringLiteral("mit einem früheren Passwort der Datei") : QStringLiteral("ohne Passwort");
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
    // What is still readable is named whole, each list by how its copies open.
    QStringList plain[2], former[2];
    splitByFormer(Result.Held, Result.UnderFormer, plain[0], former[0]);
    splitByFormer(Result.Left, Result.UnderFormer, plain[1], former[1]);
    for (const bool underFormer : {false, true}) {
        const QStringList &held = underFormer ? former[0] : plain[0];
        if (!held.isEmpty())
            text += LineBreaks(2) + QStringLiteral("Diese Kopien sind gerade in einem anderen Programm geöffnet und daher noch ") +
                    readableBy(underFormer) +
                    QStringLiteral(" lesbar. Sie werden beim nächsten Speichern geschützt, sobald sie dort geschlossen sind:") +
                    listed(held, int(held.size()));
    }
    for (const bool underFormer : {false, true}) {
        const QStringList &left = underFormer ? former[1] : plain[1];
        if (!left.isEmpty())
            text += LineBreaks(2) + QStringLiteral("Diese Kopien konnten nicht mit dem Passwort gespeichert werden und sind noch ") +
                    readableBy(underFormer) +
                    QStringLiteral(" lesbar. Sie bleiben erhalten und werden beim nächsten Öffnen oder Speichern der Datei "
                                   "wieder geschützt; brauchen Sie sie nicht mehr, können Sie sie auch selbst löschen:") +
                    listed(left, int(left.size()));
    }
    QStringList damagedPlain, damagedFormer;
    splitByFormer(Result.Damaged, Result.UnderFormer, damagedPlain, damagedFormer);
    for (const bool underFormer : {false, true}) {
        const QStringList &damaged = underFormer ? damagedFormer : damagedPlain;
        if (!damaged.isEmpty())
            text += LineBreaks(2) +
                    QStringLiteral("Diese Kopien sind beschädigt und konnten daher nicht mit dem Passwort geschützt werden. "
                                   "Sie bleiben unverändert, und was in ihnen noch lesbar ist, ist ") +
                    readableBy(underFormer) +
                    QStringLiteral(" lesbar. Brauchen Sie sie nicht mehr, löschen Sie sie bitte selbst:") +
                    listed(damaged, int(damaged.size()));
    }
    if (!Result.OtherPassword.isEmpty())
        text += LineBreaks(2) + QStringLiteral("Mit einem früheren Passwort geschützt und daher unverändert:") +
                listed(Result.OtherPassword);
    return text;
}

void NoteFilePasswordChange(const QString &OldPassword, const QString &NewPassword, const QString &File)
{
    if (!OldPassword.isEmpty() && !Session().FormerFilePasswords.contains(OldPassword))
        Session().FormerFilePasswords << OldPassword;
    // Recorded at once, enciphered with the new password: a recovery copy written when the
    // program is ended before the save carries the new password, and the copies made with the
    // former one must get it too, at whichever open or save of the file comes next.
    const QString file = File.isEmpty() ? Session().CurrentFileName : File;
    if (NewPassword.isEmpty() || Session().NetworkMode || file.isEmpty() || file == UnnamedFileName || !QFileInfo::exists(file))
        return;
    const QString real = ResolvedFilePath(file);
    if (LowerFileExt(real) != QLatin1String(".qlmap") || formersOfOpenFile(NewPassword).isEmpty())
        return;
    int error = 0;
    if (!recordFormers(real, NewPassword, false, error))
        ShowMsg(noteProblemText(error, false));
}

namespace {

// Runs one step of the work on the copies from a save or an open: whatever reading a copy, the
// record or the file throws ends that step only; the save or the open goes on, and the user is
// told that the copies may still be readable.
template <typename F>
void withoutEnding(F &&Step)
{
    QString why;
    try {
        Step();
        return;
    } catch (const Exception &e) {
        why = e.Message();
    } catch (const std::exception &) {
        why = QStringLiteral("Unerwarteter Fehler.");
    }
    ShowMsg(QStringLiteral("Die Kopien der Datei konnten nicht alle mit ihrem Passwort geschützt werden:") + LineBreaks(2) +
            why + LineBreaks(2) +
            QStringLiteral("Kopien, die sich noch ohne Passwort oder mit einem früheren Passwort öffnen lassen, bleiben "
                           "unverändert und werden beim nächsten Öffnen oder Speichern der Datei wieder geschützt."));
}

} // namespace

void RecordCopyProtectionBeforeSave(const QString &RealFile)
{
    withoutEnding([&] {
        if (!mayProtect(RealFile))
            return;
        const QString password = Session().FileInfo.PassWordUtf8;
        int error = 0;
        bool failed = !recordFormers(RealFile, password, false, error);
        // This save changes what opens the copies when the file on the disk does not open with its
        // password yet (none, a former one, an older storage kind): then its copies are recorded
        // before it is replaced, so that an end right after the rename leaves the work to the next
        // open. A file that has its password already changes nothing for its copies.
        if (QFileInfo::exists(RealFile)) {
            const TCopyKeys keys(password, formersOfOpenFile(password));
            const TCopyState state = CopyStateOf(RealFile, keys);
            if (state != TCopyState::Current && state != TCopyState::Enciphered)
                failed = !changeNote(RealFile, copyLines(copiesToProtect(RealFile)), error) || failed;
        }
        if (failed)
            ShowMsg(noteProblemText(error, true));
    });
}

void ProtectCopiesAfterSave(const QString &RealFile)
{
    if (!mayProtect(RealFile))
        return;
    withoutEnding([&] {
        const TCopyKeys keys(Session().FileInfo.PassWordUtf8, formersOfOpenFile(Session().FileInfo.PassWordUtf8));
        protectCopiesOf(RealFile, false, keys);
    });
}

void FinishCopyProtectionAtOpen(const QString &RealFile)
{
    // A copy loaded in the place of its file (the restore) has no copies of its own.
    if (Session().LoadingBackupCopy)
        return;
    withoutEnding([&] {
        const QStringList pending = PendingCopyProtection(RealFile);
        // Only what is still the file's own copy is swept: a line of the note makes no file a copy.
        if (!pending.isEmpty())
            for (const QString &c : pendingOwnCopies(RealFile, OwnCopiesOf(RealFile)))
                sweepCopy(c);
        if (!mayProtect(RealFile))
            return;
        // The passwords the file had before, recorded under its password, are known again.
        takeUpFormers(RealFile);
        const TCopyKeys keys(Session().FileInfo.PassWordUtf8, formersOfOpenFile(Session().FileInfo.PassWordUtf8));
        // The copies follow the file: while the file on the disk does not open with the password (it
        // was opened from a recovery copy made after the password was set), its save protects them.
        const TCopyState own = CopyStateOf(RealFile, keys);
        if (own == TCopyState::Plain || own == TCopyState::Former)
            return;
        if (Session().FileReadOnly) {
            // Nothing is written: what is still readable is named.
            QStringList former;
            const QStringList left = copiesInNeed(copiesToProtect(RealFile), keys, &former);
            if (!left.isEmpty())
                ShowMsg(readOnlyLeftText(left, former));
            return;
        }
        protectCopiesOf(RealFile, !pending.isEmpty(), keys);
    });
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
    QStringList copies;
    for (const QString &c : noteOf(File).Copies)
        copies << UnescapeBackupIndexPath(c);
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
