// The address window: its controls and their names, and the life cycle of one showing.
#include "frm_adrwork.h"

#include "adr_check.h"
#include "adr_inputaids.h"
#include "frm_fldcont.h"
#include "frm_smalldialogs.h"
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_record.h"
#include "adr_session.h"
#include "frame_table.h"
#include "list_search.h"
#include "options.h"
#include "session_hooks.h"
#include "tw_input.h"
#include "tw_library.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"
#include "tw_winpos.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>


// Builds the address dialog, follows the edits made in it and decides how one showing ends.
// TAdrWorkBuilder creates the controls under fixed object names and connects them; buttons still
// unconnected afterwards get a command looked up by handler name when they are clicked. Showing
// the window installs an application-wide event filter, then runs AdrFormShow and AdrFormActivate.
// Edits arrive in txtKategorieChange, which sets AdrEditChanged, and Timer1 polls what has no
// signal here. Closing runs from CloseWindow through AdrFormCloseQuery to CloseAccepted, where Tag
// decides the dialog result. Object names, the window title and one button caption are read back
// as state, so changing such a text changes behaviour.
TAdrWorkHooks &AdrWorkHooks()
{
    // Created on first use and shared by the whole program; the reference is writable, so a hook
    // set by one caller applies to the others too. The code below tests a hook before calling it
    // and otherwise falls back to session data, a built-in dialog or an empty result.
    static TAdrWorkHooks h;
    return h;
}

// ---------------------------------------------------------------- commands of the controls
namespace {
// The registry from handler name to command. It is read at the moment of a click, so a command may
// be registered before or after the window is built.
QHash<QString, TAdrWorkCommand> &adrWorkCommands()
{
    static QHash<QString, TAdrWorkCommand> commands;
    return commands;
}

// Whether a signal of Object is connected to anything (QObject::receivers is protected; its
// address taken through a derived class applies to every object).
struct SignalAccess : QObject {
    // Signal has to be the string the SIGNAL() macro makes, as QObject::receivers expects it. The
    // result counts connections, so a control connected twice gives 2.
    static int receiversOf(const QObject *Object, const char *Signal)
    {
        // receivers is declared in QObject, so the member pointer named through SignalAccess has a
        // plain QObject type and can be applied to Object without a cast.
        return (Object->*(&SignalAccess::receivers))(Signal);
    }
};

// The handlers of controls whose names differ from "<name>Click".
const QHash<QString, QString> &adrWorkHandlerNames()
{
    // Several controls may lead to one name: bnListen and sbListEdit both give "sbListeditClick",
    // so registering that one command serves the button and the menu item. The keys are compared
    // exactly, upper and lower case included.
    static const QHash<QString, QString> names{
        {QStringLiteral("bnDate"), QStringLiteral("mnu_DateClick")},
        {QStringLiteral("bnTime"), QStringLiteral("Mnu_TimeClick")},
        {QStringLiteral("mnu_Vorwahl"), QStringLiteral("bnInsertVorwahlClick")},
        {QStringLiteral("bnSonderzeichen"), QStringLiteral("mnu_SonderzeichenClick")},
        {QStringLiteral("bnInternet"), QStringLiteral("bnInernetClick")},
        {QStringLiteral("bnListen"), QStringLiteral("sbListeditClick")},
        {QStringLiteral("sbListEdit"), QStringLiteral("sbListeditClick")},
        {QStringLiteral("bnUpdateField"), QStringLiteral("bnUpdateFieldMouseUp")},
        {QStringLiteral("Wiedervorlage1"), QStringLiteral("bnWiedervorlageClick")},
    };
    return names;
}

// Gives every button and menu item of the window that nothing handles its command, so that a
// click either works or says that the command is not available.
void wireUnhandledControls(TfrmAdrWork *f)
{
    // The table decides first, then the rule name plus "Click": bnInternet gives "bnInernetClick"
    // from the table, bnAddLink is not listed and gives "bnAddLinkClick".
    auto handlerFor = [](const QObject *o) {
        return adrWorkHandlerNames().value(o->objectName(), o->objectName() + QStringLiteral("Click"));
    };
    for (QAbstractButton *b : f->findChildren<QAbstractButton *>()) {
        // A tool button listens to its own pressed() signal (for its menu); that is no handler.
        const int ownPressed = qobject_cast<QToolButton *>(b) ? 1 : 0;
        // An unnamed control has no handler name to look up, and names starting with qt_ belong to
        // Qt's own inner widgets. The three signals are tested because a button may be served by
        // any of them: bnShowMemoBig, for example, is connected through toggled only and must not
        // get a second command here.
        if (b->objectName().isEmpty() || b->objectName().startsWith(QLatin1String("qt_")) ||
            SignalAccess::receiversOf(b, SIGNAL(clicked(bool))) > 0 || SignalAccess::receiversOf(b, SIGNAL(toggled(bool))) > 0 ||
            SignalAccess::receiversOf(b, SIGNAL(pressed())) > ownPressed)
            continue;
        // The click of a button with its own menu belongs to that menu.
        if (auto *tb = qobject_cast<QToolButton *>(b); tb && tb->menu())
            continue;
        const QString handler = handlerFor(b);
        // The name is kept on the control so that AdrWorkHandlerOf can tell later which command
        // belongs to it.
        b->setProperty("Handler", handler);
        // Only the name is captured, not the command, so a command registered or replaced later
        // takes effect without new wiring. With f as the context object the connection ends
        // together with the window.
        QObject::connect(b, &QAbstractButton::clicked, f, [b, handler] { RunAdrWorkCommand(handler, b); });
    }
    // The same for menu items. Separators and items that open a submenu carry out nothing
    // themselves and are left alone.
    for (QAction *a : f->findChildren<QAction *>()) {
        if (a->objectName().isEmpty() || a->objectName().startsWith(QLatin1String("qt_")) || a->isSeparator() || a->menu() ||
            SignalAccess::receiversOf(a, SIGNAL(triggered(bool))) > 0 || SignalAccess::receiversOf(a, SIGNAL(toggled(bool))) > 0)
            continue;
        const QString handler = handlerFor(a);
        a->setProperty("Handler", handler);
        QObject::connect(a, &QAction::triggered, f, [a, handler] { RunAdrWorkCommand(handler, a); });
    }
}
} // namespace

void RegisterAdrWorkCommand(const QString &Handler, TAdrWorkCommand Fn)
{
    // An empty Fn removes the entry, after which a click reports that the command is not
    // available. Registering a name a second time replaces the earlier command.
    if (Fn)
        adrWorkCommands().insert(Handler, std::move(Fn));
    else
        adrWorkCommands().remove(Handler);
}

bool HasAdrWorkCommand(const QString &Handler)
{
    return adrWorkCommands().contains(Handler);
}

// Looks the command up by name and hands Sender on unchanged, so one command can serve several
// controls and still tell them apart. An unknown name shows a message and runs nothing.
void RunAdrWorkCommand(const QString &Handler, QObject *Sender)
{
    const auto it = adrWorkCommands().constFind(Handler);
    if (it == adrWorkCommands().constEnd()) {
        ShowMsg(CommandNotAvailableText);
        return;
    }
    const TAdrWorkCommand fn = *it; // a copy: the command may change the registry
    fn(Sender);
}

// Gives an empty string for a null Control and also for a control connected directly in wire(),
// since the property is set only by wireUnhandledControls.
QString AdrWorkHandlerOf(const QObject *Control)
{
    return Control ? Control->property("Handler").toString() : QString();
}

// ---------------------------------------------------------------- check list
QString TAdrCheckListBox::CheckedText() const
{
    // The parts come in list order, not in the order they were ticked: with "Einwilligung
    // vorhanden" and "Rechtliche Verpflichtung" checked the result is "Einwilligung
    // vorhanden+Rechtliche Verpflichtung". With nothing checked it is empty. CheckParts splits at
    // the same plus sign, so an item text must not contain one.
    QStringList parts;
    for (int i = 0; i < count(); ++i)
        if (item(i)->checkState() == Qt::Checked)
            parts << item(i)->text();
    return parts.join(QLatin1Char('+'));
}

void TAdrCheckListBox::CheckParts(const QString &Value)
{
    // Checks are only added here, never taken away: a caller that wants exactly the parts of Value
    // checked has to call UncheckAll first.
    if (Value.isEmpty())
        return;
    // Each part is compared with the item texts without regard to case. A part that matches no
    // item is passed over without a message.
    for (const QString &part : Value.split(QLatin1Char('+'))) {
        for (int i = 0; i < count(); ++i)
            if (item(i)->text().compare(part, Qt::CaseInsensitive) == 0) {
                item(i)->setCheckState(Qt::Checked);
                // A part ticks the first matching item only.
                break;
            }
    }
}

void TAdrCheckListBox::UncheckAll()
{
    for (int i = 0; i < count(); ++i)
        item(i)->setCheckState(Qt::Unchecked);
}

// ---------------------------------------------------------------- helpers
void SetComboText(QComboBox *Combo, const QString &Text)
{
    // MatchFixedString ignores case and returns the first hit, so the exact comparison in the next
    // step is needed: for the text "berlin" and the item "Berlin" the index is found but the texts
    // differ, and the field keeps "berlin" as free text instead of taking the spelling of the
    // list.
    const int idx = Combo->findText(Text, Qt::MatchFixedString);
    if (idx >= 0 && Combo->itemText(idx) == Text) {
        Combo->setCurrentIndex(idx);
    } else {
        // The order matters: going to index -1 empties the edit of an editable combo, so the free
        // text has to be set afterwards.
        Combo->setCurrentIndex(-1);
        Combo->setEditText(Text);
    }
}

// One reading for the three kinds of field control. A null pointer or another kind of widget, the
// Info memo among them, gives an empty string; the memo is read through MemoText.
QString FieldControlText(const QWidget *W)
{
    if (auto *e = qobject_cast<const QLineEdit *>(W))
        return e->text();
    if (auto *c = qobject_cast<const QComboBox *>(W))
        return c->currentText();
    if (auto *l = qobject_cast<const TAdrCheckListBox *>(W))
        return l->CheckedText();
    return QString();
}

QString MemoText(const QPlainTextEdit *Memo)
{
    // A TInfoMemo may show long lines cut, so its own InfoText is asked for instead of the
    // document's content.
    if (auto *info = qobject_cast<const TInfoMemo *>(Memo))
        return info->InfoText();
    // The raw text is used because toPlainText would turn non-breaking spaces into ordinary ones.
    // In exchange, paragraphs come separated by U+2029, which is turned into a line feed next.
    QString t = Memo->document()->toRawText();
    t.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return t;
}

namespace {
// Declared ahead because CleanEditControlText comes before the definition.
void cleanControlText(QWidget *Control, bool KeepLinkSeparators);
}

// The cleaning for ordinary fields: control characters become blanks without exception, the link
// separators included. The hidden link edit must therefore not go through here but through
// cleanControlText with the flag set.
void CleanEditControlText(QWidget *Control)
{
    cleanControlText(Control, false);
}

namespace {
void cleanControlText(QWidget *Control, bool KeepLinkSeparators)
{
    // Works on the line edit itself or on the one inside an editable combo. Other widgets, a combo
    // without a line edit and a null pointer leave e null, and nothing happens.
    QLineEdit *e = qobject_cast<QLineEdit *>(Control);
    if (!e)
        if (auto *c = qobject_cast<QComboBox *>(Control))
            e = c->lineEdit();
    if (!e)
        return;
    QString t = e->text();
    bool changed = false;
    // Control characters are replaced one for one, "A", tab, "B" becoming "A B". The length stays
    // the same, which is why the caret position remembered further down still fits.
    for (QChar &ch : t)
        if (ch.unicode() < 32 && !(KeepLinkSeparators && (ch == SepFileInfo || ch == SepRecord))) {
            ch = QLatin1Char(' ');
            changed = true;
        }
    // The text is written back only after a real change, because setText drops the undo steps and
    // moves the caret. It also emits textChanged, which leads back here through
    // txtKategorieChange; the second pass finds nothing to replace, and so the chain ends.
    if (changed) {
        const int pos = e->cursorPosition();
        e->setText(t);
        e->setCursorPosition(pos);
    }
}
} // namespace

QWidget *FocusChildByName(QWidget *Parent, const QString &Name)
{
    if (!Parent)
        return nullptr;
    // Only direct children are looked at, and the first one of that name gets the focus. A null
    // result means that the focus was not moved.
    for (QWidget *w : Parent->findChildren<QWidget *>(Name, Qt::FindDirectChildrenOnly)) {
        w->setFocus();
        return w;
    }
    return nullptr;
}

