#pragma once
// The word-processor entry "Textverarbeitung auswählen oder bearbeiten...": which word processor,
// its program file and its template folder, as the options dialog keeps them in one entry
// "name;program;folder". It also copies the sample letters beside the program into the template
// folder of an office suite that reads OpenDocument templates. The dialog writes no settings.
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The word processors offered, Word versions first.
QStringList WordProcessorChoices();

class TF_SelectWordProcessor : public QDialog {
    Q_OBJECT
public:
    explicit TF_SelectWordProcessor(QWidget *owner);
    ~TF_SelectWordProcessor() override;

    // Presets the dialog from an entry: the word processor named by its first field (none when no
    // item has that name), the program and the template folder.
    void SetEntry(const QString &Entry);
    // The entry the dialog describes: name + ";" + program + ";" + template folder.
    QString Entry() const;

    void bnFindWordProgClick();
    void bnSelectFolderClick();
    void bnCopyTemplateClick();

    QComboBox *cbWordVersion;
    QLineEdit *edEditorExename, *txtTemplatePath;
    QLabel *lbExeHint;
    QPushButton *bnFindWordProg, *bnSelectFolder, *bnSearchOnDisk, *bnCopyTemplate, *bnOK, *bnCanel, *bnHelp;
};
