// Journeys of the user's own list layouts and of the picture page: a layout made in the print
// dialog through its layout menu and the layout dialog, printed to the spooling test printer; a
// layout edited and another deleted from the menu; the picture chosen in the picture pane printed. The PDF is read
// by the poppler tools, the settings file after the program ended.
#include "journey_print.h"
#include "journey_support.h"

#include "f_layout.h"
#include "f_preview.h"
#include "f_print.h"
#include "print_spool_backend.h"
#include "print_settings.h"
#include "tw_inifile.h"
#include "tw_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QTabWidget>
#include <QTest>

namespace {

using journey::PdfInfoValue;
using journey::PdfImages;
using journey::Poppler;
using journey::SpoolPrinter;

// Index must be that of an existing tab: for another one tabRect gives a null rectangle and the
// click misses the tab meant.
void ClickTab(QTabBar *Bar, int Index)
{
    QTest::mouseClick(Bar, Qt::LeftButton, {}, Bar->tabRect(Index).center());
}

// Opens the layout menu of the print dialog and picks an entry by its mnemonic.
void LayoutMenu(Tf_Print *D, Qt::Key Mnemonic)
{
    QTest::mouseClick(D->bnLayout, Qt::LeftButton);
    // The popup is asked for right after the click, without waiting, so the menu has to be open
    // when mouseClick returns. A failed assert leaves this helper and not the calling test, which
    // then fails at its own next check.
    QWidget *popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr) << "the layout menu is open";
    QTest::keyClick(popup, Mnemonic);
}

// Returns the whole settings file as text, for failure messages and for searches across sections.
// If the file cannot be opened, the test is marked as failed but goes on with an empty string.
QString SettingsText()
{
    QFile cfg(IniFileName);
    EXPECT_TRUE(cfg.open(QIODevice::ReadOnly));
    return QString::fromUtf8(cfg.readAll());
}

} // namespace

