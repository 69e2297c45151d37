#include "backup_restore.h"

#include "adr_record.h"
#include "autobackup.h"
#include "tw_safefile.h"
#include "tw_stringlist.h"
#include "tw_tools.h"

#include <QDir>
#include <QHash>
#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QTextStream>

#include <algorithm>

namespace {

const QStringList &weekdays()
{
    static const QStringList names = {QStringLiteral("Montag"),     QStringLiteral("Dienstag"), QStringLiteral("Mittwoch"),
                                      QStringLiteral("Donnerstag"), QStringLiteral("Freitag"),  QStringLiteral("Samstag"),
                                      QStringLiteral("Sonntag")};
    return names;
}

bool entryFor(const QString &Path, TBackupCopy &Copy)
{
    TStringList found;
    found.SetOwnsObjects(true);
    ListBackupFiles(Path, false, found);
    if (found.Count() == 0)
        return false;
    const auto *info = static_cast<const TFileInfo *>(found.Objects(0));
    Copy.SrcFile = info->SrcFile;
    Copy.SrcPath = info->SrcPath.endsWith(QLatin1Char('/')) ? info->SrcPath.chopped(1) : info->SrcPath;
    Copy.SrcDate = info->SrcDate;
    Copy.SrcTime = info->SrcTime;
    Copy.srcSize = info->srcSize;
    Copy.srcdt = info->srcdt;
    Copy.SortKey = info->srcdt.toString(QStringLiteral("yyyyMMddHH:mm")) + QLatin1Char(',') + Copy.SrcFile +
                   QLatin1Char(',') + Copy.SrcPath;
    return true;
}

QString canonical(const QString &Path)
{
    const QString c = QFileInfo(Path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(Path).absoluteFilePath()) : c;
}

bool isBelow(const QString &Path, const QString &Folder)
{
    const QString f = canonical(Folder);
    return !f.isEmpty() && canonical(Path).startsWith(f + QLatin1Char('/'));
}

QStringList readLines(const QString &FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    QStringList lines;
    while (!in.atEnd())
        lines << in.readLine();
    return lines;
}

// The index is rewritten in one step: the old one stays until the new one is complete.
void writeLines(const QString &FileName, const QStringList &Lines)
{
    TSafeFile f(FileName);
    if (!f.open(QIODevice::WriteOnly))
        return;
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString &l : Lines)
        bytes += l.toUtf8() + '\n';
    if (f.write(bytes) == bytes.size())
        f.commit();
}

} // namespace

QString RestoreNameProblem(const QString &Name)
{
    if (Name.trimmed().isEmpty())
        return QStringLiteral("Sie müssen zunächst einen Dateinamen (incl. Pfad) in die obige Textzeile eingeben. Der Pfad "
                              "muss existieren, die Datei nicht zwingend. Der Dateiname muss aber mit dem Namen einer zuvor "
                              "bearbeiteten Datei übereinstimmen.");
    if (!Name.contains(QLatin1Char('/')))
        return QStringLiteral("Sie müssen auch eine Pfadangaben machen.");
    if (QFileInfo(Name).suffix().isEmpty())
        return QStringLiteral("Sie müssen auch eine Dateiendung (.qlmap) (oder .qvb für eine Vorversion) angeben!");
    return QString();
}

namespace {

// The copies of Target; Prune: lines of the index whose copy is gone are removed from it.
QList<TBackupCopy> findCopies(const QString &Target, const QString &BackupDir, bool Prune)
{
    const QString base = BackupDir.endsWith(QLatin1Char('/')) ? BackupDir.chopped(1) : BackupDir;
    const QString name = QFileInfo(Target).fileName();
    QList<TBackupCopy> copies;
    QStringList paths;
    const auto add = [&](const QString &Path) {
        TBackupCopy c;
        if (QFileInfo(Path).isFile() && entryFor(Path, c)) {
            copies << c;
            paths << c.Path();
        }
    };
    for (const QString &day : weekdays()) {
        add(base + QLatin1Char('/') + day + QLatin1Char('/') + name);
        for (int h = 0; h < 24; ++h)
            add(base + QLatin1Char('/') + day + QLatin1Char('/') + QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')) +
                QStringLiteral("00-Uhr/") + name);
    }
    const QString indexFile = base + QStringLiteral("/Autobackup.dat");
    if (QFileInfo::exists(indexFile)) {
        QStringList lines = readLines(indexFile);
        const QString target = canonical(Target);
        bool pruned = false;
        for (int i = lines.size() - 1; i >= 0; --i) {
            const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
            const QString copy = UnescapeBackupIndexPath(eq >= 0 ? lines[i].left(eq) : lines[i]);
            if (copy.trimmed().isEmpty())
                continue;
            if (!QFileInfo(copy).isFile()) {
                lines.removeAt(i);
                pruned = true;
                continue;
            }
            if (paths.contains(copy) || !copy.contains(name) || !isBelow(copy, base) || canonical(copy) == target)
                continue;
            add(copy);
        }
        if (pruned && Prune)
            writeLines(indexFile, lines);
    }
    for (const TRecoveryCopy &r : FindRecoveryCopies(Target, base))
        if (!paths.contains(r.Copy.Path()))
            copies << r.Copy;
    std::sort(copies.begin(), copies.end(), [](const TBackupCopy &a, const TBackupCopy &b) { return a.SortKey < b.SortKey; });
    return copies;
}

} // namespace

