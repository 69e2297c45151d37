#include "docpage.h"

#include "adr_dataunit.h"
#include "adr_record.h"
#include "adr_session.h"
#include "frm_linkfiles.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "linkfields.h"
#include "main_view.h"
#include "namelist.h"
#include "net_notify.h"
#include "netcom.h"
#include "options.h"
#include "session_hooks.h"
#include "tw_library.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStackedWidget>
#include <QTableWidget>
#include <QUrl>

#include <algorithm>
#include <exception>

namespace {

// The items of the current address while its documents are shown or changed.
QStringList g_docList;

QWidget *ctl(const char *Name)
{
    return AppWindows.frm_Main ? AppWindows.frm_Main->Control(QString::fromUtf8(Name)) : nullptr;
}

QTableWidget *grid()
{
    return AppWindows.frm_Main ? AppWindows.frm_Main->Control<QTableWidget>(QStringLiteral("sgFiles")) : nullptr;
}

bool pageActive(const char *PageName)
{
    auto *pages = AppWindows.frm_Main ? AppWindows.frm_Main->Control<QStackedWidget>(QStringLiteral("TabN1")) : nullptr;
    return pages && pages->currentWidget() && pages->currentWidget()->objectName() == QLatin1String(PageName);
}

QString netRequest(const QString &Cmd, int ID)
{
    return JoinSepFields({QStringLiteral("cmd=") + Cmd, QStringLiteral("File=") + Session().CurrentFileName,
                          QStringLiteral("AdrID=") + QString::number(ID)},
                         SepKeyValue);
}

bool shiftHeld()
{
    return QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
}

void layoutRefresh()
{
    UpdateStatusLine();
    if (AppWindows.frm_Main)
        AppWindows.frm_Main->FormResize();
}

void setHeaderLabels(QTableWidget *Grid)
{
    const QString marker = Options().OptSortDown ? QStringLiteral("v  ") : QStringLiteral("^  ");
    const int col = Options().OptSortfilter == 1 ? 1 : 0;
    Grid->setHorizontalHeaderLabels({(col == 0 ? marker : QString()) + QStringLiteral("Dateiname"),
                                     (col == 1 ? marker : QString()) + QStringLiteral("Datum")});
}

void setEnabled(const char *Name, bool On)
{
    if (QWidget *w = ctl(Name))
        w->setEnabled(On);
}

void sgFilesClick()
{
    auto *pnPath = qobject_cast<QLabel *>(ctl("pnPath"));
    if (!pnPath)
        return;
    const QString path = SelectedDocPath();
    if (path.isEmpty()) {
        pnPath->clear();
        pnPath->setToolTip(QString());
        return;
    }
    const QString mapped = MapPathForMobile(path);
    if (LinkedFileExists(path)) {
        pnPath->setStyleSheet(QString());
        const QString folder = LinkFolderOf(mapped);
        pnPath->setText(pnPath->fontMetrics().elidedText(folder, Qt::ElideMiddle, std::max(40, pnPath->width() - 8)));
        pnPath->setToolTip(QStringLiteral("Verzeichnispfad |") + folder);
    } else {
        pnPath->setStyleSheet(QStringLiteral("color: red"));
        pnPath->setText(QStringLiteral("Nicht gefunden: ") + path);
        pnPath->setToolTip(QStringLiteral("Verzeichnispfad |") + path);
    }
}

} // namespace

// ---------------------------------------------------------------- shared helpers

TLinkFilesDialogFn &LinkFilesDialogHook()
{
    static TLinkFilesDialogFn hook;
    return hook;
}

QString &LastLinkFolder()
{
    static QString folder;
    return folder;
}

