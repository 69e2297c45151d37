#pragma once
// The "Start" step of a synchronisation: the user's choices applied to the open file's address
// list (added, taken over, deleted; in network mode through the server), then the other file
// rewritten when asked for.
#include "sync_compare.h"

#include <QList>
#include <QString>

#include <functional>

struct TSyncChoices {
    QList<int> AddLines;                    // data lines to add, in the wizard's list order
    QList<QPair<int, int>> TakeOver;        // (data line, address index): the other version counts
    QList<int> DeleteAdrs;                  // address indexes to delete
    bool UpdateOther = true;                // rewrite the other file afterwards
};

struct TSyncCounts {
    int Added = 0;
    int Updated = 0;
    int Deleted = 0;
    bool OtherRewritten = false;
};

// Applies Choices. In network mode the server must allow inserting first (its refusal has been
// shown: the result is then empty and nothing changed). Step runs once per handled entry.
std::optional<TSyncCounts> ApplySyncChoices(const TExtFile &Ext, const TSyncChoices &Choices,
                                            const std::function<void()> &Step = {});

// The closing message of the wizard.
QString SyncClosingText(const TSyncCounts &Counts, bool UpdateOther, const QString &OtherFile);
