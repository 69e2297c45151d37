/*
 * Shows the pictures linked in the PicturePath field of the current address and runs the commands
 * that change those links. ShowPictureTab rebuilds the page from the field and goes back to
 * picture 1, while ShowPictureList follows a click in the list. Both load the file into the shared
 * PictureImage and PicBitmap, which TPicturePainter draws into pbBild. CurrentPicNr links the list
 * row to the entry in the field, and the commands act on that number. A command that changes the
 * field first takes the record with BeginLinkChange or BeginLinkPageChange, then stores a changed
 * copy. InstallPicPage connects all this to the main window.
 */
#include "picpage.h"

#include "adr_record.h"
#include "adr_session.h"
#include "docpage.h"
#include "frm_linkfiles.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "frm_zoompic.h"
#include "linkfields.h"
#include "namelist.h"
#include "session_hooks.h"
#include "tw_library.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>

namespace {

// The picture viewer while it is open: the main window routes the arrow keys to it.
QPointer<Tf_Zoompic> f_Zoompic;

// Gives null when there is no main window, so the helpers built on it turn into no-ops instead of
// needing a check at each call.
QWidget *ctl(const char *Name)
{
    return AppWindows.frm_Main ? AppWindows.frm_Main->Control(QString::fromUtf8(Name)) : nullptr;
}

QLabel *label(const char *Name)
{
    return qobject_cast<QLabel *>(ctl(Name));
}

QListWidget *picList()
{
    return AppWindows.frm_Main ? AppWindows.frm_Main->Control<QListWidget>(QStringLiteral("picList")) : nullptr;
}

void setEnabled(const char *Name, bool On)
{
    if (QWidget *w = ctl(Name))
        w->setEnabled(On);
}

void setText(const char *Name, const QString &Text)
{
    if (QLabel *l = label(Name))
        l->setText(Text);
}

// An empty style sheet takes the red away again and lets the label fall back to its inherited
// colour.
void setRed(const char *Name, bool Red)
{
    if (QLabel *l = label(Name))
        l->setStyleSheet(Red ? QStringLiteral("color: red") : QString());
}

void repaintPicture()
{
    if (QWidget *pb = ctl("pbBild"))
        pb->update();
}

// Clears PicBitmap, the image that gets painted. PictureImage keeps its content, so a caller that
// wants the loaded picture gone as well has to reset it itself.
void emptyPicture()
{
    PicBitmap() = QImage();
    repaintPicture();
}

bool picturesPageActive()
{
    auto *pages = AppWindows.frm_Main ? AppWindows.frm_Main->Control<QStackedWidget>(QStringLiteral("TabN1")) : nullptr;
    return pages && pages->currentWidget() && pages->currentWidget()->objectName() == QLatin1String("pgBilder");
}

// Whole kilobytes by integer division: 2560 bytes give "2 kb " and 1000 bytes give "0 kb ". A
// missing file or a folder gives an empty text.
QString sizeText(const QString &Path)
{
    const QFileInfo fi(Path);
    // by name (look only): the size of a linked picture, for the list
    return fi.isFile() ? QString::number(fi.size() / 1024) + QStringLiteral(" kb ") : QString();
}

// Loads Path into the shared picture and shows it; False when it could not be read.
bool loadAndShow(const QString &Path)
{
    // Reset before loading, so that a failed read cannot leave the previous address's picture on
    // the page. The result is copied to PicBitmap and repainted even on failure; a return code of
    // 0 counts as success.
    PictureImage() = QImage();
    // by name (helper): reads the picture its caller names
    const int r = LoadPictureFile(PictureImage(), Path);
    PicBitmap() = PictureImage();
    repaintPicture();
    return r == 0;
}

// Number counts from 1 as CurrentPicNr does: with three links, 3 gives items[2], while 0 or 4
// gives an empty string. A null address also gives an empty string, so callers may pass
// LinkPageAdr() unchecked.
QString storedPicture(const TAdresse *A, int Number)
{
    const QStringList items = A ? SplitLinkItems(A->PicturePath) : QStringList();
    return Number >= 1 && Number <= items.size() ? items[Number - 1] : QString();
}

// Prefers the name list's click hook, called with a null sender; without that hook just the
// picture page is rebuilt.
void refreshCurrentAdr()
{
    if (MainHooks().lbNamesClick)
        MainHooks().lbNamesClick(nullptr);
    else
        ShowPictureTab();
}

// Paints the shown picture into pbBild, scaled down to fit when larger, centred.
class TPicturePainter : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true for a paint event keeps it from pbBild, whose own painting would otherwise
    // follow this one. Other events pass through. The cast to QWidget holds because InstallPicPage
    // installs the filter on pbBild alone.
    bool eventFilter(QObject *Watched, QEvent *E) override
    {
        if (E->type() != QEvent::Paint)
            return false;
        auto *w = static_cast<QWidget *>(Watched);
        QPainter p(w);
        // The background is filled on each paint, so the margins beside a small picture, or the
        // whole box when there is no picture, show no remains of the last one.
        p.fillRect(w->rect(), w->palette().window());
        const QImage &img = PicBitmap();
        if (!img.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(PictureFitRect(img.size(), w->size()), img);
        }
        return true;
    }
};

