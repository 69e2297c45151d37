/*
 * Builds the dial dialog and turns the number picked or typed in cboPhone into a call by another
 * program. The constructor fills the controls from the settings file, with the shared Options()
 * object supplying most of the fallback values. Each change of the combo text refreshes the
 * preview through cboPhoneChange, while bnDial1Click cleans the text again for the actual
 * hand-over. Dialing reads Options() and not the check boxes, so edits on the second page count
 * only after SaveSettings has copied them there. A caller can preselect a number by leaving it in
 * Session().DialNumber before the dialog is shown.
 */
#include "frm_phone.h"
#include "phone_numbers.h"

#include "adr_dataunit.h"
#include "adr_session.h"
#include "adr_lists.h"
#include "handoff.h"
#include "mail_links.h"
#include "options.h"
#include "tw_formparts.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_winman.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

using formparts::label;
using formparts::named;

namespace {
// Section names in the settings file: the external program's values are kept under the first, the
// dialing aids under the second. The constructor and SaveSettings must use the same section and
// key for a value, or it is saved but not found again.
const QString O = QStringLiteral("Optionen");
const QString M = QStringLiteral("Modem");
} // namespace

// The order matters: controls are created first, then filled from the settings, and the signals
// are connected last. Filling the controls therefore triggers none of the handlers, and the
// closing call of cboPhoneChange draws the preview once.
Tfrm_Phone::Tfrm_Phone(QWidget *owner, const TAdresse *Adr) : QDialog(owner)
{
    setObjectName(QStringLiteral("frm_Phone"));
    setWindowTitle(QStringLiteral("Telefonnummer wählen..."));
    PageControl1 = named(new QTabWidget(this), "PageControl1");

    // Page "Wählen".
    auto *dial = new QWidget;
    lbCallTo = label(QStringLiteral("lbCallTo"), AdrDisplayName(Adr, TAdrpart{adVorname, adName}, QStringLiteral(" ")), dial);
    QFont big = lbCallTo->font();
    big.setBold(true);
    // Scales the label's own font instead of setting a fixed size, so it follows the desktop's
    // setting: 10 points become 13. The same font is used again for pnPhone below.
    big.setPointSizeF(big.pointSizeF() * 1.3);
    lbCallTo->setFont(big);
    cboPhone = named(new QComboBox(dial), "cboPhone");
    // Editable, so a number that is not stored with the address can be typed. For this reason the
    // preview and the dialing read currentText() and not the index of an entry.
    cboPhone->setEditable(true);
    cboPhone->addItems(PhoneEntries(Adr));
    // Worked out once here, because bnDial1Click needs the region later and the address pointer
    // itself is not kept.
    PhoneRegion = PhoneRegionOf(Adr);
    pnPhone = label(QStringLiteral("pnPhone"), QString(), dial);
    pnPhone->setFrameShape(QFrame::StyledPanel);
    pnPhone->setAlignment(Qt::AlignCenter);
    pnPhone->setMinimumHeight(36);
    pnPhone->setFont(big);
    lbTextInfo = label(QStringLiteral("lbTextInfo"), QString(), dial);
    lbStep2 = label(QStringLiteral("lbStep2"), QStringLiteral("2. Bei ertönen des Freizeichens:"), dial);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("(1) Hörer abnehmen"), dial);
    Label3 = label(QStringLiteral("Label3"), QStringLiteral("(2) \"Wählen\" drücken"), dial);
    Label5 = label(QStringLiteral("Label5"), QString(), dial);
    Button1 = named(new QPushButton(QStringLiteral("Werte speichern"), dial), "Button1");
    {
        auto *col = new QVBoxLayout(dial);
        col->addWidget(lbCallTo);
        col->addWidget(label(QStringLiteral("lbStep1"), QStringLiteral("1. Telefonnummer auswählen: "), dial));
        col->addWidget(cboPhone);
        col->addWidget(pnPhone);
        col->addWidget(lbTextInfo);
        col->addSpacing(8);
        col->addWidget(lbStep2);
        col->addWidget(Label2);
        col->addWidget(Label3);
        col->addWidget(Label5);
        col->addStretch(1);
        auto *r = new QHBoxLayout;
        r->addStretch(1);
        r->addWidget(Button1);
        col->addLayout(r);
    }
    PageControl1->addTab(dial, QStringLiteral("Wählen"));

    // Page "Externes Programm".
    auto *ext = new QWidget;
    cbUsePhoneExtern = named(new QCheckBox(QStringLiteral("Alternatives Telefonwählen über externes Programm"), ext), "cbUsePhoneExtern");
    edPhoneProg = named(new QLineEdit(ext), "edPhoneProg");
    Button5 = named(new QPushButton(QStringLiteral("Suchen"), ext), "Button5");
    edPhoneProgTitle = named(new QLineEdit(ext), "edPhoneProgTitle");
    cbUsePhoneParameter = named(new QCheckBox(QStringLiteral("Rufnummer bei Programmstart als Parameter übergeben"), ext), "cbUsePhoneParameter");
    cbUsePhoneCopyToClipboard = named(new QCheckBox(QStringLiteral("Die Rufnummer in die Zwischenablage kopieren"), ext), "cbUsePhoneCopyToClipboard");
    cbUsePhoneInsertFromClipboard = named(new QCheckBox(QStringLiteral("Die Rufnummer in externes Programm einfügen"), ext), "cbUsePhoneInsertFromClipboard");
    cbUsePhoneExternSendReturn = named(new QCheckBox(QStringLiteral("Nach Rufnummer Eingabetaste senden"), ext), "cbUsePhoneExternSendReturn");
    Button2 = named(new QPushButton(QStringLiteral("Werte speichern"), ext), "Button2");
    BitBtn1 = named(new QPushButton(QStringLiteral("&Hilfe"), ext), "BitBtn1");
    {
        auto *col = new QVBoxLayout(ext);
        col->addWidget(cbUsePhoneExtern);
        auto *form = new QFormLayout;
        auto *progRow = new QHBoxLayout;
        progRow->addWidget(edPhoneProg, 1);
        progRow->addWidget(Button5);
        form->addRow(QStringLiteral("Programm:"), progRow);
        form->addRow(QStringLiteral("Programmtitel:"), edPhoneProgTitle);
        col->addLayout(form);
        // The order of this list is the order of the boxes on the page.
        for (QCheckBox *c : {cbUsePhoneParameter, cbUsePhoneCopyToClipboard, cbUsePhoneInsertFromClipboard, cbUsePhoneExternSendReturn})
            col->addWidget(c);
        col->addStretch(1);
        auto *r = new QHBoxLayout;
        r->addWidget(BitBtn1);
        r->addStretch(1);
        r->addWidget(Button2);
        col->addLayout(r);
    }
    PageControl1->addTab(ext, QStringLiteral("Externes Programm"));

    // The page "Optionen" is never shown; its controls only carry their settings.
    auto *hidden = new QWidget(this);
    // The dialog owns this widget, so the controls live as long as it does although they are in no
    // layout. They are loaded below and written back by SaveSettings, which keeps the stored
    // values intact; cbWindowsWahlhilfe also influences how bnDial1Click cleans the number.
    hidden->hide();
    cbWindowsWahlhilfe = named(new QCheckBox(hidden), "cbWindowsWahlhilfe");
    cbTonwahl = named(new QCheckBox(hidden), "cbTonwahl");
    cbDialAmt = named(new QCheckBox(hidden), "cbDialAmt");
    edAmt = named(new QLineEdit(hidden), "edAmt");

    bnDial1 = named(new QPushButton(QStringLiteral("&Wählen"), this), "bnDial1");
    bnDial1->setDefault(true);
    bnEsc = named(new QPushButton(QStringLiteral("&Abbruch"), this), "bnEsc");
    bnHelp = named(new QPushButton(QStringLiteral("&Hilfe"), this), "bnHelp");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bnHelp);
    buttons->addStretch(1);
    buttons->addWidget(bnDial1);
    buttons->addWidget(bnEsc);
    auto *col = new QVBoxLayout(this);
    col->addWidget(PageControl1);
    col->addLayout(buttons);
    resize(460, 400);

    WinMan.InitRescale(this);
    const TOptions &o = Options();
    // Checked and locked, so SaveSettings stores the external program as switched on each time it
    // runs. That is how the advice in bnDial1Click, to click "Werte speichern", gets the user past
    // its first test.
    cbUsePhoneExtern->setChecked(true);
    cbUsePhoneExtern->setEnabled(false);
    // The value in the settings file wins; the one in Options() is used when the key is absent.
    edPhoneProg->setText(IniReadString(O, QStringLiteral("Phoneprog"), o.OptPhoneprog));
    edPhoneProgTitle->setText(IniReadString(O, QStringLiteral("PhoneprogTitle"), o.OptPhoneprogTitle));
    cbUsePhoneParameter->setChecked(IniReadBool(O, QStringLiteral("UsePhoneParameter"), o.OptUsePhoneParameter));
    cbUsePhoneCopyToClipboard->setChecked(IniReadBool(O, QStringLiteral("UsePhoneCopyToClipboard"), o.OptUsePhoneCopyToClipboard));
    cbUsePhoneInsertFromClipboard->setChecked(IniReadBool(O, QStringLiteral("UsePhoneInsertFromClipboard"), o.OptUsePhoneInsertFromClipboard));
    cbUsePhoneExternSendReturn->setChecked(IniReadBool(O, QStringLiteral("UsePhoneExternSendReturn"), false));
    edAmt->setText(IniReadString(M, QStringLiteral("AmtsNr"), QString()));
    cbWindowsWahlhilfe->setChecked(IniReadBool(M, QStringLiteral("Wahlhilfe"), false));
    cbTonwahl->setChecked(IniReadBool(M, QStringLiteral("Tonwahl"), false));
    cbDialAmt->setChecked(IniReadBool(M, QStringLiteral("Amtswahl"), false));
    // Asks the stored value and not cbUsePhoneExtern, which is checked in any case. With an
    // external program the steps about lifting the receiver do not apply, so they give way to a
    // short notice.
    if (IniReadBool(O, QStringLiteral("UsePhoneExtern"), o.OptUsePhoneExtern)) {
        lbStep2->setText(QStringLiteral("2. Externes Wählprogramm:"));
        Label2->hide();
        Label3->hide();
        Label5->setText(QStringLiteral("Zur Telefonwahl wird ein externes Programm benutzt."));
    }

    // currentTextChanged reports a selected entry as well as each typed character, so the preview
    // keeps up with both.
    connect(cboPhone, &QComboBox::currentTextChanged, this, [this] { cboPhoneChange(cboPhone); });
    connect(bnDial1, &QPushButton::clicked, this, &Tfrm_Phone::bnDial1Click);
    connect(bnEsc, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnHelp, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Dialog_Telefonnummer_Waehlen.htm")); });
    connect(BitBtn1, &QPushButton::clicked, this, [] { OpenHelpTopic(QStringLiteral("Telefon_Wahloptionen.htm")); });
    connect(Button1, &QPushButton::clicked, this, &Tfrm_Phone::SaveSettings);
    connect(Button2, &QPushButton::clicked, this, &Tfrm_Phone::SaveSettings);
    connect(Button5, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QString(), edPhoneProg->text());
        // A cancelled file dialog returns an empty string; the path entered so far is then kept.
        if (!f.isEmpty())
            edPhoneProg->setText(f);
    });
    cboPhoneChange(nullptr);
}

