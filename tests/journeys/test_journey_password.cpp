// Journeys with passwords: a protected file saved under another name and opened again, and an old
// protected ".qvb" that asks for its password.
#include "adr_session.h"
#include "journey_support.h"

#include "adr_lists.h"
#include "session_hooks.h"

#include <QComboBox>
#include <QLineEdit>
#include <QApplication>
#include <QFile>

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

    // Opened again with a wrong password: a German refusal that offers to try again, nothing
    // open, no crash.
    AnswerFileDialog(copy);
    AnswerPassword(QStringLiteral("falsch"));
    AnswerMessage(QStringLiteral("Nein"), QStringLiteral("ein erforderliches Passwort wurde nicht oder falsch eingegeben"));
    Menu(QStringLiteral("mnu_open"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); }, 30000)) << qPrintable(ModalLog());
    EXPECT_TRUE(Session().CurrentFileName.isEmpty());

    // And with the right one it opens.
    AnswerFileDialog(copy);
    AnswerPassword(QStringLiteral("Sesam"));
    Menu(QStringLiteral("mnu_open"));
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && Session().CurrentFileName == copy; })) << qPrintable(ModalLog());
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
