// The binary container: its byte layout, blobs and holes, enciphered blobs, damaged files, the
// read-only fallback and the repair of a container whose writer did not close it.
#include "qlm_error.h"
#include "storage_hooks.h"
#include "test_support.h"
#include "tw_binarydb.h"
#include "tw_rc4.h"
#include "tw_safefile.h"
#include "tw_tools.h"
#include "tw_workfile.h"
#include "tw_zlib.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>


#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray ReadAll(const QString &Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString &Name, const QByteArray &Data)
{
    QFile f(Name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(Data), Data.size());
}

qint64 Le64(const QByteArray &File, int Offset) { return qFromLittleEndian<qint64>(File.constData() + Offset); }

QByteArray Header(qint64 Pos, qint64 Len)
{
    QByteArray h(255, char(1));
    h.replace(0, 18, TBinaryDB::Magic);
    qToLittleEndian<qint64>(Pos, h.data() + 200);
    qToLittleEndian<qint64>(Len, h.data() + 208);
    return h;
}

QByteArray Payload(int n, char seed = 'a')
{
    QByteArray b;
    for (int i = 0; b.size() < n; ++i)
        b += QByteArray::number(i * 7919 + seed) + char(seed + i % 5);
    return b.left(n);
}

// Collects the plain messages of the storage layer.
struct Messages {
    QStringList shown;
    TScopedStorageHooks hooks{TStorageHooks{[this](const QString &t) { shown << t; }, {}}};
};
} // namespace

TEST(BinaryDB, NewContainerBlobAndClosingFollowTheLayout)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("a.qlmap"));
    const QByteArray data = Payload(5000);
    qint64 start = -1, size = 0;
    {
        TBinaryDB db(name, false, false);
        ASSERT_TRUE(db.OpenDBStream());
        const QByteArray fresh = ReadAll(name);
        ASSERT_EQ(fresh.size(), 255);
        EXPECT_EQ(fresh.left(18), QByteArray("QLDatabaseBinaryV1"));
        EXPECT_EQ(fresh.mid(18, 182), QByteArray(182, char(1)));
        EXPECT_EQ(Le64(fresh, 200), 255);
        EXPECT_EQ(Le64(fresh, 208), 0);
        EXPECT_EQ(fresh.mid(216), QByteArray(39, char(1)));

        QByteArray copy = data;
        ASSERT_TRUE(db.AddFileStreamToStream(copy, start, size, QString()));
        EXPECT_TRUE(copy.isEmpty());
        EXPECT_EQ(start, 255);
        const QByteArray withBlob = ReadAll(name);
        ASSERT_EQ(withBlob.size(), 255 + size);
        EXPECT_EQ(withBlob.mid(255, 2), QByteArray::fromHex("789C")); // stored from memory: level 6
        EXPECT_EQ(Le64(withBlob, 200), 255 + size);
        EXPECT_EQ(Le64(withBlob, 208), 0);

        const QString pending = TBinaryDB::GetDataTempFileForBinary(name);
        EXPECT_EQ(pending, dir.filePath(QStringLiteral("a.qlmap_TMP")));
        WriteFile(pending, "TABLE TEXT");
        EXPECT_TRUE(db.WritePendingAndClose(pending, false));
        EXPECT_FALSE(db.IsOpen());
    }
    const QByteArray closed = ReadAll(dir.filePath(QStringLiteral("a.qlmap")));
    ASSERT_EQ(closed.size(), 255 + size + 10);
    EXPECT_EQ(Le64(closed, 200), 255 + size);
    EXPECT_EQ(Le64(closed, 208), 10);
    EXPECT_EQ(closed.right(10), QByteArray("TABLE TEXT"));

    TBinaryDB again(name, true, false);
    ASSERT_TRUE(again.OpenDBStream());
    EXPECT_EQ(again.myDBStream, QByteArray("TABLE TEXT"));
    EXPECT_FALSE(again.NeedsValidateCheck);
    QByteArray out;
    ASSERT_TRUE(again.ExtractFileStreamFromStream(out, start, size, QString()));
    EXPECT_EQ(out, data);
}

