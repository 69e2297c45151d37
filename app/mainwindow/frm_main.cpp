/*
 * Creates the main window, wires it to the session and takes it down again. The constructor builds
 * the layout and the timers and then calls FormCreate, which finds controls by object name,
 * connects the session's signals and hooks, and applies options and colours. From then on the
 * session changes the title, status panels and banner through signals, and asks the window for
 * answers through SessionHooks. Events such as showing, resizing and closing go through
 * GuardedCall to the matching form handler. FormDestroy releases the file lock first, then stops
 * the timers and removes the hooks. The function-bar tabs keep their selected state in Tag, which
 * click and hover handling share.
 */
#include "frm_main.h"

#include "adr_close.h"
#include "adr_record.h"
#include "lock_session.h"
#include "options.h"
#include "program_init.h"
#include "frm_main_interface.h"
#include "tw_colors.h"
#include "tw_library.h"
#include "main_view.h"
#include "namelist.h"
#include "session_hooks.h"
#include "startfile.h"
#include "tw_inifile.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"
#include "tw_winpos.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLayout>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

// The chosen colour style is dark (set when the window is made).
static bool SimpleTableDarkStyle = false;

namespace {
// The colour of the selected function-bar tab ($F0CAA6: blue F0, green CA, red A6).
constexpr TColor SelectedTabColor = 0xF0CAA6;
} // namespace

// ---------------------------------------------------------------------------------------

TTabPanel::TTabPanel(const QString &name, const QString &caption, QWidget *parent)
    : QLabel(parent), m_caption(caption)
{
    setObjectName(name);
    // Show the accelerator letter underlined; the "&" itself is not shown.
    QString html = caption.toHtmlEscaped();
    // The search is for "&amp;" because the caption has already been escaped. "&Datei" becomes
    // "&amp;Datei", so amp is 0, the letter sits at amp + 5, and the result is "<u>D</u>atei". A
    // mark at the very end has no letter after it and is left as it is.
    const int amp = html.indexOf(QLatin1String("&amp;"));
    if (amp >= 0 && amp + 5 < html.size())
        html = html.left(amp) + QStringLiteral("<u>") + html.mid(amp + 5, 1) + QStringLiteral("</u>") + html.mid(amp + 6);
    // The text is now HTML, so the format is fixed instead of being left to the label's own
    // detection.
    setTextFormat(Qt::RichText);
    setText(html);
    setAlignment(Qt::AlignCenter);
    setMinimumWidth(76);
    // Without this the label would not paint its Window colour, and SetColor would have no visible
    // effect.
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    // Both colours start from the palette, because ApplyColors writes both at once: a first call
    // of SetFontColor alone must not put an unset background into the palette.
    m_color = palette().color(QPalette::Window);
    m_fontColor = palette().color(QPalette::WindowText);
}

void TTabPanel::SetColor(const QColor &c)
{
    m_color = c;
    ApplyColors();
}

void TTabPanel::SetFontColor(const QColor &c)
{
    m_fontColor = c;
    ApplyColors();
}

// Writes both stored colours into a copy of the palette and sets that copy, so the other colour
// roles stay as they are.
void TTabPanel::ApplyColors()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, m_color);
    p.setColor(QPalette::WindowText, m_fontColor);
    setPalette(p);
    update();
}

// A click counts on release, and only while the pointer is still inside the panel. Pressing,
// dragging off and letting go therefore selects nothing.
void TTabPanel::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit Clicked();
    QLabel::mouseReleaseEvent(e);
}

void TTabPanel::enterEvent(QEnterEvent *e)
{
    emit MouseEnter();
    QLabel::enterEvent(e);
}

void TTabPanel::leaveEvent(QEvent *e)
{
    emit MouseLeave();
    QLabel::leaveEvent(e);
}

TPanel::TPanel(const QString &name, QWidget *parent) : QFrame(parent)
{
    setObjectName(name);
}

TSpeedButton::TSpeedButton(const QString &name, const QString &caption, const QString &hint, QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(name);
    setAutoRaise(true);
    SetCaption(caption);
    if (!hint.isEmpty())
        setToolTip(hint);
}

// Keeps the caption unchanged for Caption() and shows a copy in which the line breaks are "\n".
void TSpeedButton::SetCaption(const QString &caption)
{
    m_caption = caption;
    QString shown = caption;
    // The pair must be replaced before the single "\r". In the other order "A\r\nB" would become
    // "A\n\nB", with an empty line in between.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setText(shown);
}

