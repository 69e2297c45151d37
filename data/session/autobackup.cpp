#include "autobackup.h"

#include "adr_record.h"
#include "adr_session.h"
#include "copy_cipher.h"
#include "file_copies.h"
#include "qlm_error.h"
#include "recovery_copies.h"
#include "session_hooks.h"
#include "tw_fileidentity.h"
#include "tw_safefile.h"
#include "tw_settings.h"
#include "tw_tools.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringConverter>
#include <QTextStream>

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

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

// The system's error of the last copy MakeAutoBackup could not make (0: none).
int g_lastBackupError = 0;

QString withSlash(const QString &Path)
{
    return Path.endsWith(QLatin1Char('/')) ? Path : Path + QLatin1Char('/');
}

// Whether the copy Copy records in its table the name of a file other than FileName (a name a
// password hides is none).
bool namesOtherFile(const QString &Copy, const QString &FileName)
{
    const QString recorded = RecordedFileNameOf(Copy);
    if (recorded.isEmpty())
        return false;
    const auto real = [](const QString &P) {
        const QString c = QFileInfo(P).canonicalFilePath();
        return c.isEmpty() ? QDir::cleanPath(QFileInfo(P).absoluteFilePath()) : c;
    };
    return real(recorded) != real(FileName);
}

// Where the copy of FileName in the folder Dir goes: under its own name, or, when the index gives
// that name to a file of the same name in another folder, under the name its folder prefixes.
QString copyTarget(const QString &Dir, const QString &FileName, const TStrings &Index)
{
    const QFileInfo src(FileName);
    const QString target = Dir + QLatin1Char('/') + src.fileName();
    const QString recorded =
        UnescapeBackupIndexPath(ListGetKeyValue(Index, EscapeBackupIndexPath(target), EscapeBackupIndexPath(FileName)));
    if (recorded == FileName)
        return target;
    QString prefix = src.path();
    prefix.remove(QLatin1Char('/')).remove(QLatin1Char(':')).remove(QLatin1Char('\\'));
    return Dir + QLatin1Char('/') + prefix + QLatin1Char('-') + src.fileName();
}

// Returns the errno of a copy that could not be written (0 when it is there or was not due).
// The weekday and hourly folders Below the backup folder Base are made as open as Base itself (a
// folder shared through its group stays so); one that is a link or no folder, or a link, a pipe or
// another user's file in the copy's place, names nothing of the program's: nothing is made or
// written there, and the copy is not made.
// Whole: the version of FileName that was found whole; the copy is made of that version alone.
// The copy's line goes into the index only when the copy was written.
int copyInto(const QString &Base, const QString &Below, const QString &FileName, TStrings &Index, const QDateTime &Now,
             QString &Target, const std::optional<TFileIdentity> &Whole)
{
    const QFileInfo src(FileName);
    const QString dir = Base + Below;
    if (const int error = ForceFolderInside(Base, Below)) {
        Target = dir + QLatin1Char('/') + src.fileName();
        if (error == NotOwnFileError)
            return error;
        throw EOSError(error, QStringLiteral("Erstellen: ") + dir);
    }
    const QString target = copyTarget(dir, FileName, Index);
    Target = target;
    if (OwnFileStateOf(target) == TOwnFileState::NotOwn)
        return NotOwnFileError;
    const QFileInfo t(target);
    if (t.exists() && t.lastModified().date().day() == Now.date().day()) {
        // Already made on this day of the month. A copy that an end of the program between its
        // rename and the index's (or a full disk at the index) left without its line gets it now,
        // unless the name its table records is another file's: without it, the copy would be
        // nobody's once a password hides that name.
        const QString key = EscapeBackupIndexPath(target);
        if (ListGetKeyValue(Index, key, QString(QChar(0))) == QString(QChar(0)) && !namesOtherFile(target, FileName))
            ListSetKeyValue(Index, key, EscapeBackupIndexPath(FileName));
        return 0;
    }
    int error = 0;
    // No more open to others than the file is through its own folders.
    const bool copied = Whole ? CopyFileForceDir(FileName, target, *Whole, true, &error, true)
                              : CopyFileForceDir(FileName, target, true, &error, true);
    if (!copied && error == ESTALE && Whole)
        return 0; // the file changed under the copy: not the version found whole, and the older copy stays
    if (copied)
        ListSetKeyValue(Index, EscapeBackupIndexPath(target), EscapeBackupIndexPath(FileName));
    return copied ? 0 : (error ? error : EIO);
}

