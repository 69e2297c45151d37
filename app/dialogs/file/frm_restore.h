#pragma once
// The dialog "Adressdatei wiederherstellen": lists the automatic backup copies of an address file,
// the user's own newest first, then those of the other members of a shared backup folder, and
// loads a chosen copy as that file, marked as changed, so that the next save writes it in place of
// the file.
#include "backup_restore.h"

#include <QDialog>
#include <QList>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableWidget;

class Tf_Restore : public QDialog {
    Q_OBJECT
public:
    explicit Tf_Restore(QWidget *owner = nullptr);
    ~Tf_Restore() override;

    QLabel *Label1;
    QRadioButton *rbAktFile, *rbOther;
    QComboBox *edName;
    QPushButton *bnFind, *bnSearchBackFiles;
    QLabel *lbSizeInfo, *lbBackupPath, *lbPathInfo;
    QTableWidget *sgFiles;
    QPushButton *bnRestore, *bnClose, *bnHelpRestoreFile;
    QMenu *PopRestore;
    QAction *Eigenschaften1, *Dateilschen1;

    // The copies shown, in the order of the grid's rows: the user's own newest first, then those
    // of the other members of a shared backup folder, newest first.
    QList<TBackupCopy> lbRestore;
    // The copy of a grid row (0 = the first); nullptr for a row out of range.
    const TBackupCopy *CopyOfRow(int Row) const;
    // The copy of the selected row; without one, says that a copy is to be chosen first (when the
    // list holds any) and gives nullptr.
    const TBackupCopy *ChosenCopy() const;

    void bnFindClick();
    void bnSearchBackFilesClick();
    void bnRestoreClick();
    // After a copy of the open file was loaded whose password is not the file's (Password, empty:
    // none): asks whether the file keeps what it has (default: it does), and then writes a copy
    // without a password again with the file's when it is one of the file's own (OwnCopy).
    void keepPasswordOfRestoredFile(const QString &Source, const QString &Target, const QString &Password, bool OwnCopy);
    void sgFilesClick();
    void Eigenschaften1Click();
    void Dateilschen1Click();

protected:
    void closeEvent(QCloseEvent *e) override;
};

// Registers the command "Datei Wiederherstellen...".
void InstallRestoreDialog();
