// The table file in container mode: the layout of a saved address container, the repair from the
// pending table text, the free-space list on load, and the facility for files attached to records
// (storing, sharing a blob, freeing it, reorganising, validating).
#include "qlm_error.h"
#include "storage_hooks.h"
#include "test_support.h"
#include "test_tablefile_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

using namespace tftest;

namespace {
qint64 Le64(const QByteArray &File, int Offset) { return qFromLittleEndian<qint64>(File.constData() + Offset); }

struct Messages {
    QStringList shown;
    TScopedStorageHooks hooks{TStorageHooks{[this](const QString &t) { shown << t; }, {}}};
};

QByteArray Payload(int n, char seed)
{
    QByteArray b;
    for (int i = 0; b.size() < n; ++i)
        b += QByteArray::number(i * 31 + seed) + char(seed);
    return b.left(n);
}

// Opens an address container for in-place changes.
std::unique_ptr<TCSVTableFile> OpenForChange(const QString &Name)
{
    auto tf = std::make_unique<TCSVTableFile>(QString(), false, QStringLiteral(".qlmap"), false);
    tf->DBBinaryDelayOnNet = false;
    if (!tf->LoadFromFile(Name, QString()))
        return nullptr;
    tf->BinaryDB->DelayOnNet = false;
    return tf;
}

QStringList Entries(TCSVTableFile &tf) { return tf.TheTableList[0]->gfc(QStringLiteral("QLMQVBFILE"), 0).split(QChar(2), Qt::SkipEmptyParts); }
} // namespace

TEST(TableFileContainer, ASavedAddressFileHasTheContainerLayout)
{
    for (const QString &pw : {QString(), QStringLiteral("Geheim")}) {
        SCOPED_TRACE(pw.toStdString());
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("Adressen.qlmap"));
        const QByteArray payload = "\xEF\xBB\xBF" + Payload(30000, 'p');
        SaveContainer(target, payload, pw);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("Adressen.qlmap")});
        const QByteArray file = ReadAll(target);
        ASSERT_GT(file.size(), 255);
        EXPECT_TRUE(file.startsWith("QLDatabaseBinaryV1"));
        const qint64 pos = Le64(file, 200), len = Le64(file, 208);
        EXPECT_EQ(file.mid(255, 2).toHex(), QByteArray("789c")); // the stored stream, never enciphered
        EXPECT_GT(len, 0);
        EXPECT_EQ(pos + len, file.size());
        const QByteArray table = file.mid(int(pos));
        if (pw.isEmpty())
            EXPECT_EQ(table.left(2).toHex(), QByteArray("78da"));
        else
            EXPECT_EQ(table.size() % 16, 0); // AES behind its IV

        QByteArray back;
        ASSERT_TRUE(LoadContainer(target, pw, back));
        EXPECT_EQ(back, payload);
        TCSVTableFile tf(QString(), true, QStringLiteral(".qlmap"), false);
        ASSERT_TRUE(tf.LoadFromFile(target, pw));
        EXPECT_EQ(tf.TheDBFiletype, pw.isEmpty() ? csvCompressed : csvCompressedAES);
        EXPECT_EQ(tf.TheTableList[0]->gfc(QStringLiteral("FileName"), 0), target);
        EXPECT_TRUE(tf.BinaryDB->myDBStream.isEmpty()); // freed after loading
    }
}