// The three answers are nested: the print dialog's menu opens the layout dialog, and the refused
// name there brings up the message. So all of them are registered before Ctrl+P opens the first
// dialog.
TEST_F(Journey, OwnListLayoutIsMadeInTheLayoutDialogAndPrinted)
{
    SpoolPrinter printer(Path(QStringLiteral("spool")));
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    StartProgram({file});
    OnModal([this](QWidget *m) {
        auto *d = qobject_cast<Tf_Print *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(journey::TextOf(m));
        QTest::mouseClick(d->sbListen, Qt::LeftButton);
        ClickTab(d->pc1, 1);
        // The list has to be empty at first, so that the one entry counted later, and section
        // UsrListen0, can come from this test alone.
        ASSERT_EQ(d->List1->count(), 0);
        LayoutMenu(d, Qt::Key_N); // "&Neu"
        ASSERT_TRUE(WaitUntil([d] { return d->List1->count() == 1; })) << qPrintable(ModalLog());
        EXPECT_EQ(d->List1->currentItem()->text(), QStringLiteral("Kundenliste"));
        QTest::mouseClick(d->cbPreview, Qt::LeftButton); // print at once
        // The click merely flips the box. The assert makes sure it was ticked before and is clear
        // now, because the test waits for a job sent by OK without a preview.
        ASSERT_FALSE(d->cbPreview->isChecked());
        journey::PressButton(d, QStringLiteral("OK"));
    });
    OnModal([](QWidget *m) {
        auto *l = qobject_cast<Tf_Layout *>(m);
        ASSERT_NE(l, nullptr) << qPrintable(journey::TextOf(m));
        // An empty name is refused first.
        journey::PressButton(l, QStringLiteral("Ok"));
        // The dialog must still be open after the refusal, since the rest of this handler goes on
        // working in it.
        ASSERT_TRUE(l->isVisible());
        journey::Type(l->edDescr, QStringLiteral("Kundenliste"));
        ClickTab(l->pcLayout->tabBar(), l->pcLayout->indexOf(l->tsFields));
        // The town as a fourth column, chosen by typing its first letter.
        l->cbFields->setFocus();
        QTest::keyClicks(l->cbFields, QStringLiteral("O"));
        // The item's data is compared, not its visible text, because the data holds the field name
        // that ends up in "Fields".
        ASSERT_EQ(l->cbFields->currentData().toString(), QStringLiteral("Ort"));
        QTest::mouseClick(l->sbAdd, Qt::LeftButton);
        // The telephone column narrowed to 20 mm by typing into its width cell.
        QTableWidget *grid = l->sgListFields;
        // A new layout starts with three columns, Name, Vorname and Telefon1; the added town makes
        // four.
        ASSERT_EQ(grid->columnCount(), 4);
        // The item is taken by row and column: column 2 is the third field, the telephone, and row
        // 2 holds the widths. The rectangle is in viewport coordinates, which is why the clicks go
        // to the viewport and not to the grid.
        const QRect cell = grid->visualItemRect(grid->item(2, 2));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::keyClick(grid, Qt::Key_F2); // edit the cell
        // The line edit exists only while the cell is being edited, so it can be looked up no
        // earlier than after F2.
        auto *editor = grid->viewport()->findChild<QLineEdit *>();
        ASSERT_NE(editor, nullptr);
        // Selecting everything first makes the typed 20 replace the old width instead of being
        // added to its digits.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QStringLiteral("20"));
        // Done by clicking the next cell, which takes the typed width.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, 0)).center());
        // The widths are 50 + 50 + 20 + 30 = 150 mm. With the remaining 41 mm the line has 191 mm
        // in all, so a width that was not taken over would change both numbers.
        EXPECT_EQ(l->lbWidth->text(), QStringLiteral("Textbreite: 150 mm,  Rest: 41 mm"));
        journey::PressButton(l, QStringLiteral("Ok"));
    });
    // Answers the message that the first press of Ok brings up while the name is still empty.
    AnswerMessage(QStringLiteral("OK"), QStringLiteral("Bitte vervollständigen Sie Ihre Angaben"));
    Keys(Qt::Key_P, Qt::ControlModifier);
    // The job count is the sign that the whole chain of dialogs is through; if it never comes, the
    // modal log tells where it stopped.
    ASSERT_TRUE(WaitUntil([&] { return printer.backend.JobCount() == 1; })) << qPrintable(ModalLog());

    // Twelve sample addresses fit one A4 page of the table.
    const QString pdf = printer.backend.JobPdf(1);
    EXPECT_EQ(PdfInfoValue(pdf, QStringLiteral("Pages")), QStringLiteral("1"));
    // A4 in points: 210 * 72 / 25.4 = 595.276 and 297 * 72 / 25.4 = 841.89. Just the start is
    // compared, because the unit and paper name may follow.
    EXPECT_TRUE(PdfInfoValue(pdf, QStringLiteral("Page size")).startsWith(QStringLiteral("595.276 x 841.89")));
    const QList<QImage> pages = PdfImages(pdf, dir.path());
    ASSERT_EQ(pages.size(), 1);
    EXPECT_FALSE(pages.first().isNull());
    // The program is ended before the settings are read, so that whatever it writes on closing is
    // in the file too.
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    const QString text = SettingsText();
    const TIniFile ini(IniFileName);
    // User layouts are numbered from 0, so the first one made is in UsrListen0.
    const QString s = QStringLiteral("UsrListen0");
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("Bezeichnung"), QString()), QStringLiteral("Kundenliste")) << qPrintable(text);
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("Fields"), QString()), QStringLiteral("Name@Vorname@Telefon1@Ort@"));
    // Widths stand in the order of the names in "Fields", each closed by "@". The third one, 20,
    // is the telephone column narrowed in the grid.
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("FieldWidth"), QString()), QStringLiteral("50@50@20@30@"));
    EXPECT_EQ(ini.ReadString(s, QStringLiteral("PaperSize"), QString()), QStringLiteral("DIN A4"));
    // The tab with the user's own layouts was open at OK and is stored as "User".
    EXPECT_EQ(ini.ReadString(QStringLiteral("Listen"), QStringLiteral("Activepage"), QString()), QStringLiteral("User"));
}

