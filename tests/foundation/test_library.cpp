// Small window-layer helpers: picture fitting, grids, clipboard, menus, finding windows, opening
// documents, the dark-style test and the design, printer-setup and splash facilities.
#include <gtest/gtest.h>

#include "tw_inifile.h"
#include "tw_library.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Records the addresses that the desktop was asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Kept in the order of the calls, so a test can match an entry to the OpenDocument call that
    // caused it by its index.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by its name through the meta-object, so it must stay a slot
    // taking one QUrl. That is also why the class needs Q_OBJECT and the .moc include at the end.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

// Both sides are scaled by the smaller of the two ratios, up as well as down: 300 x 60 in a 100 x
// 100 box has ratios 1/3 and 5/3, so 1/3 gives 100 x 20. A picture with a zero side comes back
// unchanged.
TEST(Library, ScaleToFit)
{
    struct Case {
        int maxW, maxH;
        double w, h, ew, eh;
    } cases[] = {
        {100, 100, 400, 200, 100, 50},
        {100, 100, 20, 10, 100, 50},
        {100, 100, 0, 10, 0, 10},
        {100, 100, 10, 0, 10, 0},
        {200, 100, 300, 300, 100, 100},
        {100, 100, 300, 60, 100, 20},
        {10, 10, 4, 5, 8, 10},
        {100, 100, 200, 25, 100, 12}, // 12.5 goes to the even neighbour
    };
    for (const Case &c : cases) {
        // ScaleToFit writes its result into the last two arguments, so each case works on copies
        // and the failure text can still print the original size.
        double w = c.w, h = c.h;
        ScaleToFit(c.maxW, c.maxH, w, h);
        EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
    }
}

// Letter case in the style name does not matter, as "OfficeBLACK" shows, and an empty name counts
// as light. The second argument overrules the name.
TEST(Library, DarkStyles)
{
    EXPECT_TRUE(IsDarkStyle("Charcoal Dark Slate"));
    EXPECT_TRUE(IsDarkStyle("OfficeBLACK"));
    EXPECT_FALSE(IsDarkStyle("Windows"));
    EXPECT_FALSE(IsDarkStyle(""));
    EXPECT_TRUE(IsDarkStyle("Windows", true)); // dark mode forced
    // This is the starting value of a global, so a test that changes it has to put "*Windows"
    // back.
    EXPECT_EQ(DesignStyleName, "*Windows");
}

// What is kept is the number, not the record: deleting a row above the current one leaves the
// number alone and the next record moves up into it. When the last row goes, the number drops by
// one.
TEST(Library, DeleteGridRowKeepsTheCurrentRowNumber)
{
    QTableWidget grid(4, 2);
    grid.setCurrentCell(3, 1);
    DeleteGridRow(&grid, 3); // the last row, while current
    EXPECT_EQ(grid.rowCount(), 3);
    EXPECT_EQ(grid.currentRow(), 2);

    // "c" starts in row 2. Once row 0 is deleted it stands in row 1, which is still the current
    // row. The grid owns the item.
    grid.setItem(2, 0, new QTableWidgetItem("c"));
    grid.setCurrentCell(1, 0);
    DeleteGridRow(&grid, 0);
    EXPECT_EQ(grid.currentRow(), 1);
    EXPECT_EQ(grid.item(1, 0)->text(), "c");
}

TEST(Library, ClipboardTextInItsFormats)
{
    // Filled beforehand to show that a call that finds no text also empties the variable instead
    // of leaving the old value.
    QString text = "old";
    QApplication::clipboard()->clear();
    EXPECT_FALSE(GetClipboardText(text));
    EXPECT_TRUE(text.isEmpty());

    QApplication::clipboard()->setText("Eva Müller");
    EXPECT_TRUE(GetClipboardText(text));
    EXPECT_EQ(text, "Eva Müller");

    auto *mime = new QMimeData;
    // The byte FC is "ü" in Latin-1 and would be invalid as UTF-8, so this format has to be
    // decoded differently from UTF8_STRING below. The clipboard takes ownership of the mime
    // object.
    mime->setData("STRING", QByteArray("M\xFCller"));
    QApplication::clipboard()->setMimeData(mime);
    EXPECT_TRUE(GetClipboardText(text));
    EXPECT_EQ(text, "Müller");

    auto *utf8 = new QMimeData;
    // C3 9F is "ß" in UTF-8. The literal is split because the "e" would otherwise be read as
    // another digit of the hex escape.
    utf8->setData("UTF8_STRING", QByteArray("Stra\xC3\x9F" "e"));
    QApplication::clipboard()->setMimeData(utf8);
    EXPECT_TRUE(GetClipboardText(text));
    EXPECT_EQ(text, "Straße");
}

