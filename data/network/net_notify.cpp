#include "net_notify.h"

#include "adr_close.h"
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_recordline.h"
#include "adr_session.h"
#include "netcom.h"
#include "session_hooks.h"
#include "tw_guid.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"

QString NetUserID = NewGUIDStr();

QMutex &NotifyLock()
{
    static QMutex lock;
    return lock;
}

TNetNotices &NetNotices()
{
    static TNetNotices notices;
    return notices;
}

TNetNotifyHooks &NetNotifyHooks()
{
    static TNetNotifyHooks hooks;
    return hooks;
}

bool IsKnownNotification(const QString &Cmd)
{
    static const QStringList names = {
        QStringLiteral("Testdaten"),         QStringLiteral("Info"),           QStringLiteral("do_UpdateRecord"),
        QStringLiteral("do_InsertAdr"),      QStringLiteral("do_DeleteAdr"),   QStringLiteral("do_UndeleteAdr"),
        QStringLiteral("do_ChangeKatList"),  QStringLiteral("do_ChangeVerwList"), QStringLiteral("do_ChangeFilterList"),
        QStringLiteral("do_ChangeAllKat"),   QStringLiteral("do_ChangeFileProp"), QStringLiteral("CloseServer"),
    };
    return names.contains(Cmd);
}

bool NotificationHasBlock(const QString &Cmd)
{
    return Cmd == QLatin1String("do_UpdateRecord") || Cmd == QLatin1String("do_InsertAdr") ||
           Cmd == QLatin1String("do_ChangeKatList") || Cmd == QLatin1String("do_ChangeVerwList") ||
           Cmd == QLatin1String("do_ChangeFilterList");
}

void ShowServerSendError()
{
    ShowMsg(ServerSendErrorText);
}

bool ServerTookChange(const QString &Reply, bool KeptLocally)
{
    if (Reply == QLatin1String("OK"))
        return true;
    if (Reply.trimmed().isEmpty())
        ShowServerSendError();
    else
        ShowMsg(Reply);
    if (KeptLocally) {
        Session().AdrFileModified = true;
        SessionUpdateStatusLine();
    }
    return false;
}

namespace {

// The server's record line applied to the address; a line whose number is unreadable is shown.
void applyServerLine(int AdrId, const QString &Line)
{
    if (!UpdateAdrFromServer(QString::number(AdrId), Line))
        MsgBox(nullptr, InvalidDataLineText(Line), QString(), MB_OK);
}

void refreshKeepCurrent(int id)
{
    if (NetNotifyHooks().RefreshViewKeepCurrent) {
        NetNotifyHooks().RefreshViewKeepCurrent(id);
        return;
    }
    BuildViewListOf();
    if (id >= 0) {
        const int adrIndex = Session().AdrList.IndexOfLiveID(id);
        Session().ViewList.ItemIndex = adrIndex >= 0 ? Session().ViewList.IndexOfObject(adrIndex) : -1;
    }
}

void repaintGrid()
{
    emit NetNotices().AddressGridRepaintRequested();
}

// The "+"-separated parts of Kategorie that equal OldKat after trimming become NewKat; the other
// parts and the separators stay as they are.
void renameCategory(TAdresse *adr, const QString &oldKat, const QString &newKat)
{
    QString kat = adr->Kategorie;
    const int n = CountSepFields(QLatin1Char('+'), kat);
    for (int i = 1; i <= n; ++i) {
        if (GetSepField(QLatin1Char('+'), kat, i).trimmed() == oldKat)
            SetSepField(QLatin1Char('+'), kat, newKat, i);
    }
    adr->Kategorie = kat;
}

void applyCategoryList(const QString &text)
{
    const QString remembered = SessionCategoryText();
    QStringList items;
    if (!text.isEmpty())
        items = text.split(QLatin1Char('\n'));
    for (QString &s : items)
        if (s.endsWith(QLatin1Char('\r')))
            s.chop(1);
    const int idx = items.indexOf(remembered);
    if (idx >= 0) {
        SessionSetCategories(items, idx);
        return;
    }
    SessionSetCategories(items, items.isEmpty() ? -1 : 0);
    emit NetNotices().CategoryViewChanged();
}

} // namespace

