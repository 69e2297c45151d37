#pragma once
// The sort order of the name list (the dialog Tf_Suchfilter, up to three sort fields and the
// birthday ordering, stored per file), going to an address by its identifier, the browse history
// behind the back button sbAdrPrev, and the layout check after the shown list was rebuilt.
#include <QDialog>

class QCheckBox;
class QListWidget;
class QPushButton;
class Tfrm_Main;

class Tf_Suchfilter : public QDialog {
    Q_OBJECT
public:
    explicit Tf_Suchfilter(QWidget *Owner = nullptr);
    ~Tf_Suchfilter() override;

    QListWidget *lstFilter = nullptr, *lstFilter2 = nullptr, *lstFilter3 = nullptr;
    QCheckBox *cbField2 = nullptr, *cbField3 = nullptr, *cbBirthdaySortByMonth = nullptr;
    QPushButton *OKBtn = nullptr, *CancelBtn = nullptr;

    // The fields offered: "Name" to "Stichwort" (the field names before "Info").
    static QStringList SortFieldChoices();
    void FormActivate();
    void OKBtnClick();

protected:
    void showEvent(QShowEvent *e) override;
};

// Runs the sort-order dialog and, on OK, stores and applies the new sort fields.
void ChangeSortOrder(QObject *Sender);
// Brings the first live address with that ID into view; stops silently at any error.
void GotoAdr(int ID);
// Notes the ID of an address left by a jump in the browse history.
void AddBrowserInfo(int ID);
// The back button: goes to the address at the history position and steps back.
void GoBackInHistory();
// Recomputes the main window's layout when the name list's rows no longer fit its height.
void AdjustLayoutToRowCount();

void InstallSortOrderCommands(Tfrm_Main *Form);
