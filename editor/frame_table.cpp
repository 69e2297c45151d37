/*
 * Turns a table text into an editable grid and the grid back into the same text. FillTableList
 * splits titles, rows and cells into two grids, the row buttons move cell texts about in
 * TableGrid, and GetTableListData joins what is there at the end. Both directions and all row
 * operations share m_filling: while it is set, writes by the program do not count as edits by the
 * user, so row operations set isChanged themselves. A hidden TableGrid means a table without data,
 * yet it still has one empty row, on which bnAddClick relies.
 */
#include "tw_icons.h"
#include "frame_table.h"

#include "tw_colors.h"
#include "tw_tools.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>


namespace {

// Cells are drawn in the program's own colours and shortened with "..." to the cell width.
class TSimpleTableDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Every keystroke in a cell goes straight into the cell: the address may be accepted (a
    // button that takes no focus, Ctrl+S, a navigator move) while the editor is still open,
    // and what was typed must be read back and count as a change all the same.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The base class chooses the editor; only a line edit is hooked up. textEdited fires for
        // typing but not for setText, so loading the cell's value into the editor commits nothing.
        QWidget *w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            // createEditor is const but emitting commitData is not, hence the cast. Using the
            // delegate as context object ends the connection when the delegate is destroyed.
            auto *self = const_cast<TSimpleTableDelegate *>(this);
            connect(e, &QLineEdit::textEdited, self, [self, e] { emit self->commitData(e); });
        }
        return w;
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &pal = option.palette;
        const QColor back = selected ? QColor(0xA6, 0xCA, 0xF0) : pal.color(QPalette::Base);
        const QColor text = selected ? QColor(Qt::black) : pal.color(QPalette::Text);
        p->save();
        p->fillRect(option.rect, back);
        if ((option.state & QStyle::State_HasFocus) && option.rect.width() > 0) {
            p->setPen(Qt::black);
            // A one-pixel pen draws one pixel beyond the rectangle at the right and bottom. In a
            // cell 100 wide the frame covers pixels 1 to 98, so one pixel stays free on each side.
            p->drawRect(option.rect.adjusted(1, 1, -2, -2));
        }
        p->setPen(text);
        // The text starts 2 pixels in, so shortening it to the width less 5 leaves 3 at the right:
        // in a cell of 100 it gets 95 and ends at 97.
        const QString s = ShortenWithEllipsis(option.rect.width() - 5, option.fontMetrics, index.data().toString());
        p->drawText(option.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, s);
        p->restore();
    }
};

QToolButton *toolButton(QWidget *parent, const char *name, const QString &caption, const QString &hint)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

// Trims blanks and control characters at both ends: a table text of empty cells holds only
// separators and counts as no data.
QString trimControls(const QString &s)
{
    // b and e bound a half-open range. For two empty rows of two cells (codes 3, 2, 3) b runs up
    // to e = 3, the second loop does not start and the result is empty.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 32)
        ++b;
    while (e > b && s[e - 1].unicode() <= 32)
        --e;
    return s.mid(b, e - b);
}

// Works on its own copy, so the cell keeps its text. Each control character becomes one blank; a
// pasted code 2 or 3 would otherwise be read back as a further row or cell.
QString blankControls(QString s)
{
    for (QChar &c : s)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    return s;
}

} // namespace

