/*
 * Shows the upcoming birthdays, lets the user change how many days ahead each one is reminded, and
 * hands a chosen follow-up action to the session. CheckAllBirthdays scans the address list and
 * puts one tab-separated text line per birthday into the dialog's list. That item text is the
 * working copy: the delegate paints its columns from it, selecting a line fills the spin box and
 * the actions from it, and the spin box writes back into it. bnOKClick alone carries the lines
 * over into the addresses, so cancelling leaves them as they were.
 */
#include "tw_icons.h"
#include "frm_bdays.h"

#include "adr_lists.h"
#include "birthdays.h"
#include "frm_main.h"
#include "tw_formparts.h"
#include "frm_main_interface.h"
#include "frm_main_timers.h"
#include "net_notify.h"
#include "netcom.h"
#include "options.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

using formparts::named;

const QChar Tab(u'\t');
// Tab separates the fields of a reminder line; CellBreak separates the two entries held within one
// of the fields 6 to 8.
const QChar CellBreak(u'\x02');

// Painting, scanning and saving take the date from the session's clock here, so they agree on what
// counts as today.
QDate today()
{
    return SessionNow().date();
}

// Draws a reminder line in the five columns of the header.
class TBDaysDelegate : public QStyledItemDelegate {
public:
    // The header is borrowed, not owned. Its section positions and sizes are read at each paint,
    // so the columns follow the header without a copy of the widths.
    TBDaysDelegate(QHeaderView *Header, QObject *Parent) : QStyledItemDelegate(Parent), m_header(Header) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        // With the text emptied, the style draws just the item's background and selection. The raw
        // line with its tabs would otherwise appear beneath the columns drawn below.
        opt.text.clear();
        opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, p, opt.widget);
        const QString line = index.data(Qt::DisplayRole).toString();
        const QString lead = GetSepField(Tab, line, 1);
        const QString born = GetSepField(Tab, line, 3);
        const QString name = GetSepField(Tab, line, 4);
        const QRect r = option.rect;
        const auto x = [this](int k) { return m_header->sectionPosition(k); };
        p->save();
        p->setPen(option.state & QStyle::State_Selected ? option.palette.highlightedText().color() : option.palette.text().color());
        const auto text = [&](int left, int top, int width, const QString &s) {
            p->drawText(QRect(r.left() + left, r.top() + top, width, r.height() - top), Qt::AlignLeft | Qt::AlignTop, s);
        };
        text(0, 2, m_header->sectionSize(0), QLatin1Char(' ') + born);
        const QDate birthday = BirthdayDate(born, today(), Options().OptErinnerungsTage);
        if (birthday.isValid()) {
            // Counts across the turn of the year because both are full dates: on 28 December a
            // birthday on 3 January gives 6. On the day itself it is 0 and an icon is drawn beside
            // the number.
            const qint64 left = today().daysTo(birthday);
            text(x(1) + 4, 3, 40, QString::number(left));
            if (left == 0)
                StandardIcon(QStyle::SP_DialogYesButton).paint(p, QRect(r.left() + x(1) + 20, r.top() + 2, 16, 16));
        }
        text(x(2) + 4, 3, m_header->sectionSize(2), lead);
        bool hasYear = false;
        // Takes the four characters from position 6, so "24.12.1980" gives 1980. A date without a
        // year, such as "24.12.", gives an empty string, hasYear stays false and the age column
        // remains blank.
        const int year = born.mid(6, 4).toInt(&hasYear);
        if (birthday.isValid() && hasYear && born.size() >= 10) {
            // The age reached on the birthday shown (next year's for a birthday early next year).
            const int age = birthday.year() - year;
            text(x(3) + 4, 2, 40, QString::number(age));
            // Round ages get an icon: 50 does, 45 does not.
            if (age % 10 == 0)
                StandardIcon(QStyle::SP_DialogApplyButton).paint(p, QRect(r.left() + x(3) + 20, r.top() + 2, 16, 16));
        }
        const int w = m_header->sectionSize(4);
        // The name starts 4 pixels inside its column, so it is shortened to the width less those
        // 4: 215 pixels for a column of 219.
        text(x(4) + 4, 2, w, p->fontMetrics().elidedText(name, Qt::ElideRight, w - 4));
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return QSize(m_header->length(), 20);
    }

