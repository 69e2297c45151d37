#pragma once
// The dialog "Adressdatei wiederherstellen": lists the automatic backup copies of an address file,
// newest first, and loads a chosen copy as that file, marked as changed, so that the next save
// writes it in place of the file.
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

    // The copies shown, in ascending key order (row 1 shows the last).
    QList<TBackupCopy> lbRestore;
    // The copy of a grid row (1 = newest); nullptr for the header or a row out of range.
    const TBackupCopy *CopyOfRow(int Row) const;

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
