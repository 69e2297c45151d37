#pragma once
// The project's one string-list class, with the self-freeing lists and the integer holder.
//
// TStringList is used wherever a Part says "string list" (TStringList / TStrings): plain or sorted,
// the duplicates rule, an object slot per item, name=value access, Text / CommaText, and files.
//
// Comparison (CompareStrings), as the program's callers expect of a string list:
//   UseLocale true (default):  locale-aware (German collation, QCollator/ICU); CaseSensitive false
//                              (default) ignores letter case, umlauts and accented letters sort with
//                              their base letters; CaseSensitive true also orders by case.
//   UseLocale false (ordinal): CaseSensitive true compares UTF-16 code units; false compares them
//                              after upper-casing A-Z only.
// IndexOf, IndexOfName, Values and Find all use CompareStrings, so by default they ignore case.
//
// Sorted lists: Add/AddObject insert at the place Find gives (with dupAccept before equal items);
// dupIgnore makes Add of an existing string return its index and change nothing; dupError raises
// EStringListError. Insert/Move/SetString on a sorted list raise EStringListError (Exchange and
// CustomSort are allowed: the caller then answers for the order).
// Filling a large list: fill it unsorted, then SetSorted(true) or Sort(): one O(n log n) sort with
// precomputed collation keys. (Add on a sorted list is a binary search plus an insertion.)
//
// Objects: the object slot holds a TObject*; the list does not own them unless OwnsObjects is set
// (then Delete/Clear/destruction free them; SetObject never frees the old object). FreeListObjects frees them explicitly.
//
// Files: SaveToFile without an encoding writes UTF-8 with a
// byte-order mark, every line (the last one too) ended by LineBreak (default LF). LoadFromFile without
// an encoding reads UTF-8 unless a byte-order mark names another (UTF-16 LE/BE); with an encoding,
// a byte-order mark of that encoding is skipped. Loading splits at CR LF, LF or CR.
// A file that cannot be opened raises EOSError (errno, German context "Datei öffnen: <name>").
#include "qlm_error.h"
#include "tw_codepage.h"
#include "tw_safefile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QIODevice;

// The base of everything that sits in the object slot of a string-list item.
class TObject {
public:
    virtual ~TObject() = default;
};

// One integer in the object slot of a string-list item.
class TIObject : public TObject {
public:
    explicit TIObject(qint32 Index) : I(Index) {}
    static TIObject *create(qint32 Index) { return new TIObject(Index); }
    qint32 I;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class EStringListError : public Exception {
public:
    using Exception::Exception;
};

class TStringList;
using TStrings = TStringList;

class TStringList {
public:
    // Compare function of CustomSort: < 0, 0, > 0 for the items at Index1 and Index2.
    using TStringListSortCompare = std::function<int(const TStringList &List, int Index1, int Index2)>;

    TStringList();
    explicit TStringList(bool Sorted, TDuplicates Duplicates = dupIgnore);
    TStringList(const TStringList &) = delete;
    TStringList &operator=(const TStringList &) = delete;
    virtual ~TStringList();

    // --- items ---
    int Count() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.isEmpty(); }
    const QString &operator[](int Index) const { return Strings(Index); }
    const QString &Strings(int Index) const;
    void SetString(int Index, const QString &S); // raises on a sorted list
    TObject *Objects(int Index) const;
    void SetObject(int Index, TObject *Object);

    int Add(const QString &S);
    int AddObject(const QString &S, TObject *Object);
    void Append(const QString &S) { Add(S); }
    void AddStrings(const TStringList &Other); // strings and object pointers
    void AddStrings(const QStringList &Other);
    void Insert(int Index, const QString &S);
    void InsertObject(int Index, const QString &S, TObject *Object);
    void Delete(int Index);
    void Clear();
    void Exchange(int Index1, int Index2);
    void Move(int CurIndex, int NewIndex);

    int IndexOf(const QString &S) const; // CompareStrings; binary search when sorted
    int IndexOfName(const QString &Name) const;
    int IndexOfObject(const TObject *Object) const;
    // Binary search (meaningful on sorted lists, as in the standard list): true when found; Index
    // receives the first match or, when absent, the position where S would be inserted.
    virtual bool Find(const QString &S, int &Index) const;