private:
    QHeaderView *m_header;
};

// Action items are 20 pixels high like the lines.
class TActionDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 20);
    }
};

// Adds a verb for display alone. The unchanged entry is kept in the item's Qt::UserRole, and that
// is what Actions() and bnOKClick read, so the wording here can change without affecting the
// action passed on.
QString actionDisplay(const QString &Action)
{
    if (Action.contains(QLatin1String("T1:")) || Action.contains(QLatin1String("T2: ")) || Action.contains(QLatin1String("H1:")) ||
        Action.contains(QLatin1String("H2: ")))
        return QStringLiteral("Anrufen ") + Action;
    if (Action.contains(QLatin1String("E1:")) || Action.contains(QLatin1String("E2: ")))
        return QStringLiteral("Mailen ") + Action;
    return Action;
}

// Tests the same labels as actionDisplay, so a new kind of entry has to be added to both. "Keine"
// and whatever is not recognised end at the cancel icon.
QStyle::StandardPixmap actionIcon(const QString &Action)
{
    if (Action.contains(QLatin1String("T1:")) || Action.contains(QLatin1String("T2: ")))
        return QStyle::SP_DialogYesButton;
    if (Action.contains(QLatin1String("H1:")) || Action.contains(QLatin1String("H2: ")))
        return QStyle::SP_ComputerIcon;
    if (Action.contains(QLatin1String("E1:")) || Action.contains(QLatin1String("E2: ")))
        return QStyle::SP_FileDialogListView;
    if (Action == QLatin1String("Brief schreiben"))
        return QStyle::SP_FileIcon;
    if (Action == QLatin1String("Gehe zur Adresse"))
        return QStyle::SP_ArrowRight;
    return QStyle::SP_DialogCancelButton;
}

} // namespace

// Builds the list in a fixed order: "Keine" first, then up to six contact entries (two from each
// of three fields), then the two actions that are always offered. lbBDaysClick relies on "Keine"
// being row 0. An entry "T2: " has 4 characters and is left out, while "T2: 5" has 5 and is kept.
QStringList BirthdayActions(const QString &Line)
{
    QStringList actions{QStringLiteral("Keine")};
    for (int f = 6; f <= 8; ++f) {
        const QString field = GetSepField(Tab, Line, f);
        for (int part = 1; part <= 2; ++part) {
            const QString entry = GetSepField(CellBreak, field, part);
            // An entry counts when something follows its label ("T2: ").
            if (entry.size() > 4)
                actions << entry;
        }
    }
    actions << QStringLiteral("Brief schreiben") << QStringLiteral("Gehe zur Adresse");
    return actions;
}

