#pragma once
// The question before a changed file is closed or the program ends: "&Speichern" (1),
// "&Verwerfen" (2), "&Bearbeitung fortführen" (4). Escape and the window's close box keep
// editing (4): a question closed without an answer must never throw changes away.
#include <QDialog>

class QLabel;
class QToolButton;

class Tf_Rueckfrage : public QDialog {
    Q_OBJECT
public:
    explicit Tf_Rueckfrage(QWidget *Owner = nullptr);
    ~Tf_Rueckfrage() override;

    QLabel *Label1;
    QLabel *lbInfo;
    QLabel *Label3;
    QToolButton *bnSave;
    QToolButton *SpeedButton2;
    QToolButton *SpeedButton3;

    void reject() override;
};

// Shows the question modally over the main window with Caption and Text; returns 1, 2 or 4.
int AskSaveChangesWithDialog(const QString &Caption, const QString &Text);
// Installs the dialog as the file session's close question (program start).
void InstallCloseQuestion();
