#pragma once
// What the automatic document assignment needs of the files: finding the candidate documents of
// a folder, reading their text, and testing whether a text names an address.
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

struct TAdresse;

// Documents larger than this are never examined.
inline constexpr qint64 AutoLinkMaxFileSize = 999999;
// The most bytes read from the text member of a ".docx" or ".odt" package, counted while reading.
inline constexpr qint64 AutoLinkMaxMemberSize = 50LL * 1024 * 1024;

// The files matching Mask (for example "*.odt") in Folder, and with SubDirs in its sub-folders
// (folders whose name starts with "." and symbolic links to folders are left out), of at most
// AutoLinkMaxFileSize bytes and changed at or after Since (every date when Since is invalid).
// Sorted, without duplicates. Tick runs after every entry.
QStringList FindAllTestFiles(const QString &Folder, const QString &Mask, bool SubDirs, const QDateTime &Since,
                             const std::function<void()> &Tick = {});

// The text of a document: for ".docx" and ".odt" the XML of "word/document.xml" or "content.xml"
// (the first of them in the package), for other files their bytes as UTF-8 when valid, else as
// Windows-1252. Characters with code 0 become blanks. False when the file cannot be read, is no
// package, lacks the member or exceeds a size limit.
bool LoadFileText(const QString &Path, QString &Text);

// Every character followed by one blank: how the text of old binary word-processor files reads.
QString SpacedText(const QString &S);

// A document's text prepared for many searches: a set of its 4-character pieces rules out most
// addresses before the exact search, with the same results as the exact search alone.
class TLinkText {
public:
    explicit TLinkText(const QString &Text);
    // Case-sensitive; an empty needle is never found.
    bool Contains(const QString &Needle) const;
    const QString &Text() const { return m_text; }

private:
    QString m_text;
    QSet<quint64> m_grams;
};

// True when the text names the address: its name ("Titel Vorname Name"), "PLZ Ort" and street
// each occur, unchanged or spaced.
bool AddressNamedInText(const TAdresse &A, const TLinkText &Text);
