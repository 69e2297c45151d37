#pragma once
// The window "Datensatz anonymisieren...": every filled field of the current address with its
// mark; OK puts "XXX" into the marked fields.
#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class Tfrm_Main;
struct TAdresse;

class TF_Anonym : public QDialog {
    Q_OBJECT
public:
    TF_Anonym(const TAdresse *Adr, QWidget *Owner = nullptr);
    ~TF_Anonym() override;

    QTableWidget *sgAdr = nullptr;
    QLineEdit *edText = nullptr;
    QPlainTextEdit *MText = nullptr;
    QListWidget *lbFiles = nullptr;
    QMenu *popListen = nullptr;
    QAction *mnuOpen = nullptr, *mnuOpenWidth = nullptr, *mnuDeleteFile = nullptr;
    QLabel *Label1 = nullptr;
    QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

    // The field names of the marked rows.
    QStringList MarkedFields() const;
    // The field name of a row (each row keeps its own, whatever its caption says).
    QString RowField(int Row) const;
    void ToggleMark(int Row);
    void sgAdrSelectCell(int Row);
    // The file of the selected item of lbFiles (empty when none is selected).
    QString SelectedFile() const;
    void mnuOpenClick();
    void mnuDeleteFileClick();

private:
    const TAdresse *adx;
};

void AnonymiseCurrentAdr();
void InstallAnonymCommands(Tfrm_Main *Form);
