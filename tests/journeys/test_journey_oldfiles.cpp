// Journeys with files as other machines leave them: an old address file from a Windows drive whose
// name is in capitals, and an address accepted in the address window without touching its tables.
#include "adr_session.h"
#include "journey_support.h"

#include <QApplication>
#include <QFile>

TEST_F(Journey, OldFileWithCapitalExtensionOpensAndIsSavedInTheNewFormat)
{
    const QString old = Path(QStringLiteral("ADRESSEN.QVB"));
    const journey::ToolResult gen = journey::RunQlmTool({QStringLiteral("gen"), QStringLiteral("3"), old});
    ASSERT_EQ(gen.ExitCode, 0) << qPrintable(gen.Err);
    const QList<journey::Address> before = journey::ReadAddresses(old);
    ASSERT_EQ(before.size(), 3);

    // The old file is read as such: the program says it will be converted when saved.
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("wird beim Speichern in das neue Dateiformat der Version 10 konvertiert"));
    StartProgram({old});
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    const QString converted = Path(QStringLiteral("ADRESSEN.qlmap"));
    EXPECT_EQ(Session().CurrentFileName, converted);

    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(converted) && !Session().AdrFileModified; })) << qPrintable(ModalLog());
    const QList<journey::Address> after = journey::ReadAddresses(converted);
    ASSERT_EQ(after.size(), before.size());
    for (const journey::Address &a : before)
        EXPECT_EQ(journey::FindAddress(after, QStringLiteral("ID"), a.value(QStringLiteral("ID"))), a);
}

TEST_F(Journey, AcceptedAddressKeepsItsEmptyTablesEmpty)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    StartProgram({file});
    const QString name = ChangeCityOfCurrentAddress(QStringLiteral("Wilhelmshaven"));
    ASSERT_FALSE(name.isEmpty()) << qPrintable(ModalLog());
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([] { return !Session().AdrFileModified; })) << qPrintable(ModalLog());

    const journey::Address saved = journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("Name"), name);
    EXPECT_EQ(saved.value(QStringLiteral("Ort")), QStringLiteral("Wilhelmshaven"));
    for (const char *table : {"Tabelle1", "Tabelle2", "Tabelle3"})
        EXPECT_FALSE(saved.contains(QString::fromLatin1(table))) << table << ": " << qPrintable(saved.value(QString::fromLatin1(table)));
}