    // Copies strings, objects (not their ownership) and the settings Sorted, Duplicates,
    // CaseSensitive, UseLocale, NameValueSeparator, LineBreak, TrailingLineBreak, Delimiter,
    // QuoteChar, StrictDelimiter.
    void Assign(const TStringList &Source);
    void Assign(const QStringList &Source); // strings only; the list is cleared first
    QStringList ToStringList() const;
    bool Equals(const TStringList &Other) const; // same count and the same strings (exact)

    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate() { if (m_updateCount > 0) --m_updateCount; }
    int UpdateCount() const { return m_updateCount; }

    // --- sorting ---
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool Value); // switching on sorts once
    TDuplicates Duplicates() const { return m_duplicates; }
    void SetDuplicates(TDuplicates Value) { m_duplicates = Value; }
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool Value); // a sorted list is sorted again
    bool UseLocale() const { return m_useLocale; }
    void SetUseLocale(bool Value); // a sorted list is sorted again
    bool OwnsObjects() const { return m_ownsObjects; }
    void SetOwnsObjects(bool Value) { m_ownsObjects = Value; }

    void Sort(); // by CompareStrings (stable); does not remove duplicates
    void CustomSort(const TStringListSortCompare &Compare); // stable
    virtual int CompareStrings(const QString &S1, const QString &S2) const;

    // --- name=value ---
    QChar NameValueSeparator() const { return m_nameValueSeparator; }
    void SetNameValueSeparator(QChar C) { m_nameValueSeparator = C; }
    QString Names(int Index) const;          // text before the first separator; empty without one
    QString ValueFromIndex(int Index) const; // text after the first separator; empty without one
    void SetValueFromIndex(int Index, const QString &Value);
    QString Values(const QString &Name) const; // value of the first item named Name (CompareStrings)
    // Sets the value of the item named Name, or adds Name=Value; an empty Value deletes the item
    // (as the standard list does).
    void SetValue(const QString &Name, const QString &Value);

    // --- text forms ---
    QString LineBreak() const { return m_lineBreak; }
    void SetLineBreak(const QString &S) { m_lineBreak = S; }
    bool TrailingLineBreak() const { return m_trailingLineBreak; }
    void SetTrailingLineBreak(bool Value) { m_trailingLineBreak = Value; }
    // Every item followed by LineBreak (the last one too unless TrailingLineBreak is false).
    QString Text() const;
    // Clears, then adds the lines of S split at CR LF, LF or CR; a final line break adds no empty item.
    void SetText(const QString &S);

    QChar Delimiter() const { return m_delimiter; }
    void SetDelimiter(QChar C) { m_delimiter = C; }
    QChar QuoteChar() const { return m_quoteChar; }
    void SetQuoteChar(QChar C) { m_quoteChar = C; }
    bool StrictDelimiter() const { return m_strictDelimiter; }
    void SetStrictDelimiter(bool Value) { m_strictDelimiter = Value; }
    // The standard list's delimited form: items joined by Delimiter; an item that holds the quote
    // char, the delimiter or (without StrictDelimiter) a character <= blank is quoted with QuoteChar,
    // inner quote chars doubled; a list of one empty item gives two quote chars. Reading skips
    // blanks around items (without StrictDelimiter) and undoes the quoting.
    QString DelimitedText() const;
    void SetDelimitedText(const QString &S);
    // DelimitedText with "," and '"' (and without StrictDelimiter).
    QString CommaText() const;
    void SetCommaText(const QString &S);

    // --- files and streams ---
    void LoadFromFile(const QString &FileName);
    void LoadFromFile(const QString &FileName, const TTextEncoding &Encoding);
    void SaveToFile(const QString &FileName) const; // UTF-8 with BOM
    void SaveToFile(const QString &FileName, const TTextEncoding &Encoding) const;
    // A list the program keeps for itself (an index, a note, a list in its folders): written only in
    // its own place, never through a link or over another user's file (EOSError with
    // NotOwnFileError), UTF-8 with BOM.
    void SaveToOwnFile(const QString &FileName) const;
    // Reads such a list without blocking and only from a regular file of a sane size
    // (ReadSideFile): 0 when read, else the error (ENOENT: none there) and the list stays empty.
    int LoadFromSideFile(const QString &FileName);
    void LoadFromStream(QIODevice &Stream);
    void LoadFromStream(QIODevice &Stream, const TTextEncoding &Encoding);
    void SaveToStream(QIODevice &Stream) const;
    void SaveToStream(QIODevice &Stream, const TTextEncoding &Encoding) const;
    // Bytes as LoadFromStream would read them / as SaveToStream writes them.
    void LoadFromBytes(const QByteArray &Bytes);
    void LoadFromBytes(const QByteArray &Bytes, const TTextEncoding &Encoding);
    QByteArray SaveToBytes() const;
    QByteArray SaveToBytes(const TTextEncoding &Encoding) const;
    // The encoding of the last load (UTF-8 unless a byte-order mark named another).
    TTextEncoding Encoding() const { return m_encoding; }
    // Whether saving writes the encoding's byte-order mark (default true).
    bool WriteBOM() const { return m_writeBOM; }
    void SetWriteBOM(bool Value) { m_writeBOM = Value; }

