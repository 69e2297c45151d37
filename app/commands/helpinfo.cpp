// Help topics, web pages, the about box and the folder overview.
#include "helpinfo.h"

#include "adr_dataunit.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "options.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_winman.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPair>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QSysInfo>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace {

QFrame *Rule(QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    return f;
}

// A label that runs a function when clicked.
class TClickLabel : public QLabel {
public:
    TClickLabel(const QString &text, QWidget *parent, std::function<void()> fn) : QLabel(text, parent), m_fn(std::move(fn))
    {
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(QStringLiteral("color: #0000ff; text-decoration: underline;"));
    }

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        QLabel::mouseReleaseEvent(e);
        if (m_fn)
            m_fn();
    }

private:
    std::function<void()> m_fn;
};

void RunDialog(QDialog &d)
{
    if (HelpDialogHook())
        HelpDialogHook()(d);
    else
        d.exec();
}

} // namespace

THelpDialogFn &HelpDialogHook()
{
    static THelpDialogFn fn;
    return fn;
}

void OpenWebAddress(const QString &Url)
{
    if (!Options().OptInternetProgName.isEmpty())
        // by name (user-named): the internet program the user set in his own settings, given the address as an
        //   argument
        StartDetachedProgram(Options().OptInternetProgName, {Url});
    // by name (system): the desktop's own program for a web address
    else
        QDesktopServices::openUrl(QUrl(Url));
}

void OpenProductHomepage()
{
    OpenWebAddress(ProductHomepageURL);
}

QString MissingSystemFileText(const QString &FileName)
{
    return QStringLiteral("Die Datei ") + FileName + QStringLiteral(" wurde auf dem System nicht gefunden!");
}

TTextViewerQueryFn &DesktopTextViewerHook()
{
    static TTextViewerQueryFn fn;
    return fn;
}

bool DesktopHasTextViewer()
{
    if (DesktopTextViewerHook())
        return DesktopTextViewerHook()();
    // Without a program for text files the desktop's opener fails in silence: ask it first.
    // by name (system): a program on the user's PATH
    const QString query = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (query.isEmpty())
        return false;
    QProcess p;
    // by name (system): a program on the user's PATH
    p.start(query, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/plain")});
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(500);
        return false;
    }
    return p.exitCode() == 0 && !p.readAllStandardOutput().trimmed().isEmpty();
}

namespace {

// A text file of the program: the desktop's program for text files, else the help viewer; a file
// that is missing, or that nothing can show, is named in a message instead of nothing happening.
void showTextFile(const QString &File)
{
    // by name (helper): whether the text file its caller names is there
    if (!QFileInfo(File).isFile()) {
        ShowMsg(MissingSystemFileText(File));
        return;
    }
    // by name (helper): opens the text file its caller names with the desktop's program
    if (DesktopHasTextViewer() && QDesktopServices::openUrl(QUrl::fromLocalFile(File)))
        return;
    // The help viewer shows a text file given after "--text" (leafdock FOLDER --text FILE).
    QString viewer;
    try {
        viewer = HelpViewerProgram();
    } catch (const std::exception &) {
        viewer.clear();
    }
    // by name (helper): shows the text file its caller names in the help viewer
    if (viewer.isEmpty() || !StartDetachedProgram(viewer, {HelpFolder(), QStringLiteral("--text"), File}))
        ShowMsg(QStringLiteral("Die Datei ") + File +
                QStringLiteral(" kann nicht angezeigt werden: Es ist weder ein Programm für Textdateien eingerichtet noch "
                               "der Hilfe-Betrachter vorhanden."));
}

} // namespace

void ShowReadme()
{
    // The readme lies beside the program; a copy of the program without it says so instead of
    // opening nothing.
    // by name (system): the readme beside the program
    showTextFile(AddTrailingSlash(ResourcesDir) + QStringLiteral("LIESMICH.TXT"));
}

void ShowInstallLog()
{
    // by name (system): the installation log beside the program
    showTextFile(GetAppDir() + QStringLiteral("INSTALL1.LOG"));
}

// ---------------------------------------------------------------- about box