// A writer that saved its table text but never closed the container: the next opening takes the
// pending text, so the tables and the newly stored file are there.
TEST(TableFileContainer, ANotClosedContainerIsRepairedOnTheNextOpening)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("a.qlmap"));
    SaveContainer(target, Payload(5000, 'a'), QString());
    const QString extra = dir.filePath(QStringLiteral("Bild.png"));
    ASSERT_TRUE(WriteFile(extra, Payload(8000, 'b')));
    {
        auto tf = OpenForChange(target);
        ASSERT_TRUE(tf);
        ASSERT_TRUE(tf->AddFileToLocalBinaryDB(tf->TheTableList[0], QStringLiteral("QLMQVBFILE"), extra, 0));
        ASSERT_TRUE(tf->SaveToFile(target, true, csvCompressed));
        // The process ends here without closing: nothing more reaches the container.
        tf->BinaryDB->CloseFile();
    }
    EXPECT_EQ(Le64(ReadAll(target), 208), 0);
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("a.qlmap_TMP"))));
    Messages msgs;
    auto tf = OpenForChange(target);
    ASSERT_TRUE(tf);
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].startsWith(QStringLiteral("Ein Teil der Datenbank")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.qlmap_TMP"))));
    const QStringList entries = Entries(*tf);
    ASSERT_EQ(entries.size(), 2);
    QByteArray got;
    ASSERT_TRUE(tf->GetFileStreamFromLocalBinaryDB(tf->TheTableList[0], QStringLiteral("QLMQVBFILE"), extra, 0, got));
    EXPECT_EQ(got, Payload(8000, 'b'));
    // Saving and closing makes it a complete container again.
    ASSERT_TRUE(tf->SaveToFile(target, true, csvCompressed));
    tf->CloseBinaryFile();
    tf.reset();
    EXPECT_GT(Le64(ReadAll(target), 208), 0);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.qlmap_TMP"))));
    QByteArray back;
    EXPECT_TRUE(LoadContainer(target, QString(), back));
    EXPECT_EQ(back, Payload(5000, 'a'));
}

// Storing a file in place and closing without saving the tables leaves a complete container with
// the previous tables (the new blob is unreferenced space) and no pending file.
TEST(TableFileContainer, ClosingWithoutSavingKeepsThePreviousTables)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("a.qlmap"));
    SaveContainer(target, Payload(5000, 'a'), QString());
    const QString extra = dir.filePath(QStringLiteral("x.txt"));
    ASSERT_TRUE(WriteFile(extra, Payload(9000, 'x')));
    {
        auto tf = OpenForChange(target);
        ASSERT_TRUE(tf);
        ASSERT_TRUE(tf->AddFileToLocalBinaryDB(tf->TheTableList[0], QStringLiteral("QLMQVBFILE"), extra, 0));
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("a.qlmap_TMP")))); // the text kept for a repair
    }
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a.qlmap_TMP"))));
    EXPECT_GT(Le64(ReadAll(target), 208), 0);
    Messages msgs;
    auto tf = OpenForChange(target);
    ASSERT_TRUE(tf);
    EXPECT_TRUE(msgs.shown.isEmpty());
    EXPECT_EQ(Entries(*tf).size(), 1);
    QByteArray back;
    TPFileInfo info;
    info.SetPFileInfo(Entries(*tf)[0]);
    ASSERT_TRUE(tf->BinaryDB->ExtractFileStreamFromStream(back, info.start, info.size, info.md5));
    EXPECT_EQ(back, Payload(5000, 'a'));
}

TEST(TableFileContainer, AttachedFilesShareBlobsAndFreeTheirSpace)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("a.qlmap"));
    SaveContainer(target, Payload(3000, 'a'), QString());
    const QString f1 = dir.filePath(QStringLiteral("eins.txt")), f2 = dir.filePath(QStringLiteral("zwei.txt")),
                  f3 = dir.filePath(QStringLiteral("drei.txt"));
    ASSERT_TRUE(WriteFile(f1, Payload(20000, 'x')));
    ASSERT_TRUE(WriteFile(f2, Payload(20000, 'x'))); // same content as f1
    ASSERT_TRUE(WriteFile(f3, Payload(20000, 'y')));
    auto tf = OpenForChange(target);
    ASSERT_TRUE(tf);
    TCSVTableList *t = tf->TheTableList[0];
    const QString field = QStringLiteral("QLMQVBFILE");
    ASSERT_TRUE(tf->AddFileToLocalBinaryDB(t, field, f1, 0));
    const qint64 sizeAfterFirst = tf->BinaryDB->FileSize();
    ASSERT_TRUE(tf->AddFileToLocalBinaryDB(t, field, f2, 0));
    EXPECT_EQ(tf->BinaryDB->FileSize(), sizeAfterFirst); // the same MD5 text reuses the blob
    ASSERT_TRUE(tf->AddFileToLocalBinaryDB(t, field, f3, 0));
    ASSERT_TRUE(tf->AddFileAsLink(t, field, dir.filePath(QStringLiteral("nur-ein-link.pdf")), 0));
    QStringList entries = Entries(*tf);
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[1].split(QChar(3))[2], entries[2].split(QChar(3))[2]);
    EXPECT_EQ(entries[4].split(QChar(3))[2], QStringLiteral("*"));
    EXPECT_EQ(entries[1].split(QChar(3))[4].size(), 32);

    // Removing one of two users keeps the blob; removing the last frees it.
    ASSERT_TRUE(tf->RemoveFileFromLocalBinaryDB(t, field, f1.toUpper(), 0)); // names match ignoring case
    EXPECT_TRUE(tf->BinaryDB->slFreeSpace.isEmpty());
    ASSERT_TRUE(tf->RemoveFileFromLocalBinaryDB(t, field, f2, 0));
    ASSERT_EQ(tf->BinaryDB->slFreeSpace.size(), 1);
    EXPECT_FALSE(tf->RemoveFileFromLocalBinaryDB(t, field, f2, 0));

    // Reorganising moves the later blob into the hole and shortens the container.
    const qint64 before = tf->BinaryDB->FileSize();
    tf->ReorganinzeDatabase();
    tf->CloseBinaryFile();
    tf.reset();
    EXPECT_LT(QFileInfo(target).size(), before);
    auto again = OpenForChange(target);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->BinaryDB->slFreeSpace.isEmpty());
    QByteArray got;
    ASSERT_TRUE(again->GetFileStreamFromLocalBinaryDB(again->TheTableList[0], field, f3, 0, got));
    EXPECT_EQ(got, Payload(20000, 'y'));
    QByteArray main;
    TPFileInfo info;
    info.SetPFileInfo(Entries(*again)[0]);
    ASSERT_TRUE(again->BinaryDB->ExtractFileStreamFromStream(main, info.start, info.size, info.md5));
    EXPECT_EQ(main, Payload(3000, 'a'));
}

