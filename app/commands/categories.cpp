/*
 * Keeps the category list held in the view box in step with the category texts of the addresses.
 * ManageCategories lets the user edit the list and passes a rename on to ReplaceCategoryInAdrs,
 * which works on the session's addresses. In the other direction AddCategoriesFromFile and
 * AddNewCategories gather names and hand them to addToCategoryList, which merges them into the
 * view box. In network mode the functions that edit the list must pass CanEditKatList first, and
 * the server is told of the change.
 */
#include "categories.h"

#include "adr_session.h"

#include "adr_dataunit.h"
#include "adr_lists.h"
#include "frm_listeditor.h"
#include "frm_adrwork.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "frm_morekat.h"
#include "list_search.h"
#include "namelist.h"
#include "net_notify.h"
#include "netcom.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "viewmodes.h"

#include <QCollator>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTableView>

namespace {

// Parts the fields of a server command: the cmd field, character 5, then the File field.
const QChar Sep5(5);

QString fileField()
{
    return QStringLiteral("File=") + Session().CurrentFileName;
}

// Sends a list change; a change the server did not take is reported, the local change stays.
void sendChange(const QString &Line)
{
    ServerTookChange(NetCom()->ServerSendUpdateData(Line, nullptr));
}

// Uses the name list's own click handling to show the current address again; without a name list
// nothing happens.
void refreshCurrent()
{
    if (TNameList *n = TNameList::Instance())
        n->sgNamesClick();
}

} // namespace

// With OldKat "Freund" and NewKat "Partner", "Kunde + Freund" becomes "Kunde +Partner" and Changes
// rises by 1: the replaced part loses its spaces. Whole parts are compared, case included, so
// "Freunde" stays.
QString RenameCategoryInText(const QString &Text, const QString &OldKat, const QString &NewKat, int &Changes)
{
    QStringList parts = Text.split(QLatin1Char('+'));
    bool changed = false;
    for (QString &p : parts)
        if (p.trimmed() == OldKat) {
            p = NewKat;
            ++Changes;
            changed = true;
        }
    return changed ? parts.join(QLatin1Char('+')) : Text;
}

bool ReplaceCategoryInAdrs(const QString &OldKat, const QString &NewKat)
{
    const int answer = MsgBox(nullptr, QStringLiteral("Sollen alle bereits existierenden Einträge in der Adressendatei entsprechend "
                                                      "geändert werden?"),
                              QString(), MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL)
        return false;
    if (answer == IDNO)
        return true;
    // Counts replaced parts, not addresses: "Kunde+Kunde" adds 2.
    int changes = 0;
    for (TAdresse *a : Session().AdrList)
        a->Kategorie = RenameCategoryInText(a->Kategorie, OldKat, NewKat, changes);
    if (Session().NetworkMode)
        sendChange(QStringLiteral("cmd=ChangeAllKat") + Sep5 + QStringLiteral("OldKat=") + OldKat + Sep5 + QStringLiteral("NewKat=") +
                   NewKat + Sep5 + fileField());
    MsgBox(nullptr, QStringLiteral("Es wurde(n) ") + QString::number(changes) + QStringLiteral(" Änderung(en) durchgeführt!"),
           QStringLiteral("Ergebnis"), MB_OK);
    if (changes > 0)
        Session().AdrFileModified = true;
    return true;
}

void ManageCategories()
{
    if (Session().NetworkMode && !NetCom()->CanEditKatList())
        return;
    bool accepted = false;
    {
        Tfrm_Katverw editor(QApplication::activeWindow());
        editor.setWindowTitle(QStringLiteral("Kategorien-Liste verwalten..."));
        editor.bnHelpInfo->setToolTip(QStringLiteral("Kategorien"));
        // Runs while the editor is still open, so the addresses change before the list itself is
        // accepted.
        editor.KatverwOnRename = [](const QString &Old, const QString &New) { return ReplaceCategoryInAdrs(Old, New); };
        editor.KatverwSection = QStringLiteral("Kategorien");
        QStringList items = ViewBoxItems();
        items.removeAll(AllCategoriesText);
        // The entry for all categories was taken out above so that it cannot be edited. The cut of
        // the first entry counts on SortedViewBoxItems putting it back at the head; otherwise a
        // real category would be lost.
        editor.SetItems(SortedViewBoxItems(items).mid(1));
        accepted = editor.exec() == QDialog::Accepted;
        if (accepted) {
            if (!Session().NetworkMode)
                Session().AdrFileModified = true;
            const QString shown = ViewBoxText();
            const QStringList sorted = SortedViewBoxItems(editor.Items());
            // The shown category may have been renamed or removed in the editor; indexOf then
            // gives -1 and the first entry is chosen.
            const int keep = sorted.indexOf(shown);
            SetViewBoxItems(sorted, keep >= 0 ? keep : 0);
            if (Session().NetworkMode)
                sendChange(QStringLiteral("cmd=ChangeKatList") + Sep5 + fileField());
        } else if (Session().NetworkMode) {
            // After a cancel there is no list change to send, but the server still has to hear
            // that the list is released.
            NetCom()->ServerRequest(QStringLiteral("cmd=ReleaseKatList") + Sep5 + fileField());
        }
    }
    // Needed after a cancelled editor too, since a rename may already have changed the shown
    // address.
    refreshCurrent();
}

