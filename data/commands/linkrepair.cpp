#include "linkrepair.h"

#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_record.h"
#include "linkfields.h"
#include "tw_settings.h"

#include <QFileInfo>

#include <exception>

namespace {

int countMissing(const QString &Field)
{
    int missing = 0;
    for (const QString &item : SplitLinkItems(Field)) {
        const QString path = LinkItemPath(item);
        // by name (look only): whether a document an address links is there, for the count
        if (path.isEmpty() || !QFileInfo::exists(MapPathForMobile(path)))
            ++missing;
    }
    return missing;
}

// Relinks one field; moves first, and a failed move takes that entry back.
bool relinkField(QString &Field, const QString &Source, const QString &Target, bool MoveFiles, QStringList &Failed)
{
    QString changed = Field;
    const QList<TRelinkedPath> moved = RelinkField(changed, Source, Target);
    if (moved.isEmpty())
        return false;
    if (MoveFiles)
        for (const TRelinkedPath &m : moved) {
            // by name (user-named): the documents the user's addresses link, moved at his command from and to the
            //   folders he chose
            if (!QFileInfo::exists(m.OldPath) || QFileInfo::exists(m.NewPath))
                continue;
            try {
                // by name (user-named): as above
                MoveFileSafe(m.OldPath, m.NewPath);
            } catch (const std::exception &) {
                RenameDocByPath(changed, m.NewPath, m.OldPath);
                Failed << m.OldPath + QStringLiteral(" -> ") + m.NewPath;
            }
        }
    if (changed == Field)
        return false;
    Field = changed;
    return true;
}

} // namespace

int MarkBrokenLinks(const TAdrList &List, const std::function<void()> &Tick)
{
    int count = 0;
    for (int i = 0; i < List.Count(); ++i) {
        TAdresse *a = List[i];
        if (a->Deleted != 0)
            continue;
        const int missing = countMissing(a->DocFiles) + countMissing(a->PicturePath);
        if (missing > 0)
            a->Markiert = true;
        count += missing;
        if (Tick)
            Tick();
    }
    return count;
}

TRelinkResult RelinkAddresses(const TAdrList &List, bool MarkedOnly, const QString &Source, const QString &Target,
                              bool MoveFiles, const std::function<void()> &Tick)
{
    TRelinkResult r;
    if (Source.isEmpty())
        return r;
    for (int i = 0; i < List.Count(); ++i) {
        TAdresse *a = List[i];
        if (MarkedOnly && !a->Markiert)
            continue;
        for (const int f : {AdrFieldIndex(&TAdresse::DocFiles), AdrFieldIndex(&TAdresse::PicturePath)}) {
            QString field = a->Value(f);
            if (!field.isEmpty() && relinkField(field, Source, Target, MoveFiles, r.FailedMoves)) {
                a->SetValue(f, field);
                ++r.ChangedFields;
            }
        }
        if (Tick)
            Tick();
    }
    return r;
}