// What is said of the copies that were due and not made: an older copy at a place is named as
// kept only where one lies there (a regular file of its own); at the first backup there is none.
QString olderCopiesText(const QStringList &Places)
{
    QStringList kept, none;
    for (const QString &p : Places)
        (IsRegularFileItself(p) ? kept : none) << p;
    QString text;
    if (none.isEmpty())
        text = Places.size() == 1 ? QStringLiteral("Eine ältere Sicherungskopie am selben Ort bleibt unverändert erhalten.")
                                  : QStringLiteral("Die älteren Sicherungskopien am selben Ort bleiben unverändert erhalten.");
    else if (kept.isEmpty())
        text = QStringLiteral("Eine ältere Sicherungskopie dieser Datei gibt es dort noch nicht.");
    else
        text = QStringLiteral("Die ältere Sicherungskopie \"") + kept.join(QStringLiteral("\" und \"")) +
               QStringLiteral("\" bleibt unverändert erhalten; an der Stelle von \"") + none.join(QStringLiteral("\" und \"")) +
               QStringLiteral("\" gibt es noch keine.");
    return text + QStringLiteral(" Die Adressdatei selbst ist davon nicht betroffen.");
}

QString backupProblemText(const QStringList &Copies, int Error)
{
    QString text = Copies.size() == 1 ? QStringLiteral("Die automatische Sicherungskopie \"") + Copies.first() +
                                            QStringLiteral("\" konnte nicht angelegt werden.")
                                      : QStringLiteral("Die automatischen Sicherungskopien \"") +
                                            Copies.join(QStringLiteral("\" und \"")) +
                                            QStringLiteral("\" konnten nicht angelegt werden.");
    return text + LineBreaks(2) + OsErrorText(Error) + LineBreaks(2) + olderCopiesText(Copies);
}

// The copies are in place, only their list could not be written: "Datei Wiederherstellen..."
// finds them by their place all the same.
QString indexProblemText(const QString &IndexFile, int Error)
{
    return QStringLiteral("Die Liste der automatischen Sicherungskopien \"") + IndexFile +
           QStringLiteral("\" konnte nicht geschrieben werden.") + LineBreaks(2) + OsErrorText(Error) + LineBreaks(2) +
           QStringLiteral("Die Sicherungskopien selbst sind angelegt, und \"Datei Wiederherstellen...\" findet sie auch "
                          "ohne ihren Eintrag. Die Adressdatei selbst ist davon nicht betroffen.");
}

// The places of the copies of FileName that the options ask for today below the backup folder
// Base, under the name the index gives them (nothing is made or written).
QStringList copyPlacesToday(const QString &Base, const QString &FileName)
{
    TStringList index;
    try {
        if (IsRegularFileItself(Base + QStringLiteral("Autobackup.dat")))
            index.LoadFromFile(Base + QStringLiteral("Autobackup.dat"));
    } catch (...) {
    }
    const QDateTime now = SessionNow();
    const QString weekday = Base + GermanWeekdayName(now.date());
    QStringList dirs;
    if (Options().OptSevenDaysBackup)
        dirs << weekday;
    if (Options().OptTwentyfourHourBackup)
        dirs << weekday + QLatin1Char('/') + HourlyBackupFolderName(now.time().hour());
    QStringList places;
    for (const QString &dir : dirs)
        places << copyTarget(dir, FileName, index);
    return places;
}