TEST(BinaryDB, EmptyDataAndNonContainersAreRefused)
{
    QTemporaryDir dir;
    TBinaryDB db(dir.filePath(QStringLiteral("a.qlmap")), false, false);
    QByteArray empty;
    qint64 start = -1, size = 0;
    EXPECT_FALSE(db.AddFileStreamToStream(empty, start, size, QString()));
    EXPECT_THROW(db.InitializeNewDBStream(), Exception); // open but not empty any more

    TBinaryDB missing(dir.filePath(QStringLiteral("none.qlmap")), true, false);
    EXPECT_FALSE(missing.OpenDBStream());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("none.qlmap"))));
}

// What a member of a shared folder can put at the name of a file between its look and its open, a
// named pipe or a link to a device, is refused at once, read-only and for writing alike; an open
// that waited would hang the program until someone writes into the pipe.
TEST(BinaryDB, APipeOrADeviceAtTheNameIsRefusedWithoutWaiting)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.qlmap"));
    const QString device = dir.filePath(QStringLiteral("device.qlmap"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    for (const QString &name : {pipe, device}) {
        for (const bool readOnly : {true, false}) {
            auto opened = std::async(std::launch::async, [&] {
                TBinaryDB db(name, readOnly, false);
                db.ShowReadOnlyMessage = false;
                return db.OpenDBStream();
            });
            if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
                ADD_FAILURE() << "the open waits on " << qPrintable(name);
                // A writer lets the waiting open go on, so the test ends.
                const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_NONBLOCK);
                opened.wait();
                if (fd >= 0)
                    ::close(fd);
                continue;
            }
            EXPECT_FALSE(opened.get()) << qPrintable(name);
        }
        EXPECT_TRUE(FirstBytesOfFile(name, 8).isEmpty()) << qPrintable(name);
    }
}

// A damaged or hostile header is no container: False, never a crash or a huge allocation.
TEST(BinaryDB, DamagedHeadersAreNotContainers)
{
    QByteArray wrongMagic = Header(255, 0);
    wrongMagic[3] = 'x';
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"254 bytes", Header(255, 0).left(254)},
        {"wrong magic", wrongMagic},
        {"index before the blobs", Header(254, 0) + "abc"},
        {"index beyond the end", Header(259, 0) + "abc"},
        {"negative length", Header(255, -1) + "abc"},
        {"length beyond the end", Header(255, 4) + "abc"},
        {"huge length", Header(255, Q_INT64_C(0x7FFFFFFFFFFFFFF0)) + "abc"},
        {"huge index", Header(Q_INT64_C(0x7FFFFFFFFFFFFFF0), 16) + "abc"},
        {"empty file", QByteArray()},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = dir.filePath(QStringLiteral("bad.qlmap"));
        WriteFile(name, c.bytes);
        TBinaryDB db(name, false, false);
        EXPECT_FALSE(db.OpenDBStream());
        EXPECT_FALSE(db.IsOpen());
        EXPECT_EQ(ReadAll(name), c.bytes); // nothing written
    }
}

TEST(BinaryDB, LengthZeroTakesTheBytesBehindTheIndexPosition)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("a.qlmap"));
    WriteFile(name, Header(258, 0) + "blbTAIL");
    {
        TBinaryDB db(name, true, false);
        ASSERT_TRUE(db.OpenDBStream());
        EXPECT_EQ(db.myDBStream, QByteArray("TAIL"));
        EXPECT_EQ(db.StartposFilewriting, 258);
    }
    WriteFile(name, Header(258, 0) + "blb");
    TBinaryDB atEnd(name, true, false);
    ASSERT_TRUE(atEnd.OpenDBStream());
    EXPECT_TRUE(atEnd.myDBStream.isEmpty());

    // Bytes behind a complete internal table file call for a validation.
    WriteFile(name, Header(258, 2) + "blbTAxyz");
    TBinaryDB surplus(name, true, false);
    ASSERT_TRUE(surplus.OpenDBStream());
    EXPECT_EQ(surplus.myDBStream, QByteArray("TA"));
    EXPECT_TRUE(surplus.NeedsValidateCheck);
    EXPECT_EQ(surplus.DiffSize, 3);
    EXPECT_EQ(surplus.OrgStartposMyDBWriting, 258);
    EXPECT_EQ(surplus.OrgMyDBSize, 2);
}

