#pragma once
// What the import and export dialogs need from the window side, and the safe writing of the
// files they make.
//
// The main window installs the hooks at start; tests install their own answers. Every file the
// exchange commands write goes through WriteExchangeFile: the old file stays intact until the new
// one is complete.
#include "exchange_text.h"

#include <QByteArray>
#include <QDialog>
#include <QGridLayout>
#include <QList>
#include <QStackedWidget>
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <type_traits>
#include <utility>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class QWidget;
struct TSaveDialogRequest;

// The exchange dialogs' pickers: the choices, dialogs and progress they ask of the window side.
struct TExchangeHooks {
    // The categories the main window offers (its view box items). Empty: none.
    std::function<QStringList()> CategoryChoices;
    // The list editor on the category list; the list comes back edited. A rename in it renames
    // the category in the addresses of the open file, as the category list's own management
    // does, and Chosen (a category chosen before) follows it. Empty: unchanged.
    std::function<void(QWidget *Owner, QStringList &Items, QString &Chosen)> EditCategories;
    // The open and save dialogs of the exchange dialogs; False when cancelled. Empty: the
    // platform's file dialogs.
    std::function<bool(TSaveDialogRequest &Request)> OpenDialog;
    std::function<bool(TSaveDialogRequest &Request)> SaveDialog;
    // Runs a modal dialog and returns its result. Empty: exec().
    std::function<int(QDialog *Dialog)> ExecDialog;
    // The list editor on a list kept in the settings file's Section (caption, list in and out);
    // True on OK. Empty: the list stays as it is.
    std::function<bool(QWidget *Owner, const QString &Caption, const QString &Section, QStringList &Items)> EditTextList;
    // The folder chooser (caption, start folder); an empty result means cancelled. Empty: the
    // platform's folder dialog, in which new folders may be made.
    std::function<QString(const QString &Caption, const QString &StartFolder)> ChooseFolder;
    // The progress of a long import or export (label, done, total); False cancels it. Empty: a
    // progress window with "Abbrechen" that appears when the work takes longer than a moment.
    std::function<bool(const QString &Label, qint64 Done, qint64 Total)> Progress;
};
TExchangeHooks &ExchangeHooks();

bool ExchangeOpenDialog(TSaveDialogRequest &Request);
bool ExchangeSaveDialog(TSaveDialogRequest &Request);
int ExecExchangeDialog(QDialog *Dialog);
QString ExchangeChooseFolder(const QString &Caption, const QString &StartFolder);
bool ExchangeInputQuery(const QString &Caption, const QString &Prompt, QString &Value);
// Whether FileName names the address file that is open now (through any link or relative path).
bool IsOpenAddressFile(const QString &FileName);
// The address of the current row of the name list; nullptr without shown addresses or row.
struct TAdresse *CurrentRowAddress();

// The progress of one long import or export, shown over Owner; call it with how far the work
// is. False once the user cancelled.
class TExchangeProgress {
public:
    TExchangeProgress(QWidget *Owner, const QString &Label);
    ~TExchangeProgress();
    bool operator()(qint64 Done, qint64 Total);

private:
    QWidget *m_owner;
    QString m_label;
    class QProgressDialog *m_dialog = nullptr;
};

// Writes Bytes as the whole new content of FileName through a temporary file that replaces it
// only when complete. On failure shows a German message naming the file and the reason, leaves
// the old file as it was and returns False. A new file in place whose folder the system did not
// confirm on the disk returns True after a message that says so.
bool WriteExchangeFile(const QString &FileName, const QByteArray &Bytes);
// The same for a writer that puts the content into the work file in parts.
bool WriteExchangeFileWith(const QString &FileName, const std::function<bool(QIODevice &)> &Write);
// The end message of an export of Count addresses into File.
QString ExportDoneText(int Count, const QString &File);
// The message of a failed write; Unchanged when the file of that name (if any) is as it was.
QString ExchangeWriteErrorText(const QString &FileName, const QString &Reason, bool Unchanged = true);

