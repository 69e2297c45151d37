#pragma once
// The options dialog "Optionen...": one page per group of program-wide settings. Every control
// that edits a settings key is bound to its row of the key table (options.h), so opening the
// dialog and its OK command are one loop over the bindings; the few keys that need more than a
// copy (start file, word processors, print fields, data folder) have small pure functions below.
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QTimer;
class TIniFile;

// ---------------------------------------------------------------- pure steps
// "Start"/"Loadfile" read as the start choice: 0 no file ("Nofile##"), 1 the last file
// ("#LastFile#"), 2 a given file ("##" + path; the path is the third "#"-field).
struct TStartFileChoice {
    int Choice = 1;
    QString FileName;
};
TStartFileChoice StartFileChoiceOf(const QString &LoadFile);
QString StartFileKeyOf(int Choice, const QString &FileName);

// The version number written as "QLM20"/"Word Version" for a word-processor name ("8.0" for
// "8.0 / Office 97", ...); empty when the name names no known version.
QString WordVersionOf(const QString &WordProcessorName);

// The rows of the word-processor grid: the values of the list; with an empty list and a stored
// name, one row built from name, program and template folder.
QStringList WordProcessorRows(const QStringList &ListLines, const QString &Name, const QString &Program,
                              const QString &TemplatePath);
// The list lines the grid's rows give back: "1=" + first non-empty row, "2=" + ...
QStringList WordProcessorLinesOf(const QStringList &Rows);
// Writes SettingsLists.WordProcessorList into the section "Textverarbeitungen" (only when it
// differs) and its first entry as the active word processor (name, program, template folder).
void WriteWordProcessorSettings(TIniFile &Ini);

// The items of the extra-field list for the calendar: "Feld" + n, with " (" + caption + ")" when
// the caption differs from "Feld" + n.
QStringList ExtraFieldItems(const QString &Captions);

// The help topic of an options page ("" for a page without one).
QString OptionsPageHelpTopic(const QString &Page);

// Colour dialog of the two colour buttons; tests replace it. In: the start colour (0x00BBGGRR);
// out: the chosen one. False when the user cancelled. Empty: QColorDialog.
using TColorDialogFn = std::function<bool(int &Color)>;
TColorDialogFn &OptionsColorDialogHook();

// ---------------------------------------------------------------- the dialog
class Tfrm_Options : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_Options(QWidget *parent = nullptr);
    ~Tfrm_Options() override;

    // The stored word processor as read when the dialog opened.
    QString edEditorExename;
    QString txtTemplatePath;
    QString wpName;

    QListWidget *lbRegister = nullptr;
    QStackedWidget *nbOptionen = nullptr;
    QPushButton *bnOK = nullptr;
    QPushButton *bnCancel = nullptr;
    QPushButton *bnHelp = nullptr;
    QTableWidget *sgWordP = nullptr;
    QListWidget *clbFields = nullptr;
    QComboBox *cbScale1 = nullptr;
    QLabel *lbMonInfo = nullptr;

    // The pages offered, in the list's order.
    QStringList PageNames() const;
    void ShowPage(const QString &Page);
    QString CurrentPage() const;

    void bnOKClick();
    void bnColorClick();
    void Button1Click();
    void bnNewTVClick();
    void bnEditTVClick();
    void bnRemoveTVClick();
    void bnHelpClick();
    void bnSetStdDataDirClick();
    void bnSetStdBackupClick();

    void done(int r) override;

private:
    void BuildPages();
    void LoadControls(const TIniFile &Ini);
    void LoadWordProcessors();
    void LoadPrintFields();
    void SaveWordProcessors(TIniFile &Ini);
    void SetColor(const QString &Panel, int Color);
    int ColorOf(const QString &Panel) const;
    // What the dialog shows for each stored setting, as text (a control's value, the start
    // file, the print fields, the word processors, the monitor scale, the page).
    QHash<QString, QString> ShownValues() const;
    bool ChooseColor(int &Color);
    void FindFile(QLineEdit *Target, const QString &Filter, const QString &InitialDir);

    // The values shown when the dialog opened: OK writes only what the user changed, so a
    // dialog closed without changes leaves the settings file as it was.
    QHash<QString, QString> m_opened;
};

// The command "Optionen...": the dialog shown modally, then the read-only state and the detail
// view refreshed. Tests answer the dialog through OptionsDialogHook.
void ShowOptionsDialog();
using TOptionsDialogFn = std::function<void(Tfrm_Options &Dialog)>;
TOptionsDialogFn &OptionsDialogHook();

// Registers the command of the options dialog with the main window.
void InstallOptionsDialog();
