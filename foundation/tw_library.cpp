/*
 * Collects loosely related desktop helpers: clipboard, popup placement, screen and window lookup,
 * opening documents, and a few small forms. Many first check which kind of application object
 * exists and return null, false or nothing without a suitable one, so callers must expect those
 * results. The design dialog shares its style name through the DesignStyleName global and passes
 * it on to SetStyleColors. Printer setups travel as opaque bytes through two hooks the program
 * supplies.
 */
#include "tw_library.h"

#include "qlm_error.h"
#include "tw_colors.h"
#include "tw_inifile.h"
#include "tw_msgdlg.h"
#include "tw_safefile.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTableWidget>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>
#include <cmath>
#include <cstring>

// The design dialog preselects this name when it is created and overwrites it on applying.
QString DesignStyleName = QStringLiteral("*Windows");
// While this is empty, an applied style holds for the current run only and is not written to a
// file.
QString DesignIniFileName;

// The tooltip font needs a QApplication, so a program with only a core application skips it. The
// settings are initialised in both cases.
void InitFoundationUnit()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QFont hint(QStringLiteral("Arial"));
        hint.setPointSize(9);
        QToolTip::setFont(hint);
    }
    InitSettingsUnit();
}

// Removes a row and keeps the current row number, so the next row moves under the selection. With
// five rows and row 4 current, removing row 4 leaves four rows and selects row 3. An index out of
// range changes nothing.
void DeleteGridRow(QTableWidget *Grid, int ARow)
{
    if (!Grid || ARow < 0 || ARow >= Grid->rowCount())
        return;
    const int current = Grid->currentRow();
    // currentColumn is -1 when no cell is current; column 0 then stands in.
    const int column = std::max(Grid->currentColumn(), 0);
    Grid->removeRow(ARow);
    if (Grid->rowCount() == 0)
        return;
    if (current >= Grid->rowCount())
        Grid->setCurrentCell(Grid->rowCount() - 1, column);
    else if (current >= 0)
        Grid->setCurrentCell(current, column);
}

// Gives true only for non-empty text. Text is cleared first, so a failure never leaves the
// caller's old content in it.
bool GetClipboardText(QString &Text)
{
    Text.clear();
    try {
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return false;
        const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
        if (!mime)
            return false;
        if (mime->hasText()) {
            Text = mime->text();
        } else {
            // Tried in this order when Qt itself sees no text; the first format present ends the
            // search, even if its data is empty. STRING is Latin-1 by X11 convention, the others
            // are read as UTF-8.
            static const char *const formats[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING"};
            for (const char *f : formats) {
                const QString format = QString::fromLatin1(f);
                if (!mime->hasFormat(format))
                    continue;
                const QByteArray data = mime->data(format);
                Text = (format == QLatin1String("STRING")) ? QString::fromLatin1(data) : QString::fromUtf8(data);
                break;
            }
        }
    } catch (...) {
        Text.clear();
        return false;
    }
    return !Text.isEmpty();
}

QPoint PopupMenuPoint(QWidget *Control, QMenu *Menu, bool Above)
{
    const QRect r = Control->geometry(); // in the parent's coordinates
    // QRect::bottom is the last row inside the control, so the two added pixels leave one free
    // row. A control at top 10 with height 20 ends at row 29 and the menu starts at 31. Above it,
    // a menu 50 high starts at 9 - 50 = -41 and ends at row 8, again leaving one row free.
    QPoint p(r.left(), Above ? r.top() - 1 : r.bottom() + 1 + 1);
    if (Above && Menu)
        p.ry() -= Menu->sizeHint().height();
    QWidget *parent = Control->parentWidget();
    // A control without a parent is a window, whose geometry is already in screen coordinates.
    return parent ? parent->mapToGlobal(p) : p;
}

void PopupMenuAtControl(QWidget *Control, QMenu *Menu, bool Above)
{
    if (!Control || !Menu)
        return;
    // popup returns at once; the user's choice arrives later through the actions' triggered
    // signals.
    Menu->popup(PopupMenuPoint(Control, Menu, Above));
}

// Prefers the primary screen if it is in the current list, then the first one listed. The result
// is null without a GUI application or any screen, so callers check it before use.
QScreen *GetPrimaryMonitor()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary && screens.contains(primary))
        return primary;
    return screens.isEmpty() ? nullptr : screens.first();
}

