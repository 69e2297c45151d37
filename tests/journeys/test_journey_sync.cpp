// Journey of a synchronisation: the program opens one address file, the user synchronises it with
// an older ".qvb" file through the wizard (menu, file dialog, "Weiter >>", "Start"), saves, and a
// fresh process finds the same addresses in both files.
#include "journey_support.h"

#include "frm_abgleich.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QDateTime>
#include <QFileInfo>

namespace {

// An older text file with its own, shorter field order.
QByteArray otherFile()
{
    const QChar s(0x0001);
    const QStringList lines = {
        QStringLiteral("@tw-VER@") + s + "QLM21" + s + "100" + s + "90" + s + "Win32" + s + "2" + s,
        QStringLiteral("ID") + s + "Ort" + s + "Vorname" + s + "Name" + s + "CreateTime" + s + "LastTime",
        QStringLiteral("-@Mode:Datensatz"),
        QStringLiteral("501") + s + "Görlitz" + s + "Änne" + s + "Zwiebelmann" + s + "20250101120000" + s + "20250101120000",
        QStringLiteral("502") + s + "Passau" + s + "Björn" + s + "Quast" + s + "20250202120000" + s + "20250301120000",
    };
    return lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

} // namespace

TEST_F(Journey, SynchronisingWithAnOlderFileBringsBothToOneState)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    const QString other = Path(QStringLiteral("Alt.qvb"));
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(otherFile());
    }
    const QList<journey::Address> before = journey::ReadAddresses(file);
    ASSERT_FALSE(before.isEmpty());
    StartProgram({file});

    int newShown = -1, keptShown = -1;
    OnModal([&](QWidget *m) {
        auto *w = qobject_cast<Tf_Abgleich *>(m);
        ASSERT_NE(w, nullptr) << "expected the synchronisation wizard, shown: " << qPrintable(m->windowTitle());
        journey::PressButton(w, QStringLiteral("...")); // the file dialog
        ASSERT_EQ(w->edFile->text(), other);
        journey::PressButton(w, QStringLiteral("Weiter >>"));
        newShown = w->clbNew->count();
        keptShown = w->ClbDelete->count();
        journey::PressButton(w, QStringLiteral("Weiter >>"));
        journey::PressButton(w, QStringLiteral("Weiter >>"));
        journey::PressButton(w, QStringLiteral("Start"));
    });
    AnswerFileDialog(other, 2);
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("wurde auf den gleichen Stand wie die aktuell geladene Datei gebracht!"));
    Menu(QStringLiteral("mnu_Abgleich"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_EQ(newShown, 2);
    EXPECT_EQ(keptShown, int(before.size()));

    const QDateTime unsaved = QFileInfo(file).lastModified();
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(file).lastModified() != unsaved; })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    // Both files, read by a fresh process: the open file gained the two, the older file holds
    // every address of the open file in its own fields.
    const QList<journey::Address> open = journey::ReadAddresses(file);
    const QList<journey::Address> old = journey::ReadAddresses(other);
    EXPECT_EQ(open.size(), before.size() + 2);
    EXPECT_EQ(old.size(), open.size());
    const journey::Address anne = journey::FindAddress(open, QStringLiteral("Name"), QStringLiteral("Zwiebelmann"));
    EXPECT_EQ(anne.value(QStringLiteral("Vorname")), QStringLiteral("Änne"));
    EXPECT_EQ(anne.value(QStringLiteral("Ort")), QStringLiteral("Görlitz"));
    EXPECT_EQ(journey::FindAddress(old, QStringLiteral("Name"), before[0].value(QStringLiteral("Name")))
                  .value(QStringLiteral("Ort")),
              before[0].value(QStringLiteral("Ort")));
    EXPECT_EQ(journey::FindAddress(old, QStringLiteral("Name"), QStringLiteral("Quast")).value(QStringLiteral("Ort")),
              QStringLiteral("Passau"));
    const journey::ToolResult check = journey::RunQlmTool({QStringLiteral("check"), other});
    EXPECT_EQ(check.ExitCode, 0) << qPrintable(check.Out + check.Err);
    EXPECT_FALSE(check.Out.contains(QStringLiteral("WARNUNG"))) << qPrintable(check.Out);
}