// ---------------------------------------------------------------------------------------

Tfrm_Main::Tfrm_Main(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frm_Main"));
    // Set before anything is built, so code called during construction can already reach the
    // window through AppWindows.
    AppWindows.frm_Main = this;
    // BuildLayout and ConnectTimers have to come before FormCreate, which looks up the controls
    // and timers by name and skips those it does not find.
    BuildLayout();
    ConnectTimers();
    resize(1124, 731 + 60);
    // The filter sits on the application, so eventFilter sees the events of other windows' widgets
    // too, not just those of this one.
    qApp->installEventFilter(this);
    FormCreate();
}

Tfrm_Main::~Tfrm_Main()
{
    // The filter goes first, so that events raised during the teardown no longer reach a window
    // that is half gone. The child controls still exist here, because the QObject base deletes
    // them after this body.
    qApp->removeEventFilter(this);
    FormDestroy();
    // Cleared only if it still points here, so a window registered in the meantime keeps its
    // entry.
    if (AppWindows.frm_Main == this)
        AppWindows.frm_Main = nullptr;
}

// Looks for a menu of that name first and returns its menuAction, so callers can show or hide a
// whole submenu the same way as a single item. The result is null when neither a menu nor an
// action has the name.
QAction *Tfrm_Main::Action(const QString &name) const
{
    if (QMenu *m = findChild<QMenu *>(name))
        return m->menuAction();
    return findChild<QAction *>(name);
}

QMenu *Tfrm_Main::PopupMenu(const QString &name) const
{
    return findChild<QMenu *>(name);
}

// findChild compares names exactly, so the labels are walked by hand to ignore case. Index 8
// matches "panels8" as well as "Panels8", but not "panels80".
QLabel *Tfrm_Main::GetStatusPanel(int Index) const
{
    const QString wanted = QStringLiteral("panels%1").arg(Index);
    const QList<QLabel *> labels = findChildren<QLabel *>();
    for (QLabel *l : labels)
        if (l->objectName().compare(wanted, Qt::CaseInsensitive) == 0)
            return l;
    return nullptr;
}

QTimer *Tfrm_Main::Timer(const QString &name) const
{
    // Only timers owned directly by the window are found. One inside a child widget is not, even
    // if it has the same name.
    return findChild<QTimer *>(name, Qt::FindDirectChildrenOnly);
}

// Runs a command with CurrentSender set to its origin. The previous sender is put back afterwards,
// so a command that runs another one sees its own sender again when the inner one returns.
void Tfrm_Main::Run(const QString &handler, QObject *Sender)
{
    QObject *previous = m_currentSender;
    m_currentSender = Sender;
    GuardedCall(Sender, [&] { CallMainCommand(handler, Sender); });
    m_currentSender = previous;
}

void Tfrm_Main::FillDetailTabs()
{
    auto *tabs = Control<QTabBar>(QStringLiteral("TabSet1"));
    auto *pages = Control<QStackedWidget>(QStringLiteral("TabN1"));
    if (!tabs || !pages)
        return;
    // Removing and adding tabs changes the current index, which would otherwise emit
    // currentChanged while the bar is only half filled.
    const QSignalBlocker block(tabs);
    while (tabs->count() > 0)
        tabs->removeTab(0);
    for (int i = 0; i < pages->count(); ++i)
        tabs->addTab(pages->widget(i)->property("PageName").toString());
    // The bar was rebuilt to match the page stack, so the stack decides which tab is current.
    tabs->setCurrentIndex(pages->currentIndex());
}

// ---------------------------------------------------------------------------------------
// Creation, showing, closing.

