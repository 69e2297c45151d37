/*
 * Lets the user pick an address as the target of a link and keeps the link list of the address
 * window in step with its text field. The dialog builds its list of names once; clicks, the search
 * field and the arrow keys all end in TakeRow, which sets selection, title, counter and adrLink
 * together. The commands at the end run the dialog on the current address window, turn the
 * accepted choice into a line of lbLink and then have writeLinkField rebuild the field from all
 * lines.
 */
#include "frm_adresslink.h"

#include "adr_session.h"
#include "frm_adrwork.h"
#include "tw_formparts.h"
#include "tw_library.h"
#include "tw_msgdlg.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QAbstractTableModel>
#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

// The rows of the selection grid: read from the names and the address list when drawn, so a
// file of any size opens at once.
class TLinkNamesModel : public QAbstractTableModel {
public:
    // Keeps only a pointer to the names and reports no changes to the view, so the vector must be
    // filled beforehand and keep its size while the grid is in use.
    explicit TLinkNamesModel(const QVector<TLinkName> *Names, QObject *Parent) : QAbstractTableModel(Parent), m_names(Names) {}
    int rowCount(const QModelIndex &Parent = QModelIndex()) const override { return Parent.isValid() ? 0 : int(m_names->size()); }
    int columnCount(const QModelIndex &Parent = QModelIndex()) const override { return Parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex &Index, int Role) const override
    {
        if (Role != Qt::DisplayRole || !Index.isValid())
            return QVariant();
        // AdrIndex is a position in the session's address list, not an ID; it fits only as long as
        // the list keeps its order.
        const TLinkName &n = m_names->at(Index.row());
        const TAdresse *a = Session().AdrList[n.AdrIndex];
        switch (Index.column()) {
        case 0:
            return n.Name;
        case 1:
            return a->Plz.value();
        case 2:
            return a->Ort.value();
        default:
            return a->Telefon1.value();
        }
    }
    QVariant headerData(int Section, Qt::Orientation O, int Role) const override
    {
        if (Role != Qt::DisplayRole || O != Qt::Horizontal)
            return QVariant();
        // One title for each of the four columns of columnCount, in the order of data().
        static const char *const heads[] = {"Name", "PLZ", "Ort", "Telefon1"};
        return QString::fromLatin1(heads[Section]);
    }

private:
    const QVector<TLinkName> *m_names;
};

