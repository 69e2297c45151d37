// The table file: every storage kind written and read back with its kind and password found by
// the detection, the faults of the layers (damaged streams, chance zlib headers, weak kinds), the
// container mode with its pending table file, and the table options.
#include "qlm_error.h"
#include "storage_hooks.h"
#include "test_tablefile_support.h"
#include "tw_aes.h"
#include "tw_rc4.h"
#include "tw_zlib.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

using namespace tftest;

namespace {
// Answers the password question and records what was asked.
struct PasswordAnswer {
    explicit PasswordAnswer(bool ok, QString pw = QString())
        : hooks(TStorageHooks{[this](const QString &t) { messages << t; },
                              [this, ok, pw](const QString &label, QString &out) {
                                  asked << label;
                                  out = pw;
                                  return ok;
                              }})
    {
    }
    QStringList asked;
    QStringList messages;
    TScopedStorageHooks hooks;
};

QStringList Names(const TCSVTableFile &tf)
{
    QStringList n;
    for (const TCSVTableList *t : tf.TheTableList)
        for (int r = 0; r < t->DataList.Count(); ++r)
            n << t->gfc(QStringLiteral("Name"), r);
    return n;
}

// The table text of a file with one sample table, as the older kinds held it.
QByteArray SampleText()
{
    TCSVTableFile tf(QString(), false, QString(), false);
    AddSampleTable(tf, 2);
    return tf.GetAsCSVStream(false);
}
} // namespace

// Every kind the program writes or reads comes back with its records and the kind it was found as.
TEST(TableFile, EveryKindRoundTripsWithItsKindDetected)
{
    struct Case {
        const char *what;
        bool compress;
        TDBFiletype asked;
        const char *password;
        TDBFiletype found;
        const char *head; // first bytes on disk, hex; empty: random
    };
    const Case cases[] = {
        {"plain", false, csvUncompressed, "", csvUncompressed, "efbbbf4063"},
        {"compressed", true, csvCompressed, "", csvCompressed, "78da"},
        {"RC4 text without compression", false, csvUncompressed, "Geheim", csvUncompressedRC4, ""},
        {"AES", true, csvCompressedAES, "Geheim äöü €", csvCompressedAES, ""},
        {"AES kind without a password is only compressed", true, csvCompressedAES, "", csvCompressed, "78da"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString fn = dir.filePath(QStringLiteral("liste.tbl"));
        {
            TCSVTableFile tf(QString(), false, QString(), false);
            AddSampleTable(tf, 3);
            tf.PassWord = QString::fromUtf8(c.password);
            tf.IsChanged = true;
            ASSERT_TRUE(tf.SaveToFile(fn, c.compress, c.asked));
            EXPECT_FALSE(tf.IsChanged);
        }
        // The text goes to the name with ".qlmap_TMP"; the given name is not touched.
        const QString written = dir.filePath(QStringLiteral("liste.qlmap_TMP"));
        EXPECT_FALSE(QFile::exists(fn));
        ASSERT_TRUE(QFile::exists(written));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1); // no work file left
        const QByteArray bytes = ReadAll(written);
        if (*c.head)
            EXPECT_EQ(bytes.left(int(qstrlen(c.head)) / 2).toHex(), QByteArray(c.head));
        else
            EXPECT_FALSE(bytes.contains("Müller"));

        PasswordAnswer answer(true, QString::fromUtf8(c.password)); // asked only when needed
        TCSVTableFile back(QString(), false, QString(), false);
        ASSERT_TRUE(back.LoadFromFile(written, QString()));
        EXPECT_EQ(back.TheDBFiletype, c.found);
        EXPECT_EQ(answer.asked.size(), *c.password ? 1 : 0);
        EXPECT_EQ(Names(back), (QStringList{QStringLiteral("Müller 0"), QStringLiteral("Müller 1"), QStringLiteral("Müller 2")}));
        EXPECT_EQ(back.TheTableList[0]->TableName, QStringLiteral("Adressen"));
        EXPECT_EQ(back.Filename, written);

        // The same with the password handed in.
        TCSVTableFile given(QString(), false, QString(), false);
        ASSERT_TRUE(given.LoadFromFile(written, QString::fromUtf8(c.password)));
        EXPECT_EQ(given.TheDBFiletype, c.found);
        EXPECT_EQ(answer.asked.size(), *c.password ? 1 : 0);
    }
}