TEST(BinaryDB, AnUnclosedContainerIsRepairedFromItsPendingFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("a.qlmap"));
    const QString pending = dir.filePath(QStringLiteral("a.qlmap_TMP"));
    WriteFile(name, Header(258, 0) + "blbHALF-WRITTEN");
    WriteFile(pending, "COMPLETE TABLE TEXT");
    {
        QFile pf(pending);
        ASSERT_TRUE(pf.open(QIODevice::ReadWrite));
        ASSERT_TRUE(pf.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(7, 8)), QFileDevice::FileModificationTime));
    }
    Messages msgs;
    TBinaryDB db(name, false, false);
    ASSERT_TRUE(db.OpenDBStream());
    EXPECT_EQ(db.myDBStream, QByteArray("COMPLETE TABLE TEXT"));
    EXPECT_TRUE(db.NeedUpdateAtEnd);
    EXPECT_EQ(db.StartposFilewriting, 258); // the next writer overwrites the fragment
    EXPECT_FALSE(QFile::exists(pending));   // kept under a new name as the partial backup
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].startsWith(QStringLiteral("Ein Teil der Datenbank \n\n") + name));
    EXPECT_TRUE(msgs.shown[0].contains(QStringLiteral("(Datei: a.qlmap_TMP) automatisch wiederhergestellt.")));
    EXPECT_TRUE(msgs.shown[0].contains(QStringLiteral("Größe der internen Datendatei: ") + FileSizeToStr(19) +
                                       QStringLiteral("\nDatum der internen Datendatei: 05.03.2024 07:08\n\n")))
        << qPrintable(msgs.shown[0]);
    EXPECT_FALSE(msgs.shown[0].contains(QStringLiteral(" nicht wie versucht ")));
    EXPECT_TRUE(msgs.shown[0].endsWith(QStringLiteral("> Bitte speichern Sie die Datei, wenn Sie diese Fassung behalten wollen! <")));
    const QStringList rest = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_EQ(rest.size(), 2);
    for (const QString &f : rest) {
        if (f != QStringLiteral("a.qlmap")) {
            EXPECT_EQ(ReadAll(dir.filePath(f)), QByteArray("COMPLETE TABLE TEXT"));
        }
    }
}

TEST(BinaryDB, HolesAreReusedAndMerged)
{
    QTemporaryDir dir;
    TBinaryDB db(dir.filePath(QStringLiteral("a.qlmap")), false, false);
    ASSERT_TRUE(db.OpenDBStream());
    QByteArray a = Payload(20000, 'a'), b = Payload(20000, 'b');
    qint64 sa = -1, na = 0, sb = -1, nb = 0;
    ASSERT_TRUE(db.AddFileStreamToStream(a, sa, na, QString()));
    ASSERT_TRUE(db.AddFileStreamToStream(b, sb, nb, QString()));
    const qint64 end = db.FileSize();

    db.RemoveFileFromStream(sa, na);
    db.RemoveFileFromStream(sa, na); // the same hole is listed once
    EXPECT_EQ(db.slFreeSpace, QStringList{TBinaryDB::FreeSpaceLine(sa, na)});
    EXPECT_TRUE(db.dBNeedSave);

    QByteArray small = Payload(100, 'c');
    const QByteArray smallCopy = small;
    qint64 sc = -1, nc = 0;
    ASSERT_TRUE(db.AddFileStreamToStream(small, sc, nc, QString()));
    EXPECT_EQ(sc, sa);                // went into the hole
    EXPECT_EQ(db.FileSize(), end);    // the file did not grow
    EXPECT_EQ(db.slFreeSpace, QStringList{TBinaryDB::FreeSpaceLine(sa + nc, na - nc)});
    QByteArray out;
    ASSERT_TRUE(db.ExtractFileStreamFromStream(out, sc, nc, QString()));
    EXPECT_EQ(out, smallCopy);
    ASSERT_TRUE(db.ExtractFileStreamFromStream(out, sb, nb, QString()));
    EXPECT_EQ(out, Payload(20000, 'b'));

    // A hole of exactly the blob's size disappears from the list.
    QByteArray exact = Payload(100, 'c');
    db.slFreeSpace = QStringList{TBinaryDB::FreeSpaceLine(sa, nc)};
    qint64 se = -1, ne = 0;
    ASSERT_TRUE(db.AddFileStreamToStream(exact, se, ne, QString()));
    EXPECT_EQ(se, sa);
    EXPECT_TRUE(db.slFreeSpace.isEmpty());

    // A damaged list that points at the header or beyond the blobs is never written to.
    db.slFreeSpace = QStringList{TBinaryDB::FreeSpaceLine(0, 100000), TBinaryDB::FreeSpaceLine(end - 10, 100000)};
    QByteArray more = Payload(100, 'd');
    qint64 sd = -1, nd = 0;
    ASSERT_TRUE(db.AddFileStreamToStream(more, sd, nd, QString()));
    EXPECT_EQ(sd, end);
    EXPECT_EQ(ReadAll(db.DBBinary).left(18), TBinaryDB::Magic);

    QStringList holes{QStringLiteral("@@Free,900,100"), QStringLiteral("@@Free,300,100"), QStringLiteral("@@Free,400,500"),
                      QStringLiteral("@@Free,2000,10")};
    TBinaryDB::ConsolidateAndSortFreeSpaces(holes);
    EXPECT_EQ(holes, (QStringList{QStringLiteral("@@Free,300,700"), QStringLiteral("@@Free,2000,10")}));
}