// The backup folder itself could not be made or used.
QString folderProblemText(const QString &FileName, const QString &Folder, int Error)
{
    return QStringLiteral("Die automatische Sicherungskopie der Datei \"") + FileName +
           QStringLiteral("\" konnte im Ordner \"") + Folder + QStringLiteral("\" nicht angelegt werden.") + LineBreaks(2) +
           OsErrorText(Error) + LineBreaks(2) + olderCopiesText(copyPlacesToday(withSlash(Folder), FileName));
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

QStringList ReadBackupIndexLines(const QString &IndexFile)
{
    QByteArray bytes;
    const int error = ReadSideFile(IndexFile, SideFileMaxBytes, bytes);
    if (error != 0) {
        if (error != ENOENT)
            SaySideFileSkippedOnce(IndexFile, error);
        return {};
    }
    QTextStream in(bytes);
    in.setEncoding(QStringConverter::Utf8);
    QStringList lines;
    while (!in.atEnd())
        lines << in.readLine();
    return lines;
}

QString AutoBackupFolder()
{
    if (Options().OptAutoBackupPath.isEmpty())
        Options().OptAutoBackupPath = SettingsDir;
    return Options().OptAutoBackupPath;
}

QString MakeAutoBackup(const QString &FileName, const std::optional<TFileIdentity> &Whole)
{
    if (Session().NetworkMode || FileName.isEmpty() || !QFileInfo(FileName).isFile())
        return QString();
    // No copy due: the backup folder and its index are not touched (a folder on a drive that is
    // not there has nothing to be said about).
    if (!Options().OptSevenDaysBackup && !Options().OptTwentyfourHourBackup)
        return QString();
    // The file is no longer the version found whole: no copy of it takes an older one's place.
    if (Whole && FileIdentityOf(FileName) != Whole)
        return QString();
    const QString base = withSlash(AutoBackupFolder());
    int made = 0;
    if (!ForcePrivateFolder(base, &made))
        throw EOSError(made, QStringLiteral("Erstellen: ") + base);
    RememberBackupFolder(base);
    const QString indexFile = base + QStringLiteral("Autobackup.dat");
    // Read, changed and written back while no other program does the same.
    const TFolderLock held(base);
    TStringList index;
    // An index that is no regular file (a link, a named pipe) is neither read nor written: the
    // copies are made all the same, and it is said.
    int indexError = index.LoadFromSideFile(indexFile);
    if (indexError == ENOENT || indexError == ENOTDIR)
        indexError = 0;
    const QString indexBefore = index.Text();
    const QDateTime now = SessionNow();
    const QString weekday = GermanWeekdayName(now.date());
    QStringList failed;
    int error = 0;
    const auto make = [&](const QString &Below) {
        QString target;
        if (const int e = copyInto(base, Below, FileName, index, now, target, Whole)) {
            failed << target;
            error = error ? error : e;
        }
    };
    if (Options().OptSevenDaysBackup)
        make(weekday);
    if (Options().OptTwentyfourHourBackup)
        make(weekday + QLatin1Char('/') + HourlyBackupFolderName(now.time().hour()));
    // Written only when a copy written now changed a line: a save on a full disk whose copies
    // exist already has nothing to report about them.
    if (indexError == 0 && index.Text() != indexBefore) {
        try {
            index.SaveToOwnFile(indexFile);
        } catch (const EOSError &e) {
            indexError = e.ErrorCode();
        }
    }
    g_lastBackupError = !failed.isEmpty() ? error : indexError;
    if (!failed.isEmpty())
        return backupProblemText(failed, error);
    return indexError ? indexProblemText(indexFile, indexError) : QString();
}

QString MakeAutoBackupSaying(const QString &FileName, const std::optional<TFileIdentity> &Whole, bool Opening)
{
    // What was said about a backup folder the user may not write, for the open file.
    static QSet<QString> saidOnce;
    if (Opening)
        saidOnce.clear();
    QString text;
    g_lastBackupError = 0;
    try {
        text = MakeAutoBackup(FileName, Whole);
    } catch (const EOSError &e) {
        g_lastBackupError = e.ErrorCode();
        text = folderProblemText(FileName, AutoBackupFolder(), e.ErrorCode());
    } catch (...) {
        return QString();
    }
    // Backups in a settings folder that could not be made were part of what the start said.
    if (!SettingsNotKeptReason().isEmpty() && QDir::cleanPath(AutoBackupFolder()) == QDir::cleanPath(ConfigDir))
        return QString();
    // A full disk may have room at the next save and is said each time; a folder without the
    // permission stays so.
    const int error = g_lastBackupError;
    if (text.isEmpty() || (error != EACCES && error != EPERM && error != EROFS))
        return text;
    const QString key = AutoBackupFolder() + QLatin1Char('\n') + QString::number(error);
    if (saidOnce.contains(key))
        return QString();
    saidOnce.insert(key);
    return text;
}

TFolderLock::TFolderLock(const QString &Folder)
{
    const int fd = ::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    QElapsedTimer waited;
    waited.start();
    int r = -1;
    while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && (errno == EWOULDBLOCK || errno == EINTR) &&
           waited.elapsed() < FolderLockWaitMs)
        ::poll(nullptr, 0, 5);
    if (r == 0)
        m_fd = fd;
    else
        ::close(fd);
}

TFolderLock::~TFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the only descriptor lets the flock go
}

QString BackupFolderListFile()
{
    return withSlash(SettingsDir) + QStringLiteral("Sicherungsordner.dat");
}

namespace {

QString folderKey(const QString &Folder)
{
    QString f = Folder;
    while (f.size() > 1 && f.endsWith(QLatin1Char('/')))
        f.chop(1);
    const QString canonical = QFileInfo(f).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QDir::current().absoluteFilePath(f)) : canonical;
}