TF_SimpleTable::TF_SimpleTable(QWidget *Parent) : QFrame(Parent)
{
    setObjectName(QStringLiteral("F_SimpleTable"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    pnToolbar = new QFrame(this);
    pnToolbar->setObjectName(QStringLiteral("pnToolbar"));
    auto *bar = new QHBoxLayout(pnToolbar);
    bar->setContentsMargins(2, 2, 2, 2);
    bnAdd = toolButton(pnToolbar, "bnAdd", QStringLiteral("Hinzu"), QStringLiteral("Zeile hinzufügen"));
    bnInsert = toolButton(pnToolbar, "bnInsert", QStringLiteral("Einfg."), QStringLiteral("Zeile (vor) der aktuellen einfügen"));
    bnDelete = toolButton(pnToolbar, "bnDelete", QString(), QStringLiteral("Zeile löschen"));
    bnUp = toolButton(pnToolbar, "bnUp", QString(), QStringLiteral("Zeile nach oben verschieben"));
    bnDown = toolButton(pnToolbar, "bnDown", QString(), QStringLiteral("Zeile nach unten verschieben"));
    bnHelp = toolButton(pnToolbar, "bnHelp", QString(), QStringLiteral("Hilfe anzeigen"));
    bnDelete->setIcon(StandardIcon(QStyle::SP_DialogDiscardButton));
    bnUp->setIcon(StandardIcon(QStyle::SP_ArrowUp));
    bnDown->setIcon(StandardIcon(QStyle::SP_ArrowDown));
    bnHelp->setIcon(StandardIcon(QStyle::SP_DialogHelpButton));
    for (QToolButton *b : {bnAdd, bnInsert, bnDelete, bnUp, bnDown, bnHelp})
        bar->addWidget(b);
    bar->addStretch(1);
    col->addWidget(pnToolbar);

    // The titles sit in a grid of their own, so row numbers in TableGrid are data rows from 0 on.
    // Column count and widths must therefore be set on both grids together.
    sgHeader = new QTableWidget(1, 1, this);
    sgHeader->setObjectName(QStringLiteral("sgHeader"));
    sgHeader->horizontalHeader()->setVisible(false);
    sgHeader->verticalHeader()->setVisible(false);
    sgHeader->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgHeader->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgHeader->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgHeader->setFocusPolicy(Qt::NoFocus);
    sgHeader->setFixedHeight(sgHeader->verticalHeader()->defaultSectionSize() + 2);
    col->addWidget(sgHeader);

    TableGrid = new QTableWidget(1, 1, this);
    TableGrid->setObjectName(QStringLiteral("TableGrid"));
    TableGrid->horizontalHeader()->setVisible(false);
    TableGrid->verticalHeader()->setVisible(false);
    TableGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // setItemDelegate takes no ownership; the grid as parent is what deletes the delegate.
    TableGrid->setItemDelegate(new TSimpleTableDelegate(TableGrid));
    TableGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    col->addWidget(TableGrid, 1);
    // itemChanged also fires when the program writes a cell, so only changes outside m_filling
    // count as edits.
    connect(TableGrid, &QTableWidget::itemChanged, this, [this] {
        if (!m_filling)
            isChanged = true;
    });

    pnStatusInfo = new QFrame(this);
    pnStatusInfo->setObjectName(QStringLiteral("pnStatusInfo"));
    auto *st = new QHBoxLayout(pnStatusInfo);
    st->setContentsMargins(2, 0, 2, 0);
    cbAddAtBegin = new QCheckBox(QStringLiteral("Neue Zeilen vorne hinzufügen"), pnStatusInfo);
    cbAddAtBegin->setObjectName(QStringLiteral("cbAddAtBegin"));
    cbAddAtBegin->setChecked(true);
    st->addWidget(cbAddAtBegin);
    st->addStretch(1);
    col->addWidget(pnStatusInfo);

    connect(bnAdd, &QToolButton::clicked, this, [this] { bnAddClick(); });
    connect(bnInsert, &QToolButton::clicked, this, [this] { bnInsertClick(); });
    connect(bnDelete, &QToolButton::clicked, this, [this] { bnDeleteClick(); });
    connect(bnUp, &QToolButton::clicked, this, [this] { bnUpClick(); });
    connect(bnDown, &QToolButton::clicked, this, [this] { bnDownClick(); });

    ClearColums();
    TableGrid->setVisible(false);
}

// A cell that was never written has no item and reads as empty text.
QString TF_SimpleTable::cellText(int Row, int Col) const
{
    const QTableWidgetItem *it = TableGrid->item(Row, Col);
    return it ? it->text() : QString();
}

// Restores the former value of m_filling instead of clearing it: called from FillTableList, it
// must leave the flag set for the rest of the filling. A new item belongs to the grid.
void TF_SimpleTable::setCellText(int Row, int Col, const QString &Text)
{
    const bool was = m_filling;
    m_filling = true;
    if (QTableWidgetItem *it = TableGrid->item(Row, Col))
        it->setText(Text);
    else
        TableGrid->setItem(Row, Col, new QTableWidgetItem(Text));
    m_filling = was;
}

void TF_SimpleTable::setRowCount(int Rows)
{
    const bool was = m_filling;
    m_filling = true;
    TableGrid->setRowCount(Rows);
    m_filling = was;
}

void TF_SimpleTable::clearRow(int Row)
{
    for (int c = 0; c < TableGrid->columnCount(); ++c)
        setCellText(Row, c, QString());
}

// clearContents drops the items but keeps rows and columns, so the row count is set separately.
// isChanged is left to the caller.
void TF_SimpleTable::ClearColums()
{
    const bool was = m_filling;
    m_filling = true;
    TableGrid->clearContents();
    TableGrid->setRowCount(1);
    m_filling = was;
}

// The column count comes first, then the old cells go, then the new rows are written. cols is at
// least 1 even for an empty header, which the division for the column width below needs.
void TF_SimpleTable::FillTableList(const QString &Header, const QString &Data)
{
    m_filling = true;
    // The header grid shows its title row only.
    const int cols = std::max(1, CountSepFields(SepItems, Header));
    sgHeader->setRowCount(1);
    sgHeader->setColumnCount(cols);
    TableGrid->setColumnCount(cols);
    ClearColums();
    isChanged = false;
    // GetSepField counts fields from 1, the grid counts columns from 0.
    for (int k = 1; k <= cols; ++k) {
        auto *it = new QTableWidgetItem(GetSepField(SepItems, Header, k));
        sgHeader->setItem(0, k - 1, it);
    }

    const QFontMetrics hm(sgHeader->font());
    const QFontMetrics gm(TableGrid->font());
    const bool hasData = !trimControls(Data).isEmpty();
    // Without data the titles decide, and columns are only widened. A title of 120 pixels in a
    // column of 100 gives 135; one of 300 is capped at 200 and gives 215.
    if (!hasData) {
        for (int c = 0; c < cols; ++c) {
            const int w = std::min(hm.horizontalAdvance(sgHeader->item(0, c)->text()), 200);
            if (sgHeader->columnWidth(c) < w) {
                sgHeader->setColumnWidth(c, w + 15);
                TableGrid->setColumnWidth(c, w + 15);
            }
        }
    } else {
        // The untrimmed text is split, so empty rows at the start or end stay rows. A row with
        // fewer cells than titles is filled up with empty ones.
        const QStringList rows = Data.split(SepItems);
        TableGrid->setRowCount(int(rows.size()));
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList cells = rows[r].split(SepFileInfo);
            for (int c = 0; c < cols; ++c)
                setCellText(r, c, c < cells.size() ? cells[c] : QString());
        }
        // The cap for a text width is an even share of the grid, but at least 250: a grid of 900
        // with three columns gives 300, one of 600 gives 250.
        const int m = std::max(TableGrid->width() / cols, 250);
        for (int c = 0; c < cols; ++c) {
            // 90 doubles as the mark for "no wider text found", and such a column keeps its width.
            // With a cap of 250, a widest text of 130 gives a column of 145, one of 400 gives 265.
            int w = 90;
            for (int r = 0; r < TableGrid->rowCount(); ++r) {
                const int t = gm.horizontalAdvance(cellText(r, c));
                if (t > 90 && t > w)
                    w = std::min(t, m);
            }
            if (w != 90) {
                sgHeader->setColumnWidth(c, w + 15);
                TableGrid->setColumnWidth(c, w + 15);
            }
        }
    }
    pnToolbarMouseEnter();
    TableGrid->setVisible(hasData);
    m_filling = false;
}

// Reads the items only; text in an open editor is included because the delegate commits each
// keystroke.
QString TF_SimpleTable::GetTableListData() const
{
    QStringList rows;
    for (int r = 0; r < TableGrid->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < TableGrid->columnCount(); ++c)
            cells << blankControls(cellText(r, c));
        rows << cells.join(SepFileInfo);
    }
    return rows.join(SepItems);
}