Tfrm_Phone::~Tfrm_Phone()
{
    // Counterpart of InitRescale in the constructor: the window manager must not keep an entry for
    // a dialog that is gone.
    WinMan.RemoveFrm(this);
}

// DialNumber is a request for one showing: it is cleared after use, found or not, so that a later
// showing does not override the user's own choice. The preview is refreshed explicitly because
// selecting the entry that is already current emits no signal.
void Tfrm_Phone::showEvent(QShowEvent *E)
{
    QDialog::showEvent(E);
    if (!Session().DialNumber.isEmpty()) {
        SelectNumber(Session().DialNumber);
        Session().DialNumber.clear();
    }
    cboPhoneChange(nullptr);
}

// Tries three searches from strict to loose and takes the first hit of the strictest one that
// succeeds. With the entries "Tel 0301" and "03015", the number "0301" has no exact match, so the
// prefix search selects "03015" although "Tel 0301" comes earlier and contains it. When nothing
// matches, the selection stays as it was.
bool Tfrm_Phone::SelectNumber(const QString &Number)
{
    int i = cboPhone->findText(Number, Qt::MatchExactly);
    if (i < 0)
        i = cboPhone->findText(Number, Qt::MatchStartsWith);
    if (i < 0)
        i = cboPhone->findText(Number, Qt::MatchContains);
    if (i < 0)
        return false;
    cboPhone->setCurrentIndex(i);
    return true;
}

