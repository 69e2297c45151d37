#include "file_copies.h"

#include "adr_load.h"
#include "autobackup.h"
#include "copy_cipher.h"
#include "file_commands.h"
#include "qlm_error.h"
#include "recovery_copies.h"
#include "tw_filepath.h"
#include "tw_folderhandle.h"
#include "tw_safefile.h"
#include "tw_stringlist.h"
#include "tw_tools.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString canonical(const QString &Path)
{
    // by name (look only): a name's key for comparing
    const QString c = QFileInfo(Path).canonicalFilePath();
    return c.isEmpty() ? QDir::cleanPath(QFileInfo(Path).absoluteFilePath()) : c;
}

// The path of Path below the real folder RealFolder, behind every link and "..", when Path is a
// regular file of its own that lies there; empty otherwise.
QString placeIn(const QString &Path, const QString &RealFolder)
{
    // by name (look only): whether a regular file itself stands at a copy's name, for the list
    if (!IsRegularFileItself(Path))
        return {};
    // by name (look only): a name's key for comparing
    const QString real = QFileInfo(Path).canonicalFilePath();
    const QString inside = RealFolder.endsWith(QLatin1Char('/')) ? RealFolder : RealFolder + QLatin1Char('/');
    return !real.isEmpty() && real.startsWith(inside) ? real.mid(inside.size()) : QString();
}

bool isWeekdayFolder(const QString &Name)
{
    for (int d = 0; d < 7; ++d)
        if (Name == GermanWeekdayName(QDate(2024, 1, 1).addDays(d)))
            return true;
    return false;
}

bool isHourFolder(const QString &Name)
{
    for (int h = 0; h < 24; ++h)
        if (Name == HourlyBackupFolderName(h))
            return true;
    return false;
}

// Whether Place (a path below a backup folder) is where and how the program names a copy of the
// file named Name: a weekday copy, an hourly copy (under the name or a folder-prefixed one), or a
// recovery copy "<Stem>-Wiederherstellung-....qlmap" in the folder itself.
bool namedAsCopy(const QString &Place, const QString &Name, const QString &Stem)
{
    const QStringList parts = Place.split(QLatin1Char('/'));
    const QString &last = parts.last();
    if (parts.size() == 1)
        return !Stem.isEmpty() && last.startsWith(Stem + RecoveryCopyMark) && last.endsWith(QStringLiteral(".qlmap"));
    if (parts.size() > 3 || !isWeekdayFolder(parts[0]) || (parts.size() == 3 && !isHourFolder(parts[1])))
        return false;
    return last == Name || last.endsWith(QLatin1Char('-') + Name);
}

using TIndexLine = TBackupIndexLine;

// The lines of the index of Folder; this user's lines whose copy is gone are taken out of his
// index (read and written under the folder's lock, so a line another program adds meanwhile is not
// lost). An index that is no regular file (a link) is neither read nor written.
QList<TIndexLine> indexOf(const QString &Folder)
{
    TBackupIndex index;
    // by name (helper): reads the index of the backup folder its caller names
    index.Read(Folder);
    QList<TIndexLine> result;
    bool gone = false;
    for (const TIndexLine &l : index.Lines()) {
        if (l.Copy.trimmed().isEmpty())
            continue;
        // by name (look only): whether a copy of the index is still there
        if (!QFileInfo(l.Copy).isFile())
            gone = gone || l.Own;
        else
            result << l;
    }
    if (gone) {
        // by name (helper): holds and locks the backup folder its caller names while its index is rewritten
        const TFolderLock held(Folder);
        TBackupIndex again;
        // by name (helper): reads the index of the backup folder its caller names
        if (again.Read(Folder) == 0) {
            // by name (look only): whether a copy of the index is still there
            again.RemoveOwn([](const TIndexLine &l) { return l.Copy.trimmed().isEmpty() || !QFileInfo(l.Copy).isFile(); });
            // by name (helper): writes the user's own index of the backup folder its caller names
            again.Write(Folder); // when it cannot be written, its dead lines do no harm
        }
    }
    return result;
}

// Name as a name pattern that matches only itself: its own wildcard characters do not widen it.
QString wildcardFree(const QString &Name)
{
    QString pattern = Name;
    for (const QChar c : {QLatin1Char('['), QLatin1Char('*'), QLatin1Char('?')})
        pattern.replace(c, QStringLiteral("[") + c + QLatin1Char(']'));
    return pattern;
}

// The name pattern of the recovery copies of a file whose name without extension is Stem.
QString recoveryPattern(const QString &Stem)
{
    return wildcardFree(Stem) + RecoveryCopyMark + QStringLiteral("*.qlmap");
}

