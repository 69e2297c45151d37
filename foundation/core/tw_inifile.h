#pragma once
// Reader and writer of the program's INI-format files (the settings file "Quillmap.cfg" and the
// other INI files the program keeps).
//
// One object stands for one open of a file: the constructor reads the whole file, reads and
// writes work on the copy in memory, and UpdateFile() (or the destructor, when something was
// changed) writes the file back through a temporary file and an atomic rename, so a crash in the
// middle of a write leaves the previous file intact.
//
// Format: "[Section]" lines and "key=value" lines. Section and key names match without regard to
// letter case; a key is everything before the first "=" of its line (surrounding blanks ignored),
// a value everything after it, stored raw (no quoting, no trimming). The file is read as UTF-8 with
// or without byte-order mark (a file that is not valid UTF-8 is read as Latin-1) and written as
// UTF-8 without mark. The order of sections, keys, comments and blank lines is kept as it is.
//
// Names or values that the line format cannot hold as they are (a key with "=" or a line break, a
// section with a line break, a value with a line break, names with surrounding blanks, ...) are
// written in an escaped form and read back unchanged; everything else stays plain text.
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TIniFile {
public:
    explicit TIniFile(const QString &fileName);
    ~TIniFile(); // writes pending changes; errors there are only logged, call UpdateFile() to see them
    TIniFile(const TIniFile &) = delete;
    TIniFile &operator=(const TIniFile &) = delete;

    const QString &FileName() const { return m_fileName; }

    QString ReadString(const QString &section, const QString &ident, const QString &defaultValue) const;
    void WriteString(const QString &section, const QString &ident, const QString &value);
    // Decimal text ("0x"/"$" hexadecimal also read); anything else gives the default.
    int ReadInteger(const QString &section, const QString &ident, int defaultValue) const;
    void WriteInteger(const QString &section, const QString &ident, int value);
    qint64 ReadInt64(const QString &section, const QString &ident, qint64 defaultValue) const;
    void WriteInt64(const QString &section, const QString &ident, qint64 value);
    // Written as "1"/"0"; read as a number, non-zero is true; not a number gives the default.
    bool ReadBool(const QString &section, const QString &ident, bool defaultValue) const;
    void WriteBool(const QString &section, const QString &ident, bool value);
    double ReadFloat(const QString &section, const QString &ident, double defaultValue) const;
    void WriteFloat(const QString &section, const QString &ident, double value);

    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &ident) const;
    // The key names of a section, in file order (the list is cleared first).
    void ReadSection(const QString &section, QStringList &keys) const;
    QStringList ReadSection(const QString &section) const;
    // All section names, in file order (the list is cleared first).
    void ReadSections(QStringList &sections) const;
    QStringList ReadSections() const;
    // "key=value" items of a section, in file order (the list is cleared first).
    void ReadSectionValues(const QString &section, QStringList &values) const;
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &ident);

    bool Modified() const { return m_modified; }
    // Writes the file when something was changed (atomically); raises EOSError on failure.
    void UpdateFile();
    // Throws away the changes in memory and reads the file again.
    void Reload();

    // The line format's escaping, exposed for tests.
    static QString EncodeName(const QString &name);
    static QString DecodeName(const QString &raw);
    static QString EncodeValue(const QString &value);
    static QString DecodeValue(const QString &raw);

private:
    struct Line {
        enum Kind { Raw, Entry } kind = Raw;
        QString text;  // Raw: the line as read
        QString key;   // Entry: decoded key
        QString value; // Entry: decoded value
    };
    struct Section {
        QString name;    // decoded; empty name and !hasHeader: lines before the first section
        bool hasHeader = true;
        QString headerText; // the header line as read; empty for sections made here
        std::vector<Line> lines;
    };

    void Load();
    Section *FindSection(const QString &name);
    const Section *FindSection(const QString &name) const;
    static Line *FindEntry(Section &s, const QString &key);
    static const Line *FindEntry(const Section &s, const QString &key);
    QByteArray Serialize() const;

    QString m_fileName;
    std::vector<Section> m_sections;
    bool m_modified = false;
};

// Older code calls the in-memory kind by its own name; both are the same here.
using TMemIniFile = TIniFile;
