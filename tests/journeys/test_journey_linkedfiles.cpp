// Journeys of linked files: a document linked on the documents page reaches the saved file.
#include "adr_session.h"
#include "journey_support.h"

#include <QFile>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>

TEST_F(Journey, DocumentLinkedOnTheDocumentsPageIsInTheSavedFile)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    const QString doc = Path(QStringLiteral("Angebot Müller.txt"));
    {
        QFile f(doc);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Angebot");
    }
    Tfrm_Main *w = StartProgram({file});
    ASSERT_GE(Session().CurrentAdrIndex, 0);
    const int id = Session().AdrList.Items(Session().CurrentAdrIndex)->ID;

    // The page "Dokumente" of the detail notebook.
    auto *tabs = w->Control<QTabBar>(QStringLiteral("TabSet1"));
    auto *pages = w->Control<QStackedWidget>(QStringLiteral("TabN1"));
    ASSERT_TRUE(tabs && pages);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_TRUE(WaitUntil([&] { return pages->currentWidget()->objectName() == QLatin1String("pgDokumente"); }));

    // The add button offers its folders; "Dokumente" opens the dialog, which the user answers.
    Click(QStringLiteral("bnAddDoc"));
    QMenu *menu = w->PopupMenu(QStringLiteral("popAddFile"));
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
    QAction *own = w->Action(QStringLiteral("mnu_OwnFiles"));
    ASSERT_NE(own, nullptr);
    AnswerFileDialog(doc);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(own).center());
    auto *grid = w->Control<QTableWidget>(QStringLiteral("sgFiles"));
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && grid->item(0, 0) && grid->item(0, 0)->text() == u"Angebot Müller.txt"; }))
        << qPrintable(ModalLog());
    EXPECT_EQ(grid->item(0, 1)->text(), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));

    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([] { return !Session().AdrFileModified; })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    // A fresh process finds the link, path and date, in the address.
    const journey::Address a = journey::FindAddress(journey::ReadAddresses(file), QStringLiteral("ID"), QString::number(id));
    ASSERT_FALSE(a.isEmpty());
    EXPECT_EQ(a.value(QStringLiteral("DocFiles")),
              doc + QChar(3) + QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
}