bool ProcessServerMessage(const QString &Line, const QString &BlockText)
{
    const QString cmd = GetKeyedValue(QStringLiteral("cmd"), Line);
    if (!IsKnownNotification(cmd))
        return false;
    if (NotificationHasBlock(cmd) && BlockText.isEmpty())
        return false;

    int currentId = -1;
    if (Session().CurrentAdrIndex >= 0 && Session().CurrentAdrIndex < Session().AdrList.Count())
        currentId = Session().AdrList[Session().CurrentAdrIndex]->ID;

    const bool recordCmd = cmd == QLatin1String("do_UpdateRecord") || cmd == QLatin1String("do_InsertAdr") ||
                           cmd == QLatin1String("do_DeleteAdr") || cmd == QLatin1String("do_UndeleteAdr");
    int adrId = 0;
    if (recordCmd && !TryStrToInt(GetKeyedValue(QStringLiteral("AdrID"), Line).trimmed(), adrId))
        return false;

    const TNetNotifyHooks &hooks = NetNotifyHooks();
    if (cmd == QLatin1String("Testdaten")) {
        emit NetNotices().TestDataReceived();
    } else if (cmd == QLatin1String("Info")) {
        const QString type = GetKeyedValue(QStringLiteral("Info-Type"), Line);
        const QString count =
            type == QLatin1String("NrOfDBUsers") ? GetKeyedValue(QStringLiteral("UserCount"), Line) : QString();
        emit NetNotices().InfoReceived(type, count);
    } else if (cmd == QLatin1String("do_UpdateRecord")) {
        applyServerLine(adrId, BlockText);
        refreshKeepCurrent(currentId);
    } else if (cmd == QLatin1String("do_InsertAdr")) {
        auto *adr = new TAdresse;
        adr->ID = adrId;
        Session().AdrList.Add(adr);
        if (adrId > Session().HighestAdrID)
            Session().HighestAdrID = adrId;
        applyServerLine(adrId, BlockText);
        refreshKeepCurrent(currentId);
    } else if (cmd == QLatin1String("do_DeleteAdr") || cmd == QLatin1String("do_UndeleteAdr")) {
        const int idx = Session().AdrList.IndexOfID(adrId);
        if (idx >= 0)
            Session().AdrList[idx]->Deleted = cmd == QLatin1String("do_DeleteAdr") ? 1 : 0;
        refreshKeepCurrent(currentId);
    } else if (cmd == QLatin1String("do_ChangeFileProp")) {
        Session().FieldCaptions = GetKeyedValue(QStringLiteral("Fields"), Line);
        repaintGrid();
    } else if (cmd == QLatin1String("do_ChangeAllKat")) {
        const QString oldKat = GetKeyedValue(QStringLiteral("OldKat"), Line);
        const QString newKat = GetKeyedValue(QStringLiteral("NewKat"), Line);
        for (TAdresse *adr : Session().AdrList)
            renameCategory(adr, oldKat, newKat);
        repaintGrid();
        emit NetNotices().CategoryRenamed(oldKat, newKat);
    } else if (cmd == QLatin1String("do_ChangeKatList")) {
        if (AppWindows.F_NetCom)
            AppWindows.F_NetCom->StringData = BlockText;
        applyCategoryList(BlockText);
    } else if (cmd == QLatin1String("do_ChangeVerwList")) {
        if (AppWindows.F_NetCom)
            AppWindows.F_NetCom->StringData = BlockText;
        Session().VerwList.SetText(BlockText);
        emit NetNotices().FieldListsChanged(IniFileName,
                                         !ListGetKeyValue(Session().VerwList, QStringLiteral("Feldlistenvorgaben")).trimmed().isEmpty());
    } else if (cmd == QLatin1String("do_ChangeFilterList")) {
        if (AppWindows.F_NetCom)
            AppWindows.F_NetCom->StringData = BlockText;
        Session().FilterList.SetText(BlockText);
        emit NetNotices().FilterListChanged(BlockText);
    } else if (cmd == QLatin1String("CloseServer")) {
        if (hooks.CloseAdrFile)
            hooks.CloseAdrFile();
        else
            CloseAdrFile();
        ShowMsg(ServerClosedText);
    }
    return true;
}