TEST(BinaryDB, UnusableHolesAreDroppedOnLoad)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("a.qlmap"));
    WriteFile(name, Header(2000, 0) + QByteArray(2000 - 255, 'x'));
    TBinaryDB db(name, true, false);
    ASSERT_TRUE(db.OpenDBStream());
    db.slFreeSpace = QStringList{QStringLiteral("@@Free,300,255"),   QStringLiteral("@@Free,600,256"),
                                 QStringLiteral("@@Free,1800,300"),  QStringLiteral("@@Free,x,300"),
                                 QStringLiteral("@@Free,3000000000,300"), QStringLiteral("@@Free,0,300"),
                                 QStringLiteral("garbage")};
    db.DropUnusableFreeSpaces();
    EXPECT_EQ(db.slFreeSpace, QStringList{QStringLiteral("@@Free,600,256")});
}

TEST(BinaryDB, EncipheredBlobsNeedTheirMD5Text)
{
    QTemporaryDir dir;
    TBinaryDB db(dir.filePath(QStringLiteral("a.qlmap")), false, true);
    const QString md5 = QStringLiteral("0CC175B9C0F1B6A831C399E269772661");
    const QByteArray data = Payload(3000);
    QByteArray copy = data;
    qint64 s = -1, n = 0;
    ASSERT_TRUE(db.AddFileStreamToStream(copy, s, n, md5));
    EXPECT_TRUE(db.IsEncrypted(QString(), s, n));
    QByteArray out;
    ASSERT_TRUE(db.ExtractFileStreamFromStream(out, s, n, md5));
    EXPECT_EQ(out, data);
    EXPECT_FALSE(db.ExtractFileStreamFromStream(out, s, n, QStringLiteral("FALSCH"))); // wrong key: no success

    ASSERT_TRUE(db.ChangeFileEncryption(false, s, n, md5));
    EXPECT_FALSE(db.IsEncrypted(QString(), s, n));
    ASSERT_TRUE(db.ExtractFileStreamFromStream(out, s, n, QString()));
    EXPECT_EQ(out, data);

    // Without a key the blob is stored plain even in an enciphering container.
    QByteArray plain = Payload(3000);
    qint64 sp = -1, np = 0;
    ASSERT_TRUE(db.AddFileStreamToStream(plain, sp, np, QString()));
    EXPECT_FALSE(db.IsEncrypted(QString(), sp, np));
}

