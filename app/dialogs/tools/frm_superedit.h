#pragma once
// The dialog "Konditonales Ändern für die aktuell angezeigten Adressen": changes one field in the
// shown addresses, always or under a condition, confirming each address or all without asking.
//
// The run is a small state machine on the dialog's buttons: a search stops at the next
// qualifying address and waits for "Ja, weiter" or "Nein, weiter"; without questions it goes on
// in short steps from a timer, so Stop and closing take effect between two steps and the dialog
// never runs a loop of its own.
#include "superedit.h"

#include <QDialog>
#include <QTimer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QWidget;
class Tfrm_Main;
struct TAdresse;

class Tf_SuperEdit : public QDialog {
    Q_OBJECT
public:
    explicit Tf_SuperEdit(QWidget *Owner = nullptr);
    ~Tf_SuperEdit() override;

    QLabel *lblFieldName = nullptr, *lblChange = nullptr, *lbSrcVorschau = nullptr, *lbDestVorschau = nullptr, *lbInfo = nullptr;
    QComboBox *cbField = nullptr, *cbConditioQuestion = nullptr, *cbConditio1 = nullptr, *cbResult = nullptr, *cbFields = nullptr;
    QWidget *pnConditios = nullptr, *pnPart = nullptr, *pnTextSearch = nullptr, *pn2 = nullptr, *pnPart2 = nullptr, *pnRes = nullptr;
    QSpinBox *sePartPos = nullptr, *seDestPos = nullptr;
    QLineEdit *edFind = nullptr, *edRes = nullptr;
    QPlainTextEdit *mAdress = nullptr, *mSrc = nullptr, *mDest = nullptr;
    QCheckBox *cbDontAsk = nullptr;
    QProgressBar *pb1 = nullptr;
    QPushButton *bnStartStop = nullptr, *SpeedButton3 = nullptr, *YesGo = nullptr, *NoGo = nullptr, *SpeedButton1 = nullptr;

    // The field id chosen in cbField / cbFields (empty when none).
    QString ChosenField() const;
    QString ChosenOtherField() const;
    bool Running() const;

    void bnStartStopClick();
    void YesGoClick();
    void NoGoClick();
    void cbDontAskClick();

protected:
    void done(int Result) override;

private:
    void cbFieldClick();
    void cbConditioQuestionClick();
    void cbConditio1Click();
    void cbResultClick();

    bool qualifies(const TAdresse *Adr) const;
    std::optional<TSuperChange> chosenChange() const;
    std::optional<TSuperCondition> chosenCondition() const;
    std::optional<QString> resultFor(const TAdresse *Adr) const;
    // Advances APos to the next qualifying address; nullptr when the shown list is exhausted.
    TAdresse *searchNext();
    void FindNext();
    void showFound();
    void endRun();
    // Stores the result into adr (and the server's copy); True when the address was changed.
    bool applyTo(TAdresse *Adr);
    void runStep();

    int APos = 0;
    bool found = false;
    TAdresse *adr = nullptr;
    QTimer m_step;
};

// Sends the changed record to the server, which stores it and releases its lock; a reply other
// than "OK" is shown.
void SendUpdateAndRelease(const TAdresse *Adr);
void ShowSuperEdit();
void InstallSuperEditCommands(Tfrm_Main *Form);
