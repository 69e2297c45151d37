/*
 * Shows a kept address and its duplicate side by side and lets the user carry values from right to
 * left. Fill copies both records into the widgets, the buttons then work on the widgets alone, and
 * WriteBack turns the left half back into a record, so neither address changes while the dialog is
 * open. Row r means the same field in all three grids, and the id stored in sgFields says which
 * one; Fill therefore has to run before WriteBack. syncRows and the linked scroll bars keep the
 * grids in step.
 */
#include "frm_dublettened.h"

#include "adr_record.h"
#include "frame_table.h"
#include "tw_formparts.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QChar StoredBreak(0x0002);
// Doubles as caption and as marker: sgFieldsClick recognises the row by this text. Field captions
// can't be mistaken for it, because Fill turns them into capitals.
const QString TablesRow = QStringLiteral("Tabellen");
// Has to equal the length of FieldIds, 44 + 6 = 50, since Fill and WriteBack index by it; sgFields
// has one row more for the tables.
constexpr int FieldRows = 50;

// Paints the text of a differing row red.
class DiffDelegate : public QStyledItemDelegate {
public:
    DiffDelegate(TF_DublettenEd *Dialog) : QStyledItemDelegate(Dialog), m_dialog(Dialog) {}

protected:
    void initStyleOption(QStyleOptionViewItem *Option, const QModelIndex &Index) const override
    {
        QStyledItemDelegate::initStyleOption(Option, Index);
        if (m_dialog->RowDiffers(Index.row())) {
            // Both colour roles are set, since a selected row is drawn with HighlightedText and
            // would lose its red otherwise.
            Option->palette.setColor(QPalette::Text, QColor(255, 0, 0));
            Option->palette.setColor(QPalette::HighlightedText, QColor(255, 0, 0));
        }
    }

private:
    TF_DublettenEd *m_dialog;
};

QTableWidget *column(QWidget *Parent, const char *Name, int Rows)
{
    auto *g = new QTableWidget(Rows, 1, Parent);
    g->setObjectName(QString::fromUtf8(Name));
    g->horizontalHeader()->hide();
    g->verticalHeader()->hide();
    g->horizontalHeader()->setStretchLastSection(true);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    // A horizontal bar in one grid would take height from its rows and put it out of step with its
    // neighbours.
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int r = 0; r < Rows; ++r)
        g->setItem(r, 0, new QTableWidgetItem);
    return g;
}

QToolButton *arrow(QWidget *Parent, const char *Name, const QString &Hint)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QString::fromUtf8(Name));
    b->setText(QStringLiteral("<"));
    b->setToolTip(Hint);
    return b;
}

QListWidget *entries(QWidget *Parent, const char *Name)
{
    auto *l = new QListWidget(Parent);
    l->setObjectName(QString::fromUtf8(Name));
    return l;
}

// A missing item reads as empty text, so RowDiffers treats it like a blank cell.
QString cell(const QTableWidget *G, int Row)
{
    const QTableWidgetItem *it = G->item(Row, 0);
    return it ? it->text() : QString();
}

void setCell(QTableWidget *G, int Row, const QString &Text)
{
    if (QTableWidgetItem *it = G->item(Row, 0))
        it->setText(Text);
    else
        G->setItem(Row, 0, new QTableWidgetItem(Text));
}

// The entries of a linked-file field in stored order (a separator after the last adds none).
void fillEntries(QListWidget *List, const QString &Value)
{
    List->clear();
    // Splitting an empty value gives one empty part, which the next step drops, so the list stays
    // empty. With "|" for the separator, "a|b|" gives a and b, while "a||" keeps one blank entry
    // after a.
    QStringList items = Value.split(StoredBreak);
    if (!items.isEmpty() && items.last().isEmpty())
        items.removeLast();
    List->addItems(items);
}