Tfrm_AboutBox::Tfrm_AboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_AboutBox"));
    setWindowTitle(QStringLiteral("Info über..."));
    resize(526, 353);
    auto *outer = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QApplication::windowIcon().isNull()
                          ? style()->standardIcon(QStyle::SP_DirHomeIcon).pixmap(64, 64)
                          : QApplication::windowIcon().pixmap(64, 64));
    top->addWidget(Image1, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    ProductName = new QLabel(ProgramTitle, this);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    QFont big = ProductName->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    ProductName->setFont(big);
    texts->addWidget(ProductName);
    lbBuildTime = new QLabel(QStringLiteral("[Build vom ") + ProgramVersionDate + QStringLiteral(", erzeugt: ") +
                                 QStringLiteral("GCC ") + QStringLiteral(__VERSION__) + QStringLiteral(", Qt ") +
                                 QString::fromLatin1(qVersion()) + QStringLiteral("]"),
                             this);
    lbBuildTime->setObjectName(QStringLiteral("lbBuildTime"));
    texts->addWidget(lbBuildTime);
    // The real operating system and processor architecture of this build.
    lbWinVersion = new QLabel(QSysInfo::prettyProductName() + QStringLiteral(" (") + QString::number(QSysInfo::WordSize) +
                                  QStringLiteral("-Bit) ( ") + QSysInfo::currentCpuArchitecture() + QStringLiteral(" )"),
                              this);
    lbWinVersion->setObjectName(QStringLiteral("lbWinVersion"));
    texts->addWidget(lbWinVersion);
    top->addLayout(texts, 1);
    lbMoreInfo = new TClickLabel(QStringLiteral("Mehr Info..."), this, [] { ShowPathInfo(); });
    lbMoreInfo->setObjectName(QStringLiteral("lbMoreInfo"));
    top->addWidget(lbMoreInfo, 0, Qt::AlignTop | Qt::AlignRight);
    outer->addLayout(top);
    outer->addWidget(Rule(this));
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Homepage:"), this), 0, 0);
    lblTarnowickLink = new TClickLabel(MakerHomepageURL, this, [] { OpenWebAddress(MakerHomepageURL); });
    lblTarnowickLink->setObjectName(QStringLiteral("lblTarnowickLink"));
    grid->addWidget(lblTarnowickLink, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("eMail:"), this), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("info@tarnowick.de"), this), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Tel:"), this), 2, 0);
    grid->addWidget(new QLabel(QStringLiteral("+49 (0) 30 555 01 77"), this), 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Fax:"), this), 3, 0);
    grid->addWidget(new QLabel(QStringLiteral("+49 (0) 30 555 01 78"), this), 3, 1);
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);
    outer->addWidget(Rule(this));
    outer->addStretch(1);
    outer->addWidget(Rule(this));
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    outer->addWidget(OKButton, 0, Qt::AlignRight);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    WinMan.InitRescale(this);
}

Tfrm_AboutBox::~Tfrm_AboutBox()
{
    WinMan.RemoveFrm(this);
}

void ShowAboutBox()
{
    Tfrm_AboutBox box(AppWindows.frm_Main);
    RunDialog(box);
}

// ---------------------------------------------------------------- folder overview

Tf_MoreInfo::Tf_MoreInfo(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("f_MoreInfo"));
    setWindowTitle(QStringLiteral("Eigenschaften (erweiterte Informationen)..."));
    resize(784, 361);
    auto *outer = new QVBoxLayout(this);
    ve = new QTableWidget(0, 2, this);
    ve->setObjectName(QStringLiteral("ve"));
    ve->setHorizontalHeaderLabels({QStringLiteral("Eigenschaft"), QStringLiteral("Inhalt")});
    ve->setColumnWidth(0, 247);
    ve->setColumnWidth(1, 520);
    ve->verticalHeader()->setVisible(false);
    ve->verticalHeader()->setDefaultSectionSize(20);
    ve->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ve->horizontalHeader()->setStretchLastSection(true);
    ve->setSelectionBehavior(QAbstractItemView::SelectRows);
    ve->setSelectionMode(QAbstractItemView::SingleSelection);
    ve->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outer->addWidget(ve, 1);
    auto *row = new QHBoxLayout;
    bnCopyToClipboard = new QPushButton(QStringLiteral("Inhalt in Zwischenablage kopieren"), this);
    bnCopyToClipboard->setObjectName(QStringLiteral("bnCopyToClipboard"));
    bnShowDir = new QPushButton(QStringLiteral("Verzeichnis anzeigen"), this);
    bnShowDir->setObjectName(QStringLiteral("bnShowDir"));
    bnOK = new QPushButton(QStringLiteral("OK"), this);
    bnOK->setObjectName(QStringLiteral("bnOK"));
    row->addWidget(bnCopyToClipboard);
    row->addWidget(bnShowDir);
    row->addStretch(1);
    row->addWidget(bnOK);
    outer->addLayout(row);
    connect(bnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bnCopyToClipboard, &QPushButton::clicked, this, [this] { bnCopyToClipboardClick(); });
    connect(bnShowDir, &QPushButton::clicked, this, [this] { Verzeichnisanzeigen1Click(); });
    WinMan.InitRescale(this);
}

Tf_MoreInfo::~Tf_MoreInfo()
{
    WinMan.RemoveFrm(this);
}

void Tf_MoreInfo::AddRow(const QString &Key, const QString &Value)
{
    const int r = ve->rowCount();
    ve->insertRow(r);
    ve->setItem(r, 0, new QTableWidgetItem(Key));
    ve->setItem(r, 1, new QTableWidgetItem(Value));
    if (ve->currentRow() < 0)
        ve->setCurrentCell(0, 0);
}

