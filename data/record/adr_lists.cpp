#include "adr_lists.h"

#include "adr_session.h"
#include "tw_collate.h"
#include "tw_handover.h"
#include "tw_inifile.h"
#include "tw_settings.h"
#include "tw_sharedtext.h"
#include "tw_tools.h"
#include "tw_memory.h"
#include "tw_workererror.h"

#include <QDate>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <functional>
#include <iterator>
#include <numeric>




namespace {

[[noreturn]] void raiseIndex(int Index)
{
    throw EStringListError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(Index));
}

// Blanks and control characters (everything up to U+0020) removed from both ends.
QStringView trimControl(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 0x20)
        ++b;
    while (e > b && s[e - 1].unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

// The German short day names, Sunday first; fixed, never taken from the machine's locale.
const char16_t *const germanShortDayNames[7] = {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"};

QString germanShortDayName(const QDate &d)
{
    return QString::fromUtf16(germanShortDayNames[d.dayOfWeek() % 7]);
}

QString formatDate(const QDate &d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

// The program's date format: "dd.mm.yyyy", fixed.
const TFormatSettings &programDateFormat()
{
    return GermanFormatSettings();
}


// A task for the list threads. The pool hands it to its thread under a lock of Qt's own, which
// ThreadSanitizer does not see, Qt not being built with it: the task marks the hand-over itself,
// when it is made and first thing on its thread, so that what the starting thread did before
// counts as done before the task runs.
class TListTask final : public QRunnable {
public:
    explicit TListTask(std::function<void()> Work) : m_work(std::move(Work)) { MarkHandOver(this); }
    void run() override
    {
        MarkTakeOver(this);
        m_work();
    }

private:
    std::function<void()> m_work;
};

void startListTask(QThreadPool &Pool, std::function<void()> Work)
{
    Pool.start(new TListTask(std::move(Work)));
}

// Starts every thread of Pool at once, while the heaps grow in large steps. A thread's heap is
// made when the thread first allocates; one made with the small step grows afterwards a few pages
// at a time, each step a call to the system during which the other threads' allocations wait
// (reading 100,000 addresses took a fifth longer). The large step costs no memory: the room is
// only reserved until it is used.
void startAllThreads(QThreadPool &Pool)
{
    const TBulkAllocation bulk;
    const int n = Pool.maxThreadCount();
    // Shared with the tasks: a task the system gave no thread in time runs later, after this.
    const auto started = std::make_shared<QSemaphore>(), go = std::make_shared<QSemaphore>();
    for (int i = 0; i < n; ++i)
        startListTask(Pool, [started, go] {
            // Every thread holds on until all have started, so that each task has a thread of its own.
            started->release();
            go->acquire();
        });
    // A busy machine may give a thread late: the start does not wait for it more than a moment.
    started->tryAcquire(n, 2000);
    go->release(n);
}

} // namespace

QThreadPool &ListWorkPool()
{
    static QThreadPool pool;
    static const bool init = [] {
        pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 8));
        pool.setExpiryTimeout(-1);
        startAllThreads(pool);
        return true;
    }();
    (void)init;
    return pool;
}

int SetListThreadCount(int Count)
{
    QThreadPool &pool = ListWorkPool();
    const int before = pool.maxThreadCount();
    pool.setMaxThreadCount(std::clamp(Count, 1, 8));
    return before;
}

namespace {

// One run of ForListChunks, shared with the pool's tasks: a task that starts only after the run
// has ended finds it stopped and leaves without touching anything of the caller's.
struct TChunkRun {
    std::atomic<size_t> next{0};
    size_t count = 0;
    size_t chunk = 1;
    const std::function<void(size_t, size_t)> *body = nullptr;
    std::mutex lock;
    std::condition_variable idle;
    bool stopped = false;
    int active = 0;
    // An error of a list thread, raised again on the caller's thread.
    TWorkerError error;

    // Takes chunks until none is left or the run is stopped; the caller takes at least one,
    // so that every run gets on.
    void work(const std::function<bool()> *KeepOn)
    {
        for (bool first = true; first || !KeepOn || (*KeepOn)(); first = false) {
            const size_t from = next.fetch_add(chunk);
            if (from >= count)
                return;
            (*body)(from, std::min(count, from + chunk));
            if (!KeepOn) {
                // A helper stops with the caller.
                const std::lock_guard<std::mutex> l(lock);
                if (stopped)
                    return;
            }
        }
    }
};

} // namespace

bool ForListRounds(size_t Count, size_t Round, const std::function<void(size_t)> &Make,
                   const std::function<bool(size_t, size_t)> &AfterRound)
{
    Round = std::max<size_t>(Round, 1);
    for (size_t first = 0; first < Count; first += Round) {
        const size_t end = std::min(Count, first + Round);
        ForListChunks(end - first, 1, [&](size_t From, size_t To) {
            for (size_t i = From; i < To; ++i)
                Make(first + i);
        });
        if (!AfterRound(first, end))
            return false;
    }
    return true;
}