Tf_AdressLink::Tf_AdressLink(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("f_AdressLink"));
    setWindowTitle(QStringLiteral("Adressverknüpfung hinzufügen"));
    // Must come before the model is created and the first row is taken, as both work on m_names.
    m_names = LinkNames(Session().AdrList);
    auto *col = new QVBoxLayout(this);
    auto *findRow = new QHBoxLayout;
    auto *lbFind = new QLabel(QStringLiteral("Suchen:"), this);
    edFind = new QLineEdit(this);
    edFind->setObjectName(QStringLiteral("edFind"));
    lbFind->setBuddy(edFind);
    findRow->addWidget(lbFind);
    findRow->addWidget(edFind, 1);
    col->addLayout(findRow);
    sgAdressLink = new QTableView(this);
    sgAdressLink->setObjectName(QStringLiteral("sgAdressLink"));
    m_model = new TLinkNamesModel(&m_names, this);
    sgAdressLink->setModel(m_model);
    sgAdressLink->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgAdressLink->setSelectionMode(QAbstractItemView::SingleSelection);
    sgAdressLink->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgAdressLink->verticalHeader()->hide();
    sgAdressLink->verticalHeader()->setDefaultSectionSize(20);
    const int widths[] = {218, 80, 123, 132};
    for (int c = 0; c < 4; ++c)
        sgAdressLink->setColumnWidth(c, widths[c]);
    col->addWidget(sgAdressLink, 1);
    lbCount = new QLabel(this);
    lbCount->setObjectName(QStringLiteral("lbCount"));
    col->addWidget(lbCount);
    auto *titleRow = new QHBoxLayout;
    auto *lbTitel = new QLabel(QStringLiteral("Aufnehmen als:"), this);
    edLinkTitel = new QLineEdit(this);
    edLinkTitel->setObjectName(QStringLiteral("edLinkTitel"));
    lbTitel->setBuddy(edLinkTitel);
    sbAddKom = new QToolButton(this);
    sbAddKom->setObjectName(QStringLiteral("sbAddKom"));
    sbAddKom->setText(QStringLiteral("+"));
    titleRow->addWidget(lbTitel);
    titleRow->addWidget(edLinkTitel, 1);
    titleRow->addWidget(sbAddKom);
    col->addLayout(titleRow);
    formparts::addOkCancelRow(col, this, {.OkName = QStringLiteral("bnOk"), .CancelText = QStringLiteral(" &Abbrechen")}, bnOk, bnCancel);

    PopTel = new QMenu(this);
    PopTel->setObjectName(QStringLiteral("PopTel"));
    struct Item {
        const char *Caption;
        int Field;
    };
    // An entry without caption stands for a separator.
    const Item items[] = {{"Telefon1 hinzufügen", AdrFieldIndex(&TAdresse::Telefon1)},
                          {"Telefon2 hinzufügen", AdrFieldIndex(&TAdresse::Telefon2)},
                          {nullptr, NoAdrField},
                          {"Handy1 hinzufügen", AdrFieldIndex(&TAdresse::Handy)},
                          {"Handy2 hinzufügen", AdrFieldIndex(&TAdresse::Handy2)}};
    for (const Item &it : items) {
        if (!it.Caption) {
            PopTel->addSeparator();
            continue;
        }
        QAction *a = PopTel->addAction(QString::fromUtf8(it.Caption));
        // Copied into the handler, because the table of entries is gone when the constructor ends.
        // The address, by contrast, is read at the click, so the number comes from the row taken
        // then: "Meier" becomes "Meier (123)" if the field holds 123.
        const auto field = it.Field;
        connect(a, &QAction::triggered, this, [this, field] {
            if (adrLink)
                edLinkTitel->setText(edLinkTitel->text() + QStringLiteral(" (") + adrLink->Value(field) + QLatin1Char(')'));
        });
    }
    // A separator is an action too, so i advances for it as well and stays in step with the table:
    // the separator is action 2, the first mobile number action 3. Numbers can be chosen only if
    // an address is taken and its field is not empty.
    connect(PopTel, &QMenu::aboutToShow, this, [this, items] {
        const QList<QAction *> acts = PopTel->actions();
        int i = 0;
        for (const Item &it : items) {
            QAction *a = acts[i++];
            if (it.Field != NoAdrField)
                a->setEnabled(adrLink && !adrLink->View(it.Field).isEmpty());
        }
    });
    connect(sbAddKom, &QToolButton::clicked, this, [this] { PopupMenuAtControl(sbAddKom, PopTel, false); });
    connect(sgAdressLink, &QTableView::clicked, this, [this](const QModelIndex &I) { TakeRow(I.row()); });
    connect(edFind, &QLineEdit::textChanged, this, [this] { edFindChange(); });
    // Checks adrLink again, so the dialog is not accepted without a target, whatever state the
    // button is in.
    connect(bnOk, &QPushButton::clicked, this, [this] {
        if (adrLink)
            accept();
    });
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    edFind->installEventFilter(this);

    WinMan.InitRescale(this);
    resize(640, 480);
    // The dialog starts with the first row taken, so OK can be used at once; callers that want
    // another start call SelectID or TakeNothing afterwards.
    if (RowCount() > 0)
        TakeRow(0);
    else
        TakeNothing();
}

Tf_AdressLink::~Tf_AdressLink()
{
    WinMan.RemoveFrm(this);
}

int Tf_AdressLink::RowCount() const
{
    return int(m_names.size());
}

// A row out of range changes nothing. The title is overwritten with the name of the address, so a
// caller with a title of its own must set it afterwards. Rows count from 0, the display from 1:
// row 0 of 12 shows "1 von 12".
void Tf_AdressLink::TakeRow(int R)
{
    if (R < 0 || R >= RowCount())
        return;
    sgAdressLink->selectRow(R);
    sgAdressLink->setCurrentIndex(m_model->index(R, 0));
    const TLinkName &n = m_names[R];
    edLinkTitel->setText(n.Name);
    adrLink = Session().AdrList[n.AdrIndex];
    lbCount->setText(QString::number(R + 1) + QStringLiteral(" von ") + QString::number(RowCount()));
    bnOk->setEnabled(true);
}

// Leaves the title alone, but without a target OK stays disabled. The current index becomes
// invalid (row -1), so the next Down key in the search field takes row 0.
void Tf_AdressLink::TakeNothing()
{
    adrLink = nullptr;
    sgAdressLink->clearSelection();
    sgAdressLink->setCurrentIndex(QModelIndex());
    lbCount->setText(QStringLiteral("0 von ") + QString::number(RowCount()));
    bnOk->setEnabled(false);
}

// Takes the first row whose address has this ID. On False the row taken before is still selected,
// so the caller has to decide what happens then.
bool Tf_AdressLink::SelectID(int ID)
{
    for (int r = 0; r < RowCount(); ++r)
        if (Session().AdrList[m_names[r].AdrIndex]->ID == ID) {
            TakeRow(r);
            sgAdressLink->scrollTo(m_model->index(r, 0), QAbstractItemView::PositionAtTop);
            return true;
        }
    return false;
}

