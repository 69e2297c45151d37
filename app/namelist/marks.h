#pragma once
// Marks of the addresses: the user marks and unmarks the current address, all shown addresses,
// inverts them, marks a range of rows or the address linked to the current one; the marked
// addresses can be shown alone, their number stands in status panel 1 (" ma"), and the set of
// marks is saved to and restored from a marks file ".MAK" (one ID per line). Marks live only in
// memory.
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QSpinBox;
class QPushButton;
class Tfrm_Main;

class TF_SelectDlg : public QDialog {
    Q_OBJECT
public:
    explicit TF_SelectDlg(QWidget *Owner = nullptr);
    ~TF_SelectDlg() override;
    QSpinBox *seStart = nullptr, *seStop = nullptr;
    QPushButton *bnOK = nullptr, *bnCancel = nullptr;
    // Runs the dialog; tests answer through ExecHook.
    static int Run(TF_SelectDlg *Dialog);
    static std::function<int(TF_SelectDlg *)> &ExecHook();
};

void MarkCurrentAdr(bool Marked);
// True for the sender "AlleMarkieren1", false for every other sender.
void MarkAllAdrs(QObject *Sender);
void InvertMarks();
void MarkLinkedAdrs(QObject *Sender);
void ShowSelectDialog();
// Marks the records shown in rows Start to Stop (counted from 1 in the order shown).
void MarkRowRange(int Start, int Stop);
void UpdateMarkedCount();
void ShowMarkedAdrs(QObject *Sender);

// The lines of a marks file: the IDs of the marked live records of the whole file, in file order.
QStringList MarkFileLines();
// Marks the first live record of each ID of the lines (trimmed; blank lines skipped), through a
// map from ID to record. Stops at the first line that is no number and returns its line number
// (1-based), 0 when all lines were read; marks set before stay.
int ApplyMarkFileLines(const QStringList &Lines);
void SaveMarkFile();
void LoadMarkFile();

void InstallMarkCommands(Tfrm_Main *Form);
