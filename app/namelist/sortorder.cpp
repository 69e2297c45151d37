/*
 * Sorts the name list by up to three fields and moves the view to a given address. Tf_Suchfilter
 * fills its lists from the session each time it is shown; its OK step writes the first field, and
 * ChangeSortOrder then takes the other two, saves everything and sorts again. GotoAdr clears
 * whatever may hide an address before selecting it. AddBrowserInfo and GoBackInHistory share the
 * history and its position in the session, and the jump command has to note the old address before
 * GotoAdr changes it.
 */
#include "sortorder.h"

#include "adr_session.h"
#include "options.h"
#include "tw_formparts.h"

#include "adr_dataunit.h"
#include "adr_lists.h"
#include "filters.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "list_search.h"
#include "namelist.h"
#include "session_hooks.h"
#include "tw_settings.h"
#include "tw_winman.h"
#include "viewmodes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QPointer>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

template <class T = QWidget>
T *Ctl(const char *name)
{
    return AppWindows.frm_Main ? AppWindows.frm_Main->Control<T>(QString::fromUtf8(name)) : nullptr;
}

const QString Suchfilter = QStringLiteral("Suchfilter");

void setBackEnabled(bool Enabled)
{
    if (QWidget *b = Ctl("sbAdrPrev"))
        b->setEnabled(Enabled);
}

// The field name kept in UserRole, not the translated text the list shows. Empty means that
// nothing is selected.
QString selectedId(const QListWidget *List)
{
    const QListWidgetItem *i = List->currentItem();
    return i ? i->data(Qt::UserRole).toString() : QString();
}

} // namespace

// ---------------------------------------------------------------- dialog

QStringList Tf_Suchfilter::SortFieldChoices()
{
    QStringList names;
    for (const QString &f : AdrFieldNamesText.split(QLatin1Char(';'))) {
        // Should "Info" not occur among the names, the loop runs to the end and all of them are
        // offered.
        if (f == u"Info")
            break;
        names << f;
    }
    return names;
}

// Builds the widgets but leaves the three lists empty; FormActivate fills them once the dialog is
// shown.
Tf_Suchfilter::Tf_Suchfilter(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("f_Suchfilter"));
    setWindowTitle(QStringLiteral("Sortierung ändern..."));
    auto *col = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Liste sortieren nach Feld:"), this), 0, 0);
    cbField2 = new QCheckBox(QStringLiteral("und 2. Feld "), this);
    cbField2->setObjectName(QStringLiteral("cbField2"));
    cbField3 = new QCheckBox(QStringLiteral("und 3. Feld "), this);
    cbField3->setObjectName(QStringLiteral("cbField3"));
    grid->addWidget(cbField2, 0, 1);
    grid->addWidget(cbField3, 0, 2);
    // Addresses of the members, so that the loop can store each new list in lstFilter, lstFilter2
    // or lstFilter3.
    QListWidget **lists[] = {&lstFilter, &lstFilter2, &lstFilter3};
    const char *names[] = {"lstFilter", "lstFilter2", "lstFilter3"};
    for (int k = 0; k < 3; ++k) {
        auto *l = new QListWidget(this);
        l->setObjectName(QString::fromUtf8(names[k]));
        l->setMinimumHeight(240);
        grid->addWidget(l, 1, k);
        // A double click in any of the three lists confirms the whole dialog. OKBtnClick must run
        // before accept, as it does for the button, or the first field would not be taken over.
        connect(l, &QListWidget::itemDoubleClicked, this, [this] {
            OKBtnClick();
            accept();
        });
        *lists[k] = l;
    }
    col->addLayout(grid);
    cbBirthdaySortByMonth =
        new QCheckBox(QStringLiteral("Feld \"Geboren\" nach Monaten statt nach Jahren sortieren"), this);
    cbBirthdaySortByMonth->setObjectName(QStringLiteral("cbBirthdaySortByMonth"));
    col->addWidget(cbBirthdaySortByMonth);
    formparts::addOkCancelRow(col, this,
                              {.OkName = QStringLiteral("OKBtn"), .CancelName = QStringLiteral("CancelBtn"),
                               .OkText = QStringLiteral("O&k"), .CancelText = QStringLiteral("&Abbrechen")},
                              OKBtn, CancelBtn);
    connect(OKBtn, &QPushButton::clicked, this, [this] {
        OKBtnClick();
        accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    WinMan.InitRescale(this);
}

Tf_Suchfilter::~Tf_Suchfilter()
{
    WinMan.RemoveFrm(this);
}

void Tf_Suchfilter::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormActivate();
}