// Writes no separator after the last entry, so a stored value that ended in one comes back without
// it.
QString joinEntries(const QListWidget *List)
{
    QStringList items;
    for (int i = 0; i < List->count(); ++i)
        items << List->item(i)->text();
    return items.join(StoredBreak);
}

// Compares exactly, letter case included, so two spellings of one path count as different entries.
bool holds(const QListWidget *List, const QString &Text)
{
    for (int i = 0; i < List->count(); ++i)
        if (List->item(i)->text() == Text)
            return true;
    return false;
}

// A date "dd.mm.yyyy" from a time stamp "yyyymmddhhnnss".
QString stampDate(const QString &Stamp)
{
    // Positions are fixed: "20240305143000" gives "05.03.2024" and the time is dropped. Nothing is
    // checked, so an empty stamp gives "..".
    return Stamp.mid(6, 2) + QLatin1Char('.') + Stamp.mid(4, 2) + QLatin1Char('.') + Stamp.left(4);
}

// The memo's text as stored: control characters other than tab and line ends as blanks, every
// line end (CR LF, CR or LF) as U+0002.
QString storedInfo(const QString &Text)
{
    QString s;
    s.reserve(Text.size());
    for (int i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        // CR LF must give one break, not two, so the LF after a CR is skipped: "a", CR, LF, "b"
        // becomes "a", U+0002, "b".
        if (c == u'\r') {
            s += StoredBreak;
            if (i + 1 < Text.size() && Text.at(i + 1) == u'\n')
                ++i;
        } else if (c == u'\n') {
            s += StoredBreak;
        } else if (c.unicode() < 32 && c != u'\t') {
            // This also catches a U+0002 inside the text, which would otherwise come back as a
            // line break.
            s += QLatin1Char(' ');
        } else {
            s += c;
        }
    }
    return s;
}

} // namespace

// The positions 44 to 49 of AdrFieldIds are left out. What remains is 44 + 6 = 50 ids, and their
// order is the row order of the grids.
QStringList TF_DublettenEd::FieldIds()
{
    QStringList ids;
    const auto &all = AdrFieldIds();
    for (int i = 0; i <= 43; ++i)
        ids << all[i];
    for (int i = 50; i <= 55; ++i)
        ids << all[i];
    return ids;
}

// Three cases: equal stamps give no second part, two times on the same day give a blank, and
// another day gives the change date. Created "20240305080000" and changed "20240307090000" ends in
// "Geändert 07.03.2024".
QString TF_DublettenEd::DatesCaption(const QString &CreateTime, const QString &LastTime)
{
    const QString created = stampDate(CreateTime);
    QString changed;
    if (CreateTime != LastTime) {
        const QString last = stampDate(LastTime);
        changed = last == created ? QStringLiteral(" ") : QStringLiteral("Geändert ") + last;
    }
    return QStringLiteral(" Erfasst: ") + created + QStringLiteral("   ") + changed;
}