// Holes are saved with the tables and checked on load: too short, beyond the blobs, or over a
// stored file, they are dropped.
TEST(TableFileContainer, TheFreeSpaceListIsCheckedOnLoad)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("a.qlmap"));
    SaveContainer(target, Payload(100000, 'a'), QString());
    const QString f1 = dir.filePath(QStringLiteral("eins.txt"));
    ASSERT_TRUE(WriteFile(f1, Payload(60000, 'q')));
    QString blobPos;
    {
        auto tf = OpenForChange(target);
        ASSERT_TRUE(tf);
        ASSERT_TRUE(tf->AddFileToLocalBinaryDB(tf->TheTableList[0], QStringLiteral("QLMQVBFILE"), f1, 0));
        blobPos = Entries(*tf)[1].split(QChar(3))[2];
        const qint64 start = blobPos.section(QLatin1Char(','), 0, 0).toLongLong();
        tf->BinaryDB->slFreeSpace = QStringList{QStringLiteral("@@Free,300,255"), QStringLiteral("@@Free,600,256"),
                                                QStringLiteral("@@Free,%1,500").arg(start + 10),
                                                QStringLiteral("@@Free,99999999,1000")};
        ASSERT_TRUE(tf->SaveToFile(target, true, csvCompressed));
        tf->CloseBinaryFile();
    }
    // 300,255 is too short; 600,256 and the hole inside the attached file overlap stored files;
    // the last lies beyond the blobs.
    auto tf = OpenForChange(target);
    ASSERT_TRUE(tf);
    EXPECT_TRUE(tf->BinaryDB->slFreeSpace.isEmpty()) << tf->BinaryDB->slFreeSpace.join(QLatin1Char(' ')).toStdString();

    // A hole that touches no stored file and is long enough stays.
    const qint64 start = blobPos.section(QLatin1Char(','), 0, 0).toLongLong();
    const qint64 size = blobPos.section(QLatin1Char(','), 1, 1).toLongLong();
    ASSERT_TRUE(tf->RemoveFileFromLocalBinaryDB(tf->TheTableList[0], QStringLiteral("QLMQVBFILE"), f1, 0));
    ASSERT_TRUE(tf->SaveToFile(target, true, csvCompressed));
    tf->CloseBinaryFile();
    tf.reset();
    auto again = OpenForChange(target);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->BinaryDB->slFreeSpace, QStringList{TBinaryDB::FreeSpaceLine(start, size)});
}

