#pragma once
// The side-by-side editor of a synchronisation: the open file's address on the left, the other
// file's version on the right, field by field with the differences in red. Only the right-hand
// version is edited; OK puts it back into the other file's data lines.
#include "sync_compare.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QMenu;

class Tf_Abgled : public QDialog {
    Q_OBJECT
public:
    // Left may be null (a new address without same-named partner).
    Tf_Abgled(QWidget *Owner, const TExtFile &Ext, int Line, const TAdresse *Left);
    ~Tf_Abgled() override;

    QTableWidget *sgFields = nullptr;
    QTableWidget *sgAkt = nullptr;
    QTableWidget *sgExt = nullptr;
    QPushButton *sbSetField = nullptr;
    QListWidget *lbAktPic = nullptr;
    QListWidget *lbExtPic = nullptr;
    QPushButton *sbSetPic = nullptr;
    QListWidget *lbAktDoc = nullptr;
    QListWidget *lbExtDoc = nullptr;
    QPushButton *SbSetDoc = nullptr;
    QPlainTextEdit *mAkt = nullptr;
    QPlainTextEdit *mExt = nullptr;
    QPushButton *sbSetMemo = nullptr;
    QLabel *pnAkt = nullptr;
    QLabel *PnExt = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QPushButton *bnOk = nullptr;
    QPushButton *bnCancel = nullptr;
    QPushButton *bnHelp = nullptr;

    // The field ids of the 50 rows.
    static QStringList RowFields();
    // " Erfasst: dd.mm.yyyy   Geändert dd.mm.yyyy" of a version.
    static QString DatePanelText(const QString &CreateTime, const QString &LastTime);
    // The edited version as a data line of the other file.
    QString EditedLine() const;

private:
    void markDifferences();
    void syncRows(int Row);

    const TExtFile &m_ext;
    QString m_line;
    bool m_syncing = false;
};

// Shows the editor for the data line Line of Ext; on OK the line is replaced by the edited
// version. True on OK.
bool EditExtLine(QWidget *Owner, TExtFile &Ext, int Line, const TAdresse *Left);
