// The quick way of giving a copy the file's password: the copy keeps its compressed address
// stream, which gets a new key, and its table, with that key, is enciphered with the password.
// Each kind of copy is read back as the program reads it - with the password the same addresses,
// without it nothing - and the written file, and the work file before its rename, are searched
// for what would open it without the password. A copy in a form the quick way does not read is
// written anew from its addresses.
#include "password_copies.h"
#include "test_save_support.h"
#include "tw_binarydb.h"
#include "tw_table.h"
#include "tw_tablefile.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QtEndian>

#include <mutex>

#include <sys/stat.h>

using namespace sessiontest;

namespace {

const QString StreamField = QStringLiteral("QLMQVBFILE");
const QString NewPassword = QStringLiteral("Sesam-Schlüssel");

// A copy's container, opened as the program opens one, never asking for a password.
std::unique_ptr<TCSVTableFile> OpenContainer(const QString &Copy, const QString &Password)
{
    auto tf = std::make_unique<TCSVTableFile>(QString(), true, QStringLiteral(".qlmap"), false);
    tf->NeverAsk = true;
    tf->ShowReadOnlyMessage = false;
    tf->IsBinary = true;
    if (!tf->LoadFromFile(Copy, Password))
        return nullptr;
    return tf;
}

// The address stream as stored (compressed, as a reader takes it after its key) and its key.
QByteArray StoredStream(const QString &Copy, const QString &Password, QString *Key = nullptr)
{
    const auto tf = OpenContainer(Copy, Password);
    if (!tf)
        return {};
    TPFileInfo e;
    e.SetPFileInfo(tf->TheTableList.first()->gfc(StreamField, 0));
    QByteArray blob;
    if (!tf->BinaryDB->ReadStoredBlob(blob, e.start, e.size, e.md5))
        return {};
    if (Key)
        *Key = e.md5;
    return blob;
}

// The stored files of the second record (pictures, documents) as stored, each as a reader takes it.
QList<QByteArray> StoredFiles(const QString &Copy, const QString &Password)
{
    QList<QByteArray> out;
    const auto tf = OpenContainer(Copy, Password);
    if (!tf)
        return out;
    for (const QString &entry : tf->TheTableList.first()->gfc(StreamField, 1).split(QChar(0x0002), Qt::SkipEmptyParts)) {
        TPFileInfo e;
        e.SetPFileInfo(entry);
        QByteArray blob;
        if (tf->BinaryDB->ReadStoredBlob(blob, e.start, e.size, e.md5))
            out << blob;
    }
    return out;
}

TContainerRead ReadCopy(const QString &Copy, const QString &Password, QByteArray &Stream)
{
    return ReadAdrCopyBytes(Copy, Password, Stream);
}

bool Refused(TContainerRead R) { return R == TContainerRead::PasswordCancelled || R == TContainerRead::WrongPassword; }

// What would open the copy without the password: the table text, the stream as stored in the
// clear (a window of it is enough), the stream's key. Empty when none of it is in Bytes.
QString ClearPartIn(const QByteArray &Bytes, const QByteArray &ClearStream, const QString &Key)
{
    if (Bytes.contains(StreamField.toLatin1()) || Bytes.contains("FileTable"))
        return QStringLiteral("table text");
    if (ClearStream.size() >= 80 && Bytes.contains(ClearStream.mid(16, 64)))
        return QStringLiteral("stream");
    if (!Key.isEmpty() && (Bytes.contains(Key.toLatin1()) || Bytes.contains(Key.toUtf8().toHex())))
        return QStringLiteral("stream key");
    if (Bytes.size() > TBinaryDB::HeaderSize + 16) {
        const qint64 pos = qFromLittleEndian<qint64>(Bytes.constData() + TBinaryDB::IndexPosOffset);
        if (pos > 0 && pos < Bytes.size() && Bytes.mid(pos, 2) == QByteArray("\x78\xDA", 2))
            return QStringLiteral("compressed table");
    }
    return {};
}

// The table text stored unpacked, as older versions wrote it: a copy the quick way does not read,
// written anew from its addresses.
void UnpackTable(const QString &Copy)
{
    auto tf = std::make_unique<TCSVTableFile>(QString(), false, QStringLiteral(".qlmap"), false);
    tf->DBBinaryDelayOnNet = false;
    ASSERT_TRUE(tf->LoadFromFile(Copy, QString()));
    tf->BinaryDB->DelayOnNet = false;
    ASSERT_TRUE(tf->SaveToFile(Copy, false, csvUncompressed));
    tf->CloseBinaryFile();
}

enum class TKind { Plain, FormerPassword, StoredFiles, DamagedStream, OlderKind };

struct TCase {
    const char *Name;
    TKind Kind;
    bool Quick; // given the password without being built anew
};

class CopyCipherTest : public SessionTest, public ::testing::WithParamInterface<TCase> {
protected:
    // Two files stored in the container beside the addresses, in a second record of its table: a
    // picture (bytes that hardly compress) and a document.
    void StoreFiles(const QString &Copy)
    {
        QByteArray picture(6000, '\0');
        for (int i = 0; i < picture.size(); ++i)
            picture[i] = char((i * 7919 + (i >> 3) * 104729) & 0xFF);
        const QByteArray document = QStringLiteral("Vertrag mit Jörg Müller, Köln.\n").repeated(200).toUtf8();
        files = {{Path("Bild.png"), picture}, {Path("Vertrag.txt"), document}};
        auto tf = std::make_unique<TCSVTableFile>(QString(), false, QStringLiteral(".qlmap"), false);
        tf->DBBinaryDelayOnNet = false;
        ASSERT_TRUE(tf->LoadFromFile(Copy, QString()));
        tf->BinaryDB->DelayOnNet = false;
        TCSVTableList *t = tf->TheTableList.first();
        const int row = t->AddNewRecord();
        for (const auto &[name, bytes] : files) {
            WriteBytes(name, bytes);
            ASSERT_TRUE(tf->AddFileToLocalBinaryDB(t, StreamField, name, row));
        }
        ASSERT_TRUE(tf->SaveToFile(Copy, true, csvCompressed));
        tf->CloseBinaryFile();
    }