// A damaged blob or an entry pointing outside the file gives False, never a partial success.
TEST(BinaryDB, DamagedBlobsAndBadEntriesFail)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("a.qlmap"));
    TBinaryDB db(name, false, false);
    QByteArray data = Payload(50000);
    qint64 s = -1, n = 0;
    ASSERT_TRUE(db.AddFileStreamToStream(data, s, n, QString()));
    QByteArray out;
    EXPECT_FALSE(db.ExtractFileStreamFromStream(out, s, n - 5, QString())); // cut off
    EXPECT_FALSE(db.ExtractFileStreamFromStream(out, s, 0, QString()));
    EXPECT_FALSE(db.ExtractFileStreamFromStream(out, s, n + 1, QString()));
    EXPECT_FALSE(db.ExtractFileStreamFromStream(out, 10, n, QString()));
    EXPECT_FALSE(db.ExtractFileStreamFromStream(out, s, Q_INT64_C(0x7FFFFFFFFFFFFFFF), QString()));
    EXPECT_FALSE(db.ExtractFileStreamFromStream(out, Q_INT64_C(0x7FFFFFFFFFFFFFFF), 10, QString()));
    db.CloseFile();
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(s + n / 2);
        f.write("\xFF\x00\xFF\x00", 4);
    }
    EXPECT_FALSE(db.ExtractFileStreamFromStream(out, s, n, QString()));
    EXPECT_FALSE(db.ExtractFileFromStream(dir.filePath(QStringLiteral("out.bin")), s, n, QString()));
}

TEST(BinaryDB, FilesAreStoredAndExtracted)
{
    QTemporaryDir dir;
    TBinaryDB db(dir.filePath(QStringLiteral("a.qlmap")), false, false);
    db.DelayOnNet = false;
    const QString src = dir.filePath(QStringLiteral("small.txt"));
    WriteFile(src, Payload(7000));
    qint64 s = -1, n = 0;
    ASSERT_TRUE(db.AddFileToStream(src, s, n, QString()));
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    ASSERT_TRUE(db.ExtractFileFromStream(out, s, n, QString()));
    EXPECT_EQ(ReadAll(out), Payload(7000));

    // An empty stored file is accepted with an empty or the empty content's MD5 text only.
    EXPECT_TRUE(db.ExtractFileFromStream(dir.filePath(QStringLiteral("e1")), s, 0, QString()));
    EXPECT_TRUE(db.ExtractFileFromStream(dir.filePath(QStringLiteral("e2")), s, 0, QStringLiteral("d41d8cd98f00b204e9800998ecf8427e")));
    EXPECT_FALSE(db.ExtractFileFromStream(dir.filePath(QStringLiteral("e3")), s, 0, QStringLiteral("ABC")));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("e3"))).exists());
}

TEST(BinaryDB, LargeFilesArePackedFromDisk)
{
    QTemporaryDir dir;
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(TBinaryDB::PackFromDiskSize)); // sparse zeros
        f.seek(12345);
        f.write("marker");
    }
    TBinaryDB db(dir.filePath(QStringLiteral("a.qlmap")), false, false);
    db.DelayOnNet = false;
    qint64 s = -1, n = 0;
    ASSERT_TRUE(db.AddFileToStream(big, s, n, QString()));
    EXPECT_EQ(ReadAll(db.DBBinary).mid(int(s), 2), QByteArray::fromHex("78DA")); // level 9 from disk
    EXPECT_EQ(db.FileSize(), 255 + n);
    const QString out = dir.filePath(QStringLiteral("big.out"));
    ASSERT_TRUE(db.ExtractFileFromStream(out, s, n, QString()));
    EXPECT_EQ(QFileInfo(out).size(), TBinaryDB::PackFromDiskSize);
    EXPECT_EQ(ReadAll(out).mid(12345, 6), QByteArray("marker"));
    // The work file used for packing is gone.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

TEST(BinaryDB, AFileThatCannotBeWrittenOpensReadOnly)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("a.qlmap"));
    WriteFile(name, Header(255, 0));
    ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0444), 0);
    QFile probe(name);
    if (probe.open(QIODevice::ReadWrite))
        GTEST_SKIP() << "running with rights that ignore the file mode";
    Messages msgs;
    TBinaryDB db(name, false, false);
    db.ShowReadOnlyMessage = true;
    ASSERT_TRUE(db.OpenDBStream());
    EXPECT_TRUE(db.DBReadOnly);
    ASSERT_EQ(msgs.shown.size(), 1);
    EXPECT_TRUE(msgs.shown[0].startsWith(QStringLiteral("Die Datei \n\n") + name));
    EXPECT_TRUE(msgs.shown[0].endsWith(QStringLiteral("können nicht gespeichert werden!")));
    QByteArray data = Payload(10);
    qint64 s = -1, n = 0;
    EXPECT_FALSE(db.AddFileStreamToStream(data, s, n, QString()));
    EXPECT_EQ(ReadAll(name), Header(255, 0));
}