void Tfrm_Main::FormCreate()
{
    if (auto *cbFields = Control<QComboBox>(QStringLiteral("cbFields"))) {
        cbFields->clear();
        cbFields->addItems(AdrFieldNamesText.split(QLatin1Char(';')));
        // "Alle Felder" is put in front of the field names, so a field's index in the box is one
        // higher than its place in AdrFieldNamesText.
        cbFields->insertItem(0, QStringLiteral("Alle Felder"));
        cbFields->setCurrentIndex(0);
    }
    // The name list, the view box, the detail panes and the name list's columns.
    InstallNameListParts(this);

    MsgDlgSettings.DialogCaptionText = ProgramTitle;

    // The per-address table views on the tables page; editing happens in the address window.
    QWidget **frames[] = {&F_SimpleTable1, &F_SimpleTable2, &F_SimpleTable3};
    // Looks for the sheets Tabelle1 to Tabelle3. Without the sheet or the CreateSimpleTable hook,
    // the matching F_SimpleTable pointer stays null, so users of these fields must check them.
    for (int i = 0; i < 3; ++i) {
        QWidget *sheet = Control(QStringLiteral("Tabelle%1").arg(i + 1));
        if (sheet && MainHooks().CreateSimpleTable) {
            *frames[i] = MainHooks().CreateSimpleTable(sheet, [this] { Run(QStringLiteral("bnEditTableClick"), this); });
            if (*frames[i] && sheet->layout())
                sheet->layout()->addWidget(*frames[i]);
        }
    }

    // Help requests of the message dialogs arrive as text messages.
    m_helpConnection = connect(&DefaultMessageManager(), &TMessageManager::StringMessage, this,
                               [this](const QString &text) { GuardedCall(this, [&] { HelpMessageReceived(text); }); });
    // Any value other than 0 marks the connection as live. FormDestroy tests it before
    // disconnecting.
    MMManagerIDMain = 1;
    InstallOpenFileHandler();

    // Context menus of the name list and the detail grid pop up by themselves.
    if (auto *sgNames = Control<QTableView>(QStringLiteral("sgNames")))
        connect(sgNames, &QWidget::customContextMenuRequested, this, [this, sgNames](const QPoint &pos) {
            // The position comes in viewport coordinates, so it is the viewport that maps it to
            // the screen. Mapping through the table itself would shift the menu by the size of the
            // headers. A menu without entries is not opened.
            if (QMenu *m = PopupMenu(QStringLiteral("popListe")); m && !m->actions().isEmpty())
                m->popup(sgNames->viewport()->mapToGlobal(pos));
        });
    if (auto *sgAdress = Control<QTableWidget>(QStringLiteral("sgAdress")))
        connect(sgAdress, &QWidget::customContextMenuRequested, this, [this, sgAdress](const QPoint &pos) {
            if (QMenu *m = PopupMenu(QStringLiteral("popAdress")); m && !m->actions().isEmpty())
                m->popup(sgAdress->viewport()->mapToGlobal(pos));
        });
    if (QWidget *bnPicMenu = Control(QStringLiteral("bnPicMenu")))
        bnPicMenu->setVisible(true);
    // Commands not offered on this platform.
    for (const char *name : {"mnu_Backup", "bnBackupRestore", "bnSerBrief", "mnu_PropFile", "mnu_openDocFileWith", "mnu_PicProp",
                             "pop_openpicwith"}) {
        // Some of these names are menu items and others are buttons, so the action is tried first
        // and then the widget. A name found as neither is skipped.
        if (QAction *a = Action(QString::fromUtf8(name)))
            a->setVisible(false);
        else if (QWidget *w = Control(QString::fromUtf8(name)))
            w->setVisible(false);
    }

    FillDetailTabs();
    // Connected before the program start below, so a notice that the session sends during it
    // already reaches the window.
    InstallSessionHooks();
    // An InitProgram hook replaces the whole default start: with it set, neither
    // InitProgramSettings nor the StartTimer is started from here.
    if (MainHooks().InitProgram) {
        MainHooks().InitProgram(this);
    } else {
        InitProgramSettings();
        if (QTimer *t = Timer(QStringLiteral("StartTimer")))
            t->start();
    }

    if (auto *TabN1 = Control<QStackedWidget>(QStringLiteral("TabN1")))
        TabN1->setCurrentIndex(0);
    if (auto *TabSet1 = Control<QTabBar>(QStringLiteral("TabSet1")))
        TabSet1->setCurrentIndex(0);
    WinMan.InitRescale(this);
    if (QWidget *pnR = Control(QStringLiteral("pnR"))) {
        const int w = IniReadInteger(QStringLiteral("Options"), QStringLiteral("SplitterW"), 310);
        if (auto *split = Control<QSplitter>(QStringLiteral("AdvSplitter1"))) {
            // A splitter that has not been laid out yet can report a small width, so the window's
            // width is the lower limit. With a total of 1124, a saved width of 310 and a handle of
            // 4, the left side gets 810. It never gets less than 100.
            const int total = qMax(split->width(), width());
            split->setSizes({qMax(100, total - w - split->handleWidth()), w});
        }
        // pnR also gets the width directly, as it is pnR's width that WriteWindowSettings saves
        // under SplitterW.
        pnR->resize(w, pnR->height());
    }

    if (QWidget *bnRemoveFilter = Control(QStringLiteral("bnRemoveFilter"))) {
        QAction *f = Action(QStringLiteral("Filteraufheben1"));
        const QString key = f ? f->shortcut().toString(QKeySequence::PortableText) : QString();
        bnRemoveFilter->setToolTip(QStringLiteral("Aufheben per Klick oder ESC oder") + QLatin1Char(' ') + key);
    }

    setWindowTitle(ProgramTitle);
    // Selects the first tab through the click handler, so page, Tag and colours agree from the
    // start. If sbFile is missing, the null sender is ignored.
    sbFileClick(Control(QStringLiteral("sbFile")));

    // The option text comes from the hook when one is set, otherwise from the program's own
    // options.
    const auto option = [](const char *name) {
        return MainHooks().OptionText ? MainHooks().OptionText(QString::fromUtf8(name)) : OptionText(QString::fromUtf8(name));
    };
    // The mail merge commands are hidden only when the option text contains "/ Office". An empty
    // option leaves them visible.
    const bool serial = !option("OptTextverarbeitung").contains(QStringLiteral("/ Office"));
    if (QAction *a = Action(QStringLiteral("Serienbriefdrucken1")))
        a->setVisible(serial);
    if (QAction *a = Action(QStringLiteral("SerienbriefManageranzeigen1")))
        a->setVisible(serial);
    if (QAction *a = Action(QStringLiteral("mnu_NewBill")))
        a->setVisible(!option("OptInvoiceProgramPath").isEmpty());
    if (QAction *a = Action(QStringLiteral("mnu_NewTable")))
        a->setVisible(!option("OptSpreadsheetExename").isEmpty());

    ApplyOptionsAtStart();
    if (QWidget *w = Control(QStringLiteral("pnShowLetterManager")))
        w->setVisible(false);

    SetStyleColors(QStringLiteral("OfficeSilver"));
    SimpleTableDarkStyle = IsDarkStyle(DesignStyleName, Options().DarkModeForced);
    ColorStyle.UseStyleColors = true;
    SetOwnerDrawMenus(this);
    // 0xFFFFFF is white, which keeps message text readable on a dark background.
    if (SimpleTableDarkStyle)
        MsgDlgSettings.MsgTextColor = 0xFFFFFF;
}