size_t ForListChunks(size_t Count, size_t Chunk, const std::function<void(size_t, size_t)> &Body,
                     const std::function<bool()> &KeepOn)
{
    if (Count == 0)
        return 0;
    auto run = std::make_shared<TChunkRun>();
    run->count = Count;
    run->chunk = std::max<size_t>(Chunk, 1);
    run->body = &Body;
    const size_t chunks = (Count + run->chunk - 1) / run->chunk;
    const size_t helpers = std::min(chunks, size_t(std::clamp(ListWorkPool().maxThreadCount(), 1, 8))) - 1;
    for (size_t t = 0; t < helpers; ++t)
        startListTask(ListWorkPool(), [run] {
            {
                const std::lock_guard<std::mutex> l(run->lock);
                if (run->stopped)
                    return;
                ++run->active;
            }
            run->error.Run([&] { run->work(nullptr); });
            // A failed run takes no further chunks: its caller raises the error.
            if (run->error.Failed())
                run->next.store(run->count);
            const std::lock_guard<std::mutex> l(run->lock);
            if (--run->active == 0)
                run->idle.notify_all();
        });
    // The helpers use Body and the caller's data: they are done with them before this returns,
    // an error of the caller's own share included.
    auto stop = [&] {
        std::unique_lock<std::mutex> l(run->lock);
        run->stopped = true;
        run->idle.wait(l, [&] { return run->active == 0; });
    };
    try {
        run->work(KeepOn ? &KeepOn : nullptr);
    } catch (...) {
        stop();
        throw;
    }
    stop();
    run->error.RaiseIfFailed();
    return std::min(run->next.load(), Count);
}

// ---------------------------------------------------------------- TAdrList

TAdrList::~TAdrList()
{
    Clear();
}

TAdresse *TAdrList::Items(int Index) const
{
    if (Index < 0 || Index >= Count())
        raiseIndex(Index);
    return m_items[size_t(Index)];
}

int TAdrList::Add(TAdresse *Adr)
{
    const TAdrDataChange change;
    const int index = Count();
    m_items.push_back(Adr);
    if (Adr && Adr->Deleted == 0)
        ++m_liveCount;
    // A list filled from empty (a file being read) makes its ID map once, when an ID is first
    // looked up, sized for every record at once; after that the map follows each new record.
    if (index == 0)
        m_idMapValid = false;
    if (m_idMapValid && Adr) {
        auto it = m_idIndex.constFind(Adr->ID);
        if (it == m_idIndex.constEnd())
            m_idIndex.insert(Adr->ID, index);
        else
            m_duplicateIds = true;
    }
    return index;
}

void TAdrList::Clear()
{
    const TAdrDataChange change;
    for (TAdresse *a : m_items)
        delete a;
    forgetItems();
}

std::vector<TAdresse *> TAdrList::TakeAll()
{
    const TAdrDataChange change;
    std::vector<TAdresse *> items = std::move(m_items);
    forgetItems();
    return items;
}

void TAdrList::forgetItems()
{
    m_items.clear();
    m_idIndex.clear();
    m_idMapValid = true;
    m_duplicateIds = false;
    m_idEpoch = TRecordWrites::BeginEpoch();
    m_liveCount = 0;
    m_liveValid = true;
    m_liveEpoch = m_idEpoch;
}

void TAdrList::SetCapacity(int Capacity)
{
    const TAdrDataChange change;
    if (Capacity > Count())
        m_items.reserve(size_t(Capacity));
}

int TAdrList::IndexOf(const TAdresse *Adr) const
{
    auto it = std::find(m_items.begin(), m_items.end(), Adr);
    return it == m_items.end() ? -1 : int(it - m_items.begin());
}

void TAdrList::rebuildIdMap() const
{
    m_idIndex.clear();
    m_idIndex.reserve(Count());
    m_duplicateIds = false;
    m_idEpoch = TRecordWrites::BeginEpoch();
    for (int i = 0; i < Count(); ++i) {
        const TAdresse *a = m_items[size_t(i)];
        if (!a)
            continue;
        if (m_idIndex.contains(a->ID))
            m_duplicateIds = true;
        else
            m_idIndex.insert(a->ID, i);
    }
    m_idMapValid = true;
}

int TAdrList::IndexOfID(int ID) const
{
    auto lookUp = [&]() -> int {
        auto it = m_idIndex.constFind(ID);
        if (it == m_idIndex.constEnd())
            return -1;
        const int i = it.value();
        if (i < Count() && m_items[size_t(i)] && m_items[size_t(i)]->ID == ID)
            return i;
        return -2; // the map is out of date
    };
    if (!m_idMapValid)
        rebuildIdMap();
    int i = lookUp();
    if (i >= 0)
        return i;
    // A miss may come from an ID changed after the record was added: look once more with a
    // fresh map, but only when some ID or deletion step was written since the map was made.
    if (i == -1 && !TRecordWrites::WrittenSince(m_idEpoch))
        return -1;
    rebuildIdMap();
    i = lookUp();
    return i >= 0 ? i : -1;
}

QList<int> TAdrList::IndicesOfID(int ID) const
{
    QList<int> result;
    const int first = IndexOfID(ID);
    if (first < 0)
        return result;
    result.append(first);
    if (m_duplicateIds) {
        for (int i = first + 1; i < Count(); ++i)
            if (m_items[size_t(i)] && m_items[size_t(i)]->ID == ID)
                result.append(i);
    }
    return result;
}

int TAdrList::IndexOfLiveID(int ID) const
{
    for (int i : IndicesOfID(ID))
        if (m_items[size_t(i)]->Deleted == 0)
            return i;
    return -1;
}

// ---------------------------------------------------------------- TMyStrList

TMyStrList::TMyStrList() = default;

void TMyStrList::checkIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        raiseIndex(Index);
}