TF_DublettenEd::TF_DublettenEd(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("F_DublettenEd"));
    setWindowTitle(QStringLiteral("Adresse abgleichen / Dublette bearbeiten..."));
    auto *col = new QVBoxLayout(this);

    auto *heads = new QGridLayout;
    auto *keep = new QLabel(QStringLiteral("Diese Adresse behalten"), this);
    auto *dup = new QLabel(QStringLiteral("Dublette: "), this);
    QFont bold = keep->font();
    bold.setBold(true);
    keep->setFont(bold);
    dup->setFont(bold);
    pnAkt = new QLabel(this);
    pnAkt->setObjectName(QStringLiteral("pnAkt"));
    PnExt = new QLabel(this);
    PnExt->setObjectName(QStringLiteral("PnExt"));
    auto *lbField = new QLabel(QStringLiteral("Feld:"), this);
    lbField->setObjectName(QStringLiteral("lbField"));
    heads->addWidget(lbField, 1, 0);
    heads->addWidget(keep, 0, 1);
    heads->addWidget(pnAkt, 1, 1);
    heads->addWidget(dup, 0, 3);
    heads->addWidget(PnExt, 1, 3);
    heads->setColumnStretch(1, 1);
    heads->setColumnStretch(3, 1);
    heads->setColumnMinimumWidth(0, 160);
    col->addLayout(heads);

    pcData = new QStackedWidget(this);
    pcData->setObjectName(QStringLiteral("pcData"));
    TabFields = new QWidget(pcData);
    TabFields->setObjectName(QStringLiteral("TabFields"));
    TabTables = new QWidget(pcData);
    TabTables->setObjectName(QStringLiteral("TabTables"));
    pcData->addWidget(TabFields);
    pcData->addWidget(TabTables);
    // The field column stays beside both pages; its last row "Tabellen" switches between them.
    auto *middle = new QHBoxLayout;
    col->addLayout(middle, 1);

    // The field page: the three grids in step, the linked files and the info text below.
    sgFields = column(this, "sgFields", FieldRows + 1);
    sgFields->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgFields->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgFields->setFixedWidth(160);
    sgAkt = column(TabFields, "sgAkt", FieldRows);
    sgExt = column(TabFields, "sgExt", FieldRows);
    for (QTableWidget *g : {sgAkt, sgExt}) {
        // The right grid accepts typing as well. Such a change stays in the widget, as WriteBack
        // reads sgAkt, but sbSetFieldClick would carry it to the left.
        g->setEditTriggers(QAbstractItemView::AllEditTriggers);
        g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    for (QTableWidget *g : {sgFields, sgAkt, sgExt})
        g->setItemDelegate(new DiffDelegate(this));
    sbSetField = arrow(TabFields, "sbSetField", QStringLiteral("Inhalt des Feldes übertragen |"));
    auto *fieldPage = new QHBoxLayout(TabFields);
    fieldPage->setContentsMargins(0, 0, 0, 0);
    fieldPage->addWidget(sgAkt, 1);
    fieldPage->addWidget(sbSetField, 0, Qt::AlignVCenter);
    fieldPage->addWidget(sgExt, 1);
    middle->addWidget(sgFields);
    middle->addWidget(pcData, 1);

    // Linked files and the info text, below both pages.
    auto *fg = new QGridLayout;
    col->addLayout(fg);
    fg->setColumnMinimumWidth(0, 160);
    fg->setColumnStretch(1, 1);
    fg->setColumnStretch(3, 1);
    auto *lblFiles = new QLabel(QStringLiteral("Verknüpfte Bilder und Dokumente"), this);
    fg->addWidget(lblFiles, 2, 1, 1, 3);
    lbAktPic = entries(this, "lbAktPic");
    lbExtPic = entries(this, "lbExtPic");
    lbAktDoc = entries(this, "lbAktDoc");
    lbExtDoc = entries(this, "lbExtDoc");
    sbSetPic = arrow(this, "sbSetPic", QStringLiteral("Eintrag übertragen |"));
    SbSetDoc = arrow(this, "SbSetDoc", QStringLiteral("Eintrag übertragen |"));
    fg->addWidget(new QLabel(QStringLiteral("Bilder:"), this), 3, 0, Qt::AlignTop);
    fg->addWidget(lbAktPic, 3, 1);
    fg->addWidget(sbSetPic, 3, 2, Qt::AlignVCenter);
    fg->addWidget(lbExtPic, 3, 3);
    fg->addWidget(new QLabel(QStringLiteral("Dokumente:"), this), 4, 0, Qt::AlignTop);
    fg->addWidget(lbAktDoc, 4, 1);
    fg->addWidget(SbSetDoc, 4, 2, Qt::AlignVCenter);
    fg->addWidget(lbExtDoc, 4, 3);
    for (QListWidget *l : {lbAktPic, lbExtPic, lbAktDoc, lbExtDoc})
        l->setMaximumHeight(70);

    mAkt = new QPlainTextEdit(this);
    mAkt->setObjectName(QStringLiteral("mAkt"));
    mExt = new QPlainTextEdit(this);
    mExt->setObjectName(QStringLiteral("mExt"));
    mExt->setReadOnly(true);
    // Set after setReadOnly, which picks flags of its own. Marking by mouse and keyboard has to
    // work, as sbSetMemoClick takes the marked text.
    mExt->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    for (QPlainTextEdit *m : {mAkt, mExt}) {
        m->setMaximumHeight(90);
        m->setTabChangesFocus(true);
    }
    sbSetMemo = arrow(this, "sbSetMemo", QStringLiteral("(Markierten) Text übertragen |"));
    fg->addWidget(new QLabel(QStringLiteral("Infofeld:"), this), 5, 0, Qt::AlignTop);
    fg->addWidget(mAkt, 5, 1);
    fg->addWidget(sbSetMemo, 5, 2, Qt::AlignVCenter);
    fg->addWidget(mExt, 5, 3);

    // The table page: the kept address's tables editable, the duplicate's read-only.
    auto *tg = new QHBoxLayout(TabTables);
    tg->setContentsMargins(0, 0, 0, 0);
    PCTabelle = new QTabWidget(TabTables);
    PCTabelle->setObjectName(QStringLiteral("PCTabelle"));
    PCTabelleExt = new QTabWidget(TabTables);
    PCTabelleExt->setObjectName(QStringLiteral("PCTabelleExt"));
    // Frames 0 to 2 go left and 3 to 5 right, so F_SimpleTable[k + 3] is the counterpart of
    // F_SimpleTable[k]. For k = 4 the sheet is "Tabelle2Ext" on the right.
    for (int k = 0; k < 6; ++k) {
        QTabWidget *pc = k < 3 ? PCTabelle : PCTabelleExt;
        auto *sheet = new QWidget(pc);
        sheet->setObjectName(QStringLiteral("Tabelle%1%2").arg(k % 3 + 1).arg(k < 3 ? QString() : QStringLiteral("Ext")));
        auto *sl = new QVBoxLayout(sheet);
        sl->setContentsMargins(0, 0, 0, 0);
        auto *frame = new TF_SimpleTable(sheet);
        frame->setObjectName(QStringLiteral("F_SimpleTable%1").arg(k + 1));
        frame->pnStatusInfo->hide();
        // Checked and then hidden so that it stays that way: bnAddToAktClick expects the new row
        // at index 0.
        frame->cbAddAtBegin->setChecked(true);
        frame->cbAddAtBegin->hide();
        if (k >= 3) {
            frame->pnToolbar->hide();
            frame->TableGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        }
        sl->addWidget(frame);
        pc->addTab(sheet, QStringLiteral("Tabelle%1").arg(k % 3 + 1));
        F_SimpleTable[k] = frame;
    }
    bnAddToAkt = arrow(TabTables, "bnAddToAkt", QStringLiteral("Inhalt links hinzufügen"));
    tg->addWidget(PCTabelle, 1);
    tg->addWidget(bnAddToAkt, 0, Qt::AlignVCenter);
    tg->addWidget(PCTabelleExt, 1);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction *remove = PopupMenu1->addAction(QStringLiteral("Eintrag entfernen"));
    remove->setObjectName(QStringLiteral("Eintragentfernen1"));

    auto *rbKeep = new QRadioButton(QStringLiteral("Behalten"), this);
    rbKeep->setObjectName(QStringLiteral("rbKeep"));
    rbKeep->hide();
    auto *rbDelete = new QRadioButton(QStringLiteral("Löschen"), this);
    rbDelete->setObjectName(QStringLiteral("rbDelete"));
    rbDelete->hide();

    bnHelp = new QPushButton(QStringLiteral("&Hilfe"), this);
    bnHelp->setObjectName(QStringLiteral("bnHelp"));
    formparts::addOkCancelRow(col, this, {.OkName = QStringLiteral("bnOk"), .OkDefault = false, .Leading = {bnHelp}}, bnOk, bnCancel);
    // Without this, Enter pressed in a list or grid could trigger a button and close the dialog.
    for (QPushButton *b : {bnHelp, bnOk, bnCancel})
        b->setAutoDefault(false);

    // The three grids scroll and move together.
    for (QTableWidget *g : {sgFields, sgAkt, sgExt}) {
        // Setting the other bars makes them emit valueChanged too, but a bar set to the value it
        // already has stays silent, so the exchange ends.
        connect(g->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
            for (QTableWidget *o : {sgFields, sgAkt, sgExt})
                o->verticalScrollBar()->setValue(v);
        });
        connect(g, &QTableWidget::currentCellChanged, this, [this, g] { syncRows(g); });
    }
    connect(sgFields, &QTableWidget::cellClicked, this, [this](int Row) { sgFieldsClick(Row); });
    // sgAkt repaints a changed cell itself; the other two grids must be told, because the red of
    // their rows depends on the same comparison.
    connect(sgAkt, &QTableWidget::itemChanged, this, [this] {
        sgFields->viewport()->update();
        sgExt->viewport()->update();
    });
    connect(sbSetField, &QToolButton::clicked, this, [this] { sbSetFieldClick(); });
    connect(sbSetPic, &QToolButton::clicked, this, [this] { sbSetPicClick(); });
    connect(SbSetDoc, &QToolButton::clicked, this, [this] { SbSetDocClick(); });
    connect(sbSetMemo, &QToolButton::clicked, this, [this] { sbSetMemoClick(); });
    connect(bnAddToAkt, &QToolButton::clicked, this, [this] { bnAddToAktClick(); });
    // Coupled both ways; setting the current index again emits nothing, so this doesn't loop.
    // bnAddToAktClick relies on both sides showing the same sheet.
    connect(PCTabelle, &QTabWidget::currentChanged, PCTabelleExt, &QTabWidget::setCurrentIndex);
    connect(PCTabelleExt, &QTabWidget::currentChanged, PCTabelle, &QTabWidget::setCurrentIndex);
    for (QListWidget *l : {lbExtPic, lbExtDoc}) {
        l->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(l, &QListWidget::customContextMenuRequested, this, [this, l](const QPoint &p) { showEntryMenu(l, p); });
    }
    connect(remove, &QAction::triggered, this, [this] {
        if (m_menuList)
            RemoveEntry(m_menuList, m_menuList->currentRow());
    });
    // Accepting closes the dialog and writes nothing; the result has to be fetched with WriteBack.
    connect(bnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Dialog_DublettenAbgleich.htm")); });
    resize(900, 720);
    WinMan.InitRescale(this);
}

