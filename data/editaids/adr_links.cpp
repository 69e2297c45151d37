#include "adr_links.h"

#include "adr_record.h"
#include "editaids.h"
#include "tw_tools.h"

#include <algorithm>

QString MakeLinkItem(const QString &Title, int ID, const QString &Ort)
{
    return ControlCharsToBlanks(Title) + SepFileInfo + QString::number(ID) + SepFileInfo + ControlCharsToBlanks(Ort);
}

QStringList LinkLines(const QString &Field)
{
    QStringList lines = Field.split(SepRecord);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString LinkFieldFromLines(const QStringList &Lines)
{
    QString text;
    for (const QString &l : Lines)
        text += l + SepRecord;
    text.replace(QString(2, SepRecord), QString(SepRecord));
    return text;
}

int LinkTargetID(const QString &Line)
{
    bool ok = false;
    const int id = GetSepField(SepFileInfo, Line, 2).trimmed().toInt(&ok);
    return ok ? id : -1;
}

QVector<TLinkName> LinkNames(const TAdrList &List)
{
    QVector<TLinkName> names;
    names.reserve(List.Count());
    for (int i = 0; i < List.Count(); ++i) {
        const TAdresse *a = List[i];
        if (a->Deleted != 0)
            continue;
        TLinkName n;
        n.Name = AdrDisplayName(a, TAdrpart{adSortName}, QStringLiteral(" "));
        n.Key = n.Name.toLower();
        n.AdrIndex = i;
        names.append(std::move(n));
    }
    std::stable_sort(names.begin(), names.end(), [](const TLinkName &a, const TLinkName &b) { return a.Key < b.Key; });
    return names;
}

int LinkSearchRow(const QVector<TLinkName> &Names, const QString &Search)
{
    const QString search = Search.toLower();
    for (qsizetype k = search.size(); k >= 1; --k) {
        const QString prefix = search.left(k);
        const auto it = std::lower_bound(Names.begin(), Names.end(), prefix,
                                         [](const TLinkName &n, const QString &p) { return n.Key < p; });
        if (it != Names.end() && it->Key.startsWith(prefix))
            return int(it - Names.begin());
    }
    return -1;
}