// Starts with the sections UsrListen0 to UsrListen2 and deletes the middle one. The last layout
// then has to move from number 2 to number 1, and its old section has to go.
TEST_F(Journey, DeletedListLayoutLeavesTheOthersNumberedWithoutGaps)
{
    InitSettingsUnit();
    {
        // The block ends the life of this ini object before the program starts and works on the
        // same file.
        TIniFile ini(IniFileName);
        const char *names[] = {"Kunden", "Lieferanten", "Freunde"};
        for (int i = 0; i < 3; ++i) {
            const QString s = QStringLiteral("UsrListen") + QString::number(i);
            ini.WriteString(s, QStringLiteral("Bezeichnung"), QString::fromLatin1(names[i]));
            ini.WriteString(s, QStringLiteral("Fields"), QStringLiteral("Name@Ort@"));
            // The first width differs per layout, 40, 41 and 42, and so serves as a mark: it shows
            // later whether the fields of a layout moved together with its name.
            ini.WriteString(s, QStringLiteral("FieldWidth"), QString::number(40 + i) + QStringLiteral("@30@"));
        }
        ini.WriteString(QStringLiteral("Listen"), QStringLiteral("Activepage"), QStringLiteral("User"));
        ini.WriteInteger(QStringLiteral("Listen"), QStringLiteral("ItemIndex"), 1);
        ini.WriteBool(QStringLiteral("Optionen"), QStringLiteral("ShowTips"), false);
        ini.UpdateFile();
    }
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    StartProgram({file});
    OnModal([this](QWidget *m) {
        auto *d = qobject_cast<Tf_Print *>(m);
        ASSERT_NE(d, nullptr) << qPrintable(journey::TextOf(m));
        QTest::mouseClick(d->sbListen, Qt::LeftButton);
        ClickTab(d->pc1, 1);
        ASSERT_EQ(d->List1->count(), 3);
        // The first layout gets a headline of its own.
        QTest::mouseClick(d->List1->viewport(), Qt::LeftButton, {}, d->List1->visualItemRect(d->List1->item(0)).center());
        LayoutMenu(d, Qt::Key_B); // "&Bearbeiten"
        // The new title appearing in the print dialog shows that the layout dialog has closed and
        // its change was taken over. Not before that is the next layout chosen for deletion.
        ASSERT_TRUE(WaitUntil([d] { return d->edHeadLine->text() == QStringLiteral("Kundenübersicht"); }))
            << qPrintable(ModalLog());
        QTest::mouseClick(d->List1->viewport(), Qt::LeftButton, {}, d->List1->visualItemRect(d->List1->item(1)).center());
        LayoutMenu(d, Qt::Key_L); // "&Löschen"
        ASSERT_TRUE(WaitUntil([d] { return d->List1->count() == 2; })) << qPrintable(ModalLog());
        // "Freunde" moves up from position 2 to position 1 in the list as well.
        EXPECT_EQ(d->List1->item(1)->text(), QStringLiteral("Freunde"));
        // The print dialog is cancelled, yet the checks at the end expect both changes in the
        // file: editing and deleting layouts do not depend on its OK.
        journey::PressButton(d, QStringLiteral("Abbrechen"));
    });
    OnModal([](QWidget *m) {
        auto *l = qobject_cast<Tf_Layout *>(m);
        ASSERT_NE(l, nullptr) << qPrintable(journey::TextOf(m));
        // Makes sure the menu opened the layout clicked in the list, not the one stored as
        // "ItemIndex" 1.
        EXPECT_EQ(l->lbInfo->text(), QStringLiteral("Einstellungen für: Kunden"));
        ClickTab(l->pcLayout->tabBar(), l->pcLayout->indexOf(l->tsPage));
        journey::Retype(l->edTitle, QStringLiteral("Kundenübersicht"));
        journey::PressButton(l, QStringLiteral("Ok"));
    });
    AnswerMessage(QStringLiteral("Ja"), QStringLiteral("Soll dieses Layout tatsächlich gelöscht werden?"));
    Keys(Qt::Key_P, Qt::ControlModifier);
    // Nothing is printed here, so there is no job to wait for. The journey is through when the
    // answers are used up and no modal window is left.
    ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed() && !QApplication::activeModalWidget(); })) << qPrintable(ModalLog());
    ASSERT_TRUE(EndProgram()) << qPrintable(ModalLog());

    const TIniFile ini(IniFileName);
    EXPECT_EQ(ini.ReadString(QStringLiteral("UsrListen0"), QStringLiteral("Bezeichnung"), QString()), QStringLiteral("Kunden"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("UsrListen0"), QStringLiteral("FieldWidth"), QString()), QStringLiteral("40@30@"));
    // "Title" was not among the values written at the start, so it can come only from the edit.
    EXPECT_EQ(ini.ReadString(QStringLiteral("UsrListen0"), QStringLiteral("Title"), QString()), QStringLiteral("Kundenübersicht"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("UsrListen1"), QStringLiteral("Bezeichnung"), QString()), QStringLiteral("Freunde"));
    // Width 42 belonged to UsrListen2 before; finding it here shows that the fields moved along
    // with the name.
    EXPECT_EQ(ini.ReadString(QStringLiteral("UsrListen1"), QStringLiteral("FieldWidth"), QString()), QStringLiteral("42@30@"));
    // Without this check a copy left behind under the old number would go unnoticed, as UsrListen1
    // would look right all the same.
    EXPECT_FALSE(ini.SectionExists(QStringLiteral("UsrListen2"))) << qPrintable(SettingsText());
    EXPECT_FALSE(SettingsText().contains(QStringLiteral("Lieferanten")));
}

