/*
 * Writes consecutive customer numbers into one chosen field of the open file's addresses, and
 * wires up the address window's aids at program start. AddCustomerNumbers refuses network mode,
 * runs the dialog for start value, field and minimum digits, and passes them to
 * NumberAllAddresses. It then marks the file as modified and keeps the next number in the file's
 * own list. InstallEditorAids registers the commands and connects two signals, one from the
 * session and one from the network notices, which both end in LoadFieldLists.
 */
#include "frm_addcounter.h"

#include "adr_inputaids.h"
#include "adr_session.h"
#include "adr_smalldialogs.h"
#include "frm_adresslink.h"
#include "frm_adrwork.h"
#include "frm_fldcont.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "frm_smalldialogs.h"
#include "net_notify.h"
#include "tw_formparts.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TF_AddCounter::TF_AddCounter(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("F_AddCounter"));
    setWindowTitle(QStringLiteral("Kundennummern einem Adressbestand hinzufügen..."));
    auto *col = new QVBoxLayout(this);
    auto wrapped = [this, col](const QString &Text, const QString &Style) {
        auto *l = new QLabel(Text, this);
        l->setWordWrap(true);
        l->setStyleSheet(Style);
        col->addWidget(l);
    };
    wrapped(QStringLiteral("ACHTUNG: Diese Funktion fügt ALLEN Adressen der aktuellen Datei eine fortlaufende Kundennummer hinzu. Bereits "
                           "vorhandende Einträge im ausgewählten Feld werden ohne Rückfrage überschrieben!"),
            QStringLiteral("color: red; font-weight: bold"));
    wrapped(QStringLiteral("Üblicherweise führen Sie diese Funktion nur EINMAL aus, um nachträglich Ihrem Adressbestand Kundennummern "
                           "hinzuzufügen. Im Gegensatz dazu benutzen Sie die Funktion \"Einfügen\" aus dem Dialog \"Neue Adresse\", um "
                           "EINER Adresse eine Kundennummer hinzuzufügen."),
            QString());
    wrapped(QStringLiteral("Wählen Sie hier eine Startzahl für die Kundennummer-Zählung. Wählen Sie anschließend das Feld, in das die "
                           "Nummer eingefügt werden soll."),
            QStringLiteral("color: rgb(30, 144, 255)"));
    auto *g = new QGridLayout;
    seStart = new QSpinBox(this);
    seStart->setObjectName(QStringLiteral("seStart"));
    seStart->setRange(1, 10000000);
    seStart->setValue(1);
    cbField = new QComboBox(this);
    cbField->setObjectName(QStringLiteral("cbField"));
    for (int i = 1; i <= 16; ++i)
        cbField->addItem(QStringLiteral("Feld%1").arg(i));
    // No field is preselected, because the numbering overwrites the chosen field in the addresses;
    // the user has to name it deliberately.
    cbField->setCurrentIndex(-1);
    seFill = new QSpinBox(this);
    seFill->setObjectName(QStringLiteral("seFill"));
    seFill->setRange(1, 10);
    seFill->setValue(1);
    auto *l1 = new QLabel(QStringLiteral("Zähler-Start:"), this);
    l1->setBuddy(seStart);
    auto *l2 = new QLabel(QStringLiteral("In Feld:"), this);
    l2->setBuddy(cbField);
    g->addWidget(l1, 0, 0);
    g->addWidget(seStart, 0, 1);
    g->addWidget(l2, 1, 0);
    g->addWidget(cbField, 1, 1);
    g->addWidget(seFill, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Stellen Mindestens"), this), 2, 2);
    col->addLayout(g);
    bnHelp = new QPushButton(QStringLiteral(" &Hilfe"), this);
    bnHelp->setObjectName(QStringLiteral("bnHelp"));
    // bnHelp must exist before this call, which places it at the front of the row. bnOK and
    // bnCancel are still nullptr until the call has set them, so everything that uses them has to
    // come after it.
    formparts::addOkCancelRow(col, this, {.CancelText = QStringLiteral(" Abbrechen"), .OkDefault = false, .Leading = {bnHelp}}, bnOK,
                              bnCancel);
    // The index was set to -1 before the connection below existed, so no signal reports that state
    // and the button has to be disabled here by hand. Afterwards index -1 disables it and 0 to 15
    // enable it.
    bnOK->setEnabled(false);
    connect(cbField, &QComboBox::currentIndexChanged, this, [this](int I) { bnOK->setEnabled(I >= 0); });
    connect(bnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Kundennummern.htm")); });
    WinMan.InitRescale(this);
}

TF_AddCounter::~TF_AddCounter()
{
    WinMan.RemoveFrm(this);
}

void AddCustomerNumbers()
{
    if (Session().NetworkMode) {
        ShowMsg(QStringLiteral("Diese Funktion ist nur im Einzelplatzmodus möglich!"));
        return;
    }
    TF_AddCounter d(AppWindows.frm_Main);
    // The dialog lives on the stack, so its widgets can still be read after exec() has returned.
    // The index is tested again so that an empty field name never reaches the numbering.
    if (d.exec() != QDialog::Accepted || d.cbField->currentIndex() < 0)
        return;
    // NumberAllAddresses returns how many addresses it numbered and hands back the number to
    // continue with through next, which is stored as text under the key "counter".
    qint64 next = 0;
    const int count = NumberAllAddresses(Session().AdrList, d.cbField->currentText(), d.seStart->value(), d.seFill->value(), next);
    if (count > 0)
        Session().AdrFileModified = true;
    ListSetKeyValue(Session().VerwList, QStringLiteral("counter"), QString::number(next));
    ShowMsg(QStringLiteral("Es wurden ") + QString::number(count) + QLatin1Char(' ') +
            QStringLiteral("Kundennummern hinzugefügt. Bitte speichern Sie die Adressdatei, um die Änderungen dauerhaft beizuzbehalten."));
}

// Must not run twice: the connections below go to lambdas, which Qt cannot recognise as
// duplicates, so a second run would load the value lists twice for each signal.
void InstallEditorAids()
{
    RegisterMainCommand(QStringLiteral("mnu_AddCustomNoClick"), [](QObject *) { AddCustomerNumbers(); });
    RegisterMainCommand(QStringLiteral("VorgabenFeldlisteninhalte1Click"), [](QObject *) { ShowFieldListPresets(); });
    InstallInputAidCommands();
    InstallLinkCommands();
    InstallSmallDialogCommands();
    RegisterAdrWorkCommand(QStringLiteral("sbListeditClick"), [](QObject *) { EditFieldList(); });
    // The window's lists follow the open file: its own presets when it holds them, else the
    // settings file's.
    QObject::connect(&Session(), &TAdrSession::FieldPresetsChanged, &Session(), [](bool FromAdrFile) {
        if (AppWindows.frmAdrWork)
            // by name (private): the settings file
            LoadFieldLists(IniFileName, FromAdrFile);
    });
    // Session() serves as the context object, so the connection ends with the session and the
    // lambda is not called after it.
    QObject::connect(&NetNotices(), &TNetNotices::FieldListsChanged, &Session(), [](const QString &IniFile, bool FromAdrFile) {
        if (AppWindows.frmAdrWork)
            // by name (private): the settings file the notice names (the program's own, IniFileName)
            LoadFieldLists(IniFile, FromAdrFile);
    });
}
