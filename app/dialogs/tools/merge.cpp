/*
 * Merging edits a copy of the kept record: the dialog writes into the copy, which replaces the
 * record in the session's address list if the user accepted and a value changed. The view pairs
 * sort keys with AdrList indexes, so a changed record is taken out and inserted again under its
 * new key. In network mode the edit permission is asked for before the dialog opens, and the
 * record is given back afterwards, either by a plain release or together with the update.
 */
#include "merge.h"

#include "adr_lists.h"
#include "adr_record.h"
#include "adr_session.h"
#include "frm_dublettened.h"
#include "frm_main.h"
#include "frm_superedit.h"
#include "main_view.h"
#include "namelist.h"
#include "netcom.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_tools.h"

#include <QSet>

namespace {

const QString MarkTwoText = QStringLiteral(
    "Markieren Sie exakt zwei Adressen (Taste F5 markieren, F6 demarkieren) und stellen dann den Auswahlbalken auf die Adresse, die Sie "
    "abgleichen bzw. als Dublette bearbeiten und behalten wollen.\n\nTreffen Sie nun Ihre Auswahl und rufen den Befehl erneut auf.");

bool sameRecord(const TAdresse &A, const TAdresse &B)
{
    return A.SameValues(B);
}

void releaseRecord(const TAdresse *Adr)
{
    NetCom()->ServerRequest(JoinSepFields({QStringLiteral("cmd=ReleaseRecord"), QStringLiteral("File=") + Session().CurrentFileName,
                                           QStringLiteral("AdrID=") + QString::number(Adr->ID)},
                                          SepKeyValue));
}

} // namespace

int FindMergeDuplicate(const TAdrList &List, const TMyStrList &View, int KeptIndex)
{
    // The view's indexes are collected once, so the loop below need not search the view for each
    // record.
    QSet<int> shown;
    shown.reserve(View.Count());
    for (int i = 0; i < View.Count(); ++i)
        shown.insert(View.Objects(i));
    for (int i = 0; i < List.Count(); ++i) {
        const TAdresse *a = List[i];
        // With records 3 and 7 marked and 7 kept, this returns 3; deleted or hidden records are
        // passed over even when marked.
        if (i != KeptIndex && a && a->Markiert && a->Deleted == 0 && shown.contains(i))
            return i;
    }
    return -1;
}

void MergeMarkedAdrs()
{
    TAdrSession &s = Session();
    const int marked = MarkedShownCount();
    // A single mark is let through: the bar may stand on an unmarked address, which is then kept,
    // with the marked one as its duplicate.
    if (marked == 0 || marked > 2) {
        ShowMsg(MarkTwoText);
        return;
    }
    if (s.ViewList.ItemIndex < 0 || s.ViewList.ItemIndex >= s.ViewList.Count())
        return;
    const int keptIndex = s.ViewList.Objects(SortedIndex(s.ViewList.ItemIndex));
    const int dupIndex = FindMergeDuplicate(s.AdrList, s.ViewList, keptIndex);
    if (dupIndex < 0) {
        ShowMsg(QStringLiteral("Konnte keine zweite markierte Adresse finden"));
        return;
    }
    TAdresse *kept = s.AdrList[keptIndex];
    const TAdresse *dup = s.AdrList[dupIndex];
    if (s.NetworkMode && !NetCom()->CanEditAdr(kept))
        return;

    TAdresse merged = *kept;
    bool accepted = false;
    {
        TF_DublettenEd dlg(AppWindows.frm_Main);
        dlg.Fill(*kept, *dup, s.TableDefList.ToStringList());
        accepted = dlg.exec() == QDialog::Accepted;
        if (accepted)
            dlg.WriteBack(merged);
    }
    // Cancel and OK without a change end alike: no new LastTime, no modified flag, just the
    // release.
    if (!accepted || sameRecord(merged, *kept)) {
        if (s.NetworkMode)
            releaseRecord(kept);
        return;
    }
    // The merge is a change like any other: the next synchronisation keeps it.
    merged.LastTime = SessionNow().toString(QStringLiteral("yyyyMMddHHmmss"));
    *kept = merged;
    // The kept address may sort elsewhere now.
    const int pos = s.ViewList.IndexOfObject(keptIndex);
    if (pos >= 0) {
        s.ViewList.Delete(pos);
        // The key comes from the values just written, so this must follow the assignment to the
        // kept record.
        const int at = s.ViewList.AddObject(GetAdrSortKey(kept, s.SortKeyField1), keptIndex);
        RefreshNameList();
        if (TNameList *list = TNameList::Instance())
            list->MakeEntryCurrent(at);
    }
    if (s.NetworkMode) {
        SendUpdateAndRelease(kept);
    } else {
        s.AdrFileModified = true;
    }
    UpdateStatusLine();
}

void InstallMergeCommands(Tfrm_Main *Form)
{
    QStringList owned;
    RegisterOwnCommand(owned, QStringLiteral("bnAbgleichDublettenClick"), [](QObject *) { MergeMarkedAdrs(); });
    QObject::connect(Form, &QObject::destroyed, [owned] { UnregisterOwnCommands(owned); });
}
