#pragma once
// The synchronisation wizard: the other file is chosen, its new addresses, the open file's
// addresses it lacks and the addresses whose versions differ are listed for the user's choice,
// and "Start" applies the choices (sync_apply.h). The wizard only shows and collects.
#include "sync_compare.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QProgressBar;
class QPushButton;
class QTabWidget;

class Tf_Abgleich : public QDialog {
    Q_OBJECT
public:
    explicit Tf_Abgleich(QWidget *Owner = nullptr);
    ~Tf_Abgleich() override;

    QTabWidget *pcAbgleich = nullptr;
    QWidget *TabFile = nullptr;
    QWidget *TabNew = nullptr;
    QWidget *TabChanged = nullptr;
    QWidget *TabSheet1 = nullptr;
    QLineEdit *edFile = nullptr;
    QPushButton *bnSearch = nullptr;
    QLabel *Label7 = nullptr;
    QListWidget *clbNew = nullptr;
    QLabel *lbExtNewCount = nullptr;
    QListWidget *ClbDelete = nullptr;
    QLabel *lbAktNewCount = nullptr;
    QPushButton *bnNewEdit = nullptr;
    QListWidget *clbFileExt = nullptr;
    QLabel *KeepExt = nullptr;
    QListWidget *clbFileAkt = nullptr;
    QLabel *KeepAkt = nullptr;
    QPushButton *bnEdit = nullptr;
    QCheckBox *cbUpdate = nullptr;
    QPushButton *bnStart = nullptr;
    QPushButton *bnWeiter = nullptr;
    QPushButton *bnCancel = nullptr;
    QPushButton *bnHelp = nullptr;
    QProgressBar *pgInfo = nullptr;

    bool SyncAborted = false;
    bool SameNamePicked = false;
    int AddedCount = 0, UpdatedCount = 0, DeletedCount = 0;
    // The other file as read and checked; the side-by-side editor changes its data lines.
    TExtFile Ext;

    void bnWeiterClick();
    void bnStartClick();
    void bnCancelClick();
    void bnEditClick();
    void bnNewEditClick();

    // "n von m" of a check list.
    static QString CheckedCountText(const QListWidget *List);

protected:
    void reject() override;

private:
    bool readOtherFile();
    bool checkNewAdressExtFile();
    void checkNewAdressAktFile();
    void checkchangedAdress();
    void nextPage();
    void refreshCounts();
    void pairChecked(QListWidgetItem *Item, QListWidget *Other);
    void selectSameText(QListWidget *From, QListWidget *To);
    void addPopup(QListWidget *List, const std::function<void(bool)> &SetAll);
    void setPairIcons(int Row);

    bool m_pageChangeAllowed = false;
    bool m_syncingPair = false;
    int m_lastPage = 0;
};