const QString PictureFilter =
    QStringLiteral("Bilder (*.jpg *.jpeg *.png *.bmp *.tif *.tiff *.ico);;QLV Bilder (*.qlvpic);;Alle Dateien (*)");

} // namespace

// Handed out by reference and assigned directly by the page's methods. The range is not checked
// here; storedPicture answers a number that no longer fits with an empty path.
int &CurrentPicNr()
{
    static int number = 1;
    return number;
}

// Items follow the order of the field, so row + 1 is the number CurrentPicNr uses. The text is
// just the file name; the path as stored goes into UserRole, from where ShowPictureList and the
// default folder menu read it and map it. Without an address the list ends up empty.
void FillPictureList()
{
    QListWidget *list = picList();
    if (!list)
        return;
    list->clear();
    const TAdresse *A = LinkPageAdr();
    for (const QString &p : SplitLinkItems(A ? A->PicturePath : QString())) {
        auto *it = new QListWidgetItem(LinkFileNameOf(p), list);
        it->setData(Qt::UserRole, p);
        it->setToolTip(p);
    }
}

// The number goes back to 1 even when the shown list is empty and nothing else happens. While
// another notebook page is in front, only the path labels are set and an old picture is dropped;
// the list is not filled and no file is read.
void ShowPictureTab()
{
    CurrentPicNr() = 1;
    if (Session().ViewList.Count() == 0)
        return;
    const TAdresse *A = LinkPageAdr();
    const QString P = MapPathForMobile(storedPicture(A, 1));
    setText("lbPicPath", P);
    setText("Panel4", QStringLiteral("  ") + LinkFolderOf(P));
    if (!picturesPageActive()) {
        if (!PicBitmap().isNull()) {
            emptyPicture();
            setEnabled("sbRemovePic", false);
        }
        return;
    }
    FillPictureList();
    QListWidget *list = picList();
    // Selecting a row in code does not emit itemClicked, so ShowPictureList does not run here. The
    // first picture is loaded further down instead.
    if (list && list->count() > 0)
        list->setCurrentRow(0);
    setRed("lbPicPath", false);
    const int count = list ? list->count() : 0;
    setText("lbPicCount", QStringLiteral("( Bilder: ") + QString::number(count) + QStringLiteral(" )"));
    setEnabled("bnSelectPic", count >= 2);
    // Tag is the switch OpenPictureFile looks at: 0 means there is no link to open. It depends on
    // the link being there, not on the file existing.
    if (QWidget *open = ctl("bnOpenPicfile"))
        open->setProperty("Tag", P.isEmpty() ? 0 : 1);
    if (P.isEmpty()) {
        for (const char *n : {"bnZoom", "bnPrintPic", "sbRemovePic", "sbEditPic"})
            setEnabled(n, false);
        setText("lbPicSize", QString());
        emptyPicture();
        return;
    }
    // Removing stays possible when the file is missing, so that a dead link can still be taken out
    // of the field.
    setEnabled("sbRemovePic", true);
    // by name (look only): whether a linked picture is there, for the panel's colour
    if (QFileInfo::exists(P)) {
        setRed("Panel4", false);
        setText("lbPicSize", sizeText(P));
        // by name (user-named): a picture the user's address links, shown
        loadAndShow(P);
        for (const char *n : {"sbEditPic", "bnZoom", "bnPrintPic"})
            setEnabled(n, true);
    } else {
        setRed("Panel4", true);
        setText("lbPicPath", QStringLiteral("Nicht gefunden: ") + P);
        setText("Panel4", QStringLiteral("  Nicht gefunden: ") + P);
        setText("lbPicSize", QString());
        emptyPicture();
    }
}

