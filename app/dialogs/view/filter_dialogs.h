#pragma once
// The two dialogs of the selection filters: the definition dialog Tf_Abfrage builds one
// definition from three condition rows; the selection dialog Tf_Auswahl lists the open file's
// saved definitions, creates, edits and deletes them (with the server's list lock in network
// mode) and lets the user choose one to apply.
#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QWidget;

class Tf_Abfrage : public QDialog {
    Q_OBJECT
public:
    explicit Tf_Abfrage(QWidget *Owner = nullptr);
    ~Tf_Abfrage() override;

    // The definition the dialog leaves: set only when it is accepted with a description.
    QString FilterDefinitionResult;

    QLineEdit *txtDescribe = nullptr;
    QComboBox *cboFeld[3] = {};
    QComboBox *cboVgl[3] = {};
    QComboBox *txtVglMit[3] = {}; // editable
    QRadioButton *Und1 = nullptr, *Oder1 = nullptr, *Und2 = nullptr, *Oder2 = nullptr;
    QPushButton *bnOK = nullptr, *bnEsc = nullptr, *bnHelp = nullptr, *bnClear = nullptr;

    // Fills the controls from a definition (parts it lacks are empty).
    void LoadDefinition(const QString &Definition);
    // The field list's entries: the field names without the time stamps and linked files, then
    // the four pseudo-fields.
    static QStringList FieldChoices();
    static QStringList Comparisons();

    void bnOKClick();
    void bnClearClick();
    void cboFeldChange(int Row);

protected:
    void showEvent(QShowEvent *e) override;
};

class Tf_Auswahl : public QDialog {
    Q_OBJECT
public:
    explicit Tf_Auswahl(QWidget *Owner = nullptr);
    ~Tf_Auswahl() override;

    QLineEdit *edFilter = nullptr;
    QPushButton *bnClear = nullptr;
    QListWidget *List1 = nullptr;   // the definitions, sorted by description; each row shows it
    QListWidget *lbFilter = nullptr; // the matches of the search text, shown in place of List1
    QPushButton *bnNew = nullptr, *bnEdit = nullptr, *bnDel = nullptr;
    QComboBox *cbAuswahl = nullptr;
    QPushButton *bnOK = nullptr, *bnESC = nullptr, *bnHelp = nullptr;

    // The definition of the selected entry of List1 (empty when none is selected).
    QString SelectedDefinition() const;
    // Puts the definitions into List1, keeping the selected description where it can.
    void SetDefinitions(const QStringList &Definitions);

    void edFilterChange();
    void lbFilterClick();
    void bnNewClick();
    void bnEditClick();
    void bnDelClick();

    // Runs the definition dialog (tests answer it without a window).
    static std::function<int(Tf_Abfrage *Dialog)> &ExecDefinitionDialog();

protected:
    void showEvent(QShowEvent *e) override;
    void done(int r) override;

private:
    void addSorted(const QString &Definition);
    void listChanged();
    bool lockList();
    void releaseList();
    void changeList(const std::function<void()> &Change);
    bool m_closed = false;
};