const QString &TMyStrList::Strings(int Index) const
{
    checkIndex(Index);
    return m_items[size_t(Index)].s;
}

int TMyStrList::Objects(int Index) const
{
    checkIndex(Index);
    return m_items[size_t(Index)].adrIndex;
}

const QCollatorSortKey &TMyStrList::keyOf(const Entry &E) const
{
    if (!E.key)
        E.key = QLMSortKey(E.s);
    return *E.key;
}

int TMyStrList::lowerBound(const QCollatorSortKey &key) const
{
    // First entry whose key is not less than key: a new key goes before the equal ones.
    auto it = std::lower_bound(m_items.begin(), m_items.end(), key,
                               [this](const Entry &e, const QCollatorSortKey &k) { return keyOf(e).compare(k) < 0; });
    return int(it - m_items.begin());
}

int TMyStrList::AddObject(const QString &S, int AdrIndex)
{
    return AddObject(QString(S), AdrIndex);
}

int TMyStrList::AddObject(QString &&S, int AdrIndex)
{
    ++m_changes;
    if (!m_sorted) {
        // Taken over, not shared: a file's 100,000 keys are added one after the other.
        m_items.push_back(Entry{std::move(S), AdrIndex, std::nullopt});
        return Count() - 1;
    }
    QCollatorSortKey key = QLMSortKey(S);
    const int pos = lowerBound(key);
    m_items.insert(m_items.begin() + pos, Entry{std::move(S), AdrIndex, std::move(key)});
    return pos;
}

void TMyStrList::InsertObject(int Index, const QString &S, int AdrIndex)
{
    if (m_sorted)
        throw EStringListError(QStringLiteral("Operation für sortierte Liste nicht zulässig"));
    if (Index < 0 || Index > Count())
        raiseIndex(Index);
    ++m_changes;
    m_items.insert(m_items.begin() + Index, Entry{S, AdrIndex, std::nullopt});
}

void TMyStrList::Delete(int Index)
{
    checkIndex(Index);
    ++m_changes;
    m_items.erase(m_items.begin() + Index);
}

void TMyStrList::Clear()
{
    ++m_changes;
    releaseEntries();
}

void TMyStrList::SetCapacity(int Capacity)
{
    if (Capacity > Count())
        m_items.reserve(size_t(Capacity));
}

void TMyStrList::SetSorted(bool Value)
{
    if (Value == m_sorted)
        return;
    if (Value) {
        Sort();
        m_sorted = true;
    } else {
        m_sorted = false;
        for (Entry &e : m_items)
            e.key.reset();
    }
}

void TMyStrList::Sort()
{
    ++m_changes;
    if (!sortByKeptRanks(nullptr))
        sortByOwnKeys();
}

