#pragma once
// The field value lists in the address window: loading them into the drop-down fields, writing
// them into the open file, the window's command that edits the focused field's list, and the
// presets dialog Tf_FldCont (edit, export, import, move into or out of the address file).
#include "tw_settings.h"

#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

// Fills the 21 lists of the address window: from the settings-form file IniFile, or (FromAdrFile)
// from the open file's item "Feldlistenvorgaben", which also rewrites the working copy.
void LoadFieldLists(const QString &IniFile, bool FromAdrFile);
// Rebuilds the item "Feldlistenvorgaben" from the address window's lists.
void SaveFieldLists();
// Whether the open file holds the presets (its "Feldlistenvorgaben" value is not empty).
bool FieldListsInAdrFile();
// The address window's command "Feldliste verwalten" for its last focused value-list field.
void EditFieldList();

// The file dialog of the ".flds" export and import is Seams.FldsFileDialog (tw_settings.h);
// the application leaves it empty (the platform's file dialog), tests install their own.

class Tf_FldCont : public QDialog {
    Q_OBJECT
public:
    explicit Tf_FldCont(QWidget *Owner = nullptr);
    ~Tf_FldCont() override;

    QListWidget *lbFields = nullptr;
    QComboBox *cbIniType = nullptr;
    QPushButton *bnEdit = nullptr;
    QPushButton *bnImportFields = nullptr;
    QPushButton *bnExportFields = nullptr;
    QPushButton *bnSaveInAdrList = nullptr;
    QPushButton *bnRemoveFromAdrList = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *bnClose = nullptr;
    QLabel *lbSavePlaceInfo = nullptr;

    // The settings-form file the dialog's commands work on.
    QString WorkingFile() const;

    void bnEditClick();
    void bnExportFieldsClick();
    void bnImportFieldsClick();
    void bnSaveInAdrListClick();
    void bnRemoveFromAdrListClick();
    void BitBtn2Click();

private:
    // The refresh after the working file's lists were changed (edit, import).
    void workingFileChanged();
};

// The main window's command "Vorgaben Feldlisteninhalte...".
void ShowFieldListPresets();
