#pragma once
// One per-address table (Tabelle1 ... Tabelle3) as an editable grid with a small toolbar.
//
// Table text: rows joined by U+0002, the cells of a row joined by U+0003, no separator after the
// last row or cell; a cell never holds a character below code 32. A text that is empty after
// trimming counts as a table without data, and then the grid is hidden until a row is added.
// Header text: the column titles joined by U+0002.
#include <QFrame>
#include <QString>

class QCheckBox;
class QTableWidget;
class QToolButton;

class TF_SimpleTable : public QFrame {
    Q_OBJECT
public:
    explicit TF_SimpleTable(QWidget *Parent = nullptr);

    QFrame *pnToolbar = nullptr;
    QToolButton *bnAdd = nullptr;
    QToolButton *bnInsert = nullptr;
    QToolButton *bnDelete = nullptr;
    QToolButton *bnUp = nullptr;
    QToolButton *bnDown = nullptr;
    QToolButton *bnHelp = nullptr;
    QTableWidget *sgHeader = nullptr;
    QTableWidget *TableGrid = nullptr;
    QFrame *pnStatusInfo = nullptr;
    QCheckBox *cbAddAtBegin = nullptr;

    // Set by every row operation and cell edit; cleared by FillTableList.
    bool isChanged = false;

    // Shows the table with the titles of Header and the rows of Data.
    void FillTableList(const QString &Header, const QString &Data);
    // The table text of the grid (whether shown or hidden).
    QString GetTableListData() const;
    // What an address stores for the table: empty when the table holds no data, so an address
    // whose table was never filled keeps an empty field instead of bare cell separators.
    QString StoredTableData() const;
    // Every cell emptied, one row left.
    void ClearColums();

    void bnAddClick();
    void bnInsertClick();
    void bnDeleteClick();
    void bnUpClick();
    void bnDownClick();

    // The toolbar hint: the row count followed by " Zeilen".
    void pnToolbarMouseEnter();

private:
    void swapRows(int A, int B);
    void clearRow(int Row);
    void setRowCount(int Rows);
    QString cellText(int Row, int Col) const;
    void setCellText(int Row, int Col, const QString &Text);
    bool m_filling = false;
};