// Bytes found behind the internal table file: entries whose blob lay inside the old table text
// are marked invalid, reported, and the container is saved anew.
TEST(TableFileContainer, ValidationMarksLostBlobs)
{
    QTemporaryDir dir;
    qputenv("TMP", QFile::encodeName(dir.path()));
    const QString target = dir.filePath(QStringLiteral("a.qlmap"));
    SaveContainer(target, Payload(4000, 'a'), QString());
    QByteArray file = ReadAll(target);
    const qint64 pos = Le64(file, 200), len = Le64(file, 208);
    {
        // A blob entry that points into the table text, as a writer that died mid-way could leave.
        auto tf = OpenForChange(target);
        ASSERT_TRUE(tf);
        TCSVTableList *t = tf->TheTableList[0];
        QString v = t->gfc(QStringLiteral("QLMQVBFILE"), 0);
        v += QChar(2) + QStringLiteral("verloren.doc") + QChar(3) + QStringLiteral("01.01.2026 10:00:00") + QChar(3) +
             QStringLiteral("%1,%2").arg(pos + 2).arg(len + 50) + QChar(3) + QStringLiteral("10") + QChar(3) + QStringLiteral("ABC");
        t->sfc(QStringLiteral("QLMQVBFILE"), v, 0);
        ASSERT_TRUE(tf->SaveToFile(target, true, csvCompressed));
        tf->CloseBinaryFile();
    }
    file = ReadAll(target);
    file.append(QByteArray(100, 'z')); // bytes behind the table text
    ASSERT_TRUE(WriteFile(target, file));

    Messages msgs;
    auto tf = OpenForChange(target);
    ASSERT_TRUE(tf);
    ASSERT_TRUE(tf->BinaryDB->NeedsValidateCheck);
    QString info;
    tf->DoValidation(info);
    EXPECT_EQ(info, dir.filePath(QStringLiteral("a.qlmap-Error.txt")));
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].startsWith(QStringLiteral("Das Programm hat eine Beschädigung von 1 innerhalb")));
    EXPECT_TRUE(ReadAll(info).contains("verloren.doc"));
    const QStringList parts = Entries(*tf)[1].split(QChar(3));
    EXPECT_TRUE(parts[2].isEmpty());
    EXPECT_TRUE(parts[4].isEmpty());
    tf->CloseBinaryFile();
    tf.reset();
    QByteArray back;
    EXPECT_TRUE(LoadContainer(target, QString(), back));
    EXPECT_EQ(back, Payload(4000, 'a'));
    qunsetenv("TMP");
}

// Address files written by an earlier build keep opening: a compressed and an enciphered one,
// each holding the same small address text stream.
TEST(TableFileContainer, StoredFixturesStillOpen)
{
    const QByteArray expected = "\xEF\xBB\xBF" +
        QString::fromUtf8("@tw-VER@\u0001Quillmap\nMüller\u0001Anna\u0001Köln\nSchmidt\u0001Jörg\u0001Berlin\n").toUtf8();
    const struct {
        const char *file;
        const char *password;
        TDBFiletype kind;
    } cases[] = {{"container_compressed.qlmap", "", csvCompressed}, {"container_aes.qlmap", "Quillmap-Test", csvCompressedAES}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        QTemporaryDir dir;
        const QString copy = dir.filePath(QString::fromLatin1(c.file));
        ASSERT_TRUE(QFile::copy(qlmtest::dataFile(QString::fromLatin1(c.file)), copy));
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray file = ReadAll(copy);
        EXPECT_EQ(Le64(file, 200) + Le64(file, 208), file.size());
        TCSVTableFile tf(QString(), true, QStringLiteral(".qlmap"), false);
        ASSERT_TRUE(tf.LoadFromFile(copy, QString::fromLatin1(c.password)));
        EXPECT_EQ(tf.TheDBFiletype, c.kind);
        ASSERT_EQ(tf.TheTableList.size(), 1);
        EXPECT_EQ(tf.TheTableList[0]->TableName, QStringLiteral("FileTable"));
        TPFileInfo info;
        info.SetPFileInfo(tf.TheTableList[0]->gfc(QStringLiteral("QLMQVBFILE"), 0));
        EXPECT_EQ(info.start, 255);
        QByteArray got;
        ASSERT_TRUE(tf.BinaryDB->ExtractFileStreamFromStream(got, info.start, info.size, info.md5));
        EXPECT_EQ(got, expected);
        EXPECT_EQ(ReadAll(copy), file); // opening read-only writes nothing
    }
}