void ScaleToFit(int MaxW, int MaxH, double &W, double &H)
{
    if (W == 0 || H == 0 || MaxW == 0 || MaxH == 0)
        return;
    // The larger ratio decides, so both sides fit and the proportions stay. For a limit of 100 x
    // 100, 200 x 50 gives f = 2 and becomes 100 x 25. Smaller sizes are enlarged: 50 x 20 gives f
    // = 0.5 and becomes 100 x 40. A zero in any value returned above, which avoids dividing by it.
    const double f = std::max(W / MaxW, H / MaxH);
    W = std::nearbyint(W / f);
    H = std::nearbyint(H / f);
}

// Searches only this program's visible top-level windows and returns the first match. An empty
// ClassName accepts any class, and an empty TitlePart accepts any window that has a title.
QWidget *FindWindowByTitle(const QString &ClassName, const QString &TitlePart)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    const QString part = TitlePart.toLower();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w || !w->isWindow() || !w->isVisible())
            continue;
        // Only the first 79 characters take part, so a match lying beyond them is not found.
        const QString title = w->windowTitle().left(79);
        if (title.isEmpty())
            continue;
        if (!ClassName.isEmpty()
            && QString::fromLatin1(w->metaObject()->className()).compare(ClassName, Qt::CaseInsensitive) != 0)
            continue;
        if (title.toLower().contains(part))
            return w;
    }
    return nullptr;
}

namespace {
QString InfoLine(const QString &prefix, QObject *o)
{
    const QString left = prefix + QString::fromLatin1(o->metaObject()->className());
    const QString right = o->objectName();
    try {
        // If PadWithDots throws, the two parts are joined by a single dot, so the info text still
        // gets its line.
        return PadWithDots(left, right, 70) + QLatin1Char('\n');
    } catch (const std::exception &) {
        return left + QLatin1Char('.') + right + QLatin1Char('\n');
    }
}

bool IsFrame(const QWidget *w)
{
    // Reads a dynamic property; a widget that lacks it yields an invalid QVariant, which converts
    // to false.
    return w->property("Frame").toBool();
}
} // namespace

// Climbs from the control through its parents, one line each, and stops at the first window. That
// window's owner follows, or the application object if it has none. A null Control gives an empty
// text.
QString ControlInfoText(QWidget *Control)
{
    QString text;
    for (QWidget *w = Control; w; w = w->parentWidget()) {
        if (w->isWindow()) {
            text += InfoLine(QStringLiteral("Form    : "), w);
            QWidget *owner = w->parentWidget();
            if (owner) {
                QWidget *ownerForm = owner->window();
                text += InfoLine(IsFrame(owner) ? QStringLiteral("Frame   : ") : QStringLiteral("Form    : "), ownerForm);
            } else if (QCoreApplication::instance()) {
                text += InfoLine(QStringLiteral("Compon. : "), QCoreApplication::instance());
            }
            break;
        }
        text += InfoLine(IsFrame(w) ? QStringLiteral("Frame : ") : QStringLiteral("Control : "), w);
    }
    return text;
}

void ShowControlInfoAtMouse()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    // The widget under the mouse gets its whole parent chain. Only when there is none does the
    // focused widget appear, with a single line.
    if (QWidget *w = QApplication::widgetAt(QCursor::pos())) {
        ShowMsgOpt(ControlInfoText(w), 0, false);
        return;
    }
    if (QWidget *active = QApplication::focusWidget())
        ShowMsgOpt(InfoLine(active->isWindow() ? QStringLiteral("Form    : ") : QStringLiteral("Control : "), active), 0,
                   true);
}

bool IsDarkStyle(const QString &StyleName, bool DarkModeForced)
{
    if (DarkModeForced)
        return true;
    // Lowers just A to Z, which is enough for the three ASCII words searched below. They match
    // anywhere in the name, so "MyDarkBlue" counts as dark.
    QString lower = StyleName;
    for (QChar &c : lower)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return lower.contains(QLatin1String("dark")) || lower.contains(QLatin1String("black"))
           || lower.contains(QLatin1String("charcoal"));
}

void DrawFileIcon(QPainter *Canvas, const QString &FileName, const QRect &Rect, int Flags)
{
    Q_UNUSED(Canvas);
    Q_UNUSED(Rect);
    Q_UNUSED(Flags);
    const QString ext = QFileInfo(FileName).suffix().toLower();
    Q_UNUSED(ext); // no file-type icons on this platform
}

