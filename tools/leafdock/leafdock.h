#pragma once
// The help viewer: one window that shows the pages of a help folder, with back, forward,
// contents, a search over all pages, links between pages, and web and mail links handed to the
// desktop.
#include <QMainWindow>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QTextBrowser;

class TLeafdockWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit TLeafdockWindow(const QString &Folder, QWidget *parent = nullptr);

    // Shows a topic ("Thema.htm"); only a page inside the help folder is shown. A topic without a
    // page shows the contents and says so. False when the topic had no page.
    bool ShowTopic(const QString &Topic);
    // Shows a plain text file (the readme, the installation log) as it stands, for a desktop that
    // has no program for text files. False when the file cannot be read (the window says so).
    bool ShowTextFile(const QString &File);
    // The pages whose text contains Text (without regard to case), as "Thema.htm".
    QStringList Search(const QString &Text) const;
    QString CurrentTopic() const;

    QTextBrowser *Browser;
    QLineEdit *edSearch;
    QListWidget *lbResults;
    QLabel *lbStatus;

private:
    void RunSearch();
    QString m_folder;
};