void Tfrm_Main::ApplyOptionsAtStart()
{
    const QString editor = MainHooks().OptionText ? MainHooks().OptionText(QStringLiteral("OptEditorExename"))
                                                  : OptionText(QStringLiteral("OptEditorExename"));
    auto *bnNewLetter = Control<TSpeedButton>(QStringLiteral("bnNewLetter"));
    // The tooltip is the program's file name without folder and last extension, in lower case:
    // "Edit.New.exe" gives "edit.new". With no editor set, the existing tooltip stays.
    if (!editor.isEmpty() && bnNewLetter)
        bnNewLetter->setToolTip(QFileInfo(editor).completeBaseName().toLower());
    auto *bnWord = Control<TSpeedButton>(QStringLiteral("bnWord"));
    // Remembered because pnStartBack is narrowed by this amount below: a panel of 200 with a
    // button of 60 ends at 140. Without bnWord the width is 0 and the panel keeps its size.
    const int wordWidth = bnWord ? bnWord->width() : 0;
    if (bnWord)
        bnWord->setVisible(false);
    // The small choice button belongs under bnWord and goes with it.
    if (QWidget *w = Control(QStringLiteral("bnSelectWordProcessor")))
        w->setVisible(false);
    if (QWidget *pnDoc = Control(QStringLiteral("pnDoc")); pnDoc && bnNewLetter)
        pnDoc->setMinimumWidth(bnNewLetter->sizeHint().width() + 2);
    if (QWidget *pnStartBack = Control(QStringLiteral("pnStartBack")))
        pnStartBack->resize(qMax(0, pnStartBack->width() - wordWidth), pnStartBack->height());
}