namespace {

size_t partsFor(size_t Count)
{
    return Count < 20000 ? 1 : size_t(std::clamp(ListWorkPool().maxThreadCount(), 1, 8));
}

// Part(t) for t = 0 .. Parts - 1 on the calling thread and the list threads; the caller waits
// for them, so its lists stay untouched meanwhile.
void runParts(size_t Parts, const std::function<void(size_t)> &Part)
{
    ForListChunks(Parts, 1, [&](size_t From, size_t To) {
        for (size_t t = From; t < To; ++t)
            Part(t);
    });
}

// Collation keys of many texts on several threads (the collator is kept per thread).
void makeKeysInParallel(size_t Count, const std::function<void(size_t)> &MakeKey)
{
    const size_t threads = partsFor(Count);
    runParts(threads, [&](size_t t) {
        for (size_t i = t * Count / threads, end = (t + 1) * Count / threads; i < end; ++i)
            MakeKey(i);
    });
}

// The collation keys of Count texts, made on several threads.
void makeCollationKeys(TCollationKeys &Keys, const std::function<QStringView(size_t)> &TextOf)
{
    const size_t n = Keys.Count();
    const size_t threads = partsFor(n);
    runParts(threads, [&](size_t t) {
        TCollationKeys::Maker maker(Keys);
        for (size_t i = t * n / threads, end = (t + 1) * n / threads; i < end; ++i)
            maker.Make(i, TextOf(i));
    });
}

// A key's place in a sort: its head beside it, so most comparisons read nothing else.
struct TKeyItem {
    uint64_t head;
    quint32 index;
};

std::vector<TKeyItem> keyItems(const TCollationKeys &Keys)
{
    std::vector<TKeyItem> items(Keys.Count());
    for (size_t i = 0; i < items.size(); ++i)
        items[i] = TKeyItem{Keys.Head(i), quint32(i)};
    return items;
}

// Sorts Order by Less with parts sorted on their own threads and then merged.
template <class T, class Less>
void sortInParallel(std::vector<T> &Order, Less less)
{
    const size_t n = Order.size();
    const size_t threads = partsFor(n);
    std::vector<size_t> bounds;
    for (size_t t = 0; t <= threads; ++t)
        bounds.push_back(t * n / threads);
    runParts(threads, [&](size_t t) { std::sort(Order.begin() + bounds[t], Order.begin() + bounds[t + 1], less); });
    while (bounds.size() > 2) {
        std::vector<size_t> merged;
        const size_t pairs = (bounds.size() - 1) / 2;
        runParts(pairs, [&](size_t k) {
            const size_t b = bounds[2 * k], m = bounds[2 * k + 1], e = bounds[2 * k + 2];
            std::inplace_merge(Order.begin() + b, Order.begin() + m, Order.begin() + e, less);
        });
        for (size_t k = 0; k < pairs; ++k)
            merged.push_back(bounds[2 * k]);
        if ((bounds.size() - 1) % 2 == 1)
            merged.push_back(bounds[bounds.size() - 2]);
        merged.push_back(bounds.back());
        bounds.swap(merged);
    }
}

// Sorts Items into the order of their keys; equal keys in the order TieLess gives them. Same[k]
// is set when the key at k equals the one before it. Sorting whole keys would compare names
// that begin alike (a surname shared by thousands) byte by byte in scattered memory, again and
// again. Instead the items are sorted by the eight key bytes held beside them, each group that
// shares those by the next eight, and so on: every step reads keys once and sorts numbers.
template <class TieLess>
void sortByCollationKeys(const TCollationKeys &Keys, std::vector<TKeyItem> &Items, TieLess tieLess,
                         std::vector<char> &Same)
{
    const size_t n = Items.size();
    Same.assign(n, 0);
    auto byHead = [](const TKeyItem &a, const TKeyItem &b) { return a.head < b.head; };
    // Fn(From, To) for each run of two or more items of [b, e) with the same head.
    auto eachGroup = [&Items](size_t b, size_t e, const auto &Fn) {
        for (size_t rb = b; rb < e;) {
            size_t re = rb + 1;
            while (re < e && Items[re].head == Items[rb].head)
                ++re;
            if (re - rb > 1)
                Fn(rb, re);
            rb = re;
        }
    };
    // The items of [b, e) agree in their first W words, none of which ends their keys.
    std::function<void(size_t, size_t, size_t)> refine;
    // A group whose W-th word (its head now) is alike: equal keys when that word ends them.
    auto settle = [&](size_t b, size_t e, size_t W) {
        if (TCollationKeys::EndsWithin(Items[b].head)) {
            std::sort(Items.begin() + ptrdiff_t(b), Items.begin() + ptrdiff_t(e), tieLess);
            std::fill(Same.begin() + ptrdiff_t(b) + 1, Same.begin() + ptrdiff_t(e), char(1));
        } else {
            refine(b, e, W + 1);
        }
    };
    refine = [&](size_t b, size_t e, size_t W) {
        const auto first = Items.begin() + ptrdiff_t(b), last = Items.begin() + ptrdiff_t(e);
        if (e - b <= 16 || W >= 32) {
            // A few items, or keys alike over a long stretch: whole comparisons from here on.
            const size_t offset = 8 * W;
            std::sort(first, last, [&](const TKeyItem &x, const TKeyItem &y) {
                const int c = Keys.CompareFrom(x.index, y.index, offset);
                return c != 0 ? c < 0 : tieLess(x, y);
            });
            for (size_t k = b + 1; k < e; ++k)
                Same[k] = Keys.CompareFrom(Items[k - 1].index, Items[k].index, offset) == 0;
            return;
        }
        for (size_t k = b; k < e; ++k)
            Items[k].head = Keys.Word(Items[k].index, W);
        std::sort(first, last, byHead);
        eachGroup(b, e, [&](size_t rb, size_t re) { settle(rb, re, W); });
    };
    // The first words on all threads; the groups that share one are then taken by the threads
    // one after another, largest first.
    sortInParallel(Items, byHead);
    std::vector<std::pair<size_t, size_t>> groups;
    eachGroup(0, n, [&](size_t rb, size_t re) { groups.emplace_back(rb, re); });
    std::sort(groups.begin(), groups.end(),
              [](const auto &a, const auto &b) { return a.second - a.first > b.second - b.first; });
    std::atomic<size_t> next = 0;
    runParts(std::min(partsFor(n), std::max<size_t>(groups.size(), 1)), [&](size_t) {
        for (size_t g = next++; g < groups.size(); g = next++)
            settle(groups[g].first, groups[g].second, 0);
    });
}

// Body(From, To) over parts of 0 .. Count on several threads, the caller's among them.
void forParts(size_t Count, const std::function<void(size_t, size_t)> &Body)
{
    const size_t threads = partsFor(Count);
    runParts(threads, [&](size_t t) { Body(t * Count / threads, (t + 1) * Count / threads); });
}

} // namespace

void TMyStrList::releaseEntries()
{
    // Each entry shares its text with the kept keys; letting go of a few hundred thousand of
    // them is worth the worker threads. The room stays for the next entries.
    forParts(m_items.size(), [&](size_t From, size_t To) {
        for (size_t i = From; i < To; ++i)
            m_items[i] = Entry{};
    });
    m_items.clear();
}

void TMyStrList::AssignSorted(std::vector<QString> &&Keys, const QList<int> &AdrIndexes, const std::vector<char> &Kept)
{
    const size_t n = Keys.size();
    releaseEntries();
    ++m_changes;
    m_items.resize(n);
    forParts(n, [&](size_t From, size_t To) {
        for (size_t j = From; j < To; ++j) {
            m_items[j].s = std::move(Keys[j]);
            m_items[j].adrIndex = AdrIndexes[qsizetype(j)];
        }
    });
    m_sorted = true;
    if (!sortByKeptRanks(Kept.size() == n ? &Kept : nullptr))
        sortByOwnKeys();
}

