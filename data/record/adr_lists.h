#pragma once
// The address list (every record of the open file, in file order) and the shown list (the sort
// keys of the shown addresses, each pointing back into the address list), the sort key of an
// address, and the small functions that the view, filter and file code share.
//
// Both lists are touched on the main thread only.
#include "adr_record.h"
#include "options.h"

#include <QCollatorSortKey>
#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QThreadPool;

// ---------------------------------------------------------------- the address list
// The records of the open file in file order, deleted records included. The list owns its records:
// Clear() and the destructor free them. An index into this list is how every other structure
// refers to an address. An index outside the list raises EStringListError.
//
// Look-ups by ID go through an ID -> index map and take constant time. The map follows Add();
// a record whose ID is changed after it was added is found again once the map notices that it is
// out of date: a miss or mismatch rebuilds it only when an ID or deletion step was written since
// it was built (TRecordWrites). The number of live records is kept the same way.
class TAdrList {
public:
    TAdrList() = default;
    ~TAdrList();
    TAdrList(const TAdrList &) = delete;
    TAdrList &operator=(const TAdrList &) = delete;

    int Count() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    TAdresse *Items(int Index) const;
    TAdresse *operator[](int Index) const { return Items(Index); }
    TAdresse *First() const { return Items(0); }
    TAdresse *Last() const { return Items(Count() - 1); }

    // Appends the record and takes ownership of it; returns its index.
    int Add(TAdresse *Adr);
    // Frees every record and empties the list.
    void Clear();
    // Empties the list without freeing: the records belong to the caller now.
    std::vector<TAdresse *> TakeAll();
    // Reserves room for Capacity records.
    void SetCapacity(int Capacity);
    int Capacity() const { return int(m_items.capacity()); }
    // The index of the record, -1 when it is not in the list.
    int IndexOf(const TAdresse *Adr) const;

    // The index of the first record with that ID (deleted ones included), -1 when there is none.
    int IndexOfID(int ID) const;
    // The indexes of all records with that ID, in list order.
    QList<int> IndicesOfID(int ID) const;
    // The index of the first live record (Deleted = 0) with that ID, -1 when there is none.
    int IndexOfLiveID(int ID) const;
    // The number of live records (Deleted = 0); counted again only after a record was added or
    // an ID or deletion step was written.
    int LiveCount() const;

    std::vector<TAdresse *>::const_iterator begin() const { return m_items.begin(); }
    std::vector<TAdresse *>::const_iterator end() const { return m_items.end(); }

private:
    void rebuildIdMap() const;
    void forgetItems();

    std::vector<TAdresse *> m_items;
    mutable QHash<int, int> m_idIndex; // ID -> first index
    mutable bool m_idMapValid = true;
    mutable bool m_duplicateIds = false;
    mutable quint64 m_idEpoch = 0;     // TRecordWrites epoch of the map's build
    mutable int m_liveCount = 0;
    mutable bool m_liveValid = true;
    mutable quint64 m_liveEpoch = 0;   // TRecordWrites epoch of the live count
};


// ---------------------------------------------------------------- the shown list
// The shown addresses: one sort key per entry, the entry's object the address's index in AdrList.
// While sorted, entries are kept in ascending key order by the program's one collation (German,
// letter case ignored); a key equal to keys already present goes before them, so among equal keys
// the one entered later comes first. Fill a large list unsorted and switch sorting on once: one
// sort with precomputed collation keys, with the same order as entering the keys one by one.
class TMyStrList {
public:
    TMyStrList();
    TMyStrList(const TMyStrList &) = delete;
    TMyStrList &operator=(const TMyStrList &) = delete;

    // The entry of the current address; -1 for none. Maintained by the view commands.
    int ItemIndex = -1;

