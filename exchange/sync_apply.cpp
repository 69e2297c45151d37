/*
 * Carries out the wizard's choices on the address list of the open file: first additions, then
 * takeovers, then deletions, and last the rewrite of the other file from the resulting list. Each
 * kind of change branches on the network mode: either the server is asked or informed, or the open
 * file is marked as modified. The data lines in Ext must already be unscrambled, since they are
 * parsed here with an empty password.
 */
#include "sync_apply.h"

#include "adr_recordline.h"
#include "adr_session.h"
#include "net_notify.h"
#include "netcom.h"
#include "tw_msgdlg.h"
#include "tw_tools.h"

#include <memory>

namespace {

QString serverLine(const QString &Cmd, int Id)
{
    // A request consists of three parts joined by SepKeyValue, for example "cmd=InsertAdr",
    // "File=" with the open file's name, and "AdrID=17".
    return JoinSepFields({QStringLiteral("cmd=") + Cmd, QStringLiteral("File=") + Session().CurrentFileName,
                          QStringLiteral("AdrID=") + QString::number(Id)},
                         SepKeyValue);
}

void step(const std::function<void()> &Step)
{
    if (Step)
        Step();
}

// Adds the other file's new addresses. In network mode each gets its number from the server and
// is taken only after the server confirmed its insert; the first refusal stops adding.
int addNew(const TExtFile &Ext, const QList<int> &Lines, const std::function<void()> &Step)
{
    int added = 0;
    for (const int line : Lines) {
        step(Step);
        // The pointer owns the new address until the list takes it over, so leaving the loop early
        // frees it.
        auto adr = std::make_unique<TAdresse>();
        // ParseExtLine reports a line as invalid when its ID is no number. Such a line is
        // announced but still added, because the address gets a new ID below in any case.
        if (!ParseExtLine(adr.get(), Ext.ExtLines.at(line), QString(), Ext))
            ShowMsg(QStringLiteral("Datenzeile ") + Ext.ExtLines.at(line) + QStringLiteral(" ist ungültig!"));
        adr->Markiert = true;
        if (Session().NetworkMode) {
            const int id = NetCom()->GetNewIDFromServer();
            if (id < 0)
                break;
            // Must be set before the insert is sent, because the address itself goes along with
            // the request.
            adr->ID = id;
            if (!ServerTookChange(NetCom()->ServerSendUpdateData(serverLine(QStringLiteral("InsertAdr"), id), adr.get()), false))
                break;
            // Keeps the session's highest ID in step with the numbers handed out by the server.
            if (id > Session().HighestAdrID)
                Session().HighestAdrID = id;
        } else {
            adr->ID = TakeNextAdrID();
            Session().AdrFileModified = true;
        }
        Session().AdrList.Add(adr.release());
        ++added;
    }
    return added;
}

} // namespace

std::optional<TSyncCounts> ApplySyncChoices(const TExtFile &Ext, const TSyncChoices &Choices,
                                            const std::function<void()> &Step)
{
    // Asked once, before anything is touched, and also when the choices hold no additions.
    if (Session().NetworkMode && !NetCom()->CanInsertAdr())
        return std::nullopt;
    TSyncCounts counts;
    counts.Added = addNew(Ext, Choices.AddLines, Step);

    for (const auto &[line, index] : Choices.TakeOver) {
        step(Step);
        TAdresse *adr = Session().AdrList[index];
        adr->Markiert = true;
        // The parse also writes the line's ID into the address. Pairs found by FindChangedPairs
        // have the same ID on both sides, so it does not change.
        if (!ParseExtLine(adr, Ext.ExtLines.at(line), QString(), Ext))
            ShowMsg(QStringLiteral("Datenzeile ") + Ext.ExtLines.at(line) + QStringLiteral(" ist ungültig!"));
        ++counts.Updated;
        if (Session().NetworkMode) {
            ServerTookChange(NetCom()->ServerSendUpdateData(serverLine(QStringLiteral("UpdateAndReleaseRecord"), adr->ID), adr));
        } else {
            Session().AdrFileModified = true;
        }
    }

    for (const int index : Choices.DeleteAdrs) {
        step(Step);
        TAdresse *adr = Session().AdrList[index];
        if (Session().NetworkMode) {
            const QString reply = NetCom()->ServerRequest(serverLine(QStringLiteral("CanDeleteAdr"), adr->ID));
            // Any reply other than "OK" is shown as it is; the address stays and is not counted,
            // and the next one is tried.
            if (reply != QLatin1String("OK")) {
                ShowMsg(reply);
                continue;
            }
        } else {
            Session().AdrFileModified = true;
        }
        // The address is only flagged and stays in the list, so the remaining indexes in
        // DeleteAdrs keep their meaning.
        adr->Deleted = 1;
        ++counts.Deleted;
    }

    // Must come last: the rewrite writes the list as it stands, with all changes made above.
    if (Choices.UpdateOther)
        counts.OtherRewritten = RewriteExtFile(Ext);
    return counts;
}

QString SyncClosingText(const TSyncCounts &Counts, bool UpdateOther, const QString &OtherFile)
{
    const QString cr2 = QStringLiteral("\r\r");
    QString s = QStringLiteral("In der aktuell geladenen Datei wurden ") + cr2 + QString::number(Counts.Added) +
                QStringLiteral(" Adressen hinzugefügt,") + cr2 + QString::number(Counts.Updated) +
                QStringLiteral(" Adressen aktualisiert und") + cr2 + QString::number(Counts.Deleted) +
                QStringLiteral(" Adressen gelöscht!");
    // The other file is mentioned only if its rewrite was asked for and succeeded; the three
    // counts are shown in every case, zeros included.
    if (UpdateOther && Counts.OtherRewritten)
        s += cr2 + QStringLiteral("Die externe Datei ") + cr2 + OtherFile + cr2 +
             QStringLiteral("wurde auf den gleichen Stand wie die aktuell geladene Datei gebracht!");
    return s;
}
