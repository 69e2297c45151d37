#pragma once
// The program's one text order: German, letter case ignored; umlauts and accented letters sort
// with their base letters (Apfel < Äpfel < Birne, apfel == Apfel). Every list the user sees sorted
// should order its texts through these functions, so that the order is the same everywhere.
//
// When many texts are compared many times (sorting), compute each text's key once with
// QLMSortKey and compare the keys: the result is the same as QLMCompareText, but much faster.
// The collator is kept per thread, so the functions may be called from any thread.
#include <QCollator>
#include <QCollatorSortKey>
#include <QString>

// The collator behind the order (German, case-insensitive), one per thread.
const QCollator &QLMCollator();

// The precomputed key of S.
QCollatorSortKey QLMSortKey(const QString &S);

// < 0 when A sorts before B, 0 when they count as equal, > 0 otherwise.
int QLMCompareText(const QString &A, const QString &B);

// Keys compared: < 0, 0, > 0.
inline int QLMCompareKeys(const QCollatorSortKey &A, const QCollatorSortKey &B)
{
    return A.compare(B);
}