    int Count() const { return int(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }
    const QString &Strings(int Index) const;
    const QString &operator[](int Index) const { return Strings(Index); }
    // The AdrList index of the entry.
    int Objects(int Index) const;

    // Adds a key with its AdrList index: at its sorted place while sorted, else at the end.
    // Returns the entry's position.
    int AddObject(const QString &S, int AdrIndex);
    int AddObject(QString &&S, int AdrIndex);
    // Inserts at a position; raises EStringListError on a sorted list.
    void InsertObject(int Index, const QString &S, int AdrIndex);
    void Delete(int Index);
    // Empties the list; ItemIndex stays as it is (the commands set it).
    void Clear();
    void SetCapacity(int Capacity);
    int Capacity() const { return int(m_items.capacity()); }

    bool Sorted() const { return m_sorted; }
    // Switching sorting on sorts the list once.
    void SetSorted(bool Value);
    void Sort();

    // The first entry whose key equals S (by the collation); -1 when there is none.
    int IndexOf(const QString &S) const;
    // The first entry that points at that AdrList index; -1 when there is none.
    int IndexOfObject(int AdrIndex) const;
    // Binary search on a sorted list: true when found; Index receives the first match or the
    // place where S would be inserted.
    bool Find(const QString &S, int &Index) const;

    // Counts the changes of the list's entries: work that ran on the list as it was (a search
    // shown in parts) can tell that it is out of date.
    quint64 Changes() const { return m_changes; }

    // Replaces the entries by one per AdrList index with its key, sorted: as Clear(), adding
    // every key unsorted and switching sorting on, only faster. Kept[j] (when given for every
    // key) tells that Keys[j] is the very text KeptKey() gave for its index, so its kept rank
    // counts without comparing the texts again.
    void AssignSorted(std::vector<QString> &&Keys, const QList<int> &AdrIndexes, const std::vector<char> &Kept = {});

    // The keys in list order (for tests and diagnostics).
    QStringList ToStringList() const;

    // The key last sorted for an AdrList index (nullptr when none is kept). A caller that builds
    // the same key again may pass this string back, so the kept order is reused without copying.
    const QString *KeptKey(int AdrIndex) const;
    // Chooses the kept keys by the kind of key the list is filled with next (the sort fields):
    // the keys of the kind used before it are kept too, so that going back to the previous sort
    // field sorts by kept ranks again. Only a matter of speed: a kept key counts only for the
    // very text it holds.
    void UseKeptKeysOf(const QString &Kind);
    const QString &KeptKeysKind() const { return m_kind; }
    // Frees the kept keys (the file was closed).
    void ForgetKeys();

private:
    struct Entry {
        QString s;
        int adrIndex = -1;
        mutable std::optional<QCollatorSortKey> key; // made when a sorted search needs it
    };
    // The rank of the key last sorted for one AdrList index. Ranks are dense over every kept
    // key: equal ranks for keys the collation counts as equal. A slot is valid only for the very
    // text it holds, so a changed address just gets a new rank, and typing in the search box
    // sorts the hits by integers instead of collating them again. No collation key is kept: a
    // few changed keys find their places by comparing texts, many are ranked anew with keys
    // made for that sort only.
    struct Slot {
        QString s;
        int rank = -1;
    };
    struct KeptKind {
        QString kind;
        std::vector<Slot> keptSlots; // by AdrList index
        std::vector<int> ranked; // slot indexes with a rank, in collation order
    };
    void checkIndex(int Index) const;
    const QCollatorSortKey &keyOf(const Entry &E) const;
    int lowerBound(const QCollatorSortKey &key) const;
    void releaseEntries();
    bool sortByKeptRanks(const std::vector<char> *Kept);
    void rankSlots(const std::vector<int> &Changed);
    void sortByOwnKeys();

    std::vector<Entry> m_items;
    // The room of the entries before the last sort, kept for the next one (a keystroke's rebuild
    // then writes into memory it already has instead of a new mapping the system must clear).
    std::vector<Entry> m_spare;
    bool m_sorted = true;
    quint64 m_changes = 0;
    std::vector<Slot> m_slots;   // by AdrList index
    std::vector<int> m_ranked;   // slot indexes with a rank, in collation order
    QString m_kind;              // the kind of key m_slots holds
    std::optional<KeptKind> m_previous; // the kind used before it
};

// ---------------------------------------------------------------- functions
// Between the parts of a sort key. A tab collates before every letter, digit, blank and
// punctuation mark, so a part that ends sorts before a longer one (DIN 5007: "Bäcker" before
// "Bäcker-Krüger", "Meier" before "Meier Alt"), and the next part only decides between equals.
inline constexpr QChar SortKeyPartSep{0x0009};
// The key under which the address is entered in ViewList: K + SortKeyPartSep + K2 + SortKeyPartSep
// + K3. K is the value of FieldId, except: "NAME" gives Name + SortKeyPartSep + Vorname;
// "GEBOREN" gives "yyyymmdd" from "dd.mm.yyyy" ("mmddyyyy" with OptBirthdaySortByMonth; a short
// date gives the parts it has); "DOCFILES"/"PICTUREPATH" give the number of linked files with at
// least two digits (empty without files). K2 and K3 are the values of SortKeyField2/3 as stored,
// empty while SortField2/3 is empty. Nothing is trimmed or case-converted.
QString GetAdrSortKey(const TAdresse *Adr, const QString &FieldId);
// The same key for many addresses: the fields are resolved once (the sort settings as they are
// when it is made).
class TAdrSortKeyMaker {
public:
    explicit TAdrSortKeyMaker(const QString &FieldId);
    QString Key(const TAdresse *Adr) const;
    // The same key written into Key (its room is reused).
    void KeyInto(const TAdresse *Adr, QString &Key) const;
    // Tells the sort settings the keys are made with apart from other ones.
    QString Kind() const;

private:
    QString fieldId;
    int first = NoAdrField;
    int second = NoAdrField;
    int third = NoAdrField;
};
// The ViewList index shown in row Row of the name list; the same formula maps back.
int SortedIndex(int Row);
// Whether the address belongs to the category: one of its "+"-joined names, trimmed, equals
// Category exactly; without "+" the whole untrimmed field must equal it.
bool AdrInCategory(const TAdresse *Adr, const QString &Category);
// A one-line name of the address made of the chosen parts.
QString AdrDisplayName(const TAdresse *Adr, TAdrpart Parts, const QString &Sep);
// The number of live addresses in AdrList.
int GetAdrCount();
// A number of addresses as a message says it: "1 Adresse", "0 Adressen", "2 Adressen".
QString AdrCountText(qsizetype Count);
// InFilter := false on every record of AdrList.
void ResetFilterHits();
// Whether any record (deleted ones included) has content in the table field "Tabelle1" ...
// "Tabelle3" (name compared without regard to case); false for any other name.
bool TableHasData(const QString &TableName);
// Fills FilterParts from a "|"-separated filter definition and replaces the date placeholders
// "<heute>", "<gestern>", "<wochenanfang>", "<wochenende>" by dates "dd.mm.yyyy".
void SplitFilterDefinition(const QString &Definition);
// The same with a given day as today.
void SplitFilterDefinition(const QString &Definition, const QDate &Today);
// Clears List and adds the filter definitions kept in the settings file (section "Filter").
void LoadFilterList(TStrings &List);
// True for a path that begins with two backslashes; local paths give false.
bool IsNetworkPath(const QString &Path);
// True when Text is a date "dd.mm.yyyy" (German format record); never shows anything.
bool IsValidDate(const QString &Text);
// The date of such a text; an invalid date when it is none.
QDate ProgramDateOf(const QString &Text);

// The threads that search the address list and key and sort the shown list, while the main
// thread waits for them. They are kept between calls (the program's global pool may be busy with
// other work): a keystroke or a header click does not pay for starting threads.
QThreadPool &ListWorkPool();
// How many threads, the calling one among them, share a run of ForListChunks (1 to 8; by default
// the machine's cores, at most 8). Tests set it to compare a run on one thread with a run on many;
// it may be changed only while no run is under way. Returns the count before.
int SetListThreadCount(int Count);
// Body(From, To) for the consecutive chunks of 0 .. Count, taken one after the other by the
// calling thread and by list threads; returns when no chunk is being worked on any more. A
// busy machine may start a list thread late: the caller then does that thread's share itself
// instead of waiting for it. KeepOn (asked by the caller before each of its chunks but the
// first) may end the run early. Returns the number of leading items done: every chunk below it is complete.
size_t ForListChunks(size_t Count, size_t Chunk, const std::function<void(size_t, size_t)> &Body,
                     const std::function<bool()> &KeepOn = {});

// Make(I) for 0 .. Count on the calling thread and the list threads, a round of Round items at
// a time. After each round, when no list thread works any more, AfterRound(From, To) runs on the
// calling thread: it may write the round's results out or tell the progress (which lets events
// run, so nothing may read the addresses meanwhile). Its false ends the run; false is returned.
bool ForListRounds(size_t Count, size_t Round, const std::function<void(size_t)> &Make,
                   const std::function<bool(size_t, size_t)> &AfterRound);

// Which addresses' keys were found equal to the kept ones (ViewList.KeptKey) by work done before
// the shown list is rebuilt, such as a search on the search threads: for those the rebuild takes
// the kept key without making it again. Kind is the kind of key (TAdrSortKeyMaker::Kind) that was
// checked; the check counts only while the shown list keeps that kind.
struct TKeptKeyCheck {
    QString Kind;
    std::vector<char> Equal; // by AdrList index
};

// Rebuilds ViewList from the given AdrList indexes: filled unsorted with the keys of SortKeyField1,
// then sorted once. ItemIndex is set to -1.
void BuildViewList(const QList<int> &AdrIndexes, const TKeptKeyCheck *Checked = nullptr);
// Rebuilds ViewList from every live address of AdrList for which Accept answers true (every live
// address when Accept is empty).
void BuildViewListOf(const std::function<bool(const TAdresse *)> &Accept = {});