void Tfrm_Main::FormShow()
{
    emit StartNotices().StartTipsRequested();
    if (QTimer *t = Timer(QStringLiteral("TimerCommunicate")))
        t->start();
}

void Tfrm_Main::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // Qt sends a show event each time the window is shown again. The flag limits FormShow to the
    // first one, and it is set beforehand so that a nested show event cannot start it twice.
    if (!m_shown) {
        m_shown = true;
        GuardedCall(this, [this] { FormShow(); });
    }
}

// The hook or the default check answers through CanClose, which closeEvent passes in as true. An
// answer has to be written only to refuse the closing.
void Tfrm_Main::FormCloseQuery(QObject *Sender, bool &CanClose)
{
    if (MainHooks().CheckBeforeExit)
        MainHooks().CheckBeforeExit(Sender, CanClose);
    else
        CheckBeforeExit(CanClose);
}

void Tfrm_Main::closeEvent(QCloseEvent *e)
{
    bool CanClose = true;
    // A failure inside the close query (it has been shown) keeps the window only while changes are
    // unsaved: then the file is at stake. Without them nothing holds the program.
    if (!GuardedCall(this, [&] { FormCloseQuery(this, CanClose); }))
        CanClose = !Session().AdrFileModified;
    if (CanClose)
        e->accept();
    else
        e->ignore();
}

// The flag makes a second call do nothing, so the lock is released and Destroying is sent just
// once, whether the call comes from the destructor or from elsewhere.
void Tfrm_Main::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    // Runs while the session hooks are still in place, so receivers of Destroying can still use
    // them.
    GuardedCall(this, [this] { MainFormCleanup(); });
    for (const char *t : {"StartTimer", "TimerCommunicate", "NavTimer", "StartOnOtherOS", "timAuto"})
        if (QTimer *timer = Timer(QString::fromUtf8(t)))
            timer->stop();
    if (MMManagerIDMain != 0) {
        disconnect(m_helpConnection);
        MMManagerIDMain = 0;
    }
    RemoveSessionHooks();
    WinMan.RemoveFrm(this);
}

void Tfrm_Main::InstallSessionHooks()
{
    // The notices of the session: connected to this window, so they end with it.
    TAdrSession *s = &Session();
    connect(s, &TAdrSession::AdrViewChanged, this, [](bool EnableCommands) { UpdateAdrView(EnableCommands); });
    connect(s, &TAdrSession::StatusLineChanged, this, [] { UpdateStatusLine(); });
    // The null argument tells the handler that no control was clicked and that the change came
    // from the session.
    connect(s, &TAdrSession::CurrentAdrChanged, this, [] {
        if (MainHooks().lbNamesClick)
            MainHooks().lbNamesClick(nullptr);
    });
    // The title bar marks unsaved changes the desktop's way ("[*]" becomes "*" while modified).
    connect(s, &TAdrSession::CaptionChanged, this, [this](const QString &Caption) {
        setWindowTitle(Caption + QStringLiteral("[*]"));
        setWindowModified(Session().AdrFileModified);
    });
    // Polls the modified flag every 300 ms, so a change that comes without CaptionChanged still
    // reaches the title bar. The title is touched only when the two states differ.
    auto *modifiedMark = new QTimer(this);
    modifiedMark->setObjectName(QStringLiteral("timModifiedMark"));
    connect(modifiedMark, &QTimer::timeout, this, [this] {
        if (isWindowModified() != Session().AdrFileModified)
            setWindowModified(Session().AdrFileModified);
    });
    modifiedMark->start(300);
    connect(s, &TAdrSession::StatusPanelChanged, this, [this](int Panel, const QString &Text) {
        if (QLabel *p = GetStatusPanel(Panel))
            p->setText(Text);
    });
    // Long work of the session runs on the main thread's behalf without returning to the event
    // loop: its progress is painted at once.
    connect(s, &TAdrSession::WorkProgress, this, [this](const QString &Text, int, int) {
        if (QLabel *p = GetStatusPanel(8)) {
            p->setText(Text);
            p->repaint();
        }
    });
    connect(s, &TAdrSession::StatusHintChanged, this, [this](int Panel, const QString &Hint) {
        if (QLabel *p = GetStatusPanel(Panel))
            p->setToolTip(Hint);
    });
    connect(s, &TAdrSession::ReadOnlyChanged, this, [this](bool Visible) {
        if (QWidget *w = Control(QStringLiteral("pnReadOnlyInfo")))
            w->setVisible(Visible);
    });
    connect(s, &TAdrSession::MoreOptionsButtonChanged, this, [this](bool Visible, bool Enabled) {
        if (QWidget *w = Control(QStringLiteral("bnMoreOptions"))) {
            w->setVisible(Visible);
            w->setEnabled(Enabled);
        }
    });
    if (auto *bn = Control<QAbstractButton>(QStringLiteral("bnMoreOptions")))
        connect(bn, &QAbstractButton::clicked, this, [bn] { GuardedCall(bn, [] { TakeOverFromBanner(); }); });
    // Goes through sbFileClick, so a switch asked for by the session also updates Tag and colours,
    // just like a click.
    connect(s, &TAdrSession::FunctionTabSelected, this, [this](bool StartTab) {
        sbFileClick(Control(StartTab ? QStringLiteral("sbStart") : QStringLiteral("sbFile")));
    });
    connect(s, &TAdrSession::GridLayoutRequested, this, [](const QString &Text) { RestoreGridDefaults(Text); });
    connect(s, &TAdrSession::AlertRequested, this, [] { QApplication::beep(); });

    // The calls that need an answer of this window.
    TSessionHooks &h = SessionHooks();
    h.ProgramTitle = [] { return ProgramTitle; };
    h.ReadOnlyBannerVisible = [this] {
        QWidget *w = Control(QStringLiteral("pnReadOnlyInfo"));
        // isHidden tells whether the banner itself was hidden. isVisible would also be false while
        // the main window is not on the screen.
        return w && !w->isHidden();
    };
    h.MainFormActive = [this] { return IsOwnWindowActive(); };
    h.GridSettingsText = [this] { return GridSettingsToText(Control<QTableView>(QStringLiteral("sgNames"))); };
    h.WriteWindowSettings = [this](TIniFile &Ini) { WriteWindowSettings(Ini); };
}

