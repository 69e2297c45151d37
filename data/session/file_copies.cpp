#include "file_copies.h"

#include "autobackup.h"
#include "file_commands.h"
#include "tw_filepath.h"
#include "tw_stringlist.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

QString canonical(const QString &Path)
{
    const QString c = QFileInfo(Path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(Path).absoluteFilePath()) : c;
}

// One line of "Autobackup.dat": the copy and the file it was made from (empty: none named).
struct TIndexLine {
    QString Copy;
    QString Source;
};

TIndexLine parseIndexLine(const QString &Line)
{
    const qsizetype eq = Line.indexOf(QLatin1Char('='));
    TIndexLine l;
    l.Copy = UnescapeBackupIndexPath(eq >= 0 ? Line.left(eq) : Line);
    if (eq >= 0)
        l.Source = UnescapeBackupIndexPath(Line.mid(eq + 1));
    return l;
}

// The lines of the index of Folder; lines whose copy is gone are taken out of the file (read and
// written under the folder's lock, so a line another program adds meanwhile is not lost).
QList<TIndexLine> indexOf(const QString &Folder)
{
    const QString indexFile = Folder + QStringLiteral("/Autobackup.dat");
    QList<TIndexLine> result;
    if (!QFileInfo::exists(indexFile))
        return result;
    bool gone = false;
    for (const QString &line : ReadBackupIndexLines(indexFile)) {
        const TIndexLine l = parseIndexLine(line);
        if (l.Copy.trimmed().isEmpty())
            continue;
        if (!QFileInfo(l.Copy).isFile())
            gone = true;
        else
            result << l;
    }
    if (gone) {
        const TFolderLock held(Folder);
        TStringList kept;
        for (const QString &line : ReadBackupIndexLines(indexFile)) {
            const TIndexLine l = parseIndexLine(line);
            if (!l.Copy.trimmed().isEmpty() && QFileInfo(l.Copy).isFile())
                kept.Add(line);
        }
        try {
            kept.SaveToFile(indexFile);
        } catch (...) {
            // The old index stays; its dead lines do no harm.
        }
    }
    return result;
}

// The name pattern of the recovery copies of a file whose name without extension is Stem; the
// name's own wildcard characters do not widen it.
QString recoveryPattern(const QString &Stem)
{
    QString pattern = Stem;
    for (const QChar c : {QLatin1Char('['), QLatin1Char('*'), QLatin1Char('?')})
        pattern.replace(c, QStringLiteral("[") + c + QLatin1Char(']'));
    return pattern + RecoveryCopyMark + QStringLiteral("*.qlmap");
}

} // namespace

QList<TBackupCopy> ListCopiesOfFile(const QString &FileName)
{
    const QString file = canonical(FileName);
    const QFileInfo target(FileName);
    const QString name = target.fileName();
    const QString stem = target.completeBaseName();
    // The name the backup gives the copies of a second file of the same name (autobackup.cpp).
    QString prefix = QFileInfo(FileName).absolutePath();
    prefix.remove(QLatin1Char('/')).remove(QLatin1Char(':')).remove(QLatin1Char('\\'));
    const QString prefixed = prefix + QLatin1Char('-') + name;

    QList<TBackupCopy> copies;
    QSet<QString> seen{file};
    // Source: the file the copy's index line names; Unclaimed: no line names any file.
    const auto add = [&](const QString &Path, const QString &Source, bool Unclaimed) {
        const QString real = canonical(Path);
        if (seen.contains(real) || !QFileInfo(real).isFile())
            return;
        TBackupCopy c;
        if (!BackupCopyEntry(Path, c))
            return;
        seen.insert(real);
        c.OfFile = Unclaimed || (!Source.isEmpty() && canonical(Source) == file);
        copies << c;
    };
    if (name.isEmpty())
        return copies;

    add(BakFileName(ResolvedFilePath(FileName)), FileName, false);

    for (const QString &folder : BackupFoldersInUse()) {
        const QList<TIndexLine> index = indexOf(folder);
        QHash<QString, QString> sourceOf;
        for (const TIndexLine &l : index)
            sourceOf.insert(canonical(l.Copy), l.Source);
        const auto placed = [&](const QString &Path) {
            if (!QFileInfo(Path).isFile())
                return;
            const auto it = sourceOf.constFind(canonical(Path));
            add(Path, it == sourceOf.cend() ? QString() : it.value(), it == sourceOf.cend());
        };
        for (int d = 0; d < 7; ++d) {
            const QString day = folder + QLatin1Char('/') + GermanWeekdayName(QDate(2024, 1, 1).addDays(d));
            for (const QString &n : {name, prefixed}) {
                placed(day + QLatin1Char('/') + n);
                for (int h = 0; h < 24; ++h)
                    placed(day + QLatin1Char('/') + HourlyBackupFolderName(h) + QLatin1Char('/') + n);
            }
        }
        // Recorded copies, the newest line first; only those below this folder and named like the file.
        const QString realFolder = canonical(folder);
        for (auto it = index.crbegin(); it != index.crend(); ++it)
            if (it->Copy.contains(name) && canonical(it->Copy).startsWith(realFolder + QLatin1Char('/')))
                add(it->Copy, it->Source, it->Source.isEmpty());
        // Recovery copies, with or without their line.
        if (!stem.isEmpty()) {
            const QDir dir(folder);
            for (const QString &n : dir.entryList({recoveryPattern(stem)}, QDir::Files, QDir::Name))
                placed(dir.filePath(n));
        }
    }
    // Recovery copies that the end of the program could put nowhere else than beside the file.
    if (!stem.isEmpty()) {
        const QDir beside(target.absolutePath());
        for (const QString &n : beside.entryList({recoveryPattern(stem)}, QDir::Files, QDir::Name))
            add(beside.filePath(n), FileName, false);
    }
    std::sort(copies.begin(), copies.end(), [](const TBackupCopy &a, const TBackupCopy &b) { return a.SortKey < b.SortKey; });
    return copies;
}

bool HasBackupCopies(const QString &FileName)
{
    // The ".BAK" beside the file is named by the advice on its own.
    const QString bak = canonical(BakFileName(ResolvedFilePath(FileName)));
    const QList<TBackupCopy> copies = ListCopiesOfFile(FileName);
    return std::any_of(copies.cbegin(), copies.cend(), [&](const TBackupCopy &c) { return canonical(c.Path()) != bak; });
}
