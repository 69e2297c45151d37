// Opening an address file: the kinds of file, the checks of the version record and the refusals,
// which close the file without asking anything.
#include "test_save_support.h"

#include "adr_session.h"
#include "adr_textstream.h"
#include "file_copies.h"
#include "tw_binarydb.h"
#include "tw_tools.h"
#include "tw_tablefile.h"
#include "tw_version.h"

#include <QtEndian>

#include <cstdio>

using namespace sessiontest;

namespace {

class LoadTest : public SessionTest {
protected:
    // An old text file with the given version record, field line and record lines.
    void WriteQvb(const QString &Name, const QString &Version, int Count, const QByteArray &Password,
                  const QStringList &Records, const QString &Extra = QString())
    {
        QString text = MakeVersionRecord(Version, Count, Password) + Extra + QLatin1Char('\n') +
                       QStringLiteral("ID") + SepFields + QStringLiteral("Name") + SepFields + QStringLiteral("Ort") +
                       QLatin1Char('\n');
        for (const QString &h : {AdrTextModeKategorien, AdrTextModeVerwaltung, AdrTextModeFeldnamen})
            text += h + QLatin1Char('\n');
        text += DefaultFieldCaptions + QLatin1Char('\n');
        for (const QString &h : {AdrTextModeFilterliste, AdrTextModeTabellen, AdrTextModeDatensatz})
            text += h + QLatin1Char('\n');
        for (const QString &r : Records)
            text += r + QLatin1Char('\n');
        WriteBytes(Path(Name), EncodeAdrText(text));
    }
    static QString Rec(int Id, const QString &Name, const QString &Key = QString())
    {
        return QString::number(Id) + SepFields + ScrambleWithKey(Name, Key) + SepFields + ScrambleWithKey(QStringLiteral("Köln"), Key);
    }
};

TEST_F(LoadTest, APasswordProtectedFileRoundTripsAndAsksForThePassword)
{
    MakeFile(QStringLiteral("P.qlmap"), 12, QStringLiteral("Gehëim"));
    passwordQuestions = 0;
    ASSERT_TRUE(Open(QStringLiteral("P.qlmap")));
    EXPECT_EQ(passwordQuestions, 1);
    EXPECT_EQ(Session().FileInfo.PassWordUtf8, QStringLiteral("Gehëim"));
    EXPECT_TRUE(Session().FileInfo.Password.isEmpty());
    EXPECT_FALSE(Session().AdrFileModified);
    EXPECT_EQ(Session().AdrList.Count(), 12);
    EXPECT_EQ(Session().AdrList[4]->Name, QStringLiteral("Müller5"));
    EXPECT_EQ(Session().AdrList[4]->Info, QStringLiteral("Zeile 1") + QChar(0x0002) + QStringLiteral("Zeile 2"));
    EXPECT_EQ(Session().SessionCategories, QStringList({"Privat", "Kunden", "*.* Alle"}));
    EXPECT_EQ(Session().LastFileName, Path("P.qlmap"));
    EXPECT_EQ(Session().TableDefList.Count(), 3);
    EXPECT_FALSE(responder->Calls().size() > 0 && MessagesContain(QStringLiteral("WARNUNG")));
}

TEST_F(LoadTest, CancelledPasswordEndsWithoutMessageAndReleasesTheLock)
{
    MakeFile(QStringLiteral("P.qlmap"), 3, QStringLiteral("pw"));
    storagePassword.clear(); // the question is given up
    responder->Clear();
    EXPECT_FALSE(Open(QStringLiteral("P.qlmap")));
    EXPECT_TRUE(responder->Calls().empty());
    EXPECT_FALSE(QFile::exists(Path("P.inuse")));
    EXPECT_EQ(Session().AdrList.Count(), 0);
}

// The address stream of a protected file is readable only with the password.
TEST_F(LoadTest, NothingOfTheAddressesIsReadableWithoutThePassword)
{
    MakeFile(QStringLiteral("P.qlmap"), 5, QStringLiteral("pw"));
    const QByteArray bytes = ReadBytes(Path("P.qlmap"));
    TBinaryDB db(Path("P.qlmap"), true, false);
    ASSERT_TRUE(db.OpenDBStream());
    QByteArray out;
    // Every blob position: nothing inflates without the key held in the enciphered table.
    const qint64 end = db.StartposMyDBWriting;
    bool readable = false;
    for (qint64 start = TBinaryDB::HeaderSize; start < end && !readable; ++start)
        readable = db.ExtractFileStreamFromStream(out, start, end - start, QString());
    EXPECT_FALSE(readable);
    EXPECT_FALSE(bytes.contains("Müller"));
    // The same file without a password keeps the stream plain (and readable), as before.
    MakeFile(QStringLiteral("O.qlmap"), 5);
    TBinaryDB plain(Path("O.qlmap"), true, false);
    ASSERT_TRUE(plain.OpenDBStream());
    QByteArray text;
    EXPECT_TRUE(plain.ExtractFileStreamFromStream(text, TBinaryDB::HeaderSize, plain.StartposMyDBWriting - TBinaryDB::HeaderSize,
                                                  QString()));
    EXPECT_TRUE(DecodeAdrText(text).contains(QStringLiteral("Müller3")));
}

// Files written before the stream was enciphered: the table is AES, the stream plain.
TEST_F(LoadTest, OlderProtectedFilesWithAPlainStreamStillLoad)
{
    adrtest::ResetOpenFile();
    FillAddresses(4);
    TAdrTextWriteParams params;
    params.Categories = {QStringLiteral("*.* Alle")};
    QByteArray stream = EncodeAdrText(MakeAdrText(params));
    {
        TCSVTableFile tf(QString(), false, QStringLiteral(".qlmap"), false);
        TCSVTableList *t = tf.CreateNewTableFromString(QStringLiteral("FileName as string, QLMQVBFILE as files"),
                                                       QStringLiteral("FileTable"), QLatin1Char(','));
        tf.PassWord = QStringLiteral("alt");
        tf.TheDBFiletype = csvCompressedAES;
        tf.BinaryDB = std::make_unique<TBinaryDB>(Path("Alt.qlmap"), false, true);
        tf.IsBinary = true;
        tf.Filename = Path("Alt.qlmap");
        ASSERT_TRUE(tf.BinaryDB->OpenDBStream());
        const int row = t->AddNewRecord();
        t->sfc(QStringLiteral("FileName"), Path("Alt.qlmap"), row);
        qint64 start = -1, size = 0;
        ASSERT_TRUE(tf.BinaryDB->AddFileStreamToStream(stream, start, size, QString()));
        TPFileInfo e;
        e.datei = Path("Alt.qvb");
        e.start = start;
        e.size = size;
        e.Ssize = QString::number(size);
        e.UpdateFileInfo();
        t->sfc(QStringLiteral("QLMQVBFILE"), e.data, row);
        ASSERT_TRUE(tf.SaveToFile(Path("Alt.qlmap"), true, csvCompressedAES));
        tf.CloseBinaryFile();
    }
    ResetSession(backupDir);
    storagePassword = QStringLiteral("alt");
    ASSERT_TRUE(Open(QStringLiteral("Alt.qlmap")));
    EXPECT_EQ(Session().AdrList.Count(), 4);
    EXPECT_EQ(Session().AdrList[3]->Name, QStringLiteral("Müller4"));
    EXPECT_EQ(Session().FileInfo.PassWordUtf8, QStringLiteral("alt"));
}

// The stream of a protected file is RC4 under its own key, which has no check of its own: a
// flipped bit anywhere in it is refused as damage by the check value in the enciphered table,
// never loaded as changed data. The file stays as it is.
TEST_F(LoadTest, AFlippedBitInAProtectedStreamIsRefusedAsDamaged)
{
    MakeFile(QStringLiteral("P.qlmap"), 30, QStringLiteral("pw"));
    const QByteArray good = ReadBytes(Path("P.qlmap"));
    const qint64 tablePos = qFromLittleEndian<qint64>(good.constData() + TBinaryDB::IndexPosOffset);
    ASSERT_TRUE(Open(QStringLiteral("P.qlmap")));
    ASSERT_EQ(Session().AdrList.Count(), 30);
    ResetSession(backupDir);
    for (const qint64 at : {qint64(TBinaryDB::HeaderSize) + 2, (qint64(TBinaryDB::HeaderSize) + tablePos) / 2, tablePos - 5}) {
        SCOPED_TRACE(at);
        QByteArray bad = good;
        bad[at] = char(bad[at] ^ 0x04);
        WriteBytes(Path("P.qlmap"), bad);
        responder->Clear();
        storagePassword = QStringLiteral("pw");
        EXPECT_FALSE(Open(QStringLiteral("P.qlmap")));
        EXPECT_TRUE(MessagesContain(QStringLiteral("ist beschädigt und kann nicht geöffnet werden")));
        EXPECT_EQ(Session().AdrList.Count(), 0);
        EXPECT_FALSE(QFile::exists(Path("P.inuse")));
        EXPECT_EQ(ReadBytes(Path("P.qlmap")), bad);
        ResetSession(backupDir);
    }
}

// A stream that matches its entry but not the check value (changed with its length and its zlib
// checksum intact) is refused the same way; the check value is only in the enciphered table.
TEST_F(LoadTest, AStreamThatDoesNotMatchItsCheckValueIsRefused)
{
    MakeFile(QStringLiteral("P.qlmap"), 3, QStringLiteral("pw"));
    const QByteArray bytes = ReadBytes(Path("P.qlmap"));
    EXPECT_FALSE(bytes.contains("StreamSHA256"));
    storagePassword = QStringLiteral("pw");
    TCSVTableFile tf(QString(), false, QStringLiteral(".qlmap"), false);
    ASSERT_TRUE(tf.LoadFromFile(Path("P.qlmap"), QStringLiteral("pw")));
    TCSVTableList *t = tf.TheTableList.first();
    EXPECT_EQ(t->GetSectionKeyVal(QStringLiteral("Options"), QStringLiteral("StreamSHA256"), QString()).size(), 64);
    t->SetSectionKeyVal(QStringLiteral("Options"), QStringLiteral("StreamSHA256"), QString(64, QLatin1Char('0')));
    ASSERT_TRUE(tf.SaveToFile(Path("P.qlmap"), true, csvCompressedAES));
    tf.CloseBinaryFile();
    responder->Clear();
    EXPECT_FALSE(Open(QStringLiteral("P.qlmap")));
    EXPECT_TRUE(MessagesContain(QStringLiteral("ist beschädigt")));
    EXPECT_EQ(Session().AdrList.Count(), 0);
}

// Files written before the check value existed carry none: with and without a password they load
// as before, and the next save adds the check value.
TEST_F(LoadTest, FilesWithoutACheckValueStillLoad)
{
    for (const QString &pw : {QString(), QStringLiteral("pw")}) {
        SCOPED_TRACE(pw.toStdString());
        MakeFile(QStringLiteral("A.qlmap"), 7, pw);
        {
            TCSVTableFile tf(QString(), false, QStringLiteral(".qlmap"), false);
            ASSERT_TRUE(tf.LoadFromFile(Path("A.qlmap"), pw));
            TCSVTableList *t = tf.TheTableList.first();
            ASSERT_TRUE(t->DeleteSectionKeyVal(QStringLiteral("Options"), QStringLiteral("StreamSHA256")));
            ASSERT_TRUE(tf.SaveToFile(Path("A.qlmap"), true, tf.TheDBFiletype));
            tf.CloseBinaryFile();
        }
        {
            TCSVTableFile tf(QString(), false, QStringLiteral(".qlmap"), false);
            ASSERT_TRUE(tf.LoadFromFile(Path("A.qlmap"), pw));
            ASSERT_TRUE(tf.TheTableList.first()->GetSectionKeyVal(QStringLiteral("Options"), QStringLiteral("StreamSHA256"), QString()).isEmpty());
            tf.CloseBinaryFile();
        }
        responder->Clear();
        ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
        EXPECT_EQ(Session().AdrList.Count(), 7);
        EXPECT_EQ(Session().AdrList[6]->Name, QStringLiteral("Müller7"));
        EXPECT_FALSE(MessagesContain(QStringLiteral("beschädigt")));
        ResetSession(backupDir);
    }
}

TEST_F(LoadTest, AnOldTextFileIsConvertedAndKeepsItsPasswordForTheNextSave)
{
    const QByteArray pw = "kw";
    WriteQvb(QStringLiteral("Alt.qvb"), QStringLiteral("90"), 2, pw, {Rec(7, "Wüst", "kw"), Rec(9, "Özal", "kw")});
    const QByteArray before = ReadBytes(Path("Alt.qvb"));
    oldPasswordOk = true;
    oldPasswordEntry = QStringLiteral("kw");
    QString name = Path("Alt.qvb");
    ASSERT_TRUE(LoadAdrFile(name));
    EXPECT_EQ(name, Path("Alt.qlmap"));
    EXPECT_EQ(Session().AdrList.Count(), 2);
    EXPECT_EQ(Session().AdrList[0]->Name, QStringLiteral("Wüst"));
    EXPECT_EQ(Session().AdrList[1]->ID, 9);
    EXPECT_TRUE(Session().AdrFileModified); // an older format is saved in the current one
    EXPECT_EQ(Session().FileInfo.PassWordUtf8, QStringLiteral("kw"));
    EXPECT_TRUE(MessagesContain(QStringLiteral("wird beim Speichern in das neue Dateiformat")));
    EXPECT_EQ(ReadBytes(Path("Alt.qvb")), before);
}

TEST_F(LoadTest, RefusalsWhileLoadingCloseSilentlyAndWriteNothing)
{
    struct Case {
        const char *what;
        QString extra;        // fields 8 and 9 of the version record
        bool passwordOk;
        QString entry;
        QString message;
    };
    const QList<Case> cases = {
        {"wrong password", QString(), true, QStringLiteral("falsch"), QStringLiteral("Falsches Passwort")},
        {"cancelled password", QString(), false, QString(), QStringLiteral("Dateiladen abgebrochen!")},
        {"network only", SepFields + QStringLiteral("NetUse") + SepFields + QStringLiteral("OnlyNetUse"), true,
         QStringLiteral("kw"), QStringLiteral("ausschließlichen gemeinsamen Nutzung")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetSession(backupDir);
        WriteQvb(QStringLiteral("R.qvb"), QStringLiteral("90"), 1, "kw", {Rec(1, "Wüst", "kw")}, c.extra);
        const QByteArray before = ReadBytes(Path("R.qvb"));
        oldPasswordOk = c.passwordOk;
        oldPasswordEntry = c.entry;
        Session().AdrFileModified = false;
        window.questions.clear();
        responder->Clear();
        QString name = Path("R.qvb");
        EXPECT_FALSE(LoadAdrFile(name));
        EXPECT_TRUE(MessagesContain(c.message));
        EXPECT_TRUE(window.questions.isEmpty());
        EXPECT_FALSE(Session().AdrFileModified);
        EXPECT_EQ(ReadBytes(Path("R.qvb")), before);
        EXPECT_EQ(OtherFiles({"R.qvb"}), QStringList());
    }
}

TEST_F(LoadTest, VersionRecordChecks)
{
    // A newer format and a foreign program are refused; the lock is released.
    WriteQvb(QStringLiteral("N.qvb"), QStringLiteral("101"), 0, QByteArray(), {});
    QString name = Path("N.qvb");
    EXPECT_FALSE(LoadAdrFile(name));
    EXPECT_TRUE(MessagesContain(QStringLiteral("neuere Dateiversion ( 101 )")));
    EXPECT_FALSE(QFile::exists(Path("N.inuse")));

    WriteBytes(Path("F.qvb"), EncodeAdrText(QStringLiteral("@tw-VER@") + SepFields + QStringLiteral("XYZ") + SepFields +
                                            QStringLiteral("100\nID\n")));
    name = Path("F.qvb");
    EXPECT_FALSE(LoadAdrFile(name));
    EXPECT_TRUE(MessagesContain(QStringLiteral("Datendatei gehört nicht zum Programm!")));
}

TEST_F(LoadTest, RecordCountMismatchWarnsAndKeepsTheFile)
{
    WriteQvb(QStringLiteral("C.qvb"), QStringLiteral("100"), 5, QByteArray(), {Rec(1, "A"), Rec(2, "B"), Rec(3, "C")});
    QString name = Path("C.qvb");
    ASSERT_TRUE(LoadAdrFile(name));
    EXPECT_TRUE(MessagesContain(QStringLiteral("dass 3 Datensätze geladen werden konnten. \rZuvor wurden allerdings 5")));
    EXPECT_EQ(Session().AdrList.Count(), 3);
}

TEST_F(LoadTest, ARecordLineWithoutAValidNumberIsShownAndTheOthersLoad)
{
    const QString bad = QStringLiteral("x7") + SepFields + QStringLiteral("Falsch") + SepFields + QStringLiteral("Bonn");
    WriteQvb(QStringLiteral("D.qvb"), QStringLiteral("100"), 3, QByteArray(), {Rec(1, "A"), bad, Rec(3, "C")});
    QString name = Path("D.qvb");
    ASSERT_TRUE(LoadAdrFile(name));
    EXPECT_TRUE(MessagesContain(QStringLiteral("Datenzeile ") + bad + QStringLiteral(" ist ungültig!")));
    ASSERT_EQ(Session().AdrList.Count(), 3);
    EXPECT_EQ(Session().AdrList[1]->Name, QStringLiteral("Falsch"));
    EXPECT_EQ(Session().AdrList[2]->ID, 3);
}

TEST_F(LoadTest, FilesWithoutCaptionsGetTheDefaultsNotThoseOfTheFileBefore)
{
    MakeFile(QStringLiteral("A.qlmap"), 1);
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    Session().FieldCaptions = QStringLiteral("Kunde#Branche");
    ASSERT_TRUE(CloseAdrFile());
    // Format 1 has no sections; a file of program version 2.x neither.
    const QString v44 = MakeVersionRecord(QStringLiteral("1"), 1, QByteArray()) + QLatin1Char('\n') + QStringLiteral("ID") +
                        SepFields + QStringLiteral("Name") + QLatin1Char('\n') + QStringLiteral("1") + SepFields +
                        QStringLiteral("Alt") + QLatin1Char('\n');
    WriteBytes(Path("F1.qvb"), EncodeAdrText(v44));
    WriteBytes(Path("V2.qvb"), (QStringLiteral("Name\nAlt\n")).toUtf8());
    for (const char *file : {"F1.qvb", "V2.qvb"}) {
        SCOPED_TRACE(file);
        Session().FieldCaptions = QStringLiteral("Kunde#Branche");
        QString name = Path(QString::fromLatin1(file));
        ASSERT_TRUE(LoadAdrFile(name));
        EXPECT_EQ(Session().AdrList[0]->Name, QStringLiteral("Alt"));
        EXPECT_EQ(Session().FieldCaptions, DefaultFieldCaptions);
        CloseAdrFileSilently();
    }
}

TEST_F(LoadTest, Version2FileGetsNumberedIdsAndIsModified)
{
    const QString text = QStringLiteral("Name") + SepFields + QStringLiteral("Info") + QLatin1Char('\n') +
                         QStringLiteral("Adam") + SepFields + QStringLiteral("a##b") + QLatin1Char('\n') +
                         QStringLiteral("Berta") + SepFields + QLatin1Char('\n');
    WriteBytes(Path("V2.qvb"), text.toUtf8());
    QString name = Path("V2.qvb");
    ASSERT_TRUE(LoadAdrFile(name));
    ASSERT_EQ(Session().AdrList.Count(), 2);
    EXPECT_EQ(Session().AdrList[0]->ID, 1);
    EXPECT_EQ(Session().AdrList[1]->ID, 2);
    EXPECT_EQ(Session().AdrList[0]->Info, QStringLiteral("a") + QChar(0x0002) + QStringLiteral("b"));
    EXPECT_TRUE(Session().AdrFileModified);
    EXPECT_TRUE(MessagesContain(QStringLiteral("(Version 2.x) entdeckt!")));
    // An ID column, filled or empty, does not change the numbering.
    CloseAdrFileSilently();
    const QString withIds = QStringLiteral("ID") + SepFields + QStringLiteral("Name") + QLatin1Char('\n') + QStringLiteral("7") +
                            SepFields + QStringLiteral("Adam") + QLatin1Char('\n') + SepFields + QStringLiteral("Berta") +
                            QLatin1Char('\n') + SepFields + QStringLiteral("Cäsar") + QLatin1Char('\n');
    WriteBytes(Path("V2id.qvb"), withIds.toUtf8());
    name = Path("V2id.qvb");
    ASSERT_TRUE(LoadAdrFile(name));
    ASSERT_EQ(Session().AdrList.Count(), 3);
    EXPECT_EQ(Session().AdrList[0]->ID, 1);
    EXPECT_EQ(Session().AdrList[1]->ID, 2);
    EXPECT_EQ(Session().AdrList[2]->ID, 3);
    EXPECT_EQ(Session().HighestAdrID, 3);
}

// A file that is no address file, or is damaged, says so once: no password is asked for and no
// "Erneut versuchen?" offered, since neither would help; nothing is written.
TEST_F(LoadTest, NoAddressFileOrADamagedOneSaysSoWithoutAskingForAPassword)
{
    MakeFile(QStringLiteral("Gut.qlmap"), 60);
    const QByteArray good = ReadBytes(Path("Gut.qlmap"));
    QByteArray random(20000, '\0');
    for (qsizetype i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    MakeFile(QStringLiteral("Gut.qvb"), 200);
    QByteArray zeroPage = ReadBytes(Path("Gut.qvb"));
    ASSERT_GT(zeroPage.size(), 8192);
    zeroPage.replace(0, 4096, QByteArray(4096, '\0'));
    QByteArray table = good; // the internal table is at the end: its checksum no longer fits
    table[table.size() - 2] = char(table[table.size() - 2] ^ 0x55);
    struct Case {
        const char *name;
        const char *file;
        QByteArray bytes;
        const char *says;
    } cases[] = {
        {"random bytes", "Zufall.qlmap", random, "ist keine Adressdatei von Quillmap"},
        {"an empty file", "Leer.qlmap", QByteArray(), "ist keine Adressdatei von Quillmap"},
        {"a container cut short", "Kurz.qlmap", good.left(300), "ist beschädigt"},
        {"a damaged internal table", "Tabelle.qlmap", table, "ist beschädigt"},
        {"an old text file with a page of zeros", "Null.qvb", zeroPage, "ist beschädigt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path(c.file), c.bytes);
        responder->Clear();
        passwordQuestions = 0;
        QString name = Path(c.file);
        EXPECT_FALSE(LoadAdrFile(name));
        ASSERT_EQ(responder->Calls().size(), 1u) << qPrintable(responder->Messages().join("\n---\n"));
        EXPECT_TRUE(responder->Last().Msg.contains(QString::fromUtf8(c.says))) << qPrintable(responder->Last().Msg);
        EXPECT_FALSE(responder->Last().Msg.contains(QStringLiteral("Passwort")));
        EXPECT_FALSE(responder->Last().Msg.contains(QStringLiteral("Version 2.x")));
        EXPECT_EQ(passwordQuestions, 0);
        EXPECT_EQ(ReadBytes(Path(c.file)), c.bytes);
        EXPECT_FALSE(QFile::exists(ReplaceFileExt(Path(c.file), QStringLiteral(".inuse"))));
        EXPECT_EQ(GetAdrCount(), 0);
    }
}

// A file that cannot be read at all (no access) is what "Erneut versuchen?" is for.
TEST_F(LoadTest, UnreadableFileAsksToRetry)
{
    QLM_RUN_AS_UNPRIVILEGED_USER();
    MakeFile(QStringLiteral("Gesperrt.qlmap"), 3);
    ASSERT_EQ(::chmod(QFile::encodeName(Path("Gesperrt.qlmap")).constData(), 0), 0);
    responder->Queue(mrYes);
    responder->Queue(mrNo);
    QString name = Path("Gesperrt.qlmap");
    EXPECT_FALSE(LoadAdrFile(name));
    ASSERT_EQ(responder->Calls().size(), 2u);
    EXPECT_TRUE(responder->Last().Msg.startsWith(QStringLiteral("Konnte Datei ") + name + QStringLiteral(" nicht öffnen.")));
    name.clear();
    EXPECT_FALSE(LoadAdrFile(name));
    name = Path("fehlt.qlmap");
    EXPECT_FALSE(LoadAdrFile(name));
    EXPECT_EQ(responder->Calls().size(), 2u);
}

TEST_F(LoadTest, StartViewSelectsTheStoredAddressAndFilter)
{
    MakeFile(QStringLiteral("S.qlmap"), 5);
    QStringList applied;
    QObject receiver;
    QObject::connect(&Session(), &TAdrSession::StartFilterRequested, &receiver, [&](const QString &s) { applied << s; });
    const QList<QPair<QString, QString>> cases = {{"#*.* Alle##", ""}, {"Privat#x#y#", "/K:Privat"},
                                                  {"##Meine Auswahl#", "/F:Meine Auswahl"}, {"#Kunden##4", "/K:Kunden"}};
    for (const auto &[view, expected] : cases) {
        applied.clear();
        IniWriteString(QStringLiteral("LoadKat"), Path("S.qlmap"), view);
        ASSERT_TRUE(Open(QStringLiteral("S.qlmap")));
        EXPECT_EQ(applied.join(QLatin1Char('|')), expected) << view.toStdString();
        if (view.endsWith(QLatin1String("4"))) {
            ASSERT_GE(Session().ViewList.ItemIndex, 0);
            EXPECT_EQ(Session().AdrList[Session().ViewList.Objects(Session().ViewList.ItemIndex)]->ID, 4);
        }
        CloseAdrFileSilently();
    }
}

// The start file read ahead on a thread of its own: the load takes it over only for the very file,
// unchanged since, and reads the file itself otherwise.
TEST_F(LoadTest, AFileReadAheadIsTakenOnlyWhileTheFileIsUnchanged)
{
    MakeFile(QStringLiteral("A.qlmap"), 40);
    ReadAdrFileAhead(Path("A.qlmap"));
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_TRUE(LastLoadTookReadAhead());
    const QStringList taken = Dump();
    ASSERT_EQ(taken.size(), 40);
    EXPECT_EQ(Session().AdrList[39]->Name, QStringLiteral("Müller40"));
    ResetSession(backupDir);
    // Taken once: the next load reads the file, and finds the same addresses.
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_FALSE(LastLoadTookReadAhead());
    EXPECT_EQ(Dump(), taken);
    ResetSession(backupDir);

    // Read ahead through a link: the file it names is the same file.
    ASSERT_TRUE(QFile::link(Path("A.qlmap"), Path("Verweis.qlmap")));
    ReadAdrFileAhead(Path("Verweis.qlmap"));
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_TRUE(LastLoadTookReadAhead());
    ResetSession(backupDir);

    // Saved anew (a new file renamed over it) after the read ahead ended: the new addresses.
    MakeFile(QStringLiteral("Neu.qlmap"), 40, QString(), QStringLiteral("Möller"));
    ReadAdrFileAhead(Path("A.qlmap"));
    WaitForAdrFileReadAhead();
    ASSERT_EQ(::rename(QFile::encodeName(Path("Neu.qlmap")).constData(), QFile::encodeName(Path("A.qlmap")).constData()), 0);
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_FALSE(LastLoadTookReadAhead());
    ASSERT_EQ(Session().AdrList.Count(), 40);
    EXPECT_EQ(Session().AdrList[0]->Name, QStringLiteral("Möller1"));
    ResetSession(backupDir);

    // Another file opened first drops it.
    MakeFile(QStringLiteral("B.qlmap"), 3);
    ReadAdrFileAhead(Path("A.qlmap"));
    ASSERT_TRUE(Open(QStringLiteral("B.qlmap")));
    EXPECT_FALSE(LastLoadTookReadAhead());
    ResetSession(backupDir);
    ASSERT_TRUE(Open(QStringLiteral("A.qlmap")));
    EXPECT_FALSE(LastLoadTookReadAhead());
}

// The thread never asks or tells anything, nor changes a file: a file that needs a password, one
// whose table text waits beside the container, or a damaged one gives no result, and the load
// reads it as always, asking and telling exactly what it does without a read ahead.
TEST_F(LoadTest, AReadAheadAsksAndTellsNothingAndLeavesEveryQuestionToTheLoad)
{
    MakeFile(QStringLiteral("Gut.qlmap"), 20);
    const QByteArray good = ReadBytes(Path("Gut.qlmap"));
    const qint64 tablePos = qFromLittleEndian<qint64>(good.constData() + TBinaryDB::IndexPosOffset);
    QByteArray open = good.left(tablePos); // the table text is still in its pending file
    qToLittleEndian<qint64>(0, open.data() + TBinaryDB::IndexLenOffset);
    QByteArray flipped = good;
    flipped[TBinaryDB::HeaderSize + 2] = char(flipped[TBinaryDB::HeaderSize + 2] ^ 0x04);
    MakeFile(QStringLiteral("P.qlmap"), 20, QStringLiteral("pw"));
    const struct Case {
        const char *name;
        const char *file;
        QByteArray bytes; // empty: as made
        QByteArray pending;
        bool loads;
        int passwordQuestions;
        const char *says; // the one message of the load, by the storage layer or the program
    } cases[] = {
        {"a password", "P.qlmap", {}, {}, true, 1, ""},
        {"a table text beside the container", "Offen.qlmap", open, good.mid(tablePos), true, 0, "Ein Teil der Datenbank"},
        {"a damaged stream", "Kaputt.qlmap", flipped, {}, false, 0, "ist beschädigt und kann nicht geöffnet werden"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.isEmpty())
            WriteBytes(Path(c.file), c.bytes);
        if (!c.pending.isEmpty())
            WriteBytes(TBinaryDB::GetDataTempFileForBinary(Path(c.file)), c.pending);
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        responder->Clear();
        plainMessages.clear();
        passwordQuestions = 0;
        storagePassword = QStringLiteral("pw");
        ReadAdrFileAhead(Path(c.file));
        WaitForAdrFileReadAhead();
        EXPECT_EQ(passwordQuestions, 0);
        EXPECT_TRUE(plainMessages.isEmpty());
        EXPECT_TRUE(responder->Calls().empty());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), files);

        EXPECT_EQ(Open(QString::fromUtf8(c.file)), c.loads);
        EXPECT_FALSE(LastLoadTookReadAhead());
        EXPECT_EQ(passwordQuestions, c.passwordQuestions);
        QStringList told = plainMessages + responder->Messages();
        if (*c.says) {
            ASSERT_EQ(told.size(), 1) << qPrintable(told.join("\n---\n"));
            EXPECT_TRUE(told[0].contains(QString::fromUtf8(c.says))) << qPrintable(told[0]);
        } else {
            EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join("\n---\n"));
        }
        EXPECT_EQ(GetAdrCount(), c.loads ? 20 : 0);
        ResetSession(backupDir);
    }
}

} // namespace

