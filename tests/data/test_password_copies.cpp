// A file saved with a password carries it to every copy the program made of it - the ".BAK", the
// weekday and hourly backups in every backup folder used, the recovery copies - whether the
// password was set in this run or not; copies of another file of the same name stay as they are,
// and so does a copy another program has open.
#include "password_copies.h"
#include "damaged_copy.h"
#include "file_copies.h"
#include "lockfile.h"
#include "test_cut_copies.h"
#include "test_save_support.h"
#include "tw_settings.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include "tw_aes.h"
#include "tw_crypt.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace sessiontest;

namespace {

class PasswordCopiesTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        TSessionHooks h = SessionHooks();
        h.Now = [] { return QDateTime(QDate(2026, 5, 5), QTime(10, 20)); }; // a Tuesday
        now = std::make_unique<TScopedSessionHooks>(h);
        // The note of the work and the list of backup folders are the settings folder's, which the
        // tests of this program share.
        QFile::remove(CopyProtectionNoteFile());
        QFile::remove(BackupFolderListFile());
    }
    void TearDown() override
    {
        now.reset();
        QFile::remove(CopyProtectionNoteFile());
        QFile::remove(BackupFolderListFile());
        SessionTest::TearDown();
    }

    // The stream a copy holds, read with Password alone; empty when it does not open with it.
    static QByteArray StreamOf(const QString &Copy, const QString &Password)
    {
        QByteArray bytes;
        return ReadAdrCopyBytes(Copy, Password, bytes) == TContainerRead::Ok ? bytes : QByteArray();
    }

    // Opens a file as the current one, with the hourly backups on (making a file turns them off).
    void OpenWithHourlyBackups(const QString &Name)
    {
        Options().OptTwentyfourHourBackup = true;
        ASSERT_TRUE(Open(Name));
    }

    // Gives the open file a new password as the password dialog does, then saves it.
    void SetPasswordAndSave(const QString &Password)
    {
        NoteFilePasswordChange(Session().FileInfo.PassWordUtf8, Password);
        Session().FileInfo.PassWordUtf8 = Password;
        Session().AdrList[0]->Ort = QStringLiteral("Görlitz");
        Session().AdrFileModified = true;
        responder->Clear();
        ASSERT_TRUE(SaveCurrentFile()) << AllMessages();
    }

    static void SetDate(const QString &File, const QDateTime &When)
    {
        QFile f(File);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(When, QFileDevice::FileModificationTime));
    }

    std::string AllMessages() const { return responder->Messages().join(QStringLiteral("\n---\n")).toStdString(); }

    std::unique_ptr<TScopedSessionHooks> now;
};

} // namespace

TEST_F(PasswordCopiesTest, EveryCopyOfTheFileTakesItsNewPassword)
{
    // Another file of the same name is backed up first: it keeps the plain names in the backup
    // folder, the copies of ours are named after its folder.
    ASSERT_TRUE(QDir().mkpath(Path("Fremd")));
    MakeFile(QStringLiteral("Fremd/A.qlmap"), 2, QString(), QStringLiteral("Fremd"));
    OpenWithHourlyBackups(QStringLiteral("Fremd/A.qlmap"));
    CloseAdrFileSilently();
    const QString foreignDay = backupDir + QStringLiteral("/Dienstag/A.qlmap");
    const QString foreignHour = backupDir + QStringLiteral("/Dienstag/1000-Uhr/A.qlmap");
    const QByteArray foreignBytes = ReadBytes(foreignDay);
    ASSERT_FALSE(foreignBytes.isEmpty());

    MakeFile(QStringLiteral("A.qlmap"), 4);
    OpenWithHourlyBackups(QStringLiteral("A.qlmap"));
    Session().AdrFileModified = true;
    ASSERT_TRUE(SaveCurrentFile()); // the first save makes the ".BAK"
    const QString prefixed = QDir::cleanPath(dir.path()).remove(QLatin1Char('/')) + QStringLiteral("-A.qlmap");
    const QString bak = Path("A.BAK");
    const QString day = backupDir + QStringLiteral("/Dienstag/") + prefixed;
    const QString hour = backupDir + QStringLiteral("/Dienstag/1000-Uhr/") + prefixed;
    // A weekday copy under the plain name that no line of the index claims counts as the file's.
    const QString unclaimed = backupDir + QStringLiteral("/Montag/A.qlmap");
    ASSERT_TRUE(QDir().mkpath(backupDir + QStringLiteral("/Montag")));
    WriteBytes(unclaimed, ReadBytes(Path("A.qlmap")));
    const QString recovery = backupDir + QStringLiteral("/A-Wiederherstellung-20260504-181500.qlmap");
    WriteBytes(recovery, ReadBytes(Path("A.qlmap")));
    NoteRecoveryCopy(recovery, Path("A.qlmap"));
    // A copy another program has open is left to it: it may write it back as it knows it.
    const QString held = backupDir + QStringLiteral("/Mittwoch/A.qlmap");
    ASSERT_TRUE(QDir().mkpath(backupDir + QStringLiteral("/Mittwoch")));
    WriteBytes(held, ReadBytes(Path("A.qlmap")));
    QString heldLock = backupDir + QStringLiteral("/Mittwoch/A.inuse"), heldSession;
    ASSERT_TRUE(CreateInuseFile(heldLock, heldSession));

    const QStringList ours = {bak, day, hour, unclaimed, recovery};
    QMap<QString, QByteArray> streams;
    QMap<QString, QDateTime> dates;
    for (const QString &c : ours) {
        SetDate(c, QDateTime(QDate(2026, 5, 5), QTime(10, 0))); // today's: the backup keeps them
        streams[c] = StreamOf(c, QString());
        dates[c] = QFileInfo(c).lastModified();
        ASSERT_FALSE(streams[c].isEmpty()) << c.toStdString();
    }
    EXPECT_EQ(OwnCopiesOf(Path("A.qlmap")).size(), ours.size() + 1);

    SetPasswordAndSave(QStringLiteral("Sesam"));
    for (const QString &c : ours) {
        SCOPED_TRACE(c.toStdString());
        EXPECT_TRUE(StreamOf(c, QString()).isEmpty());
        EXPECT_EQ(StreamOf(c, QStringLiteral("Sesam")), streams[c]); // the same addresses as before
        EXPECT_EQ(QFileInfo(c).lastModified(), dates[c]);           // and the same date
    }
    EXPECT_EQ(StreamOf(held, QString()), streams[bak]);
    EXPECT_EQ(ReadBytes(foreignDay), foreignBytes);
    EXPECT_FALSE(StreamOf(foreignHour, QString()).isEmpty());
    ASSERT_EQ(responder->Messages().size(), 1) << AllMessages();
    const QString told = responder->Messages().first();
    EXPECT_TRUE(told.startsWith(QStringLiteral("Nicht alle Kopien")));
    EXPECT_TRUE(told.contains(QStringLiteral("Mit dem Passwort neu gespeichert:")));
    EXPECT_TRUE(told.contains(QStringLiteral("noch ohne Passwort lesbar. Sie werden beim nächsten Speichern geschützt, sobald "
                                             "sie dort geschlossen sind:\n") + held));
    for (const QString &c : ours)
        EXPECT_TRUE(told.contains(c)) << c.toStdString();
    EXPECT_FALSE(told.contains(foreignDay));
    EXPECT_FALSE(told.contains(QStringLiteral("Gelöscht")));
    ReleaseInuseFile(heldLock, heldSession);

    // Given back, it is protected at the next save; after that a save leaves the copies alone and
    // says nothing.
    Session().AdrFileModified = true;
    responder->Clear();
    ASSERT_TRUE(SaveCurrentFile());
    ASSERT_EQ(responder->Messages().size(), 1) << AllMessages();
    EXPECT_TRUE(responder->Messages().first().startsWith(QStringLiteral("Das Passwort schützt jetzt auch die Kopien")));
    EXPECT_TRUE(responder->Messages().first().contains(held));
    EXPECT_EQ(StreamOf(held, QStringLiteral("Sesam")), streams[bak]);
    Session().AdrFileModified = true;
    responder->Clear();
    ASSERT_TRUE(SaveCurrentFile());
    EXPECT_TRUE(responder->Messages().isEmpty()) << AllMessages();

    // A new password replaces the former one on every copy.
    SetPasswordAndSave(QStringLiteral("Neu"));
    for (const QString &c : ours) {
        SCOPED_TRACE(c.toStdString());
        EXPECT_TRUE(StreamOf(c, QStringLiteral("Sesam")).isEmpty());
        EXPECT_EQ(StreamOf(c, QStringLiteral("Neu")), streams[c]);
    }

    // Taking the password away rewrites nothing: the copies keep the one they have.
    const QByteArray dayBefore = ReadBytes(day);
    SetPasswordAndSave(QString());
    EXPECT_TRUE(responder->Messages().isEmpty()) << AllMessages();
    EXPECT_EQ(ReadBytes(day), dayBefore);
}

