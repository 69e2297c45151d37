#pragma once
// What the import and export dialogs need from the window side, and the safe writing of the
// files they make.
//
// The main window installs the hooks at start; tests install their own answers. Every file the
// exchange commands write goes through WriteExchangeFile: the old file stays intact until the new
// one is complete.
#include "exchange_text.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QCheckBox;
class QDialog;
class QPlainTextEdit;
class QPushButton;
class QWidget;
struct TSaveDialogRequest;

// The exchange dialogs' pickers: the choices, dialogs and progress they ask of the window side.
struct TExchangeHooks {
    // The categories the main window offers (its view box items). Empty: none.
    std::function<QStringList()> CategoryChoices;
    // The list editor on the category list; the list comes back edited. Empty: unchanged.
    std::function<void(QWidget *Owner, QStringList &Items)> EditCategories;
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
// the old file as it was and returns False.
bool WriteExchangeFile(const QString &FileName, const QByteArray &Bytes);
// The message of a failed write.
QString ExchangeWriteErrorText(const QString &FileName, const QString &Reason);

// Controls of the exchange dialogs, named by their component names: a button that is never the
// default by accident, a read-only explanation box, a check box.
QPushButton *ExchangeButton(const char *Name, const QString &Text, QWidget *Parent);
QPlainTextEdit *ExchangeMemo(const char *Name, const QString &Text, QWidget *Parent);
QCheckBox *ExchangeCheck(const char *Name, const QString &Text, QWidget *Parent);
