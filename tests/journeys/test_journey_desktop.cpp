// Journeys of how the windows read: every caption of the address window whole, every underlined
// letter a working accelerator, the file's own captions on its extra fields, and nothing of a
// closed file left on screen.
#include "journey_support.h"

#include "adr_session.h"
#include "frm_adrwork.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QToolButton>

#include <algorithm>

namespace {

// A caption with an accelerator: one "&" before a character that is not another "&".
bool hasAccelerator(const QString &Text)
{
    for (int i = 0; i + 1 < Text.size(); ++i) {
        if (Text.at(i) != QLatin1Char('&'))
            continue;
        if (Text.at(i + 1) != QLatin1Char('&'))
            return true;
        ++i;
    }
    return false;
}

// What a user sees wrong on the address window as it is shown: captions cut, a literal "&".
QStringList captionFaults(TfrmAdrWork *F)
{
    QStringList faults;
    for (QToolButton *b : F->findChildren<QToolButton *>()) {
        if (!b->isVisible() || b->text().isEmpty())
            continue;
        const int textWidth = b->fontMetrics().horizontalAdvance(b->text());
        if (b->width() < b->sizeHint().width() || b->width() < textWidth)
            faults << QStringLiteral("button %1 \"%2\" is %3 wide, needs %4")
                          .arg(b->objectName(), b->text())
                          .arg(b->width())
                          .arg(std::max(b->sizeHint().width(), textWidth));
    }
    for (QLabel *l : F->findChildren<QLabel *>()) {
        if (l->text().isEmpty())
            continue;
        if (hasAccelerator(l->text()) && !l->buddy())
            faults << QStringLiteral("label %1 \"%2\" shows its \"&\": no field").arg(l->objectName(), l->text());
        if (l->isVisible() && l->width() < l->sizeHint().width())
            faults << QStringLiteral("label %1 \"%2\" is cut").arg(l->objectName(), l->text());
    }
    return faults;
}

int namedCount(const QList<journey::Address> &List, const QString &Name)
{
    return int(std::count_if(List.begin(), List.end(), [&](const journey::Address &A) { return A.value(QStringLiteral("Name")) == Name; }));
}

} // namespace

TEST_F(Journey, AddressWindowShowsEveryCaptionWholeAndItsAcceleratorsReachTheirFields)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    const QList<journey::Address> before = journey::ReadAddresses(file);
    StartProgram({file});
    QString oldName;
    QStringList faults;
    QString feld1, feld3, feld9;
    QWidget *focusAfterAltN = nullptr;
    QWidget *focusAfterAltL = nullptr;
    OnModal([&](QWidget *m) {
        TfrmAdrWork *f = journey::AdrWorkOf(m);
        ASSERT_NE(f, nullptr);
        faults = captionFaults(f);
        feld1 = f->Control<QLabel>(QStringLiteral("lbFeld1"))->text();
        feld3 = f->Control<QLabel>(QStringLiteral("lbFeld3"))->text();
        feld9 = f->Control<QLabel>(QStringLiteral("lbFeld9"))->text();
        oldName = f->txtName->text();
        // Alt + the underlined letter of a caption moves to its field, as the user types it.
        journey::PressKey(Qt::Key_L, Qt::AltModifier);
        focusAfterAltL = QApplication::focusWidget();
        journey::PressKey(Qt::Key_N, Qt::AltModifier);
        focusAfterAltN = QApplication::focusWidget();
        if (focusAfterAltN == f->txtName) {
            journey::PressKey(Qt::Key_A, Qt::ControlModifier);
            journey::Type(f->txtName, QStringLiteral("Tastenkürzel GmbH"));
        }
        journey::PressKey(Qt::Key_Return);
    });
    Tfrm_Main *w = Window();
    EXPECT_FALSE(w->isWindowModified());
    Keys(Qt::Key_F2);
    ASSERT_TRUE(WaitUntil([this] { return AllAnswersUsed() && AppWindows.frmAdrWork && !AppWindows.frmAdrWork->isVisible(); })) << qPrintable(ModalLog());
    // Unsaved changes show in the title bar until they are saved.
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral("[*]"))) << qPrintable(w->windowTitle());
    EXPECT_TRUE(WaitUntil([w] { return w->isWindowModified(); }));
    Keys(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(WaitUntil([w] { return !Session().AdrFileModified && !w->isWindowModified(); })) << qPrintable(ModalLog());

    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(QLatin1Char('\n')));
    // The sample file names its extra fields; the window shows those names, not "Feld 1".
    EXPECT_EQ(feld1, QStringLiteral(" &1 Kundennummer:"));
    EXPECT_EQ(feld3, QStringLiteral(" &3 Status:"));
    EXPECT_EQ(feld9, QStringLiteral(" &1 Feld9:"));
    ASSERT_NE(AppWindows.frmAdrWork, nullptr);
    EXPECT_EQ(focusAfterAltL, AppWindows.frmAdrWork->Control<QLineEdit>(QStringLiteral("txtLand")));
    EXPECT_EQ(focusAfterAltN, AppWindows.frmAdrWork->txtName);

    // The name typed after Alt+N is in the file, as a fresh process reads it.
    ASSERT_FALSE(oldName.isEmpty());
    const QList<journey::Address> saved = journey::ReadAddresses(file);
    EXPECT_FALSE(journey::FindAddress(saved, QStringLiteral("Name"), QStringLiteral("Tastenkürzel GmbH")).isEmpty());
    EXPECT_EQ(namedCount(saved, oldName), namedCount(before, oldName) - 1);
    EXPECT_EQ(saved.size(), before.size());
    EXPECT_TRUE(EndProgram()) << qPrintable(ModalLog());
}

