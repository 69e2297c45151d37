#include "file_menu.h"

#include "adr_close.h"
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_load.h"
#include "adr_record.h"
#include "adr_save.h"
#include "adr_session.h"
#include "export_target.h"
#include "file_commands.h"
#include "file_menu_netstart.h"
#include "file_menu_newfile.h"
#include "frm_favorites.h"
#include "helpinfo.h"
#include "frm_main_interface.h"
#include "main_view.h"
#include "newfile_templates.h"
#include "options.h"
#include "program_init.h"
#include "session_hooks.h"
#include "shortcuts.h"
#include "startfile.h"
#include "tw_inifile.h"
#include "tw_library.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winman.h"
#include "tw_winpos.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

#include <exception>

QString FileNotFoundText(const QString &Path)
{
    return QStringLiteral("Die Datei: ") + LineBreaks(2) + Path + LineBreaks(2) +
           QStringLiteral("existiert nicht am angegebenen Ort.");
}

namespace {

// The recent-files list follows the files the session opens.
QMetaObject::Connection g_reopenConnection;
QMetaObject::Connection g_tipsConnection;

bool g_ownCloseCommand = false;

QMenu *reopenMenu()
{
    return AppWindows.frm_Main ? AppWindows.frm_Main->PopupMenu(QStringLiteral("mnu_Reopen")) : nullptr;
}

// The path of a recent-files item: its caption from the 4th character on ("&1 /pfad").
QString pathOfItem(const QAction *Item)
{
    return Item ? Item->text().mid(3) : QString();
}

QList<QAction *> fileItems(QMenu *Menu)
{
    QList<QAction *> items;
    if (!Menu)
        return items;
    for (QAction *a : Menu->actions())
        if (!a->isSeparator())
            items << a;
    return items;
}

// The same ending for every path that opened a file as the current one.
void fileOpened(const QString &FileName, bool StartTab)
{
    Session().CurrentFileName = FileName;
    SessionDetailRefresh();
    SessionUpdateAdrView(true);
    if (StartTab)
        SessionSelectFunctionTab(true);
}

bool closeCurrentFile()
{
    return MainHooks().CloseAdrFile ? MainHooks().CloseAdrFile() : CloseAdrFile();
}

void setTablePageCaptions()
{
    emit Session().TableDefsChanged(Session().TableDefList.ToStringList());
    if (!AppWindows.frm_Main)
        return;
    for (int i = 0; i < 3 && i < Session().TableDefList.Count(); ++i) {
        QWidget *page = AppWindows.frm_Main->Control(QStringLiteral("Tabelle%1").arg(i + 1));
        if (!page)
            continue;
        const QString caption = GetSepField(SepFields, Session().TableDefList[i], 1);
        for (QWidget *p = page->parentWidget(); p; p = p->parentWidget()) {
            if (auto *tabs = qobject_cast<QTabWidget *>(p)) {
                const int idx = tabs->indexOf(page);
                if (idx >= 0)
                    tabs->setTabText(idx, caption);
                break;
            }
        }
    }
}

// The folder of the file last chosen in one of the main window's file dialogs during this run;
// a dialog without a folder of its own starts there, and in the data folder before any choice.
QString g_lastDialogFolder;

// The main window's file dialog of that name, made on first use and kept, so it remembers the
// folder and the file type the user chose last.
QFileDialog *mainDialog(const char *Name)
{
    if (!AppWindows.frm_Main)
        return nullptr;
    const QString name = QString::fromUtf8(Name);
    if (auto *dlg = AppWindows.frm_Main->findChild<QFileDialog *>(name))
        return dlg;
    auto *dlg = new QFileDialog(AppWindows.frm_Main);
    dlg->setObjectName(name);
    dlg->setOption(QFileDialog::DontUseNativeDialog, true);
    return dlg;
}

// Empties the name box and the selection of the file views (selectFile ignores an empty name).
void clearChosenFile(QFileDialog *Dialog)
{
    for (const char *view : {"listView", "treeView"})
        if (auto *v = Dialog->findChild<QAbstractItemView *>(QString::fromLatin1(view)))
            v->clearSelection();
    if (auto *name = Dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->clear();
}

// Runs a file dialog of the main window (od3, Sd2) with a request's settings.
bool runFileDialog(const char *Name, QFileDialog::AcceptMode Mode, const QString &Title, const QString &Filter,
                   int &FilterIndex, const QString &InitialDir, QString &FileName, const QString &DefaultExt)
{
    std::unique_ptr<QFileDialog> own;
    QPointer<QFileDialog> dlg = mainDialog(Name);
    if (!dlg) {
        own = std::make_unique<QFileDialog>();
        own->setOption(QFileDialog::DontUseNativeDialog, true);
        dlg = own.get();
    }
    dlg->setAcceptMode(Mode);
    // The save commands ask their own overwrite question; the dialog must not ask a second time.
    dlg->setOption(QFileDialog::DontConfirmOverwrite, Mode == QFileDialog::AcceptSave);
    dlg->setFileMode(Mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dlg->setWindowTitle(Title);
    const QStringList filters = FileDialogNameFilters(Filter);
    dlg->setNameFilters(filters);
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dlg->selectNameFilter(filters[FilterIndex - 1]);
    dlg->setDirectory(FileDialogStartFolder(InitialDir));
    QString suffix = DefaultExt;
    suffix.remove(QStringLiteral("*."));
    suffix.remove(QLatin1Char('.'));
    dlg->setDefaultSuffix(suffix);
    // The kept dialog still holds the file of its last use (often the open address file): a
    // request without a name of its own offers none.
    if (FileName.isEmpty())
        clearChosenFile(dlg);
    else
        dlg->selectFile(FileName);
    const int result = dlg->exec();
    if (!dlg || result != QDialog::Accepted || dlg->selectedFiles().isEmpty())
        return false;
    FileName = dlg->selectedFiles().first();
    FilterIndex = int(filters.indexOf(dlg->selectedNameFilter())) + 1;
    g_lastDialogFolder = QFileInfo(FileName).absolutePath();
    return true;
}

QTimer *startTimer()
{
    return AppWindows.frm_Main ? AppWindows.frm_Main->Timer(QStringLiteral("StartTimer")) : nullptr;
}

// The address grid shares its page with the memo through a splitter, which the user can still move.
void setAddressGridHeight(QWidget *sgAdress, int Height)
{
    if (!sgAdress || Height <= 0)
        return;
    if (auto *split = qobject_cast<QSplitter *>(sgAdress->parentWidget())) {
        const QList<int> sizes = split->sizes();
        int total = 0;
        for (int v : sizes)
            total += v;
        if (total > Height && sizes.size() == 2) {
            split->setSizes({Height, total - Height});
            return;
        }
    }
    sgAdress->resize(sgAdress->width(), Height);
}

void connectStartNotices(Tfrm_Main *f)
{
    TStartNotices *s = &StartNotices();
    QObject::connect(s, &TStartNotices::AddressGridFitRequested, f, [f] {
        auto *sgAdress = f->Control(QStringLiteral("sgAdress"));
        auto *TabN1 = f->Control(QStringLiteral("TabN1"));
        if (!sgAdress || !TabN1)
            return;
        int height = Options().OptSplitterRelation2 > 0 ? Options().OptSplitterRelation2 : TabN1->height() - 100;
        if (height + 10 > TabN1->height())
            height = TabN1->height() - 100;
        setAddressGridHeight(sgAdress, height);
    });
    QObject::connect(s, &TStartNotices::VCardAddressRequested, f, [f](const QString &VCardFile) {
        f->vCardFile = VCardFile;
        f->Run(QStringLiteral("MNU_AdresseNeuClick"), startTimer());
    });
    QObject::connect(s, &TStartNotices::BirthdayReminderRequested, f, [f] {
        if (HasMainCommand(QStringLiteral("CheckAllBirthDays")))
            f->Run(QStringLiteral("CheckAllBirthDays"), nullptr);
        else if (HasMainCommand(QStringLiteral("mnu_BirthdayClick")))
            f->Run(QStringLiteral("mnu_BirthdayClick"), nullptr);
    });
    QObject::connect(s, &TStartNotices::SearchBoxFocusRequested, f, [f] {
        auto *txtSuchen = f->Control<QLineEdit>(QStringLiteral("txtSuchen"));
        if (txtSuchen && txtSuchen->isEnabled() && txtSuchen->isVisible()) {
            txtSuchen->setFocus();
            txtSuchen->selectAll();
        }
    });
    QObject::connect(s, &TStartNotices::NetworkStartRequested, f, [](const TNetStartRequest &Request) { NetworkStartFile(Request); });
}

void setVisible(Tfrm_Main *f, const char *Name, bool Visible)
{
    if (QAction *a = f->Action(QString::fromUtf8(Name)))
        a->setVisible(Visible);
    else if (QWidget *w = f->Control(QString::fromUtf8(Name)))
        w->setVisible(Visible);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Dialogs.

TOpenFileDialogFn &OpenFileDialogHook()
{
    static TOpenFileDialogFn hook;
    return hook;
}

TNewFileDialogFn &NewFileDialogHook()
{
    static TNewFileDialogFn hook;
    return hook;
}

QString FileDialogStartFolder(const QString &InitialDir)
{
    if (!InitialDir.isEmpty())
        return InitialDir;
    // by name (look only): where the file dialog starts
    if (!g_lastDialogFolder.isEmpty() && QFileInfo(g_lastDialogFolder).isDir())
        return g_lastDialogFolder;
    return DataDir;
}

QStringList FileDialogNameFilters(const QString &Filter)
{
    const QStringList parts = Filter.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString desc = parts[i];
        QString pattern = parts[i + 1];
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        // The dialog reads its patterns from the parentheses of the description.
        const qsizetype open = desc.indexOf(QLatin1Char('('));
        filters << (open >= 0 ? desc.left(open).trimmed() : desc.trimmed()) + QStringLiteral(" (") + pattern + QLatin1Char(')');
    }
    return filters;
}

bool ExecuteOpenDialog(TOpenDialogRequest &Request)
{
    if (OpenFileDialogHook())
        return OpenFileDialogHook()(Request);
    return runFileDialog("od3", QFileDialog::AcceptOpen, Request.Title, Request.Filter, Request.FilterIndex,
                         Request.InitialDir, Request.FileName, QString());
}

bool ExecuteSaveDialog(TSaveDialogRequest &Request)
{
    // An export's own proposal is never a name that is taken in the folder the dialog opens in.
    if (Request.ProposeFreeName && !Request.FileName.isEmpty())
        // by name (user-named): proposes a free name in the folder the save dialog opens in; the user chooses the name
        Request.FileName = FreeExportName(QDir(FileDialogStartFolder(Request.InitialDir)).absoluteFilePath(Request.FileName));
    return runFileDialog("Sd2", QFileDialog::AcceptSave, Request.Title, Request.Filter, Request.FilterIndex,
                         Request.InitialDir, Request.FileName, Request.DefaultExt);
}

// ---------------------------------------------------------------------------------------
// Start.

QList<QPair<QString, std::function<void()>>> SaveCommands()
{
    return {
        {QStringLiteral("mnu_SaveClick"), [] { SaveCurrentFile(); }},
        // The small button of the caption row: afterwards the big save button shows whether
        // anything is left unsaved.
        {QStringLiteral("bnSaveClick"),
         [] {
             SaveCurrentFile();
             if (AppWindows.frm_Main)
                 if (QWidget *bnSave = AppWindows.frm_Main->Control(QStringLiteral("bnSave")))
                     bnSave->setEnabled(Session().AdrFileModified);
         }},
        {QStringLiteral("mnu_SaveAsClick"), [] { SaveAdrFileAs(); }},
        {QStringLiteral("mnu_Save_CopyAsClick"), [] { SaveCopyAs(); }},
        {QStringLiteral("mnu_SaveAsIphoneClick"), [] { SaveForMobile(); }},
        {QStringLiteral("mnu_SaveSelectionClick"), [] { SaveSelectionAs(); }},
    };
}

void InstallFileMenu()
{
    RegisterMainCommand(QStringLiteral("mnu_FileNewClick"), [](QObject *) { NewAdrFile(); });
    RegisterMainCommand(QStringLiteral("mnu_openClick"), [](QObject *) { ChooseAndOpenFile(); });
    RegisterMainCommand(QStringLiteral("mnu_ReopenClick"), [](QObject *Sender) { ReopenFile(Sender); });
    RegisterMainCommand(QStringLiteral("bnReopenClick"), [](QObject *Sender) { bnReopenClick(Sender); });
    RegisterMainCommand(QStringLiteral("ListebenutzerDateienlschen1Click"), [](QObject *) { ClearRecentFiles(); });
    RegisterMainCommand(QStringLiteral("MNU_BeendenClick"), [](QObject *) { QuitProgram(); });
    for (const auto &[handler, command] : SaveCommands())
        RegisterMainCommand(handler, [fn = command](QObject *) { fn(); });
    if (!HasMainCommand(QStringLiteral("mnu_closeClick"))) {
        RegisterMainCommand(QStringLiteral("mnu_closeClick"), [](QObject *) { closeCurrentFile(); });
        g_ownCloseCommand = true;
    }
    MainHooks().InitProgram = [](Tfrm_Main *f) { InitProgram(f); };
    // One connection each: installing the menu again does not add a second one.
    QObject::disconnect(g_reopenConnection);
    g_reopenConnection = QObject::connect(&Session(), &TAdrSession::FileOpened, [](const QString &FileName) { HandleReopenMenu(FileName); });
    QObject::disconnect(g_tipsConnection);
    g_tipsConnection = QObject::connect(&StartNotices(), &TStartNotices::StartTipsRequested, [] { ShowTipsAtStart(); });
    if (!SessionHooks().SaveFileDialog)
        SessionHooks().SaveFileDialog = [](TSaveDialogRequest &Request) { return ExecuteSaveDialog(Request); };
}

void UninstallFileMenu()
{
    for (const char *h : {"mnu_FileNewClick", "mnu_openClick", "mnu_ReopenClick", "bnReopenClick",
                          "ListebenutzerDateienlschen1Click", "MNU_BeendenClick"})
        UnregisterMainCommand(QString::fromUtf8(h));
    for (const auto &entry : SaveCommands())
        UnregisterMainCommand(entry.first);
    if (g_ownCloseCommand)
        UnregisterMainCommand(QStringLiteral("mnu_closeClick"));
    g_ownCloseCommand = false;
    MainHooks().InitProgram = nullptr;
    QObject::disconnect(g_tipsConnection);
    QObject::disconnect(g_reopenConnection);
    SessionHooks().SaveFileDialog = nullptr;
}

void ApplyEditFont(QWidget *Form)
{
    if (!Form)
        return;
    QFont font(Options().OptFontname, Options().OptFontSize);
    font.setBold(Options().OptFontBold);
    if (AppWindows.frm_Main)
        if (QWidget *edHoch = AppWindows.frm_Main->Control(QStringLiteral("edHoch"))) {
            QFont plain(Options().OptFontname, Options().OptFontSize);
            edHoch->setFont(plain);
        }
    const QList<QWidget *> children = Form->findChildren<QWidget *>();
    for (QWidget *w : children) {
        if (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w) || qobject_cast<QListWidget *>(w) ||
            qobject_cast<QPlainTextEdit *>(w) || qobject_cast<QTextEdit *>(w) || qobject_cast<QTableView *>(w))
            w->setFont(font);
    }
}

void InitProgram(Tfrm_Main *f)
{
    // Steps 1, 3, 5, 8, 9 and 13: identity, reference lists, options, favourites.
    const QStringList recent = InitProgramSettings();

    EnsureGridColumnFields();
    if (auto *sgFiles = f->Control<QTableWidget>(QStringLiteral("sgFiles"))) {
        if (sgFiles->columnCount() < 2)
            sgFiles->setColumnCount(2);
        sgFiles->setHorizontalHeaderLabels({QStringLiteral("Dateiname"), QStringLiteral("Datum")});
    }
    f->setMinimumSize(638, 450);
    f->setWindowTitle(ProgramTitle);
    if (auto *TabN1 = f->Control<QStackedWidget>(QStringLiteral("TabN1")))
        TabN1->setCurrentIndex(0);
    Session().AdrList.SetCapacity(500);

    // Options that set controls.
    if (auto *cbFields = f->Control<QComboBox>(QStringLiteral("cbFields")))
        cbFields->setCurrentIndex(cbFields->findText(Options().OptLastSearchField, Qt::MatchFixedString));
    setVisible(f, "bnOpenInNetworkMode", Options().OptShowNetMenu);
    if (QWidget *pbBild = f->Control(QStringLiteral("pbBild")))
        pbBild->resize(pbBild->width(), Options().OptPicSplitterRelationTop);
    if (QWidget *pnContent = f->Control(QStringLiteral("pnContent")))
        pnContent->resize(pnContent->width(), Options().OptDocSplitterRelationTop);
    if (auto *cb = f->Control<QAbstractButton>(QStringLiteral("cbShowDocContent")))
        cb->setChecked(Options().OptShowDocContent);
    ApplyEditFont(f);
    // The recent files, the oldest first, so that the most recent ends on top.
    for (int i = int(recent.size()) - 1; i >= 0; --i)
        HandleReopenMenu(recent[i]);
    if (QMenu *m = reopenMenu())
        m->menuAction()->setEnabled(!fileItems(m).isEmpty());
    setVisible(f, "pnFiles", Options().OptShowFileHeader);
    if (QAction *a = f->Action(QStringLiteral("DateifavoritenLeistezeigen1"))) {
        a->setCheckable(true);
        a->setChecked(Options().OptShowFileHeader);
    }
    if (auto *bn = f->Control<QAbstractButton>(QStringLiteral("bnShowFavFiles"))) {
        bn->setCheckable(true);
        bn->setChecked(Options().OptShowFileHeader);
    }
    WinMan.MonitorScale1 = Options().OptMonitorScale1;
    // by name (private): the shortcut file in the settings folder
    LoadShortCuts(f->Menu1(), ShortCutFileName());
    RefreshFavoritesBar();
    InstallMenuOpeningHandlers(f);

    // Step 10: the hint of the search box.
    if (QWidget *txtSuchen = f->Control(QStringLiteral("txtSuchen")))
        txtSuchen->setToolTip(QStringLiteral("Suchen nach... ") + QStringLiteral("Name") +
                              QStringLiteral(" (Alt+U um ins Suchfeld zu springen)|"));
    // Step 12.
    try {
        setAddressGridHeight(f->Control(QStringLiteral("sgAdress")), Options().OptSplitterRelation2);
        f->FormResize();
    } catch (...) {
    }
    // Steps 14, 15.
    if (QWidget *bnSave = f->Control(QStringLiteral("bnSave")))
        bnSave->setEnabled(Session().AdrFileModified);
    // by name (system): whether the phone program lies beside the program
    setVisible(f, "mnu_Phone", QFileInfo::exists(GetAppDir() + QStringLiteral("QLMPhone.exe")));

    // Step 16: the stored layout of the name list; an unusable one is replaced by the current.
    bool layoutApplied = false;
    if (!Options().OptGridSettingsE.isEmpty()) {
        try {
            RestoreGridDefaults(Options().OptGridSettingsE);
            layoutApplied = true;
        } catch (...) {
        }
    }
    if (!layoutApplied) {
        if (auto *sgNames = f->Control<QTableView>(QStringLiteral("sgNames")))
            IniWriteString(QStringLiteral("QLMAP7"), QStringLiteral("GRIDSETTINGSE"), GridSettingsToText(sgNames));
    }

    // Steps 18 - 20.
    if (QLabel *p = f->GetStatusPanel(7)) {
        p->setText(QStringLiteral("DM"));
        p->setToolTip(QStringLiteral("Aktiver Modus: Desktop Modus"));
    }
    QWidget *pnStartBack = f->Control(QStringLiteral("pnStartBack"));
    for (const auto &[panel, program] : {std::pair{"pnRechnung", &Options().OptInvoiceProgramPath}, std::pair{"pnTabelle", &Options().OptSpreadsheetExename}}) {
        QWidget *w = f->Control(QString::fromUtf8(panel));
        if (w && program->isEmpty()) {
            if (pnStartBack && !w->isHidden())
                pnStartBack->resize(qMax(0, pnStartBack->width() - w->width()), pnStartBack->height());
            w->setVisible(false);
        }
    }
    setVisible(f, "pnContent", false);
    setVisible(f, "docSplitter", false);

    // The window's side of the start file and of the end of the program.
    connectStartNotices(f);
    auto previous = SessionHooks().WriteWindowSettings;
    SessionHooks().WriteWindowSettings = [previous](TIniFile &Ini) {
        if (previous)
            previous(Ini);
        WriteRecentFiles(Ini, RecentFileMenuPaths());
    };

    // Step 17, the last one: the start file is opened shortly afterwards.
    if (QTimer *t = f->Timer(QStringLiteral("StartTimer")))
        t->start();
}

void ShowTipsAtStart()
{
    if (!AppWindows.frm_Main)
        return;
    Tfrm_Main *f = AppWindows.frm_Main;
    // The window's place of the last run; without one a size that fits the screen.
    if (f->FirstShow) {
        const QRect screen = GetPrimaryMonitorInfo().Bounds;
        // by name (private): the settings file
        if (LoadWindowPos(f, IniFileName, QStringLiteral("Main"), false)) {
            if (f->isMaximized())
                f->DoMaximizeAdjustment();
        } else if (screen.width() >= 1025) {
            f->resize(1024, 690);
        } else if (!screen.isEmpty()) {
            f->resize(screen.width() - 30, screen.height() - 30);
        }
        if (GetMonitors().size() == 1 && !screen.isEmpty()) {
            int left = f->x(), top = f->y(), height = f->height();
            if (left < 0 || left > screen.width())
                left = 0;
            if (top < 0 || top > screen.height())
                top = 0;
            if (top + height > screen.height()) {
                top = 0;
                height = screen.height() - 20;
            }
            f->move(left, top);
            f->resize(f->width(), height);
        }
        f->FirstShow = false;
    }
    if (auto *txtSuchen = f->Control<QLineEdit>(QStringLiteral("txtSuchen"));
        txtSuchen && txtSuchen->isEnabled() && txtSuchen->isVisible()) {
        txtSuchen->setFocus();
        txtSuchen->selectAll();
    }
    // The tips appear once: at the first start. Without a help viewer they are skipped without
    // a word: a new user is not greeted with a message about missing help (they are not owed
    // later either); the help command itself still says that help is missing.
    if (Options().OptShowTips) {
        Options().OptShowTips = false;
        // A settings file that cannot take the mark (a full disk) shows the tips once more at the
        // next start; that is no reason for a message at this one.
        try {
            IniWriteBool(QStringLiteral("Optionen"), QStringLiteral("ShowTips"), false);
        } catch (const std::exception &) {
        }
        OpenHelpTopicQuietly(QStringLiteral("TippsTricks.htm"));
    }
}

// ---------------------------------------------------------------------------------------
// Commands.

void NewAdrFile()
{
    bool discarded = false; // "Nein": the changes are given up, but only with the new file
    if (Session().AdrFileModified) {
        switch (MsgBox(nullptr, NewFileQuestionText, ProgramTitle, MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDYES:
            SaveCurrentFile();
            break;
        case IDNO:
            Session().AdrFileModified = false;
            discarded = true;
            break;
        default:
            return;
        }
    }

    // The templates are chosen while the open file is still open: "Abbrechen" cancels the new
    // file and leaves that file as it was, its unsaved changes marked as before.
    QString captions;
    {
        QPointer<TF_Dateivorlagen> dlg = new TF_Dateivorlagen(AppWindows.frm_Main);
        const int result = NewFileDialogHook() ? NewFileDialogHook()(*dlg) : dlg->exec();
        if (!dlg || result != QDialog::Accepted) {
            delete dlg.data();
            if (discarded)
                Session().AdrFileModified = true;
            return;
        }
        captions = NewFileCaptionsOf(*dlg, result);
        delete dlg.data();
    }
    if (!closeCurrentFile())
        return;
    Session().FieldCaptions = captions;
    emit Session().FieldCaptionsChanged(Session().FieldCaptions);
    emit Session().FieldPresetsChanged(false);

    if (Session().CurrentFileName.isEmpty()) {
        Session().CurrentFileName = UnnamedFileName;
        LoadFileViewSettings(UnnamedFileName);
        SessionSetCaption(ProgramTitle + QStringLiteral(" - ") + UnnamedFileName);
        AddDefaultCategories();
        SessionUpdateAdrView(false);
    }
    AddDefaultFilters(Session().FilterList);
    SetDefaultTableDefs();
    setTablePageCaptions();
    SessionSelectFunctionTab(true);
}

void ChooseAndOpenFile()
{
    TOpenDialogRequest req;
    req.Title = QStringLiteral("Adressdateien");
    // The data folder (the setting "Datenverzeichnis" as the program resolved it at start), then
    // the folder of the last choice; never the program's own folder with its shipped files.
    req.InitialDir = FileDialogStartFolder(QString());
    req.Filter = QStringLiteral("Adressdateien (*.qlmap)|*.qlmap|Adressdateien - Version 3-9 (*.qvb)|*.qvb|"
                                "Alle Dateien|*.*|Alle Dateien|*");
    if (!ExecuteOpenDialog(req) || req.FileName.isEmpty())
        return;
    // Read before the open file is closed: a file that cannot be opened leaves that one open.
    // by name (user-named): the file the user chose in the open dialog (a link is meant)
    if (!PrepareAdrFileOpen(req.FileName))
        return;
    if (!Session().CurrentFileName.isEmpty() && !closeCurrentFile()) {
        DropAdrFileReadAhead();
        return;
    }
    Session().LoadFromNetStream = false;
    QString name = req.FileName;
    // by name (user-named): as above
    if (LoadAdrFile(name))
        fileOpened(name, false);
}

QStringList RecentFileMenuPaths()
{
    QStringList paths;
    for (QAction *a : fileItems(reopenMenu()))
        paths << pathOfItem(a);
    return paths;
}

void HandleReopenMenu(const QString &FileName)
{
    QMenu *menu = reopenMenu();
    if (!menu || FileName.isEmpty())
        return;
    QStringList paths = RecentFileMenuPaths();
    PutOnTopOfRecentFiles(paths, FileName);
    // The separator that holds the place of an empty list goes with the first item.
    for (QAction *a : menu->actions()) {
        menu->removeAction(a);
        a->deleteLater();
    }
    for (int i = 0; i < paths.size(); ++i) {
        auto *a = new QAction(QStringLiteral("&%1 ").arg(i + 1) + paths[i], menu);
        a->setObjectName(QStringLiteral("mnu_ReopenItem%1").arg(i + 1));
        a->setProperty("Handler", QStringLiteral("mnu_ReopenClick"));
        QObject::connect(a, &QAction::triggered, AppWindows.frm_Main, [a] {
            if (AppWindows.frm_Main)
                AppWindows.frm_Main->Run(QStringLiteral("mnu_ReopenClick"), a);
        });
        menu->addAction(a);
    }
    menu->menuAction()->setEnabled(true);
}

void ReopenFile(QObject *Sender)
{
    const QString path = pathOfItem(qobject_cast<QAction *>(Sender));
    if (path.isEmpty())
        return;
    // by name (user-named): a file of the user's recent list
    if (!QFileInfo(path).isFile()) {
        ShowMsg(FileNotFoundText(path));
        return;
    }
    // by name (user-named): a file of the user's recent list (a link is meant)
    if (!PrepareAdrFileOpen(path))
        return;
    if (!closeCurrentFile()) {
        DropAdrFileReadAhead();
        return;
    }
    QString name = path;
    // by name (user-named): as above
    if (LoadAdrFile(name))
        fileOpened(name, true);
}

void bnReopenClick(QObject *Sender)
{
    const QList<QAction *> items = fileItems(reopenMenu());
    if (items.isEmpty()) {
        ShowMsg(NoRecentFilesText);
        return;
    }
    QMenu *pop = AppWindows.frm_Main ? AppWindows.frm_Main->PopupMenu(QStringLiteral("popReopen")) : nullptr;
    if (!pop)
        return;
    for (QAction *a : pop->actions()) {
        pop->removeAction(a);
        a->deleteLater();
    }
    for (QAction *item : items) {
        auto *a = new QAction(item->text(), pop);
        a->setProperty("Handler", QStringLiteral("mnu_ReopenClick"));
        a->setCheckable(true);
        a->setChecked(pathOfItem(item).left(255) == Session().CurrentFileName);
        QObject::connect(a, &QAction::triggered, AppWindows.frm_Main, [a] {
            if (AppWindows.frm_Main)
                AppWindows.frm_Main->Run(QStringLiteral("mnu_ReopenClick"), a);
        });
        pop->addAction(a);
    }
    auto *button = qobject_cast<QWidget *>(Sender);
    PopupMenuAtControl(button ? button : AppWindows.frm_Main->Control(QStringLiteral("bnReopen")), pop, false);
}

void ClearRecentFiles()
{
    {
        // by name (private): the settings file
        TIniFile ini(IniFileName);
        ini.EraseSection(QStringLiteral("Files"));
        // by name (private): the settings file
        ini.UpdateFile();
    }
    if (QMenu *menu = reopenMenu()) {
        for (QAction *a : menu->actions()) {
            menu->removeAction(a);
            a->deleteLater();
        }
        menu->menuAction()->setEnabled(false);
    }
    ShowMsg(RecentFilesClearedText);
}

void QuitProgram()
{
    // Settings the close cannot write (a full disk) are said once, by the end's close query.
    const THoldSettingsFailures hold;
    if (!closeCurrentFile())
        return;
    if (AppWindows.frm_Main) {
        AppWindows.frm_Main->ProgramEnding = true;
        AppWindows.frm_Main->close();
    }
}
