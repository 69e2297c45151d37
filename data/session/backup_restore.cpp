#include "backup_restore.h"

#include "adr_load.h"
#include "adr_record.h"
#include "autobackup.h"
#include "file_copies.h"
#include "recovery_copies.h"
#include "tw_stringlist.h"
#include "tw_tools.h"

#include <QDir>
#include <QHash>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString TBackupCopy::HeldPath() const
{
    return Held ? QStringLiteral("/proc/self/fd/") + QString::number(*Held) : QString();
}

bool BackupCopyEntry(const QString &Path, TBackupCopy &Copy)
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
    // Only a regular file is a copy; what it is now is what the restore will compare with.
    struct stat st {};
    // by name (look only): a copy's date, size and identity for the restore list; the restore opens it in its folder
    //   without following a link and compares this identity
    if (::lstat(QFile::encodeName(Path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    Copy.OwnerUid = unsigned(st.st_uid);
    Copy.OfOtherUser = st.st_uid != ::geteuid();
    Copy.Identity = *FileIdentityOfStat(st);
    return true;
}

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

QList<TRecoveryCopy> FindRecoveryCopies(const QString &Target, const QString &BackupDir)
{
    const QString base = BackupDir.endsWith(QLatin1Char('/')) ? BackupDir.chopped(1) : BackupDir;
    const QFileInfo target(Target);
    const QString name = target.completeBaseName();
    QList<TRecoveryCopy> found;
    if (name.isEmpty() || base.isEmpty())
        return found;
    QHash<QString, QString> sources;
    TBackupIndex index;
    // by name (helper): reads the index of the backup folder its caller names
    index.Read(base);
    for (const TBackupIndexLine &line : index.Lines())
        if (!line.Copy.isEmpty() && !line.Source.isEmpty())
            sources.insert(line.Copy, line.Source);
    // The name's own wildcard characters must not widen the pattern.
    QString pattern = name;
    for (const QChar c : {QLatin1Char('['), QLatin1Char('*'), QLatin1Char('?')})
        pattern.replace(c, QStringLiteral("[") + c + QLatin1Char(']'));
    const QDir dir(base);
    // by name (look only): names of recovery copies for the list; each is opened later without following a link
    for (const QString &file : dir.entryList({pattern + RecoveryCopyMark + QStringLiteral("*.qlmap")}, QDir::Files, QDir::Name)) {
        TRecoveryCopy r;
        // A link named like a recovery copy names some other file: it is none.
        if (!IsFileInBackupFolder(dir.filePath(file), base) || !BackupCopyEntry(dir.filePath(file), r.Copy))
            continue;
        r.Source = sources.value(r.Copy.Path());
        found << r;
    }
    std::sort(found.begin(), found.end(), [](const TRecoveryCopy &a, const TRecoveryCopy &b) { return a.Copy.srcdt < b.Copy.srcdt; });
    return found;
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