namespace {

// The window title doubles as the mode: AdrFormShow enables the navigation only when the title is
// exactly this text. Whoever opens the window for an existing address has to set it letter for
// letter.
const QString EditCaption = QStringLiteral("Adresse bearbeiten");

// Tells which widgets count as fields of the address. FieldControls, the change signals, the focus
// handling and ClearAdrForm all rely on it; the Info memo is not included and is handled
// separately in those places.
bool isFieldControl(const QWidget *w)
{
    // The line edit inside a combo is a widget of its own. Leaving it out keeps a combo from being
    // counted as two fields.
    if (w->objectName().isEmpty() || qobject_cast<const QComboBox *>(w->parentWidget()))
        return false;
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const TAdrCheckListBox *>(w);
}

// Link items: path-like parts separated by U+0003; shown as part 1, ", " and part 3.
class TLinkDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only the display changes; the item keeps its full text. "Firma A", "17" and "Partner" joined
    // by the separator are shown as "Firma A, Partner", while the hidden middle part is the number
    // that bnGotoAdrClick reads. Without a third part the comma is left out too.
    QString displayText(const QVariant &value, const QLocale &) const override
    {
        const QString s = value.toString();
        const QString p3 = GetSepField(SepFileInfo, s, 3);
        return GetSepField(SepFileInfo, s, 1) + (p3.isEmpty() ? QString() : QStringLiteral(", ") + p3);
    }
};

// The close question "Rückfrage vor schließen". Escape and its close button go on editing: an
// answer nobody chose must not throw the typed address away.
class TCloseQuestion : public QDialog {
public:
    using QDialog::QDialog;
    // 4 is the result of the button "Bearbeitung fortführen", so leaving the question this way and
    // pressing that button mean the same to the caller.
    void reject() override { done(4); }
};

// Asks and waits for the answer: 1 means save, 2 discard, 4 go on editing. AdrFormCloseQuery
// evaluates these numbers, and a CloseQuestion hook has to return the same ones.
int ShowCloseQuestion(QWidget *Owner, const QString &SaveCaption, const QString &Info)
{
    TCloseQuestion d(Owner);
    d.setObjectName(QStringLiteral("f_Rueckfrage"));
    d.setWindowTitle(QStringLiteral("Rückfrage vor schließen"));
    auto *col = new QVBoxLayout(&d);
    auto *lbInfo = new QLabel(QStringLiteral("\r\r") + Info, &d);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setWordWrap(true);
    col->addWidget(lbInfo);
    auto *row = new QHBoxLayout;
    auto button = [&](const char *name, const QString &text, int result) {
        auto *b = new QPushButton(text, &d);
        b->setObjectName(QLatin1String(name));
        QObject::connect(b, &QPushButton::clicked, &d, [&d, result] { d.done(result); });
        row->addWidget(b);
        return b;
    };
    // The save button's caption may already carry an accelerator mark, so marks are stripped
    // before one is put in front: "Spei&chern" becomes "&Speichern".
    button("bnSave", QStringLiteral("&") + QString(SaveCaption).remove(QLatin1Char('&')), 1);
    button("SpeedButton2", QStringLiteral("&Verwerfen"), 2);
    button("SpeedButton3", QStringLiteral("&Bearbeitung fortführen"), 4);
    col->addLayout(row);
    return d.exec();
}

} // namespace

