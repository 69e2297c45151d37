#pragma once
// The compose window "Neue e-Mail erstellen (Mailto)": recipients in To, Cc and Bcc (picked
// from the address file or typed), subject, text, attachments and mail templates filled from the
// current address. Sending builds one "mailto:" link and hands it to the desktop, the configured
// mail program or the secure-mail program. Modal result 1: handed over; 2: cancelled.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPlainTextEdit;
class QToolButton;

class Tf_NewMail : public QDialog {
    Q_OBJECT
public:
    explicit Tf_NewMail(QWidget *owner = nullptr);
    ~Tf_NewMail() override;

    QString UseMail;     // the address to preselect in edTo; set before showing
    QString LastContent; // name of the template last applied or saved

    // Fills the placeholders of S and of the subject field from the recipient's address.
    void FormatThisStr(QString &S);
    // The template list from the data folder, reselecting LastContent.
    void FillTemplateList();
    // Applies the template of Listbox1's entry Index.
    void ApplyTemplate(int Index);
    void bnSendClick();
    // The template commands of popVorlage.
    void NewTemplate();
    void EditTemplate();
    void DeleteTemplate();
    // Opens the recipient picker with the three fields and takes its lists back on OK.
    void PickRecipients();
    // Adds attachment paths (the file dialog's choice).
    void AddAttachments(const QStringList &Paths);

    QFrame *pnFuncMail;
    QToolButton *bnSend, *bnCancelSend, *bnAttach2, *bnHelp, *sbVorlage, *sbTo, *sbCc, *sbbcc;
    QFrame *Sep1, *Sep2, *Sep3;
    QComboBox *Listbox1, *edTo;
    QLineEdit *edCC, *edbcc, *edSubject;
    QPlainTextEdit *mNote;
    QLabel *lbAtt;
    QListWidget *lbAttach;
    QCheckBox *cb_MAPI_Dialog, *cbStartMailProg;
    QMenu *popVorlage, *PopAtt;
    QAction *Neuerstellen1, *Bearbeiten1, *Lschen1, *Dateientfernen1;

protected:
    void changeEvent(QEvent *E) override;
    void showEvent(QShowEvent *E) override;
    void keyPressEvent(QKeyEvent *E) override;

public:
    void done(int r) override;

private:
    void Activate();
    void LayoutAttachments();
    bool m_toFilled = false;
};