// Files of the older RC4 kind are still read; a password with compression is written as AES.
TEST(TableFile, OldRC4FilesAreReadButNeverWritten)
{
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("alt.qlmap_TMP"));
    QByteArray z = ZCompress(SampleText(), ZLevelBest);
    EncryptStreamRC4(z, QStringLiteral("Geheim"));
    ASSERT_TRUE(WriteFile(old, z));
    TCSVTableFile tf(QString(), false, QString(), false);
    ASSERT_TRUE(tf.LoadFromFile(old, QStringLiteral("Geheim")));
    EXPECT_EQ(tf.TheDBFiletype, csvCompressedRC4);
    EXPECT_EQ(Names(tf).size(), 2);

    // Saving it again with the kind it was found as, or as plain "compressed", writes AES.
    for (TDBFiletype kind : {csvCompressedRC4, csvCompressed, csvUncompressed, csvUncompressedRC4}) {
        SCOPED_TRACE(int(kind));
        const QString fn = dir.filePath(QStringLiteral("neu.qlmap"));
        ASSERT_TRUE(tf.SaveToFile(fn, true, kind));
        const QByteArray bytes = ReadAll(dir.filePath(QStringLiteral("neu.qlmap_TMP")));
        EXPECT_EQ(bytes.size() % 16, 0);
        EXPECT_FALSE(HasZlibBestHeader(bytes));
        QByteArray rc4 = bytes;
        DecryptStreamRC4(rc4, QStringLiteral("Geheim"));
        EXPECT_FALSE(HasZlibBestHeader(rc4));
        TCSVTableFile back(QString(), false, QString(), false);
        ASSERT_TRUE(back.LoadFromFile(dir.filePath(QStringLiteral("neu.qlmap_TMP")), QStringLiteral("Geheim")));
        EXPECT_EQ(back.TheDBFiletype, csvCompressedAES);
    }
}

// RC4 output that happens to begin with 78 DA is not taken for an unenciphered zlib stream.
TEST(TableFile, AChanceZlibHeaderGoesOnToThePasswordSteps)
{
    const QByteArray z = ZCompress(SampleText(), ZLevelBest);
    QString key;
    for (int i = 0; i < 2000000 && key.isEmpty(); ++i) {
        QByteArray head = z.left(2);
        const QString k = QStringLiteral("pw%1").arg(i);
        EncryptStreamRC4(head, k);
        if (HasZlibBestHeader(head))
            key = k;
    }
    ASSERT_FALSE(key.isEmpty());
    QByteArray file = z;
    EncryptStreamRC4(file, key);
    ASSERT_TRUE(HasZlibBestHeader(file));
    QTemporaryDir dir;
    const QString fn = dir.filePath(QStringLiteral("zufall.qlmap_TMP"));
    ASSERT_TRUE(WriteFile(fn, file));

    PasswordAnswer answer(true, key);
    TCSVTableFile tf(QString(), false, QString(), false);
    ASSERT_TRUE(tf.LoadFromFile(fn, QString()));
    EXPECT_EQ(tf.TheDBFiletype, csvCompressedRC4);
    EXPECT_EQ(answer.asked.size(), 1);
    EXPECT_EQ(Names(tf).size(), 2);
}

