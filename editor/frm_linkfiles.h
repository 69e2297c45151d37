#pragma once
// The small dialogs around linked files: renaming one link (Tf_Rename), ordering the pictures
// (Tf_Order), the default link folders (Tf_ListEdit) and re-pointing links from one folder to
// another (Tf_ChangeLinks). The callers (the main window's detail pages) create them, show them
// modally and free them.
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;

// Adds the non-empty values "Kat1".."Kat<NrOf>" of ListEditSection in ListEditIniFile to List
// (not cleared first); nothing when ListEditIniFile is empty.
void ReadListEditSection(const QString &ListEditIniFile, const QString &ListEditSection, QStringList &List);

// The folder chooser of the link dialogs ("Bitte wählen Sie ein Verzeichnis").
QString ChooseLinkFolder(QWidget *Parent, const QString &Caption);

class Tf_Rename : public QDialog {
    Q_OBJECT
public:
    explicit Tf_Rename(QWidget *Parent = nullptr);
    ~Tf_Rename() override;
    // Fills both edits; when no file is there the move is switched off and the note shown.
    void SetOldPath(const QString &Path, bool FileExists);

    QLineEdit *edOld = nullptr;
    QLineEdit *edNew = nullptr;
    QLabel *lbFileNotThere = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QCheckBox *cbRenameFile = nullptr;
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
};

class Tf_Order : public QDialog {
    Q_OBJECT
public:
    explicit Tf_Order(QWidget *Parent = nullptr);
    ~Tf_Order() override;
    void SetItems(const QStringList &Items, int Selected);
    QStringList Items() const;
    void sbUpClick();
    void sbDownClick();

    QListWidget *lbOrder = nullptr;
    QToolButton *sbUp = nullptr;
    QToolButton *sbDown = nullptr;
};

// The list editor of one settings section (the default link folders): it shows the section's
// entries and OK writes them back. New entries are always folders, chosen with the folder chooser.
class Tf_ListEdit : public QDialog {
    Q_OBJECT
public:
    Tf_ListEdit(QWidget *Parent, const QString &IniFile, const QString &Section);
    ~Tf_ListEdit() override;
    QStringList Entries() const;
    void bnNewClick();
    void bnEditClick();
    void bnDelClick();
    void bnOKClick();

    QListWidget *lbEdit = nullptr;
    QPushButton *bnNew = nullptr;
    QPushButton *bnEdit = nullptr;
    QPushButton *bnDel = nullptr;
    QPushButton *bnOK = nullptr;
    QPushButton *bnEsc = nullptr;
    QPushButton *bnHelpInfo = nullptr;

    // Which settings section the editor edits, in which file (empty: nothing is read or written).
    const QString ListEditIniFile;
    const QString ListEditSection;

protected:
    void showEvent(QShowEvent *E) override;

private:
    void addSorted(const QString &Text);
};
