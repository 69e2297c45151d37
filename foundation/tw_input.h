#pragma once
// The text input dialog: a header with a picture and a prompt, a combo box with a drop-down list
// of earlier entries, an optional "..." button that picks a folder or a file into the box, an
// optional check box and an optional help button. InputText shows it for the common case;
// callers that need the file picker or the check box build the form themselves.
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QLabel;
class QMenu;
class QAction;
class QPushButton;

// Program-wide: parameters of the one text-input dialog, set by its caller right before it opens.
// Settings of the dialog unit that callers may set before opening the dialog.
extern bool twInputUseHistory;        // load/save the drop-down list (default off)
extern QString twInputHistorySection; // settings section of the list
extern QString twInputHistoryName;    // must also be non-empty for the history to be used
extern QString twInputLanguage;       // "DE" (default) or "EN"
extern QString twInputStartFolder;    // start folder of the file picker
extern QString twInputStyleName;      // visual style of the form

class TtwInput : public QDialog {
    Q_OBJECT
public:
    explicit TtwInput(QWidget *owner = nullptr);
    ~TtwInput() override;

    QFrame *Panel1;
    QLabel *Image1;
    QLabel *lbPrompt;
    QFrame *Shape1;
    QWidget *pnTop;
    QLabel *lbInput;
    QComboBox *edInput;
    QPushButton *bnDir;
    QCheckBox *cbOption;
    QLabel *lbMoreInfo;
    QFrame *Shape2;
    QPushButton *bnOK;
    QPushButton *bnESC;
    QPushButton *bnHelp;
    QMenu *PopupMenu1;
    QAction *Einfgen1;
    QAction *N1;
    QAction *AlleListeneintrgelschen1;
    QAction *AktuellenListeneintraglschen1;
    QFileDialog *od1; // file-open dialog of the file mode; callers set its name filters

    QString HelpTopic;  // empty: no help button
    QString BrowseMode; // "file": bnDir opens od1; anything else: bnDir picks a folder

    // Sets od1's filter from the "Description|*.ext|Description|*.ext" form.
    void SetFileFilter(const QString &Filter);

    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormDestroy();
    void bnOKClick();
    void bnDirClick();
    void bnHelpClick();
    void lbInputMouseDown();
    void Einfgen1Click();
    void AlleListeneintrgelschen1Click();
    void AktuellenListeneintraglschen1Click();
    void bnOKMetroClick();
    void bnESCMetroClick();
    void RestoreLUSettings(const QString &Section);
    void SaveLUSettings(const QString &Section);

protected:
    void showEvent(QShowEvent *e) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    bool m_activated = false;
};

// Shows the dialog with Caption, Prompt and Value; true and the edited Value after OK.
bool InputText(const QString &Caption, const QString &Prompt, QString &Value, bool ShowDirButton);
// True when the history switch is on and both of its texts are set.
bool twInputHistoryInUse();
