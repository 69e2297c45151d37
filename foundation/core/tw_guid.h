#pragma once
// GUIDs (NewGUIDStr; the record GUID "XIDX" of the tables).
#include <QString>

// A new time-based GUID (UUID version 1, RFC 4122 variant) in braced upper-case text form of
// 38 characters, "{XXXXXXXX-XXXX-1XXX-XXXX-XXXXXXXXXXXX}". The node field never carries the
// machine's network address: it is random (QRandomGenerator::system()) with the multicast bit set.
// Successive calls in one process (any thread) never return the same value: the timestamp is
// kept strictly increasing.
QString NewGUIDStr();

// True when S has the braced 38-character GUID form (hex digits of either case).
bool IsGUIDStr(const QString &S);
