#pragma once
// The dial window "Telefonnummer wählen...": lists the numbers of the current address, shows the
// chosen one cleaned, and on "Wählen" hands it to the external dialer program (as its argument
// and, when set, through the clipboard). Without a dialer program the number goes to the
// desktop as a "tel:" link. Other programs' windows cannot be found or sent keys on this
// platform, so nothing waits for the dialer's window and no key strokes are sent.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
struct TAdresse;

class Tfrm_Phone : public QDialog {
    Q_OBJECT
public:
    // Adr: the address whose numbers are listed (nullptr: an empty list).
    explicit Tfrm_Phone(QWidget *owner, const TAdresse *Adr);
    ~Tfrm_Phone() override;

    // Takes the text of cboPhone over into the shown number.
    void cboPhoneChange(QObject *Sender = nullptr);
    // Selects the entry of cboPhone whose text holds Number (exact text first); True when found.
    bool SelectNumber(const QString &Number);
    void bnDial1Click();
    void SaveSettings();

    QTabWidget *PageControl1;
    QLabel *lbCallTo, *pnPhone, *lbTextInfo, *lbStep2, *Label2, *Label3, *Label5;
    QComboBox *cboPhone;
    QPushButton *bnDial1, *bnEsc, *bnHelp, *Button1, *Button2, *Button5, *BitBtn1;
    QCheckBox *cbUsePhoneExtern, *cbUsePhoneParameter, *cbUsePhoneCopyToClipboard, *cbUsePhoneInsertFromClipboard,
        *cbUsePhoneExternSendReturn;
    QLineEdit *edPhoneProg, *edPhoneProgTitle;
    // The hidden page "Optionen" (dialing aids of other platforms), kept for its settings.
    QCheckBox *cbWindowsWahlhilfe, *cbTonwahl, *cbDialAmt;
    QLineEdit *edAmt;
    // The region in which a national number of the address is read (PhoneRegionOf: its country,
    // home when it names none, empty when the country it names is unknown).
    QString PhoneRegion;

protected:
    void showEvent(QShowEvent *E) override;
};
