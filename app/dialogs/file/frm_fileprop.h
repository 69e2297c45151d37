#pragma once
// The dialog "Eigenschaften der Datei": the password of the open file, the names of the sixteen
// extra fields, the start view and the three per-address tables. The password changes at once;
// field names and start view on OK; the caller (EditFileProperties) takes the table definitions
// from slTableEdit after OK.
#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

// A field name the file can hold: no "#" (it separates the names) and no control characters.
bool IsValidFieldCaption(const QString &Name);
// The start view text for the choices of the "Ladevorgang" page; Current is kept when none of the
// three choices is selected.
QString BuildStartViewSetting(const QString &Current, bool UseLastKat, const QString &CurrentCategory, bool StartKat,
                              const QString &Kat, bool StartFilter, const QString &Filter, bool LastAddress);

class Tf_fileprop : public QDialog {
    Q_OBJECT
public:
    explicit Tf_fileprop(QWidget *owner = nullptr);
    ~Tf_fileprop() override;

    QTabWidget *PageControl1;
    QWidget *TabSheet1, *TabSheet2, *Ladevorgang, *Tabellen;
    QCheckBox *cbPassWord;
    QPushButton *sbPassword;
    QListWidget *ListBox1;
    QPushButton *bnEdit;
    QRadioButton *rbUselastKat, *rbStartKat, *rbStartFilter;
    QComboBox *cboKat, *cboFilter;
    QCheckBox *cbLastAdress;
    QComboBox *cbTables;
    QLineEdit *edTableName;
    QPlainTextEdit *mFields;
    QListWidget *lbTableFields;
    QPushButton *bnAddTableCol, *bnRenameTableCol;
    QLabel *lbFileName;
    QPushButton *bnOk, *BitBtn2, *bnHelp;

    // The dialog's working copy of the table definitions (three lines).
    QStringList slTableEdit;

    // The sixteen field names as the list holds them.
    QStringList FieldNames() const;

    void cbPassWordClick();
    void sbPasswordClick();
    void bnEditClick();
    void rbStartKatClick();
    void rbStartFilterClick();
    void SetDataForTable(const QString &TableName);
    void cbTablesChange();
    void edTableNameChange();
    void mFieldsChange();
    void bnAddTableColClick();
    void bnRenameTableColClick();
    void bnOkClick();

private:
    int tableIndex() const;
    void setFieldName(int Row, const QString &Name);
    bool m_loadingTable = false;
};

// Installs the dialog as the file session's properties dialog and registers the command
// "Feldnamen, Ladevorgang && Passwort...".
void InstallFilePropertiesDialog();
