#pragma once
// The dialog that re-points the links of all (or the marked) addresses from one folder to
// another after files were moved, optionally moving the files too (Tf_ChangeLinks).
#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

class Tf_ChangeLinks : public QDialog {
    Q_OBJECT
public:
    explicit Tf_ChangeLinks(QWidget *Parent = nullptr);
    ~Tf_ChangeLinks() override;
    // Checks the target folder, relinks, reports and closes (stays open on a missing target).
    void bnOKClick();

    QComboBox *edQuelle = nullptr;
    QComboBox *edZiel = nullptr;
    QPushButton *Button3 = nullptr;
    QPushButton *Button1 = nullptr;
    QComboBox *cbScope = nullptr;
    QCheckBox *cbMoveFiles = nullptr;
    QPushButton *bnOK = nullptr;
    QPushButton *bnCancel = nullptr;
};