void SplitDocumentTarget(const QString &Target, QString &Open, QString &Params)
{
    Open.clear();
    Params.clear();
    // Looks for the partner of an opening quote. The result is -1 if the target does not start
    // with a quote or never closes it.
    const qsizetype closing = Target.startsWith(QLatin1Char('"')) ? Target.indexOf(QLatin1Char('"'), 1) : -1;
    if (closing > 0) {
        Open = Target.left(closing + 1);
        // The rest becomes one quoted parameter unless it has quotes of its own: "/opt/a b" x y,
        // with the path in quotes, gives Params "x y" in quotes, which splitCommand later reads as
        // a single argument. The cut to 255 characters happens before the quotes are added.
        Params = Target.mid(closing + 1).trimmed().left(255);
        if (!Params.isEmpty() && !Params.contains(QLatin1Char('"')))
            Params = QLatin1Char('"') + Params + QLatin1Char('"');
    } else if (const qsizetype q = Target.indexOf(QLatin1Char('"')); q > 0) {
        // An unquoted start followed by a quote: prog "a b" splits into Open prog and Params "a b"
        // with its quotes kept.
        Open = Target.left(q).trimmed();
        Params = Target.mid(q);
    } else {
        Open = Target;
    }
    // With parameters present, Open keeps its quotes, which is why OpenDocument strips them itself
    // before looking at the file system.
    if (Params.isEmpty())
        Open.remove(QLatin1Char('"'));
}

void OpenDocument(const QString &Target)
{
    if (Target.isEmpty())
        return;
    QString open, params;
    SplitDocumentTarget(Target, open, params);
    QString thing = open;
    thing.remove(QLatin1Char('"'));
    const QFileInfo fi(thing);
    // by name (helper): whether the thing its caller names is a program
    if (!params.isEmpty() && fi.isFile() && fi.isExecutable()) {
        // Parameters go to the program as an argument list; no shell ever parses them.
        // by name (helper): starts the program its caller names, with its parameters as an argument list
        StartDetachedProgram(fi.absoluteFilePath(), QProcess::splitCommand(params));
        return;
    }
    // An existing file wins over reading the text as an address, so a file whose name contains a
    // colon still opens as a file.
    QUrl url;
    // Asks for at least two characters before the colon, so "mailto:" counts as a scheme while a
    // single letter such as "C:" does not.
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+:"));
    // by name (helper): whether the document its caller names is there
    if (fi.exists())
        url = QUrl::fromLocalFile(fi.absoluteFilePath());
    else if (scheme.match(thing).hasMatch())
        url = QUrl(thing, QUrl::TolerantMode);
    else
        url = QUrl::fromUserInput(thing);
    // Text without a file or scheme went through fromUserInput, which can complete a bare host
    // name; whatever stays invalid is dropped silently.
    if (url.isValid())
        // by name (helper): opens the document or address its caller names with the desktop's program
        QDesktopServices::openUrl(url);
}

QString LastOSErrorText()
{
    // Copied before anything else because later library calls may overwrite errno. For the same
    // reason callers should invoke this directly after the failing call.
    const int err = errno;
    return QStringLiteral("Fehlernummer: %1: %2").arg(err).arg(OsErrorText(err));
}

bool Keys::IsShiftKeypressed()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    // Asks for the keyboard's state at this moment; keyboardModifiers would report the state as of
    // the last event received.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

// ---------------------------------------------------------------- design dialog

TF_Design::TF_Design(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_Design"));
    setWindowTitle(QStringLiteral("Oberflächendesign"));
    auto *layout = new QVBoxLayout(this);
    cbMenuDesign = new QComboBox(this);
    cbMenuDesign->setObjectName(QStringLiteral("cbMenuDesign"));
    cbMenuDesign->addItem(QStringLiteral("*Windows"));
    cbMenuDesign->setEditable(true);
    layout->addWidget(cbMenuDesign);
    // Pointers to the members let one loop create all four boxes and store them; i = 0 fills
    // cbScale1. They start without entries.
    QComboBox **scales[] = {&cbScale1, &cbScale2, &cbScale3, &cbScale4};
    for (int i = 0; i < 4; ++i) {
        *scales[i] = new QComboBox(this);
        (*scales[i])->setObjectName(QStringLiteral("cbScale%1").arg(i + 1));
        layout->addWidget(*scales[i]);
    }
    bnChangeDesign = new QPushButton(QStringLiteral("Übernehmen"), this);
    bnChangeDesign->setObjectName(QStringLiteral("bnChangeDesign"));
    layout->addWidget(bnChangeDesign);
    connect(bnChangeDesign, &QPushButton::clicked, this, &TF_Design::bnChangeDesignClick);
    FormCreate();
}