QList<TBackupCopy> FindBackupCopies(const QString &Target, const QString &BackupDir)
{
    return findCopies(Target, BackupDir, true);
}

bool HasBackupCopies(const QString &Target, const QString &BackupDir)
{
    return !BackupDir.isEmpty() && !findCopies(Target, BackupDir, false).isEmpty();
}

QList<TRecoveryCopy> FindRecoveryCopies(const QString &Target, const QString &BackupDir)
{
    const QString base = BackupDir.endsWith(QLatin1Char('/')) ? BackupDir.chopped(1) : BackupDir;
    const QFileInfo target(Target);
    const QString name = target.completeBaseName();
    QList<TRecoveryCopy> found;
    if (name.isEmpty() || base.isEmpty())
        return found;
    QHash<QString, QString> sources;
    for (const QString &line : readLines(base + QStringLiteral("/Autobackup.dat"))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0)
            sources.insert(UnescapeBackupIndexPath(line.left(eq)), UnescapeBackupIndexPath(line.mid(eq + 1)));
    }
    // The name's own wildcard characters must not widen the pattern.
    QString pattern = name;
    for (const QChar c : {QLatin1Char('['), QLatin1Char('*'), QLatin1Char('?')})
        pattern.replace(c, QStringLiteral("[") + c + QLatin1Char(']'));
    const QDir dir(base);
    for (const QString &file : dir.entryList({pattern + RecoveryCopyMark + QStringLiteral("*.qlmap")}, QDir::Files, QDir::Name)) {
        TRecoveryCopy r;
        if (!entryFor(dir.filePath(file), r.Copy))
            continue;
        r.Source = sources.value(r.Copy.Path());
        found << r;
    }
    std::sort(found.begin(), found.end(), [](const TRecoveryCopy &a, const TRecoveryCopy &b) { return a.Copy.srcdt < b.Copy.srcdt; });
    return found;
}

bool FindPendingRecoveryCopy(const QString &Target, const QString &BackupDir, TBackupCopy &Copy)
{
    const QString target = canonical(Target);
    const QDateTime saved = QFileInfo(Target).lastModified();
    const QList<TRecoveryCopy> copies = FindRecoveryCopies(Target, BackupDir);
    for (auto it = copies.crbegin(); it != copies.crend(); ++it) {
        if (it->Source.isEmpty() || canonical(it->Source) != target)
            continue;
        if (saved.isValid() && it->Copy.srcdt <= saved)
            return false; // the file was saved after the newest copy of it
        Copy = it->Copy;
        return true;
    }
    return false;
}

QString RestorePasswordQuestion(const QString &TargetName, const QString &CurrentPassword, const QString &CopyPassword)
{
    const QString file = QLatin1Char('"') + TargetName + QLatin1Char('"');
    const QString twoLines = LineBreaks(2);
    if (CurrentPassword.isEmpty())
        return QStringLiteral("Die Datei ") + file +
               QStringLiteral(" hat kein Passwort mehr. Die gewählte Sicherungskopie ist noch mit dem Passwort geschützt, "
                              "mit dem sie gespeichert wurde.") +
               twoLines + QStringLiteral("Soll die Datei weiterhin ohne Passwort bleiben?") + twoLines +
               QStringLiteral("Mit \"Nein\" wird die wiederhergestellte Datei beim nächsten Speichern wieder mit dem Passwort "
                              "der Sicherungskopie geschützt.");
    if (CopyPassword.isEmpty())
        return QStringLiteral("Die gewählte Sicherungskopie ist nicht mit dem aktuellen Passwort der Datei ") + file +
               QStringLiteral(" geschützt (sie wurde gespeichert, bevor dieses Passwort festgelegt wurde).") + twoLines +
               QStringLiteral("Soll das aktuelle Passwort beibehalten werden?") + twoLines +
               QStringLiteral("Mit \"Nein\" wird die wiederhergestellte Datei beim nächsten Speichern ohne Passwort "
                              "gespeichert.");
    return QStringLiteral("Die gewählte Sicherungskopie ist mit einem anderen Passwort geschützt als die Datei ") + file +
           QStringLiteral(" (sie wurde gespeichert, bevor das aktuelle Passwort festgelegt wurde).") + twoLines +
           QStringLiteral("Soll das aktuelle Passwort beibehalten werden?") + twoLines +
           QStringLiteral("Mit \"Nein\" wird die wiederhergestellte Datei beim nächsten Speichern mit dem Passwort der "
                          "Sicherungskopie gespeichert.");
}

int RecentCopyMark(const QDate &CopyDate, const QDate &Today)
{
    const qint64 d = CopyDate.daysTo(Today);
    return d >= 0 && d <= 2 ? int(d) + 1 : 0;
}