// A copy made with a password this run does not know (set in an earlier run, then changed) is not
// touched; it is named once as opening with another password, never taken for protected by the
// file's. A password set and not saved reaches nothing.
TEST_F(PasswordCopiesTest, CopiesUnderAnUnknownPasswordStayAndAreNamedOnceAndNothingHappensBeforeTheSave)
{
    MakeFile(QStringLiteral("A.qlmap"), 3);
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    const QString copy = backupDir + QStringLiteral("/Dienstag/A.qlmap");
    const QByteArray clear = ReadBytes(copy);
    ASSERT_FALSE(clear.isEmpty());
    const QString older = backupDir + QStringLiteral("/A-Wiederherstellung-20260401-090000.qlmap");
    CloseAdrFileSilently();
    MakeFile(QStringLiteral("Alt.qlmap"), 3, QStringLiteral("Uralt"));
    ASSERT_TRUE(QFile::rename(Path("Alt.qlmap"), older));
    SetDate(older, QDateTime(QDate(2020, 4, 1), QTime(9, 0))); // older than the file: not offered at the open
    NoteRecoveryCopy(older, Path("A.qlmap"));
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));

    NoteFilePasswordChange(QString(), QStringLiteral("Sesam"));
    Session().FileInfo.PassWordUtf8 = QStringLiteral("Sesam");
    EXPECT_EQ(ReadBytes(copy), clear); // not before the file itself is protected
    Session().AdrFileModified = true;
    responder->Clear();
    ASSERT_TRUE(SaveCurrentFile());
    EXPECT_TRUE(StreamOf(copy, QString()).isEmpty());
    EXPECT_FALSE(StreamOf(older, QStringLiteral("Uralt")).isEmpty());
    ASSERT_EQ(responder->Messages().size(), 1);
    const QString told = responder->Messages().first();
    EXPECT_TRUE(told.contains(copy));
    // Under a password the program does not know: unchanged, and named as such, once.
    EXPECT_TRUE(told.contains(QStringLiteral("Diese Kopien öffnen sich nicht mit dem Passwort der Datei")) && told.contains(older))
        << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("Das Passwort schützt jetzt auch die Kopien"))) << told.toStdString();
    Session().AdrFileModified = true;
    responder->Clear();
    ASSERT_TRUE(SaveCurrentFile());
    EXPECT_TRUE(responder->Messages().isEmpty()) << AllMessages();
}

// The program ended by a signal after the password was set: its recovery copy has the password,
// the ".BAK" and the day's copy have none. Opened from the recovery copy and saved, the file carries
// its password to them, though the password dialog never ran in this run.
TEST_F(PasswordCopiesTest, APasswordFromTheRecoveryCopyReachesTheCopiesMadeWithout)
{
    MakeFile(QStringLiteral("A.qlmap"), 3);
    const QString file = Path("A.qlmap");
    OpenWithHourlyBackups(QStringLiteral("A.qlmap"));
    Session().AdrFileModified = true;
    ASSERT_TRUE(SaveCurrentFile()); // makes the ".BAK"
    const QStringList copies = OwnCopiesOf(file);
    ASSERT_EQ(copies.size(), 3) << copies.join(QLatin1Char(' ')).toStdString(); // ".BAK", day, hour
    CloseAdrFileSilently();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
    f.close();

    // What the end by the signal wrote: the changes with the password, and its line in the index.
    const QString recovery = backupDir + QStringLiteral("/A-Wiederherstellung-20260505-101900.qlmap");
    FillAddresses(3);
    Session().AdrList[0]->Ort = QStringLiteral("Görlitz");
    Session().FileInfo.PassWordUtf8 = QStringLiteral("Sesam");
    Session().SessionCategories = {QStringLiteral("Privat"), QStringLiteral("*.* Alle")};
    ASSERT_TRUE(SaveAdrFile(QStringLiteral("all"), recovery, false, QStringLiteral("100")));
    qlmtest::SetMode(recovery, 0600); // the user's alone, as the end makes it
    NoteRecoveryCopy(recovery, file);
    ResetSession(backupDir);
    Options().OptTwentyfourHourBackup = true;

    responder->Clear();
    responder->Queue(mrYes); // open the recovery copy
    storagePassword = QStringLiteral("Sesam");
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap"))) << AllMessages();
    ASSERT_EQ(Session().FileInfo.PassWordUtf8, QStringLiteral("Sesam"));
    EXPECT_TRUE(Session().FormerFilePasswords.isEmpty());
    for (const QString &c : copies)
        ASSERT_FALSE(StreamOf(c, QString()).isEmpty()) << c.toStdString();

    responder->Clear();
    ASSERT_TRUE(SaveCurrentFile()) << AllMessages();
    EXPECT_TRUE(StreamOf(file, QString()).isEmpty());
    for (const QString &c : copies) {
        SCOPED_TRACE(c.toStdString());
        EXPECT_TRUE(StreamOf(c, QString()).isEmpty());
        EXPECT_FALSE(StreamOf(c, QStringLiteral("Sesam")).isEmpty());
    }
    ASSERT_EQ(responder->Messages().size(), 1) << AllMessages();
    for (const QString &c : copies)
        EXPECT_TRUE(responder->Messages().first().contains(c)) << c.toStdString();
}

// The backup folder was changed since the copies were made: the copies in the folder used before
// are found and protected too, and so is a recovery copy that has no line in the index. The
// restore listing and the password step see the same copies; a copy recorded as another file's
// is in neither.
TEST_F(PasswordCopiesTest, CopiesInAFormerBackupFolderAndUnrecordedOnesAreProtected)
{
    MakeFile(QStringLiteral("A.qlmap"), 3);
    const QString file = Path("A.qlmap");
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    const QString formerDay = backupDir + QStringLiteral("/Dienstag/A.qlmap");
    ASSERT_TRUE(QFile::exists(formerDay));
    CloseAdrFileSilently();

    const QString newFolder = Path("Sicherung neu");
    Options().OptAutoBackupPath = newFolder;
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    const QString newDay = newFolder + QStringLiteral("/Dienstag/A.qlmap");
    ASSERT_TRUE(QFile::exists(newDay));
    // A recovery copy without its line, in the folder used before.
    const QString unrecorded = backupDir + QStringLiteral("/A-Wiederherstellung-20260504-181500.qlmap");
    WriteBytes(unrecorded, ReadBytes(file));
    // A copy of another file of the same name, recorded as such, in the folder used before.
    const QString foreign = backupDir + QStringLiteral("/Montag/A.qlmap");
    ASSERT_TRUE(QDir().mkpath(backupDir + QStringLiteral("/Montag")));
    WriteBytes(foreign, ReadBytes(file));
    {
        TStringList index;
        index.LoadFromFile(backupDir + QStringLiteral("/Autobackup.dat"));
        index.Add(EscapeBackupIndexPath(foreign) + QLatin1Char('=') + EscapeBackupIndexPath(Path("Fremd/A.qlmap")));
        index.SaveToFile(backupDir + QStringLiteral("/Autobackup.dat"));
    }

    QStringList listed;
    for (const TBackupCopy &c : ListCopiesOfFile(file))
        listed << c.Path();
    for (const QString &c : {formerDay, newDay, unrecorded})
        EXPECT_TRUE(listed.contains(c)) << c.toStdString() << " in " << listed.join(QLatin1Char(' ')).toStdString();
    // The other file's copy is that file's: neither listed nor the file's own.
    EXPECT_FALSE(listed.contains(foreign));
    EXPECT_FALSE(OwnCopiesOf(file).contains(foreign));

    SetPasswordAndSave(QStringLiteral("Sesam"));
    for (const QString &c : {formerDay, newDay, unrecorded}) {
        SCOPED_TRACE(c.toStdString());
        EXPECT_TRUE(StreamOf(c, QString()).isEmpty());
        EXPECT_FALSE(StreamOf(c, QStringLiteral("Sesam")).isEmpty());
    }
    EXPECT_FALSE(StreamOf(foreign, QString()).isEmpty());
    ASSERT_EQ(responder->Messages().size(), 1) << AllMessages();
    const QString told = responder->Messages().first();
    EXPECT_TRUE(told.startsWith(QStringLiteral("Das Passwort schützt jetzt auch die Kopien")));
    for (const QString &c : {formerDay, newDay, unrecorded})
        EXPECT_TRUE(told.contains(c)) << c.toStdString();
    EXPECT_FALSE(told.contains(foreign));
}