TEST(BinaryDB, ClosingWithAnEmptyPendingFileRaisesAndClosesTheFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("a.qlmap"));
    const QString pending = TBinaryDB::GetDataTempFileForBinary(name);
    TBinaryDB db(name, false, false);
    ASSERT_TRUE(db.OpenDBStream());
    WriteFile(pending, QByteArray());
    try {
        db.WritePendingAndClose(pending, false);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Leere interne Datenbank: ") + pending);
    }
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(ReadAll(name), Header(255, 0));

    // Read-only: nothing is written, the pending file stays.
    WriteFile(name, Header(255, 3) + "abc");
    WriteFile(pending, "TEXT");
    TBinaryDB ro(name, true, false);
    ASSERT_TRUE(ro.OpenDBStream());
    EXPECT_FALSE(ro.WritePendingAndClose(pending, false));
    EXPECT_EQ(ReadAll(name), Header(255, 3) + "abc");
    EXPECT_TRUE(QFile::exists(pending));
}

// Positions and lengths of a free-space list near the 64-bit range: refused as holes, never
// added up past the range (UBSan stops on an overflow), and merging keeps only real neighbours.
TEST(BinaryDB, FreeSpaceArithmeticNeverOverflows)
{
    qint64 pos = 0, len = 0;
    const struct {
        const char *line;
        bool hole;
    } cases[] = {{"@@Free,300,400", true},
                 {"@@Free,9223372036854775807,1", false},
                 {"@@Free,1,9223372036854775807", false},
                 {"@@Free,-5,300", false},
                 {"@@Free,300,-1", false},
                 {"@@Free,9223372036854775000,807", true}};
    for (const auto &c : cases)
        EXPECT_EQ(TBinaryDB::ParseFreeSpaceLine(QString::fromLatin1(c.line), pos, len), c.hole) << c.line;

    QStringList list{QStringLiteral("@@Free,9223372036854775000,807"), QStringLiteral("@@Free,9223372036854775807,9223372036854775807"),
                     QStringLiteral("@@Free,300,100"), QStringLiteral("@@Free,400,50")};
    TBinaryDB::ConsolidateAndSortFreeSpaces(list);
    EXPECT_TRUE(list.contains(QStringLiteral("@@Free,300,150")));
    EXPECT_TRUE(list.contains(QStringLiteral("@@Free,9223372036854775000,807")));
    EXPECT_EQ(list.size(), 3);
}