// A truncated or damaged compressed or enciphered file is a failed load, never a partial success
// that the next save would write over the good data.
TEST(TableFile, DamagedLayersFailTheLoad)
{
    QTemporaryDir dir;
    const QString fn = dir.filePath(QStringLiteral("a.qlmap"));
    const QString written = dir.filePath(QStringLiteral("a.qlmap_TMP"));
    for (const char *pw : {"", "Geheim"}) {
        SCOPED_TRACE(pw);
        {
            TCSVTableFile tf(QString(), false, QString(), false);
            AddSampleTable(tf, 400);
            tf.PassWord = QString::fromUtf8(pw);
            ASSERT_TRUE(tf.SaveToFile(fn, true, csvCompressedAES));
        }
        const QByteArray good = ReadAll(written);
        QByteArray flipped = good;
        flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x20);
        // Cutting 32 bytes always takes real data: without a password the end of the zlib stream,
        // with one at least a block of it. (Dropping only the AES padding block can leave the
        // whole stream readable, when it filled its last block and its last byte is 0.)
        for (const QByteArray &bad : {good.left(good.size() / 2), good.left(good.size() - 32), flipped}) {
            ASSERT_TRUE(WriteFile(written, bad));
            PasswordAnswer answer(true, QString::fromUtf8(pw).isEmpty() ? QStringLiteral("x") : QString::fromUtf8(pw));
            TCSVTableFile tf(QString(), false, QString(), false);
            EXPECT_FALSE(tf.LoadFromFile(written, QString()));
            EXPECT_TRUE(tf.TheTableList.isEmpty());
        }
    }
}

// A table text that would inflate beyond any table file (64 MiB of one byte in 65 KB, above the
// 1:1000 ratio) is damaged: the load stops at the cap without asking for a password, plain or
// under the key a password gives.
TEST(TableFile, ATableTextBeyondItsCapIsDamagedNotAPasswordQuestion)
{
    QTemporaryDir dir;
    const QString fn = dir.filePath(QStringLiteral("bombe.qlmap_TMP"));
    const QByteArray bomb = ZCompress(QByteArray(64 << 20, 'a'), ZLevelBest);
    QByteArray rc4 = bomb;
    EncryptStreamRC4(rc4, QStringLiteral("Geheim"));
    for (const QByteArray &bytes : {bomb, rc4}) {
        ASSERT_TRUE(WriteFile(fn, bytes));
        PasswordAnswer answer(true, QStringLiteral("Geheim"));
        TCSVTableFile tf(QString(), false, QString(), false);
        EXPECT_FALSE(tf.LoadFromFile(fn, QString()));
        EXPECT_TRUE(tf.DataDamaged);
        EXPECT_FALSE(tf.PasswordErrorOrCancel);
        EXPECT_EQ(answer.asked.size(), bytes == bomb ? 0 : 1);
    }
}

TEST(TableFile, PasswordQuestionOutcomes)
{
    QTemporaryDir dir;
    const QString fn = dir.filePath(QStringLiteral("a.qlmap"));
    {
        TCSVTableFile tf(QString(), false, QString(), false);
        AddSampleTable(tf, 1);
        tf.PassWord = QStringLiteral("richtig");
        ASSERT_TRUE(tf.SaveToFile(fn, true, csvCompressedAES));
    }
    const QString written = dir.filePath(QStringLiteral("a.qlmap_TMP"));
    {
        PasswordAnswer cancel(false);
        TCSVTableFile tf(QString(), false, QString(), false);
        EXPECT_FALSE(tf.LoadFromFile(written, QString()));
        EXPECT_TRUE(tf.PasswordErrorOrCancel);
        ASSERT_EQ(cancel.asked.size(), 1);
        EXPECT_EQ(cancel.asked[0], QStringLiteral("a.qlmap_TMP [ in: ") + QDir(dir.path()).absolutePath() + QStringLiteral("/ ]"));
        EXPECT_TRUE(cancel.messages.isEmpty());
    }
    {
        PasswordAnswer empty(true, QString());
        TCSVTableFile tf(QString(), false, QString(), false);
        EXPECT_FALSE(tf.LoadFromFile(written, QString()));
        EXPECT_TRUE(tf.PasswordErrorOrCancel);
        EXPECT_EQ(empty.messages, QStringList{QStringLiteral("Kein Passwort angegeben!")});
    }
    {
        PasswordAnswer wrong(true, QStringLiteral("falsch"));
        TCSVTableFile tf(QString(), false, QString(), false);
        EXPECT_FALSE(tf.LoadFromFile(written, QString()));
        EXPECT_FALSE(tf.PasswordErrorOrCancel); // a wrong password, not a cancelled question
        EXPECT_TRUE(tf.TheTableList.isEmpty());
    }
    // A file shorter than 20 bytes is never taken for text or zlib: the password is asked for.
    ASSERT_TRUE(WriteFile(written, "@csv-tarnowick-fil"));
    PasswordAnswer small(false);
    TCSVTableFile tf(QString(), false, QString(), false);
    EXPECT_FALSE(tf.LoadFromFile(written, QString()));
    EXPECT_EQ(small.asked.size(), 1);
}

