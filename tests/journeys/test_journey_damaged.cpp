// Journey with files that cannot be whole: a protected file with one flipped bit in its addresses
// and a small file whose addresses would inflate beyond any address file, both opened through
// "Datei" > "Öffnen". The program says in German that the file is damaged, opens nothing and
// writes nothing; the intact file opens afterwards as before.
#include "adr_session.h"
#include "autobackup.h"
#include "frm_restore.h"
#include "test_support.h"
#include "journey_support.h"
#include "journey_restore.h"

#include "tw_binarydb.h"
#include "tw_inifile.h"
#include "tw_settings.h"

#include <QApplication>
#include <QComboBox>
#include <QRadioButton>
#include <QTableWidget>
#include <QDate>
#include <QDir>
#include <QFileInfo>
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

// A damaged file chosen in "Öffnen" while another file is open: the message leads to ways back
// that exist - the ".BAK" as it is spelled on disk, and the restore command only once the file has
// a copy it lists -, the open file stays open with its addresses, and the damaged file does not
// become the file of the next start.
TEST_F(Journey, AFailedOpenKeepsTheOpenFileAndIsNotTheNextStartFile)
{
    const QString good = Path(QStringLiteral("Kunden.qlmap"));
    const QString damaged = Path(QStringLiteral("Defekt.qlmap"));
    const QString bak = Path(QStringLiteral("Defekt.BAK"));
    // The ".BAK" is a byte copy of an address file.
    for (const auto &[file, n] : {std::pair{good, 6}, std::pair{damaged, 4}}) {
        const journey::ToolResult gen = journey::RunQlmTool({QStringLiteral("gen"), QString::number(n), file});
        ASSERT_EQ(gen.ExitCode, 0) << qPrintable(gen.Err);
    }
    ASSERT_TRUE(QFile::copy(damaged, bak));
    WriteBytes(damaged, ReadBytes(bak).left(300));

    StartProgram({good});
    ASSERT_EQ(Session().CurrentFileName, good) << qPrintable(ModalLog());
    const auto openDamaged = [&] {
        AnswerFileDialog(damaged);
        AnswerMessage(QStringLiteral("OK"), QStringLiteral("ist beschädigt und kann nicht geöffnet werden"));
        Menu(QStringLiteral("mnu_open"));
        EXPECT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); }, 30000)) << qPrintable(ModalLog());
        // Without the break chances the message dialog puts into long names.
        return QString(Modals().back().Text).remove(QChar(0x200B));
    };
    // No automatic copy of the file yet: "Datei Wiederherstellen..." would find none.
    QString told = openDamaged();
    EXPECT_FALSE(told.contains(QStringLiteral("Datei Wiederherstellen..."))) << qPrintable(told);
    EXPECT_TRUE(told.contains(QStringLiteral("Die Fassung vor dem letzten Speichern liegt neben der Datei als"))) << qPrintable(told);
    EXPECT_TRUE(told.contains(bak)) << qPrintable(told);
    // Once the backup folder holds a copy of it (yesterday's), the command is named.
    const QString copy = QDir::cleanPath(AutoBackupFolder()) + QLatin1Char('/') +
                         GermanWeekdayName(QDate::currentDate().addDays(-1)) + QStringLiteral("/Defekt.qlmap");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
    ASSERT_TRUE(QFile::copy(bak, copy));
    told = openDamaged();
    EXPECT_TRUE(told.contains(QStringLiteral("Befehl \"Datei Wiederherstellen...\""))) << qPrintable(told);
    EXPECT_TRUE(told.contains(bak)) << qPrintable(told);
    EXPECT_FALSE(told.contains(QStringLiteral("Sicherungskopien\""))) << qPrintable(told);
    // The command the message names proposes the damaged file, not the open one, and lists its
    // copies at once.
    journey::RestoreShown shown;
    OnModal([&](QWidget *m) {
        shown = journey::RestoreDialogShows(m);
        journey::PressButton(m, QStringLiteral("Dialog schließen"));
    });
    Menu(QStringLiteral("mnu_AutoRestore"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_EQ(shown.Name, damaged);
    EXPECT_TRUE(shown.Other);
    EXPECT_TRUE(shown.Listed.contains(copy)) << qPrintable(shown.Listed.join(QLatin1Char('\n')));
    EXPECT_TRUE(shown.Listed.contains(bak)) << qPrintable(shown.Listed.join(QLatin1Char('\n')));
    EXPECT_EQ(Session().CurrentFileName, good);
    EXPECT_EQ(Session().ViewList.Count(), 6);
    EXPECT_FALSE(Session().FileReadOnly);
    EXPECT_TRUE(EndProgram()) << qPrintable(ModalLog());

    EXPECT_EQ(TIniFile(IniFileName).ReadString(QStringLiteral("Start"), QStringLiteral("Lastfilename"), QString()), good);
    // The ".BAK" the message names opens as an address file.
    EXPECT_EQ(journey::ReadAddresses(bak).size(), 4);
    EXPECT_EQ(journey::ReadAddresses(good).size(), 6);
}
