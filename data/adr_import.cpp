/*
 * Moves the addresses waiting in ImportAdrList into the open address file, whether that file is
 * local or shared through a server. InsertImportedAdr numbers the records in turn, appends them to
 * AdrList, enters their sort key and list index in ViewList and then drops them from the import
 * list. ClearImportAdrList deletes whatever is still waiting, and the hook lets other code react
 * once new records are in the view.
 */
#include "adr_import.h"

#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_recordline.h"
#include "net_notify.h"
#include "netcom.h"
#include "session_hooks.h"
#include "tw_tools.h"

// Works in place and keeps the length, so "a", tab, "b" becomes "a b". The separators U+0001 and
// U+0002 are below 32 too and turn into blanks.
void ControlCharsToBlanks(QString &Text)
{
    for (QChar &c : Text)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
}

std::function<void()> &ImportedAdrsShownHook()
{
    static std::function<void()> hook;
    return hook;
}

void ClearImportAdrList()
{
    qDeleteAll(ImportAdrList);
    ImportAdrList.clear();
}

bool InsertImportedAdr()
{
    if (NetworkMode && !NetCom()->CanInsertAdr())
        return false;
    const TAdrSortKeyMaker keys(SortKeyField1);
    const bool wasSorted = ViewList.Sorted();
    // Keys are added unsorted and the list is sorted once at the end.
    ViewList.SetSorted(false);
    AdrList.SetCapacity(AdrList.Count() + int(ImportAdrList.size()));
    int taken = 0;
    bool complete = true;
    for (TAdresse *adr : std::as_const(ImportAdrList)) {
        if (NetworkMode) {
            const int id = NetCom()->GetNewIDFromServer();
            if (id < 0) {
                complete = false;
                break;
            }
            adr->ID = id;
            const QString line = JoinSepFields({QStringLiteral("cmd=InsertAdr"), QStringLiteral("File=") + CurrentFileName,
                                                QStringLiteral("AdrID=") + QString::number(id)},
                                               SepKeyValue);
            // A record the server did not confirm is not in its file: it is not added here either.
            if (NetCom()->ServerSendUpdateData(line, adr) != QLatin1String("OK")) {
                ShowServerSendError();
                complete = false;
                break;
            }
            if (id > HighestAdrID)
                HighestAdrID = id;
        } else {
            adr->ID = ++HighestAdrID;
        }
        const int index = AdrList.Add(adr);
        ViewList.AddObject(keys.Key(adr), index);
        ++taken;
    }
    // AdrList now holds the taken records, so they must leave this list or ClearImportAdrList
    // would delete them under it. If the third of five fails, taken is 2 and the other three stay
    // here.
    ImportAdrList.erase(ImportAdrList.begin(), ImportAdrList.begin() + taken);
    if (wasSorted)
        ViewList.SetSorted(true);
    if (taken > 0) {
        if (!NetworkMode)
            AdrFileModified = true;
        ViewList.ItemIndex = 0;
        if (ImportedAdrsShownHook())
            ImportedAdrsShownHook()();
    }
    return complete;
}