// Undoes InstallSessionHooks. Most of the hooks capture this window, so one left behind would call
// into a deleted object. The plain hooks are not Qt connections and must be cleared one by one.
void Tfrm_Main::RemoveSessionHooks()
{
    disconnect(&Session(), nullptr, this, nullptr);
    TSessionHooks &h = SessionHooks();
    h.ProgramTitle = nullptr;
    h.ReadOnlyBannerVisible = nullptr;
    h.MainFormActive = nullptr;
    h.GridSettingsText = nullptr;
    h.WriteWindowSettings = nullptr;
}

void Tfrm_Main::WriteWindowSettings(TIniFile &Ini)
{
    // The layout of the window itself: position, detail pane width and the splitters.
    const int state = isMinimized() ? 1 : isMaximized() ? 2 : 0;
    const QRect g = geometry();
    Ini.WriteString(QStringLiteral("Windowpos"), QStringLiteral("Main"),
                    QStringLiteral("%1#%2#%3#%4#%5").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height()).arg(state));
    if (QWidget *pnR = Control(QStringLiteral("pnR")))
        Ini.WriteInteger(QStringLiteral("Options"), QStringLiteral("SplitterW"), pnR->width());
    if (QWidget *sgAdress = Control(QStringLiteral("sgAdress")))
        Ini.WriteInteger(QStringLiteral("Splitter"), QStringLiteral("Relation2"), sgAdress->height());
    if (QWidget *pbBild = Control(QStringLiteral("pbBild")))
        Ini.WriteInteger(QStringLiteral("PicSplitter"), QStringLiteral("RelationTop"), pbBild->height());
    if (QWidget *pnContent = Control(QStringLiteral("pnContent")))
        Ini.WriteInteger(QStringLiteral("docSplitter"), QStringLiteral("RelationTop"), pnContent->height());
    if (auto *cb = Control<QAbstractButton>(QStringLiteral("cbShowDocContent")))
        Ini.WriteBool(QStringLiteral("Options"), QStringLiteral("ShowDocContent"), cb->isChecked());
    if (auto *cbFields = Control<QComboBox>(QStringLiteral("cbFields")))
        Ini.WriteString(QStringLiteral("Options"), QStringLiteral("LastSearchField"), cbFields->currentText());
}

void Tfrm_Main::MainFormCleanup()
{
    ReleaseFileLock();
    emit Destroying();
}

// ---------------------------------------------------------------------------------------
// Resizing.

