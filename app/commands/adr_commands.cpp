// New, edit, delete, undo of the delete and duplicate: the main window's address commands.
#include "adr_commands.h"
#include "sortorder.h"
#include "tw_formparts.h"

#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_recordline.h"
#include "adr_session.h"
#include "exchange_commands.h"
#include "frame_table.h"
#include "frm_adrwork.h"
#include "frm_main.h"
#include "frm_main_interface.h"
#include "gridcolumns.h"
#include "list_search.h"
#include "main_view.h"
#include "namelist.h"
#include "net_notify.h"
#include "netcom.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_tools.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>


namespace {

// The undo of the last delete operation belongs to the file in which it happened.
struct TDeleteUndo {
    // Kept in step with the enabled state of MNU_Rueck by setUndoEnabled; change it there, or the
    // menu and the undo disagree.
    bool Available = false;
    QString FileName;
    // UndeleteAdr compares this pointer with the record found at LastDeletedIndex and does not
    // read through it, so it serves purely as an identity check on that list slot.
    const TAdresse *Single = nullptr; // the record of a single delete
};
TDeleteUndo g_undo;

// The main window's own application message hook while the address window has replaced it.
std::function<bool(QObject *, QEvent *)> g_mainAppMessage;

const QString NewCaption = QStringLiteral("Neue Adresse hinzufügen");
const QString EditCaption = QStringLiteral("Adresse bearbeiten");
const QString DuplicateCaption = QStringLiteral("Adresse duplizieren...");

// Fixed width with the largest unit first, so two stamps compare as text in the same order as in
// time.
QString nowStamp()
{
    return SessionNow().toString(QStringLiteral("yyyyMMddHHmmss"));
}

// Builds one request line for the server. For ID 17 and the command ReleaseRecord the fields are
// "cmd=ReleaseRecord", "File=" plus the current file name, and "AdrID=17", joined by SepKeyValue.
QString netLine(const QString &Cmd, int ID)
{
    return JoinSepFields({QStringLiteral("cmd=") + Cmd, QStringLiteral("File=") + Session().CurrentFileName,
                          QStringLiteral("AdrID=") + QString::number(ID)},
                         SepKeyValue);
}

// The order of the result matters as well as its content: DuplicateAdr turns a position in it into
// an index of cboKategorie. The session's list serves when the main window or its view box does
// not exist.
QStringList categoryChoices()
{
    if (AppWindows.frm_Main)
        if (auto *c = AppWindows.frm_Main->Control<QComboBox>(QStringLiteral("cboAnsicht"))) {
            QStringList r;
            for (int i = 0; i < c->count(); ++i)
                r << c->itemText(i);
            return r;
        }
    return SessionGetCategories();
}

bool haveCurrentAddress()
{
    // The range tests come first because Items is called with the index. The Deleted test is
    // needed since a deleted record keeps its place in AdrList, and CurrentAdrIndex still points
    // at it until a new row is selected.
    return Session().CurrentAdrIndex >= 0 && Session().CurrentAdrIndex < Session().AdrList.Count() && Session().AdrList.Items(Session().CurrentAdrIndex)->Deleted == 0;
}

// Switching on leaves FileName and Single to the caller, which fills them in right afterwards.
// Switching off drops Single, so that no pointer to a record outlives the operation it belongs to.
void setUndoEnabled(bool On)
{
    g_undo.Available = On;
    if (!On)
        g_undo.Single = nullptr;
    if (AppWindows.frm_Main)
        if (QAction *a = AppWindows.frm_Main->Action(QStringLiteral("MNU_Rueck")))
            a->setEnabled(On);
}

void refreshDetail(QObject *Sender)
{
    if (MainHooks().lbNamesClick)
        MainHooks().lbNamesClick(Sender);
}

// Makes name-list row Row (1-based; row 0 is the header) the current address; Row 0 or less:
// no current address.
void selectRow(int Row, QObject *Sender)
{
    if (Row <= 0 || Row > Session().ViewList.Count()) {
        Session().ViewList.ItemIndex = -1;
        Session().CurrentAdrIndex = -1;
    } else {
        Session().ViewList.ItemIndex = Row - 1;
        // Two kinds of index meet here: ItemIndex is the row as displayed, while CurrentAdrIndex
        // is a position in AdrList, stored as the object of the view entry. SortedIndex leads from
        // the displayed row to the entry.
        Session().CurrentAdrIndex = Session().ViewList.Objects(SortedIndex(Session().ViewList.ItemIndex));
    }
    // The rows follow the shown list, then the grid row follows the current entry.
    RefreshNameList();
    // The grid counts its header as row 0, hence the + 1. With no current address ItemIndex is -1
    // and the header row 0 results.
    if (MainHooks().SetNameListRow)
        MainHooks().SetNameListRow(Session().ViewList.ItemIndex + 1);
    else
        SetNameListRow(Session().ViewList.ItemIndex + 1);
    refreshDetail(Sender);
    RepaintNameList();
}

// The shown-list entry p becomes current.
void selectEntry(int p, QObject *Sender)
{
    // SortedIndex is applied here from entry to row and again in selectRow from row to entry, so
    // it has to be its own inverse. In a mirrored list of 5, for example, entry 1 is row 3 and row
    // 3 is entry 1.
    selectRow(p < 0 ? 0 : SortedIndex(p) + 1, Sender);
}

// Shows the address window modally. Its own message hook replaces the main window's while it
// is shown; the main window's is put back afterwards. True when the entry was accepted.
bool showAdrWork()
{
    // A guarded pointer, because the window can be destroyed while exec runs its event loop. Both
    // the hook below and the final return test it before use.
    QPointer<TfrmAdrWork> w = AppWindows.frmAdrWork;
    if (!w)
        return false;
    // Stored outside the function so that the address window can still pass messages on through
    // AdrWorkHooks().MainAppMessage. Calls must not be nested: a second one would store the
    // address window's hook here and lose the main window's.
    g_mainAppMessage = MainHooks().HandleAppMessage;
    MainHooks().HandleAppMessage = [w](QObject *Target, QEvent *Event) { return w && w->SpyMessage(Target, Event); };
    w->exec();
    MainHooks().HandleAppMessage = g_mainAppMessage;
    // Acceptance is read from Tag, where -1 means accepted; the result of exec is not used.
    return w && w->Tag == -1;
}

void prepareTables()
{
    TfrmAdrWork *f = AppWindows.frmAdrWork;
    TF_SimpleTable *frames[] = {f->F_AdrSimpleTable1, f->F_AdrSimpleTable2, f->F_AdrSimpleTable3};
    // Field 2 of a table definition describes the columns, field 1 is the tab caption. The empty
    // second argument clears the rows. With a single definition, the second and third frames are
    // given an empty definition, so nothing of a previous file's tables stays in them.
    for (int k = 0; k < 3; ++k)
        frames[k]->FillTableList(k < Session().TableDefList.Count() ? GetSepField(SepFields, Session().TableDefList.Strings(k), 2) : QString(),
                                 QString());
    // Bounded by both counts; a tab without a definition keeps the text it has.
    for (int i = 0; i < Session().TableDefList.Count() && i < f->PCTabelle->count(); ++i)
        f->PCTabelle->setTabText(i, GetSepField(SepFields, Session().TableDefList.Strings(i), 1));
}

// The address window's last accepted entry came from its save button: the file is saved at once.
bool savedAtOnce()
{
    return AppWindows.frmAdrWork && AppWindows.frmAdrWork->SaveImmediately;
}

void saveNow()
{
    // Goes through the registered command, so an immediate save takes the same path as the menu
    // entry, with the menu's action as the sender.
    if (HasMainCommand(QStringLiteral("mnu_SaveClick")))
        CallMainCommand(QStringLiteral("mnu_SaveClick"), AppWindows.frm_Main ? AppWindows.frm_Main->Action(QStringLiteral("mnu_Save")) : nullptr);
}

void afterWindow()
{
    if (!Session().ViewList.IsEmpty())
        UpdateAdrView(true);
}

// Follows a link chosen in the address window. JumpToLink holds the ID of the target address, or
// -1 for none; it must run after the window has closed, because it moves the current selection.
void jumpToLink(QObject *Sender)
{
    TfrmAdrWork *f = AppWindows.frmAdrWork;
    if (!f || f->JumpToLink == -1)
        return;
    // Done while the address being left is still the current one; selectEntry below changes
    // CurrentAdrIndex.
    if (haveCurrentAddress())
        AddBrowserInfo(Session().AdrList.Items(Session().CurrentAdrIndex)->ID);
    const int target = Session().AdrList.IndexOfLiveID(f->JumpToLink);
    // Reset before the target is tested, so a link to an address that no longer exists is dropped
    // and not tried again after the next window.
    f->JumpToLink = -1;
    if (target < 0)
        return;
    int p = Session().ViewList.IndexOfObject(target);
    if (p < 0) {
        // The linked address is not in the current view: show every address first.
        if (AppWindows.frm_Main)
            if (auto *c = AppWindows.frm_Main->Control<QComboBox>(QStringLiteral("cboAnsicht")); c && c->count() > 0) {
                c->setCurrentIndex(c->findText(AllCategoriesText));
                if (HasMainCommand(QStringLiteral("cboAnsichtChange")))
                    CallMainCommand(QStringLiteral("cboAnsichtChange"), Sender);
            }
        // The view has been filled anew, so the position is looked up again. If the address is
        // still not in it, the selection stays as it is.
        p = Session().ViewList.IndexOfObject(target);
    }
    if (p >= 0)
        selectEntry(p, Sender);
}

int markedCount()
{
    // Counted from the marks themselves: the status panel only shows the number.
    return MarkedShownCount();
}

// Removes the shown-list entry of AdrList index Index, if it has one.
void removeFromView(int Index)
{
    const int p = Session().ViewList.IndexOfObject(Index);
    if (p >= 0)
        Session().ViewList.Delete(p);
}

// Chooses the new current row after entries have gone; r0 is the 0-based row that was current
// before.
void refreshAfterDelete(int r0, QObject *Sender)
{
    const int c = Session().ViewList.Count();
    if (c >= 1) {
        // The entry that moved up into the old place becomes current, otherwise the last one. With
        // r0 = 2 and 4 entries left, grid row 3 is selected; with r0 = 4 and 4 left, row 4. An r0
        // of -1 is raised to 0 and gives row 1.
        selectRow((r0 < c ? std::max(r0, 0) : c - 1) + 1, Sender);
    } else {
        UpdateAdrView(false);
        selectRow(0, Sender);
    }
    UpdateStatusLine();
    emit Session().ShownCountChanged();
}

// Replaces control characters one for one, apart from those in Keep, and then trims. Keep protects
// characters inside the text but not at its ends: with tab and line feed kept, "\n a\tb\n" becomes
// "a\tb".
QString cleanBelow32(const QString &Text, const QString &Keep)
{
    QString r = Text;
    for (QChar &c : r)
        if (c.unicode() < 32 && !Keep.contains(c))
            c = QLatin1Char(' ');
    // The final trim removes every character up to code 32 at both ends.
    qsizetype b = 0, e = r.size();
    while (b < e && r[b].unicode() <= 32)
        ++b;
    while (e > b && r[e - 1].unicode() <= 32)
        --e;
    return r.mid(b, e - b);
}

} // namespace