// Shows the selected row's picture. The labels first get the path as stored and change to the
// mapped path once the file has loaded, so after a failed load the stored path is what remains
// visible beside the message. A list without a selection changes nothing.
void ShowPictureList()
{
    QListWidget *list = picList();
    if (!list || list->currentRow() < 0 || list->currentRow() >= list->count())
        return;
    // Row 2 becomes number 3. The remove, delete, rename and open commands work on this number, so
    // it has to be set before the file is tried: a link whose file is missing or unreadable must
    // be reachable by them too.
    CurrentPicNr() = list->currentRow() + 1;
    const QString stored = list->currentItem()->data(Qt::UserRole).toString();
    const QString mapped = MapPathForMobile(stored);
    setText("lbPicPath", stored);
    setText("Panel4", QStringLiteral("  ") + LinkFolderOf(stored));
    // by name (look only): whether a linked picture is there, for the panel's colour
    if (QFileInfo::exists(mapped)) {
        setRed("Panel4", false);
        // by name (user-named): a picture the user's address links, shown
        if (!loadAndShow(mapped)) {
            emptyPicture();
            ShowMsg(QStringLiteral("Datei ist ungültig!"));
            return;
        }
        setRed("lbPicPath", false);
        setText("lbPicPath", mapped);
        setText("Panel4", QStringLiteral("  ") + LinkFolderOf(mapped));
        setText("lbPicSize", sizeText(mapped));
    } else {
        setRed("lbPicPath", true);
        setRed("Panel4", true);
        setText("Panel4", QStringLiteral("Nicht gefunden: ") + stored);
        setText("lbPicSize", QString());
        PictureImage() = QImage();
        emptyPicture();
    }
}

// The record is taken before the file dialog opens, so each way out without a change has to
// release it. New links are collected in a copy of the field, and the address stays untouched
// until at least one path has been accepted.
void AddPictureLinks(QObject *)
{
    TAdresse *A = BeginLinkPageChange();
    if (!A)
        return;
    QStringList files;
    if (!ChooseLinkFiles(QStringLiteral("Bildverknüpfungen hinzufügen..."), PictureFilter, files)) {
        ReleaseLinkRecord(A);
        return;
    }
    QString field = A->PicturePath;
    QString last;
    for (const QString &f : files) {
        // A rejected path is reported and skipped, and the remaining files are still added. Since
        // last is set for accepted paths alone, it stays empty when all were rejected.
        if (IsBadLinkPath(f)) {
            ShowBadLinkPath(f);
            continue;
        }
        AppendLinkItem(field, f);
        last = f;
    }
    if (last.isEmpty()) {
        ReleaseLinkRecord(A);
        return;
    }
    A->PicturePath = field;
    FinishLinkChange(A, true);
    // Has to come after the field is stored, because FillPictureList reads PicturePath again from
    // the current address.
    FillPictureList();
    // With a and b already linked and c and d appended, last is d, its index 3 and the current
    // number 4. indexOf finds the first match, so a path that is in the field twice selects the
    // earlier entry.
    const int first = int(SplitLinkItems(field).indexOf(last));
    if (QListWidget *list = picList())
        list->setCurrentRow(first);
    CurrentPicNr() = first + 1;
    // by name (user-named): the last picture the user chose to link, shown and looked at
    if (loadAndShow(last) && QFileInfo::exists(last)) {
        for (const char *n : {"sbRemovePic", "bnZoom", "bnPrintPic", "sbEditPic"})
            setEnabled(n, true);
        if (QWidget *open = ctl("bnOpenPicfile"))
            open->setProperty("Tag", 1);
    }
    setText("lbPicPath", last);
    setText("Panel4", QStringLiteral("  ") + LinkFolderOf(last));
    setText("lbPicSize", sizeText(last));
    setEnabled("bnSelectPic", CurrentPicNr() >= 2 || SplitLinkItems(field).size() >= 2);
    setText("lbPicCount", QStringLiteral("( Bilder: ") + QString::number(SplitLinkItems(field).size()) + QStringLiteral(" )"));
}

// A changed picture field is stored (stamped, sent or marked as changed) and the page shows it.
static void storePictureField(TAdresse *A, const QString &Field)
{
    // ShowPictureTab reads the field again, so the new value must be in the address before it
    // runs. Afterwards the page stands on picture 1, whichever picture the command was used on.
    A->PicturePath = Field;
    FinishLinkChange(A, true);
    ShowPictureTab();
}

