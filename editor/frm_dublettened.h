#pragma once
// The window "Adresse abgleichen / Dublette bearbeiten...": the address kept (left) and its
// duplicate (right) field by field, every difference in red, with buttons that take a value, a
// picture or document entry, marked info text or a table row from the right into the left.
// Only the left side is read back; the duplicate is never changed.
#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QToolButton;
class TF_SimpleTable;
struct TAdresse;

class TF_DublettenEd : public QDialog {
    Q_OBJECT
public:
    explicit TF_DublettenEd(QWidget *Owner = nullptr);
    ~TF_DublettenEd() override;

    QTableWidget *sgFields = nullptr, *sgAkt = nullptr, *sgExt = nullptr;
    QToolButton *sbSetField = nullptr, *sbSetPic = nullptr, *SbSetDoc = nullptr, *sbSetMemo = nullptr, *bnAddToAkt = nullptr;
    QListWidget *lbAktPic = nullptr, *lbExtPic = nullptr, *lbAktDoc = nullptr, *lbExtDoc = nullptr;
    QPlainTextEdit *mAkt = nullptr, *mExt = nullptr;
    QLabel *pnAkt = nullptr, *PnExt = nullptr;
    QStackedWidget *pcData = nullptr;
    QWidget *TabFields = nullptr, *TabTables = nullptr;
    QTabWidget *PCTabelle = nullptr, *PCTabelleExt = nullptr;
    TF_SimpleTable *F_SimpleTable[6] = {};
    QMenu *PopupMenu1 = nullptr;
    QPushButton *bnOk = nullptr, *bnCancel = nullptr, *bnHelp = nullptr;

    // The field ids of the grid rows: Name ... Stichwort, DSGVORelevant ... DSGVOAnonymisiert.
    static QStringList FieldIds();
    // The date panel's text of one side.
    static QString DatesCaption(const QString &CreateTime, const QString &LastTime);

    // Fills both sides. TableDefs: the file's table definitions, caption and column titles
    // joined by U+0001.
    void Fill(const TAdresse &Kept, const TAdresse &Duplicate, const QStringList &TableDefs);
    // Writes the left side into Kept.
    void WriteBack(TAdresse &Kept) const;

    // True when the row's values differ (letter case counting).
    bool RowDiffers(int Row) const;
    void sgFieldsClick(int Row);
    void sbSetFieldClick();
    void sbSetPicClick();
    void SbSetDocClick();
    void sbSetMemoClick();
    void bnAddToAktClick();
    // "Eintrag entfernen" on the entry of a right-hand list.
    void RemoveEntry(QListWidget *List, int Row);

private:
    void syncRows(QTableWidget *From);
    void showEntryMenu(QListWidget *List, const QPoint &Pos);
    QListWidget *m_menuList = nullptr;
    bool m_syncing = false;
};