// A file chosen to be opened in place of the open one is read first: whatever the loader would
// refuse is told then, and the open file stays open with its lock and stays the last file. A file
// that can be read is not asked about twice.
TEST_F(LoadTest, AFileThatCannotBeOpenedLeavesTheOpenFileOpen)
{
    MakeFile(QStringLiteral("Gut.qlmap"), 5);
    MakeFile(QStringLiteral("Geheim.qlmap"), 3, QStringLiteral("Sesam"));
    WriteBytes(Path("Kurz.qlmap"), ReadBytes(Path("Gut.qlmap")).left(300));
    WriteBytes(Path("Zufall.qlmap"), QByteArray(3000, 'x'));
    WriteQvb(QStringLiteral("Neuer.qvb"), QStringLiteral("101"), 0, QByteArray(), {});
    WriteBytes(Path("Fremd.qvb"), EncodeAdrText(QStringLiteral("@tw-VER@") + SepFields + QStringLiteral("XYZ") + SepFields +
                                                QStringLiteral("100\nID\n")));
    ASSERT_TRUE(Open(QStringLiteral("Gut.qlmap")));
    const QString lockBefore = Session().LockFileName;
    struct Case {
        const char *file;
        QString password; // the answer to the password question; empty gives it up
        const char *says; // nullptr: nothing is said
    } cases[] = {
        {"Kurz.qlmap", QString(), "ist beschädigt und kann nicht geöffnet werden"},
        {"Zufall.qlmap", QString(), "ist keine Adressdatei von Quillmap"},
        {"Geheim.qlmap", QString(), nullptr},
        {"Neuer.qvb", QString(), "neuere Dateiversion ( 101 )"},
        {"Fremd.qvb", QString(), "Datendatei gehört nicht zum Programm!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        storagePassword = c.password;
        responder->Clear();
        EXPECT_FALSE(PrepareAdrFileOpen(Path(c.file)));
        if (c.says)
            EXPECT_TRUE(MessagesContain(QString::fromUtf8(c.says))) << qPrintable(responder->Messages().join("\n---\n"));
        else
            EXPECT_TRUE(responder->Messages().isEmpty()) << qPrintable(responder->Messages().join("\n---\n"));
        EXPECT_EQ(Session().CurrentFileName, Path("Gut.qlmap"));
        EXPECT_EQ(GetAdrCount(), 5);
        EXPECT_EQ(Session().LastFileName, Path("Gut.qlmap"));
        EXPECT_EQ(Session().LockFileName, lockBefore);
        EXPECT_TRUE(IsOwnSession(Path("Gut.qlmap")));
        EXPECT_FALSE(QFile::exists(ReplaceFileExt(Path(c.file), QStringLiteral(".inuse"))));
    }
    // Nothing readable, and not tried again: the same.
    responder->Clear();
    responder->Queue(mrNo);
    WriteBytes(Path("Leer.qvb"), QByteArray());
    EXPECT_FALSE(PrepareAdrFileOpen(Path("Leer.qvb")));
    EXPECT_TRUE(MessagesContain(QStringLiteral("Erneut versuchen?")));
    EXPECT_EQ(Session().CurrentFileName, Path("Gut.qlmap"));

    // A protected file that reads is asked for once, by the read before the open file is closed.
    storagePassword = QStringLiteral("Sesam");
    passwordQuestions = 0;
    ASSERT_TRUE(PrepareAdrFileOpen(Path("Geheim.qlmap")));
    CloseAdrFileSilently();
    ASSERT_TRUE(Open(QStringLiteral("Geheim.qlmap")));
    EXPECT_EQ(passwordQuestions, 1);
    EXPECT_EQ(GetAdrCount(), 3);
    EXPECT_EQ(Session().FileInfo.PassWordUtf8, QStringLiteral("Sesam")); // saved with it again
    EXPECT_TRUE(LastLoadTookReadAhead());
}

// A load that fails does not make its file the one opened at the next start.
TEST_F(LoadTest, AFailedLoadKeepsTheLastFile)
{
    WriteBytes(Path("Kurz.qlmap"), QByteArray(300, 'x'));
    Session().LastFileName = Path("Vorher.qlmap");
    QString name = Path("Kurz.qlmap");
    EXPECT_FALSE(LoadAdrFile(name));
    EXPECT_EQ(Session().LastFileName, Path("Vorher.qlmap"));
}

// A file without addresses points to the copies that exist: the restore command once a copy that
// reads is in the backup folder, and the ".BAK" beside it as it is spelled, which opens as the
// address file it is a copy of. The empty file itself takes the place of no copy.
TEST_F(LoadTest, AnEmptyFileNamesTheWaysBackThatExist)
{
    MakeFile(QStringLiteral("Leer.qlmap"), 0);
    responder->Clear();
    ASSERT_TRUE(Open(QStringLiteral("Leer.qlmap")));
    ASSERT_TRUE(MessagesContain(QStringLiteral("enthielt keine Adressen")));
    const QString without = responder->Last().Msg;
    EXPECT_FALSE(without.contains(QStringLiteral("Wiederherstellen"))) << qPrintable(without);
    EXPECT_FALSE(without.contains(QStringLiteral("Sicherungskopie"))) << qPrintable(without);
    EXPECT_FALSE(without.contains(QStringLiteral(".BAK"), Qt::CaseInsensitive)) << qPrintable(without);
    EXPECT_TRUE(ListCopiesOfFile(Path("Leer.qlmap")).isEmpty());
    CloseAdrFileSilently();

    MakeFile(QStringLiteral("Voll.qlmap"), 4);
    ASSERT_TRUE(QFile::copy(Path("Voll.qlmap"), Path("Leer.BAK")));
    const QString copy = backupDir + QLatin1Char('/') + GermanWeekdayName(QDate::currentDate().addDays(-1)) + QStringLiteral("/Leer.qlmap");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
    ASSERT_TRUE(QFile::rename(Path("Voll.qlmap"), copy));
    responder->Clear();
    ASSERT_TRUE(Open(QStringLiteral("Leer.qlmap")));
    const QString with = responder->Last().Msg;
    EXPECT_TRUE(with.contains(QStringLiteral("\"Datei Wiederherstellen...\""))) << qPrintable(with);
    EXPECT_TRUE(with.contains(QLatin1Char('\r') + Path("Leer.BAK") + QLatin1Char('\r'))) << qPrintable(with);
    CloseAdrFileSilently();
    ASSERT_TRUE(Open(QStringLiteral("Leer.BAK")));
    EXPECT_EQ(GetAdrCount(), 4);
}