// ---------------------------------------------------------------- building the window
// The button bar's frame: as high as the bar, plus a horizontal scroll bar only while the window
// is too narrow to show the whole bar.
// The button bar's groups side by side, on as many rows as the window's width needs: on a narrow
// screen a group that does not fit goes on the next row, whole, instead of being cut off.
class TWrapLayout : public QLayout {
public:
    explicit TWrapLayout(QWidget *Parent) : QLayout(Parent)
    {
        setContentsMargins(2, 2, 2, 2);
        setSpacing(2);
    }
    ~TWrapLayout() override
    {
        // A layout owns its items, though not the widgets in them, and QLayout's destructor cannot
        // reach this list. takeAt returns nullptr once the list is empty, which ends the loop.
        while (QLayoutItem *i = takeAt(0))
            delete i;
    }
    // Takes over ownership of Item. The order of adding is the order on screen.
    void addItem(QLayoutItem *Item) override { m_items.append(Item); }
    int count() const override { return int(m_items.size()); }
    // QList::value gives nullptr outside the range, which is how Qt finds the end when it walks
    // through a layout.
    QLayoutItem *itemAt(int Index) const override { return m_items.value(Index); }
    QLayoutItem *takeAt(int Index) override { return Index >= 0 && Index < m_items.size() ? m_items.takeAt(Index) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    // Makes the surrounding layout ask heightForWidth. Without it the bar would get the height of
    // one row even after groups have moved to a second one.
    bool hasHeightForWidth() const override { return true; }
    // A trial run of arrange that moves nothing: the height 0 passed in plays no part, since only
    // the width decides about the rows.
    int heightForWidth(int Width) const override { return arrange(QRect(0, 0, Width, 0), false); }
    // All groups on one row.
    QSize sizeHint() const override
    {
        // One gap is counted after each visible group, and the surplus one is taken off at the
        // end. Groups of 100 and 60 with gap and margins of 2 give 102 + 62 - 2 + 4 = 166.
        // FormCreate uses this width for the first size of the window.
        int w = 0, h = 0;
        for (const QLayoutItem *i : m_items)
            if (!i->isEmpty()) {
                w += i->sizeHint().width() + spacing();
                h = std::max(h, i->sizeHint().height());
            }
        const QMargins m = contentsMargins();
        return QSize(w - (w ? spacing() : 0) + m.left() + m.right(), h + m.top() + m.bottom());
    }
    // The widest group.
    QSize minimumSize() const override
    {
        // Width and height are maximised separately: groups of 100 x 40 and 60 x 50 give 100 x 50,
        // plus the margins 104 x 54. So the bar can shrink to one group per row but never cuts a
        // group.
        QSize s;
        for (const QLayoutItem *i : m_items)
            if (!i->isEmpty())
                s = s.expandedTo(i->sizeHint());
        const QMargins m = contentsMargins();
        return s + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    void setGeometry(const QRect &R) override
    {
        // The base class stores the rectangle, which geometry() reports later; the items are
        // placed only by arrange.
        QLayout::setGeometry(R);
        arrange(R, true);
    }

private:
    // Places the groups row by row inside R (when Apply); the height they take.
    int arrange(const QRect &R, bool Apply) const
    {
        // Serves both the measuring and the placing, so that the height promised and the rows
        // really used cannot differ.
        const QMargins m = contentsMargins();
        const QRect area = R.marginsRemoved(m);
        int x = area.x(), y = area.y(), rowHeight = 0;
        for (QLayoutItem *i : m_items) {
            // Hidden groups count as empty and take neither a place nor a gap.
            if (i->isEmpty())
                continue;
            const QSize s = i->sizeHint();
            // The first test keeps a group that is wider than the area on its row instead of
            // leaving an empty row above it. With a width of 204, margins of 2 and three groups of
            // 90, the second ends at 184 and fits within 202; the third would end at 276 and
            // starts the next row.
            if (x > area.x() && x + s.width() > area.x() + area.width()) {
                x = area.x();
                y += rowHeight + spacing();
                rowHeight = 0;
            }
            if (Apply)
                i->setGeometry(QRect(QPoint(x, y), s));
            x += s.width() + spacing();
            rowHeight = std::max(rowHeight, s.height());
        }
        // y already contains the top margin and the finished rows, so the last row and the bottom
        // margin are added. Two rows of 40 with gap and margins of 2 give 44 + 40 + 2 = 86.
        // Subtracting R.y() makes the result independent of where the bar lies.
        return y + rowHeight - R.y() + m.bottom();
    }

    // The owned items, in display order.
    QList<QLayoutItem *> m_items;
};

// Needed only while the constructor of the form runs. It creates the controls, stores them in the
// form's pointers and connects them; the widgets belong to their Qt parents afterwards, so nothing
// has to be released here.
class TAdrWorkBuilder {
public:
    explicit TAdrWorkBuilder(TfrmAdrWork *F) : f(F) {}

    // Gives each control its object name. The name is more than a label: FieldControl, the handler
    // table, the enabling rules in FieldEnter and the jump in AdrFormShow look controls up by it
    // or test parts of it.
    template <class T>
    T *make(const QString &name, QWidget *parent)
    {
        auto *w = new T(parent);
        w->setObjectName(name);
        return w;
    }
    QToolButton *button(const QString &name, const QString &caption, QWidget *parent, QLayout *lay)
    {
        auto *b = make<QToolButton>(name, parent);
        b->setText(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        if (lay)
            lay->addWidget(b);
        return b;
    }
    // With a buddy set, the letter marked by & in the caption moves the focus to that field.
    // Without one the label is plain text unless row() sets the buddy later.
    QLabel *label(const QString &name, const QString &caption, QWidget *parent, QWidget *buddy = nullptr)
    {
        auto *l = make<QLabel>(name, parent);
        l->setText(caption);
        if (buddy)
            l->setBuddy(buddy);
        return l;
    }
    // The width an edit needs to show Sample whole, frame and margins included.
    static int fieldWidthFor(QLineEdit *Edit, const QString &Sample)
    {
        QStyleOptionFrame opt;
        opt.initFrom(Edit);
        // sizeFromContents adds the frame from this option, so an edit without a frame has to
        // report a line width of 0.
        opt.lineWidth = Edit->hasFrame() ? Edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, Edit) : 0;
        const QSize text(Edit->fontMetrics().horizontalAdvance(Sample) + 8, Edit->fontMetrics().height());
        return Edit->style()->sizeFromContents(QStyle::CT_LineEdit, &opt, text, Edit).width();
    }
    QLineEdit *edit(const QString &name, QWidget *parent)
    {
        auto *e = make<QLineEdit>(name, parent);
        return e;
    }
    QComboBox *combo(const QString &name, QWidget *parent, const QStringList &items = {})
    {
        auto *c = make<QComboBox>(name, parent);
        // Free text is allowed in the combos. NoInsert keeps Enter from adding what was typed to
        // the drop-down list.
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->addItems(items);
        // Adding items to an empty combo makes the first one current. Going back to -1 lets the
        // field start empty instead of with a value nobody chose.
        c->setCurrentIndex(-1);
        return c;
    }
    // Builds a framed group with its caption below and returns the row for its buttons through the
    // reference parameter buttons; the caller's previous row is overwritten.
    QWidget *group(const QString &name, const QString &caption, QWidget *parent, QLayout *bar, QHBoxLayout *&buttons)
    {
        auto *g = make<QFrame>(name, parent);
        auto *col = new QVBoxLayout(g);
        col->setContentsMargins(2, 2, 2, 0);
        col->setSpacing(0);
        buttons = new QHBoxLayout;
        buttons->setSpacing(1);
        col->addLayout(buttons);
        auto *cap = label(name + QStringLiteral("Caption"), caption, g);
        cap->setAlignment(Qt::AlignCenter);
        col->addWidget(cap);
        bar->addWidget(g);
        return g;
    }

    // The order counts: the controls come first, then wire(), which connects them through the
    // pointers filled here, and last the commands for what is still unconnected.
    void build()
    {
        auto *main = new QVBoxLayout(f);
        main->setContentsMargins(0, 0, 0, 0);
        main->setSpacing(0);

        // ---- button bar
        auto *pnStartBack = make<QFrame>(QStringLiteral("pnStartBack"), f);
        auto *bar = new TWrapLayout(pnStartBack);
        QHBoxLayout *b = nullptr;
        // Each call of group() points b at the button row of the new group, so the buttons that
        // follow land there. They are created as children of pnStartBack, but the layout moves
        // them under the frame of their group.
        group(QStringLiteral("pnStartClip"), QStringLiteral("Text"), pnStartBack, bar, b);
        f->bnTCopy = button(QStringLiteral("bnTCopy"), QStringLiteral("Kopieren"), pnStartBack, b);
        f->bnTPaste = button(QStringLiteral("bnTPaste"), QStringLiteral("Einfügen"), pnStartBack, b);
        f->bnTCut = button(QStringLiteral("bnTCut"), QStringLiteral("Ausschneiden"), pnStartBack, b);
        auto *bnTUndo = button(QStringLiteral("bnTUndo"), QStringLiteral("Rückgängig"), pnStartBack, b);

        group(QStringLiteral("pnStartNew"), QStringLiteral("Änderungen"), pnStartBack, bar, b);
        f->bnESC = button(QStringLiteral("bnESC"), QStringLiteral("Schließen"), pnStartBack, b);
        f->bnChangeAdr = button(QStringLiteral("bnChangeAdr"), QStringLiteral("Änderungen"), pnStartBack, b);
        f->bnOKSave = button(QStringLiteral("bnOKSave"), QStringLiteral("Speichern"), pnStartBack, b);
        // The two small arrow buttons open PopSave and PopClose, which hold the variants of saving
        // and closing next to them.
        auto *bnDummySave = button(QStringLiteral("bnDummySave"), QString(), pnStartBack, b);
        auto *bnDummyClose = button(QStringLiteral("bnDummyClose"), QString(), pnStartBack, b);
        bnDummySave->setArrowType(Qt::DownArrow);
        bnDummyClose->setArrowType(Qt::DownArrow);

        group(QStringLiteral("pnStartChange"), QStringLiteral("Einfügen"), pnStartBack, bar, b);
        f->bnDate = button(QStringLiteral("bnDate"), QStringLiteral("Datum"), pnStartBack, b);
        f->bnTime = button(QStringLiteral("bnTime"), QStringLiteral("Uhrzeit"), pnStartBack, b);
        button(QStringLiteral("bnInsertVorwahl"), QStringLiteral("Vorwahl"), pnStartBack, b);
        button(QStringLiteral("bnSonderzeichen"), QStringLiteral("Sonderzeichen"), pnStartBack, b);
        f->bnInternet = button(QStringLiteral("bnInternet"), QStringLiteral("Internet"), pnStartBack, b);
        f->bnCounter = button(QStringLiteral("bnCounter"), QStringLiteral("Kunden-Nr."), pnStartBack, b);

        group(QStringLiteral("pnBandPara"), QStringLiteral(" Suchen"), pnStartBack, bar, b);
        button(QStringLiteral("bnFind"), QStringLiteral("Suchen"), pnStartBack, b);
        button(QStringLiteral("bnDummyReplace"), QString(), pnStartBack, b)->setArrowType(Qt::DownArrow);

        group(QStringLiteral("Panel11"), QStringLiteral("  Listen"), pnStartBack, bar, b);
        f->bnListen = button(QStringLiteral("bnListen"), QStringLiteral("Listen"), pnStartBack, b);
        auto *bnHelp = button(QStringLiteral("bnHelp"), QStringLiteral("Hilfe"), pnStartBack, b);
        f->bnUpdateField = button(QStringLiteral("bnUpdateField"), QStringLiteral("Aktualisieren"), pnStartBack, b);

        auto *calendarGroup = group(QStringLiteral("pnWiedervorlage"), QStringLiteral("Termin"), pnStartBack, bar, b);
        f->bnWiedervorlage = button(QStringLiteral("bnWiedervorlage"), QStringLiteral("Wiedervorlage"), pnStartBack, b);
        // As long as this group is hidden, TWrapLayout leaves no gap for it.
        calendarGroup->setVisible(false);
        // On a narrow screen the groups take a second row instead of cutting their buttons or
        // making the window wider than the screen.
        // Its height follows from its width (the rows it needs); a fixed height would keep one row
        // and cut the second off.
        QSizePolicy barPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        barPolicy.setHeightForWidth(true);
        pnStartBack->setSizePolicy(barPolicy);
        main->addWidget(pnStartBack);

        // ---- menus and actions
        auto action = [&](const char *name, const QString &caption, QMenu *menu) {
            // The form is the parent even of actions that are in no menu here; that is how
            // wireUnhandledControls finds them.
            auto *a = new QAction(caption, f);
            a->setObjectName(QLatin1String(name));
            if (menu)
                menu->addAction(a);
            return a;
        };
        f->PopSave = new QMenu(f);
        f->PopSave->setObjectName(QStringLiteral("PopSave"));
        f->bnOk = action("bnOk", QStringLiteral("Übernehmen ohne speichern"), f->PopSave);
        f->PopClose = new QMenu(f);
        f->PopClose->setObjectName(QStringLiteral("PopClose"));
        f->mnu_CloseWithoutRequest = action("mnu_CloseWithoutRequest", QStringLiteral("Änderungen verwerfen ohne Rückfrage"), f->PopClose);
        f->mnu_Save = action("mnu_Save", QStringLiteral("Speichern"), nullptr);
        f->mnu_Close = action("mnu_Close", QStringLiteral("Schließen"), nullptr);
        f->mnu_Counter = action("mnu_Counter", QStringLiteral("Kunden-Nr. einfügen"), nullptr);
        f->mnu_Vorwahl = action("mnu_Vorwahl", QStringLiteral("Vorwahl"), nullptr);
        f->sbListEdit = action("sbListEdit", QStringLiteral("Liste bearbeiten"), nullptr);
        f->bnCut = action("bnCut", QStringLiteral("Ausschneiden"), nullptr);
        f->bnCopy = action("bnCopy", QStringLiteral("Kopieren"), nullptr);
        f->bnPaste = action("bnPaste", QStringLiteral("Einfügen"), nullptr);
        f->bnUndo = action("bnUndo", QStringLiteral("Rückgängig"), nullptr);
        f->bnFax = action("bnFax", QStringLiteral("Fax"), nullptr);
        f->bnTel = action("bnTel", QStringLiteral("Telefon"), nullptr);
        f->Wiedervorlage1 = action("Wiedervorlage1", QStringLiteral("Wiedervorlage"), nullptr);

        // ---- client area
        auto *Panel1 = make<QWidget>(QStringLiteral("Panel1"), f);
        auto *pcol = new QVBoxLayout(Panel1);
        pcol->setContentsMargins(3, 3, 3, 3);
        f->pnTop = make<QWidget>(QStringLiteral("pnTop"), Panel1);
        auto *top = new QHBoxLayout(f->pnTop);
        top->setContentsMargins(0, 0, 0, 0);
        buildLeft(f->pnTop, top);
        buildRight(f->pnTop, top);
        pcol->addWidget(f->pnTop);

        auto *pnBot = make<QWidget>(QStringLiteral("pnBot"), Panel1);
        auto *botRow = new QHBoxLayout(pnBot);
        botRow->setContentsMargins(0, 0, 0, 0);
        auto *infoCol = new QVBoxLayout;
        auto *infoHead = new QHBoxLayout;
        auto *lbInfo = label(QStringLiteral("lbInfo"), QStringLiteral(" &Info:"), pnBot);
        infoHead->addWidget(lbInfo);
        f->bnShowMemoBig = button(QStringLiteral("bnShowMemoBig"), QString(), pnBot, infoHead);
        f->bnShowMemoBig->setCheckable(true);
        f->bnShowMemoBig->setArrowType(Qt::UpArrow);
        infoHead->addStretch(1);
        infoCol->addLayout(infoHead);
        f->txtInfo = make<TInfoMemo>(QStringLiteral("txtInfo"), pnBot);
        lbInfo->setBuddy(f->txtInfo);
        infoCol->addWidget(f->txtInfo, 1);
        botRow->addLayout(infoCol, 1);
        f->cboKategorie = combo(QStringLiteral("cboKategorie"), pnBot);
        // The combo stays hidden. What the user sees is txtKategorie, and wire() keeps the two
        // texts equal.
        f->cboKategorie->setVisible(false);
        f->pnNavigator2 = make<QFrame>(QStringLiteral("pnNavigator2"), pnBot);
        auto *navOuter = new QHBoxLayout(f->pnNavigator2);
        auto *pnNavButtons = make<QFrame>(QStringLiteral("pnNavButtons"), f->pnNavigator2);
        auto *nav = new QHBoxLayout(pnNavButtons);
        f->bnFirstPage = button(QStringLiteral("bnFirstPage"), QStringLiteral("|<"), pnNavButtons, nav);
        f->bnDecPage = button(QStringLiteral("bnDecPage"), QStringLiteral("<"), pnNavButtons, nav);
        f->bnIncPage = button(QStringLiteral("bnIncPage"), QStringLiteral(">"), pnNavButtons, nav);
        f->bnLastPage = button(QStringLiteral("bnLastPage"), QStringLiteral(">|"), pnNavButtons, nav);
        navOuter->addStretch(1);
        navOuter->addWidget(pnNavButtons);
        navOuter->addStretch(1);
        botRow->addWidget(f->pnNavigator2, 0, Qt::AlignBottom);
        pcol->addWidget(pnBot, 1);
        main->addWidget(Panel1, 1);

        f->Timer1 = new QTimer(f);
        f->Timer1->setObjectName(QStringLiteral("Timer1"));
        // This is the steady rate. AdrFormShow starts the timer with 50 ms for a quick first pass,
        // and Timer1Timer then returns to 500.
        f->Timer1->setInterval(500);
        f->vCardTimer = new QTimer(f);
        f->vCardTimer->setObjectName(QStringLiteral("vCardTimer"));
        f->vCardTimer->setInterval(100);

        // wire() has to run first, because wireUnhandledControls recognises handled controls by
        // their existing connections. In the reverse order a button such as bnOKSave would get a
        // second command besides its own.
        wire(bnTUndo, bnHelp, bnDummySave, bnDummyClose);
        wireUnhandledControls(f);
    }

    // Puts a caption and its field into one grid row. The default span covers the three columns
    // right of the caption; the pages on the right pass 1 or 2 because their grids have fewer
    // columns.
    void row(QGridLayout *g, int r, QLabel *l, QWidget *w, int col = 1, int span = 3)
    {
        if (l) {
            // The caption's accelerator (Alt + the underlined letter) moves to its field.
            l->setBuddy(w);
            g->addWidget(l, r, 0);
        }
        g->addWidget(w, r, col, 1, span);
    }

    void buildLeft(QWidget *parent, QHBoxLayout *top)
    {
        auto *pnLeft = make<QWidget>(QStringLiteral("pnLeft"), parent);
        auto *g = new QGridLayout(pnLeft);
        g->setContentsMargins(0, 7, 0, 0);
        g->setVerticalSpacing(5);
        f->txtKategorie = edit(QStringLiteral("txtKategorie"), pnLeft);
        // Read-only for the user, so that the category comes from the dialog. eventFilter handles
        // clicks, letters and the delete keys for this field; text set by code still gets through.
        f->txtKategorie->setReadOnly(true);
        auto *pnKat = make<QFrame>(QStringLiteral("pnKat"), pnLeft);
        auto *katRow = new QHBoxLayout(pnKat);
        katRow->setContentsMargins(0, 0, 0, 0);
        auto *sbKat = button(QStringLiteral("sbKat"), QStringLiteral("..."), pnKat, katRow);
        sbKat->setToolButtonStyle(Qt::ToolButtonTextOnly);
        g->addWidget(label(QStringLiteral("lbKategorie"), QStringLiteral(" &Kategorie:"), pnLeft, f->txtKategorie), 0, 0);
        // Each row is one box right of its caption, so every field gets the width its content
        // needs and the rest goes to the field that holds the longest text.
        auto *katBox = new QHBoxLayout;
        katBox->addWidget(f->txtKategorie, 1);
        katBox->addWidget(pnKat);
        g->addLayout(katBox, 0, 1, 1, 3);
        f->cboAnredeKopf = combo(QStringLiteral("cboAnredeKopf"), pnLeft);
        auto *txtTitel = combo(QStringLiteral("txtTitel"), pnLeft);
        g->addWidget(label(QStringLiteral("lbAnredeKopf"), QStringLiteral(" &Anrede, Titel:"), pnLeft, f->cboAnredeKopf), 1, 0);
        auto *anredeBox = new QHBoxLayout;
        anredeBox->addWidget(f->cboAnredeKopf, 1);
        anredeBox->addWidget(txtTitel, 1);
        g->addLayout(anredeBox, 1, 1, 1, 3);
        f->txtVorname = edit(QStringLiteral("txtVorname"), pnLeft);
        row(g, 2, label(QStringLiteral("lbVorname"), QStringLiteral(" &Vorname:"), pnLeft), f->txtVorname);
        f->txtName = edit(QStringLiteral("txtName"), pnLeft);
        row(g, 3, label(QStringLiteral("lbName"), QStringLiteral(" &Name/Firma:"), pnLeft), f->txtName);
        row(g, 4, label(QStringLiteral("lbName2"), QStringLiteral(" Name &2:"), pnLeft), edit(QStringLiteral("txtName2"), pnLeft));
        row(g, 5, label(QStringLiteral("lbName3"), QStringLiteral(" Name &3:"), pnLeft), edit(QStringLiteral("txtName3"), pnLeft));
        f->txtZusatz = edit(QStringLiteral("txtZusatz"), pnLeft);
        row(g, 6, label(QStringLiteral("lbZusatz"), QStringLiteral(" &Zusatz:"), pnLeft), f->txtZusatz);
        f->txtStrasse = edit(QStringLiteral("txtStrasse"), pnLeft);
        row(g, 7, label(QStringLiteral("lbStrasse"), QStringLiteral(" &Straße / Postf.:"), pnLeft), f->txtStrasse);
        auto *txtLand = edit(QStringLiteral("txtLand"), pnLeft);
        g->addWidget(label(QStringLiteral("lbLand"), QStringLiteral(" &L, PLZ, Ort:"), pnLeft, txtLand), 8, 0);
        f->txtPLZ = edit(QStringLiteral("txtPLZ"), pnLeft);
        f->txtOrt = combo(QStringLiteral("txtOrt"), pnLeft);
        // Country code and postcode are short; the town takes the rest of the row.
        txtLand->setFixedWidth(fieldWidthFor(txtLand, QStringLiteral("WWW")));
        f->txtPLZ->setFixedWidth(fieldWidthFor(f->txtPLZ, QStringLiteral("00000000")));
        auto *ortBox = new QHBoxLayout;
        ortBox->addWidget(txtLand);
        ortBox->addWidget(f->txtPLZ);
        ortBox->addWidget(f->txtOrt, 1);
        g->addLayout(ortBox, 8, 1, 1, 3);
        row(g, 9, label(QStringLiteral("lbStaat"), QStringLiteral(" S&taat:"), pnLeft), combo(QStringLiteral("txtStaat"), pnLeft));
        f->cboAnrede = combo(QStringLiteral("cboAnrede"), pnLeft);
        row(g, 10, label(QStringLiteral("lbAnrede"), QStringLiteral(" Anre&de Text:"), pnLeft), f->cboAnrede);
        row(g, 11, label(QStringLiteral("lbAnmerkung1"), QStringLiteral(" Anmerkung &1:"), pnLeft), edit(QStringLiteral("txtAnmerkung1"), pnLeft));
        row(g, 12, label(QStringLiteral("lbAnmerkung2"), QStringLiteral(" Anmerkung 2:"), pnLeft), edit(QStringLiteral("txtAnmerkung2"), pnLeft));
        row(g, 13, label(QStringLiteral("lbStichwort"), QStringLiteral(" Stich&wort:"), pnLeft), edit(QStringLiteral("txtStichwort"), pnLeft));
        row(g, 14, label(QStringLiteral("lbGeboren"), QStringLiteral(" &Geboren:"), pnLeft), edit(QStringLiteral("txtGeboren"), pnLeft));
        // The empty last row takes the spare height, which keeps the field rows together at the
        // top.
        g->setRowStretch(15, 1);
        top->addWidget(pnLeft, 1);
    }

    void buildRight(QWidget *parent, QHBoxLayout *top)
    {
        auto *pnRight = make<QWidget>(QStringLiteral("pnRight"), parent);
        auto *col = new QVBoxLayout(pnRight);
        col->setContentsMargins(0, 0, 0, 0);
        f->nbAdr = make<QStackedWidget>(QStringLiteral("nbAdr"), pnRight);
        f->TabData = make<QTabBar>(QStringLiteral("TabData"), pnRight);
        f->TabData->setShape(QTabBar::RoundedSouth);
        // Every tab whole, the last one ("Tabellen") too: the column is never narrower than its
        // tabs, so none is hidden behind scroll arrows or cut.
        f->TabData->setUsesScrollButtons(false);
        f->TabData->setElideMode(Qt::ElideNone);
        f->TabData->setExpanding(false);

        // Page 0: contact fields and extra fields 1 to 8.
        auto *pnR = make<QWidget>(QStringLiteral("pnR"), f->nbAdr);
        auto *g = new QGridLayout(pnR);
        g->setContentsMargins(0, 7, 0, 0);
        g->setVerticalSpacing(5);
        // Two edits on one row share a caption, and the accelerator leads to the first of them.
        auto pair = [&](int r, const QString &lb, const QString &cap, const QString &a, const QString &b2) {
            auto *first = edit(a, pnR);
            g->addWidget(label(lb, cap, pnR, first), r, 0);
            g->addWidget(first, r, 1);
            g->addWidget(edit(b2, pnR), r, 2);
        };
        pair(0, QStringLiteral("lbTelefon"), QStringLiteral(" &Telefon:"), QStringLiteral("txtTelefon1"), QStringLiteral("txtTelefon2"));
        pair(1, QStringLiteral("lbFax"), QStringLiteral(" &Fax:"), QStringLiteral("txtFax"), QStringLiteral("txtFax2"));
        pair(2, QStringLiteral("lbHandy"), QStringLiteral(" &Handy:"), QStringLiteral("txtHandy"), QStringLiteral("txtHandy2"));
        f->txteMail = combo(QStringLiteral("txteMail"), pnR);
        row(g, 3, label(QStringLiteral("lbeMail1"), QStringLiteral(" &e-Mail 1:"), pnR), f->txteMail, 1, 2);
        f->txteMail2 = combo(QStringLiteral("txteMail2"), pnR);
        row(g, 4, label(QStringLiteral("lbEmail2"), QStringLiteral(" e-&Mail 2:"), pnR), f->txteMail2, 1, 2);
        f->txtInternet = combo(QStringLiteral("txtInternet"), pnR);
        row(g, 5, label(QStringLiteral("lbInternet"), QStringLiteral(" &Internet:"), pnR), f->txtInternet, 1, 2);
        for (int i = 1; i <= 8; ++i)
            row(g, 5 + i, label(QStringLiteral("lbFeld%1").arg(i), QStringLiteral(" Feld %1:").arg(i), pnR),
                combo(QStringLiteral("txtFeld%1").arg(i), pnR), 1, 2);
        g->setRowStretch(14, 1);
        f->nbAdr->addWidget(pnR);

        // Page 1: links to other addresses.
        auto *pnLink = make<QWidget>(QStringLiteral("pnLink"), f->nbAdr);
        auto *lc = new QVBoxLayout(pnLink);
        f->lbLink = make<QListWidget>(QStringLiteral("lbLink"), pnLink);
        // The sorting goes by the whole item text, so it starts with the part shown first. A row
        // number therefore says nothing about the position of a link in txtLink.
        f->lbLink->setSortingEnabled(true);
        f->lbLink->setItemDelegate(new TLinkDelegate(f->lbLink));
        lc->addWidget(f->lbLink, 1);
        auto *lb = new QHBoxLayout;
        button(QStringLiteral("bnAddLink"), QStringLiteral("Hinzufügen"), pnLink, lb);
        button(QStringLiteral("bnDelLink"), QStringLiteral("Entfernen"), pnLink, lb);
        f->bnGotoAdr = button(QStringLiteral("bnGotoAdr"), QStringLiteral("Gehe zu"), pnLink, lb);
        button(QStringLiteral("bnLinkEdit"), QStringLiteral("Bearbeiten"), pnLink, lb);
        lc->addLayout(lb);
        // The hidden edit carries the links of the address as one text, the records divided by
        // SepRecord. AdrFormShow splits it to fill the visible list.
        f->txtLink = edit(QStringLiteral("txtLink"), pnLink);
        f->txtLink->setVisible(false);
        lc->addWidget(label(QStringLiteral("pnLinkHint"), QStringLiteral(" In Hauptfenster mit rechter Maustaste anklicken"), pnLink));
        f->nbAdr->addWidget(pnLink);

        // Page 2: extra fields 9 to 16.
        auto *pnZ = make<QWidget>(QStringLiteral("pnZ"), f->nbAdr);
        auto *gz = new QGridLayout(pnZ);
        gz->setContentsMargins(0, 7, 0, 0);
        gz->setVerticalSpacing(5);
        // The names go on from page 0, but the rows start again at 0: txtFeld9 sits in row 0 and
        // txtFeld16 in row 7.
        for (int i = 9; i <= 16; ++i)
            row(gz, i - 9, label(QStringLiteral("lbFeld%1").arg(i), QStringLiteral(" Feld %1:").arg(i), pnZ),
                combo(QStringLiteral("txtFeld%1").arg(i), pnZ), 1, 2);
        gz->setRowStretch(8, 1);
        f->nbAdr->addWidget(pnZ);

        // Page 3: data protection.
        auto *pnD = make<QWidget>(QStringLiteral("pnDSGVOBack"), f->nbAdr);
        auto *gd = new QGridLayout(pnD);
        const QStringList jaNein{QStringLiteral("JA"), QStringLiteral("NEIN"), QStringLiteral("TEILWEISE")};
        row(gd, 0, label(QStringLiteral("lbDSGVORelevant"), QStringLiteral(" DSGVO relevant:"), pnD),
            combo(QStringLiteral("cboDSGVORelevant"), pnD, jaNein), 1, 1);
        row(gd, 1, label(QStringLiteral("lbDSGVOAusschlussgrund"), QStringLiteral(" Ausschlussgrund:"), pnD),
            combo(QStringLiteral("cboDSGVOAusschlussgrund"), pnD,
                  {QStringLiteral("KEINER"), QStringLiteral("Behörde"), QStringLiteral("Öffentliche Einrichtung"),
                   QStringLiteral("Sonst. jur. Person"), QStringLiteral("Unternehmen"), QStringLiteral("Verein")}),
            1, 1);
        f->clbDSGVOSpeichergrund = make<TAdrCheckListBox>(QStringLiteral("clbDSGVOSpeichergrund"), pnD);
        for (const char *s : {"Berechtigtes Interesse des Verantwortlichen", "Berechtigtes Interesse Dritter",
                              "Einwilligung vorhanden", "Erfüllung eines Vertrags", "Rechtliche Verpflichtung",
                              "Schutz lebenswichtiger Interessen"}) {
            auto *it = new QListWidgetItem(QString::fromUtf8(s), f->clbDSGVOSpeichergrund);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            // An item shows a check box only once it has a check state, so the state has to be set
            // even for "unchecked".
            it->setCheckState(Qt::Unchecked);
        }
        row(gd, 2, label(QStringLiteral("lbDSGVOSpeichergrund"), QStringLiteral(" Speichergrund:"), pnD), f->clbDSGVOSpeichergrund, 1, 1);
        row(gd, 3, label(QStringLiteral("lbDSGVOAnmerkung"), QStringLiteral(" Anmerkung:"), pnD), edit(QStringLiteral("txtDSGVOAnmerkung"), pnD), 1, 1);
        row(gd, 4, label(QStringLiteral("lbDSGVOLoeschdatum"), QStringLiteral(" Löschdatum:"), pnD), edit(QStringLiteral("txtDSGVOLoeschdatum"), pnD), 1, 1);
        row(gd, 5, label(QStringLiteral("lbDSGVOAnonymisiert"), QStringLiteral(" Anonymisiert:"), pnD),
            combo(QStringLiteral("cboDSGVOAnonymisiert"), pnD, jaNein), 1, 1);
        f->nbAdr->addWidget(pnD);

        // Page 4: the three tables.
        auto *pnT = make<QWidget>(QStringLiteral("pnTabellenBack"), f->nbAdr);
        auto *tc = new QVBoxLayout(pnT);
        f->PCTabelle = make<QTabWidget>(QStringLiteral("PCTabelle"), pnT);
        // Addresses of the form's three pointers, so that the loop can fill them one after the
        // other.
        TF_SimpleTable **frames[] = {&f->F_AdrSimpleTable1, &f->F_AdrSimpleTable2, &f->F_AdrSimpleTable3};
        for (int i = 0; i < 3; ++i) {
            // The digit in the name matters: AdrFormShow picks the table from the character at
            // index 7 of a name such as "Tabelle2".
            auto *sheet = make<QWidget>(QStringLiteral("Tabelle%1").arg(i + 1), f->PCTabelle);
            auto *sc = new QVBoxLayout(sheet);
            sc->setContentsMargins(0, 0, 0, 0);
            *frames[i] = new TF_SimpleTable(sheet);
            (*frames[i])->setObjectName(QStringLiteral("F_AdrSimpleTable%1").arg(i + 1));
            sc->addWidget(*frames[i]);
            f->PCTabelle->addTab(sheet, QStringLiteral("Tabelle%1").arg(i + 1));
        }
        tc->addWidget(f->PCTabelle);
        f->nbAdr->addWidget(pnT);

        for (const char *t : {" Kontakt && Zusätze  ", " Verknüpfungen ", " Weitere Felder  ", " DSGVO", " Tabellen"})
            f->TabData->addTab(QString::fromUtf8(t).replace(QStringLiteral("&&"), QStringLiteral("&&")));
        col->addWidget(f->nbAdr, 1);
        col->addWidget(f->TabData);
        top->addWidget(pnRight, 1);
    }

    // Connects the controls to the form's methods. The four buttons passed in are those the form
    // keeps no pointer to.
    void wire(QToolButton *bnTUndo, QToolButton *bnHelp, QToolButton *bnDummySave, QToolButton *bnDummyClose)
    {
        TfrmAdrWork *w = f;
        QObject::connect(f->bnOKSave, &QToolButton::clicked, f, [w] {
            // Read at the click and not while wiring, because AdrFormShow sets the property anew
            // for each showing, depending on whether the file is read-only.
            if (w->bnOKSave->property("TakeOver").toBool())
                w->bnTakeOverClick();
            else
                w->bnOKClick();
        });
        QObject::connect(f->mnu_Save, &QAction::triggered, f, [w] { CheckAndSaveAddress(w->mnu_Save); });
        QObject::connect(f->bnOk, &QAction::triggered, f, [w] { w->bnTakeOverClick(); });
        QObject::connect(f->bnESC, &QToolButton::clicked, f, [w] { w->bnEscClick(); });
        QObject::connect(f->mnu_Close, &QAction::triggered, f, [w] { w->bnEscClick(); });
        QObject::connect(f->mnu_CloseWithoutRequest, &QAction::triggered, f, [w] { w->mnu_CloseWithoutRequestClick(); });
        QObject::connect(bnDummySave, &QToolButton::clicked, f, [w, bnDummySave] { PopupMenuAtControl(bnDummySave, w->PopSave, false); });
        QObject::connect(bnDummyClose, &QToolButton::clicked, f, [w, bnDummyClose] { PopupMenuAtControl(bnDummyClose, w->PopClose, false); });
        // The button itself is handed over, since bnNavigatorClick derives the direction from it.
        for (QToolButton *nb : {f->bnFirstPage, f->bnDecPage, f->bnIncPage, f->bnLastPage})
            QObject::connect(nb, &QToolButton::clicked, f, [w, nb] { w->bnNavigatorClick(nb); });
        QObject::connect(f->bnGotoAdr, &QToolButton::clicked, f, [w] { w->bnGotoAdrClick(); });
        QObject::connect(f->Control<QToolButton>(QStringLiteral("sbKat")), &QToolButton::clicked, f, [w] { w->sbKatClick(); });
        QObject::connect(f->bnCounter, &QToolButton::clicked, f, [w] { w->mnu_CounterClick(); });
        QObject::connect(f->mnu_Counter, &QAction::triggered, f, [w] { w->mnu_CounterClick(); });
        QObject::connect(bnHelp, &QToolButton::clicked, f, [] { OpenHelpTopic(QStringLiteral("Dialog_Adresse_Neu_Bearbeiten.htm")); });
        QObject::connect(f->bnShowMemoBig, &QToolButton::toggled, f, [w] { w->bnShowMemoBigClick(); });
        QObject::connect(f->Timer1, &QTimer::timeout, f, [w] { w->Timer1Timer(); });
        QObject::connect(f->vCardTimer, &QTimer::timeout, f, [w] { w->vCardTimerTimer(); });
        QObject::connect(f->TabData, &QTabBar::currentChanged, f, [w](int i) {
            // While the window is hidden a tab change does not turn the page. Code that selects a
            // page therefore sets both TabData and nbAdr.
            if (w->isVisible())
                w->nbAdr->setCurrentIndex(i);
        });
        // activated comes only from a choice by the user, so filling the list by code does not
        // overwrite the category shown.
        QObject::connect(f->cboKategorie, &QComboBox::activated, f, [w] { w->cboKategorieChange(); });
        // The hidden combo's text is what the address stores, so it follows every change of the
        // shown category, whoever makes it (the categories dialog, a category renamed meanwhile).
        QObject::connect(f->txtKategorie, &QLineEdit::textChanged, f, [w](const QString &Text) {
            // The comparison ends the circle: a choice in the combo sets the edit, the edit
            // reports its new text, and by then the combo already has it.
            if (w->cboKategorie->currentText() != Text)
                w->cboKategorie->setEditText(Text);
        });
        // Clipboard buttons act on the focused control.
        QObject::connect(f->bnTCopy, &QToolButton::clicked, f, [] {
            // A mouse click on a tool button does not take the focus, so focusWidget is still the
            // field being worked on. The same holds for the other clipboard buttons below.
            if (auto *e = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
                e->copy();
            else if (auto *m = qobject_cast<QPlainTextEdit *>(QApplication::focusWidget()))
                m->copy();
        });
        QObject::connect(f->bnTPaste, &QToolButton::clicked, f, [] {
            if (auto *e = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
                e->paste();
            else if (auto *m = qobject_cast<QPlainTextEdit *>(QApplication::focusWidget()))
                m->paste();
        });
        QObject::connect(f->bnTCut, &QToolButton::clicked, f, [] {
            if (auto *e = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
                e->cut();
            else if (auto *m = qobject_cast<QPlainTextEdit *>(QApplication::focusWidget()))
                m->cut();
        });
        QObject::connect(bnTUndo, &QToolButton::clicked, f, [] {
            if (auto *e = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
                e->undo();
            else if (auto *m = qobject_cast<QPlainTextEdit *>(QApplication::focusWidget()))
                m->undo();
        });
        // Date and time into the last focused field, the search in the Info text, and the
        // placeholder update of an extra field.
        QObject::connect(f->bnDate, &QToolButton::clicked, f, [w] { w->InsertDateTime(QChar(4)); });
        QObject::connect(f->bnTime, &QToolButton::clicked, f, [w] { w->InsertDateTime(QChar(20)); });
        QObject::connect(f->Control<QToolButton>(QStringLiteral("bnFind")), &QToolButton::clicked, f, [w] { w->bnFindClick(); });
        QObject::connect(f->bnUpdateField, &QToolButton::clicked, f, [w] { w->bnUpdateFieldMouseUp(); });
        // The menu items of the clipboard commands do what their buttons do.
        for (auto [item, button] : {std::pair{f->bnCut, f->bnTCut}, std::pair{f->bnCopy, f->bnTCopy},
                                    std::pair{f->bnPaste, f->bnTPaste}, std::pair{f->bnUndo, bnTUndo}})
            QObject::connect(item, &QAction::triggered, button, &QToolButton::click);
        QObject::connect(f->bnWiedervorlage, &QToolButton::clicked, f, [w] { RunAdrWorkCommand(QStringLiteral("bnWiedervorlageClick"), w->bnWiedervorlage); });

        // The change handler of every field control, and entering and leaving a field.
        for (QWidget *c : f->FieldControls()) {
            // The hidden combo only follows txtKategorie, which reports the change itself;
            // connecting both would report it twice.
            if (c == f->cboKategorie)
                continue;
            if (auto *e = qobject_cast<QLineEdit *>(c))
                QObject::connect(e, &QLineEdit::textChanged, f, [w, e] { w->txtKategorieChange(e); });
            else if (auto *cb = qobject_cast<QComboBox *>(c))
                QObject::connect(cb, &QComboBox::currentTextChanged, f, [w, cb] { w->txtKategorieChange(cb); });
            else if (auto *l = qobject_cast<TAdrCheckListBox *>(c))
                QObject::connect(l, &QListWidget::itemChanged, f, [w, l] { w->txtKategorieChange(l); });
        }
        // The memo is not among the FieldControls and needs its own connection.
        QObject::connect(f->txtInfo, &QPlainTextEdit::textChanged, f, [w] { w->txtKategorieChange(w->txtInfo); });
    }

private:
    TfrmAdrWork *f;
};

// ---------------------------------------------------------------- the form
TfrmAdrWork::TfrmAdrWork(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmAdrWork"));
    setWindowTitle(QStringLiteral("Adresseintrag"));
    setMinimumSize(520, 600);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    TAdrWorkBuilder(this).build();
    // Never narrower than its layout needs: a smaller window would cut the captions of the
    // button bar and the field labels.
    setMinimumSize(minimumSize().expandedTo(layout()->minimumSize()));
    // A single-line edit keeps 32,767 characters by default and would cut a longer stored value
    // when the address is accepted; the address file has no such limit.
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        edit->setMaxLength(std::numeric_limits<int>::max() / 2);
    // Comes last because it looks up labels and the button bar that the builder has created, and
    // because the first window size depends on their layout.
    FormCreate();
}

TfrmAdrWork::~TfrmAdrWork()
{
    // hideEvent normally removes the filter; this covers deletion while the window is still shown.
    // Removing a filter that is not installed does nothing.
    qApp->removeEventFilter(this);
    WinMan.RemoveFrm(this);
    // Cleared only if the global pointer means this very window, so that deleting another instance
    // does not cut it off.
    if (AppWindows.frmAdrWork == this)
        AppWindows.frmAdrWork = nullptr;
}

// Collected anew by walking the widget tree on every call, so the result is always current but not
// free of cost. Hidden fields such as txtLink and cboKategorie are included.
QList<QWidget *> TfrmAdrWork::FieldControls() const
{
    QList<QWidget *> r;
    for (QWidget *w : findChildren<QWidget *>())
        if (isFieldControl(w))
            r << w;
    return r;
}

// The prefixes are tried in order over all fields, so "Kategorie" gives txtKategorie although
// cboKategorie exists as well. Case is ignored; an unknown field gives nullptr, which callers have
// to expect.
QWidget *TfrmAdrWork::FieldControl(const QString &Field) const
{
    const QList<QWidget *> all = FieldControls();
    for (const char *prefix : {"txt", "cbo", "clb"}) {
        const QString name = QLatin1String(prefix) + Field;
        for (QWidget *w : all)
            if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return w;
    }
    return nullptr;
}

void TfrmAdrWork::FormCreate()
{
    LastControl = nullptr;
    InputAidsSetup(this);
    AnredeTextList.Clear();
    AnredeTextList.SetSorted(true);
    const QString captions = Session().FieldCaptions;
    if (!captions.isEmpty())
        for (int i = 1; i <= 16; ++i)
            if (auto *l = Control<QLabel>(QStringLiteral("lbFeld%1").arg(i))) {
                // The captions are one text divided by "#", counted from 1. If the third part is
                // "Hobby", lbFeld3 reads " &3 Hobby:". Fields 9 to 16 start again with the digit
                // 1, because they are on a page of their own. An empty part leaves the standard
                // caption as it is.
                const QString cap = GetSepField(QLatin1Char('#'), captions, i);
                if (!cap.isEmpty())
                    l->setText(QStringLiteral(" &%1 %2:").arg(i <= 8 ? i : i - 8).arg(cap));
            }
    SaveImmediately = false;
    WinMan.InitRescale(this);
    // by name (private): the settings file
    if (!LoadWindowPos(this, IniFileName, QStringLiteral("Adr-Edit"), true)) {
        // Without a stored position the size follows the screen: up to 640 pixels wide the window
        // keeps its present size, up to 800 it stays 30 below the available area, and beyond that
        // the width is chosen from the button bar.
        const QScreen *scr = QGuiApplication::primaryScreen();
        const QRect area = scr ? scr->availableGeometry() : QRect(0, 0, 1280, 1024);
        if (area.width() <= 800) {
            if (area.width() > 640)
                resize(area.width() - 30, area.height() - 30);
        } else {
            // Wide enough for the whole button bar where the screen allows it.
            int width = 850;
            if (auto *bar = findChild<QFrame *>(QStringLiteral("pnStartBack")); bar && bar->layout())
                width = std::max(width, bar->layout()->sizeHint().width() + 4);
            // With a bar of 1100 on an area 1024 wide, max gives 1104 and min brings it back to
            // 1024; the bar then wraps.
            resize(std::min(width, area.width()), 650);
        }
        move(area.center() - rect().center());
    }
}

bool TfrmAdrWork::IsNewAddressCaption() const
{
    // The title tells a new address from an existing one. The comparison respects case, so the
    // usual title "Adresse bearbeiten" gives false.
    return windowTitle().contains(QLatin1String("Neu")) || windowTitle().contains(QStringLiteral("übernehmen"));
}

void TfrmAdrWork::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Spontaneous events come from the window system, for instance when a minimised window is
    // restored. They continue the same showing and must not reset its state.
    if (e->spontaneous())
        return;
    m_closing = false;
    m_categoryPressed = false;
    // As long as this is false, changeEvent does not call AdrFormActivate, so an early activation
    // cannot run it before AdrFormShow has prepared the window.
    m_firstActivationDone = false;
    qApp->installEventFilter(this);
    AdrFormShow();
    AdrFormActivate(true);
}

void TfrmAdrWork::changeEvent(QEvent *e)
{
    QDialog::changeEvent(e);
    // Catches the return to the window, for instance from one of its own dialogs. False tells
    // AdrFormActivate that this is not the first activation of the showing.
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && isVisible() && m_firstActivationDone)
        AdrFormActivate(false);
}

void TfrmAdrWork::AdrFormShow()
{
    const bool readOnly = AdrWorkHooks().ReadOnlyFile && AdrWorkHooks().ReadOnlyFile();
    // Remembered on the button so that its click takes the entries over instead of saving them
    // when the file is read-only.
    bnOKSave->setProperty("TakeOver", readOnly);
    if (readOnly) {
        bnOKSave->setText(QStringLiteral("Übernahme"));
        bnOKSave->setToolTip(QStringLiteral("Änderungen übernehmen OHNE Speichern |"));
    } else {
        bnOKSave->setToolTip(QStringLiteral("Änderungen übernehmen und sofort auf Platte speichern |"));
    }
    // A move or link jump requested in an earlier showing must not be carried out after this one.
    NavigatorBtn = TNone;
    JumpToLink = -1;
    // This caption is also a flag: txtKategorieChange switches to "Verwerfen" only while it reads
    // exactly "Schließen". A change of the text has to be made in both places.
    bnESC->setText(QStringLiteral("Schließen"));
    bnESC->setToolTip(QStringLiteral("Dialog schließen |"));
    bnESC->setProperty("HelpContext", 94);
    bnOKSave->setEnabled(ReshowWithEntries);
    if (ReshowWithEntries) {
        ReshowWithEntries = false;
        AdrEditChanged = true;
        bnESC->setText(QStringLiteral("Verwerfen"));
        bnESC->setToolTip(QStringLiteral("Änderungen verwerfen und Dialog schließen |"));
    }
    bnOKSave->setProperty("HelpContext", Session().NetworkMode ? 95 : 85);
    const QString saveWord = Session().NetworkMode ? QStringLiteral("Sichern") : QStringLiteral("Speichern");
    mnu_Save->setText(saveWord);
    // With a read-only file the button keeps "Übernahme", set further up.
    if (!readOnly)
        bnOKSave->setText(saveWord);

    TabData->setCurrentIndex(0);
    nbAdr->setCurrentIndex(0);
    {
        // Only the drop-down list of the town is emptied; the text is put back. The signals are
        // blocked so that this does not run through the change handler.
        const QSignalBlocker block(txtOrt);
        const QString t = txtOrt->currentText();
        txtOrt->clear();
        txtOrt->setEditText(t);
    }
    if (Options().OptHighEdit)
        txtKategorie->setFocus();
    txtInfo->moveCursor(QTextCursor::Start);

    Wiedervorlage1->setVisible(!Options().OptCalendarProgram.trimmed().isEmpty());
    pnNavigator2->setVisible(Options().OptShowNav);

    const bool edit = windowTitle() == EditCaption;
    for (QToolButton *b : {bnWiedervorlage, bnFirstPage, bnDecPage, bnIncPage, bnLastPage})
        b->setEnabled(edit);
    if (edit) {
        // ItemIndex is the current row of the name list counted from 0; row 0 there is the header.
        const int row = AdrWorkHooks().NameListRow ? AdrWorkHooks().NameListRow() : Session().ViewList.ItemIndex + 1;
        const int rows = AdrWorkHooks().NameListRowCount ? AdrWorkHooks().NameListRowCount() : Session().ViewList.Count() + 1;
        // Counting the header as row 0, the first address is row 1. There is nothing before it, so
        // the two backward buttons go off.
        if (row <= 1) {
            bnFirstPage->setEnabled(false);
            bnDecPage->setEnabled(false);
        }
        // With three addresses rows is 4 and the last one is row 3, so 3 >= 4 - 1 turns the
        // forward buttons off. With a single address all four are off.
        if (row >= rows - 1) {
            bnIncPage->setEnabled(false);
            bnLastPage->setEnabled(false);
        }
    }
    // A short first interval, so that the button states are right soon after the window appears.
    Timer1->start(50);

    lbLink->clear();
    QStringList links = txtLink->text().split(SepRecord);
    // A text ending in SepRecord leaves an empty part at the end of the split, and an empty text
    // splits into one empty part. Dropping it avoids a blank row in the list in both cases.
    if (!links.isEmpty() && links.last().isEmpty())
        links.removeLast();
    lbLink->addItems(links);
    if (lbLink->count() > 0)
        lbLink->setCurrentRow(0);

    AdrEditChanged = false;

    if (Session().EditTableRequest) {
        // A one-time request: it is cleared at once, or the next showing would open at the table
        // again.
        Session().EditTableRequest = false;
        TabData->setCurrentIndex(4);
        nbAdr->setCurrentIndex(4);
        // Index 7 is the eighth character, so "Tabelle2" gives 2. Anything that is not a digit
        // gives 0, and then no table is selected.
        const int n = Session().EditTableName.mid(7, 1).toInt();
        if (n >= 1 && n <= 3) {
            PCTabelle->setCurrentIndex(n - 1);
            TF_SimpleTable *t = n == 1 ? F_AdrSimpleTable1 : n == 2 ? F_AdrSimpleTable2 : F_AdrSimpleTable3;
            // A stored row or column of -1 means "not given"; the table's own current cell is used
            // then. That is itself -1 while no cell is current, hence the lower limit of 0 below.
            const int r = Session().EditTableRow != -1 ? Session().EditTableRow : t->TableGrid->currentRow();
            const int c = Session().EditTableCol != -1 ? Session().EditTableCol : t->TableGrid->currentColumn();
            t->TableGrid->setCurrentCell(std::max(0, r), std::max(0, c));
        }
    }

    // Sets tab and page together, because one does not reliably follow the other.
    auto showPage = [this](int p) {
        TabData->setCurrentIndex(p);
        nbAdr->setCurrentIndex(p);
    };
    // The jump targets are tried in this order: a place in the Info text, the link page, a field.
    // The session keeps them only for this showing; hideEvent clears the pending flag.
    if (Session().EditJumpPending && Session().EditJumpToInfo) {
        txtInfo->setFocus();
        const int from = std::max(0, Session().EditJumpInfoPos);
        if (Session().EditJumpInfoLength > 0) {
            // What the detail view showed selected (a search's hit) is selected here too.
            txtInfo->ShowInfoRange(from, from + Session().EditJumpInfoLength);
        } else {
            QTextCursor cur = txtInfo->textCursor();
            // from counts in the full note, while the memo may show long lines cut, so the
            // position is converted before the caret is set.
            cur.setPosition(txtInfo->ShownPosition(from));
            txtInfo->setTextCursor(cur);
        }
        // The box has its size only once the window is laid out: then the place is scrolled into view.
        QTimer::singleShot(0, txtInfo, [memo = txtInfo] { memo->ensureCursorVisible(); });
    } else if (Session().EditJumpField == QLatin1String("xLink")) {
        showPage(1);
    } else if (Session().EditJumpPending && !Session().EditJumpField.isEmpty()) {
        // EditJumpField holds the content of a field, not its name: the search is for the first
        // field whose trimmed text equals it. For the check list it is enough that the value
        // occurs in the joined item texts, whether they are checked or not.
        auto find = [&](const QString &value) -> QWidget * {
            for (QWidget *w : FieldControls()) {
                if (auto *l = qobject_cast<TAdrCheckListBox *>(w)) {
                    QStringList items;
                    for (int i = 0; i < l->count(); ++i)
                        items << l->item(i)->text();
                    if (items.join(QLatin1Char(',')).contains(value))
                        return w;
                } else if (FieldControlText(w).trimmed() == value) {
                    return w;
                }
            }
            return nullptr;
        };
        QWidget *hit = find(Session().EditJumpField);
        if (!hit) {
            // A value put together from several fields matches none as a whole, so the first word
            // is tried alone: "Bonn Nord" is searched for complete and then as "Bonn". A single
            // word is not tried a second time.
            const QStringList words = Session().EditJumpField.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() >= 2)
                hit = find(words.first());
        }
        if (hit) {
            const QString n = hit->objectName();
            static const QStringList dsgvo{QStringLiteral("txtDSGVOAnmerkung"), QStringLiteral("txtDSGVOLoeschdatum"),
                                           QStringLiteral("cboDSGVORelevant"), QStringLiteral("cboDSGVOAusschlussgrund"),
                                           QStringLiteral("cboDSGVOAnonymisiert"), QStringLiteral("clbDSGVOSpeichergrund")};
            // The page has to be turned before setFocus, since a field on a hidden page cannot
            // take the focus at once. Fields on none of the pages tested here leave the page
            // unchanged.
            if (dsgvo.contains(n))
                showPage(3);
            // txtFeld1 to txtFeld8 are on page 0, txtFeld9 to txtFeld16 on page 2.
            for (int i = 1; i <= 16; ++i)
                if (n == QStringLiteral("txtFeld%1").arg(i))
                    showPage(i <= 8 ? 0 : 2);
            hit->setFocus();
        }
    } else {
        txtKategorie->setFocus();
    }
}

void TfrmAdrWork::AdrFormActivate(bool First)
{
    // CloseAccepted reports Accepted only for Tag -1. Starting from 0 makes a plain close count as
    // Rejected.
    Tag = 0;
    // Set by bnNavigatorClick: when the window comes up again for the next address, the user is
    // back on the same page and in the same field. It is used once and then cleared.
    if (LastControl) {
        TabData->setCurrentIndex(LastPage);
        nbAdr->setCurrentIndex(LastPage);
        LastControl->setFocus();
        LastControl = nullptr;
    }
    if (IsNewAddressCaption()) {
        bnChangeAdr->setEnabled(false);
        // The next customer number is taken once per showing: a later activation (after one of
        // the window's own dialogs) must not take a second one.
        if (First && IniReadBool(QStringLiteral("AutoKundenNummern"), Session().CurrentFileName, false))
            mnu_CounterClick();
    } else {
        bnChangeAdr->setEnabled(true);
    }
    m_firstActivationDone = true;
}

void TfrmAdrWork::hideEvent(QHideEvent *e)
{
    QDialog::hideEvent(e);
    // Minimising is no end of the showing; the filter and the timer have to go on working then.
    if (e->spontaneous())
        return;
    qApp->removeEventFilter(this);
    Timer1->stop();
    // Jump data left behind would send the next showing to a place in another address.
    Session().EditJumpPending = false;
    Session().EditJumpToInfo = false;
    Session().EditJumpInfoLength = 0;
    storePosition();
    // Unchecking the button would otherwise run bnShowMemoBigClick, which puts the focus into the
    // memo of a window just being hidden. That is why the upper part is made visible again by
    // hand.
    const QSignalBlocker block(bnShowMemoBig);
    bnShowMemoBig->setChecked(false);
    pnTop->setVisible(true);
}

void TfrmAdrWork::storePosition()
{
    // by name (private): the settings file
    SaveWindowPos(this, IniFileName, QStringLiteral("Adr-Edit"));
}

void TfrmAdrWork::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    CheckSelStatus();
}

void TfrmAdrWork::CheckSelStatus()
{
    // The combo that has the focus is left out, so that a selection the user is working with
    // survives a resize.
    for (QComboBox *c : findChildren<QComboBox *>())
        if (c != QApplication::focusWidget() && c->lineEdit())
            c->lineEdit()->deselect();
}

// ---------------------------------------------------------------- change tracking
void TfrmAdrWork::txtKategorieChange(QWidget *Control)
{
    // A hidden window is being filled by code, which is no edit by the user. Code that sets fields
    // while the window is visible does mark the address as changed.
    if (!isVisible()) {
        // Being filled: only the cleaning of edits. The hidden link edit keeps the separators
        // of its items, or every link of the address would be lost on the way back.
        if (qobject_cast<QLineEdit *>(Control))
            cleanControlText(Control, Control == txtLink);
        return;
    }
    // Control may be null, as the two timers pass it. Then the casts further down fail, and only
    // the change flag and the buttons are updated.
    AdrEditChanged = true;
    if (bnESC->text() == QStringLiteral("Schließen")) {
        bnESC->setText(QStringLiteral("Verwerfen"));
        bnESC->setToolTip(QStringLiteral("Änderungen verwerfen und Dialog schließen |"));
    }
    bnOKSave->setEnabled(true);
    if (auto *e = qobject_cast<QLineEdit *>(Control)) {
        cleanControlText(e, e == txtLink);
        bnUndo->setEnabled(e->isUndoAvailable());
    } else if (auto *c = qobject_cast<QComboBox *>(Control)) {
        CleanEditControlText(c);
        if (c == txteMail || c == txteMail2)
            CompleteEmailDomain(c);
        if (c == txtInternet) {
            const QString t = c->currentText();
            // The button is offered only while the field holds no address yet, that is while it is
            // empty or contains just one of the two prefixes.
            bnInternet->setEnabled(t.isEmpty() || t == QLatin1String("http://") || t == QLatin1String("http://www."));
        }
    } else if (Control == txtInfo) {
        // The memo is cleaned on each change, which is why CheckValidData has to block its
        // signals: without the block its own correction would lead straight back here.
        CheckValidData();
        bnUndo->setEnabled(txtInfo->document()->isUndoAvailable());
    }
}

void TfrmAdrWork::CheckValidData()
{
    // In place, character by character: the caret, the undo steps and the cut lines stay.
    const QSignalBlocker block(txtInfo);
    txtInfo->BlankControlChars();
}

void TfrmAdrWork::cboKategorieChange()
{
    txtKategorie->setText(cboKategorie->currentText());
}

QString TfrmAdrWork::GetCurrentValueOfComponent(const QString &FieldName) const
{
    // Only the prefix "txt" is tried, so "PLZ" finds txtPLZ, while a field that exists only as cbo
    // or clb gives an empty string.
    const QString name = QStringLiteral("txt") + FieldName;
    for (QWidget *w : findChildren<QWidget *>()) {
        // A memo of that name is skipped, so the Info text is never returned as a field value.
        if (qobject_cast<QPlainTextEdit *>(w) || w->objectName().compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w))
            return FieldControlText(w);
    }
    return QString();
}

// ---------------------------------------------------------------- button states
void TfrmAdrWork::Timer1Timer()
{
    if (Timer1->interval() != 500)
        Timer1->setInterval(500);
    QWidget *focus = QApplication::focusWidget();
    // Remembers the last focused control of this window. InsertDateTime needs it when the focus
    // has gone elsewhere by the time the command runs, and it can be up to one timer interval
    // behind.
    if (focus && focus->window() == this)
        LastComboControl = focus;
    bool canPaste = true;
    // The edit inside a combo is not handled here but in the combo branch below.
    if (auto *e = qobject_cast<QLineEdit *>(focus); e && !qobject_cast<QComboBox *>(e->parentWidget())) {
        bnCut->setEnabled(e->hasSelectedText());
        bnCopy->setEnabled(e->hasSelectedText());
        bnTCut->setEnabled(e->hasSelectedText() && !e->isReadOnly());
        bnTCopy->setEnabled(e->hasSelectedText());
        // From a read-only edit copying is allowed, but neither cutting nor pasting.
        canPaste = !e->isReadOnly();
    } else if (auto *m = qobject_cast<QPlainTextEdit *>(focus)) {
        const bool sel = m->textCursor().hasSelection();
        bnCut->setEnabled(sel);
        bnCopy->setEnabled(sel);
        bnTCut->setEnabled(sel);
        bnTCopy->setEnabled(sel);
        // With the memo enlarged the upper part with its fields is hidden, so these two commands
        // are switched off.
        bnInternet->setEnabled(!bnShowMemoBig->isChecked());
        bnCounter->setEnabled(!bnShowMemoBig->isChecked());
    } else if (QComboBox *c = focus ? qobject_cast<QComboBox *>(focus->parentWidget()) : nullptr;
               c || qobject_cast<QComboBox *>(focus)) {
        // The focus may be reported on the inner edit or on the combo itself; both lead to the
        // same combo.
        if (!c)
            c = qobject_cast<QComboBox *>(focus);
        const bool sel = c->lineEdit() && c->lineEdit()->hasSelectedText();
        bnCut->setEnabled(sel);
        bnCopy->setEnabled(sel);
        bnTCut->setEnabled(sel);
        bnTCopy->setEnabled(sel);
    } else {
        bnCut->setEnabled(true);
        bnCopy->setEnabled(true);
        bnUndo->setEnabled(true);
    }
    const bool cell = focus && qobject_cast<QTableWidget *>(focus);
    // A focused table switches the button on; otherwise the state set by FieldEnter is kept. The
    // timer therefore never switches it off.
    bnDate->setEnabled(cell || bnDate->isEnabled());
    bnTime->setEnabled(cell || bnTime->isEnabled());
    const QString fname = focus ? focus->objectName() : QString();
    // Goes by parts of the object name, so txtTelefon2 and txtHandy2 are covered as well.
    mnu_Vorwahl->setEnabled(fname.contains(QLatin1String("Telefon")) || fname.contains(QLatin1String("Fax")) ||
                            fname.contains(QLatin1String("Handy")));
    const bool clip = !QApplication::clipboard()->text().isEmpty();
    bnPaste->setEnabled(canPaste && clip);
    bnTPaste->setEnabled(canPaste && clip);
    // A change inside one of the tables counts as a change of the address.
    if (!AdrEditChanged && (F_AdrSimpleTable1->isChanged || F_AdrSimpleTable2->isChanged || F_AdrSimpleTable3->isChanged))
        txtKategorieChange(nullptr);
}

void TfrmAdrWork::vCardTimerTimer()
{
    // Stopped first, so that one start gives exactly one report of a change.
    vCardTimer->stop();
    txtKategorieChange(nullptr);
}

void TfrmAdrWork::bnShowMemoBigClick()
{
    // The focus moves to the memo before the upper part is hidden, so it does not stay in a field
    // that disappears.
    txtInfo->setFocus();
    pnTop->setVisible(!bnShowMemoBig->isChecked());
}

// ---------------------------------------------------------------- entering and leaving fields
void TfrmAdrWork::FieldEnter(QWidget *W)
{
    if (Options().OptHighEdit || W == txtInfo) {
        QPalette p = W->palette();
        if (Options().OptHighEdit) {
            // The colour is stored with red in the lowest byte: 0x00FFFF gives red 255, green 255
            // and blue 0, which is yellow. The text is set to black with it, so that it does not
            // take its colour from a theme made for another background.
            const int c = Options().OptHighEditColor;
            p.setColor(QPalette::Base, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
            p.setColor(QPalette::Text, Qt::black);
        }
        W->setPalette(p);
    }
    QComboBox *combo = qobject_cast<QComboBox *>(W);
    // Entering a plain edit changes neither the button nor LastComboBox, so bnUpdateFieldMouseUp
    // works on the combo entered last.
    if (combo) {
        bnUpdateField->setEnabled(W->objectName().startsWith(QLatin1String("txtFeld")));
        LastComboBox = combo;
    }
    const QString n = W->objectName();
    if (combo)
        bnDate->setEnabled(n.contains(QLatin1String("Feld")));
    else
        bnDate->setEnabled(n.contains(QLatin1String("Feld")) || n.contains(QLatin1String("Geboren")) ||
                           n.contains(QLatin1String("Info")));
    bnTime->setEnabled(n.contains(QLatin1String("Feld")) || n.contains(QLatin1String("Geboren")) || n.contains(QLatin1String("Info")));
    bnFax->setEnabled(n.contains(QLatin1String("Fax")));
    bnTel->setEnabled(n.contains(QLatin1String("Telefon")));
    if (combo) {
        // Editing the value list is offered only for the combos named here; for any other combo
        // both commands go off.
        const bool list = combo == txtInternet || n.contains(QLatin1String("Feld")) || n.contains(QLatin1String("AnredeKopf")) ||
                          n.contains(QLatin1String("txtTitel")) || n.contains(QLatin1String("txtStaat"));
        sbListEdit->setEnabled(list);
        bnListen->setEnabled(list);
    }
    InputAidsFieldEnter(this, W);
}

void TfrmAdrWork::FieldExit(QWidget *W)
{
    // The same condition as in FieldEnter, so that a colour set there is taken back here. An empty
    // palette returns the widget to its inherited colours.
    if (Options().OptHighEdit || W == txtInfo)
        W->setPalette(QPalette());
    if (auto *e = qobject_cast<QLineEdit *>(W))
        e->deselect();
    else if (auto *c = qobject_cast<QComboBox *>(W); c && c->lineEdit())
        c->lineEdit()->deselect();
    W->update();
    // Called for each field left, whatever its kind, as the counterpart of the call at the end of
    // FieldEnter.
    InputAidsFieldExit(this, W);
}

// ---------------------------------------------------------------- commands
void TfrmAdrWork::bnOKClick()
{
    // The sender is all that distinguishes the commands: bnOKSave is passed here, bnOk by
    // bnTakeOverClick.
    CheckAndSaveAddress(bnOKSave);
}

void TfrmAdrWork::bnTakeOverClick()
{
    CheckAndSaveAddress(bnOk);
}

bool TfrmAdrWork::RunOkStep(QObject *Sender)
{
    return CheckAndSaveAddress(Sender);
}

void TfrmAdrWork::bnEscClick()
{
    DontClose = false;
    CloseWindow();
}

void TfrmAdrWork::mnu_CloseWithoutRequestClick()
{
    // With the change flag cleared AdrFormCloseQuery agrees at once, so the entries are dropped
    // without the question.
    AdrEditChanged = false;
    CloseWindow();
}

void TfrmAdrWork::bnNavigatorClick(QToolButton *Button)
{
    // Set before closing and kept afterwards, so that it still tells the direction once the dialog
    // has ended. AdrFormShow resets it at the next showing.
    NavigatorBtn = Button == bnIncPage ? Tnext : Button == bnDecPage ? Tprev : Button == bnFirstPage ? Tfirst : Tlast;
    QWidget *focus = QApplication::focusWidget();
    // Page and field are remembered for AdrFormActivate. A focus in another window is not kept,
    // because it could not be restored here.
    LastControl = focus && focus->window() == this ? focus : nullptr;
    LastPage = nbAdr->currentIndex();
    if (AdrEditChanged) {
        // A refused entry stays open, and the move is not carried out later by a plain close.
        if (!RunOkStep(bnOk) && isVisible()) {
            NavigatorBtn = TNone;
            LastControl = nullptr;
        }
    } else {
        // Without changes there is nothing to accept, and the close passes without a question.
        bnEscClick();
    }
}

void TfrmAdrWork::bnGotoAdrClick()
{
    QListWidgetItem *it = lbLink->currentItem();
    if (!it)
        return;
    // The second part of the item is the number of the linked address; text that is no number
    // gives 0. -1 stands for "no jump", which is why a refused entry sets it back.
    JumpToLink = GetSepField(SepFileInfo, it->text(), 2).trimmed().toInt();
    if (AdrEditChanged) {
        if (!RunOkStep(bnOk) && isVisible())
            JumpToLink = -1;
    } else {
        bnEscClick();
    }
}

void TfrmAdrWork::InsertDateTime(QChar Key)
{
    // The target comes from Timer1Timer. If there is none yet, or the control does not accept the
    // key, nothing is inserted and the address does not count as changed.
    QWidget *target = LastComboControl;
    if (!target || !InsertDateTimeKey(target, Key))
        return;
    target->setFocus();
    txtKategorieChange(target);
}

void TfrmAdrWork::bnFindClick()
{
    txtInfo->setFocus();
    // The input starts with the text searched for last. It is replaced only after a confirmed,
    // non-empty input, so cancelling keeps the old one.
    QString text = LastInfoSearch;
    if (!InputText(QStringLiteral("Suchen"), QStringLiteral("Suchen nach:"), text, false) || text.isEmpty())
        return;
    LastInfoSearch = text;
    // In the whole note, the cut parts of long lines too: from the caret on, then once more from
    // the start.
    if (!txtInfo->FindInInfo(text, true))
        ShowMsg(QLatin1Char('"') + text + QStringLiteral("\" wurde nicht gefunden."));
}

void TfrmAdrWork::bnUpdateFieldMouseUp()
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("PopFields2"));
    QAction *update = menu.addAction(QStringLiteral("Feldinhalt aktualisieren (ersetzen)"));
    QAction *makeDir = menu.addAction(QStringLiteral("Ordner erzeugen"));
    QAction *showDir = menu.addAction(QStringLiteral("Ordner anzeigen"));
    // Taken before the menu opens, so that the chosen command works on the combo whose content
    // decided which items are enabled. It is null until a combo has been entered.
    QComboBox *combo = LastComboBox;
    const QString path = combo ? combo->currentText().trimmed() : QString();
    // Only the form of the text is tested, not whether the folder exists: "C:\Daten", a text with
    // a double backslash and anything with a slash count as a path.
    const bool isPath = path.contains(QStringLiteral(":\\")) || path.contains(QStringLiteral("\\\\")) || path.contains(QLatin1Char('/'));
    update->setEnabled(combo != nullptr);
    makeDir->setEnabled(isPath);
    showDir->setEnabled(isPath);
    QAction *chosen = menu.exec(bnUpdateField->mapToGlobal(QPoint(0, bnUpdateField->height())));
    // exec returns nullptr when the menu is left without a choice; that equals none of the three
    // actions, and nothing happens.
    if (chosen == update && combo) {
        ReplacePlaceholders(combo);
    } else if (chosen == makeDir) {
        // by name (user-named): the folder the user typed in an address field, made at his command
        CreateFieldFolder(path, true);
    } else if (chosen == showDir) {
        // by name (user-named): the folder the user typed in an address field, opened by the desktop at his command
        ShowFieldFolder(path);
    }
}