void Tfrm_Main::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    GuardedCall(this, [this] { FormResize(); });
}

void Tfrm_Main::changeEvent(QEvent *e)
{
    QMainWindow::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange) {
        auto *sc = static_cast<QWindowStateChangeEvent *>(e);
        // Reacts only to the change out of the minimized state. Going from normal to maximized
        // does not lead here.
        if ((sc->oldState() & Qt::WindowMinimized) && !(windowState() & Qt::WindowMinimized))
            GuardedCall(this, [this] { ApplicationEvents1Restore(); });
    }
}

void Tfrm_Main::FormResize()
{
    AdjustLayoutOnResize();
}

void Tfrm_Main::AdvSplitter1Moved()
{
    AdjustLayoutOnResize();
}

void Tfrm_Main::ApplicationEvents1Restore()
{
    if (windowState() & Qt::WindowMaximized)
        DoMaximizeAdjustment();
}

void Tfrm_Main::AdjustLayoutOnResize()
{
    // Only asks for a later repaint, so it is done even when the return below skips the rest.
    if (!ProgramEnding)
        if (QWidget *sgNames = Control(QStringLiteral("sgNames")))
            sgNames->update();
    // While the window is minimized its sizes are no use for a layout, so the column widths stay
    // as they were.
    if (ProgramClosingFlag() || (windowState() & Qt::WindowMinimized))
        return;

    auto *TabN1 = Control<QStackedWidget>(QStringLiteral("TabN1"));
    // The address grid is on the first detail page, so its columns are fitted only while that page
    // is shown. Column 1 takes what is left: a grid of 400 with a first column of 120 and a scroll
    // bar of 16 leaves 400 - (120 + 16 + 9) = 255.
    if (TabN1 && TabN1->currentIndex() == 0) {
        auto *sgAdress = Control<QTableWidget>(QStringLiteral("sgAdress"));
        auto *ScrollBar1 = Control<QScrollBar>(QStringLiteral("ScrollBar1"));
        if (sgAdress && ScrollBar1)
            sgAdress->setColumnWidth(1, qMax(0, sgAdress->width() - (sgAdress->columnWidth(0) + ScrollBar1->width() + 9)));
        // memo1 takes the width of pnMemo less sgDummy through the panel's layout.
    }
    auto *cboAnsicht = Control<QComboBox>(QStringLiteral("cboAnsicht"));
    QWidget *pnBackGround = centralWidget();
    if (cboAnsicht && pnBackGround) {
        // The row height is estimated from the font plus 4 pixels, so that the open list fits the
        // window: 700 pixels with rows of 20 give 35 entries. The limit is at least 1.
        const int itemHeight = cboAnsicht->fontMetrics().height() + 4;
        if (itemHeight != 0)
            cboAnsicht->setMaxVisibleItems(qMax(1, pnBackGround->height() / itemHeight));
    }
    if (auto *sgFiles = Control<QTableWidget>(QStringLiteral("sgFiles"))) {
        // The date column is as wide as this sample text in the current font, and the name column
        // gets the rest, but never a negative width.
        const int dateWidth = sgFiles->fontMetrics().horizontalAdvance(QStringLiteral("22.02.2000 AAAA"));
        sgFiles->setColumnWidth(1, dateWidth);
        sgFiles->setColumnWidth(0, qMax(0, sgFiles->viewport()->width() - dateWidth));
    }
}

void Tfrm_Main::DoMaximizeAdjustment()
{
    const QList<TMonitorInfo> monitors = GetMonitors();
    if (monitors.isEmpty())
        return;
    QList<QRect> bounds;
    for (const TMonitorInfo &m : monitors)
        bounds << m.Bounds;
    // The index is clamped, so a result outside the list, such as -1, still picks an existing
    // monitor. The empty list has been dealt with above, as the upper limit would be -1 there.
    const TMonitorInfo &mon = monitors.at(qBound(0, MonitorOfRect(frameGeometry(), bounds), int(monitors.size()) - 1));
    const QRect work = mon.WorkArea;
    // A work area as high as the monitor leaves room for nothing: keep 10 pixels free.
    const int reserve = work.height() == mon.Bounds.height() ? 10 : 0;
    // resize sets the size without the frame, so the frame's share has to be taken off the work
    // area's height.
    const int extra = frameGeometry().height() - height(); // title bar and borders
    // With a work area of 1040 on a monitor of 1080 and a frame share of 30, the height becomes
    // 1010. If the work area is also 1080, the 10 reserved pixels apply and it becomes 1040.
    if (work.top() == mon.Bounds.top()) {
        resize(width(), work.height() - reserve - extra);
    } else {
        // Here the work area starts below the monitor's top edge, so the window is moved as well:
        // with a top of 25 it goes to y = 20.
        resize(width(), work.height() - extra);
        move(x(), work.top() - 5);
    }
}