TEST_F(Journey, PictureChosenInThePicturePaneIsPrinted)
{
    SpoolPrinter printer(Path(QStringLiteral("spool")));
    // Two pictures of one colour each: the printed page shows which one was printed.
    const std::pair<const char *, QColor> pictures[] = {{"rot.png", Qt::red}, {"blau.png", Qt::blue}};
    for (const auto &[name, colour] : pictures) {
        QImage img(200, 100, QImage::Format_RGB32);
        img.fill(colour);
        ASSERT_TRUE(img.save(Path(QString::fromLatin1(name))));
    }
    const QString file = CopySample(QStringLiteral("Adressen.qlmap"));
    Tfrm_Main *w = StartProgram({file});
    auto *tabs = w->Control<QTabBar>(QStringLiteral("TabSet1"));
    auto *pages = w->Control<QStackedWidget>(QStringLiteral("TabN1"));
    ASSERT_TRUE(tabs && pages);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(2).center());
    // The page is recognised by its object name, so the test stops here if tab 2 should lead to
    // another page.
    ASSERT_TRUE(WaitUntil([&] { return pages->currentWidget()->objectName() == QLatin1String("pgBilder"); }));

    // Both pictures added from the current folder, one after the other.
    for (const auto &[name, colour] : pictures) {
        Click(QStringLiteral("sbAddPic"));
        QMenu *menu = w->PopupMenu(QStringLiteral("PopAddPic"));
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return menu->isVisible(); }));
        QAction *here = w->Action(QStringLiteral("mnu_OpenActPicDir"));
        ASSERT_NE(here, nullptr);
        // The answer is registered before the click, because the click on the menu entry is what
        // opens the file dialog.
        AnswerFileDialog(Path(QString::fromLatin1(name)));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(here).center());
        // Waiting until the answer is used keeps the two rounds apart and the order fixed: red
        // becomes row 0 and blue row 1.
        ASSERT_TRUE(WaitUntil([&] { return AllAnswersUsed(); })) << qPrintable(ModalLog());
    }
    auto *list = w->Control<QListWidget>(QStringLiteral("picList"));
    ASSERT_TRUE(WaitUntil([&] { return list->count() == 2; }));
    // The second picture chosen in the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    // Row 0 was clicked just before, so this click is a real change of the current row, whichever
    // row was current after the adding.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
    ASSERT_EQ(list->currentRow(), 1);

    OnModal([](QWidget *m) {
        ASSERT_NE(qobject_cast<TF_Preview *>(m), nullptr) << qPrintable(journey::TextOf(m));
        // The preview stays open after printing and has to be closed as well, in this order.
        journey::PressButton(m, QStringLiteral("Drucken"));
        journey::PressButton(m, QStringLiteral("Schließen"));
    });
    Click(QStringLiteral("bnPrintPic"));
    ASSERT_TRUE(WaitUntil([&] { return printer.backend.JobCount() == 1; })) << qPrintable(ModalLog());
    const QString pdf = printer.backend.JobPdf(1);
    EXPECT_EQ(PdfInfoValue(pdf, QStringLiteral("Pages")), QStringLiteral("1"));
    const QList<QImage> images = PdfImages(pdf, dir.path());
    ASSERT_EQ(images.size(), 1);
    // The picture starts 15 mm from the left and 10 mm from the top of the page.
    const QImage page = images.first();
    // The point lies 30 mm from the left of 210 mm and 20 mm from the top of 297 mm, well inside
    // the picture. As it is a share of the image size, it fits any resolution: 1240 pixels of
    // width give 1240 * 300 / 2100 = 177.
    const QPoint inside(page.width() * 300 / 2100, page.height() * 200 / 2970);
    const QColor c(page.pixel(inside));
    // Both conditions are needed: white paper has much blue but also much red, and the red picture
    // has no blue.
    EXPECT_TRUE(c.blue() > 200 && c.red() < 60) << "the chosen picture, not the first: " << qPrintable(c.name());
}