void TfrmAdrWork::ReplacePlaceholders(QComboBox *Combo)
{
    if (!Combo)
        return;
    Combo->setFocus();
    QString text = Combo->currentText();
    // The placeholders are replaced field by field: with PLZ and Ort in the list, "<PLZ> <Ort>"
    // becomes "53111 Bonn". A name not in FieldList stays as typed, and a listed one without a txt
    // control is replaced by nothing. The replacement goes on in the changed text, so a value that
    // itself contains a later placeholder is resolved as well.
    for (int i = 0; i < FieldList.Count(); ++i) {
        const QString field = FieldList[i];
        const QString placeholder = QLatin1Char('<') + field + QLatin1Char('>');
        if (text.contains(placeholder, Qt::CaseInsensitive))
            text.replace(placeholder, GetCurrentValueOfComponent(field), Qt::CaseInsensitive);
    }
    const QSignalBlocker block(Combo->view());
    Combo->setEditText(text);
    txtKategorieChange(Combo);
}

void TfrmAdrWork::sbKatClick()
{
    // The button is passed as the sender even when the call comes from a click or a key in
    // txtKategorie.
    RunAdrWorkCommand(QStringLiteral("sbKatClick"), Control(QStringLiteral("sbKat")));
}

void TfrmAdrWork::mnu_CounterClick()
{
    RunAdrWorkCommand(QStringLiteral("mnu_CounterClick"), mnu_Counter);
}