// The menu is never opened, just its position computed. It lines up with the left edge of the
// button and keeps one pixel of distance: 50 + 20 + 1 = 71 below, and 50 - 1 = 49 less the menu's
// height above.
TEST(Library, PopupMenuBelowOrAboveTheControl)
{
    QWidget form;
    auto *button = new QPushButton("x", &form);
    button->setGeometry(40, 50, 100, 20);
    QMenu menu;
    menu.addAction("eins");
    form.show();
    const QPoint below = PopupMenuPoint(button, &menu, false);
    EXPECT_EQ(below, form.mapToGlobal(QPoint(40, 71)));
    const QPoint above = PopupMenuPoint(button, &menu, true);
    EXPECT_EQ(above, form.mapToGlobal(QPoint(40, 49 - menu.sizeHint().height())));
}

TEST(Library, FindWindowByTitleLooksOnlyAtVisibleWindowsOfThisProgram)
{
    // Has the same title as the visible label, so visibility alone decides which of the two is
    // found.
    QWidget hidden;
    hidden.setWindowTitle("Adressen - Quillmap");
    QLabel shown;
    shown.setWindowTitle("Adressen - Quillmap");
    shown.show();
    QWidget untitled;
    untitled.show();
    EXPECT_EQ(FindWindowByTitle("", "ADRESSEN"), &shown);
    // The first argument is the class name and the second a part of the title; both ignore case,
    // and an empty class name fits any window.
    EXPECT_EQ(FindWindowByTitle("qlabel", "quillmap"), &shown);
    EXPECT_EQ(FindWindowByTitle("QDialog", "quillmap"), nullptr);
    EXPECT_EQ(FindWindowByTitle("", "Tallybrook"), nullptr);
    shown.setWindowTitle(QString(79, 'a') + "Ende");
    EXPECT_EQ(FindWindowByTitle("", "Ende"), nullptr); // past the 79 characters that are read
}

// The program keeps its quotes when parameters follow and loses them when it stands alone.
// Parameters without quotes are wrapped as one, so 0301234 becomes "0301234", while those that
// already contain quotes stay as written.
TEST(Library, DocumentTargetsAreSplitIntoThingAndParameters)
{
    struct Case {
        const char *target, *open, *params;
    } cases[] = {
        {"/home/eva/Brief.odt", "/home/eva/Brief.odt", ""},
        {"\"/opt/dial/dial\" 0301234", "\"/opt/dial/dial\"", "\"0301234\""},
        {"\"/opt/dial/dial\" -n \"030 1234\"", "\"/opt/dial/dial\"", "-n \"030 1234\""},
        {"/opt/prog \"arg one\"", "/opt/prog", "\"arg one\""},
        {"\"/home/eva/Brief.odt\"", "/home/eva/Brief.odt", ""},
        {"https://example.org/a?b=c", "https://example.org/a?b=c", ""},
    };
    for (const Case &c : cases) {
        QString open, params;
        SplitDocumentTarget(c.target, open, params);
        EXPECT_EQ(open, c.open) << c.target;
        EXPECT_EQ(params, c.params) << c.target;
    }
}

TEST(Library, OpenDocumentUsesTheDesktopOrAnArgumentList)
{
    QTemporaryDir dir;
    UrlRecorder recorder;
    // Sends addresses of this scheme to the recorder instead of the real desktop. The handlers
    // must be unset before the recorder goes out of scope.
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    QDesktopServices::setUrlHandler("mailto", &recorder, "open");
    QStringList started;
    // The replacement starts nothing and notes the call, with a bar between arguments so that
    // their boundaries can be seen. It refers to a local list, so the previous starter has to be
    // back before the test ends.
    TProgramStarter previous = SetProgramStarter([&](const QString &program, const QStringList &args) {
        started << program + "|" + args.join("|");
        return true;
    });

    const QString doc = dir.filePath("Brief mit Leerzeichen.odt");
    QFile(doc).open(QIODevice::WriteOnly);
    OpenDocument(doc);
    OpenDocument("https://example.org/seite?x=1&y=2");
    OpenDocument("mailto:eva@example.org?subject=Hallo");
    OpenDocument("");
    // Four calls but three addresses: the empty target opens nothing. ASSERT stops here because
    // the next lines index the list.
    ASSERT_EQ(recorder.urls.size(), 3);
    EXPECT_EQ(recorder.urls[0], QUrl::fromLocalFile(doc));
    EXPECT_EQ(recorder.urls[1].toString(), "https://example.org/seite?x=1&y=2");
    EXPECT_EQ(recorder.urls[2].scheme(), "mailto");

    // A program with parameters: started directly, the parameters as arguments.
    const QString prog = dir.filePath("dialer");
    QFile p(prog);
    p.open(QIODevice::WriteOnly);
    p.close();
    QFile::setPermissions(prog, QFile::ReadOwner | QFile::ExeOwner);
    OpenDocument("\"" + prog + "\" 030 1234; rm -rf $HOME");
    // There is no second bar, so everything after the program arrived as one argument, with the
    // semicolon and $HOME untouched by a shell.
    EXPECT_EQ(started, QStringList({prog + "|030 1234; rm -rf $HOME"}));
    EXPECT_EQ(recorder.urls.size(), 3);

    SetProgramStarter(previous);
    QDesktopServices::unsetUrlHandler("file");
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("mailto");
}