// A rewrite whose only failure is the sync of the folder after the rename has put the copy with
// the password in place: it is kept and counted as protected, not yet confirmed by the system.
TEST_F(PasswordCopiesTest, ACopyWrittenButNotConfirmedIsKept)
{
    MakeFile(QStringLiteral("A.qlmap"), 3);
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    const QString day = backupDir + QStringLiteral("/Dienstag/A.qlmap");
    const QByteArray stream = StreamOf(day, QString());
    ASSERT_FALSE(stream.isEmpty());
    const QString folder = QFileInfo(day).absolutePath();
    SetWorkFileFaultHook([folder](const char *Step, const QString &Name) {
        if (QByteArray(Step) == "dirsync" && Name.startsWith(folder))
            throw EOSError(EIO, QStringLiteral("Verzeichnis sichern: ") + Name);
    });
    SetPasswordAndSave(QStringLiteral("Sesam"));
    SetWorkFileFaultHook({});
    ASSERT_TRUE(QFile::exists(day));
    EXPECT_EQ(StreamOf(day, QStringLiteral("Sesam")), stream);
    EXPECT_TRUE(StreamOf(day, QString()).isEmpty()); // really written with it
    ASSERT_EQ(responder->Messages().size(), 1) << AllMessages();
    const QString told = responder->Messages().first();
    EXPECT_TRUE(told.contains(QStringLiteral("doch das System hat noch nicht bestätigt, dass sie auf dem Datenträger "
                                             "stehen:\n") + day)) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("Gelöscht")));
}

// A run that ended while it protected the copies left its note: the next open of the file with
// its password finishes the work, says so and clears the note. Opened without the password (a
// file that has none), the note waits.
TEST_F(PasswordCopiesTest, WorkLeftByAnEndedRunIsFinishedAtTheNextOpen)
{
    MakeFile(QStringLiteral("A.qlmap"), 3);
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    const QString day = backupDir + QStringLiteral("/Dienstag/A.qlmap");
    SetDate(day, QDateTime(QDate(2026, 5, 5), QTime(10, 0))); // today's: the open keeps it
    const QByteArray stream = StreamOf(day, QString());
    CloseAdrFileSilently();
    // The file got its password and was saved; the run ended before the copy was written again.
    FillAddresses(3);
    Session().FileInfo.PassWordUtf8 = QStringLiteral("Sesam");
    Session().SessionCategories = {QStringLiteral("Privat"), QStringLiteral("*.* Alle")};
    ASSERT_TRUE(SaveAdrFile(QStringLiteral("all"), Path("A.qlmap"), false, QStringLiteral("100")));
    ResetSession(backupDir);
    {
        TStringList note;
        note.Add(EscapeBackupIndexPath(Path("A.qlmap")) + QLatin1Char('=') + EscapeBackupIndexPath(day));
        note.SaveToFile(CopyProtectionNoteFile());
    }
    ASSERT_EQ(PendingCopyProtection(Path("A.qlmap")), QStringList{day});
    ASSERT_EQ(ReadBytes(CopyProtectionNoteFile()).contains("Sesam"), false);

    responder->Clear();
    storagePassword = QStringLiteral("Sesam");
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap"))) << AllMessages();
    EXPECT_TRUE(StreamOf(day, QString()).isEmpty());
    EXPECT_EQ(StreamOf(day, QStringLiteral("Sesam")), stream);
    EXPECT_TRUE(MessagesContain(QStringLiteral("Das ist jetzt nachgeholt worden."))) << AllMessages();
    EXPECT_TRUE(PendingCopyProtection(Path("A.qlmap")).isEmpty());
}

// Many copies, written on several threads, each keep their own addresses, and the caller is told
// how far the work is while it goes on.
TEST_F(PasswordCopiesTest, ManyCopiesAreProtectedAndProgressIsShown)
{
    MakeFile(QStringLiteral("A.qlmap"), 100);
    QStringList copies;
    QMap<QString, QByteArray> streams;
    for (int i = 0; i < 24; ++i) {
        const QString c = backupDir + QStringLiteral("/Dienstag/%1").arg(i, 2, 10, QLatin1Char('0')) +
                          QStringLiteral("00-Uhr/A.qlmap");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c).path()));
        WriteBytes(c, ReadBytes(Path("A.qlmap")));
        copies << c;
        streams[c] = StreamOf(c, QString());
    }
    QList<QPair<int, int>> progress;
    // A slow disk: each copy takes a moment.
    SetSaveFaultHook([](const char *Step) {
        if (QByteArray(Step) == "rename")
            QThread::msleep(40);
    });
    const TCopyProtection done = ProtectCopiesWithPassword(copies, QStringLiteral("Sesam"), {}, QString(),
                                                           [&](int Done, int Total) { progress.append({Done, Total}); });
    SetSaveFaultHook({});
    EXPECT_EQ(done.Rewritten.size(), copies.size());
    EXPECT_TRUE(done.StillReadable().isEmpty());
    for (const QString &c : copies)
        EXPECT_EQ(StreamOf(c, QStringLiteral("Sesam")), streams[c]) << c.toStdString();
    ASSERT_GE(progress.size(), 2); // 24 copies of 40 ms on at most 8 threads take 120 ms at least
    EXPECT_LT(progress.first().first, copies.size());
    EXPECT_EQ(progress.last(), qMakePair(int(copies.size()), int(copies.size())));
}

namespace {

// Whether Text holds Password in any form a reader of the file could take it from.
bool HoldsInTheClear(const QByteArray &Text, const QString &Password)
{
    const QByteArray utf8 = Password.toUtf8();
    return Text.contains(utf8) || Text.contains(Password.toLatin1()) || Text.contains(utf8.toBase64()) ||
           Text.contains(utf8.toHex()) || Text.contains(utf8.toHex().toUpper());
}

} // namespace