void Tf_Suchfilter::FormActivate()
{
    const QStringList fields = SortFieldChoices();
    const QString wanted[] = {Session().SortField1, Session().SortField2, Session().SortField3};
    QListWidget *lists[] = {lstFilter, lstFilter2, lstFilter3};
    for (int k = 0; k < 3; ++k) {
        QListWidget *l = lists[k];
        // Keeps clearing, filling and preselecting from emitting the list's signals.
        const QSignalBlocker block(l);
        l->clear();
        for (const QString &f : fields) {
            auto *item = new QListWidgetItem(GetFieldDisplayName(f, true), l);
            item->setData(Qt::UserRole, f);
        }
        l->setCurrentRow(-1);
        // Marks the field now in use, ignoring case. An empty or unknown sort field leaves the
        // list without a selection, which selectedId later reports as an empty name.
        for (int i = 0; i < l->count(); ++i)
            if (!wanted[k].isEmpty() && l->item(i)->data(Qt::UserRole).toString().compare(wanted[k], Qt::CaseInsensitive) == 0) {
                l->setCurrentRow(i);
                break;
            }
    }
    lstFilter->setFocus();
}

// Changes the first field alone, directly in the session. Without a selection the field in use
// stays. Cancel does not come through here, so it leaves the session untouched.
void Tf_Suchfilter::OKBtnClick()
{
    const QString id = selectedId(lstFilter);
    if (id.isEmpty())
        return;
    Session().SortField1 = FieldIdFromDisplayName(id);
    Session().SortKeyField1 = Session().SortField1.toUpper();
}

// The check boxes are set before exec, the lists fill while it runs, and both are read after it
// returns, while the dialog object still exists. The fields, their upper-case keys and the
// birthday option are all set before ResortView, which comes last.
void ChangeSortOrder(QObject *Sender)
{
    Q_UNUSED(Sender);
    Tf_Suchfilter dlg(AppWindows.frm_Main);
    dlg.cbBirthdaySortByMonth->setChecked(Options().OptBirthdaySortByMonth);
    dlg.cbField2->setChecked(!Session().SortField2.isEmpty());
    dlg.cbField3->setChecked(!Session().SortField3.isEmpty());
    if (dlg.exec() != QDialog::Accepted)
        return;
    // A checked box whose list has no selection keeps the field it had.
    auto field = [](QCheckBox *box, QListWidget *list, const QString &old) {
        // An unchecked box drops its field, whatever is selected in the list below it.
        if (!box->isChecked())
            return QString();
        const QString id = selectedId(list);
        return id.isEmpty() ? old : id;
    };
    Session().SortField2 = field(dlg.cbField2, dlg.lstFilter2, Session().SortField2);
    Session().SortField3 = field(dlg.cbField3, dlg.lstFilter3, Session().SortField3);
    Session().SortKeyField2 = Session().SortField2.toUpper();
    Session().SortKeyField3 = Session().SortField3.toUpper();
    // The key is the current file's name and the value joins the three fields with #: "Name" alone
    // is stored as "Name##". The birthday setting below has a fixed key in the same section, so it
    // is shared by all files.
    IniWriteString(Suchfilter, Session().CurrentFileName, Session().SortField1 + QLatin1Char('#') + Session().SortField2 + QLatin1Char('#') + Session().SortField3);
    IniWriteBool(Suchfilter, QStringLiteral("BirthdaySortByMonth"), dlg.cbBirthdaySortByMonth->isChecked());
    Options().OptBirthdaySortByMonth = dlg.cbBirthdaySortByMonth->isChecked();
    if (QWidget *search = Ctl("txtSuchen"))
        search->setToolTip(QStringLiteral("Suchen nach... ") + Session().SortField1 + QStringLiteral(" (Alt+U um ins Suchfeld zu springen)|"));
    ResortView();
}

// ---------------------------------------------------------------- going to an address

void GotoAdr(int ID)
{
    // Works from the outside in: category view, search text, filter panel, then the row. An ID
    // without a live address returns before anything in the view is changed.
    try {
        const int index = Session().AdrList.IndexOfLiveID(ID);
        if (index < 0)
            return;
        const TAdresse *A = Session().AdrList[index];
        const QString view = CurrentViewText();
        if (view != AllCategoriesText) {
            bool shown = false;
            // One shared category is enough: a view "A+B" shows an address in "B+C", so the view
            // is kept. Without a common part the box goes to the entry that equals the address's
            // whole category text, or else to all categories.
            const QStringList mine = A->Kategorie.split(QLatin1Char('+'));
            for (const QString &p : view.split(QLatin1Char('+')))
                if (mine.contains(p))
                    shown = true;
            if (!shown) {
                if (auto *box = Ctl<QComboBox>("cboAnsicht")) {
                    int i = box->findText(A->Kategorie, Qt::MatchFixedString);
                    if (i < 0)
                        i = box->findText(AllCategoriesText);
                    // Signals are blocked while the index changes, so the change handler runs
                    // once, through the direct call below, and also when the index happens to stay
                    // the same.
                    const QSignalBlocker block(box);
                    box->setCurrentIndex(i);
                }
                cboAnsichtChange();
            }
        }
        if (auto *search = Ctl<QLineEdit>("txtSuchen"); search && !search->text().isEmpty())
            search->clear();
        if (FilterPanelShown())
            RemoveFilter();
        // ViewList is searched by the address's index in AdrList. This comes last because the
        // position belongs to the list as it stands after the category, search and filter steps.
        // An address still not shown gives a negative position and nothing is selected.
        const int p = Session().ViewList.IndexOfObject(index);
        if (p >= 0)
            if (TNameList *n = TNameList::Instance())
                n->MakeEntryCurrent(p);
    } catch (...) {
        // A jump that cannot be made leaves the view as it is.
    }
}

