#pragma once
// The e-mail distribution list: the e-mail addresses of the shown addresses, joined into one text
// for pasting into a mail program.
#include "adr_lists.h"

#include <QString>

struct TMailListChoice {
    QString Separator = QStringLiteral("; "); // ", " or "; "
    bool WithNames = false;                   // "Name <address>"
    int Which = 0;                            // 0 both fields, 1 eMail only, 2 eMail2 only
};

// One entry: with names DisplayName + " <" + Address + ">", else Address. A display name that holds
// a character a mail program reads as a list or address delimiter (",", ";", "<", ">", '"') is
// put in double quotes, so the pasted list is not split inside a name.
QString MailListEntry(bool WithNames, const QString &DisplayName, const QString &Address);

// The list over the shown addresses (ViewList order) of List. Count receives the number of
// entries; blanks between addresses of one field give no entry.
QString BuildEmailList(const TAdrList &List, const TMyStrList &Shown, const TMailListChoice &Choice, int &Count);
