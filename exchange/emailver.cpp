#include "emailver.h"

#include "tw_formparts.h"
#include "tw_settings.h"
#include "tw_winman.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using formparts::named;

Tf_eMailVerteiler::Tf_eMailVerteiler(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("f_eMailVerteiler"));
    setWindowTitle(QStringLiteral("e-Mail Verteiler erstellen..."));
    Label1 = named(new QLabel(QStringLiteral("Quillmap kopiert alle e-Mail-Adressen der aktuellen Auswahl (= die gerade "
                                             "angezeigten Adressen) in die Zwischenablage, so daß Sie diese Adressen dann in "
                                             "Ihr e-Mail-Programm übernehmen können."),
                              this),
                   "Label1");
    Label1->setWordWrap(true);
    auto *sepBox = new QGroupBox(this);
    rbKomma = named(new QRadioButton(QStringLiteral("Komma"), sepBox), "rbKomma");
    rbSemi = named(new QRadioButton(QStringLiteral("Semikolon"), sepBox), "rbSemi");
    {
        auto *r = new QHBoxLayout(sepBox);
        r->addWidget(rbKomma);
        r->addWidget(rbSemi);
        r->addStretch(1);
    }
    cbUseeMail = named(new QComboBox(this), "cbUseeMail");
    cbUseeMail->addItems({QStringLiteral("Beide e-Mail-Adressen"), QStringLiteral("e-Mail Adresse 1"), QStringLiteral("e-Mail Adresse 2")});
    cbUseMailWithNames = named(new QCheckBox(QStringLiteral("Mailadressen mit Namenszusätzen erstellen"), this), "cbUseMailWithNames");
    Label2 = named(new QLabel(QStringLiteral("Beispiel: Max Muster <max@muster.de> oder max@muster.de"), this), "Label2");
    bnOK = named(new QPushButton(QStringLiteral("OK"), this), "bnOK");
    bnOK->setDefault(true);
    bnCancel = named(new QPushButton(QStringLiteral(" &Abbrechen"), this), "bnCancel");
    bnHelp = named(new QPushButton(QStringLiteral("&Hilfe"), this), "bnHelp");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bnHelp);
    buttons->addStretch(1);
    buttons->addWidget(bnOK);
    buttons->addWidget(bnCancel);
    auto *col = new QVBoxLayout(this);
    col->addWidget(Label1);
    col->addWidget(sepBox);
    col->addWidget(cbUseeMail);
    col->addWidget(cbUseMailWithNames);
    col->addWidget(Label2);
    col->addLayout(buttons);

    WinMan.InitRescale(this);
    cbUseeMail->setCurrentIndex(0);
    if (IniReadBool(QStringLiteral("Optionen"), QStringLiteral("E-Mail-Verteiler"), false))
        rbKomma->setChecked(true);
    else
        rbSemi->setChecked(true);
    cbUseMailWithNames->setChecked(IniReadBool(QStringLiteral("Optionen"), QStringLiteral("E-Mail-WithNames"), false));

    connect(bnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Dialog_Emailverteiler_Zwischenablage.htm")); });
}

Tf_eMailVerteiler::~Tf_eMailVerteiler()
{
    IniWriteBool(QStringLiteral("Optionen"), QStringLiteral("E-Mail-Verteiler"), rbKomma->isChecked());
    IniWriteBool(QStringLiteral("Optionen"), QStringLiteral("E-Mail-WithNames"), cbUseMailWithNames->isChecked());
    WinMan.RemoveFrm(this);
}
