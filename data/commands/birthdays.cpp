/*
 * Turns the birth dates of an address list into sorted, tab-separated reminder lines.
 * ScanBirthdays has BirthdayDate pick the occurrence that counts, decides by the distance in days
 * and the stored lead time whether to list it, and lets BirthdayPhoneText supply the end of the
 * line. Addresses that cannot be read go into a separate list, from which
 * BirthdayUnreadableMessage can build its text.
 */
#include "birthdays.h"

#include <algorithm>
#include <vector>

namespace {

const QChar Tab(u'\t');
const QChar CellBreak(u'\x02');

bool twoDigits(const QString &S, int At, int &Value)
{
    // The caller must make sure that At + 1 lies inside S. QChar::isDigit also accepts digits of
    // other scripts, so the upper bound of '9' keeps the subtraction of '0' correct.
    const QChar a = S.at(At), b = S.at(At + 1);
    if (!a.isDigit() || !b.isDigit() || a.unicode() > '9' || b.unicode() > '9')
        return false;
    Value = (a.unicode() - '0') * 10 + (b.unicode() - '0');
    return true;
}

QDate dayInYear(int Day, int Month, int Year)
{
    QDate d(Year, Month, Day);
    if (!d.isValid() && Day == 29 && Month == 2)
        d = QDate(Year, 2, 28);
    return d;
}

// A lead time as the user stored it: a whole number, blanks around it allowed.
bool readLeadTime(const QString &S, int &Value)
{
    bool ok = false;
    Value = S.trimmed().toInt(&ok);
    return ok;
}

} // namespace

QDate BirthdayDate(const QString &Geboren, const QDate &Today, int LookAhead)
{
    int day = 0, month = 0;
    if (Geboren.size() < 6 || Geboren.at(2) != u'.' || Geboren.at(5) != u'.' || !twoDigits(Geboren, 0, day) ||
        !twoDigits(Geboren, 3, month))
        return QDate();
    const QDate thisYear = dayInYear(day, month, Today.year());
    if (!thisYear.isValid() || thisYear >= Today)
        return thisYear;
    // With Today 28.12.2024 and LookAhead 14, "03.01.1980" first gives 03.01.2024, which has
    // passed; 03.01.2025 is 6 days off and is returned. With LookAhead 5 the passed date would be
    // returned.
    const QDate nextYear = dayInYear(day, month, Today.year() + 1);
    return nextYear.isValid() && Today.daysTo(nextYear) <= LookAhead ? nextYear : thisYear;
}

QString BirthdayPhoneText(const TAdresse *Adr)
{
    // Tab is a QChar, so the first one is wrapped in a QString to make + join text.
    return QString(Tab) + Tab + QStringLiteral("T1: ") + Adr->Telefon1 + CellBreak + QStringLiteral("T2: ") + Adr->Telefon2 +
           Tab + QStringLiteral("H1: ") + Adr->Handy + CellBreak + QStringLiteral("H2: ") + Adr->Handy2 + Tab +
           QStringLiteral("E1: ") + Adr->eMail + CellBreak + QStringLiteral("E2: ") + Adr->eMail2;
}

QString BirthdayUnreadableMessage(const QList<const TAdresse *> &Adrs)
{
    // The fault lies in the addresses themselves, so the message names them and the field to
    // mend; a long list is cut short, the count of the rest still given.
    constexpr int MaxNamed = 20;
    QStringList lines;
    for (int i = 0; i < Adrs.size() && i < MaxNamed; ++i) {
        const TAdresse *a = Adrs.at(i);
        QString line = QStringLiteral("- ") + (a->Name + QLatin1Char(' ') + a->Vorname).trimmed() + QStringLiteral(": \"") +
                       a->Geboren + QLatin1Char('"');
        // A readable date means that the lead time was the cause, so it is shown as well. Validity
        // does not hinge on the year, as 29 February falls back, so the current date will do.
        if (!a->NextRemind.isEmpty() && BirthdayDate(a->Geboren, QDate::currentDate(), 0).isValid())
            line += QStringLiteral(" (Erinnerung \"") + a->NextRemind + QStringLiteral("\" Tage vorher)");
        lines << line;
    }
    if (Adrs.size() > MaxNamed)
        lines << QStringLiteral("... und ") + QString::number(Adrs.size() - MaxNamed) + QStringLiteral(" weitere");
    return QStringLiteral("Bei diesen Adressen kann der Geburtstag nicht gelesen werden; sie fehlen deshalb in der "
                          "Geburtstagsliste:\n\n") +
           lines.join(QLatin1Char('\n')) +
           QStringLiteral("\n\nBitte öffnen Sie die Adresse (\"Bearbeiten\", F2) und tragen Sie im Feld \"Geboren\" das "
                          "Datum in der Form TT.MM.JJJJ ein, zum Beispiel 24.12.1980.");
}

TBirthdayScan ScanBirthdays(const TAdrList &List, const QDate &Today, int LookAhead, bool FromMenu)
{
    struct Entry {
        QDate date;
        QString line;
    };
    std::vector<Entry> entries;
    TBirthdayScan result;
    for (const TAdresse *adr : List) {
        if (adr->Deleted != 0 || adr->Geboren.isEmpty())
            continue;
        const QDate birthday = BirthdayDate(adr->Geboren, Today, LookAhead);
        int lead = 0;
        if (!Today.isValid() || !birthday.isValid() || (!adr->NextRemind.isEmpty() && !readLeadTime(adr->NextRemind, lead))) {
            result.Unreadable << adr;
            continue;
        }
        const qint64 diff = Today.daysTo(birthday);
        if (diff > LookAhead)
            continue;
        QString field1;
        QString prefix;
        if (!adr->NextRemind.isEmpty()) {
            // A passed birthday can stay listed, with this mark, only if the address has a lead
            // time of its own; without one it is dropped below.
            if (diff < 0)
                prefix = QStringLiteral("(!) ");
            // From the menu the stored text is shown as it is; at start a lead time of 7 lists
            // birthdays up to 7 days off and proposes 7 / 2 = 3.
            if (FromMenu)
                field1 = adr->NextRemind;
            else if (diff <= lead)
                field1 = QString::number(lead / 2);
            else
                continue;
        } else {
            if (diff < 0)
                continue;
            // LookAhead 14 gives a half of 7: a birthday 5 days off gets 0, one exactly 7 days off
            // still gets 7.
            const int half = LookAhead / 2;
            field1 = QString::number(Today.addDays(half) > birthday ? 0 : half);
        }
        entries.push_back({birthday, field1 + Tab + QString::number(adr->ID) + Tab + adr->Geboren + Tab + prefix + adr->Name +
                                         QLatin1Char(' ') + adr->Vorname + BirthdayPhoneText(adr)});
    }
    // Equal dates keep the order of the address list.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.date < b.date; });
    result.Lines.reserve(int(entries.size()));
    for (Entry &e : entries)
        result.Lines << std::move(e.line);
    return result;
}