QString Tf_MoreInfo::SelectedValue() const
{
    const int r = ve->currentRow();
    return r >= 0 && ve->item(r, 1) ? ve->item(r, 1)->text() : QString();
}

void Tf_MoreInfo::bnCopyToClipboardClick()
{
    const QString v = SelectedValue();
    QApplication::clipboard()->setText(v);
    ShowMsg(QStringLiteral("Der Text: \n\n") + v + QStringLiteral("\n\nwurde in die Zwischenablage kopiert."));
    ve->setFocus();
}

void Tf_MoreInfo::Verzeichnisanzeigen1Click()
{
    const QString v = SelectedValue();
    const QFileInfo fi(v);
    // by name (user-named): the path shown in the dialog, from the user's own settings and files; only its folder is
    //   handed to the desktop
    const QString folder = fi.isFile() ? fi.absolutePath() : v;
    // Only an existing folder is handed to the desktop, and always as a local-file address.
    // by name (user-named): as above
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        // by name (user-named): as above
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

QList<std::pair<QString, QString>> PathInfoRows()
{
    const QString programs = AddTrailingSlash(GetSpecialFolderPath(0));
    return {
        {QStringLiteral("Programmverzeichnis standard"), programs + QStringLiteral("tarnowick/Quillmap")},
        {QStringLiteral("Programmverzeichnis aktuell"), GetAppDir()},
        {QStringLiteral("Programmdatenverzeichnis"), ConfigDir},
        {QStringLiteral("Programm-Ini-Datei"), IniFileName},
        {QStringLiteral("Datenverzeichnis standard"), AddTrailingSlash(DocumentsDir) + QStringLiteral("tarnowick/Quillmap")},
        {QStringLiteral("Datenverzeichnis aktuell"), DataDir},
        {QStringLiteral("AutoBackup-Verzeichnis aktuell"), AddTrailingSlash(Options().OptAutoBackupPath)},
    };
}

int PathInfoRowHeight(double Scale)
{
    return Scale > 1.0 ? int(std::nearbyint(22 * Scale)) : 20;
}

void ShowPathInfo()
{
    Tf_MoreInfo info(AppWindows.frm_Main);
    info.ve->verticalHeader()->setDefaultSectionSize(PathInfoRowHeight(WinMan.ScaleFactor));
    info.setWindowTitle(QStringLiteral("Information über Verzeichnispfade..."));
    for (const auto &[key, value] : PathInfoRows())
        info.AddRow(key, value);
    RunDialog(info);
}

// ---------------------------------------------------------------- commands

namespace {
QList<QPair<QString, std::function<void()>>> HelpCommands()
{
    QList<QPair<QString, std::function<void()>>> commands;
    const std::pair<const char *, const char *> topics[] = {
        {"mnu_HilfeInhaltClick", "index.htm"},
        {"mnu_SErviceClick", "Service_und_Software.htm"},
        {"WosindmeineDatengespeichert1Click", "Datenspeicher_Orte.htm"},
        {"Button1Click", "ReadonlyMode.htm"},
    };
    for (const auto &[handler, topic] : topics) {
        const QString t = QString::fromUtf8(topic);
        commands.append({QString::fromUtf8(handler), [t] { OpenHelpTopic(t); }});
    }
    commands.append({QStringLiteral("LetzteInformationenLiesmichtxt1Click"), [] { ShowReadme(); }});
    commands.append({QStringLiteral("QuillmapimInternet1Click"), [] { OpenProductHomepage(); }});
    // by name (system): the program's download page, opened by the desktop
    commands.append({QStringLiteral("bnHelpDownloadPageQLMClick"), [] { QDesktopServices::openUrl(QUrl(DownloadPageURL)); }});
    commands.append({QStringLiteral("mnu_HilfeInfoClick"), [] { ShowAboutBox(); }});
    commands.append({QStringLiteral("InfoberVerzeichnispfade1Click"), [] { ShowPathInfo(); }});
    commands.append({QStringLiteral("bnShowInstallLogHlpClick"), [] { ShowInstallLog(); }});
    return commands;
}
} // namespace

void InstallHelpCommands()
{
    for (const auto &[handler, command] : HelpCommands())
        RegisterMainCommand(handler, [fn = command](QObject *) { fn(); });
}

void UninstallHelpCommands()
{
    for (const auto &entry : HelpCommands())
        UnregisterMainCommand(entry.first);
}

void InstallMenuOpeningHandlers(Tfrm_Main *Form)
{
    // The Start menu offers the spreadsheet hand-off only when a spreadsheet program is set.
    if (QMenu *m = Form->PopupMenu(QStringLiteral("mnu_Adresse")); m && Form->Action(QStringLiteral("mnu_AdresseInGridmere")))
        QObject::connect(m, &QMenu::aboutToShow, Form, [Form] {
            if (QAction *a = Form->Action(QStringLiteral("mnu_AdresseInGridmere")))
                a->setVisible(!Options().OptSpreadsheetExename.isEmpty());
        });
}