namespace {

// Adds the names the list lacks to the file's category list (kept sorted, the shown category
// still chosen); in network mode the server gets the list. Returns the list before.
QStringList addToCategoryList(const QStringList &Names)
{
    const QStringList before = ViewBoxItems();
    QStringList items = before;
    // The list grows inside the loop, so a name that occurs twice in Names is added once.
    for (const QString &Kat : Names)
        if (!Kat.isEmpty() && Kat != AllCategoriesText && !items.contains(Kat))
            items << Kat;
    if (items.size() != before.size()) {
        // Read before SetViewBoxItems replaces the entries. An empty text passes index -1 instead
        // of looking for a category.
        const QString shown = ViewBoxText();
        const QStringList sorted = SortedViewBoxItems(items);
        SetViewBoxItems(sorted, shown.isEmpty() ? -1 : int(sorted.indexOf(shown)));
    }
    // Sent even when no name was added.
    if (Session().NetworkMode)
        sendChange(QStringLiteral("cmd=ChangeKatList") + Sep5 + fileField());
    return before;
}

} // namespace

void AddNewCategories(const QStringList &Names)
{
    if (Names.isEmpty() || (Session().NetworkMode && !NetCom()->CanEditKatList()))
        return;
    // The helper returns the list as it was, so a different size of the view box afterwards, say 6
    // against 5, means that a name was added.
    const int before = int(addToCategoryList(Names).size());
    if (ViewBoxItems().size() != before && !Session().NetworkMode)
        Session().AdrFileModified = true;
}

// Collects the names with repeats and empty texts and leaves the filtering to addToCategoryList.
// Without a Sender it ends once the list is extended, before the modified mark and the message.
void AddCategoriesFromFile(QObject *Sender)
{
    if (Session().NetworkMode && !NetCom()->CanEditKatList())
        return;
    QStringList used;
    for (const TAdresse *a : Session().AdrList) {
        if (a->Deleted != 0)
            continue;
        if (a->Kategorie.contains(QLatin1Char('+'))) {
            for (const QString &p : a->Kategorie.split(QLatin1Char('+')))
                used << p.trimmed();
        } else {
            used << a->Kategorie;
        }
    }
    const QStringList before = addToCategoryList(used);
    if (!Sender)
        return;
    const QStringList now = ViewBoxItems();
    // The helper adds names and removes none, so the difference is the number of new ones: 4
    // before and 6 now give 2.
    const int n = int(now.size() - before.size());
    if (n >= 1) {
        if (!Session().NetworkMode)
            Session().AdrFileModified = true;
        QStringList added;
        for (const QString &s : now)
            if (!before.contains(s))
                added << s;
        ShowMsg(QStringLiteral("Es wurden ") + QString::number(n) + QStringLiteral(" Kategorie(n) hinzugefügt:") + QLatin1Char('\n') +
                added.join(QStringLiteral(", ")));
    } else {
        ShowMsg(QStringLiteral("Es sind keine anderen Kategorien in der Datei, die nicht schon in der Kategorienliste sind."));
    }
}

void InstallCategoryCommands(Tfrm_Main *Form)
{
    QStringList owned;
    for (const char *h : {"KategorienClick", "bnKatverwaltungClick"})
        RegisterOwnCommand(owned, QString::fromUtf8(h), [](QObject *) { ManageCategories(); });
    // The main window stands in for a missing sender, so that a menu call is not taken for the
    // silent one.
    RegisterOwnCommand(owned, QStringLiteral("mnu_KatFromFileClick"), [](QObject *Sender) { AddCategoriesFromFile(Sender ? Sender : AppWindows.frm_Main); });
    // The address window's category button; a test may have put its own in place.
    const bool ownDialog = !HasAdrWorkCommand(QStringLiteral("sbKatClick"));
    if (ownDialog)
        RegisterAdrWorkCommand(QStringLiteral("sbKatClick"), [](QObject *) { AddNewCategories(SelectAdrCategories()); });
    // The signal comes from the QObject destructor, when the Tfrm_Main part of Form is already
    // gone; the handler therefore works on captured copies alone. A category dialog that was in
    // place before this installation is left registered.
    QObject::connect(Form, &QObject::destroyed, [owned, ownDialog] {
        if (ownDialog)
            RegisterAdrWorkCommand(QStringLiteral("sbKatClick"), {});
        UnregisterOwnCommands(owned);
    });
}
