// Journey with files that cannot be whole: a protected file with one flipped bit in its addresses
// and a small file whose addresses would inflate beyond any address file, both opened through
// "Datei" > "Öffnen". The program says in German that the file is damaged, opens nothing and
// writes nothing; the intact file opens afterwards as before.
#include "adr_session.h"
#include "test_support.h"
#include "journey_support.h"

#include "tw_binarydb.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QtEndian>

namespace {

using qlmtest::ReadBytes;
using qlmtest::WriteBytes;

// The files of Folder with their contents.
QMap<QString, QByteArray> FolderContents(const QString &Folder)
{
    QMap<QString, QByteArray> out;
    for (const QString &name : QDir(Folder).entryList(QDir::Files | QDir::Hidden))
        out.insert(name, ReadBytes(Folder + QLatin1Char('/') + name));
    return out;
}

} // namespace

TEST_F(Journey, DamagedAndOversizedFilesAreRefusedFromTheOpenCommand)
{
    const QString good = Path(QStringLiteral("Kunden.qlmap"));
    const QString flipped = Path(QStringLiteral("Kunden-Kopie.qlmap"));
    const QString bomb = Path(QStringLiteral("Riesig.qlmap"));
    const journey::ToolResult gen = journey::RunQlmTool({QStringLiteral("gen"), QStringLiteral("6"), good,
                                                         QStringLiteral("--password"), QStringLiteral("Sesam")});
    ASSERT_EQ(gen.ExitCode, 0) << qPrintable(gen.Err);
    // One bit flipped in the middle of the enciphered address stream, which has no check of its own.
    QByteArray bytes = ReadBytes(good);
    const qint64 tablePos = qFromLittleEndian<qint64>(bytes.constData() + TBinaryDB::IndexPosOffset);
    const qint64 at = (TBinaryDB::HeaderSize + tablePos) / 2;
    bytes[at] = char(bytes[at] ^ 0x08);
    WriteBytes(flipped, bytes);
    // 17 KB that inflate to 16 MiB of addresses.
    ASSERT_TRUE(QFile::copy(QDir::cleanPath(QStringLiteral(QLM_TEST_DATA_DIR "/../../fuzz/reproducers/container/stream_bomb_16M.qlmap")), bomb));

    StartProgram({});
    ASSERT_TRUE(Session().CurrentFileName.isEmpty());
    const QMap<QString, QByteArray> before = FolderContents(dir.path());

    for (const QString &file : {flipped, bomb}) {
        SCOPED_TRACE(file.toStdString());
        AnswerFileDialog(file);
        if (file == flipped)
            AnswerPassword(QStringLiteral("Sesam"));
        AnswerMessage(QStringLiteral("OK"), QStringLiteral("ist beschädigt und kann nicht geöffnet werden"));
        Menu(QStringLiteral("mnu_open"));
        ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); }, 30000))
            << qPrintable(ModalLog());
        EXPECT_TRUE(Session().CurrentFileName.isEmpty());
        EXPECT_EQ(Session().AdrList.Count(), 0);
        // Nothing written: no lock, no work file, no change of the file itself.
        EXPECT_EQ(FolderContents(dir.path()), before);
        // A fresh process refuses the file the same way.
        const journey::ToolResult check = journey::RunQlmTool({QStringLiteral("check"), file, QStringLiteral("--password"),
                                                               QStringLiteral("Sesam")});
        EXPECT_NE(check.ExitCode, 0);
        EXPECT_TRUE(check.Out.contains(QStringLiteral("ist beschädigt"))) << qPrintable(check.Out + check.Err);
    }

    // The intact file opens as before.
    AnswerFileDialog(good);
    AnswerPassword(QStringLiteral("Sesam"));
    Menu(QStringLiteral("mnu_open"));
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && Session().CurrentFileName == good; })) << qPrintable(ModalLog());
    EXPECT_EQ(Session().AdrList.Count(), 6);
    EXPECT_TRUE(EndProgram()) << qPrintable(ModalLog());
    EXPECT_EQ(journey::ReadAddresses(good, QStringLiteral("Sesam")).size(), 6);
}
