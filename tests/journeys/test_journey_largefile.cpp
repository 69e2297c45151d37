// A large address file with a password as its user meets it: opened, one address changed, the
// program ended with "Speichern". Its stream is large enough to be compressed in pieces on several
// threads; a fresh process must then find every address as it was, the change included.
#include "adr_session.h"
#include "journey_support.h"

TEST_F(Journey, ALargeProtectedFileClosedWithSaveKeepsEveryAddress)
{
    constexpr int count = 14000;
    const QString password = QStringLiteral("Sesam");
    const QString file = Path(QStringLiteral("Gross.qlmap"));
    const journey::ToolResult gen =
        journey::RunQlmTool({QStringLiteral("gen"), QString::number(count), file, QStringLiteral("--password"), password});
    ASSERT_EQ(gen.ExitCode, 0) << qPrintable(gen.Err);
    const QList<journey::Address> before = journey::ReadAddresses(file, password);
    ASSERT_EQ(before.size(), count);

    AnswerPassword(password);
    StartProgram({file});
    ASSERT_EQ(Session().CurrentFileName, file) << qPrintable(ModalLog());
    const QString name = ChangeCityOfCurrentAddress(QStringLiteral("Wilhelmshaven"));
    ASSERT_FALSE(name.isEmpty());
    OnModal([](QWidget *m) { journey::PressButton(m, QStringLiteral("&Speichern")); });
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    const QList<journey::Address> after = journey::ReadAddresses(file, password);
    ASSERT_EQ(after.size(), count);
    int changed = 0;
    for (qsizetype i = 0; i < after.size(); ++i) {
        if (after[i] == before[i])
            continue;
        ++changed;
        EXPECT_EQ(after[i].value(QStringLiteral("Name")), name);
        EXPECT_EQ(after[i].value(QStringLiteral("Ort")), QStringLiteral("Wilhelmshaven"));
        journey::Address rest = after[i], old = before[i];
        // The address window also writes its change time and the rows of its table fields.
        for (const char *field : {"Ort", "LastTime", "Tabelle1", "Tabelle2", "Tabelle3"}) {
            rest.remove(QString::fromLatin1(field));
            old.remove(QString::fromLatin1(field));
        }
        EXPECT_EQ(rest, old);
    }
    EXPECT_EQ(changed, 1);
}