bool TMyStrList::sortByKeptRanks(const std::vector<char> *Kept)
{
    const size_t n = m_items.size();
    if (n == 0)
        return true;
    int maxIndex = -1;
    for (const Entry &e : m_items) {
        if (e.adrIndex < 0)
            return false;
        maxIndex = std::max(maxIndex, e.adrIndex);
    }
    // Slots are kept by AdrList index; a list whose objects are no such indexes sorts by itself.
    if (size_t(maxIndex) >= std::max<size_t>(size_t(Session().AdrList.Count()), 2 * n + 1024))
        return false;
    if (size_t(maxIndex) >= m_slots.size())
        m_slots.resize(size_t(maxIndex) + 1);

    // Ascending rank; among equal ranks the later entry first, as when entered one by one:
    // rank and position in one number, so the order is total and the parts can be sorted on
    // their own threads.
    auto orderOf = [this](size_t i) {
        return (quint64(quint32(m_slots[size_t(m_items[i].adrIndex)].rank)) << 32) | quint32(~quint32(i));
    };
    // Which entries hold their kept key (told by the caller or found by comparing texts) and
    // their place in the order, on the worker threads. Only the others are looked at one by one.
    std::vector<char> held(n);
    std::vector<quint64> order(n);
    forParts(n, [&](size_t From, size_t To) {
        for (size_t i = From; i < To; ++i) {
            const Entry &e = m_items[i];
            const Slot &slot = m_slots[size_t(e.adrIndex)];
            held[i] = slot.rank >= 0 && ((Kept && (*Kept)[i]) || slot.s == e.s);
            order[i] = orderOf(i);
        }
    });
    constexpr int queued = -2;
    std::vector<int> changed;
    for (size_t i = 0; i < n; ++i) {
        if (held[i])
            continue;
        const Entry &e = m_items[i];
        Slot &slot = m_slots[size_t(e.adrIndex)];
        if (slot.rank == queued)
            continue; // one index with two texts: the check below sorts the list by itself
        slot.s = e.s;
        slot.rank = queued;
        changed.push_back(e.adrIndex);
    }
    if (!changed.empty()) {
        // New ranks for every kept key: the places are taken again.
        rankSlots(changed);
        // An index entered with two texts keeps one of them only.
        std::vector<char> requeued(size_t(maxIndex) + 1);
        for (int c : changed)
            requeued[size_t(c)] = 1;
        std::atomic<bool> mixed = false;
        forParts(n, [&](size_t From, size_t To) {
            for (size_t i = From; i < To && !mixed; ++i) {
                const Entry &e = m_items[i];
                if (requeued[size_t(e.adrIndex)] && m_slots[size_t(e.adrIndex)].s != e.s)
                    mixed = true;
                order[i] = orderOf(i);
            }
        });
        if (mixed)
            return false;
    }

    // The ranks are dense from 0: where they are few beside the entries (a search's hits among
    // all addresses), the entries are counted into their places in two passes instead of being
    // sorted, which keeps a keystroke's rebuild short.
    quint64 top = 0;
    for (const quint64 o : order)
        top = std::max(top, o >> 32);
    if (top < 16 * n + 4096) {
        std::vector<quint32> start(size_t(top) + 2, 0);
        for (const quint64 o : order)
            ++start[size_t(o >> 32) + 1];
        for (size_t r = 1; r < start.size(); ++r)
            start[r] += start[r - 1];
        // Among equal ranks the later entry first: the entries are placed from the last one.
        std::vector<quint64> placed(n);
        for (size_t i = n; i-- > 0;)
            placed[start[size_t(order[i] >> 32)]++] = order[i];
        order.swap(placed);
    } else {
        sortInParallel(order, std::less<quint64>());
    }
    std::vector<Entry> sorted;
    sorted.swap(m_spare);
    sorted.clear();
    sorted.reserve(std::max(m_items.capacity(), n));
    sorted.resize(n);
    forParts(n, [&](size_t From, size_t To) {
        for (size_t k = From; k < To; ++k)
            sorted[k] = std::move(m_items[size_t(~quint32(order[k]))]);
    });
    m_items.swap(sorted);
    // Kept up to a few megabytes; a list of a million addresses gives its room back.
    sorted.clear();
    if (sorted.capacity() * sizeof(Entry) <= (size_t(16) << 20))
        m_spare.swap(sorted);
    return true;
}