// ---------------------------------------------------------------- closing
void TfrmAdrWork::CloseAccepted()
{
    // Ending the dialog hides it and can lead back here, so the work is done once per showing.
    // showEvent resets the flag.
    if (m_closing)
        return;
    m_closing = true;
    storePosition();
    Timer1->stop();
    // Tag is 0 from the activation on, so Accepted needs a step that has set it to -1 in the
    // meantime.
    done(Tag == -1 ? QDialog::Accepted : QDialog::Rejected);
}

void TfrmAdrWork::CloseWindow()
{
    // A second request during or after closing has no effect and asks no question.
    if (m_closing || !isVisible())
        return;
    if (!AdrFormCloseQuery())
        return;
    CloseAccepted();
}

void TfrmAdrWork::reject()
{
    // Replaces the immediate close of QDialog, so that this way out asks about unsaved changes
    // too.
    CloseWindow();
}

void TfrmAdrWork::closeEvent(QCloseEvent *e)
{
    // Ignored in every case: the window is not closed by this event but by done() in
    // CloseAccepted, after the question has been answered.
    e->ignore();
    CloseWindow();
}

bool TfrmAdrWork::AdrFormCloseQuery()
{
    // While the question is open, a further request to close must not open a second one.
    if (m_inCloseQuery)
        return false;
    // Holding Shift while closing skips the question, and the changes are dropped as with
    // "Verwerfen".
    if (!AdrEditChanged || (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier))
        return true;
    QApplication::beep();
    m_inCloseQuery = true;
    const QString info = QStringLiteral("Die Adresse wurde geändert. Sollen die Änderungen gespeichert werden?");
    // A hook takes the place of the dialog and is given the same caption and text. Any result
    // other than 1 or 2 keeps the window open.
    const int r = AdrWorkHooks().CloseQuestion ? AdrWorkHooks().CloseQuestion(this, bnOKSave->text(), info)
                                               : ShowCloseQuestion(this, bnOKSave->text(), info);
    m_inCloseQuery = false;
    switch (r) {
    case 1:
        // Saving closes the window itself when the entry is accepted; any refusal keeps it open
        // with the entries.
        CheckAndSaveAddress(bnOKSave);
        return false;
    case 2:
        AdrEditChanged = false;
        return true;
    default:
        // "Bearbeitung fortführen", or the question closed without an answer: the entries stay.
        return false;
    }
}