void AddBrowserInfo(int ID)
{
    TStringList &H = Session().AdrBrowseHistory;
    const QString id = QString::number(ID);
    if (H.Count() < 2) {
        H.Add(id);
        Session().AdrBrowsePos = H.Count() - 1;
    } else if (H[H.Count() - 1] != id) {
        // After steps back, the entries from the position to the end are dropped before the new
        // one is added. With 10, 20, 30 and position 1, adding 40 leaves 10, 40. Position -1 is
        // raised to 0 and empties the history. Counting down keeps the remaining indexes valid.
        if (Session().AdrBrowsePos < H.Count() - 1)
            for (int i = H.Count() - 1; i >= std::max(0, Session().AdrBrowsePos); --i)
                H.Delete(i);
        H.Add(id);
        Session().AdrBrowsePos = H.Count() - 1;
    }
    setBackEnabled(true);
}

// Entries stay in the history; just the position moves. With 10, 20 and position 1, the first call
// goes to 20, the second to 10, and position -1 then disables the button. GotoAdr notes nothing
// itself, so going back adds no entries.
void GoBackInHistory()
{
    if (Session().AdrBrowsePos >= 0 && Session().AdrBrowsePos < Session().AdrBrowseHistory.Count())
        GotoAdr(Session().AdrBrowseHistory[Session().AdrBrowsePos].toInt());
    if (Session().AdrBrowsePos >= 0)
        --Session().AdrBrowsePos;
    setBackEnabled(Session().AdrBrowsePos >= 0);
}

void AdjustLayoutToRowCount()
{
    auto *grid = Ctl<QTableView>("sgNames");
    if (!grid || !AppWindows.frm_Main)
        return;
    // Counts one row more than the model has. With rows of 20 pixels plus a grid line, 30 entries
    // need 31 * 21 = 651 pixels: a grid 700 high returns here, one 400 high goes on to the layout.
    const int rows = grid->model() ? grid->model()->rowCount() + 1 : 1;
    const int rowHeight = grid->verticalHeader()->defaultSectionSize() + (grid->showGrid() ? 1 : 0);
    if (rows * rowHeight < grid->height())
        return;
    // The layout depends on the rows only through their number against the grid's height: the
    // same rows in another order (a click on a column header) leave it as it was laid out.
    static QPointer<QTableView> laidOutGrid;
    static int laidOutRows = -1, laidOutHeight = -1;
    if (laidOutGrid == grid && laidOutRows == rows && laidOutHeight == grid->height())
        return;
    // Remembered before FormResize, so a call arriving during the layout with the same values
    // returns at once. The QPointer turns null with its grid, so a new window's grid is not
    // mistaken for the old one.
    laidOutGrid = grid;
    laidOutRows = rows;
    laidOutHeight = grid->height();
    AppWindows.frm_Main->FormResize();
}

void InstallSortOrderCommands(Tfrm_Main *Form)
{
    QStringList owned;
    RegisterOwnCommand(owned, QStringLiteral("SortierungAendern1Click"), [](QObject *Sender) { ChangeSortOrder(Sender); });
    RegisterOwnCommand(owned, QStringLiteral("sbAdrPrevClick"), [](QObject *) { GoBackInHistory(); });
    // The address being left is noted first, since GotoAdr makes another one current. The target's
    // ID is in the sender's Tag property; without a sender there is no jump.
    RegisterOwnCommand(owned, QStringLiteral("mnu_GotoAdrClick"), [](QObject *Sender) {
        if (Session().CurrentAdrIndex >= 0 && Session().CurrentAdrIndex < Session().AdrList.Count())
            AddBrowserInfo(Session().AdrList[Session().CurrentAdrIndex]->ID);
        if (Sender)
            GotoAdr(Sender->property("Tag").toInt());
    });
    if (QWidget *b = Form->Control(QStringLiteral("sbAdrPrev")))
        b->setEnabled(Session().AdrBrowsePos >= 0);
    // Form is the context object, so these connections end with the window while the session lives
    // on.
    QObject::connect(&Session(), &TAdrSession::ShownCountChanged, Form, [] { AdjustLayoutToRowCount(); });
    // Closing the file empties the history (the file session does that); the back button follows.
    QObject::connect(&Session(), &TAdrSession::FileClosed, Form, [] { setBackEnabled(false); });
    QObject::connect(Form, &QObject::destroyed, [owned] {
        UnregisterOwnCommands(owned);
    });
}