TF_DublettenEd::~TF_DublettenEd()
{
    WinMan.RemoveFrm(this);
}

void TF_DublettenEd::Fill(const TAdresse &Kept, const TAdresse &Duplicate, const QStringList &TableDefs)
{
    const QStringList ids = FieldIds();
    // Filling would otherwise emit itemChanged for row after row and repaint half-filled grids.
    const QSignalBlocker block(sgAkt);
    for (int r = 0; r < FieldRows; ++r) {
        auto *it = new QTableWidgetItem(GetFieldDisplayName(ids[r], false).toUpper());
        // The caption is for reading, the id for WriteBack; two fields with the same caption still
        // go to their own places.
        it->setData(Qt::UserRole, ids[r]);
        sgFields->setItem(r, 0, it);
        setCell(sgAkt, r, GetAdrFieldValue(ids[r], &Kept));
        setCell(sgExt, r, GetAdrFieldValue(ids[r], &Duplicate));
    }
    auto *tables = new QTableWidgetItem(TablesRow);
    sgFields->setItem(FieldRows, 0, tables);
    fillEntries(lbAktPic, Kept.PicturePath);
    fillEntries(lbExtPic, Duplicate.PicturePath);
    fillEntries(lbAktDoc, Kept.DocFiles);
    fillEntries(lbExtDoc, Duplicate.DocFiles);
    mAkt->setPlainText(QString(Kept.Info).replace(StoredBreak, QLatin1Char('\n')));
    mExt->setPlainText(QString(Duplicate.Info).replace(StoredBreak, QLatin1Char('\n')));
    pnAkt->setText(DatesCaption(Kept.CreateTime, Kept.LastTime));
    PnExt->setText(DatesCaption(Duplicate.CreateTime, Duplicate.LastTime));
    const QString keptTables[3] = {Kept.Tabelle1, Kept.Tabelle2, Kept.Tabelle3};
    const QString dupTables[3] = {Duplicate.Tabelle1, Duplicate.Tabelle2, Duplicate.Tabelle3};
    for (int k = 0; k < 3; ++k) {
        const QString def = k < TableDefs.size() ? TableDefs[k] : QString();
        // Part 1 is the tab caption and part 2 the column titles. A table whose titles are blank,
        // or which has no definition, has its tab hidden on both sides.
        const QString caption = GetSepField(QChar(1), def, 1);
        const QString header = GetSepField(QChar(1), def, 2);
        const bool shown = !header.trimmed().isEmpty();
        for (QTabWidget *pc : {PCTabelle, PCTabelleExt}) {
            if (!caption.isEmpty())
                pc->setTabText(k, caption);
            pc->setTabVisible(k, shown);
        }
        // Hidden tables are filled too, since WriteBack stores all three left frames whether their
        // tab shows or not.
        F_SimpleTable[k]->FillTableList(header, keptTables[k]);
        F_SimpleTable[k + 3]->FillTableList(header, dupTables[k]);
    }
    sgFields->setCurrentCell(0, 0);
}

