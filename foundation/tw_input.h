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

// What a caller may choose for one text-input dialog; the defaults are the usual German dialog
// without a history.
struct TtwInputSettings {
    bool UseHistory = false;                 // load/save the drop-down list
    QString HistorySection;                  // settings section of the list
    QString HistoryName;                     // must also be non-empty for the history to be used
    QString Language = QStringLiteral("DE"); // "DE" or "EN"
    QString StartFolder;                     // start folder of the file picker
    QString StyleName;                       // visual style of the form

    // True when the history switch is on and both of its texts are set.
    bool HistoryInUse() const
    {
        return UseHistory && !HistorySection.isEmpty() && !HistoryName.isEmpty();
    }
};

class TtwInput : public QDialog {
    Q_OBJECT
public:
    explicit TtwInput(QWidget *owner = nullptr, const TtwInputSettings &Choices = {});

    const TtwInputSettings Settings;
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
bool InputText(const QString &Caption, const QString &Prompt, QString &Value, bool ShowDirButton,
               const TtwInputSettings &Settings = {});