// The list holds one line per folder; what lies beyond this is no list the program wrote.
constexpr qint64 MaxFolderListBytes = 64 * 1024;

// The folders of the list that exist, each once as its real path, read up to MaxFolderListBytes.
// Clean tells whether the file holds exactly those lines: no line that is no existing folder, none
// twice, nothing cut off.
QStringList readFolderList(bool *Clean = nullptr)
{
    QStringList folders;
    if (Clean)
        *Clean = true;
    QByteArray bytes;
    if (const int error = ReadSideFile(BackupFolderListFile(), SideFileMaxBytes, bytes)) {
        if (error != ENOENT)
            SaySideFileSkippedOnce(BackupFolderListFile(), error);
        return folders;
    }
    bool clean = bytes.size() <= MaxFolderListBytes;
    if (!clean)
        bytes.truncate(MaxFolderListBytes + 1);
    if (!clean)
        bytes.truncate(bytes.lastIndexOf('\n') + 1); // only whole lines
    for (const QByteArray &line : bytes.split('\n')) {
        const QString text = QString::fromUtf8(line).remove(QChar(0xFEFF)).trimmed();
        if (text.isEmpty())
            continue;
        const QString path = UnescapeBackupIndexPath(text);
        const QString key = path.contains(QChar(0)) || !QDir::isAbsolutePath(path) ? QString() : folderKey(path);
        if (key.isEmpty() || !QFileInfo(key).isDir() || folders.contains(key)) {
            clean = false;
            continue;
        }
        if (EscapeBackupIndexPath(key) != text)
            clean = false; // written again as its real path
        folders << key;
    }
    if (Clean)
        *Clean = clean;
    return folders;
}

// Writes the list of Folders in place of the file (under the settings folder's lock).
void writeFolderList(const QStringList &Folders)
{
    TStringList list;
    for (const QString &f : Folders)
        list.Add(EscapeBackupIndexPath(f));
    list.SaveToOwnFile(BackupFolderListFile());
}

} // namespace

void RememberBackupFolder(const QString &Folder)
{
    const QString key = folderKey(Folder);
    bool clean = true;
    if (key.isEmpty() || (readFolderList(&clean).contains(key) && clean))
        return;
    try {
        const TFolderLock held(SettingsDir);
        QStringList folders = readFolderList(&clean); // again, now that no other program writes it
        if (folders.contains(key) && clean)
            return;
        if (!folders.contains(key))
            folders << key;
        writeFolderList(folders);
    } catch (...) {
        // Without the line the folder's copies are found only while it is the backup folder.
    }
}

QStringList BackupFoldersInUse()
{
    QStringList folders{folderKey(AutoBackupFolder())};
    bool clean = true;
    // The program's folder in the user's data folder holds the recovery copies that the backup
    // folder could not take; it may not be in the list when the settings could not be written.
    const QStringList listed = readFolderList(&clean) << folderKey(UserDataDir());
    for (const QString &key : listed)
        if (!folders.contains(key) && QFileInfo(key).isDir())
            folders << key;
    // Lines that are no folder (any more) go from the file, so that the next read finds only folders.
    if (!clean) {
        try {
            const TFolderLock held(SettingsDir);
            const QStringList again = readFolderList(&clean);
            if (!clean)
                writeFolderList(again);
        } catch (...) {
        }
    }
    return folders;
}

QStringList RecoveryCopyFolders(const QString &FileName)
{
    // Read, not set: the end of the program may ask on a thread of its own.
    const QString backup = Options().OptAutoBackupPath.isEmpty() ? SettingsDir : Options().OptAutoBackupPath;
    QStringList folders{folderKey(backup), folderKey(UserDataDir())};
    if (!FileName.isEmpty() && FileName.contains(QLatin1Char('/')))
        folders << folderKey(QFileInfo(FileName).absolutePath());
    return folders;
}

void NoteRecoveryCopy(const QString &Copy, const QString &Source)
{
    RecordRecoveryCopy(Copy, Source);
    try {
        const QString folder = QFileInfo(Copy).absolutePath();
        RememberBackupFolder(folder);
        const QString indexFile = folder + QStringLiteral("/Autobackup.dat");
        const TFolderLock held(folder);
        TStringList index;
        const int read = index.LoadFromSideFile(indexFile);
        if (read != 0 && read != ENOENT)
            return; // not the program's index: the copy is still found by its name
        ListSetKeyValue(index, EscapeBackupIndexPath(Copy),
                        EscapeBackupIndexPath(QDir::cleanPath(QDir::current().absoluteFilePath(Source))));
        index.SaveToOwnFile(indexFile);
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
