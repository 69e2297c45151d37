#pragma once
// The private folders of the printouts in the temporary folder ("quillmap-print-XXXXXX", mode
// 0700). One holds the pages of one printout as a PDF of several megabytes, which shows the
// addresses of the file printed, also of a file with a password. Such a folder goes with its
// printout, and with the program however it ends:
//  - while its printout runs, the folder is locked (flock on the folder itself), so that any start
//    of the program knows it is in use; the lock goes with the process, however it ends;
//  - an end by signal, which skips the destructors, removes the folders of this process
//    (RemovePrintWorkFolders, safe on any thread);
//  - a start removes what earlier runs of the same user left (SweepPrintWorkFolders): the
//    folders of this user that the program made and marked (a mark written once the folder is
//    locked) and that no running program holds. Another user's folders, those of a printout
//    running now, and any folder without the mark (the user's own "quillmap-print-notizen", the
//    pages of an older version still printing) stay.
//
//   TPrintWorkFolder folder;                 // raises Exception when it cannot be made
//   QFile pdf(folder.FilePath("Ausdruck.pdf"));
#include <QString>

class TPrintWorkFolder {
public:
    TPrintWorkFolder();
    // Removes the folder with everything in it.
    ~TPrintWorkFolder();
    TPrintWorkFolder(const TPrintWorkFolder &) = delete;
    TPrintWorkFolder &operator=(const TPrintWorkFolder &) = delete;

    QString Path() const { return m_path; }
    QString FilePath(const QString &Name) const { return m_path + QLatin1Char('/') + Name; }

private:
    QString m_path;
    int m_fd = -1; // the folder, opened and locked for the life of the printout
};

// The start of the name of every such folder.
inline const QString PrintWorkFolderPrefix = QStringLiteral("quillmap-print-");

// Removes the folders of the printouts of this process that still exist (the end by signal).
void RemovePrintWorkFolders();
// Removes from TempFolder (default: the temporary folder) the printout folders of this user that
// carry the program's mark and that no running program holds; returns how many it removed.
int SweepPrintWorkFolders(const QString &TempFolder = QString());
