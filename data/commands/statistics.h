#pragma once
// The counts behind the statistics views of the main window: how often each value of a field
// occurs among the shown addresses, and how the file grew over years or months by the creation
// dates of its addresses. Pure functions of the lists, so the views can be tested headless.
#include "adr_lists.h"

#include <QDate>
#include <QList>
#include <QString>

struct TCountRow {
    QString Name;
    int Count = 0;
};

// The rows of a count view: one per distinct value of Field among the shown addresses (values
// differing only in case count once, the first spelling met stays; sorted without regard to case),
// for "PLZ" per first character among the addresses whose SubField equals SubValue (an empty one
// counts for "Standort"). Counts not above ExcludeMax are gathered in "Sonstige" when Exclude is
// set. One pass over the shown list.
QList<TCountRow> CountFieldValues(const TAdrList &List, const TMyStrList &Shown, const QString &Field, const QString &SubField,
                                  const QString &SubValue, bool Exclude, int ExcludeMax);

// The creation date of an address from its CreateTime ("yyyymmddhhnnss"); invalid when that is
// empty or malformed.
QDate CreationDate(const TAdresse *Adr);

// The earliest and latest creation date of the shown addresses, addresses without a readable date
// skipped; Earliest starts at Today and Latest at 1 January 1990.
void CreationDateRange(const TAdrList &List, const TMyStrList &Shown, const QDate &Today, QDate &Earliest, QDate &Latest);

struct TGrowthView {
    QStringList Labels;
    QList<double> Values;
    QString Header;
};

// The growth view for the years Von to Bis (Von <= Bis): new addresses per year or per month of
// Bis (OnlyGrowings), or the running total; addresses without a readable creation date are
// skipped.
TGrowthView GrowthView(const TAdrList &List, const TMyStrList &Shown, int Von, int Bis, bool OnlyGrowings, bool OnlyMonth,
                       const QDate &Today);