bool ChooseLinkFiles(const QString &Title, const QString &Filter, QStringList &Files)
{
    if (LinkFilesDialogHook())
        return LinkFilesDialogHook()(Title, Filter, LastLinkFolder(), Files);
    QPointer<QFileDialog> dlg = new QFileDialog(AppWindows.frm_Main);
    dlg->setOption(QFileDialog::DontUseNativeDialog, true);
    dlg->setAttribute(Qt::WA_DeleteOnClose, false);
    dlg->setAcceptMode(QFileDialog::AcceptOpen);
    dlg->setFileMode(QFileDialog::ExistingFiles);
    dlg->setWindowTitle(Title);
    dlg->setNameFilters(Filter.split(QStringLiteral(";;")));
    if (!LastLinkFolder().isEmpty())
        dlg->setDirectory(LastLinkFolder());
    const int result = dlg->exec();
    if (!dlg)
        return false;
    if (result == QDialog::Accepted)
        Files = dlg->selectedFiles();
    delete dlg;
    return result == QDialog::Accepted && !Files.isEmpty();
}

TAdresse *LinkPageAdr()
{
    TAdrSession &s = Session();
    if (s.ViewList.Count() == 0 || s.CurrentAdrIndex < 0 || s.CurrentAdrIndex >= s.AdrList.Count())
        return nullptr;
    return s.AdrList.Items(s.CurrentAdrIndex);
}

bool BeginLinkChange(TAdresse *A)
{
    return !Session().NetworkMode || NetCom()->CanEditAdr(A);
}

void ReleaseLinkRecord(TAdresse *A)
{
    if (Session().NetworkMode && A)
        NetCom()->ServerRequest(netRequest(QStringLiteral("ReleaseRecord"), A->ID));
}

void FinishLinkChange(TAdresse *A, bool Stamp)
{
    if (Stamp)
        A->LastTime = SessionNow().toString(QStringLiteral("yyyyMMddHHmmss"));
    if (Session().NetworkMode) {
        ServerTookChange(NetCom()->ServerSendUpdateData(netRequest(QStringLiteral("UpdateAndReleaseRecord"), A->ID), A));
    } else {
        Session().AdrFileModified = true;
    }
}

bool LinkedFileExists(const QString &StoredPath)
{
    // by name (look only): whether a document an address links is there, for the list
    return !StoredPath.isEmpty() && QFileInfo::exists(MapPathForMobile(StoredPath));
}

void OpenLocalPath(const QString &Path)
{
    if (Path.isEmpty())
        return;
    const QFileInfo fi(Path);
    // by name (helper): whether the file or folder its caller names is there
    if (!fi.isAbsolute() || !fi.exists()) {
        ShowMsg(QStringLiteral("Die Datei bzw. das Verzeichnis\r\r") + Path + QStringLiteral("\r\rwurde nicht gefunden!"));
        return;
    }
    // by name (helper): opens the file or folder its caller names with the desktop's program
    QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath()));
}

bool MoveLinkedFile(const QString &OldPath, const QString &NewPath)
{
    // The move would silently replace a file that is already there: refuse it.
    // by name (helper): whether the target its caller names is taken by another file
    if (QFileInfo::exists(NewPath) && QFileInfo(NewPath).canonicalFilePath() != QFileInfo(OldPath).canonicalFilePath()) {
        ShowMsg(QStringLiteral("Die Datei\r\r") + NewPath +
                QStringLiteral("\r\rexistiert bereits. Die Verknüpfung und die Datei bleiben unverändert."));
        return false;
    }
    try {
        // by name (helper): moves the document its caller names
        MoveFileSafe(OldPath, NewPath);
        return true;
    } catch (const std::exception &E) {
        ShowMsg(QStringLiteral("Die Datei\r\r") + OldPath + QStringLiteral("\r\rkonnte nicht nach\r\r") + NewPath +
                QStringLiteral("\r\rverschoben werden. Die Verknüpfung bleibt unverändert.\r\r") + QString::fromUtf8(E.what()));
        return false;
    }
}