// A blob written from pieces is read by the reader of blobs stored whole, plain and enciphered;
// its pieces checked side by side against the facts kept while writing are the same, and a cut
// or damaged blob is no success.
TEST(BinaryDB, ABlobWrittenFromPiecesReadsAsOneStoredWhole)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("a.qlmap"));
    TBinaryDB db(name, false, true);
    const QString md5 = QStringLiteral("0CC175B9C0F1B6A831C399E269772661");
    for (const QString &key : {QString(), md5}) {
        SCOPED_TRACE(key.isEmpty() ? "plain" : "enciphered");
        QByteArray whole;
        qint64 s = -1, n = 0;
        TZStreamFacts facts;
        ASSERT_TRUE(db.AddStreamPiecesToStream(
            [&](const std::function<void(QByteArray &&)> &Piece) {
                for (int i = 0; i < 12; ++i) {
                    QByteArray p = Payload(300000 + i, char('a' + i));
                    whole += p;
                    Piece(std::move(p));
                }
            },
            s, n, key, {}, &facts));
        EXPECT_EQ(db.IsEncrypted(QString(), s, n), !key.isEmpty());
        QByteArray out;
        ASSERT_TRUE(db.ExtractFileStreamFromStream(out, s, n, key));
        EXPECT_TRUE(out == whole);
        EXPECT_EQ(facts.Pieces.size(), 12u);
        QByteArray blob;
        ASSERT_TRUE(db.ReadStoredBlob(blob, s, n, key));
        EXPECT_EQ(ZCheckPieces(blob, facts), TZPieceCheck::Same);
        ASSERT_TRUE(db.ReadStoredBlob(blob, s, n - 5, key)); // cut off
        EXPECT_EQ(ZCheckPieces(blob, facts), TZPieceCheck::Unreadable);
        EXPECT_FALSE(db.ReadStoredBlob(blob, 10, n, key)); // not where blobs lie
    }
    // Damaged in the middle: a piece no longer inflates or gives other text.
    qint64 s = -1, n = 0;
    TZStreamFacts facts;
    ASSERT_TRUE(db.AddStreamPiecesToStream(
        [&](const std::function<void(QByteArray &&)> &Piece) {
            for (int i = 0; i < 4; ++i)
                Piece(Payload(50000 + i));
        },
        s, n, QString(), {}, &facts));
    db.CloseFile();
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(s + n / 2);
        f.write("\xFF\x00\xFF\x00", 4);
    }
    QByteArray blob;
    ASSERT_TRUE(db.ReadStoredBlob(blob, s, n, QString()));
    EXPECT_NE(ZCheckPieces(blob, facts), TZPieceCheck::Same);
    QByteArray out;
    EXPECT_FALSE(db.ExtractFileStreamFromStream(out, s, n, QString()));
}

// A reading opening of a container whose writer did not close it reads the table text kept
// beside it and changes nothing: the pending file is neither renamed nor removed, the container
// is not written, and a second reading finds the same. The message says that nothing changed.
TEST(BinaryDB, AReadingOpeningTakesThePendingTextAndChangesNothing)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("a.qlmap"));
    const QString pending = TBinaryDB::GetDataTempFileForBinary(name);
    WriteFile(name, Header(258, 0) + "blbHALF-WRITTEN");
    WriteFile(pending, "COMPLETE TABLE TEXT");
    const QStringList before = qlmtest::FolderState(dir.path());
    Messages msgs;
    for (int reading = 0; reading < 2; ++reading) {
        TBinaryDB db(name, true, false);
        ASSERT_TRUE(db.OpenDBStream());
        EXPECT_EQ(db.myDBStream, QByteArray("COMPLETE TABLE TEXT"));
        EXPECT_FALSE(db.WritePendingAndClose(pending, false));
    }
    EXPECT_EQ(qlmtest::FolderState(dir.path()), before);
    ASSERT_EQ(msgs.shown.size(), 2);
    EXPECT_TRUE(msgs.shown[0].contains(QStringLiteral("wurden dabei nicht verändert"))) << qPrintable(msgs.shown[0]);
    EXPECT_FALSE(msgs.shown[0].contains(QStringLiteral("umbenannt"))) << qPrintable(msgs.shown[0]);
    EXPECT_TRUE(msgs.shown[0].endsWith(QStringLiteral("> Bitte speichern Sie die Datei, wenn Sie diese Fassung behalten wollen! <")));
}

namespace {
// What a test puts at a name the container reads beside itself.
enum class TPut { LinkToPrivate, LinkToZero, DanglingLink, Pipe, Folder, LargeFile };
bool put(const QString &Path, TPut Kind, const QString &Private)
{
    const QByteArray p = QFile::encodeName(Path);
    switch (Kind) {
    case TPut::LinkToPrivate:
        return ::symlink(QFile::encodeName(Private).constData(), p.constData()) == 0;
    case TPut::LinkToZero:
        return ::symlink("/dev/zero", p.constData()) == 0;
    case TPut::DanglingLink:
        return ::symlink("/nirgends/fehlt", p.constData()) == 0;
    case TPut::Pipe:
        return ::mkfifo(p.constData(), 0600) == 0;
    case TPut::Folder:
        return QDir().mkdir(Path);
    case TPut::LargeFile: {
        QFile f(Path);
        return f.open(QIODevice::WriteOnly) && f.resize(TBinaryDB::MaxPendingFileSize + 1);
    }
    }
    return false;
}
} // namespace

