#include "duplicates.h"

#include "adr_lists.h"
#include "adr_record.h"
#include "phone_numbers.h"

#include <QHash>

#include <algorithm>
#include <optional>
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
    const int count = List.Count();

    // Telephone numbers are compared as numbers: "+49 30 1234567" and "030 1234567" of an
    // address in Germany are the same. Each ticked number field of each record is read once;
    // a value that is no number is compared as it is written.
    const int phoneFields[] = {AdrFieldIndex(&TAdresse::Telefon1), AdrFieldIndex(&TAdresse::Telefon2),
                               AdrFieldIndex(&TAdresse::Handy),    AdrFieldIndex(&TAdresse::Handy2),
                               AdrFieldIndex(&TAdresse::Fax),      AdrFieldIndex(&TAdresse::Fax2)};
    std::vector<int> phoneSlot(members.size(), -1); // by member: its column in phoneKeys
    int phoneCount = 0;
    for (size_t k = 0; k < members.size(); ++k)
        if (std::find(std::begin(phoneFields), std::end(phoneFields), members[k]) != std::end(phoneFields))
            phoneSlot[k] = phoneCount++;
    std::vector<QString> phoneKeys(phoneCount ? size_t(count) * size_t(phoneCount) : 0);
    if (phoneCount)
        ForListChunks(size_t(count), 1024, [&](size_t From, size_t To) {
            for (size_t i = From; i < To; ++i) {
                const TAdresse *a = List[int(i)];
                if (a->Deleted != 0)
                    continue;
                // Read once per record, when it has a number; empty when its country is unknown.
                std::optional<QString> region;
                for (size_t k = 0; k < members.size(); ++k) {
                    const QStringView v = a->View(members[k]);
                    if (phoneSlot[k] < 0 || v.isEmpty())
                        continue;
                    if (!region)
                        region = PhoneRegionOf(a);
                    phoneKeys[i * size_t(phoneCount) + size_t(phoneSlot[k])] = PhoneCanonical(v, *region);
                }
            }
        });
    // The value a record is compared by in member k.
    auto valueOf = [&](int Record, const TAdresse *A, size_t K) -> QStringView {
        if (phoneSlot[K] >= 0 && !A->View(members[K]).isEmpty())
            return phoneKeys[size_t(Record) * size_t(phoneCount) + size_t(phoneSlot[K])];
        return A->View(members[K]);
    };

    // Records are grouped by a hash of their values, read as they are stored; a record joins a
    // group only when every value equals that of the group's first record, so no key text is
    // made per record. The hashes are taken on the list threads.
    struct Group {
        int first = -1; // the record that came first
        size_t hash = 0;
        int size = 0;
    };
    const QStringView xxx = u"XXX";
    constexpr size_t notCompared = 0; // deleted, "XXX" in a field, or every field empty
    std::vector<size_t> hashes(size_t(count), notCompared);
    ForListChunks(size_t(count), 4096, [&](size_t From, size_t To) {
        for (size_t i = From; i < To; ++i) {
            const TAdresse *a = List[int(i)];
            if (a->Deleted != 0)
                continue;
            size_t h = 0x9E3779B97F4A7C15ull;
            bool any = false, never = false;
            for (size_t k = 0; k < members.size(); ++k) {
                if (a->View(members[k]) == xxx) {
                    never = true;
                    break;
                }
                const QStringView v = valueOf(int(i), a, k);
                any = any || !v.isEmpty();
                h = (h ^ qHash(v, size_t(v.size()))) * 0x100000001B3ull;
            }
            if (!never && any)
                hashes[i] = h == notCompared ? 1 : h;
        }
    });
    auto sameValues = [&](int A, int B) {
        const TAdresse *a = List[A];
        const TAdresse *b = List[B];
        for (size_t k = 0; k < members.size(); ++k)
            if (valueOf(A, a, k) != valueOf(B, b, k))
                return false;
        return true;
    };
    // One open-addressed table of groups (no allocation per group): a slot holds a group, found
    // by the hash of its values and then compared value by value.
    std::vector<Group> groups; // in the order their first member appears
    std::vector<int> groupOf(size_t(count), -1);
    size_t tableSize = 16;
    while (tableSize < size_t(count) * 2)
        tableSize *= 2;
    std::vector<int> table(tableSize, -1);
    for (int i = 0; i < count; ++i) {
        const size_t h = hashes[size_t(i)];
        if (h == notCompared)
            continue;
        size_t slot = h & (tableSize - 1);
        for (;; slot = (slot + 1) & (tableSize - 1)) {
            const int g = table[slot];
            if (g < 0) {
                table[slot] = int(groups.size());
                groupOf[size_t(i)] = int(groups.size());
                groups.push_back(Group{i, h, 1});
                break;
            }
            Group &group = groups[size_t(g)];
            if (group.hash == h && sameValues(group.first, i)) {
                ++group.size;
                groupOf[size_t(i)] = g;
                break;
            }
        }
    }
    // Every member of a group of two or more, the first one only without OnlyOne; in list order.
    for (int i = 0; i < count; ++i) {
        const int g = groupOf[size_t(i)];
        if (g < 0 || groups[size_t(g)].size < 2 || (OnlyOne && groups[size_t(g)].first == i))
            continue;
        result << i;
    }
    return result;
}