// A copy whose table names the address stream at a position that is no number (or none that
// fits): the save with a password and the next open go on, name the copy as damaged and still
// readable, leave it as it is and keep it off the record; the reader takes it for damaged.
TEST_F(PasswordCopiesTest, ADamagedCopyIsNamedAndLeftAndEndsNothing)
{
    const struct {
        const char *Name;
        QString Position;
    } cases[] = {
        {"no number for the size", QStringLiteral("255,xyz")},
        {"no number for the start", QStringLiteral("abc,680")},
        {"a start before the stored files", QStringLiteral("-5,680")},
        {"a start beyond 64 bits", QStringLiteral("99999999999999999999,680")},
        {"no size", QStringLiteral("255")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        CloseAdrFileSilently();
        ResetSession(backupDir);
        QDir(backupDir).removeRecursively();
        QFile::remove(Path("A.BAK"));
        MakeFile(QStringLiteral("A.qlmap"), 3);
        // A copy of an earlier day that no line of the index claims: the file's own.
        const QString copy = backupDir + QStringLiteral("/Montag/A.qlmap");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
        WriteBytes(copy, ReadBytes(Path("A.qlmap")));
        SetStreamPosition(copy, c.Position);
        const QByteArray damaged = ReadBytes(copy);
        QByteArray stream;
        EXPECT_EQ(ReadAdrCopyBytes(copy, QString(), stream), TContainerRead::Damaged);

        ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
        SetPasswordAndSave(QStringLiteral("Sesam"));
        EXPECT_EQ(ReadBytes(copy), damaged);
        EXPECT_FALSE(PendingCopyProtection(Path("A.qlmap")).contains(copy));
        EXPECT_TRUE(MessagesContain(QStringLiteral("Diese Kopien sind beschädigt und konnten daher nicht mit dem Passwort "
                                                   "geschützt werden. Sie bleiben unverändert, und was in ihnen noch lesbar "
                                                   "ist, ist ohne Passwort lesbar.")))
            << AllMessages();
        EXPECT_TRUE(MessagesContain(copy)) << AllMessages();
        // The day's copy made at the open is protected all the same.
        EXPECT_TRUE(StreamOf(backupDir + QStringLiteral("/Dienstag/A.qlmap"), QString()).isEmpty());

        // The next open with the password says it again and changes nothing.
        CloseAdrFileSilently();
        ResetSession(backupDir);
        responder->Clear();
        storagePassword = QStringLiteral("Sesam");
        ASSERT_TRUE(Open(QStringLiteral("A.qlmap"))) << AllMessages();
        EXPECT_EQ(ReadBytes(copy), damaged);
        EXPECT_TRUE(MessagesContain(QStringLiteral("beschädigt"))) << AllMessages();
        EXPECT_TRUE(MessagesContain(copy)) << AllMessages();
        EXPECT_FALSE(PendingCopyProtection(Path("A.qlmap")).contains(copy));
    }
}

// The file had a password before (with umlauts): it is recorded enciphered with the new one, never
// in the clear, so that after an end of the program right after the save's rename the next open
// with the new password finds the copies made with the former one and gives them the new one.
// Changed again and ended before the save, the record still opens with the password the file
// has; changed and saved, the chain of changes is followed back to the first password.
TEST_F(PasswordCopiesTest, AFormerPasswordOutlivesTheRunThroughItsRecord)
{
    const QString p1 = QStringLiteral("Früher-Äß1"), p2 = QStringLiteral("Jetzt-Öl2"), p3 = QStringLiteral("Später-Ü3");
    const QString file = Path("A.qlmap");
    const auto noteHoldsNone = [&] {
        const QByteArray note = ReadBytes(CopyProtectionNoteFile());
        for (const QString &p : {p1, p2, p3})
            EXPECT_FALSE(HoldsInTheClear(note, p)) << p.toStdString();
    };
    // A copy of the file made with Password, at Copy (while no file is open), with its line in the
    // backup index as the backup writes it.
    const auto plant = [&](const QString &Copy, const QString &Password) {
        MakeFile(QStringLiteral("Kopie.qlmap"), 3, Password);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Copy).path()));
        QFile::remove(Copy);
        ASSERT_TRUE(QFile::rename(Path("Kopie.qlmap"), Copy));
        TStringList index;
        if (QFile::exists(backupDir + QStringLiteral("/Autobackup.dat")))
            index.LoadFromFile(backupDir + QStringLiteral("/Autobackup.dat"));
        index.Add(EscapeBackupIndexPath(Copy) + QLatin1Char('=') + EscapeBackupIndexPath(file));
        index.SaveToFile(backupDir + QStringLiteral("/Autobackup.dat"));
    };
    const auto open = [&](const QString &Password) {
        ResetSession(backupDir);
        responder->Clear();
        storagePassword = Password;
        ASSERT_TRUE(Open(QStringLiteral("A.qlmap"))) << AllMessages();
    };

    MakeFile(QStringLiteral("A.qlmap"), 3, p1);
    const QString older = backupDir + QStringLiteral("/Montag/A.qlmap");
    plant(older, p1);
    open(p1);
    const QString day = backupDir + QStringLiteral("/Dienstag/A.qlmap");
    SetDate(day, QDateTime(QDate(2026, 5, 5), QTime(10, 0))); // today's: the next open keeps it
    ASSERT_FALSE(StreamOf(day, p1).isEmpty());

    // The password dialog: from p1 to p2; the save up to its rename, and the program ends there.
    NoteFilePasswordChange(p1, p2);
    Session().FileInfo.PassWordUtf8 = p2;
    noteHoldsNone();
    Session().AdrFileModified = true;
    RecordCopyProtectionBeforeSave(file);
    ASSERT_TRUE(SaveAdrFile(QStringLiteral("all"), file, false, QStringLiteral("100")));
    EXPECT_TRUE(PendingCopyProtection(file).contains(older));

    open(p2);
    for (const QString &c : {day, older}) {
        SCOPED_TRACE(c.toStdString());
        EXPECT_TRUE(StreamOf(c, p1).isEmpty());
        EXPECT_FALSE(StreamOf(c, p2).isEmpty());
    }
    EXPECT_TRUE(MessagesContain(QStringLiteral("Das ist jetzt nachgeholt worden."))) << AllMessages();
    EXPECT_TRUE(PendingCopyProtection(file).isEmpty());

    // Changed to p3 and ended before the save: the file has p2 still. No copy needed p1 once every
    // one had p2, so its key is gone from the record: a copy of p1 that turns up later is beyond
    // what the program knows. It stays as it is and is named, never taken for protected.
    NoteFilePasswordChange(p2, p3);
    Session().FileInfo.PassWordUtf8 = p3;
    noteHoldsNone();
    CloseAdrFileSilently();
    const QString found = backupDir + QStringLiteral("/Mittwoch/A.qlmap");
    plant(found, p1);
    open(p2);
    EXPECT_FALSE(StreamOf(found, p1).isEmpty());
    EXPECT_TRUE(MessagesContain(found)) << AllMessages();
    EXPECT_FALSE(MessagesContain(QStringLiteral("Das Passwort schützt jetzt auch die Kopien"))) << AllMessages();

    // Changed to p3 and saved: every copy made with p2 opens with p3 alone, and the record keeps
    // nothing of the former passwords any more. The copy of p1 is named again, as the message
    // tells what the save did.
    SetPasswordAndSave(p3);
    for (const QString &c : {day, older}) {
        SCOPED_TRACE(c.toStdString());
        EXPECT_TRUE(StreamOf(c, p2).isEmpty());
        EXPECT_FALSE(StreamOf(c, p3).isEmpty());
    }
    EXPECT_FALSE(StreamOf(found, p1).isEmpty());
    EXPECT_TRUE(MessagesContain(QStringLiteral("Diese Kopien öffnen sich nicht mit dem Passwort der Datei"))) << AllMessages();
    EXPECT_TRUE(MessagesContain(found)) << AllMessages();
    EXPECT_FALSE(MessagesContain(QStringLiteral("Das Passwort schützt jetzt auch die Kopien"))) << AllMessages();
    EXPECT_FALSE(QFile::exists(CopyProtectionNoteFile())) << ReadBytes(CopyProtectionNoteFile()).toStdString();
    // After the next start, a copy of p2 that turns up is named with it at the open.
    CloseAdrFileSilently();
    const QString again = backupDir + QStringLiteral("/Donnerstag/A.qlmap");
    plant(again, p2);
    open(p3);
    EXPECT_FALSE(StreamOf(found, p1).isEmpty());
    EXPECT_FALSE(StreamOf(again, p2).isEmpty());
    EXPECT_TRUE(MessagesContain(found) && MessagesContain(again)) << AllMessages();
    EXPECT_FALSE(MessagesContain(QStringLiteral("Das Passwort schützt jetzt auch die Kopien"))) << AllMessages();
    noteHoldsNone();
}