bool DeleteUndoAvailable()
{
    return g_undo.Available;
}

void ClearDeleteUndo()
{
    setUndoEnabled(false);
}

// ---------------------------------------------------------------- cleaning
QString CleanEditText(const QString &Text)
{
    return cleanBelow32(Text, QString());
}

QString CleanLinkText(const QString &Text)
{
    return cleanBelow32(Text, QString(SepFileInfo) + SepRecord);
}

QString CleanMemoText(const QString &Text)
{
    return cleanBelow32(Text, QStringLiteral("\t\n\r"));
}

// ---------------------------------------------------------------- copy-back
void ReadEditFieldsToAdr(TAdresse *Adr)
{
    TfrmAdrWork *f = AppWindows.frmAdrWork;
    if (!f || !Adr)
        return;
    // The object name decides the target: a prefix of three characters is cut off and the rest is
    // the field name. cboKategorie gives "Kategorie" and is stored as "KATEGORIE". Renaming a
    // control therefore changes where its value goes.
    for (QWidget *w : f->FieldControls()) {
        const QString field = w->objectName().mid(3);
        QString value;
        // Link is the one line edit whose separators must survive the cleaning, since they divide
        // its parts. Controls of other types than the three handled here are skipped and leave the
        // record unchanged.
        if (auto *e = qobject_cast<QLineEdit *>(w))
            value = field.compare(QLatin1String("Link"), Qt::CaseInsensitive) == 0 ? CleanLinkText(e->text().trimmed())
                                                                                    : CleanEditText(e->text().trimmed());
        else if (auto *c = qobject_cast<QComboBox *>(w))
            value = CleanEditText(c->currentText().trimmed());
        else if (auto *l = qobject_cast<TAdrCheckListBox *>(w))
            value = CleanEditText(l->CheckedText());
        else
            continue;
        SetAdrFieldValue(field.toUpper(), value, Adr);
    }
    Adr->Tabelle1 = f->F_AdrSimpleTable1->StoredTableData();
    Adr->Tabelle2 = f->F_AdrSimpleTable2->StoredTableData();
    Adr->Tabelle3 = f->F_AdrSimpleTable3->StoredTableData();
    const QString memo = CleanMemoText(MemoText(f->txtInfo));
    {
        // The cleaned text is put back so that the window shows what is stored. Signals are
        // blocked so that handlers connected to the memo do not take this for typing by the user.
        const QSignalBlocker block(f->txtInfo);
        f->txtInfo->SetInfoText(memo);
    }
    // Line feeds are stored as SepItems, so the memo lines "a" and "b" become one string with that
    // separator between them. The copy is needed because replace changes the string it is called
    // on.
    Adr->Info = QString(memo).replace(QLatin1Char('\n'), SepItems).trimmed();
}

