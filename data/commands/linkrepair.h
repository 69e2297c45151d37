#pragma once
// File-wide work on the link fields of all addresses: finding links whose file is missing and
// re-pointing the links of one folder to another (optionally moving the files).
#include <QString>
#include <QStringList>

#include <functional>

class TAdrList;

// Marks every live address that links a missing file (documents and pictures; an empty item
// counts as missing) and returns the number of missing files. Tick runs now and then so the
// caller can keep its window responsive.
int MarkBrokenLinks(const TAdrList &List, const std::function<void()> &Tick = {});

struct TRelinkResult {
    int ChangedFields = 0;   // fields that changed (an address whose two fields change counts 2)
    QStringList FailedMoves; // "old -> new" for files that could not be moved; their links stay
};
// Re-points links in the folder Source to the folder Target in every address (only the marked
// ones with MarkedOnly); with MoveFiles an existing file is moved there first, unless a file of
// that name is there already. A move that fails leaves that one link as it was and the run goes on.
TRelinkResult RelinkAddresses(const TAdrList &List, bool MarkedOnly, const QString &Source, const QString &Target,
                              bool MoveFiles, const std::function<void()> &Tick = {});