// A copy the program made whose line an end of the program kept from the index (an hourly copy of
// an earlier hour, under the former password, which hides the name its table records) is taken for
// the file's by what opens it: it gets its line and the new password. A recorded copy that lies
// where the backup puts none is never written, and is named as still readable, so that the message
// does not say that the password protects every copy.
TEST_F(PasswordCopiesTest, ACopyWithoutItsLineUnderAFormerPasswordIsFoundAndOneElsewhereIsNamed)
{
    const QString p1 = QStringLiteral("Vorher-1"), p2 = QStringLiteral("Nachher-2");
    MakeFile(QStringLiteral("A.qlmap"), 3, p1);
    const QString file = Path("A.qlmap");
    const QString lost = backupDir + QStringLiteral("/Dienstag/0900-Uhr/A.qlmap");
    const QString loose = backupDir + QStringLiteral("/extra/A.qlmap");
    for (const QString &c : {lost, loose}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c).path()));
        WriteBytes(c, ReadBytes(file));
    }
    storagePassword = p1;
    OpenWithHourlyBackups(QStringLiteral("A.qlmap"));
    {
        TStringList index;
        index.LoadFromFile(backupDir + QStringLiteral("/Autobackup.dat"));
        index.Add(EscapeBackupIndexPath(loose) + QLatin1Char('=') + EscapeBackupIndexPath(file));
        index.SaveToFile(backupDir + QStringLiteral("/Autobackup.dat"));
    }
    ASSERT_FALSE(ReadBytes(backupDir + QStringLiteral("/Autobackup.dat")).contains("0900-Uhr"));
    const QByteArray looseBefore = ReadBytes(loose);

    SetPasswordAndSave(p2);
    EXPECT_TRUE(StreamOf(lost, p1).isEmpty());
    EXPECT_FALSE(StreamOf(lost, p2).isEmpty());
    EXPECT_TRUE(ReadBytes(backupDir + QStringLiteral("/Autobackup.dat")).contains(EscapeBackupIndexPath(lost).toUtf8() + '='));
    EXPECT_EQ(ReadBytes(loose), looseBefore);
    const QString told = responder->Messages().join(QStringLiteral("\n---\n"));
    EXPECT_FALSE(told.contains(QStringLiteral("Das Passwort schützt jetzt auch die Kopien"))) << told.toStdString();
    EXPECT_TRUE(told.contains(QStringLiteral("Diese Kopien der Datei liegen nicht dort, wo das Programm seine "
                                             "Sicherungskopien anlegt, und werden daher nicht verändert. Sie sind noch mit "
                                             "einem früheren Passwort der Datei lesbar.")))
        << told.toStdString();
    EXPECT_TRUE(told.contains(loose)) << told.toStdString();
    EXPECT_TRUE(told.contains(lost)) << told.toStdString();
    // The former password is still needed by the copy elsewhere: its key stays recorded.
    EXPECT_FALSE(ReadBytes(CopyProtectionNoteFile()).isEmpty());
}

namespace {

// The entries of the record for File that open with the key of Password: what each holds, as
// the lines of its sealed text decoded.
QList<QList<QByteArray>> EntriesOpenedWith(const QString &File, const QString &Password)
{
    QList<QList<QByteArray>> opened;
    const TAddressFileKey key(Password);
    const QByteArray prefix = EscapeBackupIndexPath(QFileInfo(File).canonicalFilePath()).toUtf8() + '=';
    for (QByteArray line : ReadBytes(CopyProtectionNoteFile()).split('\n')) {
        line = line.trimmed();
        if (line.startsWith("\xEF\xBB\xBF"))
            line.remove(0, 3);
        if (!line.startsWith(prefix))
            continue;
        const QByteArray value = line.mid(prefix.size());
        if (!value.startsWith('$') && !value.startsWith('#'))
            continue;
        const QByteArray sealed = key.Decrypt(QByteArray::fromBase64(value.mid(1)));
        if (sealed.size() < 32 || Sha256Digest(QByteArrayView(sealed).sliced(32)) != sealed.left(32))
            continue;
        QList<QByteArray> held;
        for (const QByteArray &l : sealed.mid(32).split('\n'))
            if (!l.isEmpty())
                held << QByteArray::fromBase64(l);
        opened << held;
    }
    return opened;
}

} // namespace

// A chain of passwords p1 -> p2 -> p3: the record holds what opens the copies (the keys of p1 and
// p2, under p3), never a password, whichever password it is read with; it is its owner's alone;
// and its entries go once every copy has p3. A record an earlier version wrote with the passwords
// themselves is still read, and written anew in the form of keys.
TEST_F(PasswordCopiesTest, TheRecordKeepsKeysNeverAPasswordAndGoesWhenNoCopyNeedsThem)
{
    const QString p1 = QStringLiteral("Erst-Äß1"), p2 = QStringLiteral("Dann-Öl2"), p3 = QStringLiteral("Jetzt-Ü3");
    const QString file = Path("A.qlmap");
    MakeFile(QStringLiteral("A.qlmap"), 3, p1);
    storagePassword = p1;
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    const QString day = backupDir + QStringLiteral("/Dienstag/A.qlmap");
    ASSERT_FALSE(StreamOf(day, p1).isEmpty());
    SetDate(day, QDateTime(QDate(2026, 5, 5), QTime(10, 0))); // today's: the next open keeps it

    NoteFilePasswordChange(p1, p2);
    Session().FileInfo.PassWordUtf8 = p2;
    NoteFilePasswordChange(p2, p3);
    Session().FileInfo.PassWordUtf8 = p3;
    const auto checkRecord = [&] {
        const QByteArray note = ReadBytes(CopyProtectionNoteFile());
        ASSERT_FALSE(note.isEmpty());
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(CopyProtectionNoteFile()).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        for (const QString &with : {p1, p2, p3}) {
            for (const QList<QByteArray> &held : EntriesOpenedWith(file, with))
                for (const QByteArray &k : held)
                    for (const QString &p : {p1, p2, p3})
                        EXPECT_FALSE(HoldsInTheClear(k, p) || k == p.toUtf8()) << with.toStdString() << " / " << p.toStdString();
        }
        for (const QString &p : {p1, p2, p3})
            EXPECT_FALSE(HoldsInTheClear(note, p)) << p.toStdString();
        // Under p3: the keys of p1 and p2, which open the copies made with them.
        QList<QByteArray> underP3;
        for (const QList<QByteArray> &held : EntriesOpenedWith(file, p3))
            underP3 += held;
        EXPECT_TRUE(underP3.contains(TAddressFileKey(p1).KeyBytes()));
        EXPECT_TRUE(underP3.contains(TAddressFileKey(p2).KeyBytes()));
    };
    checkRecord();

    // The save up to its rename, and the program ends there: the next open with p3 finds the keys
    // in the record, gives every copy p3, and the record's entries go.
    Session().AdrFileModified = true;
    RecordCopyProtectionBeforeSave(file);
    ASSERT_TRUE(SaveAdrFile(QStringLiteral("all"), file, false, QStringLiteral("100")));
    checkRecord();
    ResetSession(backupDir);
    storagePassword = p3;
    responder->Clear();
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap"))) << AllMessages();
    EXPECT_TRUE(StreamOf(day, p1).isEmpty());
    EXPECT_FALSE(StreamOf(day, p3).isEmpty());
    EXPECT_TRUE(MessagesContain(QStringLiteral("Das Passwort schützt jetzt auch die Kopien"))) << AllMessages();
    for (const QString &with : {p1, p2, p3})
        EXPECT_TRUE(EntriesOpenedWith(file, with).isEmpty()) << with.toStdString();

    // A record of an earlier version: the former password p2 itself, under p3. It is still read:
    // the copy made with p2 gets p3, and nothing of p2 stays in the record.
    CloseAdrFileSilently();
    const QString older = backupDir + QStringLiteral("/Montag/A.qlmap");
    MakeFile(QStringLiteral("Kopie.qlmap"), 3, p2);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(older).path()));
    ASSERT_TRUE(QFile::rename(Path("Kopie.qlmap"), older));
    {
        TStringList index;
        index.LoadFromFile(backupDir + QStringLiteral("/Autobackup.dat"));
        index.Add(EscapeBackupIndexPath(older) + QLatin1Char('=') + EscapeBackupIndexPath(file));
        index.SaveToFile(backupDir + QStringLiteral("/Autobackup.dat"));
        QByteArray text = p2.toUtf8().toBase64() + '\n';
        const QByteArray sealed = Sha256Digest(text) + text;
        TStringList note;
        note.Add(EscapeBackupIndexPath(QFileInfo(file).canonicalFilePath()) + QStringLiteral("=#") +
                 QString::fromLatin1(TAddressFileKey(p3).Encrypt(sealed).toBase64()));
        note.SaveToFile(CopyProtectionNoteFile());
        ASSERT_TRUE(QFile::setPermissions(CopyProtectionNoteFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                         QFileDevice::ReadOther | QFileDevice::ReadGroup));
    }
    ResetSession(backupDir);
    responder->Clear();
    storagePassword = p3;
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap"))) << AllMessages();
    EXPECT_TRUE(StreamOf(older, p2).isEmpty());
    EXPECT_FALSE(StreamOf(older, p3).isEmpty());
    const QByteArray after = ReadBytes(CopyProtectionNoteFile());
    EXPECT_FALSE(after.contains("=#") || after.contains("=$")) << after.toStdString();
    EXPECT_FALSE(HoldsInTheClear(after, p2));
}

