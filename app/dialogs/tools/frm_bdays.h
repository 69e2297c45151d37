#pragma once
// The birthday reminder window "Anstehende Geburtstage" and the command that fills and shows it.
// The user sets for each listed address how many days before its birthday it is shown again, and
// may pick one follow-up action (call, mail, letter, go to the address) that the main window's
// one-second timer carries out after the window has closed.
#include <QDialog>
#include <QString>
#include <QStringList>

class QHeaderView;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;

class Tf_BDays : public QDialog {
    Q_OBJECT
public:
    explicit Tf_BDays(QWidget *owner = nullptr);
    ~Tf_BDays() override;

    QHeaderView *hc1;
    QListWidget *lbBDays;
    QSpinBox *seNextRemind;
    QLabel *Label4, *Label5, *Panel2, *lbToday;
    QListWidget *lbAction;
    QPushButton *bnGo, *bnOK, *bnCancel, *bnHelp;

    // The action texts of the selected line, in list order.
    QStringList Actions() const;

    void lbBDaysClick();
    void seNextRemindChange();
    void bnOKClick();

private:
    bool m_filling = false;
};

// The action texts offered for a reminder line: "Keine", every filled phone, mobile and e-mail
// entry, "Brief schreiben", "Gehe zur Adresse".
QStringList BirthdayActions(const QString &Line);

// The reminder: Sender nullptr for the automatic run after the start file, else the menu item or
// button. Shows the window, or "Keine anstehenden Geburtstage!" when asked and nothing is due.
void CheckAllBirthdays(QObject *Sender);

// Registers the reminder commands.
void InstallBirthdayReminder();