Tf_BDays::Tf_BDays(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("f_BDays"));
    setWindowTitle(QStringLiteral("Anstehende Geburtstage"));
    WinMan.InitRescale(this);

    // A QHeaderView has no sections without a model. This one has five columns and no rows, as the
    // lines themselves live in the list widget below the header.
    auto *model = new QStandardItemModel(0, 5, this);
    model->setHorizontalHeaderLabels(
        {QStringLiteral("Geb.-Datum"), QStringLiteral("Noch"), QStringLiteral("Vorher"), QStringLiteral("Alter"), QStringLiteral("Name")});
    hc1 = named(new QHeaderView(Qt::Horizontal, this), "hc1");
    hc1->setModel(model);
    hc1->setSectionsClickable(false);
    // The widths add up to 456 pixels, just under the list's minimum width of 460; horizontal
    // scrolling is switched off, so wider columns would be cut at that size.
    const int widths[5] = {88, 48, 56, 45, 219};
    for (int i = 0; i < 5; ++i)
        hc1->resizeSection(i, widths[i]);
    hc1->setFixedHeight(22);
    lbBDays = named(new QListWidget(this), "lbBDays");
    lbBDays->setItemDelegate(new TBDaysDelegate(hc1, lbBDays));
    lbBDays->setMinimumWidth(460);
    // Holds because TBDaysDelegate reports the same size for each row; a delegate with varying
    // heights would need this switched off.
    lbBDays->setUniformItemSizes(true);
    lbBDays->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    seNextRemind = named(new QSpinBox(this), "seNextRemind");
    seNextRemind->setRange(0, 364);
    // Blocks typing, so the value changes by stepping and half-entered numbers are never written
    // into the line.
    seNextRemind->findChild<QLineEdit *>()->setReadOnly(true);
    Label4 = named(new QLabel(QStringLiteral("Tage vor dem Termin erinnern"), this), "Label4");
    Label5 = named(new QLabel(QStringLiteral("Einträge, bei denen \"Vorher\" (erinnern) auf 0 Tage steht, werden erst am "
                                             "Geburtstag selber wieder zur Anzeige gebracht."),
                              this),
                   "Label5");
    Label5->setWordWrap(true);
    Panel2 = named(new QLabel(QStringLiteral("Aktion jetzt ausführen:"), this), "Panel2");
    lbAction = named(new QListWidget(this), "lbAction");
    lbAction->setItemDelegate(new TActionDelegate(lbAction));
    bnGo = named(new QPushButton(QStringLiteral("Ausführen"), this), "bnGo");
    bnOK = named(new QPushButton(QStringLiteral("&Ok"), this), "bnOK");
    bnOK->setDefault(true);
    bnCancel = named(new QPushButton(QStringLiteral(" &Abbrechen"), this), "bnCancel");
    bnHelp = named(new QPushButton(QStringLiteral("&Hilfe"), this), "bnHelp");
    lbToday = named(new QLabel(this), "lbToday");
    lbToday->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(hc1);
    left->addWidget(lbBDays, 1);
    auto *spinRow = new QHBoxLayout;
    spinRow->addWidget(seNextRemind);
    spinRow->addWidget(Label4, 1);
    left->addSpacing(6);
    left->addLayout(spinRow);
    left->addWidget(Label5);
    auto *right = new QVBoxLayout;
    right->addWidget(Panel2);
    right->addWidget(lbAction, 1);
    right->addWidget(bnGo);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 3);
    top->addLayout(right, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bnHelp);
    buttons->addStretch(1);
    buttons->addWidget(lbToday);
    buttons->addWidget(bnOK);
    buttons->addWidget(bnCancel);
    auto *col = new QVBoxLayout(this);
    col->addLayout(top, 1);
    col->addLayout(buttons);
    resize(820, 420);

    // Wraps a handler so that it runs through GuardedCall with this dialog. fn is captured by
    // value because the connections outlive this constructor.
    const auto guard = [this](auto fn) { return [this, fn] { GuardedCall(this, fn); }; };
    connect(lbBDays, &QListWidget::currentRowChanged, this, guard([this] { lbBDaysClick(); }));
    connect(seNextRemind, &QSpinBox::valueChanged, this, guard([this] { seNextRemindChange(); }));
    connect(bnOK, &QPushButton::clicked, this, guard([this] { bnOKClick(); }));
    // "Ausführen" and a double click on an action take the same path as OK, so they save the
    // changed reminder days as well.
    connect(bnGo, &QPushButton::clicked, this, guard([this] { bnOKClick(); }));
    connect(lbAction, &QListWidget::itemDoubleClicked, this, guard([this] { bnOKClick(); }));
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Dialog_Geburtstagserinnerung.htm")); });
}

Tf_BDays::~Tf_BDays()
{
    WinMan.RemoveFrm(this);
}

