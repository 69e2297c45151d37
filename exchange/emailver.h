#pragma once
// The dialog "e-Mail Verteiler erstellen...": the form of the e-mail distribution list (separator,
// which e-mail field, with or without names). It keeps the separator and the names choice in the
// settings ("Optionen"/"E-Mail-Verteiler", "E-Mail-WithNames") whatever the dialog's result.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

class Tf_eMailVerteiler : public QDialog {
    Q_OBJECT
public:
    explicit Tf_eMailVerteiler(QWidget *owner = nullptr);
    ~Tf_eMailVerteiler() override;

    QLabel *Label1, *Label2;
    QRadioButton *rbKomma, *rbSemi;
    QComboBox *cbUseeMail;
    QCheckBox *cbUseMailWithNames;
    QPushButton *bnOK, *bnCancel, *bnHelp;
};
