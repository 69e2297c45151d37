// A password given to an address file reaches every copy the program made of it - the ".BAK",
// the weekday and hourly backups, the recovery copies - at the first save that protects the file
// itself; copies of another file of the same name stay as they are.
#include "password_copies.h"
#include "test_save_support.h"

#include <QFileInfo>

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
    }
    void TearDown() override
    {
        now.reset();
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
    // A copy another program holds cannot be written again: it is removed instead.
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
    EXPECT_EQ(ProgramCopiesOf(Path("A.qlmap"), backupDir).size(), ours.size() + 1);

    SetPasswordAndSave(QStringLiteral("Sesam"));
    for (const QString &c : ours) {
        SCOPED_TRACE(c.toStdString());
        EXPECT_TRUE(StreamOf(c, QString()).isEmpty());
        EXPECT_EQ(StreamOf(c, QStringLiteral("Sesam")), streams[c]); // the same addresses as before
        EXPECT_EQ(QFileInfo(c).lastModified(), dates[c]);           // and the same date
    }
    EXPECT_FALSE(QFile::exists(held));
    EXPECT_EQ(ReadBytes(foreignDay), foreignBytes);
    EXPECT_FALSE(StreamOf(foreignHour, QString()).isEmpty());
    ASSERT_EQ(responder->Messages().size(), 1) << AllMessages();
    const QString told = responder->Messages().first();
    EXPECT_TRUE(told.contains(QStringLiteral("Mit dem Passwort neu gespeichert:")));
    EXPECT_TRUE(told.contains(QStringLiteral("Gelöscht, weil sie nicht mit dem Passwort gespeichert werden konnten:\n") + held));
    for (const QString &c : ours)
        EXPECT_TRUE(told.contains(c)) << c.toStdString();
    EXPECT_FALSE(told.contains(foreignDay));
    ReleaseInuseFile(heldLock, heldSession);

    // A further save with the same password leaves the copies alone and says nothing.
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

// A copy made with a password the program does not know (set in an earlier run, then changed)
// is already protected: it is named, not touched. A password set and not saved reaches nothing.
TEST_F(PasswordCopiesTest, CopiesUnderAnUnknownPasswordStayAndNothingHappensBeforeTheSave)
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
    EXPECT_TRUE(responder->Messages().first().contains(QStringLiteral("Mit einem früheren Passwort geschützt und daher unverändert:\n") +
                                                     older));
}