// Controls of the exchange dialogs, named by their component names: a button that is never the
// default by accident, a read-only explanation box, a check box.
QPushButton *ExchangeButton(const char *Name, const QString &Text, QWidget *Parent);
QPlainTextEdit *ExchangeMemo(const char *Name, const QString &Text, QWidget *Parent);
QCheckBox *ExchangeCheck(const char *Name, const QString &Text, QWidget *Parent);
// A row of Widgets from the left; the rest of the row stays empty.
QHBoxLayout *ExchangeRow(std::initializer_list<QWidget *> Widgets);

// The frame the import and export wizards share: the bold step caption "lbSteps" above the
// pages "nb1", and below them the row "Hilfe" | "<<   Zurück", "Weiter   >>" (the default
// button), "Abbrechen". "Abbrechen" closes the wizard, "Hilfe" opens the wizard's help topic,
// the two others go a step back or on. The wizard keeps its place and size in the settings file.
class TExchangeWizard : public QDialog {
    Q_OBJECT
public:
    ~TExchangeWizard() override;

    QLabel *lbSteps = nullptr;
    QStackedWidget *nb1 = nullptr;
    QPushButton *bnWeiter = nullptr;
    QPushButton *bnBack = nullptr;
    QPushButton *bnAbbruch = nullptr;
    QPushButton *bnHelp = nullptr;
    // The separator of the fields of a line: "Tabulatoren", "Semikola" (chosen at first) or "Kommata".
    QRadioButton *optTabulatoren = nullptr;
    QRadioButton *optSemikolons = nullptr;
    QRadioButton *optKommas = nullptr;

    int Step() const { return m_step; }

protected:
    // The steps on ("Weiter") and back ("Zurück").
    virtual void bnWeiterClick() = 0;
    virtual void bnBackClick() = 0;
    // Name: the object name; PosKey: the settings section of the place and size.
    TExchangeWizard(QWidget *Owner, const QString &Name, const QString &Title, const QString &PosKey);
    // The next page (its component name), added to nb1, and its layout; MemoName: the page
    // starts with that read-only explanation (Memo), across the top row of a grid.
    template <class Layout>
    std::pair<QWidget *, Layout *> AddWizardPage(const QString &PageName, const char *MemoName = nullptr,
                                                 const QString &Memo = QString())
    {
        auto *page = new QWidget(nb1);
        page->setObjectName(PageName);
        nb1->addWidget(page);
        auto *layout = new Layout(page);
        if (MemoName) {
            if constexpr (std::is_same_v<Layout, QGridLayout>)
                layout->addWidget(ExchangeMemo(MemoName, Memo, page), 0, 0, 1, 3);
            else
                layout->addWidget(ExchangeMemo(MemoName, Memo, page));
        }
        return {page, layout};
    }
    // Adds the button row below the pages; called once the pages are built, so that the buttons
    // follow them in the tab order.
    void AddWizardButtons(const QString &HelpTopic);
    // Makes the three separator buttons on Page with their texts, the comma first when CommaFirst
    // (else the tabulator); the buttons in the order made, for the caller's layout.
    QList<QRadioButton *> MakeSeparatorButtons(QWidget *Page, const QString &Tabs, const QString &Semicolons,
                                               const QString &Commas, bool CommaFirst);
    // The chosen separator: ',' '\t' or ';'.
    QChar ChosenSeparator() const;
    // Scales the wizard and restores its place; Width x Height the first time.
    void RestoreWizardPos(int Width, int Height);
    // The save dialog for one of the wizard's own files (Filter), opened in the folder kept under
    // "Optionen"/PathKey (DefaultDir when none is kept): the chosen path with the extension Ext,
    // empty when cancelled. A file that may not be replaced, or one the user keeps, shows the
    // dialog again (MayWriteExportFile). The caller keeps the folder once the file is written.
    static QString ChooseOwnFileToSave(const QString &Filter, const QString &Ext, const QString &PathKey,
                                       const QString &DefaultDir);
    // The open dialog for one of them: the chosen file, empty when cancelled.
    static QString ChooseOwnFileToOpen(const QString &Filter, const QString &PathKey, const QString &DefaultDir);

    int m_step = 0;

private:
    QVBoxLayout *m_layout = nullptr;
    QString m_posKey;
};