// Fields left out of FieldIds aren't written from the grid, so Kept should come in as the record
// passed to Fill or a copy of it.
void TF_DublettenEd::WriteBack(TAdresse &Kept) const
{
    const QStringList ids = FieldIds();
    for (int r = 0; r < FieldRows; ++r)
        SetAdrFieldValue(sgFields->item(r, 0)->data(Qt::UserRole).toString(), cell(sgAkt, r), &Kept);
    Kept.PicturePath = joinEntries(lbAktPic);
    Kept.DocFiles = joinEntries(lbAktDoc);
    Kept.Info = storedInfo(mAkt->toPlainText());
    Kept.Tabelle1 = F_SimpleTable[0]->StoredTableData();
    Kept.Tabelle2 = F_SimpleTable[1]->StoredTableData();
    Kept.Tabelle3 = F_SimpleTable[2]->StoredTableData();
}

// Compares what the widgets show now, so edits and transfers count at once. The range check makes
// -1 and the tables row count as equal.
bool TF_DublettenEd::RowDiffers(int Row) const
{
    return Row >= 0 && Row < FieldRows && cell(sgAkt, Row) != cell(sgExt, Row);
}

void TF_DublettenEd::syncRows(QTableWidget *From)
{
    // Moving the other grids makes them emit currentCellChanged, which leads back here; the flag
    // ends that.
    if (m_syncing)
        return;
    m_syncing = true;
    const int row = From->currentRow();
    // The tables row, index 50, exists in sgFields alone, so the value grids keep the row they
    // had.
    if (row >= 0 && row < FieldRows)
        for (QTableWidget *g : {sgFields, sgAkt, sgExt})
            if (g != From)
                g->setCurrentCell(row, 0);
    for (QTableWidget *g : {sgFields, sgAkt, sgExt})
        g->viewport()->update();
    m_syncing = false;
}