// The record cannot be written (a folder stands where it belongs): the save says so before the
// file changes, protects the copies all the same, and says it again with what it did.
TEST_F(PasswordCopiesTest, ARecordThatCannotBeWrittenIsSaid)
{
    const QString note = CopyProtectionNoteFile();
    const QByteArray kept = ReadBytes(note);
    QFile::remove(note);
    ASSERT_TRUE(QDir().mkpath(note));
    const auto restore = qScopeGuard([&] {
        QDir(note).removeRecursively();
        if (!kept.isEmpty())
            WriteBytes(note, kept);
    });
    MakeFile(QStringLiteral("A.qlmap"), 3);
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    const QString day = backupDir + QStringLiteral("/Dienstag/A.qlmap");
    ASSERT_FALSE(StreamOf(day, QString()).isEmpty());
    SetPasswordAndSave(QStringLiteral("Sesam"));
    const QString problem = QStringLiteral("Die Liste der Kopien, die noch mit dem Passwort geschützt werden müssen (\"") + note +
                            QStringLiteral("\"), konnte nicht geschrieben werden.");
    ASSERT_GE(responder->Messages().size(), 2) << AllMessages();
    EXPECT_TRUE(responder->Messages().first().startsWith(problem)) << AllMessages();
    EXPECT_TRUE(responder->Messages().first().contains(QStringLiteral("Die Datei wird trotzdem gespeichert"))) << AllMessages();
    EXPECT_TRUE(responder->Messages().last().contains(problem)) << AllMessages();
    EXPECT_TRUE(responder->Messages().last().contains(day)) << AllMessages();
    EXPECT_TRUE(StreamOf(day, QString()).isEmpty());
    EXPECT_FALSE(StreamOf(day, QStringLiteral("Sesam")).isEmpty());
}

// A copy that cannot be written again - a recovery copy, which may hold the only record of
// changes - is kept as it is, named as still readable and recorded; the next save protects it.
TEST_F(PasswordCopiesTest, ACopyThatCannotBeWrittenIsKeptNamedAndProtectedLater)
{
    MakeFile(QStringLiteral("A.qlmap"), 3);
    const QString file = Path("A.qlmap");
    const QString folder = Path("Wiederherstellung");
    Options().OptAutoBackupPath = folder;
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString recovery = folder + QStringLiteral("/A-Wiederherstellung-20260504-181500.qlmap");
    WriteBytes(recovery, ReadBytes(file));
    NoteRecoveryCopy(recovery, file);
    SetDate(recovery, QDateTime(QDate(2020, 5, 4), QTime(18, 15))); // older than the file: not offered at the open
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    const QByteArray stream = StreamOf(recovery, QString());
    ASSERT_FALSE(stream.isEmpty());
    SetWorkFileFaultHook([](const char *Step, const QString &Name) {
        if (QByteArray(Step) == "create" && Name.contains(QStringLiteral("A-Wiederherstellung")))
            throw EOSError(ENOSPC, QStringLiteral("Schreiben: ") + Name);
    });
    SetPasswordAndSave(QStringLiteral("Sesam"));
    SetWorkFileFaultHook({});
    EXPECT_EQ(StreamOf(recovery, QString()), stream);
    EXPECT_EQ(PendingCopyProtection(file), QStringList{recovery});
    ASSERT_EQ(responder->Messages().size(), 1) << AllMessages();
    const QString told = responder->Messages().first();
    EXPECT_TRUE(told.contains(QStringLiteral("Diese Kopien konnten nicht mit dem Passwort gespeichert werden und sind noch "
                                             "ohne Passwort lesbar. Sie bleiben erhalten und werden beim nächsten Öffnen oder "
                                             "Speichern der Datei wieder geschützt; brauchen Sie sie nicht mehr, können Sie "
                                             "sie auch selbst löschen:\n") +
                              recovery))
        << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("Gelöscht")));

    Session().AdrFileModified = true;
    responder->Clear();
    ASSERT_TRUE(SaveCurrentFile());
    EXPECT_TRUE(StreamOf(recovery, QString()).isEmpty());
    EXPECT_EQ(StreamOf(recovery, QStringLiteral("Sesam")), stream);
    EXPECT_TRUE(PendingCopyProtection(file).isEmpty());
}

// The open of a file with its password protects the copies that open without it, as a save does,
// and says nothing when none needs it. Opened read-only it writes nothing and names them.
TEST_F(PasswordCopiesTest, TheOpenWithThePasswordProtectsTheCopiesAndReadOnlyNamesThem)
{
    MakeFile(QStringLiteral("A.qlmap"), 3);
    const QString plainCopy = backupDir + QStringLiteral("/Montag/A.qlmap");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(plainCopy).path()));
    WriteBytes(plainCopy, ReadBytes(Path("A.qlmap")));
    const QByteArray stream = StreamOf(plainCopy, QString());
    const QByteArray before = ReadBytes(plainCopy);
    MakeFile(QStringLiteral("A.qlmap"), 3, QStringLiteral("Sesam"));

    // Read-only: nothing written, the copy named.
    Options().OptAdressAlwaysReadOnlyMode = true;
    responder->Clear();
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    ASSERT_TRUE(Session().FileReadOnly);
    EXPECT_EQ(ReadBytes(plainCopy), before);
    EXPECT_TRUE(MessagesContain(QStringLiteral("Die Datei ist nur zum Lesen geöffnet.")));
    EXPECT_TRUE(MessagesContain(QStringLiteral("Diese Kopien sind noch ohne Passwort lesbar:\n") + plainCopy)) << AllMessages();
    CloseAdrFileSilently();
    ResetSession(backupDir);

    responder->Clear();
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_TRUE(StreamOf(plainCopy, QString()).isEmpty());
    EXPECT_EQ(StreamOf(plainCopy, QStringLiteral("Sesam")), stream);
    EXPECT_TRUE(MessagesContain(QStringLiteral("Das Passwort schützt jetzt auch die Kopien"))) << AllMessages();
    EXPECT_TRUE(MessagesContain(plainCopy)) << AllMessages();
    CloseAdrFileSilently();
    ResetSession(backupDir);

    responder->Clear();
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_TRUE(responder->Messages().isEmpty()) << AllMessages();
}

namespace {

// A file as it is on the disk: its bytes and its modification time to the nanosecond.
struct TFileState {
    QByteArray Bytes;
    qint64 Mtime = -1;
    bool operator==(const TFileState &) const = default;
};

TFileState StateOf(const QString &File)
{
    struct stat st {};
    TFileState s;
    if (::lstat(QFile::encodeName(File).constData(), &st) != 0)
        return s;
    s.Mtime = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.Bytes = ReadBytes(File);
    return s;
}

class CopyNeighboursTest : public PasswordCopiesTest, public ::testing::WithParamInterface<bool> {};

} // namespace

