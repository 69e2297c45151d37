#pragma once
// The favourite address files without windows: the entries of FavoritesList and the file
// "FavFiles.dat" in the configuration folder.
//
// An entry is one line of key=value fields joined by U+0005: "name" (the path of a local file or
// the server's name of a network file), "netmode" ("true" for a network file), "server",
// "needpassw", "hidestartdlg", "usepolling" and "showinfav" (truth values written "-1" / "0").
// Keys match whole fields, so a value that contains "netmode=true" never makes an entry a
// network entry.
#include <QString>
#include <QStringList>

class TStringList;

// The value of Key in Entry; empty when the entry has no such field.
QString FavValue(const QString &Entry, const QString &Key);
bool FavHasKey(const QString &Entry, const QString &Key);
// Replaces the value of Key in place, or appends the field when the entry has none.
void SetFavValue(QString &Entry, const QString &Key, const QString &Value);

bool FavIsNet(const QString &Entry);
// "showinfav" read as an integer, missing or not a number = 0.
bool FavShowInBar(const QString &Entry);
// A truth value ("-1", "0", "true", "false", any other integer); missing or unreadable = false.
bool FavTruth(const QString &Entry, const QString &Key);
QString FavTruthText(bool Value);

// The file-name part of "name" (after the last "/").
QString FavFileNamePart(const QString &Entry);
// The folder part of "name".
QString FavFolderPart(const QString &Entry);

QString NewLocalFavorite(const QString &Path);

struct TNetFavorite {
    QString Name;
    QString Server;
    bool NeedPassw = false; // true: no password prompt is needed
    bool HideStartDlg = false;
    bool UsePolling = false;
    bool ShowInFav = false;
};
// The entry in the order "name", "server", "needpassw", "hidestartdlg", "usepolling", "netmode",
// "showinfav".
QString BuildNetFavorite(const TNetFavorite &Fav);
TNetFavorite ParseNetFavorite(const QString &Entry);

// A path or server name with control characters would break the line (or the file): refused.
bool FavTextAllowed(const QString &Text);

// Changes the local entry to Path and ShowInBar ("name" replaced in place, "showinfav" set or
// appended).
void EditLocalFavoriteEntry(QString &Entry, const QString &Path, bool ShowInBar);

// ---------------------------------------------------------------- the file
// Reads the file: UTF-8 with or without byte-order mark; lines without a "name" field are left
// out. False with a German message when the file cannot be read.
bool ReadFavoritesFile(const QString &FileName, QStringList &Entries, QString &Error);
// Writes the file through a work file (UTF-8 with byte-order mark, one entry per line). False
// with a German message when it cannot be written; the old file is then unchanged.
bool WriteFavoritesFile(const QString &FileName, const QStringList &Entries, QString &Error);

// SettingsLists.FavoritesFileUnreadable (adr_dataunit.h) is set when the start could not read
// "FavFiles.dat"; the file is then never written over.
// Saves FavoritesList to "FavFiles.dat" in ConfigDir. False with the message in Error.
bool SaveFavoritesList(QString &Error);
