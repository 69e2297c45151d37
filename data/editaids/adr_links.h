#pragma once
// Links between addresses: the text of the Link field (items each followed by U+0004, parts
// title U+0003 identifier U+0003 town) and the sorted names of the selection dialog with its
// incremental search.
#include "adr_lists.h"

#include <QString>
#include <QStringList>
#include <QVector>

// One link item: control characters of the title and the town become blanks, so a pasted title
// cannot split the field.
QString MakeLinkItem(const QString &Title, int ID, const QString &Ort);
// The items of a Link field (one without its final U+0004 is read too).
QStringList LinkLines(const QString &Field);
// The Link field of the items: each followed by U+0004, a doubled U+0004 made single.
QString LinkFieldFromLines(const QStringList &Lines);
// The identifier a link item points to; -1 when its second part is no whole number.
int LinkTargetID(const QString &Line);

// The selection dialog's names: the sort name of every live address with its AdrList index,
// ordered by the name without regard to letter case.
struct TLinkName {
    QString Name;
    QString Key; // lower-case name, the order and the search compare this
    int AdrIndex = -1;
};
QVector<TLinkName> LinkNames(const TAdrList &List);
// The row (index into Names) of the first name sharing the longest prefix with Search, letter
// case ignored; -1 when not even the first character matches or Search is empty. A binary search:
// the names are never walked.
int LinkSearchRow(const QVector<TLinkName> &Names, const QString &Search);