void TF_DublettenEd::sgFieldsClick(int Row)
{
    if (cell(sgFields, Row) == TablesRow) {
        pcData->setCurrentWidget(TabTables);
        return;
    }
    pcData->setCurrentWidget(TabFields);
    // Selecting the row that is already current emits nothing, so the other grids are then aligned
    // by a direct call.
    if (sgFields->currentRow() != Row)
        sgFields->setCurrentCell(Row, 0); // moves the other grids along
    else
        syncRows(sgFields);
}

// Takes the row from the right grid, which syncRows keeps in step. An empty value on the right
// clears the left one, and the signal sent by setCell removes the red.
void TF_DublettenEd::sbSetFieldClick()
{
    const int row = sgExt->currentRow();
    if (row < 0 || row >= FieldRows)
        return;
    setCell(sgAkt, row, cell(sgExt, row));
}

void TF_DublettenEd::sbSetPicClick()
{
    if (QListWidgetItem *it = lbExtPic->currentItem(); it && !holds(lbAktPic, it->text()))
        lbAktPic->addItem(it->text());
}

void TF_DublettenEd::SbSetDocClick()
{
    if (QListWidgetItem *it = lbExtDoc->currentItem(); it && !holds(lbAktDoc, it->text()))
        lbAktDoc->addItem(it->text());
}

