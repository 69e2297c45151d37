// Journeys of the address window's category field: a category typed over the shown one replaces
// it, the letters typed while the category dialog appears all arrive, Backspace empties the field,
// and the next new address comes with the category the user gave the last one; a click opens the
// dialog once, and a word typed into the dialog it opened replaces the shown category too.
#include "adr_session.h"
#include "frm_adrwork.h"
#include "frm_morekat.h"
#include "journey_support.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

// Keys as the desktop delivers them: to the window that had the focus when they were typed,
// whatever has appeared in front of it since, and one right after the other, with nothing else
// happening in between (QTest's own clicks on a window let every pending event run after each
// key).
void TypeIntoWindow(QWidget *Window, const QString &Text)
{
    for (const QChar c : Text) {
        const int key = QTest::asciiToKey(c.toLatin1());
        qt_handleKeyEvent(Window->windowHandle(), QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        qt_handleKeyEvent(Window->windowHandle(), QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    }
}

// Types Category over the address window's category field as a quick typist does: the first
// letter opens the category dialog, the rest reaches the address window before the dialog has
// the focus. Returns the field's text once the dialog is closed.
QString TypeCategoryOverField(TfrmAdrWork *F, const QString &Category)
{
    F->txtKategorie->setFocus();
    QTimer::singleShot(0, F, [F, rest = Category.mid(1)] { TypeIntoWindow(F, rest); });
    QTest::keyClick(F->windowHandle(), Category.at(0).toLatin1());
    return F->txtKategorie->text();
}

// The category dialog: its word row holds what was typed; Enter takes the word, Enter again
// confirms the dialog.
void TakeTypedWord(QWidget *Modal, QString &Word)
{
    auto *d = qobject_cast<Tf_MoreKat *>(Modal);
    ASSERT_NE(d, nullptr) << qPrintable(Modal->windowTitle());
    Word = d->edNewKat->text();
    QTest::keyClick(d->edNewKat, Qt::Key_Return);
    QTest::keyClick(d->edNewKat, Qt::Key_Return);
}

// A click of the left mouse button on W as the desktop delivers it: to W's window, at W's place.
void ClickAsTheDesktopDoes(QWidget *W)
{
    QWidget *window = W->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, W->mapTo(window, W->rect().center()));
}

// The category of the address named Name in File, as a fresh process reads it.
QString storedCategory(const QString &File, const QString &Name)
{
    return journey::FindAddress(journey::ReadAddresses(File), QStringLiteral("Name"), Name).value(QStringLiteral("Kategorie"));
}

int categoryDialogsShown(const std::vector<journey::ModalSeen> &Seen)
{
    return int(std::count_if(Seen.begin(), Seen.end(), [](const journey::ModalSeen &M) { return M.ClassName == QLatin1String("Tf_MoreKat"); }));
}

} // namespace

TEST_F(Journey, AClickIntoTheCategoryFieldOpensItsDialogOnce)
{
    const QString file = CopySample(QStringLiteral("Kunden.qlmap"));
    StartProgram({file});
    ShowCategory(QStringLiteral("Familie"));

    // In a new address window under "Familie": a click into the field opens the dialog, "OK"
    // closes it, and no second one follows. A second click, "Freunde" typed into the dialog,
    // Enter and "OK": the address has "Freunde" instead of "Familie", as typing into the field
    // gives it.
    QString afterFirst, afterSecond;
    int dialogsAfterFirst = -1, dialogsAfterSecond = -1;
    QStringList tickedWhileTyping{QStringLiteral("-")};
    OnModal([&](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        journey::Type(f->txtName, QStringLiteral("Amsel"));
        ClickAsTheDesktopDoes(f->txtKategorie);
        QTest::qWait(100); // time for a second dialog to come, were one to come
        dialogsAfterFirst = categoryDialogsShown(Modals());
        afterFirst = f->txtKategorie->text();
        ClickAsTheDesktopDoes(f->txtKategorie);
        QTest::qWait(100);
        dialogsAfterSecond = categoryDialogsShown(Modals());
        afterSecond = f->txtKategorie->text();
        ClickAsTheDesktopDoes(f->txtName);
        QTest::keyClick(f->txtName, Qt::Key_Return);
    });
    OnModal([](QWidget *m) {
        auto *d = qobject_cast<Tf_MoreKat *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(m->windowTitle());
        ClickAsTheDesktopDoes(d->bnOk);
    });
    OnModal([&](QWidget *m) {
        auto *d = qobject_cast<Tf_MoreKat *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(m->windowTitle());
        for (const QChar c : QStringLiteral("Freunde"))
            QTest::keyClick(d->windowHandle(), c.toLatin1());
        tickedWhileTyping = d->CheckedItems();
        QTest::keyClick(d->windowHandle(), Qt::Key_Return); // takes the word
        ClickAsTheDesktopDoes(d->bnOk);
    });
    AnswerMessage(QStringLiteral("Ja"), QStringLiteral("Anschrift ist nicht vollständig erfaßt!"));
    Keys(Qt::Key_F4);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_EQ(dialogsAfterFirst, 1) << qPrintable(ModalLog());
    EXPECT_EQ(afterFirst, QStringLiteral("Familie"));
    EXPECT_EQ(dialogsAfterSecond, 2) << qPrintable(ModalLog());
    EXPECT_TRUE(tickedWhileTyping.isEmpty()) << qPrintable(tickedWhileTyping.join(QLatin1Char('|')));
    EXPECT_EQ(afterSecond, QStringLiteral("Freunde"));

    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([] { return !Session().AdrFileModified; })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
    EXPECT_EQ(storedCategory(file, QStringLiteral("Amsel")), QStringLiteral("Freunde"));
}

