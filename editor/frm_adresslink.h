#pragma once
// Links between addresses on the address window's "Verknüpfungen" page: add, change and delete a
// link, and the selection dialog Tf_AdressLink with its incremental search.
#include "adr_links.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QToolButton;
struct TAdresse;
class TLinkNamesModel;

class Tf_AdressLink : public QDialog {
    Q_OBJECT
public:
    explicit Tf_AdressLink(QWidget *Owner = nullptr);
    ~Tf_AdressLink() override;

    QLineEdit *edFind = nullptr;
    QTableView *sgAdressLink = nullptr;
    QLabel *lbCount = nullptr;
    QLineEdit *edLinkTitel = nullptr;
    QToolButton *sbAddKom = nullptr;
    QMenu *PopTel = nullptr;
    QPushButton *bnOk = nullptr;
    QPushButton *bnCancel = nullptr;
    // The address of the taken row; nullptr while no row is taken (OK is then disabled).
    TAdresse *adrLink = nullptr;

    int RowCount() const;
    // Makes row R (0-based data row) the current one and takes it.
    void TakeRow(int R);
    // Selects the row of the address with that identifier; False (nothing taken) when none.
    bool SelectID(int ID);
    // Nothing taken: no row current, OK disabled.
    void TakeNothing();

    void edFindChange();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    QVector<TLinkName> m_names;
    TLinkNamesModel *m_model = nullptr;
};

// Bodies of the window's link buttons.
void AddAdrLink();
void EditAdrLink();
void DeleteAdrLink();
// Registers the commands of the link buttons (program start; tests run it themselves).
void InstallLinkCommands();