// The user's own files beside the copies: named by lines of the note of the work, lying in folders
// that the list of backup folders names, named like copies there, reached through a link in the
// backup folder or a weekday folder that leads out of it. Neither the save with a password nor the
// next open with it writes, dates or removes any of them - also when no copy can be written (a
// full disk) - and the messages name none of them; the file's own copy is protected all the same.
TEST_P(CopyNeighboursTest, NoRecordListOrLinkMakesTheSaveOrTheOpenTouchAFileThatIsNoCopy)
{
    const bool fullDisk = GetParam();
    const QString file = Path("A.qlmap");
    MakeFile(QStringLiteral("A.qlmap"), 3);
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    const QString day = backupDir + QStringLiteral("/Dienstag/A.qlmap"); // the file's own, with its index line
    ASSERT_TRUE(QFile::exists(day));
    CloseAdrFileSilently();

    for (const char *folder : {"data", "other/Montag", "privat"})
        ASSERT_TRUE(QDir().mkpath(Path(QString::fromLatin1(folder))));
    MakeFile(QStringLiteral("data/b.qlmap"), 2, QString(), QStringLiteral("Berta"));
    MakeFile(QStringLiteral("other/c.qlmap"), 2, QString(), QStringLiteral("Cäsar"));
    MakeFile(QStringLiteral("data/B.qlmap"), 2, QString(), QStringLiteral("Bruno"));
    // Named and placed like a weekday copy of A in a listed folder, without an index line: the
    // user's own file, saved there under its own name.
    MakeFile(QStringLiteral("other/Montag/A.qlmap"), 2, QString(), QStringLiteral("Eigen"));
    // A byte copy of A that says it is one, but lies outside every backup folder.
    WriteBytes(Path("privat/A.qlmap"), ReadBytes(file));
    const QString link = backupDir + QStringLiteral("/Montag/A.qlmap");
    ASSERT_TRUE(QDir().mkpath(backupDir + QStringLiteral("/Montag")));
    ASSERT_TRUE(QFile::link(Path("data/B.qlmap"), link));
    const QString linkedDay = backupDir + QStringLiteral("/Donnerstag");
    ASSERT_TRUE(QFile::link(Path("privat"), linkedDay));
    {
        TStringList list;
        for (const QString &f : {backupDir, Path("other"), Path("data"), QStringLiteral("kein Ordner"), Path("fehlt")})
            list.Add(EscapeBackupIndexPath(f));
        list.SaveToFile(BackupFolderListFile());
    }
    // What a killed save of b and c left beside them is theirs to sweep, at their own next save.
    const QString guid = QStringLiteral(".{12345678-1234-1234-1234-123456789ABC}.work");
    WriteBytes(Path("data/b") + guid, "halb");
    WriteBytes(Path("other/c") + guid, "halb");
    const QStringList neighbours = {Path("data/b.qlmap"), Path("other/c.qlmap"), Path("data/B.qlmap"),
                                    Path("other/Montag/A.qlmap"), Path("privat/A.qlmap"),
                                    Path("data/b") + guid, Path("other/c") + guid};
    const QStringList noted = {Path("data/b.qlmap"), Path("other/c.qlmap"), link, linkedDay + QStringLiteral("/A.qlmap"), day};
    const auto writeNote = [&] {
        TStringList note;
        for (const QString &c : noted)
            note.Add(EscapeBackupIndexPath(file) + QLatin1Char('=') + EscapeBackupIndexPath(c));
        note.SaveToFile(CopyProtectionNoteFile());
    };
    QMap<QString, TFileState> before;
    for (const QString &n : neighbours)
        before[n] = StateOf(n);
    const QString readLink = QFile::symLinkTarget(link);

    // The restore dialog's list: the link and the copy behind the linked folder are none; the
    // user's file named like a copy is listed as found by its name, never as the file's own.
    QStringList listed, own;
    for (const TBackupCopy &c : ListCopiesOfFile(file)) {
        listed << c.Path();
        if (c.OfFile)
            own << c.Path();
    }
    EXPECT_EQ(own, QStringList{day});
    EXPECT_FALSE(listed.contains(link));
    EXPECT_FALSE(listed.contains(linkedDay + QStringLiteral("/A.qlmap")));
    EXPECT_FALSE(listed.contains(Path("privat/A.qlmap")));
    EXPECT_FALSE(listed.contains(Path("data/B.qlmap")));

    if (fullDisk) // no copy gets written: the disk is full everywhere but for the file itself
        SetWorkFileFaultHook([this](const char *Step, const QString &Name) {
            if (QByteArray(Step) == "flush" && !Name.startsWith(Path("A.")))
                throw EOSError(ENOSPC, QStringLiteral("Schreiben: ") + Name);
        });
    const auto expectUntouched = [&](const char *When) {
        SCOPED_TRACE(When);
        for (const QString &n : neighbours)
            EXPECT_EQ(StateOf(n), before[n]) << n.toStdString();
        EXPECT_EQ(QFile::symLinkTarget(link), readLink);
        const QString told = responder->Messages().join(QLatin1Char('\n'));
        for (const QString &n : neighbours + QStringList{link, linkedDay})
            EXPECT_FALSE(told.contains(n)) << n.toStdString() << " named in: " << told.toStdString();
    };
    // The note keeps no line that names no copy once the work for the file is done.
    const auto expectNoteOfCopiesOnly = [&] {
        for (const QString &n : neighbours + QStringList{link, linkedDay + QStringLiteral("/A.qlmap")})
            EXPECT_FALSE(PendingCopyProtection(file).contains(n)) << n.toStdString();
    };

    // The save with a password, with the note of an ended run naming the neighbours.
    writeNote();
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    SetPasswordAndSave(QStringLiteral("Sesam"));
    expectUntouched("save");
    expectNoteOfCopiesOnly();
    if (!fullDisk) {
        EXPECT_TRUE(StreamOf(day, QString()).isEmpty());
        EXPECT_FALSE(StreamOf(day, QStringLiteral("Sesam")).isEmpty());
        EXPECT_TRUE(MessagesContain(day)) << AllMessages();
    }
    CloseAdrFileSilently();

    // The next open with the password, the note naming them again.
    writeNote();
    responder->Clear();
    storagePassword = QStringLiteral("Sesam");
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap"))) << AllMessages();
    expectUntouched("open");
    expectNoteOfCopiesOnly();
    CloseAdrFileSilently();

    // The start's sweep of what an ended run left beside the noted copies.
    writeNote();
    SweepCopyProtectionLeftovers();
    expectUntouched("start");
}

INSTANTIATE_TEST_SUITE_P(Disk, CopyNeighboursTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &I) { return I.param ? "Voll" : "Frei"; });

// The work on the copies was left by an end of the program, and at the next open the index of the
// backup folder is a named pipe, a link, a folder, or the record of the former password has one bit
// flipped. Each sentence of the open's message is true: "nachgeholt" only when every copy is
// protected now, and the weekday copy in the backup folder is never said to lie elsewhere.
TEST_F(PasswordCopiesTest, EachSentenceOfTheOpensMessageIsTrueWhateverBecameOfTheIndexOrTheRecord)
{
    const QString p1 = QStringLiteral("Alt-1"), p2 = QStringLiteral("Neu-2");
    const QString file = Path("A.qlmap");
    const QString indexFile = backupDir + QStringLiteral("/Autobackup.dat");
    enum class TBreak { Pipe, Link, Folder, FlippedBit };
    for (const TBreak kind : {TBreak::Pipe, TBreak::Link, TBreak::Folder, TBreak::FlippedBit}) {
        SCOPED_TRACE(int(kind));
        CloseAdrFileSilently();
        QDir(backupDir).removeRecursively();
        QFile::remove(CopyProtectionNoteFile());
        MakeFile(QStringLiteral("A.qlmap"), 3, p1);
        const QString copy = backupDir + QStringLiteral("/Montag/A.qlmap");
        MakeFile(QStringLiteral("Kopie.qlmap"), 3, p1);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
        ASSERT_TRUE(QFile::rename(Path("Kopie.qlmap"), copy));
        TStringList index;
        index.Add(EscapeBackupIndexPath(copy) + QLatin1Char('=') + EscapeBackupIndexPath(file));
        index.SaveToFile(indexFile);
        ResetSession(backupDir);
        storagePassword = p1;
        ASSERT_TRUE(Open(QStringLiteral("A.qlmap"))) << AllMessages();
        // The password changes to p2; the save ends the program right after its rename.
        NoteFilePasswordChange(p1, p2);
        Session().FileInfo.PassWordUtf8 = p2;
        Session().AdrFileModified = true;
        RecordCopyProtectionBeforeSave(file);
        ASSERT_TRUE(SaveAdrFile(QStringLiteral("all"), file, false, QStringLiteral("100")));
        CloseAdrFileSilently();
        switch (kind) {
        case TBreak::Pipe:
            ASSERT_TRUE(QFile::remove(indexFile));
            ASSERT_EQ(::mkfifo(QFile::encodeName(indexFile).constData(), 0600), 0);
            break;
        case TBreak::Link:
            ASSERT_TRUE(QFile::remove(indexFile));
            ASSERT_TRUE(QFile::link(Path("nirgends.dat"), indexFile));
            break;
        case TBreak::Folder:
            ASSERT_TRUE(QFile::remove(indexFile));
            ASSERT_TRUE(QDir().mkdir(indexFile));
            break;
        case TBreak::FlippedBit: {
            QByteArray note = ReadBytes(CopyProtectionNoteFile());
            const qsizetype entry = note.indexOf("=$");
            ASSERT_GT(entry, 0) << note.constData();
            note[entry + 8] = char(note[entry + 8] ^ 0x01);
            WriteBytes(CopyProtectionNoteFile(), note);
            break;
        }
        }
        ResetSession(backupDir);
        responder->Clear();
        storagePassword = p2;
        ASSERT_TRUE(Open(QStringLiteral("A.qlmap"))) << AllMessages();
        const bool allProtected = MessagesContain(QStringLiteral("Das Passwort schützt jetzt auch die Kopien"));
        const bool notAll = MessagesContain(QStringLiteral("Nicht alle Kopien, die das Programm von dieser Datei angelegt hat"));
        EXPECT_FALSE(allProtected && notAll) << AllMessages();
        if (MessagesContain(QStringLiteral("Das ist jetzt nachgeholt worden.")))
            EXPECT_TRUE(allProtected && !notAll) << AllMessages();
        // Still readable with p1 exactly when the message says that not all are protected.
        EXPECT_EQ(!StreamOf(copy, p1).isEmpty(), notAll) << AllMessages();
        EXPECT_FALSE(MessagesContain(QStringLiteral("nicht dort, wo das Programm seine Sicherungskopien anlegt"))) << AllMessages();
        CloseAdrFileSilently();
        if (kind != TBreak::FlippedBit) {
            QFile::remove(indexFile);
            QDir().rmdir(indexFile);
        }
    }
}