private:
    void saveThrough(const QString &FileName, const TTextEncoding &Encoding, TSafeTarget Kind) const;
    struct Item {
        QString s;
        TObject *o = nullptr;
    };
    void insertItem(int Index, const QString &S, TObject *Object);
    void checkIndex(int Index) const;
    void sortBy(const std::function<bool(int, int)> &less);
    void sortCollated();
    void freeObject(TObject *Object) const;

    QList<Item> m_items;
    bool m_sorted = false;
    TDuplicates m_duplicates = dupIgnore;
    bool m_caseSensitive = false;
    bool m_useLocale = true;
    bool m_ownsObjects = false;
    QChar m_nameValueSeparator = QLatin1Char('=');
    QString m_lineBreak = QStringLiteral("\n");
    bool m_trailingLineBreak = true;
    QChar m_delimiter = QLatin1Char(',');
    QChar m_quoteChar = QLatin1Char('"');
    bool m_strictDelimiter = false;
    TTextEncoding m_encoding = TTextEncoding::UTF8();
    bool m_writeBOM = true;
    int m_updateCount = 0;
};

// Self-freeing string lists. The list is created with the variable and freed with it;
// they are not copied or assigned. Use: TMRStringList l; l.List->Add("x");  (or l->Add("x")).
struct TMRStringList {
    TMRStringList() : List(new TStringList()) {}
    ~TMRStringList() { delete List; }
    TMRStringList(const TMRStringList &) = delete;
    TMRStringList &operator=(const TMRStringList &) = delete;
    TStringList *operator->() const { return List; }
    TStringList &operator*() const { return *List; }
    TStringList *List;
};

// Sorted, duplicates accepted.
struct TMRSortedStringList {
    TMRSortedStringList() : List(new TStringList(true, dupAccept)) {}
    ~TMRSortedStringList() { delete List; }
    TMRSortedStringList(const TMRSortedStringList &) = delete;
    TMRSortedStringList &operator=(const TMRSortedStringList &) = delete;
    TStringList *operator->() const { return List; }
    TStringList &operator*() const { return *List; }
    TStringList *List;
};

// Sorted, duplicates ignored (adding an existing string does nothing).
struct TMRStrictSortedStringList {
    TMRStrictSortedStringList() : List(new TStringList(true, dupIgnore)) {}
    ~TMRStrictSortedStringList() { delete List; }
    TMRStrictSortedStringList(const TMRStrictSortedStringList &) = delete;
    TMRStrictSortedStringList &operator=(const TMRStrictSortedStringList &) = delete;
    TStringList *operator->() const { return List; }
    TStringList &operator*() const { return *List; }
    TStringList *List;
};

// Frees the object of every item. The items stay; their object slots are set to
// nullptr (never left dangling), so the caller clears or frees the list next.
void FreeListObjects(TStrings &List);
inline void FreeListObjects(TStrings *List) { if (List) FreeListObjects(*List); }
