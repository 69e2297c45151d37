#pragma once
// The symbol bar: the row of small buttons on the hidden panel pnFuncOld, laid out from
// "Buttons.dat" (one control name per line, left to right), the dialog "Symbolleisten..." that
// chooses its buttons, their order and size, and the small arrow buttons that pop up a menu.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QListWidget;
class QPushButton;
class QToolButton;
class Tfrm_Main;

QString ButtonsFileName();
QStringList DefaultButtonList();
// The caption of a row control ("Speichern", "Trennbalken1", ...); bnWordX follows the word
// processor chosen in the options.
QString GetToolButtonCaption(const QString &Name);
// Converts the names of older versions ("Bevel1" -> "Bev1", "bnSave" -> "bnSaveX"); true when
// anything changed.
bool ConvertOldButtonNames(QStringList &Lines);
// Writes the list through a work file; false with a German message shown when it fails.
bool SaveButtonList(const QStringList &Lines);

// Lays the row out from "Buttons.dat" (writing the default list when the file is missing).
// Only controls of the row itself take part; other names are skipped.
void ReorderButtons(Tfrm_Main *Form);

class Tf_SymbolBar : public QDialog {
    Q_OBJECT
public:
    explicit Tf_SymbolBar(QWidget *parent = nullptr);
    ~Tf_SymbolBar() override;
    QListWidget *clbButtons;
    QToolButton *sbUp;
    QToolButton *sbDown;
    QCheckBox *cbBigButtons;
    QCheckBox *cbShowFiles;
    QPushButton *bnOk;
    QPushButton *BitBtn2;
    QPushButton *bnHelp;
    void sbUpClick();
    void sbDownClick();
    // Saves the checked entries and the favourites-bar choice; false when the list could not be
    // written (the dialog then stays open).
    bool bnOkClick();
    QStringList CheckedEntries() const;
};

// The command "Symbolleisten...". Tests answer the dialog through SymbolBarDialogHook.
void SetSymbolBarSize();
using TSymbolBarDialogFn = std::function<int(Tf_SymbolBar &Dialog)>;
TSymbolBarDialogFn &SymbolBarDialogHook();

void InstallSymbolBarCommands();
void UninstallSymbolBarCommands();