QStringList Tf_BDays::Actions() const
{
    QStringList actions;
    for (int i = 0; i < lbAction->count(); ++i)
        actions << lbAction->item(i)->data(Qt::UserRole).toString();
    return actions;
}

// Loads the selected line into the spin box and the action list. It clears the actions first, so
// calling it repeatedly for the same line gives the same result.
void Tf_BDays::lbBDaysClick()
{
    QListWidgetItem *item = lbBDays->currentItem();
    if (!item)
        return;
    const QString line = item->text();
    // setValue() calls seNextRemindChange at once through the signal. Without the flag, merely
    // selecting a line would rewrite it: an empty field would become "0", and a value above 364
    // would be replaced by 364.
    m_filling = true;
    seNextRemind->setValue(StrToIntDef(GetSepField(Tab, line, 1).trimmed(), 0));
    m_filling = false;
    lbAction->clear();
    for (const QString &a : BirthdayActions(line)) {
        auto *it = new QListWidgetItem(StandardIcon(actionIcon(a)), actionDisplay(a), lbAction);
        it->setData(Qt::UserRole, a);
    }
    // Preselects "Keine", so confirming without choosing an action starts nothing.
    lbAction->setCurrentRow(0);
}

void Tf_BDays::seNextRemindChange()
{
    // Only the user's change is written into the line, not the one made by selecting a line.
    if (m_filling)
        return;
    QListWidgetItem *item = lbBDays->currentItem();
    if (!item)
        return;
    // The new number goes into field 1 of the item's text, where both the painted "Vorher" column
    // and bnOKClick find it.
    QString line = item->text();
    SetSepField(Tab, line, QString::number(seNextRemind->value()), 1);
    item->setText(line);
}

// Goes through all lines, not just the selected one, and stores the reminder days in the
// addresses. In network mode each record is first claimed through CanEditAdr and then given back
// with one request. Finally the chosen action is left in the session and the dialog closes.
void Tf_BDays::bnOKClick()
{
    if (Session().NetworkMode) {
        Label5->setText(QStringLiteral("Sende evtl. Änderungen an Quillmap - Server. Bitte warten..."));
        Label5->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
        // Paints the notice immediately; an ordinary update would wait until control returns to
        // the event loop, after the requests below.
        Label5->repaint();
    }
    const QDate now = today();
    for (int i = 0; i < lbBDays->count(); ++i) {
        const QString line = lbBDays->item(i)->text();
        const QString lead = GetSepField(Tab, line, 1);
        // An unreadable number becomes -1. A line whose address is not found in the list is
        // skipped, before a record is claimed for it.
        const int id = StrToIntDef(GetSepField(Tab, line, 2), -1);
        const QString born = GetSepField(Tab, line, 3);
        const int index = Session().AdrList.IndexOfID(id);
        if (index < 0)
            continue;
        TAdresse *adr = Session().AdrList.Items(index);
        // A refused record is left alone; its lock belongs to someone else, so nothing is released.
        if (Session().NetworkMode && !NetCom()->CanEditAdr(adr))
            continue;
        const QDate birthday = BirthdayDate(born, now, Options().OptErinnerungsTage);
        bool changed = false;
        // Once the birthday has come, the stored reminder is cleared, and this counts as a change
        // if there was one. Before that, the value is stored if it differs: with the birthday 10
        // days off and "7" changed to "3", the address gets "3"; an untouched "7" changes nothing.
        if (!birthday.isValid() || birthday <= now) {
            changed = !adr->NextRemind.isEmpty();
            adr->NextRemind.clear();
        } else if (adr->NextRemind != lead) {
            adr->NextRemind = lead;
            changed = true;
        }
        if (changed && !Session().NetworkMode)
            Session().AdrFileModified = true;
        if (Session().NetworkMode) {
            // Past the CanEditAdr check the record has to be released even if nothing changed, so
            // both cases send a request. Leaving the loop body between the two points would keep
            // the record locked for the other users.
            const QString req = JoinSepFields({QStringLiteral("cmd=") + (changed ? QStringLiteral("UpdateAndReleaseRecord")
                                                                                  : QStringLiteral("ReleaseRecord")),
                                               QStringLiteral("File=") + Session().CurrentFileName, QStringLiteral("AdrID=") + QString::number(id)},
                                              SepKeyValue);
            if (changed) {
                ServerTookChange(NetCom()->ServerSendUpdateData(req, adr));
            } else {
                NetCom()->ServerRequest(req);
            }
        }
    }
    const QString action = lbAction->currentItem() ? lbAction->currentItem()->data(Qt::UserRole).toString() : QString();
    // The action is not carried out here; it is noted in the session together with the address
    // number from field 2 of the selected line. With "Keine", whatever the session already holds
    // stays untouched.
    if (!action.isEmpty() && action != QLatin1String("Keine") && lbBDays->currentItem()) {
        Session().PendingAction = action;
        Session().PendingAdrID = StrToIntDef(GetSepField(Tab, lbBDays->currentItem()->text(), 2), 0);
    }
    accept();
}

