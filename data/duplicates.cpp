#include "duplicates.h"

#include "adr_lists.h"
#include "adr_record.h"

#include <QHash>

#include <algorithm>
#include <vector>

const QStringList &DuplicateFieldNames()
{
    static const QStringList names = [] {
        const QStringList all = AdrFieldNamesText.split(QLatin1Char(';'));
        return all.mid(0, all.indexOf(QStringLiteral("Info")));
    }();
    return names;
}

QList<bool> DuplicateTicksFromSettings(const QString &Stored, bool Plz, bool Ort, bool Strasse)
{
    const QStringList &names = DuplicateFieldNames();
    QList<bool> ticks(names.size(), false);
    if (!Stored.isEmpty()) {
        const QStringList parts = Stored.split(QLatin1Char(','));
        for (int i = 0; i < ticks.size() && i < parts.size(); ++i) {
            bool ok = false;
            const int v = parts[i].trimmed().toInt(&ok);
            ticks[i] = ok && v != 0;
        }
        return ticks;
    }
    auto tick = [&](const char *name, bool on) { ticks[names.indexOf(QString::fromLatin1(name))] = on; };
    for (const char *n : {"Name", "Name2", "Name3", "Vorname"})
        tick(n, true);
    tick("PLZ", Plz);
    tick("Ort", Ort);
    tick("Strasse", Strasse);
    return ticks;
}

QString DuplicateTicksToSettings(const QList<bool> &Ticks)
{
    QStringList parts;
    for (bool t : Ticks)
        parts << (t ? QStringLiteral("1") : QStringLiteral("0"));
    return parts.join(QLatin1Char(','));
}

QList<int> FindDuplicateRecords(const TAdrList &List, const QStringList &FieldIds, bool OnlyOne)
{
    QList<int> result;
    std::vector<int> members;
    for (const QString &f : FieldIds)
        if (const int m = AdrFieldIndexOf(f); m != NoAdrField)
            members.push_back(m);
    if (members.empty())
        return result;

    // The key holds each value with its length in front, so no two different tuples give one key.
    struct Group {
        int first = -1;
        std::vector<int> more;
    };
    QHash<QString, int> groupOf; // key -> index into groups
    groupOf.reserve(List.Count());
    std::vector<Group> groups; // in the order their first member appears
    QString key;
    const QString xxx = QStringLiteral("XXX");
    for (int i = 0; i < List.Count(); ++i) {
        const TAdresse *a = List[i];
        if (a->Deleted != 0)
            continue;
        key.clear();
        bool any = false, never = false;
        for (int m : members) {
            const QStringView v = a->View(m);
            if (v == xxx) {
                never = true;
                break;
            }
            any = any || !v.isEmpty();
            key += QString::number(v.size());
            key += QLatin1Char(':');
            key += v;
        }
        if (never || !any)
            continue;
        const auto found = groupOf.constFind(key);
        if (found == groupOf.cend()) {
            groupOf.insert(key, int(groups.size()));
            groups.push_back(Group{i, {}});
        } else {
            groups[*found].more.push_back(i);
        }
    }
    for (const Group &g : groups) {
        if (g.more.empty())
            continue;
        if (!OnlyOne)
            result << g.first;
        for (int i : g.more)
            result << i;
    }
    std::sort(result.begin(), result.end());
    return result;
}