// ---------------------------------------------------------------------------------------
// Function bar tabs.

QList<TTabPanel *> Tfrm_Main::TabPanels() const
{
    QList<TTabPanel *> tabs;
    QWidget *pnCaption = Control(QStringLiteral("pnCaption"));
    if (!pnCaption)
        return tabs;
    // The order is that of the panel's child list. Children of another type, or with names not
    // starting with "sb", are left out.
    for (QObject *child : pnCaption->children()) {
        auto *panel = qobject_cast<TTabPanel *>(child);
        if (panel && panel->objectName().startsWith(QLatin1String("sb"), Qt::CaseSensitive))
            tabs << panel;
    }
    return tabs;
}

namespace {
QColor CaptionColor(const Tfrm_Main *f)
{
    QWidget *pnCaption = f->Control(QStringLiteral("pnCaption"));
    return pnCaption ? pnCaption->palette().color(QPalette::Window) : QColor(Qt::lightGray);
}

bool DarkStyle()
{
    return IsDarkStyle(DesignStyleName, Options().DarkModeForced);
}
} // namespace

// Selects a tab: shows its page, resets the other tabs and marks this one. A sender that is not a
// TTabPanel, null included, changes nothing.
void Tfrm_Main::sbFileClick(QObject *Sender)
{
    auto *tab = qobject_cast<TTabPanel *>(Sender);
    if (!tab)
        return;
    QString page = tab->Caption();
    // Pages are named after the captions without the accelerator mark, so "&Datei" opens the page
    // "Datei". Changing a caption therefore means renaming its page. If no page matches, the
    // current one stays, but the tab is still marked.
    page.remove(QLatin1Char('&'));
    if (auto *nbPages = Control<QStackedWidget>(QStringLiteral("nbPages")))
        if (QWidget *w = nbPages->findChild<QWidget *>(page, Qt::FindDirectChildrenOnly))
            nbPages->setCurrentWidget(w);

    for (TTabPanel *other : TabPanels()) {
        if (other == tab)
            continue;
        // Clearing Tag here and setting it below keeps exactly one tab marked, which
        // sbOpenMouseLeave relies on.
        other->Tag = 0;
        if (DarkStyle())
            other->SetColor(TColorToQColor(ColorToRGB(clBtnFace)));
        else
            other->SetColor(CaptionColor(this));
        other->SetFontColor(TColorToQColor(ColorToRGB(clWindowText)));
    }
    tab->Tag = 1;
    tab->SetColor(TColorToQColor(SelectedTabColor));
    tab->SetFontColor(QColor(Qt::black));
}

void Tfrm_Main::sbOpenMouseEnter(QObject *Sender)
{
    auto *tab = qobject_cast<TTabPanel *>(Sender);
    if (!tab)
        return;
    tab->SetFontColor(QColor(Qt::black));
    // Hovering changes only the colours. Tag is left alone, so sbOpenMouseLeave can tell which
    // look to restore.
    tab->SetColor(TColorToQColor(ColorStyle.SelectionColor));
}

void Tfrm_Main::sbOpenMouseLeave(QObject *Sender)
{
    auto *tab = qobject_cast<TTabPanel *>(Sender);
    if (!tab)
        return;
    // The selected tab gets back only its background, since its text is black both when selected
    // and while hovered.
    if (tab->Tag != 0) {
        tab->SetColor(TColorToQColor(SelectedTabColor));
        return;
    }
    tab->ParentBackground = false;
    if (DarkStyle()) {
        tab->SetColor(TColorToQColor(ColorToRGB(clBtnFace)));
        tab->SetFontColor(TColorToQColor(ColorToRGB(clWindowText)));
    } else {
        tab->SetColor(CaptionColor(this));
    }
    tab->SetFontColor(TColorToQColor(ColorToRGB(clWindowText)));
}