// ---------------------------------------------------------------- keys and messages
// Installed on the application while the window is shown (key preview, entering and leaving the
// fields): every event of the window's controls passes here once per receiver.
bool TfrmAdrWork::eventFilter(QObject *Watched, QEvent *Event)
{
    const QEvent::Type t = Event->type();
    if (t == QEvent::FocusIn || t == QEvent::FocusOut) {
        // A field's own open list takes the focus for a moment and gives it back; the field
        // was never left. Entering it anew would refill the list while the choice is still
        // being taken from it, and the field would end up empty.
        if (static_cast<QFocusEvent *>(Event)->reason() == Qt::PopupFocusReason)
            return false;
        // The filter sits on the application and sees the events of other windows as well, hence
        // the test for this window. The memo is named separately because it is not a field
        // control.
        if (auto *w = qobject_cast<QWidget *>(Watched); w && w->window() == this && (isFieldControl(w) || w == txtInfo)) {
            if (t == QEvent::FocusIn)
                FieldEnter(w);
            else
                FieldExit(w);
        }
        return false;
    }
    if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease) && Watched == txtKategorie &&
        static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton) {
        // A click into the read-only field opens the categories dialog once: on the release
        // that follows a press on the field.
        const bool click = t == QEvent::MouseButtonRelease && m_categoryPressed;
        // Rewritten on each press and release, so a release without a press on the field opens
        // nothing, and a click counts once. The old value had to be read before this.
        m_categoryPressed = t == QEvent::MouseButtonPress;
        if (click)
            sbKatClick();
        return false;
    }
    if (t == QEvent::KeyPress && Watched == txtKategorie) {
        // Typing a letter into the read-only category field opens the categories dialog.
        static const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZäöüÄÖÜß");
        const QString text = static_cast<QKeyEvent *>(Event)->text();
        const auto *ke = static_cast<QKeyEvent *>(Event);
        if (text.size() == 1 && letters.contains(text) && !(ke->modifiers() & Qt::ControlModifier)) {
            // The letter is not lost: the dialog starts with it, and the next keys go there.
            PendingCategoryText = text;
            sbKatClick();
            PendingCategoryText.clear();
            return true;
        }
        // Backspace and Delete take the category out, as in any field; the address then needs a
        // new one, typed or chosen, before it can be stored.
        if ((ke->key() == Qt::Key_Backspace || ke->key() == Qt::Key_Delete) &&
            !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // Read-only blocks only typing, so clear() works here. It emits textChanged, by which
            // the hidden combo follows and the address counts as changed.
            txtKategorie->clear();
            return true;
        }
    }
    // From here on only key presses matter; everything else goes on to its receiver untouched.
    if (t != QEvent::KeyPress || !isVisible())
        return false;
    auto *w = qobject_cast<QWidget *>(Watched);
    if (!w)
        return false;
    // The key is looked at once, when it reaches the focused control (or an open list).
    QWidget *focus = QApplication::focusWidget();
    bool popupKey = false;
    // The open list of a combo is a window of its own, so its keys would fail the test for this
    // window further down. They are recognised by the list, its children or its window.
    for (QComboBox *c : findChildren<QComboBox *>())
        if (c->view() && c->view()->isVisible() && (w == c->view() || c->view()->isAncestorOf(w) || w->window() == c->view()->window()))
            popupKey = true;
    // An unhandled key travels on to the parent widgets and passes this filter again for each of
    // them. Accepting only the focused control keeps a command from running several times.
    if (!popupKey && (w != focus || w->window() != this))
        return false;
    auto *ke = static_cast<QKeyEvent *>(Event);
    return FormKeyPress(w, ke->key(), ke->modifiers(), ke->text());
}