namespace {
// Whether the addresses with an unreadable birthday were named since the file was opened: the
// list is shown at every reminder, the message only once per opening.
bool g_unreadableNamed = false;
} // namespace

// Sender tells the two uses apart: null means the automatic reminder, which stays silent when
// there is nothing to show, and an object means that somebody asked and gets an answer even then.
// The same distinction is passed to the scan and decides the window title.
void CheckAllBirthdays(QObject *Sender)
{
    const QDate now = today();
    const TBirthdayScan scan = ScanBirthdays(Session().AdrList, now, Options().OptErinnerungsTage, Sender != nullptr);
    if (!scan.Unreadable.isEmpty() && !g_unreadableNamed) {
        g_unreadableNamed = true;
        ShowMsg(BirthdayUnreadableMessage(scan.Unreadable));
    }
    if (scan.Lines.isEmpty()) {
        if (Sender)
            ShowMsg(QStringLiteral("Keine anstehenden Geburtstage!"));
        return;
    }
    QPointer<Tf_BDays> dlg = new Tf_BDays(AppWindows.frm_Main);
    dlg->lbBDays->addItems(scan.Lines);
    dlg->lbBDays->setCurrentRow(0);
    // Selecting row 0 already reaches this handler through the signal; the direct call makes sure
    // the spin box and actions are filled before the dialog appears.
    dlg->lbBDaysClick();
    dlg->lbToday->setText(QStringLiteral("Heute: ") + now.toString(QStringLiteral("dd.MM.yyyy")));
    if (!Sender)
        dlg->setWindowTitle(QStringLiteral("Erinnerung an Geburtstage"));
    dlg->exec();
    // If the main window destroyed the dialog during exec(), the QPointer is null and this delete
    // does nothing.
    delete dlg.data();
    SessionUpdateStatusLine();
}

void InstallBirthdayReminder()
{
    // Remembers the connection between calls, so that a repeated installation replaces it instead
    // of adding a second one. On the first call the handle is empty and disconnecting it has no
    // effect.
    static QMetaObject::Connection closed;
    QObject::disconnect(closed);
    closed = QObject::connect(&Session(), &TAdrSession::FileClosed, [] { g_unreadableNamed = false; });
    RegisterMainCommand(QStringLiteral("CheckAllBirthDays"), [](QObject *Sender) { CheckAllBirthdays(Sender); });
    RegisterMainCommand(QStringLiteral("mnu_BirthdayClick"), [](QObject *Sender) {
        // The menu item and the toolbar button ask; the automatic run passes no sender.
        static QObject menuSender;
        // CheckAllBirthdays tests the sender for null and nothing else, so a menu command arriving
        // without one gets a static object in its place. Otherwise it would pass for the automatic
        // run and say nothing when no birthday is due.
        CheckAllBirthdays(Sender ? Sender : &menuSender);
    });
}