bool DeleteLinkedFile(const QString &Path)
{
    const QFileInfo fi(Path);
    // by name (helper): what stands at the document its caller names
    if (!fi.exists() && !fi.isSymLink())
        return true;
    // by name (helper): removes the document its caller names
    if (!fi.isDir() && QFile::remove(Path))
        return true;
    ShowMsg(QStringLiteral("Die Datei\r\r") + Path + QStringLiteral("\r\rkonnte nicht gelöscht werden! Die Verknüpfung bleibt erhalten."));
    return false;
}

void ShowBadLinkPath(const QString &Path)
{
    QString shown = Path;
    for (QChar &c : shown)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('?');
    ShowMsg(QStringLiteral("Der Name\r\r") + shown +
            QStringLiteral("\r\rkann nicht verknüpft werden: Er muss ein vollständiger Pfad (beginnend mit \"/\") ohne Steuerzeichen sein."));
}

void FillDefaultFolderMenu(Tfrm_Main *Form, QMenu *Menu, int FixedCount, const QString &Section, const QString &Handler,
                           const QString &Hint)
{
    const QList<QAction *> actions = Menu->actions();
    for (int i = FixedCount; i < actions.size(); ++i) {
        Menu->removeAction(actions[i]);
        delete actions[i];
    }
    QStringList folders;
    // by name (private): the settings file
    ReadListEditSection(IniFileName, Section, folders);
    for (int i = 0; i < folders.size(); ++i) {
        auto *a = new QAction(folders[i], Menu);
        a->setObjectName(QStringLiteral("mnu_DefaultFolder%1").arg(i));
        a->setData(folders[i]);
        a->setProperty("Tag", i);
        a->setToolTip(Hint);
        a->setStatusTip(Hint);
        a->setProperty("Handler", Handler);
        QObject::connect(a, &QAction::triggered, Form, [Form, a, Handler] { Form->Run(Handler, a); });
        Menu->addAction(a);
    }
}

QString FolderOfMenuItem(const QAction *Item)
{
    if (!Item)
        return QString();
    if (Item->data().isValid() && !Item->data().toString().isEmpty())
        return Item->data().toString();
    if (Item->text() == u"Dokumente")
        return DocumentsDir;
    return Item->text();
}

QAction *AddPopupItem(Tfrm_Main *Form, QMenu *Menu, const char *Name, const QString &Caption, const char *Handler)
{
    auto *a = new QAction(Caption, Menu);
    a->setObjectName(QString::fromUtf8(Name));
    const QString handler = Handler ? QString::fromUtf8(Handler) : QString::fromUtf8(Name) + QStringLiteral("Click");
    a->setProperty("Handler", handler);
    QObject::connect(a, &QAction::triggered, Form, [Form, a, handler] { Form->Run(handler, a); });
    Menu->addAction(a);
    return a;
}

void AddFromDefaultFolder(QObject *Sender, void (*Add)(QObject *))
{
    const QString folder = FolderOfMenuItem(qobject_cast<QAction *>(Sender));
    // by name (user-named): a document folder of the user's own settings, chosen in the menu
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        ShowMsg(ExpandMsgPlaceholders(QStringLiteral("Das Verzeichnis\r\r<tx1>\r\rexistiert nicht oder ist zur Zeit (z.B. im Netzwerk) nicht verfügbar!"),
                                      {folder}));
        return;
    }
    LastLinkFolder() = folder;
    Add(Sender);
}

void EditDefaultFolders(const QString &Section, const QString &Caption)
{
    // by name (private): the settings file
    Tf_ListEdit dlg(AppWindows.frm_Main, IniFileName, Section);
    dlg.bnHelpInfo->setToolTip(QStringLiteral("Vorgabeverzeichnisse"));
    dlg.setWindowTitle(Caption);
    dlg.exec();
}

TAdresse *BeginLinkPageChange()
{
    TAdresse *A = LinkPageAdr();
    return A && BeginLinkChange(A) ? A : nullptr;
}