TEST(TableFile, SavingRefusals)
{
    QTemporaryDir dir;
    TCSVTableFile noName(QString(), false, QString(), false);
    noName.Filename.clear();
    try {
        noName.SaveToFile(QString(), true, csvCompressed);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Kein Dateiname festgelegt"));
    }

    PasswordAnswer answer(false);
    TCSVTableFile ro(QString(), true, QString(), false);
    AddSampleTable(ro, 1);
    EXPECT_FALSE(ro.SaveToFile(dir.filePath(QStringLiteral("a.qlmap")), true, csvCompressed));
    EXPECT_EQ(answer.messages, QStringList{QStringLiteral(
                                   "Die Datei befindet sich im \"NUR-Lesemodus\" und kann daher von diesem Prozess nicht verändert werden")});
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(TableFile, TablesOptionsAndBlocks)
{
    QTemporaryDir dir;
    const QString fn = dir.filePath(QStringLiteral("a.qlmap"));
    QString firstID;
    {
        TCSVTableFile tf(QString(), false, QString(), false);
        tf.CurrentFileType = QStringLiteral("Adressdatei");
        tf.OpenInNetModeOnly = QStringLiteral("1");
        TCSVTableList *a = AddSampleTable(tf, 2, QStringLiteral("Adressen"));
        a->SortField = QStringLiteral("Name");
        a->SortAToZ = false;
        a->slFilter.SetText(QStringLiteral("Ort=Köln\nName=M*"));
        firstID = a->TableID;
        // The same name in another case (the array form does not test names).
        TCSVTableList *b = tf.CreateNewTableFromArray(QStringList{QStringLiteral("Name"), QStringLiteral("Ort")}, QStringLiteral("adressen"));
        b->sfc(QStringLiteral("Name"), QStringLiteral("Zweite"), b->AddNewRecord());
        PasswordAnswer answer(false);
        EXPECT_EQ(tf.CreateNewTableFromString(QStringLiteral("X"), QStringLiteral("ADRESSEN"), QLatin1Char(',')), tf.TheTableList[1]);
        EXPECT_EQ(answer.messages, QStringList{QStringLiteral("Die Tabelle ADRESSEN existierte bereits!")});
        EXPECT_EQ(tf.GetTableByName(QStringLiteral("ADRESSEN")), tf.TheTableList[1]); // the last match
        ASSERT_TRUE(tf.SaveToFile(fn, true, csvCompressed));
    }
    TCSVTableFile back(QString(), false, QString(), false);
    ASSERT_TRUE(back.LoadFromFile(dir.filePath(QStringLiteral("a.qlmap_TMP")), QString()));
    ASSERT_EQ(back.TheTableList.size(), 2);
    // With two tables the first table's options set the file's.
    EXPECT_EQ(back.CurrentFileType, QStringLiteral("Adressdatei"));
    EXPECT_EQ(back.OpenInNetModeOnly, QStringLiteral("1"));
    const TCSVTableList *a = back.TheTableList[0];
    EXPECT_EQ(a->TableID, firstID);
    EXPECT_EQ(back.GetTableNameByID(firstID), QStringLiteral("Adressen"));
    EXPECT_EQ(a->SortField, QStringLiteral("Name"));
    EXPECT_FALSE(a->SortAToZ);
    EXPECT_EQ(a->slFilter.Text(), QStringLiteral("Name=M*\nOrt=Köln\n")); // a sorted list
    EXPECT_EQ(a->SortList.Count(), 2);

    // One table: the file's options stay as they were; a table without an ID gets a new one;
    // the line after "@csv-Section:Formulare" is dropped only when it holds "ID" + U+0005.
    TCSVTableFile one(QString(), false, QString(), false);
    AddSampleTable(one, 1);
    QString text = QString::fromUtf8(one.GetAsCSVStream(false));
    text.replace(QRegularExpression(QStringLiteral("TableID=[^\n]*\n")), QString());
    text.replace(QStringLiteral("@csv-datalist\n"), QStringLiteral("@csv-Section:Formulare\nxID\u0005y\n@csv-Section:Formulare\nkeep=1\n@csv-datalist\n"));
    const QString plain = dir.filePath(QStringLiteral("b.txt"));
    ASSERT_TRUE(WriteFile(plain, text.toUtf8()));
    TCSVTableFile loaded(QString(), false, QString(), false);
    loaded.CurrentFileType = QStringLiteral("vorher");
    ASSERT_TRUE(loaded.LoadFromFile(plain, QString()));
    EXPECT_EQ(loaded.TheDBFiletype, csvUncompressed);
    EXPECT_EQ(loaded.CurrentFileType, QStringLiteral("vorher"));
    ASSERT_EQ(loaded.TheTableList.size(), 1);
    EXPECT_EQ(loaded.TheTableList[0]->TableID.size(), 38);
    EXPECT_FALSE(loaded.TheTableList[0]->OrgList.ToStringList().contains(QStringLiteral("xID\u0005y")));
    EXPECT_TRUE(loaded.TheTableList[0]->OrgList.ToStringList().contains(QStringLiteral("keep=1")));
}

TEST(TableFile, FieldSpecifications)
{
    struct Case {
        const char *line;
        const char *name;
        int typ;
    } cases[] = {{"Name as string", "Name", 0}, {" Bild AS Images ", "Bild", 6}, {"Liste as checklist", "Liste", 9},
                 {"Nummer as number", "Nummer", 0}, {"Ohne Typ", "Ohne Typ", 0}, {"Datei as files", "Datei", 5}};
    for (const Case &c : cases) {
        QString name;
        int typ = -1;
        TCSVTableFile::ParseFieldTypeSpec(QString::fromUtf8(c.line), name, typ);
        EXPECT_EQ(name, QString::fromUtf8(c.name)) << c.line;
        EXPECT_EQ(typ, c.typ) << c.line;
    }
    TCSVTableFile tf(QString(), false, QString(), false);
    TCSVTableList *t = tf.CreateNewTableFromString(QStringLiteral("FileName as string, QLMQVBFILE as files"), QStringLiteral("FileTable"),
                                                   QLatin1Char(','));
    ASSERT_EQ(t->Fieldlist.Count(), 2);
    EXPECT_EQ(t->Fieldlist[1]->Feldname, QStringLiteral("QLMQVBFILE"));
    EXPECT_EQ(t->Fieldlist[1]->Typ, ftFiles);
    EXPECT_EQ(t->Fieldlist[1]->Nr, QStringLiteral("1"));
    EXPECT_EQ(tf.csvInternalData->TableName, QStringLiteral("InternalData"));
    EXPECT_EQ(tf.csvInternalData->Fieldlist.Count(), 5);
}

// A failing disk (the file-size limit stands in for a full disk) makes the save raise at the
// first refused write; the previous file and the folder are left as they were.
TEST(TableFile, AWriteErrorLeavesThePreviousFile)
{
    QTemporaryDir dir;
    const QString fn = dir.filePath(QStringLiteral("a.qlmap"));
    const QString written = dir.filePath(QStringLiteral("a.qlmap_TMP"));
    TCSVTableFile tf(QString(), false, QString(), false);
    AddSampleTable(tf, 3000);
    // Only the finished bytes reach the disk (every layer is made in memory): limits below their
    // size, down to nothing.
    ASSERT_TRUE(tf.SaveToFile(fn, true, csvCompressed));
    const rlim_t size = rlim_t(QFileInfo(written).size());
    ASSERT_GT(size, rlim_t(5000));
    ASSERT_TRUE(WriteFile(written, "previous version"));
    for (rlim_t limit : {rlim_t(0), rlim_t(100), size / 2, size - 1}) {
        SCOPED_TRACE(limit);
        struct rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = saved;
        lim.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lim);
        bool raised = false;
        try {
            tf.SaveToFile(fn, true, csvCompressed);
        } catch (const Exception &) {
            raised = true;
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, oldHandler);
        EXPECT_TRUE(raised);
        EXPECT_EQ(ReadAll(written), QByteArray("previous version"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.qlmap_TMP")});
    }
}

// Fault at each step of the work-file path: the error reaches the caller, the previous file stays
// (or, after the rename, the new one), no work file is left.
TEST(TableFile, AFailedStepLeavesThePreviousFile)
{
    QTemporaryDir dir;
    const QString fn = dir.filePath(QStringLiteral("a.qlmap"));
    const QString written = dir.filePath(QStringLiteral("a.qlmap_TMP"));
    TCSVTableFile tf(QString(), false, QString(), false);
    AddSampleTable(tf, 10);
    tf.PassWord = QStringLiteral("pw");
    for (int failAt = 1;; ++failAt) {
        ASSERT_TRUE(WriteFile(written, "previous version"));
        int calls = 0;
        SetWorkFileFaultHook([&](const char *step, const QString &) {
            if (++calls == failAt)
                throw EOSError(EIO, QStringLiteral("Testfehler: ") + QString::fromLatin1(step));
        });
        bool raised = false;
        try {
            tf.SaveToFile(fn, true, csvCompressedAES);
        } catch (const EReplacedUnconfirmed &) {
            raised = true; // the folder's flush after the rename: in place, and said so
        } catch (const EOSError &e) {
            raised = e.Message().contains(QStringLiteral("Testfehler"));
        }
        SetWorkFileFaultHook({});
        if (calls < failAt) {
            EXPECT_GE(failAt, 5); // create, flush, chmod, rename, the folder's flush at least
            break;                // every step has failed once
        }
        SCOPED_TRACE(failAt);
        EXPECT_TRUE(raised);
        const QByteArray now = ReadAll(written);
        if (now != QByteArray("previous version")) {
            // Only a failure after the rename (the folder's flush) may leave the new version.
            PasswordAnswer answer(false);
            TCSVTableFile back(QString(), false, QString(), false);
            EXPECT_TRUE(back.LoadFromFile(written, QStringLiteral("pw")));
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("a.qlmap_TMP")});
    }
}

TEST(TableFile, ADestructorNeverThrows)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("a.qlmap"));
    PasswordAnswer answer(false);
    {
        auto tf = std::make_unique<TCSVTableFile>(QString(), false, QStringLiteral(".qlmap"), false);
        tf->IsBinary = true;
        tf->BinaryDB = std::make_unique<TBinaryDB>(name, false, false);
        ASSERT_TRUE(tf->BinaryDB->OpenDBStream());
        tf->FPendingTableFile = TBinaryDB::GetDataTempFileForBinary(name);
        ASSERT_TRUE(WriteFile(tf->FPendingTableFile, QByteArray()));
        EXPECT_NO_THROW(tf.reset());
    }
    ASSERT_EQ(answer.messages.size(), 1);
    EXPECT_TRUE(answer.messages[0].startsWith(QStringLiteral("Leere interne Datenbank: ")));
}

// The same for a whole address-file save: a refused write anywhere in building the container
// reaches the caller, and the address file stays byte for byte.
TEST(TableFile, AWriteErrorDuringAContainerSaveLeavesTheAddressFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("Adressen.qlmap"));
    SaveContainer(target, QByteArray(5000, 'o'), QStringLiteral("pw"));
    const QByteArray old = ReadAll(target);
    QByteArray big;
    for (int i = 0; i < 20000; ++i)
        big += QByteArray::number(i * 7919);
    for (rlim_t limit : {rlim_t(0), rlim_t(200), rlim_t(300), rlim_t(20000), rlim_t(40000)}) {
        SCOPED_TRACE(limit);
        struct rlimit saved {};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = saved;
        lim.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &lim);
        bool raised = false;
        try {
            SaveContainer(target, big, QStringLiteral("pw"));
        } catch (const Exception &) {
            raised = true;
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::signal(SIGXFSZ, oldHandler);
        EXPECT_TRUE(raised);
        EXPECT_EQ(ReadAll(target), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Adressen.qlmap")});
    }
}