bool TfrmAdrWork::FormKeyPress(QWidget *Target, int Key, Qt::KeyboardModifiers Mods, const QString &)
{
    const bool enter = Key == Qt::Key_Return || Key == Qt::Key_Enter;
    const bool esc = Key == Qt::Key_Escape;
    if (enter || esc) {
        // With a list open, Enter and Escape end just the list. Without this step the same key
        // would go on to accept the address or close the window.
        for (QComboBox *c : findChildren<QComboBox *>())
            if (c->view() && c->view()->isVisible()) {
                c->hidePopup();
                c->setFocus();
                return true;
            }
    }
    // For the edit inside a combo the combo itself is taken, so that the input aids deal with the
    // named field.
    QWidget *owner = Target;
    if (auto *c = qobject_cast<QComboBox *>(Target->parentWidget()))
        owner = c;
    // Either the table has the focus or one of its cell editors. An editor is a child of the
    // table's viewport, which is why its parent's parent is tested.
    const bool inCell = qobject_cast<QTableWidget *>(owner) ||
                        (owner->parentWidget() && qobject_cast<QTableWidget *>(owner->parentWidget()->parentWidget()));
    // The input aids see a key before the window's own commands, and a key they use goes no
    // further. Tables are left out, since their cells handle their keys themselves.
    if (!inCell && InputAidsKey(this, owner, Key, Mods))
        return true;
    if (enter) {
        // In the memo Enter makes a new line, and in a cell it belongs to the editor, so neither
        // may accept the address.
        if (owner == txtInfo || inCell)
            return false;
        // Enter passes bnOk, the same sender as "Übernehmen ohne speichern", while Ctrl+S below
        // passes the window.
        CheckAndSaveAddress(bnOk);
        return true;
    }
    if (esc) {
        if (inCell)
            return false;
        bnEscClick();
        return true;
    }
    if (Key == Qt::Key_F3 && !(Mods & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier))) {
        // "Weitersuchen" in the note; the first time it asks what to search for.
        RunAdrWorkCommand(QStringLiteral("Weitersuchen1Click"), this);
        return true;
    }
    if (Mods & Qt::ControlModifier) {
        switch (Key) {
        case Qt::Key_S:
            CheckAndSaveAddress(this);
            return true;
        case Qt::Key_R:
            if (mnu_Counter->isEnabled())
                mnu_CounterClick();
            // The key counts as used even while the command is disabled, so it does not reach the
            // field.
            return true;
        case Qt::Key_W:
            // Swallowed without doing anything.
            return true;
        default:
            break;
        }
    }
    return false;
}

