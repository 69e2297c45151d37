#include "password_copies.h"

#include "adr_load.h"
#include "adr_save.h"
#include "adr_session.h"
#include "autobackup.h"
#include "file_commands.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_stringlist.h"
#include "tw_tools.h"
#include "tw_workfile.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

QString withoutSlash(const QString &Path)
{
    return Path.size() > 1 && Path.endsWith(QLatin1Char('/')) ? Path.chopped(1) : Path;
}

// Gives Path back the modification time it had before it was written again: the restore dialog
// shows a copy's date, and the backup decides by it whether a copy is renewed.
void restoreModificationTime(const QString &Path, const struct timespec &Time)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = Time;
    (void)::utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), times, 0);
}

// At most a few names of a list, the rest counted.
QString listed(const QStringList &Paths)
{
    constexpr int shown = 12;
    QString out;
    for (int i = 0; i < Paths.size() && i < shown; ++i)
        out += QStringLiteral("\n") + Paths[i];
    if (Paths.size() > shown)
        out += QStringLiteral("\n... und ") + QString::number(Paths.size() - shown) + QStringLiteral(" weitere");
    return out;
}

} // namespace

QStringList ProgramCopiesOf(const QString &FileName, const QString &BackupDir)
{
    const QString file = ResolvedFilePath(FileName);
    QStringList copies;
    QSet<QString> seen{file};
    const auto add = [&](const QString &Path) {
        const QString real = ResolvedFilePath(Path);
        if (!seen.contains(real) && QFileInfo(real).isFile()) {
            seen.insert(real);
            copies << Path;
        }
    };
    add(BakFileName(file));
    if (BackupDir.isEmpty())
        return copies;
    const QString base = withoutSlash(BackupDir);
    const QString realBase = ResolvedFilePath(base);
    TStringList index;
    const QString indexFile = base + QStringLiteral("/Autobackup.dat");
    if (QFileInfo::exists(indexFile)) {
        try {
            index.LoadFromFile(indexFile);
        } catch (...) {
            index.Clear();
        }
    }
    // Lines whose copy is in the backup folder and whose source is this very file, by whatever
    // name it was reached then.
    for (int i = 0; i < index.Count(); ++i) {
        const QString line = index[i];
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        const QString copy = UnescapeBackupIndexPath(line.left(eq));
        const QString source = UnescapeBackupIndexPath(line.mid(eq + 1));
        if (ResolvedFilePath(source) == file && ResolvedFilePath(copy).startsWith(realBase + QLatin1Char('/')))
            add(copy);
    }
    // A weekday or hourly copy under the file's own name that no line claims is the file's: the
    // next backup of it would write there.
    const QString name = QFileInfo(file).fileName();
    for (int d = 0; d < 7; ++d) {
        const QString day = base + QLatin1Char('/') + GermanWeekdayName(QDate(2024, 1, 1).addDays(d));
        QStringList places{day + QLatin1Char('/') + name};
        for (int h = 0; h < 24; ++h)
            places << day + QLatin1Char('/') + HourlyBackupFolderName(h) + QLatin1Char('/') + name;
        for (const QString &p : places)
            if (QFileInfo(p).isFile() && ListGetKeyValue(index, EscapeBackupIndexPath(p), QStringLiteral("\x01")) == QLatin1String("\x01"))
                add(p);
    }
    return copies;
}

TCopyProtection ProtectCopiesWithPassword(const QStringList &Copies, const QString &Password, const QStringList &FormerPasswords)
{
    TCopyProtection result;
    if (Password.isEmpty())
        return result;
    for (const QString &copy : Copies) {
        QByteArray stream;
        const TContainerRead plain = ReadAdrCopyBytes(copy, QString(), stream);
        bool rewrite = plain == TContainerRead::Ok;
        if (plain == TContainerRead::PasswordCancelled || plain == TContainerRead::WrongPassword) {
            QByteArray probe;
            if (ReadAdrCopyBytes(copy, Password, probe) == TContainerRead::Ok)
                continue; // protected already
            for (const QString &former : FormerPasswords) {
                if (!former.isEmpty() && former != Password && ReadAdrCopyBytes(copy, former, stream) == TContainerRead::Ok) {
                    rewrite = true;
                    break;
                }
            }
            if (!rewrite) {
                result.OtherPassword << copy;
                continue;
            }
        }
        // A damaged copy or one that is no address file is not read by anyone: it stays.
        if (!rewrite || stream.isEmpty())
            continue;
        struct stat before {};
        const bool dated = ::stat(QFile::encodeName(copy).constData(), &before) == 0;
        QString error;
        if (RewriteAdrCopy(copy, stream, Password, error)) {
            if (dated)
                restoreModificationTime(copy, before.st_mtim);
            result.Rewritten << copy;
        } else if (QFile::remove(copy)) {
            result.Removed << copy;
        } else {
            result.Left << copy;
        }
    }
    return result;
}

QString CopyProtectionText(const TCopyProtection &Result)
{
    if (Result.Empty())
        return QString();
    QString text = QStringLiteral("Das Passwort schützt jetzt auch die Kopien, die das Programm von dieser Datei angelegt "
                                  "hat (die \".BAK\"-Datei neben ihr, die automatischen Sicherungskopien und die "
                                  "Wiederherstellungskopien).");
    if (!Result.Rewritten.isEmpty())
        text += LineBreaks(2) + QStringLiteral("Mit dem Passwort neu gespeichert:") + listed(Result.Rewritten);
    if (!Result.Removed.isEmpty())
        text += LineBreaks(2) + QStringLiteral("Gelöscht, weil sie nicht mit dem Passwort gespeichert werden konnten:") +
                listed(Result.Removed);
    if (!Result.Left.isEmpty())
        text += LineBreaks(2) +
                QStringLiteral("Diese Kopien konnten weder mit dem Passwort gespeichert noch gelöscht werden und sind noch "
                               "ohne Passwort lesbar. Bitte löschen Sie sie selbst:") +
                listed(Result.Left);
    if (!Result.OtherPassword.isEmpty())
        text += LineBreaks(2) + QStringLiteral("Mit einem früheren Passwort geschützt und daher unverändert:") +
                listed(Result.OtherPassword);
    return text;
}

void NoteFilePasswordChange(const QString &OldPassword, const QString &NewPassword)
{
    if (!OldPassword.isEmpty() && !Session().FormerFilePasswords.contains(OldPassword))
        Session().FormerFilePasswords << OldPassword;
    // Without a password the copies keep the one they were made with.
    if (NewPassword.isEmpty() || Session().NetworkMode || Session().CurrentFileName.isEmpty() ||
        Session().CurrentFileName == UnnamedFileName) {
        Session().PasswordCopiesFile.clear();
        return;
    }
    Session().PasswordCopiesFile = ResolvedFilePath(Session().CurrentFileName);
}

void ProtectCopiesAfterSave(const QString &RealFile)
{
    const QString password = Session().FileInfo.PassWordUtf8;
    if (Session().PasswordCopiesFile.isEmpty() || Session().PasswordCopiesFile != RealFile || password.isEmpty() ||
        Session().NetworkMode)
        return;
    Session().PasswordCopiesFile.clear();
    const TCopyProtection done =
        ProtectCopiesWithPassword(ProgramCopiesOf(RealFile, AutoBackupFolder()), password, Session().FormerFilePasswords);
    if (!done.Empty())
        ShowMsg(CopyProtectionText(done));
}