void TMyStrList::rankSlots(const std::vector<int> &Changed)
{
    // The changed slots leave their old places.
    std::erase_if(m_ranked, [this](int i) { return m_slots[size_t(i)].rank < 0; });
    if (!m_ranked.empty() && Changed.size() * 64 < m_ranked.size()) {
        // A few changed keys (an address edited): each finds its place by comparing texts and
        // joins the group of a key the collation counts as equal. Until the ranks are made
        // dense again, a group is told by its old rank and a new group by an id of its own below
        // every rank.
        int fresh = -3;
        for (int c : Changed) {
            const QString &s = m_slots[size_t(c)].s;
            auto it = std::lower_bound(m_ranked.begin(), m_ranked.end(), c,
                                       [&](int a, int) { return QLMCompareText(m_slots[size_t(a)].s, s) < 0; });
            int group = fresh--;
            if (it != m_ranked.end() && QLMCompareText(m_slots[size_t(*it)].s, s) == 0)
                group = m_slots[size_t(*it)].rank;
            m_slots[size_t(c)].rank = group;
            m_ranked.insert(it, c);
        }
        int rank = -1;
        int previousGroup = 0;
        for (size_t i = 0; i < m_ranked.size(); ++i) {
            Slot &slot = m_slots[size_t(m_ranked[i])];
            if (i == 0 || slot.rank != previousGroup)
                ++rank;
            previousGroup = slot.rank;
            slot.rank = rank;
        }
        return;
    }
    // Many changed keys (another sort field, a file just read): every kept key is ranked anew
    // with collation keys made for this sort only.
    m_ranked.insert(m_ranked.end(), Changed.begin(), Changed.end());
    const size_t n = m_ranked.size();
    TCollationKeys keys(n);
    makeCollationKeys(keys, [&](size_t i) { return QStringView(m_slots[size_t(m_ranked[i])].s); });
    std::vector<TKeyItem> order = keyItems(keys);
    std::vector<char> same;
    sortByCollationKeys(keys, order, [](const TKeyItem &a, const TKeyItem &b) { return a.index < b.index; }, same);
    // Dense ranks: counted here, written into the slots on all threads.
    std::vector<int> ranks(n);
    int rank = -1;
    for (size_t i = 0; i < n; ++i) {
        rank += !same[i];
        ranks[i] = rank;
    }
    std::vector<int> ranked(n);
    forParts(n, [&](size_t From, size_t To) {
        for (size_t i = From; i < To; ++i) {
            ranked[i] = m_ranked[order[i].index];
            m_slots[size_t(ranked[i])].rank = ranks[i];
        }
    });
    m_ranked.swap(ranked);
}

const QString *TMyStrList::KeptKey(int AdrIndex) const
{
    if (AdrIndex < 0 || size_t(AdrIndex) >= m_slots.size() || m_slots[size_t(AdrIndex)].rank < 0)
        return nullptr;
    return &m_slots[size_t(AdrIndex)].s;
}

void TMyStrList::UseKeptKeysOf(const QString &Kind)
{
    if (Kind == m_kind)
        return;
    // Keys sorted before any kind was named (the list as a file was read into it) are of the
    // sort settings of that moment, which the first named kind almost always has: they are
    // taken over, so the first search after opening a file makes no collation keys. A slot
    // counts only for the very text it holds, so a kind that differs merely ranks its keys anew.
    if (m_kind.isEmpty()) {
        m_kind = Kind;
        return;
    }
    KeptKind current{m_kind, std::move(m_slots), std::move(m_ranked)};
    m_slots.clear();
    m_ranked.clear();
    if (m_previous && m_previous->kind == Kind) {
        m_slots = std::move(m_previous->keptSlots);
        m_ranked = std::move(m_previous->ranked);
    }
    m_previous = std::move(current);
    m_kind = Kind;
}

void TMyStrList::ForgetKeys()
{
    std::vector<Slot>().swap(m_slots);
    std::vector<int>().swap(m_ranked);
    std::vector<Entry>().swap(m_spare);
    m_previous.reset();
    m_kind.clear();
}

void TMyStrList::sortByOwnKeys()
{
    // The collation keys are the expensive part.
    const size_t n = m_items.size();
    TCollationKeys keys(n);
    makeCollationKeys(keys, [this](size_t i) { return QStringView(m_items[i].s); });
    // Among equal keys the later entry goes first, as when the keys are entered one by one. This
    // makes the order total, so the parts can be sorted on their own threads and merged.
    std::vector<TKeyItem> order = keyItems(keys);
    std::vector<char> same;
    sortByCollationKeys(keys, order, [](const TKeyItem &a, const TKeyItem &b) { return a.index > b.index; }, same);
    std::vector<Entry> sorted;
    sorted.reserve(std::max(m_items.capacity(), m_items.size()));
    for (const TKeyItem &k : order)
        sorted.push_back(std::move(m_items[k.index]));
    m_items.swap(sorted);
}

bool TMyStrList::Find(const QString &S, int &Index) const
{
    if (!m_sorted) {
        Index = IndexOf(S);
        if (Index < 0) {
            Index = Count();
            return false;
        }
        return true;
    }
    const QCollatorSortKey key = QLMSortKey(S);
    Index = lowerBound(key);
    return Index < Count() && keyOf(m_items[size_t(Index)]).compare(key) == 0;
}

int TMyStrList::IndexOf(const QString &S) const
{
    if (m_sorted) {
        int i = -1;
        return Find(S, i) ? i : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (QLMCompareText(m_items[size_t(i)].s, S) == 0)
            return i;
    return -1;
}

int TMyStrList::IndexOfObject(int AdrIndex) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[size_t(i)].adrIndex == AdrIndex)
            return i;
    return -1;
}

QStringList TMyStrList::ToStringList() const
{
    QStringList r;
    r.reserve(Count());
    for (const Entry &e : m_items)
        r.append(e.s);
    return r;
}

// ---------------------------------------------------------------- sort key and names

TAdrSortKeyMaker::TAdrSortKeyMaker(const QString &FieldId)
    : fieldId(FieldId), first(AdrFieldIndexOf(FieldId)),
      second(Session().SortField2.isEmpty() ? NoAdrField : AdrFieldIndexOf(Session().SortKeyField2)),
      third(Session().SortField3.isEmpty() ? NoAdrField : AdrFieldIndexOf(Session().SortKeyField3))
{
}

QString TAdrSortKeyMaker::Kind() const
{
    const QLatin1Char sep('|');
    return fieldId + sep + (second != NoAdrField ? Session().SortKeyField2 : QString()) + sep +
           (third != NoAdrField ? Session().SortKeyField3 : QString()) +
           sep + QLatin1Char(Options().OptBirthdaySortByMonth ? 'M' : 'Y');
}