    // Some bytes in the middle of the stored stream turned over.
    static void DamageStream(const QString &Copy)
    {
        const auto tf = OpenContainer(Copy, QString());
        ASSERT_TRUE(tf);
        TPFileInfo e;
        e.SetPFileInfo(tf->TheTableList.first()->gfc(StreamField, 0));
        ASSERT_GT(e.size, 200);
        QByteArray bytes = ReadBytes(Copy);
        for (qint64 i = e.start + e.size / 2; i < e.start + e.size / 2 + 8; ++i)
            bytes[i] = char(~bytes[i]);
        WriteBytes(Copy, bytes);
    }

    QList<QPair<QString, QByteArray>> files;
};

} // namespace

TEST_P(CopyCipherTest, TheCopyOpensWithThePasswordAloneAndKeepsWhatItHolds)
{
    const TCase c = GetParam();
    const QString former = c.Kind == TKind::FormerPassword ? QStringLiteral("Älter-ß") : QString();
    MakeFile(QStringLiteral("A.qlmap"), 40, former);
    ASSERT_TRUE(QDir().mkpath(Path("Kopien")));
    const QString copy = Path("Kopien/A.qlmap");
    ASSERT_TRUE(QFile::rename(Path("A.qlmap"), copy));
    if (c.Kind == TKind::StoredFiles)
        StoreFiles(copy);
    if (c.Kind == TKind::DamagedStream)
        DamageStream(copy);
    if (c.Kind == TKind::OlderKind)
        UnpackTable(copy);
    ASSERT_EQ(::chmod(QFile::encodeName(copy).constData(), 0640), 0);
    const QDateTime date(QDate(2026, 5, 4), QTime(18, 0));
    {
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(date, QFileDevice::FileModificationTime));
    }
    QByteArray stream;
    const TContainerRead before = ReadCopy(copy, former, stream);
    ASSERT_EQ(before, c.Kind == TKind::DamagedStream ? TContainerRead::Damaged : TContainerRead::Ok);
    const QByteArray clearStream = StoredStream(copy, former);
    ASSERT_FALSE(clearStream.isEmpty());
    const QList<QByteArray> clearFiles = StoredFiles(copy, former);
    ASSERT_EQ(clearFiles.size(), c.Kind == TKind::StoredFiles ? 2 : 0);

    // What the work file holds just before its rename, and which steps the write took.
    std::mutex mutex;
    QStringList steps, leaks;
    int worksSeen = 0;
    SetSaveFaultHook([&](const char *Step) {
        const std::lock_guard<std::mutex> lock(mutex);
        steps << QString::fromLatin1(Step);
        if (QByteArray(Step) != "rename")
            return;
        QDirIterator it(Path("Kopien"), {QStringLiteral("*.work*")}, QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            const QString work = it.next();
            ++worksSeen;
            if ((QFileInfo(work).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)) != 0)
                leaks << work + QStringLiteral(": readable by others");
            const QString part = ClearPartIn(ReadBytes(work), clearStream, QString());
            if (!part.isEmpty())
                leaks << work + QStringLiteral(": ") + part;
        }
    });
    const QStringList formers = former.isEmpty() ? QStringList() : QStringList{former};
    const TCopyProtection done = ProtectCopiesWithPassword({copy}, NewPassword, formers, QString(), {});
    SetSaveFaultHook({});

    EXPECT_EQ(done.Rewritten, QStringList{copy});
    EXPECT_GT(worksSeen, 0);
    EXPECT_TRUE(leaks.isEmpty()) << leaks.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(steps.contains(QStringLiteral("rename")));
    // The whole rewrite compresses the stream anew; the quick way never does.
    EXPECT_EQ(!steps.contains(QStringLiteral("stream")), c.Quick) << steps.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(QDir(Path("Kopien")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("A.qlmap")});
    EXPECT_EQ(QFileInfo(copy).lastModified(), date);
    EXPECT_EQ(QFileInfo(copy).permissions(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                                 QFileDevice::WriteUser | QFileDevice::ReadGroup);

    // With the password: the same addresses (a damaged stream as damaged as it was); without it,
    // or with the former one, nothing.
    QByteArray back;
    EXPECT_EQ(ReadCopy(copy, NewPassword, back), before);
    EXPECT_EQ(back, stream);
    EXPECT_TRUE(Refused(ReadCopy(copy, QString(), back)));
    if (!former.isEmpty()) {
        EXPECT_TRUE(Refused(ReadCopy(copy, former, back)));
    }
    QString key;
    const QByteArray storedNow = StoredStream(copy, NewPassword, &key);
    if (c.Quick) {
        EXPECT_EQ(storedNow, clearStream); // the very bytes, under a new key
    }
    EXPECT_FALSE(key.isEmpty());
    const QString part = ClearPartIn(ReadBytes(copy), clearStream, key);
    EXPECT_TRUE(part.isEmpty()) << part.toStdString();

    // Stored pictures and documents are there, under the password alone.
    if (c.Kind == TKind::StoredFiles) {
        const auto tf = OpenContainer(copy, NewPassword);
        ASSERT_TRUE(tf);
        for (const auto &[name, bytes] : files) {
            QByteArray got;
            EXPECT_TRUE(tf->GetFileStreamFromLocalBinaryDB(tf->TheTableList.first(), StreamField, name, 1, got)) << name.toStdString();
            EXPECT_EQ(got, bytes) << name.toStdString();
        }
        EXPECT_EQ(StoredFiles(copy, NewPassword), clearFiles);
        for (const QByteArray &stored : clearFiles)
            EXPECT_FALSE(ReadBytes(copy).contains(stored.mid(8, 64)));
        EXPECT_FALSE(OpenContainer(copy, QString()));
    }

    // Done once: the next round finds nothing to do and leaves the copy as it is.
    const QByteArray written = ReadBytes(copy);
    const TCopyProtection again = ProtectCopiesWithPassword({copy}, NewPassword, formers, QString(), {});
    EXPECT_TRUE(again.Empty());
    EXPECT_EQ(ReadBytes(copy), written);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CopyCipherTest,
                         ::testing::Values(TCase{"Plain", TKind::Plain, true},
                                           TCase{"FormerPassword", TKind::FormerPassword, true},
                                           TCase{"StoredFiles", TKind::StoredFiles, true},
                                           TCase{"DamagedStream", TKind::DamagedStream, true},
                                           TCase{"OlderKind", TKind::OlderKind, false}),
                         [](const ::testing::TestParamInfo<TCase> &Info) { return std::string(Info.param.Name); });