// The shown picture's link leaves the field.
static void removeShownPicture(TAdresse *A)
{
    QString field = A->PicturePath;
    // The entry is named by its number, not by its path, and the number is read before
    // storePictureField, which resets it to 1.
    RemoveLinkItem(field, CurrentPicNr());
    storePictureField(A, field);
}

// Asks first when there is a sender and Shift is not held; a null sender or Shift removes the link
// at once. The label's text serves the question only, while the entry removed is the one under
// CurrentPicNr. The record is taken after the answer, so a refusal has nothing to release.
void RemovePictureLink(QObject *Sender)
{
    TAdresse *A = LinkPageAdr();
    if (!A || A->PicturePath.isEmpty())
        return;
    const QString shown = label("lbPicPath") ? label("lbPicPath")->text() : QString();
    if (Sender && !QApplication::keyboardModifiers().testFlag(Qt::ShiftModifier) &&
        MsgBox(nullptr, QStringLiteral("Wollen Sie die Verknüpfung zum Bild \r\r") + shown + QStringLiteral("\r\rwirklich entfernen?"),
               QStringLiteral("Entfernen bestätigen"), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (!BeginLinkChange(A))
        return;
    removeShownPicture(A);
}

void DeletePictureFile(QObject *Sender)
{
    TAdresse *A = LinkPageAdr();
    if (!A || A->PicturePath.isEmpty())
        return;
    // The file is the stored path of the shown picture, never the text of the label (which may
    // read "Nicht gefunden: ...").
    const QString path = MapPathForMobile(storedPicture(A, CurrentPicNr()));
    // Shift does not skip this question, unlike in RemovePictureLink; a null sender does.
    if (Sender && !ConfirmDeleteLinkedFile(path))
        return;
    if (!BeginLinkChange(A))
        return;
    // by name (user-named): a picture the user's address links, removed at his command after his confirmation
    if (!path.isEmpty() && !DeleteLinkedFile(path)) {
        // The file goes first and the link second: if the file cannot be deleted, the link stays
        // in the field and the record is given back unchanged. With an empty path there is no file
        // to delete and just the entry is removed.
        ReleaseLinkRecord(A);
        return;
    }
    removeShownPicture(A);
    refreshCurrentAdr();
}

void EditPictureLinks(QObject *)
{
    TAdresse *A = LinkPageAdr();
    // The checks run from left to right, so the record is not taken when there is no address or no
    // link.
    if (!A || A->PicturePath.isEmpty() || !BeginLinkChange(A))
        return;
    // Kept in a local, so the replacement below hits the entry that was offered for renaming,
    // whatever happens to the current number while the dialog is open.
    const int number = CurrentPicNr();
    QString newPath;
    if (!AskRenameLink(A, MapPathForMobile(storedPicture(A, number)), newPath))
        return;
    QString field = A->PicturePath;
    ReplaceLinkItem(field, number, newPath);
    storePictureField(A, field);
}

void ChangePictureOrder(QObject *)
{
    TAdresse *A = BeginLinkPageChange();
    if (!A)
        return;
    int result;
    // Result and order are copied out of the dialog, which is destroyed at the end of the inner
    // block, before the record is stored and the page refreshed.
    QStringList order;
    {
        Tf_Order dlg(AppWindows.frm_Main);
        // The dialog gets a row counted from 0, hence the current number minus 1.
        dlg.SetItems(SplitLinkItems(A->PicturePath), CurrentPicNr() - 1);
        result = dlg.exec();
        order = dlg.Items();
    }
    if (result == QDialog::Accepted) {
        QString field;
        // A separator follows each path, the last one included: x and y become x, separator, y,
        // separator. An empty list gives an empty field.
        for (const QString &p : order)
            field += p + LinkItemSep;
        A->PicturePath = field;
        FinishLinkChange(A, false);
    } else if (Session().NetworkMode) {
        ReleaseLinkRecord(A);
    } else {
        Session().AdrFileModified = true;
    }
    refreshCurrentAdr();
}

// Runs the viewer as a modal dialog on the stack. While exec runs, f_Zoompic lets
// RouteZoomArrowKeys find it; when the dialog is destroyed the QPointer turns null by itself and
// the arrow keys take their normal way again.
void ShowZoomPicture()
{
    const TAdresse *A = LinkPageAdr();
    if (!A)
        return;
    const QString shown = label("lbPicPath") ? label("lbPicPath")->text() : QString();
    {
        Tf_Zoompic dlg(A->PicturePath, AppWindows.frm_Main);
        dlg.pbBild->resize(PicBitmap().size());
        dlg.pnPicStatus->setText(shown);
        // Preselects the entry whose mapped path equals the label's text; with the same picture
        // linked twice, the first one wins. A label reading "Nicht gefunden: ..." matches no
        // entry, and the viewer's selection is then left alone.
        for (int i = 0; i < dlg.cbPicList->count(); ++i)
            if (MapPathForMobile(dlg.cbPicList->itemData(i).toString()) == shown) {
                dlg.cbPicList->setCurrentIndex(i);
                break;
            }
        dlg.setWindowState(Qt::WindowMaximized);
        f_Zoompic = &dlg;
        dlg.exec();
    }
    // A rotation or another picture chosen in the viewer is what the page shows now.
    repaintPicture();
}

void OpenPictureFile()
{
    QWidget *open = ctl("bnOpenPicfile");
    const TAdresse *A = LinkPageAdr();
    // A Tag that was never set also reads as 0, so nothing opens before the page has been filled.
    if (!open || open->property("Tag").toInt() == 0 || !A)
        return;
    // by name (user-named): a picture the user's address links, opened by the desktop at his command
    OpenLocalPath(MapPathForMobile(storedPicture(A, CurrentPicNr())));
}

void OpenPicFolder()
{
    OpenLinkFolder(MapPathForMobile(storedPicture(LinkPageAdr(), CurrentPicNr())));
}

// The folder list StdDirPicList is the one EditDefaultPicFolders maintains. The entries are tied
// to mnu_Ex2Click, which InstallPicPage registers for OpenPicFolderEx; that in turn hands
// AddPictureLinks on as the adding step.
void DefaultPicFolderMenu()
{
    ShowDefaultFolderMenu(QStringLiteral("PopAddPic"), QStringLiteral("StdDirPicList"), QStringLiteral("mnu_Ex2Click"),
                          QStringLiteral("Öffnet dieses Verzeichnis zum Hinzufügen von Bild-Dateien."), "sbAddPic");
}

void OpenPicFolderEx(QObject *Sender)
{
    AddFromDefaultFolder(Sender, &AddPictureLinks);
}

void EditDefaultPicFolders()
{
    EditDefaultFolders(QStringLiteral("StdDirPicList"), QStringLiteral("Vorgabeverzeichniss für Bildverknüpfungen..."));
}

bool RouteZoomArrowKeys(QObject *, QEvent *Event)
{
    if (!Event || Event->type() != QEvent::KeyPress || !f_Zoompic)
        return false;
    auto *k = static_cast<QKeyEvent *>(Event);
    if (k->key() != Qt::Key_Left && k->key() != Qt::Key_Up && k->key() != Qt::Key_Right && k->key() != Qt::Key_Down)
        return false;
    // When the zoom box, the picture list or a child widget of either has the focus, the arrows
    // must stay with it, as they change its selection there. In that case the event is reported as
    // not handled.
    QWidget *focus = f_Zoompic->focusWidget(); // the viewer's active control
    if (focus && (focus == f_Zoompic->cbZoom || focus == f_Zoompic->cbPicList || f_Zoompic->cbZoom->isAncestorOf(focus) ||
                  f_Zoompic->cbPicList->isAncestorOf(focus)))
        return false;
    f_Zoompic->FormKeyDown(k->key(), k->modifiers());
    return true;
}

void InstallPicPage(Tfrm_Main *Form)
{
    auto *list = Form->Control<QListWidget>(QStringLiteral("picList"));
    QWidget *pbBild = Form->Control(QStringLiteral("pbBild"));
    // The property marks a window that is already wired. A second pass would connect the signals
    // twice, so that one click loads the picture twice, and would wrap the message hook once more.
    if (!list || !pbBild || list->property("PicPageInstalled").toBool())
        return;
    list->setProperty("PicPageInstalled", true);
    // pbBild is the painter's parent and deletes it along with itself.
    pbBild->installEventFilter(new TPicturePainter(pbBild));
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list, &QListWidget::itemClicked, Form, [] { GuardedCall(AppWindows.frm_Main, [] { ShowPictureList(); }); });
    QObject::connect(list, &QListWidget::itemDoubleClicked, Form, [Form] { Form->Run(QStringLiteral("bnzoomClick"), nullptr); });
    // A right click first makes the item under the mouse current and shows its picture, because
    // the menu's commands act on CurrentPicNr and would otherwise hit the picture shown before.
    // With an empty list the menu still opens, but its entries are disabled.
    QObject::connect(list, &QWidget::customContextMenuRequested, Form, [Form, list](const QPoint &pos) {
        if (QListWidgetItem *it = list->itemAt(pos)) {
            list->setCurrentItem(it);
            GuardedCall(AppWindows.frm_Main, [] { ShowPictureList(); });
        }
        if (QMenu *m = Form->PopupMenu(QStringLiteral("PopOnePic"))) {
            for (QAction *a : m->actions())
                a->setEnabled(list->count() > 0);
            m->popup(list->viewport()->mapToGlobal(pos));
        }
    });

    // Entries are added just to a menu that has none, so one already filled is left as it is.
    if (QMenu *m = Form->PopupMenu(QStringLiteral("PopOnePic")); m && m->actions().isEmpty())
        AddLinkedFileMenuItems(Form, m, {"Dateiffnen1", "pop_openpicwith", "mnu_DeleteFile", "mnu_Reihenfolge", "mnu_PicProp"},
                               "bnOpenPicfileClick", QStringLiteral("Reihenfolge der Bilder ändern..."));
    if (QMenu *m = Form->PopupMenu(QStringLiteral("PopAddPic")); m && m->actions().isEmpty())
        AddDefaultFolderMenuItems(Form, m, {"mnu_Ex2", "MenuItem5", "EigeneDateien1", "mnu_OpenActPicDir", "mnu_DirFromPicFile"},
                                  QStringLiteral("Bild-Verzeichnisvorgaben verwalten..."), "mnu_Ex2Click", [list] {
                                      return list->currentItem()
                                                 ? MapPathForMobile(list->currentItem()->data(Qt::UserRole).toString())
                                                 : QString();
                                  });

    QStringList owned;
    RegisterOwnCommand(owned, QStringLiteral("sbAddPicMouseUp"), [](QObject *) { DefaultPicFolderMenu(); });
    RegisterOwnCommand(owned, QStringLiteral("sbPicAddClick"), [](QObject *Sender) { AddPictureLinks(Sender); });
    RegisterOwnCommand(owned, QStringLiteral("sbEditPicClick"), [](QObject *Sender) { EditPictureLinks(Sender); });
    RegisterOwnCommand(owned, QStringLiteral("sbRemovePicClick"), [](QObject *Sender) { RemovePictureLink(Sender); });
    RegisterOwnCommand(owned, QStringLiteral("bnzoomClick"), [](QObject *) { ShowZoomPicture(); });
    RegisterOwnCommand(owned, QStringLiteral("bnOpenPicfileClick"), [](QObject *) { OpenPictureFile(); });
    RegisterOwnCommand(owned, QStringLiteral("bnOpenFolder2Click"), [](QObject *) { OpenPicFolder(); });
    RegisterOwnCommand(owned, QStringLiteral("mnu_ReihenfolgeClick"), [](QObject *Sender) { ChangePictureOrder(Sender); });
    RegisterOwnCommand(owned, QStringLiteral("mnu_DeleteFileClick"), [](QObject *Sender) { DeletePictureFile(Sender); });
    RegisterOwnCommand(owned, QStringLiteral("mnu_Ex2Click"), [](QObject *Sender) { OpenPicFolderEx(Sender); });
    RegisterOwnCommand(owned, QStringLiteral("MenuItem5Click"), [](QObject *) { EditDefaultPicFolders(); });
    QObject::connect(Form, &Tfrm_Main::DetailPagesShown, Form, [] { ShowPictureTab(); });
    // The hook is wrapped, not replaced: the viewer sees the event first, and what it does not
    // take goes to the handler installed before. That handler is copied because the assignment
    // below overwrites the member, and it may be empty.
    auto previous = MainHooks().HandleAppMessage;
    MainHooks().HandleAppMessage = [previous](QObject *Target, QEvent *Event) {
        return RouteZoomArrowKeys(Target, Event) || (previous && previous(Target, Event));
    };
    // The lambda copies owned as it stands here, so commands have to be registered above this
    // point to be unregistered with the window. The shared picture is emptied too, as it outlives
    // the form.
    QObject::connect(Form, &QObject::destroyed, [owned] {
        UnregisterOwnCommands(owned);
        PicBitmap() = QImage();
    });
}
