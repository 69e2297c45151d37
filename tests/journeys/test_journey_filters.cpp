// Journeys of the view: a category renamed through the category list reaches every address that
// carries it, the category filter shows only those addresses, and their marks go to a marks file.
#include "adr_session.h"
#include "journey_support.h"

#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTest>

namespace {

// The IDs of the addresses whose category list holds Category.
QSet<QString> IdsWithCategory(const QList<journey::Address> &List, const QString &Category)
{
    QSet<QString> ids;
    for (const journey::Address &a : List) {
        const QStringList cats = a.value(QStringLiteral("Kategorie")).split(QLatin1Char('+'));
        for (const QString &c : cats)
            if (c.trimmed() == Category)
                ids.insert(a.value(QStringLiteral("ID")));
    }
    return ids;
}

QListWidgetItem *ItemNamed(QListWidget *List, const QString &Text)
{
    const auto hits = List->findItems(Text, Qt::MatchExactly);
    return hits.isEmpty() ? nullptr : hits.first();
}

} // namespace

TEST_F(Journey, RenamedCategoryFilteredMarkedAndSaved)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    const QSet<QString> kunden = IdsWithCategory(journey::ReadAddresses(file), QStringLiteral("Kunden"));
    ASSERT_GE(kunden.size(), 2) << "the sample file needs customers for this journey";
    StartProgram({file});

    // "Kategorien...": select "Kunden", "Editieren", type the new name, carry it into the addresses.
    OnModal([](QWidget *m) {
        auto *list = m->findChild<QListWidget *>();
        ASSERT_NE(list, nullptr) << "expected the category list, got " << qPrintable(m->windowTitle());
        QListWidgetItem *item = ItemNamed(list, QStringLiteral("Kunden"));
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
        journey::PressButton(m, QStringLiteral("Editieren"));
        ASSERT_NE(ItemNamed(list, QStringLiteral("Stammkunden")), nullptr);
        journey::PressButton(m, QStringLiteral("OK"));
    });
    OnModal([](QWidget *m) {
        auto *edit = m->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr) << "expected the text input, got " << qPrintable(m->windowTitle());
        journey::Retype(edit, QStringLiteral("Stammkunden"));
        journey::PressButton(m, QStringLiteral("OK"));
    });
    AnswerMessage(QStringLiteral("Ja"), QStringLiteral("Sollen alle bereits existierenden Einträge"));
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("Änderung(en) durchgeführt"));
    Menu(QStringLiteral("Kategorien"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());

    // "Kategorien filtern": a Shift+click chooses exactly the one category.
    OnModal([](QWidget *m) {
        auto *list = m->findChild<QListWidget *>(QStringLiteral("clbKat"));
        if (!list)
            list = m->findChild<QListWidget *>();
        ASSERT_NE(list, nullptr) << "expected the category choice, got " << qPrintable(m->windowTitle());
        QListWidgetItem *item = ItemNamed(list, QStringLiteral("Stammkunden"));
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, list->visualItemRect(item).center());
        journey::PressButton(m, QStringLiteral("OK"));
    });
    Menu(QStringLiteral("Kategorienfilternauswhlen1"));
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    ASSERT_TRUE(WaitUntil([&] { return Session().ViewList.Count() == kunden.size(); }))
        << Session().ViewList.Count() << " shown, " << kunden.size() << " expected";

    // "Alle markieren" marks every shown address; the marks go to a marks file.
    const QString marks = Path(QStringLiteral("Kunden.MAK"));
    Menu(QStringLiteral("AlleMarkieren1"));
    ASSERT_TRUE(WaitUntil([&] {
        return Window()->GetStatusPanel(1)->text() == QString::number(kunden.size()) + QStringLiteral(" ma");
    })) << qPrintable(Window()->GetStatusPanel(1)->text());
    AnswerFileDialog(marks);
    Menu(QStringLiteral("Speichern1"));
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && QFile::exists(marks); })) << qPrintable(ModalLog());

    // Ctrl+S, then end; nothing is asked.
    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([] { return !Session().AdrFileModified; })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    // On disk, read afresh: every former customer carries the new name, none the old one, and
    // the marks file names exactly them.
    const QList<journey::Address> after = journey::ReadAddresses(file);
    EXPECT_EQ(IdsWithCategory(after, QStringLiteral("Stammkunden")), kunden);
    EXPECT_TRUE(IdsWithCategory(after, QStringLiteral("Kunden")).isEmpty());
    QFile f(marks);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QSet<QString> marked;
    // A text file of the program: UTF-8, led by a byte order mark.
    for (const QString &line : QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            marked.insert(line.trimmed());
    EXPECT_EQ(marked, kunden);
}
