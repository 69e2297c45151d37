#pragma once
// The category step of an import: one category that every imported address gets when the
// import brings none. OK leaves the choice in the dialog's ImportCategory.
#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

class Tf_AddKat : public QDialog {
    Q_OBJECT
public:
    explicit Tf_AddKat(QWidget *Owner = nullptr);
    ~Tf_AddKat() override;

    QComboBox *cboKat = nullptr;
    QPushButton *bnOK = nullptr;
    QPushButton *Command1 = nullptr;
    QLabel *Label1 = nullptr;
    // The category chosen with OK; empty when none is imposed.
    QString ImportCategory;

    // Fills cboKat afresh from the main window's categories, without "*.* Alle".
    void FormActivate();
    void Command1Click();
    void bnOKClick();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void setItems(const QStringList &Items);
};
