#include "linkfields.h"

#include <algorithm>

QStringList SplitLinkItems(const QString &Field)
{
    if (Field.isEmpty())
        return {};
    QStringList items = Field.split(LinkItemSep);
    if (Field.endsWith(LinkItemSep))
        items.removeLast();
    return items;
}

QString JoinLinkItems(const QStringList &Items)
{
    return Items.join(LinkItemSep);
}

QString LinkItemPath(const QString &Item)
{
    const qsizetype p = Item.indexOf(LinkDateSep);
    return p < 0 ? Item : Item.left(p);
}

QString LinkItemDate(const QString &Item)
{
    const qsizetype p = Item.indexOf(LinkDateSep);
    return p < 0 ? QString() : Item.mid(p + 1).section(LinkDateSep, 0, 0);
}

QString MakeDocItem(const QString &Path, const QDate &Date)
{
    return Path + LinkDateSep + Date.toString(QStringLiteral("dd.MM.yyyy"));
}

bool IsBadLinkPath(const QString &Path)
{
    if (Path.isEmpty() || !Path.startsWith(QLatin1Char('/')))
        return true;
    return std::any_of(Path.begin(), Path.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

QString LinkFolderOf(const QString &Path)
{
    const qsizetype p = std::max(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\')));
    return p < 0 ? QString() : Path.left(p + 1);
}

QString LinkFileNameOf(const QString &Path)
{
    const qsizetype p = std::max(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\')));
    return Path.mid(p + 1);
}

bool AddSortedDocItem(QStringList &List, const QString &Item)
{
    const auto less = [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; };
    const auto at = std::lower_bound(List.begin(), List.end(), Item, less);
    if (at != List.end() && QString::compare(*at, Item, Qt::CaseInsensitive) == 0)
        return false;
    List.insert(at, Item);
    return true;
}

namespace {

// Rebuilds the field from its items, keeping a trailing separator when it had one.
QString rebuild(const QString &Old, const QStringList &Items)
{
    QString r = JoinLinkItems(Items);
    if (Old.endsWith(LinkItemSep) && !Items.isEmpty())
        r += LinkItemSep;
    return r;
}

int indexOfPath(const QStringList &Items, const QString &Path)
{
    for (int i = 0; i < Items.size(); ++i)
        if (LinkItemPath(Items[i]) == Path)
            return i;
    return -1;
}

} // namespace

bool RemoveDocByPath(QString &Field, const QString &Path)
{
    QStringList items = SplitLinkItems(Field);
    const int i = indexOfPath(items, Path);
    if (i < 0)
        return false;
    items.removeAt(i);
    Field = rebuild(Field, items);
    return true;
}

bool RenameDocByPath(QString &Field, const QString &OldPath, const QString &NewPath)
{
    QStringList items = SplitLinkItems(Field);
    const int i = indexOfPath(items, OldPath);
    if (i < 0)
        return false;
    const qsizetype p = items[i].indexOf(LinkDateSep);
    items[i] = p < 0 ? NewPath : NewPath + items[i].mid(p);
    Field = rebuild(Field, items);
    return true;
}

bool FieldHasLinkPath(const QString &Field, const QString &Path)
{
    for (const QString &item : SplitLinkItems(Field))
        if (QString::compare(LinkItemPath(item), Path, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool RemoveLinkItem(QString &Field, int Number)
{
    QStringList items = SplitLinkItems(Field);
    if (Number < 1 || Number > items.size())
        return false;
    items.removeAt(Number - 1);
    Field = rebuild(Field, items);
    return true;
}

bool ReplaceLinkItem(QString &Field, int Number, const QString &Item)
{
    QStringList items = SplitLinkItems(Field);
    if (Number < 1 || Number > items.size())
        return false;
    items[Number - 1] = Item;
    Field = rebuild(Field, items);
    return true;
}

void AppendLinkItem(QString &Field, const QString &Item)
{
    if (!Field.isEmpty() && !Field.endsWith(LinkItemSep))
        Field += LinkItemSep;
    Field += Item;
}

QDateTime LinkItemDateTime(const QString &DatePart)
{
    const QString t = DatePart.trimmed();
    if (t.isEmpty())
        return {};
    if (t.size() > 10) {
        for (const char *fmt : {"d.M.yyyy H:mm:ss", "d.M.yyyy H:mm"}) {
            const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(fmt));
            if (dt.isValid())
                return dt;
        }
        return {};
    }
    const QDate d = QDate::fromString(t, QStringLiteral("d.M.yyyy"));
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

QStringList DocItemsByDate(const QStringList &Items)
{
    struct Keyed {
        QDateTime When;
        QString Item;
    };
    QList<Keyed> keyed;
    keyed.reserve(Items.size());
    for (const QString &item : Items)
        keyed.push_back({LinkItemDateTime(LinkItemDate(item)), item});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (!a.When.isValid() || !b.When.isValid())
            return !a.When.isValid() && b.When.isValid();
        return a.When < b.When;
    });
    QStringList r;
    r.reserve(keyed.size());
    for (const Keyed &k : keyed)
        r << k.Item;
    return r;
}

bool RemoveDuplicateDocEntries(QString &Field)
{
    const QStringList items = SplitLinkItems(Field);
    if (items.size() < 2)
        return false;
    QStringList kept;
    for (const QString &item : items)
        if (!kept.contains(item, Qt::CaseInsensitive))
            kept << item;
    if (kept.size() == items.size())
        return false;
    Field = JoinLinkItems(kept);
    return true;
}

QList<TRelinkedPath> RelinkField(QString &Field, const QString &Source, const QString &Target)
{
    QList<TRelinkedPath> changed;
    if (Source.isEmpty() || Field.isEmpty())
        return changed;
    const QString src = Source.endsWith(QLatin1Char('/')) ? Source : Source + QLatin1Char('/');
    const QString dst = Target.endsWith(QLatin1Char('/')) ? Target : Target + QLatin1Char('/');
    if (src == dst)
        return changed;
    QStringList items = SplitLinkItems(Field);
    for (QString &item : items) {
        const QString path = LinkItemPath(item);
        if (!path.startsWith(src))
            continue;
        const QString moved = dst + path.mid(src.size());
        item = moved + item.mid(path.size());
        changed.push_back({path, moved});
    }
    if (!changed.isEmpty())
        Field = rebuild(Field, items);
    return changed;
}
