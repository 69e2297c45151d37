#pragma once
// The export-table dialog: format, target file and the columns of the RTF, spreadsheet and
// HTML tables; column sets are kept in ".sel" files.
#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TF_ExportTable : public QDialog {
    Q_OBJECT
public:
    explicit TF_ExportTable(QWidget *Owner = nullptr);
    ~TF_ExportTable() override;

    QLineEdit *edFile = nullptr;
    QPushButton *bnSearchFile = nullptr;
    QListWidget *lbFormat = nullptr;
    QCheckBox *cbHeader = nullptr;
    QListWidget *lbFields = nullptr;
    QPushButton *bnSaveSel = nullptr;
    QPushButton *bnOpenSel = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *bnHelp = nullptr;
    QLabel *Label2 = nullptr;

    // The extension of the selected format (".rtf", ".doc", ".xls", ".htm"); empty when none.
    QString FormatExtension() const;
    void lbFormatClick();
    void bnSearchFileClick();
    void SetAllChecked(bool Checked);
    void bnSaveSelClick();
    void bnOpenSelClick();
    // Fills lbFields with the ids, all checked.
    void SetFields(const QStringList &Ids);
    QStringList CheckedFields() const;
    // Selects a format by its entry text.
    void SelectFormat(const QString &Entry);
    // The file the export writes: the name of edFile ("Datendatei" when empty; without a folder
    // in the configuration folder) with the extension of the selected format.
    QString TargetFile() const;
    // OK: an existing target is replaced only when the user says so; "Nein" keeps the dialog open.
    void BitBtn1Click();

protected:
    void done(int r) override;
};

// The export-as command with the tag of its menu entry (10 spreadsheet, 20 HTML, 30 RTF).
void ExportTableCommand(int Tag);
// The phone book of the shown addresses for a home router.
void ExportPhoneBookXml();
// The per-address table of the shown tables page as tab-separated text.
void ExportAddressTable(int Page, const struct TAdresse *Adr);
