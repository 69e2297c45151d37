#pragma once
// The name list sgNames and the search line above it (search-field box cbFields, the buttons "*"
// and "W", the search box txtSuchen): a table view over the shown list ViewList, drawn by its own
// delegate, the list search, keyword stepping, type-ahead, marks by mouse, sorting by a click on
// a column header and the list's context menus.
//
// Display position p of the list (its row p, the header not counted) shows the ViewList entry
// SortedIndex(p); ViewList.ItemIndex is the display position of the current entry. After any
// change of ViewList call RefreshNameList() (the rows) and SetNameListRow(ItemIndex + 1).
//
// Install once per main window (InstallNameListParts does it together with the view modes, the
// detail panes and the grid columns).
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QTimer;
class TListSearchRun;
class QLineEdit;
class QTableView;
class QToolButton;
class Tfrm_Main;
struct TAdresse;


// The number of shown addresses that are marked, counted from the marks themselves (the status
// panel only shows it).
int MarkedShownCount();

// The text a name-list cell shows for a field id (upper case) of an address.
QString NameListCellText(const QString &FieldId, const TAdresse *Adr, const QDate &Today);

// The model of sgNames: rows are the display positions of ViewList, columns the name-list
// columns. A column's header holds its field id (the upper-case field name, as written by the
// column layout with Qt::DisplayRole or HeaderIdRole) and the field's position in
// GridColumnFields (GridFieldIdRole); the header shows the field's caption in upper case.
class TNameListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int HeaderIdRole = Qt::UserRole + 2;
    static constexpr int AdrIndexRole = Qt::UserRole + 3;

    explicit TNameListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant &value, int role) override;
    bool insertColumns(int column, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeColumns(int column, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QString ColumnField(int Column) const;
    void SetColumnCount(int Count);
    // Moves a column with its header (the column layout keeps columns in their shown order).
    void MoveColumn(int From, int To);
    // The shown list changed: the rows are read again.
    void ViewChanged();
    // The address shown in a row; nullptr when there is none.
    TAdresse *AdrOfRow(int Row) const;

private:
    struct Column {
        QString Id;
        int FieldId = -1;
    };
    std::vector<Column> m_columns;
    int m_rows = 0;
};

// Draws one cell of the name list: the current row in the selection colour, marked addresses
// in red, the text shortened with "..." to the cell.
class TNameListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The header: the caption of the field and the sort marks of the three sort fields.
class TNameListHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TNameListHeader(QWidget *parent = nullptr);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

// The name list's behaviour inside one main window.
class TNameList : public QObject {
    Q_OBJECT
public:
    static TNameList *Install(Tfrm_Main *Form);
    // The installed name list (nullptr before Install or after its window is gone).
    static TNameList *Instance();

    TNameListModel *Model() const { return m_model; }
    QTableView *Grid() const { return m_grid; }

    ~TNameList() override;

    // The list search (the search box's change event). A large list is searched in parts with
    // the window answering between them, so typing never waits for a search: the next change
    // drops the search under way and the list shows the hits of the last text.
    void txtSuchenChange();
    // Completes a search still under way at once, so that a command acts on the hits of the
    // whole text.
    void FinishSearch();
    bool SearchPending() const;
    // Records examined per part of a search. 0 (the default): lists up to SearchAtOnceRecords
    // are searched at once, larger ones in parts of a few milliseconds each.
    static void SetSearchPartRecords(int Records);
    // Time per part of a search, for lists of any size; 0 (the default): a frame's time for
    // lists larger than SearchAtOnceRecords.
    static void SetSearchPartTime(qint64 Nanoseconds);
    static constexpr int SearchAtOnceRecords = 20000;
    // Row-click logic: the grid row becomes the current entry.
    void sgNamesClick();
    // Makes the entry at shown-list index I (sort-key order) current.
    void MakeEntryCurrent(int I);
    // Grid row (1 = first address, 0 = none): selects it without running the row-click logic.
    void SetGridRow(int Row);
    int GridRow() const;
    // Keyword stepping between grid rows Start and Stop (both included).
    void FindInput(int Start, int Stop);
    // Sorting by the column whose header holds FieldId.
    void SortByColumn(const QString &FieldId);
    // UpdateAdrView that keeps the search box's text and its enabled state.
    void UpdateAdrViewKeepSearch(bool EnableCommands);
    // The view box's rebuild is running: the search box's restore case does not rebuild again.
    bool RebuildRunning = false;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    explicit TNameList(Tfrm_Main *Form);
    bool txtSuchenKeyDown(int Key);
    bool txtSuchenKeyPress(int Key);
    void txtSuchenEnter(Qt::FocusReason Reason);
    void txtSuchenRightButtonClick();
    bool sgNamesKeyDown(int Key, Qt::KeyboardModifiers Shift, const QString &Text);
    void sgNamesMouseDown(class QMouseEvent *E);
    void sgNamesMouseUp(class QMouseEvent *E);
    void sgNamesDblClick();
    void popListePopup();
    void FillPopupMenus();
    void TypeAhead(QChar C);
    void FocusSearchBox();
    void continueSearch(bool AllAtOnce);
    void showSearchResult(const QList<int> &Hits, const struct TKeptKeyCheck *Checked);

    Tfrm_Main *m_form;
    QTableView *m_grid = nullptr;
    // Compared by address only: events may still arrive while the grid is being destroyed.
    QObject *m_viewport = nullptr;
    QHeaderView *m_header = nullptr;
    QObject *m_headerViewport = nullptr;
    TNameListModel *m_model = nullptr;
    QLineEdit *m_search = nullptr;
    QComboBox *m_fields = nullptr;
    bool m_settingRow = false;
    // The search under way and the shown list's change count when it began.
    std::unique_ptr<TListSearchRun> m_run;
    quint64 m_runViewChanges = 0;
    QTimer *m_searchTimer = nullptr;
};

// Puts Fn into a hook slot unless another unit (or a test) has installed its own; True when it did.
template <class F>
bool InstallHookIfEmpty(F &Slot, F Fn)
{
    if (Slot)
        return false;
    Slot = std::move(Fn);
    return true;
}

// Registers a command unless another unit (or a test) has registered that handler already;
// Owned collects the handlers registered here, for UnregisterOwnCommands.
void RegisterOwnCommand(QStringList &Owned, const QString &Handler, std::function<void(QObject *)> Fn);
void UnregisterOwnCommands(const QStringList &Owned);

// Whether the user moved the focus into a control himself (a click, its shortcut, Tab): such a
// move is never sent back to the name list, which happens only to focus the program moves after a
// letter typed into the list (ListFocusReturn).
bool FocusMovedByUser(Qt::FocusReason Reason);

// Rebuild helpers for the other units of the main window.
void RefreshNameList();          // the rows follow ViewList
void SetNameListRow(int Row);    // grid row := Row (ItemIndex + 1)
void RepaintNameList();
// The view rebuilt under a new sort order (cboAnsichtChange): the address that was current stays
// current and in view while it is still shown.
void ResortView();

// Installs the name list, the view modes, the detail panes and the grid columns into the main
// window (once; a second call does nothing).
void InstallNameListParts(Tfrm_Main *Form);