// Without a match the row taken last stays, together with its title.
void Tf_AdressLink::edFindChange()
{
    const int r = LinkSearchRow(m_names, edFind->text());
    if (r >= 0) {
        TakeRow(r);
        sgAdressLink->scrollTo(m_model->index(r, 0));
    }
}

bool Tf_AdressLink::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == edFind && Event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(Event)->key();
        if (key == Qt::Key_Down || key == Qt::Key_Up) {
            // The arrow keys move the row while the focus stays in the search field. They are
            // consumed at the first and last row too, and the caret goes to the end of the search
            // text with nothing selected.
            const int cur = sgAdressLink->currentIndex().row();
            if (key == Qt::Key_Down && cur + 1 < RowCount())
                TakeRow(cur + 1);
            else if (key == Qt::Key_Up && cur > 0)
                TakeRow(cur - 1);
            edFind->end(false);
            return true;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}

// ---------------------------------------------------------------- the window's commands
namespace {
QStringList linkLinesOf(const QListWidget *L)
{
    QStringList lines;
    for (int i = 0; i < L->count(); ++i)
        lines << L->item(i)->text();
    return lines;
}

// The field is rebuilt from the whole list, so this must follow each change of lbLink. The
// window's change handler is called directly, after the new text is in place.
void writeLinkField(TfrmAdrWork *F)
{
    F->txtLink->setText(LinkFieldFromLines(linkLinesOf(F->lbLink)));
    F->txtKategorieChange(F->txtLink);
}

// The list owns the item. It goes to the end and becomes the current one, on which the edit and
// delete commands act.
void addLinkLine(TfrmAdrWork *F, const QString &Line)
{
    auto *item = new QListWidgetItem(Line);
    F->lbLink->addItem(item);
    F->lbLink->setCurrentItem(item);
}
} // namespace

// Does nothing without an address window. The line is built from the title as the user left it and
// the ID and town of the chosen address.
void AddAdrLink()
{
    TfrmAdrWork *f = AppWindows.frmAdrWork;
    if (!f)
        return;
    Tf_AdressLink d(f);
    if (d.exec() != QDialog::Accepted || !d.adrLink)
        return;
    addLinkLine(f, MakeLinkItem(d.edLinkTitel->text(), d.adrLink->ID, d.adrLink->Ort));
    writeLinkField(f);
}

void EditAdrLink()
{
    TfrmAdrWork *f = AppWindows.frmAdrWork;
    QListWidgetItem *item = f ? f->lbLink->currentItem() : nullptr;
    if (!item)
        return;
    Tf_AdressLink d(f);
    // A link whose address is gone is never re-pointed to some other address: nothing is taken
    // and OK waits for the user's choice.
    const int id = LinkTargetID(item->text());
    if (id < 0 || !d.SelectID(id))
        d.TakeNothing();
    // Must follow SelectID, which puts the name of the address into the title; this brings back
    // the title stored in the link.
    d.edLinkTitel->setText(GetSepField(SepFileInfo, item->text(), 1));
    if (d.exec() != QDialog::Accepted || !d.adrLink)
        return;
    // takeItem gives the item to the caller, hence the delete. This happens only after OK, so a
    // cancelled dialog leaves the old line in place; the edited link moves to the end of the list.
    delete f->lbLink->takeItem(f->lbLink->row(item));
    addLinkLine(f, MakeLinkItem(d.edLinkTitel->text(), d.adrLink->ID, d.adrLink->Ort));
    writeLinkField(f);
}

void DeleteAdrLink()
{
    TfrmAdrWork *f = AppWindows.frmAdrWork;
    QListWidgetItem *item = f ? f->lbLink->currentItem() : nullptr;
    if (!item)
        return;
    if (MsgBox(nullptr, QStringLiteral("Wollen Sie die aktuelle Adressverknüpfung wirklich löschen?"), QStringLiteral("Löschen bestätigen"),
               MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // The row is noted before the item goes, as the next line moves up into it. With three links,
    // deleting row 1 selects the former row 2; after deleting row 2 no line follows and the call
    // is skipped.
    const int row = f->lbLink->row(item);
    delete f->lbLink->takeItem(row);
    writeLinkField(f);
    if (row < f->lbLink->count())
        f->lbLink->setCurrentRow(row);
}

// The commands look up the address window when they run, so they can be registered before one
// exists.
void InstallLinkCommands()
{
    RegisterAdrWorkCommand(QStringLiteral("bnAddLinkClick"), [](QObject *) { AddAdrLink(); });
    RegisterAdrWorkCommand(QStringLiteral("bnLinkEditClick"), [](QObject *) { EditAdrLink(); });
    RegisterAdrWorkCommand(QStringLiteral("bnDelLinkClick"), [](QObject *) { DeleteAdrLink(); });
}