// The list runs from the control up through its parents, with the topmost widget labelled as the
// form and the application last. Every line is filled with dots to 70 characters.
TEST(Library, ControlInfoListsTheControlAndItsParents)
{
    QWidget form;
    form.setObjectName("frm_Main");
    auto *panel = new QWidget(&form);
    panel->setObjectName("pnContent");
    auto *button = new QPushButton(panel);
    button->setObjectName("bnSave");
    const QStringList lines = ControlInfoText(button).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], PadWithDots("Control : QPushButton", "bnSave", 70));
    EXPECT_EQ(lines[1], PadWithDots("Control : QWidget", "pnContent", 70));
    EXPECT_EQ(lines[2], PadWithDots("Form    : QWidget", "frm_Main", 70));
    EXPECT_TRUE(lines[3].startsWith("Compon. : QApplication"));
    for (const QString &l : lines)
        EXPECT_EQ(l.size(), 70);
}

TEST(Library, DesignDialogStoresTheChoice)
{
    QTemporaryDir dir;
    // Must be set before the button is clicked, so that the choice is written into the temporary
    // directory.
    DesignIniFileName = dir.filePath("Quillmap.cfg");
    DesignStyleName = "*Windows";
    {
        TF_Design d;
        EXPECT_EQ(d.windowTitle(), "Oberflächendesign");
        EXPECT_EQ(d.cbMenuDesign->currentText(), "*Windows");
        // Typed into the edit field rather than picked from the list, so the name need not be
        // among the entries.
        d.cbMenuDesign->setEditText("OfficeBlack");
        d.bnChangeDesign->click();
    }
    EXPECT_EQ(DesignStyleName, "OfficeBlack");
    // A new TIniFile reads the value back from the file, which proves that it was stored and not
    // just kept in the global.
    EXPECT_EQ(TIniFile(DesignIniFileName).ReadString("Design", "Menu", ""), "OfficeBlack");
    DesignStyleName = "*Windows";
    DesignIniFileName.clear();
}

TEST(Library, PrinterSetupStoresAtMost220Bytes)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("printer.dat");
    QByteArray current(300, 'a');
    // The two hooks stand in for the printer's own record. They refer to the local variable, so
    // both are reset at the end of the test.
    TPrinterSetup::GetSetupRecord = [&] { return current; };
    TPrinterSetup::SetSetupRecord = [&](const QByteArray &r) { current = r; };
    TPrinterSetup::SaveSetup("egal", file);
    EXPECT_EQ(QFileInfo(file).size(), 220);
    current = "other";
    TPrinterSetup::LoadSetup("egal", file);
    EXPECT_EQ(current, QByteArray(220, 'a'));
    // A missing file leaves the record as it was: still the 220 bytes loaded before.
    TPrinterSetup::LoadSetup("egal", dir.filePath("missing"));
    EXPECT_EQ(current.size(), 220);
    TPrinterSetup::GetSetupRecord = nullptr;
    TPrinterSetup::SetSetupRecord = nullptr;
}

TEST(Library, SplashShowsVersionAndYear)
{
    // Both labels are filled by the constructor, so the window need not be shown. The expected
    // version and year have to change together with the labels.
    Tfrm_Splash s;
    EXPECT_EQ(s.lbVersion->text(), "Version 10.15");
    EXPECT_TRUE(s.lbRights->text().endsWith("2026"));
    EXPECT_TRUE(s.windowFlags() & Qt::FramelessWindowHint);
}

TEST(Library, LastOSErrorText)
{
    // The function takes its number from errno, and ENOENT is 2. Only the start is compared, since
    // the words after it come from the system.
    errno = ENOENT;
    EXPECT_TRUE(LastOSErrorText().startsWith("Fehlernummer: 2: ")) << LastOSErrorText().toStdString();
}

#include "test_library.moc"
