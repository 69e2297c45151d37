#include "tw_collate.h"

#include <QLocale>

const QCollator &QLMCollator()
{
    thread_local const QCollator collator = [] {
        QCollator c(QLocale(QLocale::German, QLocale::Germany));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        c.setIgnorePunctuation(false);
        return c;
    }();
    return collator;
}

QCollatorSortKey QLMSortKey(const QString &S)
{
    return QLMCollator().sortKey(S);
}

int QLMCompareText(const QString &A, const QString &B)
{
    return QLMCollator().compare(A, B);
}