void Tfrm_Phone::cboPhoneChange(QObject *)
{
    QString removed;
    // DialDisplayNumber also fills the second argument, with what is reported below the number.
    // When that is empty the label is hidden, so it leaves no gap in the layout.
    pnPhone->setText(DialDisplayNumber(cboPhone->currentText(), removed));
    lbTextInfo->setText(removed);
    lbTextInfo->setVisible(!removed.isEmpty());
}

// Three outcomes: without the external option the dialog explains itself and stays open; without a
// program name the number goes out as a link; otherwise the program is started. In the last two
// cases the dialog closes as accepted, even after an error message.
void Tfrm_Phone::bnDial1Click()
{
    const QString number = CleanDialNumber(cboPhone->currentText(), cbWindowsWahlhilfe->isChecked(), PhoneRegion);
    const TOptions &o = Options();
    if (!o.OptUsePhoneExtern) {
        // This platform dials only through an external program; say so instead of doing nothing.
        ShowMsg(QStringLiteral("Zur Telefonwahl wird ein externes Programm benutzt. Bitte prüfen Sie die Angaben im Register "
                               "\"Externes Programm\" und klicken Sie auf \"Werte speichern\"."));
        // Index 1 is "Externes Programm", the second page added in the constructor; the index must
        // follow if pages are added or reordered.
        PageControl1->setCurrentIndex(1);
        return;
    }
    if (o.OptPhoneprog.trimmed().isEmpty()) {
        // The cleaned number +4930123 becomes tel:+4930123.
        const QString link = QStringLiteral("tel:") + number;
        // by name (system): a tel: address, handed to the desktop's program
        if (OpenLinkWithDesktop(QUrl(link, QUrl::TolerantMode)) != HandOverDone)
            ShowMsg(LinkOpenFailedText(link));
    // by name (user-named): the phone program the user set in his own settings
    } else if (StartProgramWith(o.OptPhoneprog, o.OptUsePhoneParameter ? QStringList{number} : QStringList{}) != HandOverDone) {
        ShowMsg(ProgramStartFailedText(o.OptPhoneprog));
    }
    // Runs after a failed start as well, so the user still has the number at hand to paste it
    // elsewhere.
    if (o.OptUsePhoneCopyToClipboard)
        PutTextOnClipboard(number);
    done(QDialog::Accepted);
}