// ---------------------------------------------------------------- new address
void NewAdrChecked(QObject *)
{
    if (!AppWindows.frmAdrWork)
        return;
    ClearAdrForm();
    // Asked before the window opens, so the user does not type a whole address that the server
    // would then refuse.
    if (Session().NetworkMode && !NetCom()->CanInsertAdr())
        return;
    NewAdr(nullptr);
}

TAdresse *AddNewAdrRecord()
{
    // The modified flag is for the local file; in network mode the change goes to the server
    // through CommitNewAdr instead.
    if (!Session().NetworkMode)
        Session().AdrFileModified = true;
    auto *adr = new TAdresse;
    adr->CreateTime = nowStamp();
    adr->LastTime = adr->CreateTime;
    ReadEditFieldsToAdr(adr);
    // The key is derived from the record's fields, so it can be computed only after
    // ReadEditFieldsToAdr has filled them.
    const QString key = GetAdrSortKey(adr, Session().SortKeyField1);
    if (Session().NetworkMode) {
        const int id = NetCom()->GetNewIDFromServer();
        if (id < 0) {
            // No identifier: the record would clash with another client's; it is not stored.
            delete adr;
            // The form still holds the entries at this point, which lets ShowNewAdrWindow show the
            // window again without loss. Neither list has been touched yet.
            return nullptr;
        }
        adr->ID = id;
        // Keeps the session's highest ID at or above the IDs the server hands out; a lower one
        // does not reduce it.
        if (id > Session().HighestAdrID)
            Session().HighestAdrID = id;
    } else {
        adr->ID = TakeNextAdrID();
    }
    // From here the list holds the record, and the caller must not delete the returned pointer.
    // Its index i becomes the object of the view entry, which is how the view finds the record.
    const int i = Session().AdrList.Add(adr);
    const int p = Session().ViewList.AddObject(key, i);
    selectEntry(p, nullptr);
    return adr;
}