// Whatever stands at the pending file's name that is no regular file of this user of a sane size
// (a link to a private file, to /dev/zero or to nothing, a named pipe, a folder, a file too large
// for a table text) is neither followed, waited for nor read, by a reading opening or by one for
// writing: the opening goes on without it, says so, and leaves it as it is.
TEST(BinaryDB, APendingFileIsReadOnlyAsARegularFileOfThisUser)
{
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("geheim.txt"));
    WriteFile(secret, "GEHEIME TABELLE");
    const struct {
        const char *what;
        TPut kind;
    } cases[] = {{"link to a private file", TPut::LinkToPrivate}, {"link to /dev/zero", TPut::LinkToZero},
                 {"dangling link", TPut::DanglingLink},          {"named pipe", TPut::Pipe},
                 {"folder", TPut::Folder},                       {"file too large", TPut::LargeFile}};
    // A read that waits for a pipe's writer ends the test program: it fails rather than hangs.
    ::alarm(60);
    for (const auto &c : cases)
        for (const bool readOnly : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (readOnly ? ", reading" : ", writing"));
            QTemporaryDir folder;
            const QString name = folder.filePath(QStringLiteral("a.qlmap"));
            const QString pending = TBinaryDB::GetDataTempFileForBinary(name);
            WriteFile(name, Header(255, 0));
            ASSERT_TRUE(put(pending, c.kind, secret));
            const QStringList before = qlmtest::FolderState(folder.path());
            Messages msgs;
            TBinaryDB db(name, readOnly, false);
            ASSERT_TRUE(db.OpenDBStream());
            EXPECT_TRUE(db.myDBStream.isEmpty());
            db.CloseFile();
            EXPECT_EQ(qlmtest::FolderState(folder.path()), before);
            ASSERT_EQ(msgs.shown.size(), 1);
            EXPECT_TRUE(msgs.shown[0].contains(QStringLiteral("wurde nicht gelesen"))) << qPrintable(msgs.shown[0]);
        }
    ::alarm(0);
    EXPECT_EQ(ReadAll(secret), QByteArray("GEHEIME TABELLE"));
}

// The pending file a writer made is read back through its descriptor at closing, whatever its
// name holds by then: a colleague who renames it away and puts a named pipe, a link to /dev/zero
// or to a private file in its place changes neither what the container gets nor that file, and
// the removal after closing leaves what she put there.
TEST(BinaryDB, ClosingReadsThePendingFileItWroteWhateverItsNameHoldsByThen)
{
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("geheim.txt"));
    WriteFile(secret, "GEHEIME TABELLE");
    ::alarm(60);
    for (const TPut kind : {TPut::Pipe, TPut::LinkToZero, TPut::LinkToPrivate}) {
        SCOPED_TRACE(int(kind));
        QTemporaryDir folder;
        const QString name = folder.filePath(QStringLiteral("a.qlmap"));
        const QString pending = TBinaryDB::GetDataTempFileForBinary(name);
        TBinaryDB db(name, false, false);
        ASSERT_TRUE(db.OpenDBStream());
        QByteArray blob = Payload(3000);
        qint64 start = -1, size = 0;
        ASSERT_TRUE(db.AddFileStreamToStream(blob, start, size, QString()));
        db.WritePendingFile(pending, "DIE NEUE TABELLE");
        EXPECT_EQ(qlmtest::ModeOf(pending), 0600u);
        ASSERT_EQ(::rename(QFile::encodeName(pending).constData(), QFile::encodeName(pending + QStringLiteral(".weg")).constData()), 0);
        ASSERT_TRUE(put(pending, kind, secret));
        ASSERT_TRUE(db.WritePendingAndClose(pending, false));
        db.RemovePendingFile(pending);
        const QByteArray file = ReadAll(name);
        EXPECT_EQ(Le64(file, 208), 16);
        EXPECT_EQ(file.right(16), QByteArray("DIE NEUE TABELLE"));
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(pending).constData(), &st), 0);
        EXPECT_EQ(kind == TPut::Pipe, S_ISFIFO(st.st_mode));
        EXPECT_EQ(kind != TPut::Pipe, S_ISLNK(st.st_mode));
    }
    ::alarm(0);
    EXPECT_EQ(ReadAll(secret), QByteArray("GEHEIME TABELLE"));
}
