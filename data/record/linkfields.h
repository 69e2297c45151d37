#pragma once
// The two link fields of an address: PicturePath (picture paths) and DocFiles (document entries
// "path U+0003 date"). Items are separated by U+0002; a separator after the last item adds no item.
// Pure functions on the field texts, shared by the detail pages, the link repair, the relink
// dialog and the automatic assignment.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

inline constexpr QChar LinkItemSep{0x0002};
inline constexpr QChar LinkDateSep{0x0003};

// The items of a link field (an empty field has none; a trailing separator adds none).
QStringList SplitLinkItems(const QString &Field);
// The items joined by the separator, without a trailing one.
QString JoinLinkItems(const QStringList &Items);
// The path part of an item: the text before the first U+0003, or the whole item.
QString LinkItemPath(const QString &Item);
// The date part of a document entry (empty when it has none).
QString LinkItemDate(const QString &Item);
// A document entry for Path linked at Date ("dd.mm.yyyy").
QString MakeDocItem(const QString &Path, const QDate &Date);

// True when the path cannot be linked as it stands: empty, relative, or holding a control
// character (U+0002 and U+0003 would split the field).
bool IsBadLinkPath(const QString &Path);
// The folder of a path with a trailing "/" (empty for an empty path).
QString LinkFolderOf(const QString &Path);
// The file name of a path (the text after the last "/" or "\").
QString LinkFileNameOf(const QString &Path);

// Adds Item to a case-insensitively sorted list unless an item equal ignoring case is there.
// True when it was added.
bool AddSortedDocItem(QStringList &List, const QString &Item);
// Removes the first entry whose path part equals Path exactly. True when one was removed.
bool RemoveDocByPath(QString &Field, const QString &Path);
// Gives the first entry whose path part equals OldPath the path NewPath; its date and position
// stay. True when one was changed.
bool RenameDocByPath(QString &Field, const QString &OldPath, const QString &NewPath);
// True when one entry's path equals Path ignoring case (whole paths, never a part of one).
bool FieldHasLinkPath(const QString &Field, const QString &Path);

// Picture items by number (1-based). Out-of-range numbers change nothing and give False.
bool RemoveLinkItem(QString &Field, int Number);
bool ReplaceLinkItem(QString &Field, int Number, const QString &Item);
// Appends a picture path (a separator unless the field is empty or ends with one).
void AppendLinkItem(QString &Field, const QString &Item);

// The date of a document entry's date part ("dd.mm.yyyy", or with a time when longer than 10
// characters); invalid when the part is empty or no date.
QDateTime LinkItemDateTime(const QString &DatePart);
// The items in date order, oldest first; equal dates keep their order, items without a valid
// date count as the oldest.
QStringList DocItemsByDate(const QStringList &Items);

// Drops every entry that equals an earlier one ignoring case. True when something was dropped;
// the field is then written without a trailing separator.
bool RemoveDuplicateDocEntries(QString &Field);

// One relinked item: its old and new path.
struct TRelinkedPath {
    QString OldPath;
    QString NewPath;
};
// Re-points every item whose path lies in the folder Source to the folder Target (both taken
// with a trailing "/", compared exactly as Linux paths are); date parts and the field's form stay.
// Returns the changed paths; Field holds the new text.
QList<TRelinkedPath> RelinkField(QString &Field, const QString &Source, const QString &Target);