void ShowDefaultFolderMenu(const QString &PopupName, const QString &Section, const QString &Handler, const QString &Hint,
                           const char *Control)
{
    QMenu *menu = AppWindows.frm_Main ? AppWindows.frm_Main->PopupMenu(PopupName) : nullptr;
    if (!menu)
        return;
    FillDefaultFolderMenu(AppWindows.frm_Main, menu, 7, Section, Handler, Hint);
    PopupMenuAtControl(ctl(Control), menu, false);
}

void AddDefaultFolderMenuItems(Tfrm_Main *Form, QMenu *Menu, const TDefaultFolderMenuNames &Names, const QString &EditCaption,
                               const char *Handler, std::function<QString()> MappedSelection)
{
    AddPopupItem(Form, Menu, Names.Template, QStringLiteral("dummy"));
    Menu->actions().last()->setVisible(false);
    AddPopupItem(Form, Menu, Names.Manage, EditCaption);
    Menu->addSeparator();
    AddPopupItem(Form, Menu, Names.Documents, QStringLiteral("Dokumente"), Handler);
    AddPopupItem(Form, Menu, Names.CurrentDir, QStringLiteral("Aus aktuellem Verzeichnis..."), Handler);
    AddPopupItem(Form, Menu, Names.FileDir, QStringLiteral("Verzeichnis von Datei"), Handler);
    Menu->addSeparator();
    const QString currentDir = QString::fromUtf8(Names.CurrentDir);
    const QString fileDir = QString::fromUtf8(Names.FileDir);
    QObject::connect(Menu, &QMenu::aboutToShow, Menu, [Form, currentDir, fileDir, MappedSelection] {
        const QString cwd = QDir::currentPath();
        if (QAction *a = Form->Action(currentDir)) {
            a->setText(cwd);
            a->setData(cwd);
        }
        if (QAction *a = Form->Action(fileDir)) {
            const QString mapped = MappedSelection();
            const QString folder = LinkFolderOf(mapped);
            a->setVisible(!mapped.isEmpty() && mapped != cwd && !folder.isEmpty());
            a->setText(folder);
            a->setData(folder);
        }
    });
}

void AddLinkedFileMenuItems(Tfrm_Main *Form, QMenu *Menu, const char *const (&Names)[5], const char *OpenHandler,
                            const QString &OrderCaption)
{
    AddPopupItem(Form, Menu, Names[0], QStringLiteral("Öffnen"), OpenHandler);
    AddPopupItem(Form, Menu, Names[1], QStringLiteral("Öffnen mit..."));
    AddPopupItem(Form, Menu, Names[2], QStringLiteral("Datei löschen"));
    Menu->addSeparator();
    AddPopupItem(Form, Menu, Names[3], OrderCaption);
    Menu->addSeparator();
    AddPopupItem(Form, Menu, Names[4], QStringLiteral("Eigenschaften"));
}

void OpenLinkFolder(const QString &Mapped)
{
    const QString folder = LinkFolderOf(Mapped);
    if (!folder.isEmpty())
        // by name (user-named): the folder of a document the user's address links, opened by the desktop at his
        //   command
        OpenLocalPath(folder);
}