// Serves the save buttons of both pages and stores the values of both, whichever was clicked. The
// dialog stays open.
void Tfrm_Phone::SaveSettings()
{
    IniWriteString(M, QStringLiteral("AmtsNr"), edAmt->text());
    IniWriteBool(M, QStringLiteral("Wahlhilfe"), cbWindowsWahlhilfe->isChecked());
    IniWriteBool(M, QStringLiteral("Tonwahl"), cbTonwahl->isChecked());
    IniWriteBool(M, QStringLiteral("Amtswahl"), cbDialAmt->isChecked());
    // A reference to the shared object, not a copy: the next click on "Wählen" already uses the
    // new values. The file entries below are then written from it, so memory and file agree.
    TOptions &o = Options();
    o.OptUsePhoneExtern = cbUsePhoneExtern->isChecked();
    o.OptPhoneprog = edPhoneProg->text();
    o.OptPhoneprogTitle = edPhoneProgTitle->text();
    o.OptUsePhoneParameter = cbUsePhoneParameter->isChecked();
    o.OptUsePhoneCopyToClipboard = cbUsePhoneCopyToClipboard->isChecked();
    o.OptUsePhoneInsertFromClipboard = cbUsePhoneInsertFromClipboard->isChecked();
    o.OptUsePhoneExternSendReturn = cbUsePhoneExternSendReturn->isChecked();
    IniWriteBool(O, QStringLiteral("UsePhoneExtern"), o.OptUsePhoneExtern);
    IniWriteString(O, QStringLiteral("Phoneprog"), o.OptPhoneprog);
    IniWriteString(O, QStringLiteral("PhoneprogTitle"), o.OptPhoneprogTitle);
    IniWriteBool(O, QStringLiteral("UsePhoneParameter"), o.OptUsePhoneParameter);
    IniWriteBool(O, QStringLiteral("UsePhoneCopyToClipboard"), o.OptUsePhoneCopyToClipboard);
    IniWriteBool(O, QStringLiteral("UsePhoneInsertFromClipboard"), o.OptUsePhoneInsertFromClipboard);
    IniWriteBool(O, QStringLiteral("UsePhoneExternSendReturn"), o.OptUsePhoneExternSendReturn);
}
