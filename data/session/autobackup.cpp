#include "autobackup.h"

#include "adr_record.h"
#include "adr_session.h"
#include "qlm_error.h"
#include "session_hooks.h"
#include "tw_settings.h"
#include "tw_tools.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

QString GermanWeekdayName(const QDate &Date)
{
    static const char *const names[7] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
    const int d = Date.dayOfWeek();
    return d >= 1 && d <= 7 ? QString::fromUtf8(names[d - 1]) : QString();
}

QString HourlyBackupFolderName(int Hour)
{
    return QStringLiteral("%1").arg(Hour, 2, 10, QLatin1Char('0')) + QStringLiteral("00-Uhr");
}

namespace {

QString withSlash(const QString &Path)
{
    return Path.endsWith(QLatin1Char('/')) ? Path : Path + QLatin1Char('/');
}

void copyInto(const QString &Dir, const QString &FileName, TStrings &Index, const QDateTime &Now)
{
    if (!QFileInfo(Dir).isDir() && !QDir().mkpath(Dir))
        throw EOSError(EACCES, QStringLiteral("Erstellen: ") + Dir);
    const QFileInfo src(FileName);
    QString target = Dir + QLatin1Char('/') + src.fileName();
    const QString recorded = UnescapeBackupIndexPath(ListGetKeyValue(Index, EscapeBackupIndexPath(target), EscapeBackupIndexPath(FileName)));
    if (recorded != FileName) {
        // The plain name belongs to a file of the same name in another folder.
        QString prefix = src.path();
        prefix.remove(QLatin1Char('/')).remove(QLatin1Char(':')).remove(QLatin1Char('\\'));
        target = Dir + QLatin1Char('/') + prefix + QLatin1Char('-') + src.fileName();
    }
    const QFileInfo t(target);
    if (t.exists() && t.lastModified().date().day() == Now.date().day())
        return; // already made on this day of the month
    CopyFileForceDir(FileName, target, true);
    ListSetKeyValue(Index, EscapeBackupIndexPath(target), EscapeBackupIndexPath(FileName));
}

} // namespace

QString EscapeBackupIndexPath(const QString &Path)
{
    QString out;
    out.reserve(Path.size());
    for (const QChar c : Path) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '=': out += QLatin1String("\\e"); break; // no "=" of its own: the first one ends the copy's path
        default: out += c;
        }
    }
    return out;
}

QString UnescapeBackupIndexPath(const QString &Text)
{
    QString out;
    out.reserve(Text.size());
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        const QChar next = i + 1 < Text.size() ? Text.at(i + 1) : QChar();
        if (c != QLatin1Char('\\') || next.isNull()) {
            out += c;
            continue;
        }
        switch (next.unicode()) {
        case '\\': out += QLatin1Char('\\'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 'e': out += QLatin1Char('='); break;
        default: out += c; continue; // an older line's backslash: kept, the next character read as usual
        }
        ++i;
    }
    return out;
}

QString AutoBackupFolder()
{
    if (Options().OptAutoBackupPath.isEmpty())
        Options().OptAutoBackupPath = SettingsDir;
    return Options().OptAutoBackupPath;
}

void MakeAutoBackup(const QString &FileName)
{
    if (Session().NetworkMode || FileName.isEmpty() || !QFileInfo(FileName).isFile())
        return;
    const QString base = withSlash(AutoBackupFolder());
    const QString indexFile = base + QStringLiteral("Autobackup.dat");
    TStringList index;
    if (QFileInfo::exists(indexFile))
        index.LoadFromFile(indexFile);
    const QDateTime now = SessionNow();
    const QString weekday = base + GermanWeekdayName(now.date());
    if (Options().OptSevenDaysBackup)
        copyInto(weekday, FileName, index, now);
    if (Options().OptTwentyfourHourBackup)
        copyInto(weekday + QLatin1Char('/') + HourlyBackupFolderName(now.time().hour()), FileName, index, now);
    index.SaveToFile(indexFile);
}

void NoteRecoveryCopy(const QString &Copy, const QString &Source)
{
    try {
        const QString indexFile = QFileInfo(Copy).absolutePath() + QStringLiteral("/Autobackup.dat");
        TStringList index;
        if (QFileInfo::exists(indexFile))
            index.LoadFromFile(indexFile);
        ListSetKeyValue(index, EscapeBackupIndexPath(Copy),
                        EscapeBackupIndexPath(QDir::cleanPath(QDir::current().absoluteFilePath(Source))));
        index.SaveToFile(indexFile);
    } catch (...) {
    }
}

void ListBackupFiles(const QString &Mask, bool Recursive, TStrings &List)
{
    const qsizetype slash = Mask.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash >= 0 ? Mask.left(slash + 1) : QString();
    const QString pattern = Mask.mid(slash + 1);
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QFileInfoList files =
        dir.entryInfoList(QStringList{pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &fi : files) {
        auto *info = new TFileInfo;
        info->SrcFile = fi.fileName();
        info->SrcPath = folder;
        info->srcSize = fi.size();
        info->srcdt = fi.lastModified();
        if (info->srcdt.isValid()) {
            info->SrcDate = info->srcdt.toString(QStringLiteral("dd.MM.yyyy"));
        } else {
            info->srcdt = QDateTime(QDate(1980, 12, 24), QTime(0, 0));
        }
        info->SrcTime = info->srcdt.toString(QStringLiteral("HH:mm:ss"));
        info->FileType = fi.suffix().left(3).toLower();
        List.AddObject(folder + fi.fileName(), info);
    }
    if (Recursive) {
        const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        for (const QString &sub : subs) {
            if (sub.startsWith(QLatin1Char('.')))
                continue;
            ListBackupFiles(folder + sub + QLatin1Char('/') + pattern, true, List);
        }
    }
}
