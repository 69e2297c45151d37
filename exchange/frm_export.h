#pragma once
// The three-step export wizard: target file and separator, the fields with their column names
// and order, then the start. Schemas (".epf") keep a field selection with its options.
#include "exchange_support.h"
#include "export_csv.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTableWidget;

// The first page's word on what is exported: the shown addresses, how many, and of how many in
// the file (deleted ones not counted).
QString ExportScopeText(int Shown, int Total);

// The target the wizard proposes from the stored one: the table export shares it, so a name of
// another format ("Telefonliste.htm") gets the extension of delimited text (".txt"); ".csv",
// ".tsv" and ".tab" stay. Empty: "Export.txt" in the data folder.
QString ProposedCsvExportName(const QString &Stored);
// The file the wizard writes for the typed name: without a folder in the data folder, without
// an extension with ".txt", as an absolute path.
QString CsvExportTarget(const QString &Typed);

class TF_Export : public TExchangeWizard {
    Q_OBJECT
public:
    explicit TF_Export(QWidget *Owner = nullptr);

    QLineEdit *txtDateiName = nullptr;
    QPushButton *bnLW = nullptr;
    QPushButton *bnSearch = nullptr;
    QMenu *popEPF = nullptr;
    QLabel *lbSchemeName = nullptr;
    QLabel *lbExportCount = nullptr;
    QCheckBox *cbUseQuotes = nullptr;
    QCheckBox *cbAnsiToAscii = nullptr;
    QCheckBox *cbRemoveInvalidChars = nullptr;
    QComboBox *cbExpLineBreak = nullptr;
    QComboBox *cb1 = nullptr;
    QTableWidget *sgAssign = nullptr;
    QPushButton *bnAliasNames = nullptr;
    QCheckBox *cbNameFusion = nullptr;
    QPushButton *bnOk = nullptr;
    QPushButton *BitBtn1 = nullptr;

    void cb1Click();
    // A click into the grid: column 0 toggles the mark, column 2 asks for the export name.
    void sgAssignClick(int Row, int Column);
    void bnAliasNamesClick();
    // Runs the export; False when writing failed (the wizard then stays open).
    bool bnOkClick();
    void bnLWClick();
    void SetEPF(const QString &FileName);
    void SearchEPF();
    void bnSaveClick();
    // The grid rows in their shown order.
    QList<TExportRow> Rows() const;
    void SetRows(const QList<TExportRow> &Rows);

private:
    void bnWeiterClick() override;
    void bnBackClick() override;
    void showStep();
    void buildSchemaMenu();
};