TEST_F(Journey, ClosingTheFileLeavesNothingOfItOnScreen)
{
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    const QList<journey::Address> before = journey::ReadAddresses(file);
    Tfrm_Main *w = StartProgram({file});
    auto *details = w->Control<QTableWidget>(QStringLiteral("sgAdress"));
    auto *memo = w->Control<QPlainTextEdit>(QStringLiteral("memo1"));
    ASSERT_NE(details, nullptr);
    ASSERT_NE(memo, nullptr);
    // The first address of the sample shows, with its Info text.
    ASSERT_TRUE(WaitUntil([&] { return details->rowCount() > 0; }));
    ASSERT_TRUE(WaitUntil([&] { return !memo->toPlainText().isEmpty(); })) << "the sample's first address has an Info text";

    Menu(QStringLiteral("mnu_close"));
    ASSERT_TRUE(WaitUntil([] { return Session().CurrentFileName.isEmpty(); })) << qPrintable(ModalLog());
    EXPECT_EQ(details->rowCount(), 0);
    EXPECT_TRUE(memo->toPlainText().isEmpty()) << qPrintable(memo->toPlainText());
    EXPECT_FALSE(w->windowTitle().contains(QStringLiteral("adressen"))) << qPrintable(w->windowTitle());
    EXPECT_TRUE(EndProgram()) << qPrintable(ModalLog());
    // Closing wrote nothing into the file.
    EXPECT_EQ(journey::ReadAddresses(file), before);
}

TEST_F(Journey, TheFileDialogSpeaksGerman)
{
    const QString first = CopySample(QStringLiteral("Adressen.qlmap"));
    const QString second = CopySample(QStringLiteral("Kunden.qlmap"));
    StartProgram({first});
    AnswerFileDialog(second);
    Menu(QStringLiteral("mnu_open"));
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && Session().CurrentFileName == second; })) << qPrintable(ModalLog());
    QString dialogText;
    for (const journey::ModalSeen &m : Modals())
        if (m.ClassName == QLatin1String("QFileDialog"))
            dialogText = m.Text;
    ASSERT_FALSE(dialogText.isEmpty()) << qPrintable(ModalLog());
    EXPECT_FALSE(dialogText.contains(QStringLiteral("Look in"))) << qPrintable(dialogText);
    EXPECT_FALSE(dialogText.contains(QStringLiteral("File name")) || dialogText.contains(QStringLiteral("File &name")))
        << qPrintable(dialogText);
    EXPECT_TRUE(dialogText.contains(QStringLiteral("Datei"))) << qPrintable(dialogText);
    EXPECT_TRUE(EndProgram()) << qPrintable(ModalLog());
    // The file opened through the German dialog reads as it did.
    EXPECT_EQ(journey::ReadAddresses(second).size(), journey::ReadAddresses(first).size());
}