namespace {
class CopyCipherFaultTest : public SessionTest {};
} // namespace

// A write of the quick way that fails at any step leaves no work file, and the copy as it was
// (named as still readable: it may hold what is nowhere else), or, when only the sync of its
// folder failed, in place with the password.
TEST_F(CopyCipherFaultTest, AFailedStepLeavesNoReadableCopyAndNoWorkFile)
{
    for (const char *step : {"create", "flush", "chmod", "rename", "dirsync"}) {
        SCOPED_TRACE(step);
        QDir(Path("Kopien")).removeRecursively();
        MakeFile(QStringLiteral("A.qlmap"), 20);
        ASSERT_TRUE(QDir().mkpath(Path("Kopien")));
        const QString copy = Path("Kopien/A.qlmap");
        ASSERT_TRUE(QFile::rename(Path("A.qlmap"), copy));
        QByteArray stream;
        ASSERT_EQ(ReadCopy(copy, QString(), stream), TContainerRead::Ok);
        const QString folder = Path("Kopien");
        SetWorkFileFaultHook([folder, step](const char *Step, const QString &Name) {
            if (QByteArray(Step) == step && Name.startsWith(folder))
                throw EOSError(ENOSPC, QStringLiteral("Schreiben: ") + Name);
        });
        const TCopyProtection done = ProtectCopiesWithPassword({copy}, NewPassword, {}, QString(), {});
        SetWorkFileFaultHook({});
        QByteArray back;
        if (QByteArray(step) == "dirsync") {
            EXPECT_EQ(done.Unconfirmed, QStringList{copy});
            EXPECT_EQ(ReadCopy(copy, NewPassword, back), TContainerRead::Ok);
            EXPECT_EQ(back, stream);
            EXPECT_TRUE(Refused(ReadCopy(copy, QString(), back)));
        } else {
            EXPECT_EQ(done.Left, QStringList{copy});
            EXPECT_EQ(ReadCopy(copy, QString(), back), TContainerRead::Ok);
            EXPECT_EQ(back, stream);
        }
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty() || left == QStringList{QStringLiteral("A.qlmap")}) << left.join(QLatin1Char(' ')).toStdString();
    }
}