// Uses the same limit as trimControls: separators and blanks are no data. One character above code
// 32 is enough to return the whole text, empty rows included.
QString TF_SimpleTable::StoredTableData() const
{
    const QString data = GetTableListData();
    for (const QChar ch : data)
        if (ch.unicode() > 32)
            return data;
    return QString();
}

// A hidden grid already has its one empty row, so the first click only shows it and is not yet a
// change. isHidden asks for the grid's own state; isVisible would also be false while a parent is
// hidden.
void TF_SimpleTable::bnAddClick()
{
    if (TableGrid->isHidden()) {
        TableGrid->setVisible(true);
        TableGrid->setCurrentCell(0, 0);
        TableGrid->setFocus();
        return;
    }
    const int rows = TableGrid->rowCount();
    setRowCount(rows + 1);
    if (cbAddAtBegin->isChecked()) {
        // Copies from the bottom up, so each row is read before it is overwritten. With three
        // rows, row 3 takes row 2, 2 takes 1 and 1 takes 0; then row 0 is emptied.
        for (int r = rows; r > 0; --r)
            for (int c = 0; c < TableGrid->columnCount(); ++c)
                setCellText(r, c, cellText(r - 1, c));
        clearRow(0);
        TableGrid->setCurrentCell(0, std::max(0, TableGrid->currentColumn()));
    } else {
        clearRow(rows);
        TableGrid->setCurrentCell(rows, std::max(0, TableGrid->currentColumn()));
    }
    isChanged = true;
    pnToolbarMouseEnter();
}