QString TAdrSortKeyMaker::Key(const TAdresse *Adr) const
{
    QString key;
    KeyInto(Adr, key);
    key.squeeze();
    return key;
}

void TAdrSortKeyMaker::KeyInto(const TAdresse *Adr, QString &key) const
{
    key.resize(0);
    if (!Adr)
        return;
    const QStringView K2 = second != NoAdrField ? Adr->View(second) : QStringView();
    const QStringView K3 = third != NoAdrField ? Adr->View(third) : QStringView();
    key.reserve(Adr->Name.size() + Adr->Vorname.size() + K2.size() + K3.size() + 16);
    if (fieldId == u"NAME") {
        // The whole surname first, as in a phone book: "Bäcker" with any first name before
        // "Bäcker-Krüger" and "Bäcker Alt".
        key += Adr->Name.view();
        key += SortKeyPartSep;
        key += Adr->Vorname.view();
    } else if (fieldId == u"GEBOREN") {
        const QStringView g = Adr->Geboren.view();
        if (Options().OptBirthdaySortByMonth) {
            key += g.mid(3, 2);
            key += g.mid(0, 2);
            key += g.mid(6, 4);
        } else {
            key += g.mid(6, 4);
            key += g.mid(3, 2);
            key += g.mid(0, 2);
        }
    } else if ((fieldId == u"DOCFILES" && !Adr->DocFiles.isEmpty())
               || (fieldId == u"PICTUREPATH" && !Adr->PicturePath.isEmpty())) {
        const QString items = fieldId == u"DOCFILES" ? Adr->DocFiles.value() : Adr->PicturePath.value();
        key += QString::number(CountSepFields(SepItems, items)).rightJustified(2, QLatin1Char('0'));
    } else if (first != NoAdrField) {
        key += Adr->View(first);
    }
    key += SortKeyPartSep;
    key += K2;
    key += SortKeyPartSep;
    key += K3;
}

QString GetAdrSortKey(const TAdresse *Adr, const QString &FieldId)
{
    if (!Adr)
        return QString();
    return TAdrSortKeyMaker(FieldId).Key(Adr);
}

int SortedIndex(int Row)
{
    return Session().SortAscending ? Row : Session().ViewList.Count() - 1 - Row;
}

bool AdrInCategory(const TAdresse *Adr, const QString &Category)
{
    if (!Adr)
        return false;
    const QString &k = Adr->Kategorie;
    if (!k.contains(QLatin1Char('+')))
        return k == Category;
    for (QStringView part : SplitSepFieldViews(QLatin1Char('+'), k))
        if (trimControl(part) == Category)
            return true;
    return false;
}

QString AdrCountText(qsizetype Count)
{
    return QString::number(Count) + (Count == 1 ? QStringLiteral(" Adresse") : QStringLiteral(" Adressen"));
}

QString AdrDisplayName(const TAdresse *Adr, TAdrpart Parts, const QString &Sep)
{
    if (!Adr)
        return QString();
    auto firstAndLast = [Adr]() {
        return Adr->Vorname.isEmpty() ? Adr->Name : Adr->Vorname + QLatin1Char(' ') + Adr->Name;
    };
    QString R;
    if (Parts.Contains(adPostAdresse)) {
        R = firstAndLast();
        if (!Adr->Titel.isEmpty())
            R = Adr->Titel + QLatin1Char(' ') + R;
        if (!Adr->AnredeKopf.isEmpty())
            R = Adr->AnredeKopf + Sep + R;
        for (const QString &v : {Adr->Name2.value(), Adr->Name3.value(), Adr->Zusatz.value(), Adr->Strasse.value()})
            if (!v.isEmpty())
                R += Sep + v;
        // A postal address ends with its town line; without it the batch change's preview could
        // not tell two "Hauptstraße 1" apart.
        const QString town = (Adr->Plz.value() + QLatin1Char(' ') + Adr->Ort.value()).trimmed();
        if (!town.isEmpty())
            R += Sep + town;
        return R;
    }
    if (Parts.Contains(adSortName)) {
        R = Adr->Vorname.isEmpty() ? Adr->Name : Adr->Name + QStringLiteral(", ") + Adr->Vorname;
    } else if (Parts.Contains(adVorname) && Parts.Contains(adName)) {
        R = firstAndLast();
        if (Parts.Contains(adTitel) && !Adr->Titel.isEmpty())
            R = Adr->Titel + QLatin1Char(' ') + R;
    } else {
        return R;
    }
    if (Parts.Contains(adName2))
        R += Sep + Adr->Name2;
    return R;
}

// ---------------------------------------------------------------- list helpers

int TAdrList::LiveCount() const
{
    if (m_liveValid && !TRecordWrites::WrittenSince(m_liveEpoch))
        return m_liveCount;
    // Counted on several threads: a large list after a change.
    m_liveEpoch = TRecordWrites::BeginEpoch();
    const size_t count = m_items.size();
    const size_t parts = partsFor(count);
    std::vector<int> live(parts, 0);
    runParts(parts, [&](size_t t) {
        int n = 0;
        for (auto it = m_items.begin() + qsizetype(t * count / parts), end = m_items.begin() + qsizetype((t + 1) * count / parts); it != end; ++it)
            if (*it && (*it)->Deleted == 0)
                ++n;
        live[t] = n;
    });
    m_liveCount = std::accumulate(live.begin(), live.end(), 0);
    m_liveValid = true;
    return m_liveCount;
}

