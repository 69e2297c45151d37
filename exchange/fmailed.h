#pragma once
// The template editor "Mailvorlagen-Editor": name, subject and text of one mail template, and a
// field list whose "Feld einfügen" puts "<" + field name + ">" into the text at the caret.
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

class Tf_MailEdit : public QDialog {
    Q_OBJECT
public:
    explicit Tf_MailEdit(QWidget *owner = nullptr);
    ~Tf_MailEdit() override;

    QLineEdit *edVorlage, *edSubject;
    QPlainTextEdit *mNote;
    QComboBox *cbSheme;
    QToolButton *sbInsertField;
    QPushButton *bnOK, *bnCancel, *bnHelp;
};