// Shifts like bnAddClick, but only down to the current row: with three rows and row 1 current, 3
// takes 2, 2 takes 1, and row 1 is emptied.
void TF_SimpleTable::bnInsertClick()
{
    const int cur = TableGrid->currentRow();
    if (TableGrid->isHidden() || TableGrid->rowCount() == 0 || cur < 0)
        return;
    const int rows = TableGrid->rowCount();
    setRowCount(rows + 1);
    for (int r = rows; r > cur; --r)
        for (int c = 0; c < TableGrid->columnCount(); ++c)
            setCellText(r, c, cellText(r - 1, c));
    clearRow(cur);
    TableGrid->setCurrentCell(cur, std::max(0, TableGrid->currentColumn()));
    isChanged = true;
    pnToolbarMouseEnter();
}

void TF_SimpleTable::bnDeleteClick()
{
    const int cur = TableGrid->currentRow();
    if (cur < 0 || cur >= TableGrid->rowCount() || TableGrid->isHidden())
        return;
    // The last row is emptied and hidden instead of removed, so that bnAddClick finds it again.
    if (TableGrid->rowCount() == 1) {
        clearRow(0);
        TableGrid->setVisible(false);
    } else {
        const bool was = m_filling;
        m_filling = true;
        TableGrid->removeRow(cur);
        m_filling = was;
    }
    isChanged = true;
    pnToolbarMouseEnter();
}

// Swaps the texts, not the items, then makes B current in the same column, so repeated clicks
// carry one row along.
void TF_SimpleTable::swapRows(int A, int B)
{
    TableGrid->setUpdatesEnabled(false);
    for (int c = 0; c < TableGrid->columnCount(); ++c) {
        const QString t = cellText(A, c);
        setCellText(A, c, cellText(B, c));
        setCellText(B, c, t);
    }
    TableGrid->setUpdatesEnabled(true);
    TableGrid->setCurrentCell(B, std::max(0, TableGrid->currentColumn()));
    isChanged = true;
}

// cur > 0 rules out both the top row and -1, the value without a current cell.
void TF_SimpleTable::bnUpClick()
{
    const int cur = TableGrid->currentRow();
    if (TableGrid->rowCount() >= 2 && cur > 0)
        swapRows(cur, cur - 1);
}

void TF_SimpleTable::bnDownClick()
{
    const int cur = TableGrid->currentRow();
    if (TableGrid->rowCount() >= 2 && cur >= 0 && cur < TableGrid->rowCount() - 1)
        swapRows(cur, cur + 1);
}

// Reads the count when called, so each operation that changes the number of rows calls it last.
void TF_SimpleTable::pnToolbarMouseEnter()
{
    pnToolbar->setToolTip(QString::number(TableGrid->rowCount()) + QStringLiteral(" Zeilen"));
}