// Gives each of Copies (real paths below Folder) a line in this user's index of Folder that names
// File: a copy known as the file's only by the name its table records is known so still once a
// password hides that name. Only an index that is the program's is written. False when it could
// not be written.
bool recordInIndex(const QString &Folder, const QStringList &Copies, const QString &File)
{
    if (Copies.isEmpty())
        return true;
    // by name (helper): holds and locks the backup folder its caller names while its index is written
    const TFolderLock held(Folder);
    TBackupIndex index;
    // by name (helper): reads the index of the backup folder its caller names
    if (index.Read(Folder) != 0)
        return false;
    for (const QString &c : Copies)
        index.Set(c, File);
    // Without its line the copy is still known by its name while it has no password.
    // by name (helper): writes the user's own index of the backup folder its caller names
    return index.Write(Folder) == 0;
}

} // namespace

bool IsRegularFileItself(const QString &Path)
{
    struct stat st {};
    // by name (helper): whether a regular file itself stands at the name its caller gives (lstat)
    return !Path.isEmpty() && ::lstat(QFile::encodeName(Path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFileInBackupFolder(const QString &Path, const QString &Folder)
{
    return !placeIn(Path, canonical(Folder)).isEmpty();
}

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
    const auto isFile = [&](const QString &Source) { return !Source.isEmpty() && canonical(Source) == file; };
    // Real: the copy's real path, checked to be a regular file where copies belong. OwnSource,
    // OthersSource: the source a line of the user's index, or of another member's, gives it (empty:
    // none). Each speaks for its writer's own files only: a copy whose owner's line names another
    // file is that file's, whatever its name, and is never listed for this one.
    const auto add = [&](const QString &Real, bool Own, bool Unproven = false, const QString &OwnSource = QString(),
                         const QString &OthersSource = QString()) {
        TBackupCopy c;
        if (seen.contains(Real) || !BackupCopyEntry(Real, c))
            return false;
        seen.insert(Real);
        const QString &source = c.OfOtherUser ? OthersSource : OwnSource;
        if (!source.isEmpty() && !isFile(source))
            return false;
        // Another user's file is never the file's own copy, whatever its name, place, line or
        // table say: it is listed for restoring with whose it is, and never written.
        c.OfFile = Own && !c.OfOtherUser;
        c.Unproven = Unproven && !c.OfOtherUser;
        c.Recorded = !c.OfOtherUser && !OwnSource.isEmpty();
        c.UnknownOrigin = !c.OfOtherUser && !c.OfFile && !c.Recorded;
        copies << c;
        return true;
    };
    // A copy that no line of the index gives a source is the file's own only when it names the
    // file itself.
    const auto namesFile = [&](const QString &Real) {
        // by name (look only): the name a copy's table records decides only whether it is listed as a copy of the file
        const QString recorded = RecordedFileNameOf(Real);
        return QDir::isAbsolutePath(recorded) && canonical(recorded) == file;
    };
    if (name.isEmpty())
        return copies;

    // The ".BAK" is a copy by its name and place beside the file.
    // by name (helper): resolves the file its caller names once, to find the ".BAK" beside it
    const QString bak = BakFileName(ResolvedFilePath(FileName));
    // by name (look only): whether the ".BAK" beside the file is a regular file itself, for the list
    if (IsRegularFileItself(bak))
        add(canonical(bak), true);

    for (const QString &listed : BackupFoldersInUse()) {
        const QString folder = canonical(listed);
        // by name (look only): the index of a backup folder of the private list; dead own lines are dropped from the
        //   user's own index
        const QList<TIndexLine> index = indexOf(folder);
        // The user's own lines say what his copies are copies of, the other members' lines what
        // theirs are: a line another member wrote never makes a file the user's copy.
        QHash<QString, QString> sourceOf, othersSourceOf;
        for (const TIndexLine &l : index)
            (l.Own ? sourceOf : othersSourceOf).insert(canonical(l.Copy), l.Source);
        QStringList unrecorded; // the file's own by what they say, without a line that says so
        // Path: a place where the program puts copies, or (FromIndex) the copy a line of the index
        // names. A recorded copy is listed wherever it lies in the backup folder (another folder of
        // its own, a weekday folder another language named) when its path holds the file's name;
        // only one named and placed as the backup names and places copies can be the file's own.
        // A copy whose line names another file as its source is that file's, whatever its name:
        // it is never listed for this one.
        const auto placed = [&](const QString &Path, bool FromIndex) {
            const QString place = placeIn(Path, folder);
            if (place.isEmpty())
                return;
            const bool asCopy = namedAsCopy(place, name, stem);
            if (!asCopy && !(FromIndex && place.contains(name)))
                return;
            const QString real = folder + QLatin1Char('/') + place;
            if (seen.contains(real))
                return;
            const QString source = sourceOf.value(real);
            const bool recorded = !source.isEmpty();
            const bool own = asCopy && (recorded ? isFile(source) : namesFile(real));
            // Unproven: of the file by its line, or placed as its copy with a name that a password
            // hides; the password work looks at what opens it before it names or writes it.
            // by name (look only): the name a copy's table records decides only how it is listed
            const bool unproven = !own && (recorded ? isFile(source) : asCopy && RecordedFileNameOf(real).isEmpty());
            // Only a copy of the user's own gets his line: another member's copies are hers,
            // recorded in her own index.
            if (add(real, own, unproven, source, othersSourceOf.value(real)) && copies.last().OfFile && !recorded)
                unrecorded << real;
        };
        // The copies in a weekday or hour folder Dir: under the file's name and the name the backup
        // gives a second file of that name, and every member's copies beside those of another
        // member under his own names, "<login>-<name>" and "<login>-<n>-<name>" (autobackup.h),
        // each a file of the user whose login it carries.
        const auto placedIn = [&](const QString &Dir) {
            const QDir dir(Dir);
            // by name (look only): names of copies in a backup folder for the list; each is opened later without
            //   following a link
            for (const QString &n : dir.entryList({wildcardFree(name), wildcardFree(prefixed), QStringLiteral("*-") + wildcardFree(name)},
                                                  QDir::Files | QDir::System | QDir::Hidden, QDir::Name)) {
                const QString path = dir.filePath(n);
                struct stat st {};
                // by name (look only): whose a copy in a backup folder is, for the list
                if (n == name || n == prefixed ||
                    (::lstat(QFile::encodeName(path).constData(), &st) == 0 &&
                     (IsMembersCopyName(n, name, unsigned(st.st_uid)) || IsMembersCopyName(n, prefixed, unsigned(st.st_uid)))))
                    placed(path, false);
            }
        };
        for (int d = 0; d < 7; ++d) {
            const QString day = folder + QLatin1Char('/') + GermanWeekdayName(QDate(2024, 1, 1).addDays(d));
            placedIn(day);
            for (int h = 0; h < 24; ++h)
                placedIn(day + QLatin1Char('/') + HourlyBackupFolderName(h));
        }
        // Recorded copies, the newest line first.
        for (auto it = index.crbegin(); it != index.crend(); ++it)
            placed(it->Copy, true);
        // Recovery copies, with or without their line.
        if (!stem.isEmpty()) {
            const QDir dir(folder);
            // by name (look only): names of recovery copies for the list; each is opened later without following a
            //   link
            for (const QString &n : dir.entryList({recoveryPattern(stem)}, QDir::Files, QDir::Name))
                placed(dir.filePath(n), false);
        }
        // by name (look only): records in the user's own index the unrecorded copies this listing placed as the file's
        recordInIndex(folder, unrecorded, file);
    }
    // Recovery copies that the end of the program could put nowhere else than beside the file are
    // listed for restoring, found by their name. In that folder anyone who shares it may put a
    // file of that name: only one this user's program made (recovery_copies.h) counts as the file's
    // own, by its record or by naming the file itself.
    if (!stem.isEmpty()) {
        const QDir beside(target.absolutePath());
        const QDateTime now = QDateTime::currentDateTime();
        // by name (look only): names of recovery copies beside the file for the list; each is opened later without
        //   following a link
        for (const QString &n : beside.entryList({recoveryPattern(stem)}, QDir::Files, QDir::Name)) {
            const QString path = beside.filePath(n);
            // by name (look only): whether a regular file itself stands at a recovery copy's name, for the list
            if (IsRegularFileItself(path))
                add(canonical(path), LooksLikeOwnRecoveryCopy(path, now) &&
                                         (RecoveryCopyRecordedFor(path, FileName) || namesFile(canonical(path))));
        }
    }
    std::sort(copies.begin(), copies.end(), [](const TBackupCopy &a, const TBackupCopy &b) { return a.SortKey < b.SortKey; });
    return copies;
}

QList<TBackupCopy> RestoreListOf(const QString &FileName)
{
    // by name (helper): lists the copies of the file its caller names
    const QList<TBackupCopy> found = ListCopiesOfFile(FileName);
    QList<TBackupCopy> shown;
    // 0: the file's own copies, 1: the user's files of unknown origin, 2: other users' files.
    const auto group = [](const TBackupCopy &c) { return c.OfOtherUser ? 2 : c.UnknownOrigin ? 1 : 0; };
    for (int g = 0; g < 3; ++g)
        for (auto it = found.crbegin(); it != found.crend(); ++it)
            if (group(*it) == g)
                shown << *it;
    return shown;
}

bool HasBackupCopies(const QString &FileName)
{
    // The ".BAK" beside the file is named by the advice on its own.
    // by name (helper): resolves the file its caller names once, to find the ".BAK" beside it
    const QString bak = canonical(BakFileName(ResolvedFilePath(FileName)));
    // by name (helper): lists the copies of the file its caller names
    const QList<TBackupCopy> copies = ListCopiesOfFile(FileName);
    std::optional<QByteArray> own;
    // The newest first: it is the one most likely to read. A copy of the very bytes of the file
    // is as damaged as the file. Each copy is looked at through one descriptor, opened without
    // following a link or waiting for a writer, so a name swapped since the list was made (a pipe
    // in the place of a colleague's copy) holds nothing up and is not read.
    // by name (helper): compares each copy with the file its caller names
    return std::any_of(copies.crbegin(), copies.crend(), [&](const TBackupCopy &c) {
        if (canonical(c.Path()) == bak)
            return false;
        // by name (nofollow): O_NOFOLLOW|O_NONBLOCK, read by the descriptor
        const int fd = ::open(QFile::encodeName(c.Path()).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return false;
        const auto closing = qScopeGuard([fd] { ::close(fd); });
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        if (!own) {
            QByteArray bytes;
            // by name (helper): reads the file its caller names (a link the user has there is followed), to compare a
            //   copy with it
            own = ReadSideFile(FileName, std::numeric_limits<qint64>::max(), bytes, true) == 0 ? bytes : QByteArray();
        }
        QByteArray bytes;
        if (!own->isEmpty() && qint64(st.st_size) == own->size() && ReadAllFromFd(fd, st.st_size, bytes) == 0 && bytes == *own)
            return false;
        // by name (descriptor): the name is /proc/self/fd/N of the copy held open; no name is resolved
        return AdrCopyReads(QStringLiteral("/proc/self/fd/") + QString::number(fd));
    });
}

int OpenListedCopy(const TBackupCopy &Copy, QString &Why)
{
    Why.clear();
    QString folderPath, name;
    SplitFolderAndName(Copy.Path(), folderPath, name);
    TFolderHandle folder;
    // by name (descriptor): the folder of the copy the list found; the copy is opened in it without following a link
    //   and taken only when its descriptor shows the very file the list found (device, inode, size, time)
    int error = TFolderHandle::Open(folderPath, folder);
    struct stat st {};
    int fd = -1;
    if (error == 0) {
        fd = folder.OpenRegular(name, &st, false);
        error = fd < 0 ? -fd : 0;
    }
    const std::optional<TFileIdentity> now = fd >= 0 ? FileIdentityOfStat(st) : std::nullopt;
    if (fd >= 0 && now && SameFileContent(*now, Copy.Identity))
        return fd;
    if (fd >= 0)
        ::close(fd);
    // What stands at the name now, looked at without following a link, for the message only.
    struct stat there {};
    const bool looked = folder.IsOpen() && folder.Look(name, there) == 0;
    if (!looked && (error == 0 || error == ENOENT || error == NotOwnFileError))
        Why = QStringLiteral("An ihrer Stelle steht keine Datei mehr: Sie wurde seit der Suche umbenannt, verschoben oder "
                             "gelöscht.");
    else if (looked && !S_ISREG(there.st_mode))
        Why = QStringLiteral("An ihrer Stelle steht jetzt ") + WhatStandsText(there) +
              QStringLiteral("; das Programm liest nicht hindurch.");
    else if (looked)
        Why = QStringLiteral("An ihrer Stelle steht nicht mehr die Datei, die die Liste zeigt: Sie wurde seit der Suche "
                             "ersetzt oder verändert. Jetzt steht dort ") +
              WhatStandsText(there) + QLatin1Char('.');
    else
        Why = OsErrorText(error);
    Why += QStringLiteral(" Bitte lassen Sie die Backup-Dateien erneut suchen.");
    return -1;
}

bool RecordCopyOfFile(const QString &Copy, const QString &File)
{
    const QFileInfo target(File);
    for (const QString &listed : BackupFoldersInUse()) {
        const QString folder = canonical(listed);
        const QString place = placeIn(Copy, folder);
        if (place.isEmpty())
            continue;
        // by name (helper): records the copy its caller names in the user's own index of its backup folder
        return namedAsCopy(place, target.fileName(), target.completeBaseName()) &&
               recordInIndex(folder, {folder + QLatin1Char('/') + place}, canonical(File));
    }
    return false;
}