void CommitNewAdr(TAdresse *Adr)
{
    // Accepts the nullptr that AddNewAdrRecord returns without an identifier, so callers may pass
    // the result on unchecked.
    if (!Adr)
        return;
    if (Session().NetworkMode)
        ServerTookChange(NetCom()->ServerSendUpdateData(netLine(QStringLiteral("InsertAdr"), Adr->ID), Adr));
    else if (savedAtOnce())
        saveNow();
}

QString CategoryViewText()
{
    if (AppWindows.frm_Main)
        if (auto *c = AppWindows.frm_Main->Control<QComboBox>(QStringLiteral("cboAnsicht")))
            return c->currentText();
    return SessionCategoryText();
}

void PreselectNewAdrCategory()
{
    TfrmAdrWork *f = AppWindows.frmAdrWork;
    if (!f)
        return;
    QComboBox *kat = f->cboKategorie;
    // The category the view shows; under "*.* Alle" the one the user gave the last new address of
    // this file, found by its name: the list was sorted again when a category was added since.
    // Never one the user did not choose: without such a category the field stays empty.
    int sel = -1;
    // The branches exclude each other: if the view's category or the remembered name is not found
    // in the box, sel stays -1 and CurrentKatIndex is not tried. That index counts only when no
    // name is remembered.
    if (CategoryViewText() != AllCategoriesText)
        sel = kat->findText(CategoryViewText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    else if (!Session().CurrentKatName.isEmpty())
        sel = kat->findText(Session().CurrentKatName, Qt::MatchExactly | Qt::MatchCaseSensitive);
    else if (Session().CurrentKatIndex >= 0 && Session().CurrentKatIndex < kat->count())
        sel = Session().CurrentKatIndex;
    kat->setCurrentIndex(sel);
    if (sel < 0)
        kat->setEditText(QString());
    // Called last so that it sees the final selection and text of the category box.
    f->cboKategorieChange();
}

void PrepareAdrTables()
{
    if (AppWindows.frmAdrWork)
        prepareTables();
}

void ShowNewAdrWindow()
{
    // Without an address number from the server the entry cannot be stored yet: the window comes
    // back with everything the user typed, to try again or to cancel.
    while (showAdrWork()) {
        TAdresse *adr = AddNewAdrRecord();
        if (!adr && Session().NetworkMode && AppWindows.frmAdrWork) {
            // Tells the window to keep its entries on the next showing. The loop ends when a
            // record is stored or when the user cancels and showAdrWork returns false.
            AppWindows.frmAdrWork->ReshowWithEntries = true;
            continue;
        }
        CommitNewAdr(adr);
        emit Session().ShownCountChanged();
        break;
    }
    // Runs after a cancel too: the user may have followed a link in the window without storing
    // anything.
    afterWindow();
    jumpToLink(nullptr);
}

void NewAdr(const TAdresse *Template)
{
    TfrmAdrWork *f = AppWindows.frmAdrWork;
    // The window exists once and is modal; a command that arrives while it is open, from a timer
    // for instance, must not refill it under the user.
    if (!f || f->isVisible())
        return;
    // A card file that holds no card is answered before the window opens.
    if (AppWindows.frm_Main && !AppWindows.frm_Main->vCardFile.isEmpty() && !VCardFileHasCard(AppWindows.frm_Main->vCardFile)) {
        AppWindows.frm_Main->vCardFile.clear();
        return;
    }
    f->setWindowTitle(NewCaption);
    PreselectNewAdrCategory();

    if (AppWindows.frm_Main && !AppWindows.frm_Main->vCardFile.isEmpty()) {
        if (HasMainCommand(QStringLiteral("NewAdressFromVCardFile")))
            CallMainCommand(QStringLiteral("NewAdressFromVCardFile"), nullptr);
        // Cleared once used, otherwise the next new address would be filled from the same card.
        // The timer is started before the modal loop, so it fires while the window is open.
        AppWindows.frm_Main->vCardFile.clear();
        f->vCardTimer->start();
    }
    // Has to come before the template: it empties the table frames, and filling the window from a
    // record writes into those same frames.
    prepareTables();
    if (Template)
        SetMaskFieldsToEditFields(Template, f);
    ShowNewAdrWindow();
}

// ---------------------------------------------------------------- edit
void EditAdr(QObject *Sender)
{
    TfrmAdrWork *f = AppWindows.frmAdrWork;
    if (!f || f->isVisible() || !haveCurrentAddress())
        return;
    TAdresse *rec = Session().AdrList.Items(Session().CurrentAdrIndex);
    // The ID is kept because record and index may no longer be valid when the window closes; the
    // ID still identifies the address.
    const int id = rec->ID;
    // In network mode this precedes any change to the form. Accepting later sends
    // UpdateAndReleaseRecord, cancelling sends ReleaseRecord, so that the record does not stay
    // locked for other clients.
    if (Session().NetworkMode && !NetCom()->CanEditAdr(rec))
        return;
    f->setWindowTitle(EditCaption);
    ClearAdrForm();
    SetMaskFieldsToEditFields(rec, f);
    SetComboText(f->cboKategorie, rec->Kategorie);

    const bool accepted = showAdrWork();
    // The window may have been destroyed during the modal loop, and the navigation below reads
    // from it.
    if (!AppWindows.frmAdrWork)
        return;
    if (accepted) {
        if (!Session().NetworkMode)
            Session().AdrFileModified = true;
        // The lists may have changed while the window was open (server notifications): the
        // record is looked up again.
        const int idx = Session().AdrList.IndexOfLiveID(id);
        if (idx >= 0) {
            TAdresse *adr = Session().AdrList.Items(idx);
            adr->LastTime = nowStamp();
            ReadEditFieldsToAdr(adr);
            const QString key = GetAdrSortKey(adr, Session().SortKeyField1);
            const int p = Session().ViewList.IndexOfObject(idx);
            // Edited fields may change the sort key, so the entry is taken out and entered again
            // under the new key. An address that is not in the current view is updated without
            // being added to it.
            if (p >= 0) {
                Session().ViewList.Delete(p);
                selectEntry(Session().ViewList.AddObject(key, idx), Sender);
            }
            if (Session().NetworkMode) {
                ServerTookChange(NetCom()->ServerSendUpdateData(netLine(QStringLiteral("UpdateAndReleaseRecord"), id), adr));
            } else if (savedAtOnce() && !SessionReadOnlyBannerVisible()) {
                saveNow();
            }
        } else {
            // The address was deleted while it was being edited (a server notification): the
            // changes have nowhere to go. The user hears so, and the server's lock is released.
            if (Session().NetworkMode)
                NetCom()->ServerRequest(netLine(QStringLiteral("ReleaseRecord"), id));
            ShowMsg(EditedAddressGoneText);
        }
    } else if (Session().NetworkMode) {
        NetCom()->ServerRequest(netLine(QStringLiteral("ReleaseRecord"), id));
    }
    afterWindow();

    // r is the current grid row, n the number of grid rows including the header. With 5 addresses
    // n is 6: at r = 5 Tnext finds 5 < 5 false and row stays -1, so the window is not opened
    // again.
    const int r = Session().ViewList.ItemIndex + 1;
    const int n = Session().ViewList.Count() + 1;
    int row = -1;
    switch (AppWindows.frmAdrWork->NavigatorBtn) {
    case Tnext:
        if (r < n - 1)
            row = r + 1;
        break;
    case Tprev:
        if (r >= 2)
            row = r - 1;
        break;
    case Tfirst:
        row = 1;
        break;
    case Tlast:
        row = n - 1;
        break;
    case TNone:
        break;
    }
    // Reset before the next edit is started, or closing that window normally would navigate once
    // more.
    AppWindows.frmAdrWork->NavigatorBtn = TNone;
    // Also rejects Tfirst and Tlast on an empty list, where they ask for rows 1 and 0 while Count
    // is 0.
    if (row >= 1 && row <= Session().ViewList.Count()) {
        selectRow(row, Sender);
        QTimer *nav = AppWindows.frm_Main ? AppWindows.frm_Main->Timer(QStringLiteral("NavTimer")) : nullptr;
        if (nav)
            nav->start();
        else
            QTimer::singleShot(50, [] { CallMainCommand(QStringLiteral("MNU_EditClick"), nullptr); });
    }
    jumpToLink(Sender);
}

// ---------------------------------------------------------------- delete
QString DeleteQuestionText(const TAdresse *Adr)
{
    return QStringLiteral("Wollen Sie die aktuelle Adresse ") + QStringLiteral("\n\n") + Adr->Name + QStringLiteral("  ") +
           Adr->Vorname + QStringLiteral("  ") + Adr->Ort + QStringLiteral("\n\n") + QStringLiteral("wirklich löschen?");
}

// Marks the current address as deleted and removes it from the view, but does not select another
// one; the caller does that, as DeleteMarkedAdrs does with refreshAfterDelete.
bool DeleteCurrentAdr(bool Ask)
{
    if (!haveCurrentAddress())
        return false;
    TAdresse *adr = Session().AdrList.Items(Session().CurrentAdrIndex);
    if (Ask && MsgBox(nullptr, DeleteQuestionText(adr), QString(), MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    if (Session().NetworkMode) {
        // The server decides before anything changes locally. Any reply other than "OK" is shown
        // to the user as it came, and the address stays.
        const QString reply = NetCom()->ServerRequest(netLine(QStringLiteral("CanDeleteAdr"), adr->ID));
        if (reply != QLatin1String("OK")) {
            ShowMsg(reply);
            return false;
        }
    }
    // An index other than -1 tells UndeleteAdr that the last operation was a single delete.
    Session().LastDeletedIndex = Session().CurrentAdrIndex;
    ++Session().LastDeleteNo;
    // Each operation has its own number, which is how the undo tells its records from older ones.
    // If LastDeleteNo was 3, this record gets 4, while records stamped 3 stay deleted when 4 is
    // undone.
    adr->Deleted = Session().LastDeleteNo;
    if (!Session().NetworkMode)
        Session().AdrFileModified = true;
    removeFromView(Session().CurrentAdrIndex);
    setUndoEnabled(true);
    g_undo.FileName = Session().CurrentFileName;
    g_undo.Single = adr;
    return true;
}

void DeleteMarkedAdrs(QObject *Sender)
{
    if (Session().ViewList.IsEmpty() || !haveCurrentAddress())
        return;
    // Taken before any entry is removed, since it decides which neighbour becomes current
    // afterwards.
    const int r0 = Session().ViewList.ItemIndex;
    const int n = markedCount();
    if (n == 0) {
        if (!DeleteCurrentAdr(true))
            return;
    } else {
        // A guarded pointer, because the main window owns the dialog and may destroy it while exec
        // is running; in that case nothing is deleted.
        QPointer<Tf_Delete> d = new Tf_Delete(AppWindows.frm_Main);
        d->rb2->setText(QStringLiteral("Alle markierten (= ") + QString::number(n) + QStringLiteral(") Adressen löschen"));
        if (Session().NetworkMode) {
            d->rb2->setEnabled(false);
            d->lbNetInfo->setVisible(true);
            d->bnNetInfo->setVisible(true);
        }
        const int result = d->exec();
        if (!d)
            return;
        const bool all = d->rb2->isChecked() && d->rb2->isEnabled();
        delete d;
        if (result != QDialog::Accepted)
            return;
        if (!all) {
            // Without a question, because the dialog has already asked. If the server refuses, the
            // address stays and the refresh below keeps it selected.
            DeleteCurrentAdr(false);
        } else {
            // Marks this as a group operation: UndeleteAdr then searches for the stamp and does
            // not use a single index.
            Session().LastDeletedIndex = -1;
            ++Session().LastDeleteNo;
            Session().AdrFileModified = true;
            setUndoEnabled(true);
            g_undo.FileName = Session().CurrentFileName;
            // Runs backwards because Delete moves later entries up: with entries 1 and 2 of 4
            // marked, removing 2 leaves 1 in place. Only shown entries are visited, so a marked
            // address hidden by the view is not deleted, in line with the number shown in the
            // dialog.
            for (int p = Session().ViewList.Count() - 1; p >= 0; --p) {
                TAdresse *adr = Session().AdrList.Items(Session().ViewList.Objects(p));
                if (adr->Markiert) {
                    adr->Deleted = Session().LastDeleteNo;
                    Session().ViewList.Delete(p);
                }
            }
            emit Session().MarksChanged();
        }
    }
    refreshAfterDelete(r0, Sender);
}

void UndeleteAdr(QObject *Sender)
{
    if (!g_undo.Available)
        return;
    // The undo belongs to the file in which the delete happened.
    if (g_undo.FileName != Session().CurrentFileName) {
        ClearDeleteUndo();
        return;
    }
    if (Session().LastDeletedIndex != -1) {
        const int idx = Session().LastDeletedIndex;
        // The slot must still hold the very record that was deleted, with the stamp of the last
        // operation. Otherwise the list has changed since, and the undo is dropped without
        // touching any record.
        if (idx < 0 || idx >= Session().AdrList.Count() || Session().AdrList.Items(idx) != g_undo.Single ||
            Session().AdrList.Items(idx)->Deleted != Session().LastDeleteNo) {
            ClearDeleteUndo();
            return;
        }
        TAdresse *adr = Session().AdrList.Items(idx);
        adr->Deleted = 0;
        selectEntry(Session().ViewList.AddObject(GetAdrSortKey(adr, Session().SortKeyField1), idx), Sender);
        QString reply = QStringLiteral("OK");
        if (Session().NetworkMode)
            reply = NetCom()->ServerRequest(netLine(QStringLiteral("req_UndeleteAdr"), adr->ID));
        else
            Session().AdrFileModified = true;
        if (reply == QLatin1String("OK")) {
            ShowMsg(QStringLiteral("Eine Adresse wurde wieder hergestellt."));
        } else {
            // The server keeps the address deleted, so the local list must not show it either.
            adr->Deleted = Session().LastDeleteNo;
            // The address was selected just above, so its own row is the starting point and a
            // neighbour becomes current once it is removed again.
            const int r0 = Session().ViewList.ItemIndex;
            removeFromView(idx);
            ShowMsg(QStringLiteral("Adresse konnte nicht wieder hergestellt werden."));
            refreshAfterDelete(r0, Sender);
        }
    } else {
        int count = 0, last = -1;
        for (int i = 0; i < Session().AdrList.Count(); ++i) {
            TAdresse *adr = Session().AdrList.Items(i);
            // Visits the whole AdrList, as deleted records have no view entry. Markiert was not
            // cleared by the delete, so the addresses come back with their marks and MarksChanged
            // is emitted below.
            if (adr->Deleted != Session().LastDeleteNo)
                continue;
            const QString key = GetAdrSortKey(adr, Session().SortKeyField1);
            adr->Deleted = 0;
            last = Session().ViewList.AddObject(key, i);
            ++count;
        }
        if (count > 0) {
            if (!Session().NetworkMode)
                Session().AdrFileModified = true;
            // The entry added last moved the earlier ones; find it again by its record.
            selectEntry(last, Sender);
        }
        ShowMsg(QString::number(count) + QStringLiteral(" Adresse(n) wurde(n) wieder hergestellt."));
        emit Session().MarksChanged();
    }
    if (!Session().ViewList.IsEmpty())
        UpdateAdrView(true);
    // There is one level of undo: after a successful or a refused attempt the menu entry is off
    // until the next delete.
    setUndoEnabled(false);
}

// ---------------------------------------------------------------- duplicate
void DuplicateAdr(QObject *)
{
    TfrmAdrWork *f = AppWindows.frmAdrWork;
    // Only the address the list shows is copied: with nothing shown, the last current address
    // (hidden by a filter or a search) is not the user's choice.
    if (!f || f->isVisible() || !haveCurrentAddress() || Session().ViewList.Count() == 0 || Session().ViewList.ItemIndex < 0)
        return;
    if (Session().NetworkMode && !NetCom()->CanInsertAdr())
        return;
    // Kept because AddNewAdrRecord makes the copy the current address; the source is found again
    // through this index.
    const int srcIndex = Session().CurrentAdrIndex;
    const TAdresse *src = Session().AdrList.Items(srcIndex);
    f->setWindowTitle(DuplicateCaption);
    // Emptied first, so that nothing of the previous edit (ticks, tables) ends up in the copy.
    ClearAdrForm();
    SetMaskFieldsToEditFields(src, f);
    if (src->Kategorie != AllCategoriesText) {
        // The choices have one entry in front that cboKategorie lacks, so position 3 there is
        // index 2 here. A category that is not found gives -1 - 1 = -2 and thus no selection; the
        // edit text below still shows its name.
        const int idx = categoryChoices().indexOf(src->Kategorie) - 1;
        f->cboKategorie->setCurrentIndex(idx >= 0 && idx < f->cboKategorie->count() ? idx : -1);
        f->cboKategorie->setEditText(src->Kategorie);
    }
    if (showAdrWork()) {
        TAdresse *adr = AddNewAdrRecord();
        if (adr) {
            const TAdresse *source = Session().AdrList.Items(srcIndex);
            // Picture path and document files are taken from the source record directly. This has
            // to happen before CommitNewAdr, which sends or saves the record.
            adr->PicturePath = source->PicturePath;
            adr->DocFiles = source->DocFiles;
        }
        CommitNewAdr(adr);
        emit Session().ShownCountChanged();
    }
    afterWindow();
    if (AppWindows.frmAdrWork) {
        // Paging and links are not followed after duplicating; left set, they would take effect at
        // the end of the next edit.
        AppWindows.frmAdrWork->NavigatorBtn = TNone;
        AppWindows.frmAdrWork->JumpToLink = -1;
    }
}

// ---------------------------------------------------------------- the delete dialog
Tf_Delete::Tf_Delete(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("f_Delete"));
    setWindowTitle(QStringLiteral("Adresse(n) löschen"));
    auto *col = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Bitte treffen Sie eine Auswahl oder brechen Sie den Vorgang ab."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    col->addWidget(Label1);
    rb1 = new QRadioButton(QStringLiteral("Nur die aktuell ausgewählte Adresse löschen"), this);
    rb1->setObjectName(QStringLiteral("rb1"));
    // Preselected, so confirming without a choice deletes one address and not all the marked ones.
    rb1->setChecked(true);
    col->addWidget(rb1);
    rb2 = new QRadioButton(QStringLiteral("Alle markierten Adressen löschen"), this);
    rb2->setObjectName(QStringLiteral("rb2"));
    col->addWidget(rb2);
    auto *net = new QHBoxLayout;
    lbNetInfo = new QLabel(QStringLiteral("Im Netzwerkmodus lassen sich nur einzelne Adressen löschen, weitere Info unter Netzwerkinfo,"), this);
    lbNetInfo->setObjectName(QStringLiteral("lbNetInfo"));
    lbNetInfo->setWordWrap(true);
    lbNetInfo->setVisible(false);
    bnNetInfo = new QPushButton(QStringLiteral("Netzwerkinfo"), this);
    bnNetInfo->setObjectName(QStringLiteral("bnNetInfo"));
    // In a dialog, push buttons are auto-default; without this, Enter could trigger the
    // information button.
    bnNetInfo->setAutoDefault(false);
    bnNetInfo->setVisible(false);
    net->addWidget(lbNetInfo, 1);
    net->addWidget(bnNetInfo);
    col->addLayout(net);
    // Creates bnOK and bnCancel and stores them in the members, so it must come before the
    // connects that use them.
    formparts::addOkCancelRow(col, this, {}, bnOK, bnCancel);
    connect(bnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bnNetInfo, &QPushButton::clicked, this, [this] { bnNetInfoClick(); });
}

void Tf_Delete::bnNetInfoClick()
{
    ShowMsg(QStringLiteral("Im Netzwerkmodus ist es nur möglich eine einzelne Adresse zu löschen!") + QStringLiteral("\n\n") +
            QStringLiteral("Müssen Sie umfangreiche Datenbestände löschen, dann beenden Sie den Quillmap - Server und öffnen "
                           "die Datei im Einzelplatzmodus!"));
}

// ---------------------------------------------------------------- start
void InstallAdrCommands()
{
    RegisterMainCommand(QStringLiteral("MNU_AdresseNeuClick"), [](QObject *Sender) { NewAdrChecked(Sender); });
    RegisterMainCommand(QStringLiteral("MNU_EditClick"), [](QObject *Sender) { EditAdr(Sender); });
    RegisterMainCommand(QStringLiteral("MNU_AdresseLoeschenClick"), [](QObject *Sender) { DeleteMarkedAdrs(Sender); });
    RegisterMainCommand(QStringLiteral("MNU_RueckClick"), [](QObject *Sender) { UndeleteAdr(Sender); });
    RegisterMainCommand(QStringLiteral("Duplizieren1Click"), [](QObject *Sender) { DuplicateAdr(Sender); });

    TAdrWorkHooks &h = AdrWorkHooks();
    h.CategoryChoices = [] { return categoryChoices(); };
    h.ReadOnlyFile = [] { return SessionReadOnlyBannerVisible(); };
    // Reaches the hook that showAdrWork put aside. False, meaning not handled, when the main
    // window had none.
    h.MainAppMessage = [](QObject *Target, QEvent *Event) { return g_mainAppMessage ? g_mainAppMessage(Target, Event) : false; };

    // The fill of the address window from a record reaches the table frames through this.
    Seams.FillTableFrame = [](QWidget *Frame, const QString &Definition, const QString &Value) {
        if (auto *t = qobject_cast<TF_SimpleTable *>(Frame))
            t->FillTableList(Definition, Value);
    };
    // Builds the table frames for the main window, where the data is only displayed: editing is
    // off, toolbar and status are hidden, and a double click on a cell is passed to the caller's
    // function. Sheet becomes the parent and so owns the frame.
    MainHooks().CreateSimpleTable = [](QWidget *Sheet, std::function<void()> OnDoubleClick) -> QWidget * {
        auto *t = new TF_SimpleTable(Sheet);
        t->TableGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        t->pnToolbar->setVisible(false);
        t->pnStatusInfo->setVisible(false);
        QObject::connect(t->TableGrid, &QTableWidget::cellDoubleClicked, t, [OnDoubleClick](int, int) {
            if (OnDoubleClick)
                OnDoubleClick();
        });
        return t;
    };
    MainHooks().CreateAdrWork = [] {
        // The window has no parent: its controls must not be found among the main window's.
        TfrmAdrWork *w = CreateAdrWork(nullptr);
        // The captions of the extra fields follow the open file (loaded, new, properties).
        QObject::connect(&Session(), &TAdrSession::FieldCaptionsChanged, w,
                         [w](const QString &Captions) { SetFieldCaptions(w, Captions); });
        // Closing the file, or loading another one, forgets the last delete operation.
        QObject::connect(&Session(), &TAdrSession::FileClosed, w, [] { ClearDeleteUndo(); });
        // Needed besides the file name check in UndeleteAdr: loading the same file again keeps the
        // name, but the records are new. With w as context the connections end when the window is
        // destroyed.
        QObject::connect(&Session(), &TAdrSession::TableDefsChanged, w, [] { ClearDeleteUndo(); });
    };
}
