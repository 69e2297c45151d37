// Journeys with passwords: a protected file saved under another name and opened again, an old
// protected ".qvb" that asks for its password, and a password that reaches every copy the program
// made of the file.
#include "adr_session.h"
#include "journey_support.h"

#include "adr_lists.h"
#include "session_hooks.h"
#include "tw_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QFile>
#include <QTest>

namespace {

// Writes N generated addresses with a password through qlmtool (a fresh process).
void Generate(const QString &File, int N, const QString &Password)
{
    const journey::ToolResult r = journey::RunQlmTool({QStringLiteral("gen"), QString::number(N), File,
                                                       QStringLiteral("--password"), Password});
    ASSERT_EQ(r.ExitCode, 0) << qPrintable(r.Err);
}

} // namespace

TEST_F(Journey, ProtectedFileSavedUnderAnotherNameOpensOnlyWithItsPassword)
{
    const QString file = Path(QStringLiteral("Geheim.qlmap"));
    const QString copy = Path(QStringLiteral("Kopie.qlmap"));
    Generate(file, 5, QStringLiteral("Sesam"));

    AnswerPassword(QStringLiteral("Sesam"));
    StartProgram({file});
    ASSERT_EQ(Session().CurrentFileName, file) << qPrintable(ModalLog());

    AnswerFileDialog(copy);
    Menu(QStringLiteral("mnu_SaveAs"));
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && Session().CurrentFileName == copy; })) << qPrintable(ModalLog());

    // The copy keeps the password: readable with it, refused without it.
    EXPECT_EQ(journey::ReadAddresses(copy, QStringLiteral("Sesam")).size(), 5);
    EXPECT_NE(journey::RunQlmTool({QStringLiteral("dump"), copy, QStringLiteral("--password"), QStringLiteral("falsch")}).ExitCode, 0);

    // The first file opened with a wrong password: a German refusal that offers to try again, no crash,
    // and the file open until then stays open.
    AnswerFileDialog(file);
    AnswerPassword(QStringLiteral("falsch"));
    AnswerMessage(QStringLiteral("Nein"), QStringLiteral("ein erforderliches Passwort wurde nicht oder falsch eingegeben"));
    Menu(QStringLiteral("mnu_open"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); }, 30000)) << qPrintable(ModalLog());
    EXPECT_EQ(Session().CurrentFileName, copy);
    EXPECT_EQ(Session().ViewList.Count(), 5);

    // And with the right one it opens.
    AnswerFileDialog(file);
    AnswerPassword(QStringLiteral("Sesam"));
    Menu(QStringLiteral("mnu_open"));
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && Session().CurrentFileName == file; })) << qPrintable(ModalLog());
    EXPECT_TRUE(EndProgram()) << qPrintable(ModalLog());
}

TEST_F(Journey, OldProtectedTextFileAsksForItsPassword)
{
    const QString file = Path(QStringLiteral("Alt.qvb"));
    const QString converted = Path(QStringLiteral("Alt.qlmap"));
    Generate(file, 4, QStringLiteral("Uralt"));

    AnswerPassword(QStringLiteral("Uralt"));
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("in das neue Dateiformat der Version 10 konvertiert"));
    StartProgram({file});
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && Session().CurrentFileName == converted; })) << qPrintable(ModalLog());
    EXPECT_EQ(Modals().front().ClassName, QStringLiteral("TPasswordDlg"));
    EXPECT_EQ(Session().ViewList.Count(), 4);

    // Saved in the new format, the addresses keep the file's password.
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([] { return !Session().AdrFileModified; })) << qPrintable(ModalLog());
    EXPECT_EQ(journey::ReadAddresses(converted, QStringLiteral("Uralt")).size(), 4);
    EXPECT_NE(journey::RunQlmTool({QStringLiteral("dump"), converted}).ExitCode, 0);
    EXPECT_TRUE(EndProgram()) << qPrintable(ModalLog());
}

TEST_F(Journey, OldProtectedTextFileRefusesAWrongPassword)
{
    const QString file = Path(QStringLiteral("Alt.qvb"));
    Generate(file, 4, QStringLiteral("Uralt"));
    AnswerPassword(QStringLiteral("Neu"));
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("Falsches Passwort"));
    StartProgram({file});
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed(); })) << qPrintable(ModalLog());
    EXPECT_TRUE(Session().CurrentFileName.isEmpty());
    EXPECT_TRUE(EndProgram()) << qPrintable(ModalLog());
    // The refused file is untouched.
    EXPECT_EQ(journey::ReadAddresses(file, QStringLiteral("Uralt")).size(), 4);
}

// "Passwort festlegen oder ändern..." and a save: the ".BAK" beside the file and the automatic
// backups made before, which held every address in the clear, open in a fresh process only with
// the new password, and hold the addresses still.
TEST_F(Journey, ANewPasswordReachesEveryCopyOfTheFile)
{
    const QString file = Path(QStringLiteral("Meine Adressen.qlmap"));
    Generate(file, 6, QString());
    // Opening makes the day's copy; a first save without a password makes the ".BAK".
    StartProgram({file});
    ASSERT_EQ(Session().CurrentFileName, file) << qPrintable(ModalLog());
    ASSERT_FALSE(ChangeCityOfCurrentAddress(QStringLiteral("Görlitz")).isEmpty()) << qPrintable(ModalLog());
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([] { return !Session().AdrFileModified; })) << qPrintable(ModalLog());
    QStringList copies = {Path(QStringLiteral("Meine Adressen.BAK"))};
    for (QDirIterator it(SettingsDir, {QStringLiteral("*Meine Adressen*")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        copies << it.next();
    ASSERT_GE(copies.size(), 2) << qPrintable(copies.join(QLatin1Char('\n')));
    for (const QString &c : copies)
        ASSERT_EQ(journey::ReadAddresses(c).size(), 6) << qPrintable(c);

    ASSERT_TRUE(SetFilePassword(QStringLiteral("Sommer2025!"))) << qPrintable(ModalLog());
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("Mit dem Passwort neu gespeichert:"));
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !Session().AdrFileModified && !QApplication::activeModalWidget(); }))
        << qPrintable(ModalLog());
    // Without the break chances the message dialog puts into long names.
    const QString told = QString(Modals().back().Text).remove(QChar(0x200B));
    EXPECT_TRUE(EndProgram()) << qPrintable(ModalLog());

    for (const QString &c : copies) {
        SCOPED_TRACE(c.toStdString());
        EXPECT_TRUE(told.contains(c)) << qPrintable(told);
        EXPECT_NE(journey::RunQlmTool({QStringLiteral("dump"), c}).ExitCode, 0);
        EXPECT_EQ(journey::ReadAddresses(c, QStringLiteral("Sommer2025!")).size(), 6);
    }
    EXPECT_EQ(journey::ReadAddresses(file, QStringLiteral("Sommer2025!")).size(), 6);
}