void TF_DublettenEd::sbSetMemoClick()
{
    QString marked = mExt->textCursor().selectedText();
    if (marked.isEmpty()) {
        ShowMsg(QStringLiteral("Bitte markieren Sie zunächst im rechten Memofeld einen Text, der an die aktuelle Textposition in das "
                               "linke Memofeld eingefügt werden soll!"));
        return;
    }
    // selectedText marks line ends with U+2029 instead of a line feed.
    marked.replace(QChar(0x2029), QLatin1Char('\n'));
    // A left field that is empty or holds blanks alone is replaced; otherwise the text goes in at
    // the cursor. In "abc" with the cursor after a, "X" gives "aXbc".
    if (mAkt->toPlainText().trimmed().isEmpty()) {
        mAkt->setPlainText(marked);
        return;
    }
    QTextCursor c = mAkt->textCursor();
    // insertText would overwrite a selection, so text marked on the left is unmarked first and
    // stays.
    c.clearSelection();
    c.insertText(marked);
    mAkt->setTextCursor(c);
}

void TF_DublettenEd::bnAddToAktClick()
{
    const int k = PCTabelle->currentIndex();
    if (k < 0 || k > 2)
        return;
    TF_SimpleTable *right = F_SimpleTable[k + 3];
    TF_SimpleTable *left = F_SimpleTable[k];
    const int row = right->TableGrid->currentRow();
    if (right->TableGrid->isHidden() || row < 0)
        return;
    left->bnAddClick();
    QTableWidget *g = left->TableGrid;
    // Copies by column position up to the narrower grid, into row 0, where bnAddClick is expected
    // to have put the new row.
    for (int c = 0; c < g->columnCount() && c < right->TableGrid->columnCount(); ++c) {
        const QTableWidgetItem *src = right->TableGrid->item(row, c);
        const QString text = src ? src->text() : QString();
        if (QTableWidgetItem *it = g->item(0, c))
            it->setText(text);
        else
            g->setItem(0, c, new QTableWidgetItem(text));
    }
    left->isChanged = true;
    g->viewport()->update();
    g->setFocus();
}

void TF_DublettenEd::RemoveEntry(QListWidget *List, int Row)
{
    // takeItem hands the item over to the caller, so it must be deleted. The range check covers
    // -1, the current row of an empty list. Only the widget loses the entry; the duplicate's
    // record is not touched.
    if (List && Row >= 0 && Row < List->count())
        delete List->takeItem(Row);
}

void TF_DublettenEd::showEntryMenu(QListWidget *List, const QPoint &Pos)
{
    QListWidgetItem *it = List->itemAt(Pos);
    if (!it)
        return;
    // popup returns at once and the action fires later, so the list is noted and the entry made
    // current beforehand.
    m_menuList = List;
    List->setCurrentItem(it);
    PopupMenu1->popup(List->viewport()->mapToGlobal(Pos));
}