bool TfrmAdrWork::SpyMessage(QObject *Target, QEvent *Event)
{
    if (Event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(Event)->button() == Qt::LeftButton)
        return false; // no click is swallowed on this platform
    // Without a hook no event is held back.
    return AdrWorkHooks().MainAppMessage ? AdrWorkHooks().MainAppMessage(Target, Event) : false;
}

// ---------------------------------------------------------------- unit functions
TfrmAdrWork *CreateAdrWork(QWidget *Parent)
{
    // There is one window for the whole program. It is reused with its contents, so Parent matters
    // only for the first call, and the lists and commands below are set up once per window.
    if (!AppWindows.frmAdrWork) {
        AppWindows.frmAdrWork = new TfrmAdrWork(Parent);
        // The value lists of the drop-down fields and the extra fields' commands.
        // by name (private): the settings file
        LoadFieldLists(IniFileName, false);
        SetupFieldCommands();
    }
    return AppWindows.frmAdrWork;
}

void FreeAdrWork()
{
    // May be called without a window, since deleting a null pointer does nothing. CreateAdrWork
    // builds a new one afterwards.
    delete AppWindows.frmAdrWork;
    AppWindows.frmAdrWork = nullptr;
}

void ClearAdrForm()
{
    TfrmAdrWork *f = AppWindows.frmAdrWork;
    if (!f)
        return;
    // Meant for a hidden window: in a visible one the emptied fields would be reported as edits by
    // the user.
    for (QWidget *w : f->FieldControls()) {
        if (auto *e = qobject_cast<QLineEdit *>(w))
            e->clear();
        else if (auto *c = qobject_cast<QComboBox *>(w)) {
            // Both steps are needed: the index alone would leave typed text standing when it is
            // already -1.
            c->setCurrentIndex(-1);
            c->setEditText(QString());
        } else if (auto *l = qobject_cast<TAdrCheckListBox *>(w))
            l->UncheckAll();
    }
    QStringList cats = AdrWorkHooks().CategoryChoices ? AdrWorkHooks().CategoryChoices() : QStringList();
    // The first entry of the list supplied by the hook is not offered as a category. An empty list
    // is tested before, because removeFirst needs an element.
    if (!cats.isEmpty())
        cats.removeFirst();
    f->cboKategorie->clear();
    f->cboKategorie->addItems(cats);
    f->txtInfo->SetInfoText(QString());
    f->cboKategorie->setCurrentIndex(f->cboKategorie->count() > 0 ? 0 : -1);
    for (TF_SimpleTable *t : {f->F_AdrSimpleTable1, f->F_AdrSimpleTable2, f->F_AdrSimpleTable3}) {
        t->ClearColums();
        // Reset after the clearing; a flag left set would make Timer1Timer report the freshly
        // emptied address as changed.
        t->isChanged = false;
    }
}
