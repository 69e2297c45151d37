#pragma once
// The dialog "Neue Adressdatei erzeugen": the user picks one of the nine sets of extra-field
// names, edits the names and decides whether the new file gets them. The new-file command reads
// the choice after the dialog closed (NewFileCaptionsOf).
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

class TF_Dateivorlagen : public QDialog {
    Q_OBJECT
public:
    explicit TF_Dateivorlagen(QWidget *Owner = nullptr);
    ~TF_Dateivorlagen() override;

    QLabel *Label1;
    QListWidget *lbVorlagen;
    QCheckBox *cbFelder1bis8;
    QTableWidget *sgFelder1bis8;
    QCheckBox *cbFelder9bis16;
    QTableWidget *sgFelder9bis16;
    QLabel *Label2;
    QPlainTextEdit *Memo1;
    QLabel *Label3;
    QRadioButton *rbNoTemplateFields;
    QRadioButton *rbUseTemplateFields;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;

    void FormCreate();
    void FormShow();
    // Fills both grids from the selected template; earlier edits are overwritten.
    void lbVorlagenClick();
    void FormDestroy();

protected:
    void showEvent(QShowEvent *e) override;

private:
    bool m_shown = false;
    bool m_destroyed = false;
};

// The extra-field captions a closed dialog gives the new file (Result: its modal result).
QString NewFileCaptionsOf(const TF_Dateivorlagen &Dialog, int Result);