// A backup folder two members of a group share (2770). A colleague (uid 1) put a file of her own at
// the place of the user's Monday copy, a byte copy of the user's file, so its table names the file.
// It is not the file's copy: the password work never writes it (content, mode and owner stay), and
// says whose it is; the restore list shows it as hers.
TEST_F(PasswordCopiesTest, AColleaguesFileAtACopysPlaceIsNeverWritten)
{
    const char *const Variable = "QLM_TEST_COLLEAGUES_COPY";
    std::unique_ptr<QTemporaryDir> prepared;
    if (::geteuid() == 0) {
        prepared = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qlm-copies-XXXXXX"));
        ASSERT_TRUE(prepared->isValid());
        const QString root = prepared->path();
        const QString mine = root + QStringLiteral("/mine"), shared = root + QStringLiteral("/bk");
        ASSERT_TRUE(QDir().mkpath(mine) && QDir().mkpath(shared + QStringLiteral("/Montag")));
        const QString file = mine + QStringLiteral("/A.qlmap");
        adrtest::ResetOpenFile();
        FillAddresses(3);
        ASSERT_TRUE(SaveAdrFile(QStringLiteral("all"), file, true, QStringLiteral("100")));
        ResetSession(backupDir);
        const QString hers = shared + QStringLiteral("/Montag/A.qlmap");
        ASSERT_TRUE(QFile::copy(file, hers));
        const auto give = [](const QString &Path, uid_t Uid, gid_t Gid, unsigned Mode) {
            EXPECT_EQ(::chown(QFile::encodeName(Path).constData(), Uid, Gid), 0) << qPrintable(Path);
            EXPECT_EQ(::chmod(QFile::encodeName(Path).constData(), mode_t(Mode)), 0) << qPrintable(Path);
        };
        give(root, 0, 0, 0755);
        give(mine, 65534, 65534, 0700);
        give(file, 65534, 65534, 0600);
        give(shared, 1, 4242, 02770);
        give(shared + QStringLiteral("/Montag"), 1, 4242, 02770);
        give(hers, 1, 4242, 0664);
        qputenv(Variable, QFile::encodeName(file + QLatin1Char('\n') + shared));
    }
    const auto forget = qScopeGuard([&] { qunsetenv(Variable); });
    QLM_RUN_AS_UNPRIVILEGED_USER(QStringLiteral("4242"));
    const QStringList given = qEnvironmentVariable(Variable).split(QLatin1Char('\n'));
    ASSERT_EQ(given.size(), 2) << "needs root to prepare a colleague's file in a backup folder shared through a group";
    const QString file = given[0], shared = given[1];
    const QString hers = shared + QStringLiteral("/Montag/A.qlmap");
    const QByteArray herBytes = ReadBytes(hers);
    ASSERT_FALSE(StreamOf(hers, QString()).isEmpty());

    Options().OptAutoBackupPath = shared;
    QString name = file;
    ASSERT_TRUE(LoadAdrFile(name)) << AllMessages();
    Session().CurrentFileName = file;
    bool listed = false;
    for (const TBackupCopy &c : ListCopiesOfFile(file))
        if (c.Path() == hers) {
            listed = true;
            EXPECT_TRUE(c.OfOtherUser);
            EXPECT_EQ(c.OwnerUid, 1u);
            EXPECT_FALSE(c.OfFile);
            EXPECT_FALSE(c.Unproven);
        }
    EXPECT_TRUE(listed);
    EXPECT_FALSE(OwnCopiesOf(file).contains(hers));

    SetPasswordAndSave(QStringLiteral("Sesam"));
    EXPECT_EQ(ReadBytes(hers), herBytes);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(hers).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, 1u);
    EXPECT_EQ(st.st_gid, 4242u);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    // Said once, with whose it is; the user's own Tuesday copy has the password now.
    EXPECT_TRUE(responder->Messages().join(QLatin1Char('\n')).contains(hers + QStringLiteral(" (gehört ") + LoginNameOf(1) + QLatin1Char(')')))
        << AllMessages();
    EXPECT_TRUE(StreamOf(shared + QStringLiteral("/Dienstag/A.qlmap"), QString()).isEmpty());
    EXPECT_FALSE(StreamOf(shared + QStringLiteral("/Dienstag/A.qlmap"), QStringLiteral("Sesam")).isEmpty());
    Session().AdrFileModified = true;
    responder->Clear();
    ASSERT_TRUE(SaveCurrentFile());
    EXPECT_FALSE(responder->Messages().join(QLatin1Char('\n')).contains(hers)) << AllMessages();
    EXPECT_EQ(ReadBytes(hers), herBytes);
    CloseAdrFileSilently();
}

// Copies a kill cut short while they were written (their table never written whole) are no damaged
// copies: no password makes them whole. One whose addresses it holds so far are plain is named as
// incomplete and readable without the password; one that holds nothing readable (only its
// header, or a stream enciphered under a key that only its missing table held) is not named at
// all, and "the password protects the copies" is said only when that is so. None is written,
// and none is called damaged.
TEST_F(PasswordCopiesTest, ACopyCutShortIsNamedForWhatItHolds)
{
    MakeFile(QStringLiteral("Ohne.qlmap"), 30);
    MakeFile(QStringLiteral("Mit.qlmap"), 30, QStringLiteral("alt"));
    const QByteArray plain = ReadBytes(Path("Ohne.qlmap")), sealed = ReadBytes(Path("Mit.qlmap"));
    qint64 pos = 0, len = 0;
    cuttest::HeaderOf(plain, pos, len);
    const QString cutPlain = Path("A-Wiederherstellung-20260505-100000.qlmap");
    const QString cutSealed = Path("A-Wiederherstellung-20260505-100001.qlmap");
    const QString headerOnly = Path("A-Wiederherstellung-20260505-100002.qlmap");
    WriteBytes(cutPlain, cuttest::CutAt(plain, qsizetype(pos) - 10));
    cuttest::HeaderOf(sealed, pos, len);
    WriteBytes(cutSealed, cuttest::CutAt(sealed, qsizetype(pos) - 10));
    WriteBytes(headerOnly, cuttest::CutAt(plain, TBinaryDB::HeaderSize));
    const QStringList copies{cutPlain, cutSealed, headerOnly};
    QList<QByteArray> before;
    for (const QString &c : copies)
        before << ReadBytes(c);

    const TCopyProtection done = ProtectCopiesWithPassword(copies, QStringLiteral("neu"), {});
    EXPECT_EQ(done.Cut, QStringList{cutPlain});
    EXPECT_TRUE(done.Damaged.isEmpty()) << qPrintable(done.Damaged.join(QLatin1Char(' ')));
    EXPECT_TRUE(done.Left.isEmpty() && done.Rewritten.isEmpty() && done.Unchecked.isEmpty());
    for (qsizetype i = 0; i < copies.size(); ++i)
        EXPECT_EQ(ReadBytes(copies[i]), before[i]) << qPrintable(copies[i]);
    const QString text = CopyProtectionText(done);
    EXPECT_TRUE(text.contains(QStringLiteral("unvollständig")) && text.contains(cutPlain)) << qPrintable(text);
    EXPECT_FALSE(text.contains(cutSealed) || text.contains(headerOnly)) << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("beschädigt"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Nicht alle Kopien"))) << qPrintable(text);
    // Without the plain one, nothing of the copies is readable without the password.
    const TCopyProtection rest = ProtectCopiesWithPassword({cutSealed, headerOnly}, QStringLiteral("neu"), {});
    EXPECT_TRUE(rest.Empty()) << qPrintable(CopyProtectionText(rest));
}