TEST_F(Journey, TheCategoryFieldTakesWhatIsTypedOverIt)
{
    const QString file = CopySample(QStringLiteral("Kunden.qlmap"));
    StartProgram({file});
    ShowCategory(QStringLiteral("Familie"));

    // A new address under "Familie" shows that category; "Freunde" typed over it replaces it, and
    // every letter arrives although the dialog appears after the first one.
    QString shown, word, field;
    OnModal([&](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        shown = f->txtKategorie->text();
        journey::Type(f->txtName, QStringLiteral("Amsel"));
        field = TypeCategoryOverField(f, QStringLiteral("Freunde"));
        QTest::keyClick(f->txtKategorie, Qt::Key_Return);
    });
    OnModal([&](QWidget *m) { TakeTypedWord(m, word); });
    AnswerMessage(QStringLiteral("Ja"), QStringLiteral("Anschrift ist nicht vollständig erfaßt!"));
    Keys(Qt::Key_F4);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_EQ(shown, QStringLiteral("Familie"));
    EXPECT_EQ(word, QStringLiteral("Freunde"));
    EXPECT_EQ(field, QStringLiteral("Freunde"));

    // Under "*.* Alle" the next new address comes with "Freunde", the category just given, though
    // adding it sorted the list anew. Backspace empties the field: the address cannot be stored
    // without a category until one is typed again.
    ShowCategory(QStringLiteral("*.* Alle"));
    QString preset, afterBackspace, second;
    OnModal([&](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        preset = f->txtKategorie->text();
        f->txtKategorie->setFocus();
        QTest::keyClick(f->windowHandle(), Qt::Key_Backspace);
        afterBackspace = f->txtKategorie->text() + QLatin1Char('|') + f->cboKategorie->currentText();
        journey::Type(f->txtName, QStringLiteral("Zaunkönig"));
        QTest::keyClick(f->txtName, Qt::Key_Return);
        second = TypeCategoryOverField(f, QStringLiteral("Kunden"));
        QTest::keyClick(f->txtKategorie, Qt::Key_Return);
    });
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("Sie müssen der Adresse eine Kategorie zuweisen!"));
    QString secondWord;
    OnModal([&](QWidget *m) { TakeTypedWord(m, secondWord); });
    AnswerMessage(QStringLiteral("Ja"), QStringLiteral("Anschrift ist nicht vollständig erfaßt!"));
    Keys(Qt::Key_F4);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    EXPECT_EQ(preset, QStringLiteral("Freunde"));
    EXPECT_EQ(afterBackspace, QStringLiteral("|"));
    EXPECT_EQ(secondWord, QStringLiteral("Kunden"));
    EXPECT_EQ(second, QStringLiteral("Kunden"));

    Keys(Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([] { return !Session().AdrFileModified; })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());
    EXPECT_EQ(storedCategory(file, QStringLiteral("Amsel")), QStringLiteral("Freunde"));
    EXPECT_EQ(storedCategory(file, QStringLiteral("Zaunkönig")), QStringLiteral("Kunden"));
}
