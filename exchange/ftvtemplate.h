#pragma once
// The letter window "Vorlage für neues Dokument wählen...": the user picks a word-processor
// template from the data folder's "Vorlagen", a subject and a reference line; OK fills a copy of
// the template with the current row's address and starts the word processor on it.
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTimer;

class TF_TVTemplate : public QDialog {
    Q_OBJECT
public:
    // TemplateFolder: the template folder of the chosen word processor.
    explicit TF_TVTemplate(QWidget *owner, const QString &TemplateFolder);
    ~TF_TVTemplate() override;

    QString TemplateFolder;
    QString SelPath; // the data folder's "Vorlagen" with a trailing "/"
    QString SelTyp;

    void FillTemplateList();
    // Fills the selected template and starts the word processor; the dialog closes in any case.
    void bnOkClick();
    void bnNewReportClick(const QString &ChosenFile);
    void bnEditReportClick();
    void bnDelReportClick();
    // Replaces the date placeholders of the subject or reference field (Timer1).
    void Timer1Timer();

    QListWidget *lbReports;
    QLabel *lbTemplatePath, *Label1;
    QPushButton *bnNewReport, *bnEditReport, *bnDelReport, *bnEditBetreff, *bnEditBezug, *bnOk, *bnESC;
    QComboBox *edBetreff, *edBezug;
    QTimer *Timer1;

protected:
    void showEvent(QShowEvent *E) override;

private:
    void EditList(QComboBox *Box, const QString &Caption, const QString &Section);
};

// Starts the word processor Program on the filled copy Path ("/t" + path for a Word program);
// without a program the desktop opens the copy. Shows a German message when that fails.
void StartWordProcessor(const QString &Program, const QString &Path);

// The sample letters that lie beside the program.
inline const QStringList SampleLetterNames = {QStringLiteral("Privatbrief.ott"), QStringLiteral("Privatbrief_2.ott")};
// Puts the sample letters into the data folder's "Vorlagen" where they are missing, so a new user
// can write a letter at once and a deleted sample comes back at the next start; a sample the user
// changed there is kept.
void RestoreSampleLetters();
