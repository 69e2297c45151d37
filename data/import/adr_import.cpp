#include "adr_import.h"
#include "adr_session.h"

#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_recordline.h"
#include "net_notify.h"
#include "netcom.h"
#include "session_hooks.h"
#include "tw_memory.h"
#include "tw_tools.h"

#include <vector>

void ControlCharsToBlanks(QString &Text)
{
    for (QChar &c : Text)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
}

void ClearImportAdrList()
{
    qDeleteAll(Session().ImportAdrList);
    Session().ImportAdrList.clear();
}

bool InsertImportedAdr()
{
    if (Session().NetworkMode && !NetCom()->CanInsertAdr())
        return false;
    const TAdrSortKeyMaker keys(Session().SortKeyField1);
    const bool wasSorted = Session().ViewList.Sorted();
    // Keys are added unsorted and the list is sorted once at the end.
    Session().ViewList.SetSorted(false);
    Session().AdrList.SetCapacity(Session().AdrList.Count() + int(Session().ImportAdrList.size()));
    Session().ViewList.SetCapacity(Session().ViewList.Count() + int(Session().ImportAdrList.size()));
    // A key does not depend on the record's number: without a server, which hands the numbers out
    // one after the other, the keys are made on the list threads first.
    std::vector<QString> made;
    if (!Session().NetworkMode) {
        const QList<TAdresse *> &imported = Session().ImportAdrList;
        made.resize(size_t(imported.size()));
        const TBulkAllocation bulk;
        ForListChunks(made.size(), 1024, [&](size_t From, size_t To) {
            for (size_t i = From; i < To; ++i)
                made[i] = keys.Key(imported.at(qsizetype(i)));
        });
    }
    int taken = 0;
    bool complete = true;
    // Each record taken is a change of the file from the moment it is in the list: a recovery
    // copy written while the rest is still being taken keeps the ones already there.
    if (!Session().NetworkMode && !Session().ImportAdrList.isEmpty())
        Session().AdrFileModified = true;
    for (TAdresse *adr : std::as_const(Session().ImportAdrList)) {
        if (Session().NetworkMode) {
            const int id = NetCom()->GetNewIDFromServer();
            if (id < 0) {
                complete = false;
                break;
            }
            adr->ID = id;
            const QString line = JoinSepFields({QStringLiteral("cmd=InsertAdr"), QStringLiteral("File=") + Session().CurrentFileName,
                                                QStringLiteral("AdrID=") + QString::number(id)},
                                               SepKeyValue);
            // A record the server did not confirm is not in its file: it is not added here either.
            if (!ServerTookChange(NetCom()->ServerSendUpdateData(line, adr), false)) {
                complete = false;
                break;
            }
            if (id > Session().HighestAdrID)
                Session().HighestAdrID = id;
        } else {
            adr->ID = ++Session().HighestAdrID;
        }
        const int index = Session().AdrList.Add(adr);
        Session().ViewList.AddObject(made.empty() ? keys.Key(adr) : std::move(made[size_t(taken)]), index);
        ++taken;
    }
    Session().ImportAdrList.erase(Session().ImportAdrList.begin(), Session().ImportAdrList.begin() + taken);
    if (wasSorted)
        Session().ViewList.SetSorted(true);
    if (taken > 0) {
        if (!Session().NetworkMode)
            Session().AdrFileModified = true;
        Session().ViewList.ItemIndex = 0;
        emit Session().ImportedAdrsShown();
    }
    return complete;
}