TF_Design::~TF_Design() = default;

void TF_Design::FormCreate()
{
    // A style missing from the list is shown as plain edit text, so the dialog displays the style
    // in use without adding an entry.
    const int i = cbMenuDesign->findText(DesignStyleName);
    if (i >= 0)
        cbMenuDesign->setCurrentIndex(i);
    else
        cbMenuDesign->setEditText(DesignStyleName);
}

// Takes the edit text, so a typed name works like a listed one. The name is stored first and the
// colours are set last; the dialog stays open.
void TF_Design::bnChangeDesignClick()
{
    DesignStyleName = cbMenuDesign->currentText();
    if (!DesignIniFileName.isEmpty()) {
        // by name (private): the design settings file in the settings folder
        TIniFile ini(DesignIniFileName);
        ini.WriteString(QStringLiteral("Design"), QStringLiteral("Menu"), DesignStyleName);
        // by name (private): as above
        ini.UpdateFile();
    }
    SetStyleColors(DesignStyleName);
}

void TF_Design::closeEvent(QCloseEvent *e)
{
    e->accept(); // nothing to do when the dialog closes
}

// ---------------------------------------------------------------- printer setup

std::function<QByteArray()> TPrinterSetup::GetSetupRecord;
// Both hooks are empty until the program sets them. Saving then writes nothing, and loading reads
// the record but passes it to nobody.
std::function<void(const QByteArray &)> TPrinterSetup::SetSetupRecord;

void TPrinterSetup::SaveSetup(const QString &PrinterName, const QString &FileName)
{
    Q_UNUSED(PrinterName); // the printer selected now is the one stored
    // At most 220 bytes are kept, the same number LoadSetup reads. An empty record returns before
    // the file is opened, leaving an earlier setup in place.
    const QByteArray record = GetSetupRecord ? GetSetupRecord().left(220) : QByteArray();
    if (record.isEmpty())
        return;
    // A setup that cannot be written whole keeps the one stored before.
    // by name (helper): writes the printer setup file its caller names by TSafeFile
    TSafeFile f(FileName);
    if (f.open(QIODevice::WriteOnly) && f.write(record) == record.size())
        f.commit();
}

void TPrinterSetup::LoadSetup(const QString &PrinterName, const QString &FileName)
{
    Q_UNUSED(PrinterName);
    // by name (helper): reads the printer setup file its caller names
    QFile f(FileName);
    // A missing, empty or unreadable file leaves the current printer setup as it is, since the
    // hook is not called.
    if (!f.exists() || f.size() == 0 || !f.open(QIODevice::ReadOnly))
        return;
    const QByteArray record = f.read(220);
    if (SetSetupRecord)
        SetSetupRecord(record);
}

// ---------------------------------------------------------------- splash form

Tfrm_Splash::Tfrm_Splash(QWidget *parent) : QDialog(parent, Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frm_Splash"));
    resize(370, 235);
    auto *layout = new QVBoxLayout(this);
    lbVersion = new QLabel(QStringLiteral("Version "), this);
    lbVersion->setObjectName(QStringLiteral("lbVersion"));
    lbRights = new QLabel(QStringLiteral("© "), this);
    lbRights->setObjectName(QStringLiteral("lbRights"));
    layout->addWidget(lbVersion);
    layout->addWidget(lbRights);
    WinMan.InitRescale(this);
    lbVersion->setText(lbVersion->text() + QStringLiteral("10.15"));
    const QString buildDate = QStringLiteral("29.10.2026");
    lbRights->setText(lbRights->text() + buildDate.mid(6, 4));
    // Centres the form by subtracting its own middle: at 370 x 235 that is (184, 117), so a screen
    // centre of (959, 539) puts the corner at (775, 422). Without a screen the position is left to
    // the platform.
    if (QScreen *s = GetPrimaryMonitor())
        move(s->geometry().center() - rect().center());
}

Tfrm_Splash::~Tfrm_Splash()
{
    // Counterpart of InitRescale in the constructor, called while the form still exists.
    WinMan.RemoveFrm(this);
}
