#pragma once
// The dialog "Nach doppelten Adressen suchen": the user ticks the fields that must agree, the
// search marks the addresses entered more than once and the name list then shows only them.
#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class Tfrm_Main;

class Tf_double : public QDialog {
    Q_OBJECT
public:
    explicit Tf_double(QWidget *Owner = nullptr);
    ~Tf_double() override;

    QLabel *Label1 = nullptr, *Label3 = nullptr;
    QListWidget *lbDouble = nullptr;
    QCheckBox *cbMarkOnlyOne = nullptr;
    QProgressBar *pgDouble = nullptr;
    QPushButton *bnOK = nullptr, *bnCancel = nullptr;

    // The ticked fields in list order, as field ids.
    QStringList CheckedFieldIds() const;
    // Runs the search over the open file and closes the dialog with OK.
    void bnOKClick();

protected:
    void done(int Result) override;

private:
    void FormCreate();
    void saveSettings();
    void colourItem(int Row);
};

void ShowDuplicateDialog();
void InstallDuplicateCommands(Tfrm_Main *Form);