// A copy written anew from its addresses is read through the one descriptor that found it the
// user's own regular file, and only that file is replaced: a link at its name is never read
// through, and another file put at its name since (a member of a shared backup folder swaps it
// before the rename) is left as it stands, never overwritten with what was read.
TEST_F(CopyCipherFaultTest, AWholeRewriteReplacesOnlyTheFileItReadNeverWhatStandsAtItsNameSince)
{
    const QString folder = Path("Kopien");
    const QString copy = folder + QStringLiteral("/A.qlmap");
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link at the copy's name" : "another file put at the copy's name before the rename");
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        MakeFile(QStringLiteral("A.qlmap"), 20);
        ASSERT_TRUE(QFile::rename(Path("A.qlmap"), copy));
        UnpackTable(copy);
        // The user's private file, plain, and another file of his of the same kind.
        MakeFile(QStringLiteral("privat.qlmap"), 7);
        const QByteArray privat = ReadBytes(Path("privat.qlmap"));
        const QByteArray copyBytes = ReadBytes(copy);
        const QString away = folder + QStringLiteral("/A.weg");
        if (link) {
            ASSERT_TRUE(QFile::rename(copy, away));
            ASSERT_TRUE(QFile::link(Path("privat.qlmap"), copy));
        } else {
            SetSaveFaultHook([&](const char *Step) {
                if (QByteArray(Step) != "rename" || QFileInfo::exists(away))
                    return;
                ASSERT_TRUE(QFile::rename(copy, away));
                ASSERT_TRUE(QFile::copy(Path("privat.qlmap"), copy));
            });
        }
        const TCopyProtection done = ProtectCopiesWithPassword({copy}, NewPassword, {}, QString(), {});
        SetSaveFaultHook({});

        EXPECT_TRUE(done.Rewritten.isEmpty());
        EXPECT_EQ(ReadBytes(away), copyBytes);
        EXPECT_EQ(ReadBytes(Path("privat.qlmap")), privat);
        if (link)
            EXPECT_EQ(QFileInfo(copy).symLinkTarget(), Path("privat.qlmap"));
        else
            EXPECT_EQ(ReadBytes(copy), privat);
        // No work file stays behind.
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        EXPECT_EQ(left, (QStringList{QStringLiteral("A.qlmap"), QStringLiteral("A.weg")})) << left.join(QLatin1Char(' ')).toStdString();
        QFile::remove(Path("privat.qlmap"));
    }
}
