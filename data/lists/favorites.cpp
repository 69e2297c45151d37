// Favourite address files: entries and the file "FavFiles.dat".
#include "favorites.h"

#include "adr_dataunit.h"
#include "program_init.h"
#include "qlm_error.h"
#include "tw_safefile.h"
#include "tw_settings.h"
#include "tw_stringlist.h"
#include "tw_tools.h"

#include <QFile>

#include <cerrno>

namespace {

// The "=" belongs to the search text, so a key matches only as a whole: looking for "name" finds
// "name=x" but not "names=x". The functions below that look up or replace a field build their
// prefix here.
QString KeyPrefix(const QString &Key)
{
    return Key + QLatin1Char('=');
}

} // namespace

// Splits the entry at SepKeyValue and takes the first field that starts with the key, in any
// letter case. Only the prefix is cut off, so later "=" signs stay in the value: "name=/a=b.adr"
// gives "/a=b.adr".
QString FavValue(const QString &Entry, const QString &Key)
{
    const QString prefix = KeyPrefix(Key);
    for (const QStringView field : QStringView(Entry).split(SepKeyValue))
        if (field.startsWith(prefix, Qt::CaseInsensitive))
            return field.mid(prefix.size()).toString();
    return QString();
}

// Tells a missing field from one with an empty value; FavValue returns empty text for both.
bool FavHasKey(const QString &Entry, const QString &Key)
{
    const QString prefix = KeyPrefix(Key);
    for (const QStringView field : QStringView(Entry).split(SepKeyValue))
        if (field.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    return false;
}

void SetFavValue(QString &Entry, const QString &Key, const QString &Value)
{
    // Splitting an empty string would give one empty field, and the joined entry would then start
    // with a separator.
    QStringList fields = Entry.isEmpty() ? QStringList() : Entry.split(SepKeyValue);
    const QString prefix = KeyPrefix(Key);
    bool found = false;
    for (QString &f : fields) {
        if (f.startsWith(prefix, Qt::CaseInsensitive)) {
            // The key is rewritten in the caller's spelling. Only the first match changes, the
            // same one FavValue reads.
            f = prefix + Value;
            found = true;
            break;
        }
    }
    if (!found)
        fields << prefix + Value;
    Entry = fields.join(SepKeyValue);
}

bool FavIsNet(const QString &Entry)
{
    // Only the exact lower-case text counts, as BuildNetFavorite writes it; a missing field means
    // a local file.
    return FavValue(Entry, QStringLiteral("netmode")) == QLatin1String("true");
}

bool FavShowInBar(const QString &Entry)
{
    bool ok = false;
    const int v = FavValue(Entry, QStringLiteral("showinfav")).trimmed().toInt(&ok);
    return ok && v != 0;
}

bool FavTruth(const QString &Entry, const QString &Key)
{
    const QString v = FavValue(Entry, Key).trimmed();
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    // Missing or non-numeric text leaves ok false and so reads as false; "-1" is not zero and
    // reads as true.
    return ok && n != 0;
}

QString FavTruthText(bool Value)
{
    // "-1" is read back as true by both FavTruth and FavShowInBar; the latter accepts numbers
    // only, so "true" would not do for "showinfav".
    return Value ? QStringLiteral("-1") : QStringLiteral("0");
}

QString FavFileNamePart(const QString &Entry)
{
    const QString name = FavValue(Entry, QStringLiteral("name"));
    // Without a "/" lastIndexOf gives -1, so the cut starts at 0 and the whole name is returned.
    // For "/a/b.adr" it starts at 3 and gives "b.adr".
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

QString FavFolderPart(const QString &Entry)
{
    const QString name = FavValue(Entry, QStringLiteral("name"));
    // Keeps the closing "/": "/a/b.adr" gives "/a/", a bare name gives empty text. Folder part
    // plus file-name part is again the full name.
    return name.left(name.lastIndexOf(QLatin1Char('/')) + 1);
}

QString NewLocalFavorite(const QString &Path)
{
    // No "showinfav" is written, so FavShowInBar reads false until EditLocalFavoriteEntry appends
    // the field.
    return QStringLiteral("name=") + Path + SepKeyValue + QStringLiteral("netmode=false");
}

QString BuildNetFavorite(const TNetFavorite &Fav)
{
    return QStringList({QStringLiteral("name=") + Fav.Name, QStringLiteral("server=") + Fav.Server,
                        QStringLiteral("needpassw=") + FavTruthText(Fav.NeedPassw),
                        QStringLiteral("hidestartdlg=") + FavTruthText(Fav.HideStartDlg),
                        QStringLiteral("usepolling=") + FavTruthText(Fav.UsePolling), QStringLiteral("netmode=true"),
                        QStringLiteral("showinfav=") + FavTruthText(Fav.ShowInFav)})
        .join(SepKeyValue);
}

TNetFavorite ParseNetFavorite(const QString &Entry)
{
    // Does not look at "netmode"; FavIsNet answers that. Missing fields become empty text or
    // false.
    TNetFavorite f;
    f.Name = FavValue(Entry, QStringLiteral("name"));
    f.Server = FavValue(Entry, QStringLiteral("server"));
    f.NeedPassw = FavTruth(Entry, QStringLiteral("needpassw"));
    f.HideStartDlg = FavTruth(Entry, QStringLiteral("hidestartdlg"));
    f.UsePolling = FavTruth(Entry, QStringLiteral("usepolling"));
    f.ShowInFav = FavShowInBar(Entry);
    return f;
}

bool FavTextAllowed(const QString &Text)
{
    // Refuses U+0005, which would begin a new field, and line breaks, which would split the entry
    // in the file. Empty text passes.
    for (const QChar c : Text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    return true;
}

void EditLocalFavoriteEntry(QString &Entry, const QString &Path, bool ShowInBar)
{
    // Fields other than these two, "netmode" among them, keep their value and place.
    SetFavValue(Entry, QStringLiteral("name"), Path);
    SetFavValue(Entry, QStringLiteral("showinfav"), FavTruthText(ShowInBar));
}

bool ReadFavoritesFile(const QString &FileName, QStringList &Entries, QString &Error)
{
    // Emptied before reading, so a failed read leaves no old entries behind.
    Entries.clear();
    // A list of the settings folder: read without blocking, only from a regular file.
    QByteArray bytes;
    // by name (helper): reads the list of favourites its caller names (no link, non-blocking, size-limited)
    if (const int error = ReadSideFile(FileName, SideFileMaxBytes, bytes)) {
        Error = QStringLiteral("Die Datei ") + FileName + QStringLiteral(" konnte nicht gelesen werden: ") + OsErrorText(error);
        return false;
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    for (QString line : text.split(QLatin1Char('\n'))) {
        // A carriage return left in place would become part of the last value; "netmode=true" at
        // the end of a line would then fail the exact comparison in FavIsNet.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Also drops the empty piece that split yields after the final line feed. A "name" field
        // with an empty value is enough to keep the line.
        if (FavHasKey(line, QStringLiteral("name")))
            Entries << line;
    }
    return true;
}

bool WriteFavoritesFile(const QString &FileName, const QStringList &Entries, QString &Error)
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString &e : Entries)
        bytes += e.toUtf8() + '\n';
    // by name (helper): writes the list of favourites its caller names (ProgramOwn: no link, no other user's file)
    TSafeFile f(FileName, TSafeTarget::ProgramOwn);
    // The order matters: commit is reached only once every byte has been written, so a short write
    // never replaces the old list.
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit())
        return true;
    Error = QStringLiteral("Die Favoritenliste konnte nicht gespeichert werden:\n\n") + FileName + QStringLiteral("\n\n") +
            f.ErrorText();
    return false;
}

bool SaveFavoritesList(QString &Error)
{
    // After a failed read the list in memory need not hold what the file holds, and saving it
    // would lose those entries. The check sits here, not in WriteFavoritesFile, so saves of
    // FavoritesList have to come through this function.
    if (SettingsLists.FavoritesFileUnreadable) {
        Error = QStringLiteral("Die Datei ") + FavoritesFileName() +
                QStringLiteral(" konnte beim Programmstart nicht gelesen werden und wird daher nicht überschrieben.");
        return false;
    }
    // by name (private): the favourites list in the settings folder
    return WriteFavoritesFile(FavoritesFileName(), SettingsLists.FavoritesList.ToStringList(), Error);
}
