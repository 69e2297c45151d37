#pragma once
// Customer numbering of the whole file (TF_AddCounter, "Kundennummern hinzufügen...") and the
// start-up wiring of the address window's aids: its commands, the value-list presets command and
// the loading of the value lists when a file is opened or the server changes them.
#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

class TF_AddCounter : public QDialog {
    Q_OBJECT
public:
    explicit TF_AddCounter(QWidget *Owner = nullptr);
    ~TF_AddCounter() override;
    QSpinBox *seStart = nullptr;
    QComboBox *cbField = nullptr;
    QSpinBox *seFill = nullptr;
    QPushButton *bnOK = nullptr, *bnCancel = nullptr, *bnHelp = nullptr;
};

// The command: numbers every live address of the open file (single-user mode only).
void AddCustomerNumbers();

// Registers the commands of the address window's aids and of the two main-window commands, and
// keeps the window's value lists in step with the open file. Runs once at program start.
void InstallEditorAids();
