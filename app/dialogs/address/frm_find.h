#pragma once
// The dialog "Suchen oder ersetzen...": searches a text in one field or in all ordinary fields of
// the addresses, optionally replaces it, and lists the addresses found in the name list.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
class Tfrm_Main;

class Tf_Find : public QDialog {
    Q_OBJECT
public:
    explicit Tf_Find(QWidget *Owner = nullptr);
    ~Tf_Find() override;

    QTabWidget *nb1 = nullptr;
    QComboBox *txtFind = nullptr, *txtReplace = nullptr, *cbKats = nullptr, *cbFields = nullptr, *cbAuswahl = nullptr;
    QLabel *lblReplace = nullptr, *Label6 = nullptr;
    QCheckBox *cbUplowCheck = nullptr, *cbWordCheck = nullptr;
    QPushButton *bnOK = nullptr, *bnESC = nullptr, *bnHelp = nullptr;

    bool ReplacePage() const;
    // The field name of the chosen entry of cbFields ("Alle Felder", "Name", ..., "DocFiles").
    QString ChosenField() const;

private:
    void nb1Change();
    void bnOKClick();
    QWidget *m_body = nullptr;
};

// The caption under which cbFields shows a field name.
QString SearchFieldCaption(const QString &FieldName);

// With a sender: the dialog and its run. Without: the last search again, with the stored state.
void SearchText(QObject *Sender);
void InstallFindCommands(Tfrm_Main *Form);