bool ConfirmDeleteLinkedFile(const QString &Path)
{
    return MsgBox(nullptr,
                  QStringLiteral("Wollen Sie die Datei \r\r") + Path +
                      QStringLiteral("\r\rwirklich löschen und deren Verknüpfung entfernen?\r\rVorgang kann nicht rückgängig gemacht werden!"),
                  QStringLiteral("Löschen bestätigen"), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool AskRenameLink(TAdresse *A, const QString &Mapped, QString &NewPath)
{
    bool move = false;
    int result;
    {
        Tf_Rename dlg(AppWindows.frm_Main);
        // by name (look only): whether the document an address links is there, for the rename dialog
        dlg.SetOldPath(Mapped, QFileInfo::exists(Mapped));
        result = dlg.exec();
        NewPath = dlg.edNew->text().trimmed();
        move = dlg.cbRenameFile->isEnabled() && dlg.cbRenameFile->isChecked();
    }
    bool change = result == QDialog::Accepted && !NewPath.isEmpty() && NewPath != Mapped;
    if (change && IsBadLinkPath(NewPath)) {
        ShowBadLinkPath(NewPath);
        change = false;
    }
    // The link follows the file only once the file is where the link will point.
    // by name (user-named): a document the user's address links, moved to the name he typed
    if (change && move && !MoveLinkedFile(Mapped, NewPath))
        change = false;
    if (!change)
        ReleaseLinkRecord(A);
    return change;
}

// ---------------------------------------------------------------- the documents page

QString SelectedDocPath()
{
    QTableWidget *g = grid();
    if (!g || g->currentRow() < 0)
        return QString();
    QTableWidgetItem *it = g->item(g->currentRow(), 0);
    return it ? it->data(Qt::UserRole).toString() : QString();
}

void FillDocGrid(QTableWidget *Grid, const QStringList &List)
{
    if (!Grid)
        return;
    Grid->setRowCount(int(List.size()) + (List.isEmpty() ? 1 : 0));
    setHeaderLabels(Grid);
    if (List.isEmpty())
        return;
    QStringList rows = Options().OptSortfilter == 1 ? DocItemsByDate(List) : List;
    if (!Options().OptSortDown)
        std::reverse(rows.begin(), rows.end());
    for (int r = 0; r < rows.size(); ++r) {
        const QString path = LinkItemPath(rows[r]);
        QString shown = path;
        shown.replace(QLatin1Char('\\'), QLatin1Char('/'));
        auto *name = new QTableWidgetItem(LinkFileNameOf(shown));
        name->setData(Qt::UserRole, path);
        name->setToolTip(path);
        Grid->setItem(r, 0, name);
        Grid->setItem(r, 1, new QTableWidgetItem(LinkItemDate(rows[r])));
    }
}

void ShowDocumentList()
{
    if (Session().ViewList.Count() == 0)
        return;
    g_docList.clear();
    if (!pageActive("pgDokumente"))
        return;
    QTableWidget *g = grid();
    if (!g)
        return;
    g->clearContents();
    g->setRowCount(1);
    const TAdresse *A = LinkPageAdr();
    const QString docs = A ? A->DocFiles : QString();
    for (const QString &item : SplitLinkItems(docs))
        AddSortedDocItem(g_docList, item);
    FillDocGrid(g, g_docList);
    if (g->currentRow() < 0 && !g_docList.isEmpty())
        g->setCurrentCell(0, 0);
    sgFilesClick();
    for (const char *n : {"bnDelDoc", "bnOpenDoc", "bnEditDoc"})
        setEnabled(n, !docs.isEmpty());
}

void AddDocumentLinks(QObject *)
{
    TAdresse *A = BeginLinkPageChange();
    if (!A)
        return;
    QStringList files;
    if (!ChooseLinkFiles(QStringLiteral("Dokumentverknüpfungen hinzufügen..."), QStringLiteral("Alle Dateien (*)"), files)) {
        ReleaseLinkRecord(A);
        return;
    }
    // The new value is built completely before it is set once; a failure gives the record back.
    try {
        QStringList list;
        for (const QString &item : SplitLinkItems(A->DocFiles))
            AddSortedDocItem(list, item);
        for (const QString &f : files) {
            if (IsBadLinkPath(f)) {
                ShowBadLinkPath(f);
                continue;
            }
            // by name (user-named): the documents the user chose to link, their dates for the list
            AddSortedDocItem(list, MakeDocItem(f, GetFileDateTime(f).date()));
        }
        A->DocFiles = JoinLinkItems(list);
        g_docList = list;
    } catch (const std::exception &E) {
        ReleaseLinkRecord(A);
        ReportException(AppWindows.frm_Main, E);
        return;
    }
    A->LastTime = SessionNow().toString(QStringLiteral("yyyyMMddHHmmss"));
    FillDocGrid(grid(), g_docList);
    FinishLinkChange(A, false);
    ShowDocumentList();
    layoutRefresh();
}

void RemoveDocumentLink(QObject *Sender)
{
    TAdresse *A = LinkPageAdr();
    QTableWidget *g = grid();
    if (!A || !g || A->DocFiles.isEmpty())
        return;
    if (Sender && !shiftHeld() &&
        MsgBox(nullptr, QStringLiteral("Wollen Sie die Dateiverknüpfung(en) wirklich entfernen?"), QStringLiteral("Entfernen bestätigen"),
               MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (!BeginLinkChange(A))
        return;
    QList<int> rows;
    for (const QModelIndex &i : g->selectionModel()->selectedRows())
        rows << i.row();
    if (rows.isEmpty() && g->currentRow() >= 0)
        rows << g->currentRow();
    std::sort(rows.begin(), rows.end());
    QString docs = A->DocFiles;
    for (int r : rows)
        if (QTableWidgetItem *it = g->item(r, 0))
            RemoveDocByPath(docs, it->data(Qt::UserRole).toString());
    A->DocFiles = docs;
    FinishLinkChange(A, true);
    ShowDocumentList();
    layoutRefresh();
}

void DeleteFileAndLink(QObject *Sender)
{
    TAdresse *A = LinkPageAdr();
    if (!A || A->DocFiles.isEmpty())
        return;
    const QString path = SelectedDocPath();
    if (path.isEmpty())
        return;
    // Deleting a file cannot be undone: the question is always asked, Shift does not skip it.
    if (Sender && !ConfirmDeleteLinkedFile(path))
        return;
    if (!BeginLinkChange(A))
        return;
    // by name (user-named): a document the user's address links, removed at his command after his confirmation
    if (!DeleteLinkedFile(MapPathForMobile(path))) {
        ReleaseLinkRecord(A);
        return;
    }
    QString docs = A->DocFiles;
    RemoveDocByPath(docs, path);
    A->DocFiles = docs;
    FinishLinkChange(A, true);
    ShowDocumentList();
    layoutRefresh();
}

void EditDocumentLinks(QObject *)
{
    TAdresse *A = LinkPageAdr();
    if (!A || A->DocFiles.isEmpty())
        return;
    const QString old = SelectedDocPath();
    if (old.isEmpty() || !BeginLinkChange(A))
        return;
    QString newPath;
    if (!AskRenameLink(A, MapPathForMobile(old), newPath))
        return;
    QString docs = A->DocFiles;
    RenameDocByPath(docs, old, newPath);
    A->DocFiles = docs;
    FinishLinkChange(A, true);
    ShowDocumentList();
    layoutRefresh();
}

void OpenLinkedDoc()
{
    const QString path = SelectedDocPath();
    if (!path.isEmpty())
        // by name (user-named): a document the user's address links, opened by the desktop at his command
        OpenLocalPath(MapPathForMobile(path));
}

void OpenDocFolder()
{
    OpenLinkFolder(MapPathForMobile2(SelectedDocPath()));
}

void DefaultDocFolderMenu()
{
    ShowDefaultFolderMenu(QStringLiteral("popAddFile"), QStringLiteral("StdDirList"), QStringLiteral("mnu_ex1Click"),
                          QStringLiteral("Öffnet dieses Verzeichnis zum Hinzufügen von Dateien."), "bnAddDoc");
}

void OpenDocFolderEx1(QObject *Sender)
{
    AddFromDefaultFolder(Sender, &AddDocumentLinks);
}

void EditDefaultDocFolders()
{
    EditDefaultFolders(QStringLiteral("StdDirList"), QStringLiteral("Vorgabeverzeichniss für Dateiverknüpfungen..."));
}

void InstallDocPage(Tfrm_Main *Form)
{
    QTableWidget *g = Form->Control<QTableWidget>(QStringLiteral("sgFiles"));
    if (!g || g->property("DocPageInstalled").toBool())
        return;
    g->setProperty("DocPageInstalled", true);
    g->setSelectionMode(QAbstractItemView::ExtendedSelection);
    g->setTextElideMode(Qt::ElideRight);
    setHeaderLabels(g);
    QObject::connect(g->horizontalHeader(), &QHeaderView::sectionClicked, Form, [g](int col) {
        if (col < 0 || col > 1)
            return;
        if (col == Options().OptSortfilter)
            Options().OptSortDown = !Options().OptSortDown;
        Options().OptSortfilter = col;
        FillDocGrid(g, g_docList);
        g->viewport()->update();
    });
    QObject::connect(g, &QTableWidget::currentCellChanged, Form, [](int, int, int, int) { sgFilesClick(); });
    QObject::connect(g, &QTableWidget::cellDoubleClicked, Form, [Form](int, int) { Form->Run(QStringLiteral("bnOpenDocClick"), nullptr); });
    QObject::connect(g, &QWidget::customContextMenuRequested, Form, [Form, g](const QPoint &pos) {
        const int row = g->rowAt(pos.y());
        if (row < 0)
            return;
        if (row != g->currentRow())
            g->setCurrentCell(row, 0);
        if (QMenu *m = Form->PopupMenu(QStringLiteral("PopOneFile")))
            m->popup(g->viewport()->mapToGlobal(pos));
    });

    if (QMenu *m = Form->PopupMenu(QStringLiteral("PopOneFile")); m && m->actions().isEmpty())
        AddLinkedFileMenuItems(Form, m,
                               {"mnu_OpenDocFile", "mnu_openDocFileWith", "mnu_DeleteAndRemoveFile", "mnu_ChangeDocOrder",
                                "mnu_PropFile"},
                               "bnOpenDocClick", QStringLiteral("Reihenfolge der Dokumente ändern..."));
    if (QMenu *m = Form->PopupMenu(QStringLiteral("popAddFile")); m && m->actions().isEmpty())
        AddDefaultFolderMenuItems(Form, m, {"mnu_ex1", "Verzeichnisverwaltung1", "mnu_OwnFiles", "mnu_OpenActDir", "mnu_DirFromFile"},
                                  QStringLiteral("Dokumenten-Verzeichnisvorgaben verwalten..."), "mnu_ex1Click",
                                  [] { return MapPathForMobile(SelectedDocPath()); });

    QStringList owned;
    RegisterOwnCommand(owned, QStringLiteral("bnAddDocMouseUp"), [](QObject *) { DefaultDocFolderMenu(); });
    RegisterOwnCommand(owned, QStringLiteral("bnAddDocClick"), [](QObject *Sender) { AddDocumentLinks(Sender); });
    RegisterOwnCommand(owned, QStringLiteral("bnEditDocClick"), [](QObject *Sender) { EditDocumentLinks(Sender); });
    RegisterOwnCommand(owned, QStringLiteral("bnDelDocClick"), [](QObject *Sender) { RemoveDocumentLink(Sender); });
    RegisterOwnCommand(owned, QStringLiteral("bnOpenDocClick"), [](QObject *) { OpenLinkedDoc(); });
    RegisterOwnCommand(owned, QStringLiteral("bnOpenFolderClick"), [](QObject *) { OpenDocFolder(); });
    RegisterOwnCommand(owned, QStringLiteral("mnu_DeleteAndRemoveFileClick"), [](QObject *Sender) { DeleteFileAndLink(Sender); });
    RegisterOwnCommand(owned, QStringLiteral("mnu_ex1Click"), [](QObject *Sender) { OpenDocFolderEx1(Sender); });
    RegisterOwnCommand(owned, QStringLiteral("Verzeichnisverwaltung1Click"), [](QObject *) { EditDefaultDocFolders(); });
    QObject::connect(Form, &Tfrm_Main::DetailPagesShown, Form, [] { ShowDocumentList(); });
    QObject::connect(Form, &QObject::destroyed, [owned] {
        UnregisterOwnCommands(owned);
        g_docList.clear();
    });
}
