/*
 * Collects the mail addresses of the shown records into one separated text and counts them.
 * BuildEmailList walks the records, splits each chosen field at blanks and has MailListEntry
 * format every address, which quotes the name through quotedName where needed.
 */
#include "email_list.h"

#include "tw_tools.h"

namespace {

QString quotedName(const QString &Name)
{
    static const QString special = QStringLiteral(",;<>\"");
    bool needs = false;
    for (QChar c : Name)
        if (special.contains(c)) {
            needs = true;
            break;
        }
    if (!needs)
        return Name;
    QString s = Name;
    // Backslashes must be doubled first, or the ones added before quotes would be doubled too.
    // Meyer "Bob" becomes "Meyer \"Bob\"".
    s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace

QString MailListEntry(bool WithNames, const QString &DisplayName, const QString &Address)
{
    if (!WithNames)
        return Address;
    return quotedName(DisplayName) + QStringLiteral(" <") + Address + QLatin1Char('>');
}

QString BuildEmailList(const TAdrList &List, const TMyStrList &Shown, const TMailListChoice &Choice, int &Count)
{
    Count = 0;
    QString result;
    const auto addField = [&](const QString &Field, const QString &DisplayName) {
        if (Field.isEmpty())
            return;
        for (const QString &part : Field.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString address = TrimControlChars(part);
            if (address.isEmpty())
                continue;
            // Counts entries, not records: two addresses in one field give 2, and a repeated
            // address is counted again.
            ++Count;
            const QString entry = TrimControlChars(MailListEntry(Choice.WithNames, DisplayName, address));
            if (result.isEmpty())
                result = entry;
            else
                result += Choice.Separator + entry;
        }
    };
    for (int i = 0; i < Shown.Count(); ++i) {
        // Objects(i) holds the record's index in List, which need not equal its position i in the
        // shown order.
        const TAdresse *adr = List.Items(Shown.Objects(i));
        const QString name = adr->Vorname.isEmpty() ? adr->Name : adr->Vorname + QLatin1Char(' ') + adr->Name;
        if (Choice.Which == 0 || Choice.Which == 1)
            addField(adr->eMail, name);
        if (Choice.Which == 0 || Choice.Which == 2)
            addField(adr->eMail2, name);
    }
    return result;
}