int GetAdrCount()
{
    // The status line asks after every change of the shown list: the list keeps the count.
    return Session().AdrList.LiveCount();
}

void ResetFilterHits()
{
    for (TAdresse *a : Session().AdrList)
        a->InFilter = false;
}

bool TableHasData(const QString &TableName)
{
    int m = NoAdrField;
    if (TableName.compare(QLatin1String("Tabelle1"), Qt::CaseInsensitive) == 0)
        m = AdrFieldIndex(&TAdresse::Tabelle1);
    else if (TableName.compare(QLatin1String("Tabelle2"), Qt::CaseInsensitive) == 0)
        m = AdrFieldIndex(&TAdresse::Tabelle2);
    else if (TableName.compare(QLatin1String("Tabelle3"), Qt::CaseInsensitive) == 0)
        m = AdrFieldIndex(&TAdresse::Tabelle3);
    if (m == NoAdrField)
        return false;
    for (const TAdresse *a : Session().AdrList)
        if (!trimControl(a->Value(m)).isEmpty())
            return true;
    return false;
}

void SplitFilterDefinition(const QString &Definition)
{
    SplitFilterDefinition(Definition, QDate::currentDate());
}

void SplitFilterDefinition(const QString &Definition, const QDate &Today)
{
    // Every slot is set: parts a shorter definition lacks are empty, not left from the last one.
    for (int i = 0; i < int(Session().FilterParts.size()); ++i) {
        QString part = GetSepField(QLatin1Char('|'), Definition, i + 2);
        const QString p = LowerCaseASCII(part);
        if (p == u"<heute>") {
            part = formatDate(Today);
        } else if (p == u"<gestern>") {
            part = formatDate(Today.addDays(-1));
        } else if (p == u"<wochenanfang>") {
            QDate d = Today;
            while (germanShortDayName(d) != u"Mo")
                d = d.addDays(-1);
            part = formatDate(d);
        } else if (p == u"<wochenende>") {
            QDate d = Today;
            while (germanShortDayName(d) != u"So")
                d = d.addDays(1);
            part = formatDate(d);
        }
        Session().FilterParts[size_t(i)] = part;
    }
}

void LoadFilterList(TStrings &List)
{
    // by name (private): the settings file
    TIniFile ini(IniFileName);
    const int count = ini.ReadInteger(QStringLiteral("Filter"), QStringLiteral("NrOf"), 0);
    List.Clear();
    for (int i = 1; i <= count; ++i) {
        const QString s = ini.ReadString(QStringLiteral("Filter"), QStringLiteral("Fil") + QString::number(i), QString());
        if (!s.isEmpty())
            List.Add(s);
    }
}

bool IsNetworkPath(const QString &Path)
{
    // There are no drive letters and no remote-drive query here: only the UNC form counts.
    return Path.startsWith(QLatin1String("\\\\"));
}

bool IsValidDate(const QString &Text)
{
    QDate d;
    return TryStrToDate(Text, programDateFormat(), d);
}

QDate ProgramDateOf(const QString &Text)
{
    QDate d;
    return TryStrToDate(Text, programDateFormat(), d) ? d : QDate();
}

// ---------------------------------------------------------------- building the shown list

void BuildViewList(const QList<int> &AdrIndexes, const TKeptKeyCheck *Checked)
{
    const TAdrSortKeyMaker maker(Session().SortKeyField1);
    TMyStrList &view = Session().ViewList;
    // Going back to the sort field used before finds its ranks kept.
    view.UseKeptKeysOf(maker.Kind());
    // The keys are made on several threads while this one waits, so nothing changes the lists
    // meanwhile. An address whose key is as last sorted passes the kept text back: its kept rank
    // is reused and no new text is allocated.
    if (Checked && Checked->Kind != view.KeptKeysKind())
        Checked = nullptr;
    std::vector<QString> keys(std::size_t(AdrIndexes.size()));
    std::vector<char> kept(keys.size());
    makeKeysInParallel(keys.size(), [&](std::size_t j) {
        // The new keys lie in a few blocks per thread, not in an allocation each.
        thread_local QString key;
        thread_local TSharedTextWriter keyTexts;
        const int i = AdrIndexes[qsizetype(j)];
        const QString *keptKey = view.KeptKey(i);
        if (keptKey && Checked && std::size_t(i) < Checked->Equal.size() && Checked->Equal[std::size_t(i)]) {
            keys[j] = *keptKey;
            kept[j] = 1;
            return;
        }
        maker.KeyInto(Session().AdrList.Items(i), key);
        kept[j] = keptKey && *keptKey == key;
        keys[j] = kept[j] ? *keptKey : keyTexts.Add(key);
    });
    view.AssignSorted(std::move(keys), AdrIndexes, kept);
    view.ItemIndex = -1;
}

void BuildViewListOf(const std::function<bool(const TAdresse *)> &Accept)
{
    QList<int> indexes;
    indexes.reserve(Session().AdrList.Count());
    for (int i = 0; i < Session().AdrList.Count(); ++i) {
        const TAdresse *a = Session().AdrList[i];
        if (a->Deleted == 0 && (!Accept || Accept(a)))
            indexes.append(i);
    }
    BuildViewList(indexes);
}
