#pragma once
// The commands of the help menu and of the function-bar page "Hilfe": help topics, the readme
// file, the product's web pages, the installation log, the about box and the folder overview.
#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

// The web addresses of the product, of its maker and of the download page (one place).
inline const QString ProductHomepageURL = QStringLiteral("https://www.quillmap.de/");
inline const QString MakerHomepageURL = QStringLiteral("https://www.tarnowick.de/");
inline const QString DownloadPageURL = QStringLiteral("https://www.tarnowick.de/qlm32.htm");

// A web address: the browser chosen in the options gets it as its only argument (no shell);
// without one the desktop's default handler opens it.
void OpenWebAddress(const QString &Url);
void OpenProductHomepage();
// The readme and the installation log open with the desktop's program for text files; where the
// desktop names none, the program's own help viewer shows them.
void ShowReadme();
void ShowInstallLog();
QString MissingSystemFileText(const QString &FileName);
// Whether the desktop has a program for text files; tests answer through the hook (empty: ask
// the desktop's "xdg-mime query default text/plain").
using TTextViewerQueryFn = std::function<bool()>;
TTextViewerQueryFn &DesktopTextViewerHook();
bool DesktopHasTextViewer();

class Tfrm_AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_AboutBox(QWidget *parent = nullptr);
    ~Tfrm_AboutBox() override;
    QLabel *ProductName;
    QLabel *lbBuildTime;
    QLabel *lbWinVersion;
    QLabel *lbMoreInfo;
    QLabel *lblTarnowickLink;
    QPushButton *OKButton;
};

class Tf_MoreInfo : public QDialog {
    Q_OBJECT
public:
    explicit Tf_MoreInfo(QWidget *parent = nullptr);
    ~Tf_MoreInfo() override;
    QTableWidget *ve;
    QPushButton *bnOK;
    QPushButton *bnCopyToClipboard;
    QPushButton *bnShowDir;
    void AddRow(const QString &Key, const QString &Value);
    QString SelectedValue() const;
    void bnCopyToClipboardClick();
    void Verzeichnisanzeigen1Click();
};

// The rows of the folder overview, in their order.
QList<std::pair<QString, QString>> PathInfoRows();
// The row height of the value list at a screen scale.
int PathInfoRowHeight(double Scale);

void ShowAboutBox();
void ShowPathInfo();

// Shows the about box and the folder overview; tests replace it. Empty: exec().
using THelpDialogFn = std::function<void(QDialog &Dialog)>;
THelpDialogFn &HelpDialogHook();

void InstallHelpCommands();
void UninstallHelpCommands();
// The menu-opening handlers of the main window (the Start menu).
class Tfrm_Main;
void InstallMenuOpeningHandlers(Tfrm_Main *Form);
