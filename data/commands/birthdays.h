#pragma once
// The birthday reminder's scan: which addresses of the open file have a birthday within the next
// days, with which proposed lead time ("Vorher") and in which order. The scan is a pure function
// of the address list, today's date and the look-ahead, so it can be run for any day.
#include "adr_lists.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The birthday that counts for an address on Today: the day and month of Geboren ("dd.mm." at its
// start) in Today's year, 29 February falling back to 28 February in a year without it. When that
// day has passed and the same day next year lies within LookAhead days, next year's counts, so an
// early-January birthday shows in late December. Invalid (QDate()) when Geboren does not start
// with a day and month.
QDate BirthdayDate(const QString &Geboren, const QDate &Today, int LookAhead);

// Fields 5 to 8 of a reminder line, each preceded by its tab: the empty field 5, then the phone,
// mobile and e-mail pairs ("T1: " ... U+0002 "T2: " ...).
QString BirthdayPhoneText(const TAdresse *Adr);

struct TBirthdayScan {
    QStringList Lines;                   // reminder lines, in birthday order
    QList<const TAdresse *> Unreadable;  // addresses whose date or lead time could not be read
};

// One message for all addresses whose birth date or lead time cannot be read: it names each
// address with its value and says how to mend it in the address window.
QString BirthdayUnreadableMessage(const QList<const TAdresse *> &Adrs);

// Scans the live addresses of List. FromMenu: the user asked (addresses with a lead time are
// listed with it); otherwise the reminder at start (listed only within their lead time, with half
// of it proposed). LookAhead is OptErinnerungsTage.
TBirthdayScan ScanBirthdays(const TAdrList &List, const QDate &Today, int LookAhead, bool FromMenu);
