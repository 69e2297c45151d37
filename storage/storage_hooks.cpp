/*
 * Keeps one shared set of user-interaction hooks and supplies the fallbacks when a hook is empty.
 */
#include "storage_hooks.h"

#include "tw_msgdlg.h"

TStorageHooks &StorageHooks()
{
    static TStorageHooks hooks;
    return hooks;
}

void StorageShowMessage(const QString &Text)
{
    if (StorageHooks().ShowPlainMessage)
        StorageHooks().ShowPlainMessage(Text);
    else
        MsgBox(nullptr, Text, QString(), MB_OK); // the foundation's dialog, or its headless answer
}

bool StorageAskPassword(const QString &FileLabel, QString &Password)
{
    // Cleared first, so that a missing hook leaves no stale password behind.
    Password.clear();
    if (!StorageHooks().AskPassword)
        return false;
    return StorageHooks().AskPassword(FileLabel, Password);
}
