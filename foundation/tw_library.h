#pragma once
// Small window-layer helpers used by name across the program: clipboard text, pop-up menus at a
// control, monitors, picture fitting, finding one of the program's windows by its title, the
// control-information aid, the dark-style test and design setting, opening documents with the
// desktop, and a few facilities (design dialog, printer-setup store, splash form).
#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QMenu;
class QPainter;
class QPushButton;
class QScreen;
class QTableWidget;

// The start step of the foundation's window layer: tooltip font "Arial" 9 points, then the
// program folders and formats (InitSettingsUnit).
void InitFoundationUnit();

// Deletes row ARow; the current row stays the same number, or becomes the last row when that
// number is now past the end.
void DeleteGridRow(QTableWidget *Grid, int ARow);

// Text is emptied; when the clipboard offers text (Unicode text, "text/plain;charset=utf-8",
// "text/plain", "UTF8_STRING", "STRING", in this order) Text receives it. True when Text is not empty.
bool GetClipboardText(QString &Text);

// Opens Menu at the control's left edge one pixel below it, or (Above) ending one pixel above it.
void PopupMenuAtControl(QWidget *Control, QMenu *Menu, bool Above);
// The screen point PopupMenuAtControl uses.
QPoint PopupMenuPoint(QWidget *Control, QMenu *Menu, bool Above);

// The first screen that is the primary one, else the first screen; nullptr without screens.
QScreen *GetPrimaryMonitor();

// Scales W and H by one factor so that they just fit MaxW x MaxH (up or down); each rounded half
// to even. A zero W or H leaves both unchanged.
void ScaleToFit(int MaxW, int MaxH, double &W, double &H);

// The first visible top-level window of this program whose title (first 79 characters) contains
// TitlePart (compared lower-cased) and, when ClassName is not empty, whose class name equals it
// (ignoring case). Other programs' windows are never looked at. nullptr when none matches.
QWidget *FindWindowByTitle(const QString &ClassName, const QString &TitlePart);

// Developer aid: lists the control under the mouse pointer and its parents in a message.
void ShowControlInfoAtMouse();
// The text ShowControlInfoAtMouse shows for a control (one line per control, see there).
QString ControlInfoText(QWidget *Control);

// Program-wide: the look chosen for every window.
// Menu and tool-bar design name ("*Windows" at start) and the settings file for the design choice.
extern QString DesignStyleName;
extern QString DesignIniFileName;
// True when dark mode is forced (the option "ExplizitDarkmode", passed by the caller) or the
// style name contains "dark", "black" or "charcoal".
bool IsDarkStyle(const QString &StyleName, bool DarkModeForced = false);

// Draws nothing on this platform (callers leave room for the icon).
void DrawFileIcon(QPainter *Canvas, const QString &FileName, const QRect &Rect, int Flags = 0);

// Opens a file or web address with the desktop's default application. A Target starting with a
// quoted part carries parameters after it; then the quoted program is started with them (as an
// argument list, never through a shell). Tests install a URL handler or a program starter.
void OpenDocument(const QString &Target);
// How OpenDocument splits its Target (exposed for tests): the thing to open and the parameters.
void SplitDocumentTarget(const QString &Target, QString &Open, QString &Params);

// "Fehlernummer: " + the last operating-system error number + ": " + its system text.
QString LastOSErrorText();

namespace Keys {
bool IsShiftKeypressed();
}

// The design dialog (not opened by the program).
class TF_Design : public QDialog {
    Q_OBJECT
public:
    explicit TF_Design(QWidget *parent = nullptr);
    ~TF_Design() override;
    QComboBox *cbMenuDesign;
    QComboBox *cbScale1, *cbScale2, *cbScale3, *cbScale4;
    QPushButton *bnChangeDesign;
    void FormCreate();
    void bnChangeDesignClick();

protected:
    void closeEvent(QCloseEvent *e) override;
};

// The printer-setup store (not called by the program): the current printer's setup record,
// reached through hooks that the printing layer installs; without them there is nothing to store.
class TPrinterSetup {
public:
    static std::function<QByteArray()> GetSetupRecord;
    static std::function<void(const QByteArray &)> SetSetupRecord;
    static void SaveSetup(const QString &PrinterName, const QString &FileName);
    static void LoadSetup(const QString &PrinterName, const QString &FileName);
};

// The splash form (never created by the program).
class Tfrm_Splash : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Splash(QWidget *parent = nullptr);
    ~Tfrm_Splash() override;
    QLabel *lbVersion;
    QLabel *lbRights;
};
