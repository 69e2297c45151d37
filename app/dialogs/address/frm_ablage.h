#pragma once
// The copy dialog "In Zwischenablage kopieren...": puts the current address, or every marked
// address of the shown list, on the clipboard as plain text laid out by a template of the user's
// own (a copy scheme, a ".Abl" file in the configuration folder).
//
// A template is free text with placeholders "<" + field name + ">" for the 45 fields from Name to
// Info. A line whose placeholders are all empty disappears; the rest of a line with an empty
// placeholder is trimmed. The result text is made by pure functions below, so the dialog only
// shows it.
#include "tw_codepage.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
struct TAdresse;

// ---------------------------------------------------------------- the template rules
// The 45 field names a placeholder may name, in the order they are filled in.
const QStringList &AblageFieldNames();
// The template used when no scheme is chosen or its file is gone.
QStringList DefaultAblageTemplate();
// Inside the template copy of one address: a line to be left out of the result.
inline const QString AblageDropMarker = QStringLiteral("@-");

// Replaces the field's placeholder in every non-empty line that holds it (case-sensitive). With an
// empty value the line is trimmed, and a line left empty becomes the drop marker.
void ApplyPlaceholder(QStringList &Lines, const QString &FieldName, const QString &Value);
// The template filled in for one address, drop markers removed; values other than Info give one
// line per line break of theirs.
QStringList AblageLinesOfAdr(const QStringList &Template, const TAdresse *Adr);
// The result text for the addresses one after the other: trailing blanks and line breaks removed,
// and of two equal last lines the second-to-last one deleted.
QString AblageResultText(const QStringList &Template, const QList<const TAdresse *> &Adrs);
// The addresses the preview uses: with AllMarked every marked address of the shown list in
// display order (a shown list of one address uses it even unmarked), else the current address;
// none when there is no current address.
QList<const TAdresse *> AblageAddresses(bool AllMarked);

// ---------------------------------------------------------------- scheme files
// The file names (with extension) of every file of Folder whose lower-cased name contains
// ".abl", sorted by name.
QStringList FillSchemeList(const QString &Folder);
// The file name of a scheme named by the user: made a valid file name (no folder parts) and given
// the extension ".Abl" in place of one the user typed. Empty for an empty answer.
QString SchemeFileNameFor(const QString &Answer);
// The scheme's name without extension (what the input dialog offers).
QString SchemeDisplayName(const QString &FileName);

// ---------------------------------------------------------------- the dialog
class Tf_Ablage : public QDialog {
    Q_OBJECT
public:
    explicit Tf_Ablage(QWidget *Owner = nullptr);
    ~Tf_Ablage() override;

    QLabel *lbShemaName = nullptr;
    QListWidget *lbSheme = nullptr;
    QLabel *lbField = nullptr;
    QComboBox *cbSheme = nullptr;
    QToolButton *sbInsertField = nullptr;
    QLabel *lbMuster = nullptr;
    QPlainTextEdit *mMuster = nullptr;
    QLabel *lbResult = nullptr;
    QPlainTextEdit *mResult = nullptr;
    QToolButton *sbPreview = nullptr;
    QCheckBox *cbSelected = nullptr;
    QPushButton *bnOK = nullptr;
    QPushButton *bnCancel = nullptr;
    QPushButton *bnHelp = nullptr;
    QToolButton *bnNew = nullptr;
    QToolButton *bnRename = nullptr;
    QToolButton *bnDelete = nullptr;
    QToolButton *sbSaveScheme = nullptr;
    QLabel *Panel1 = nullptr;

    // The schemes folder (ConfigDir).
    QString SchemeFolder;

    void lbShemeClick();
    void sbPreviewClick();
    void sbInsertFieldClick();
    void bnOKClick();
    void bnNewClick();
    void bnRenameClick();
    void bnDeleteClick();
    void sbSaveSchemeClick();
    // The listed file of the selected scheme; empty when none is selected.
    QString SelectedScheme() const;

    void done(int Result) override;

private:
    // Steps 1 to 4 of a new scheme; False when cancelled. KeepTemplate leaves the memos as they are.
    bool createScheme(bool KeepTemplate);
    void fillList(const QString &Select);
    QString schemePath(const QString &FileName) const;

    TTextEncoding m_encoding = TTextEncoding::UTF8();
};

// Creates the dialog over the main window, shows it modally and frees it.
void ShowAblageDialog();
// Registers the menu item, the popup item and the function-bar buttons (MNU_AblageClick).
void InstallAblage();
