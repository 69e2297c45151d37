/*
 * Keeps a list of texts, each with an optional object pointer, and converts it to and from
 * name=value pairs, delimited text, plain text, bytes and files. Everything that orders or
 * searches goes through CompareStrings, whose result depends on the case and locale settings; a
 * sorted list must stay in that order because Find searches by halving. Loading runs from file or
 * stream through LoadFromBytes to SetText, and saving runs from Text through SaveToBytes to the
 * target. If the list owns its objects, Delete, Clear and the destructor free them.
 */
#include "tw_stringlist.h"
#include "tw_safefile.h"

#include <QCollator>
#include <QFile>
#include <QIODevice>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <vector>

namespace {

// German collation; one collator per thread and case rule (a QCollator is not thread-safe).
QCollator makeCollator(bool caseSensitive)
{
    QCollator c{QLocale(QLocale::German, QLocale::Germany)};
    c.setCaseSensitivity(caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    // Digits are compared one by one, so "a10" comes before "a9".
    c.setNumericMode(false);
    c.setIgnorePunctuation(false);
    return c;
}

QCollator &collator(bool caseSensitive)
{
    // Both collators are built on a thread's first call and live as long as that thread. The
    // returned reference must therefore not be passed to another thread.
    thread_local QCollator ci = makeCollator(false);
    thread_local QCollator cs = makeCollator(true);
    return caseSensitive ? cs : ci;
}

// Folds a to z only: 'a' (97) becomes 'A' (65), while 'ä' stays as it is and so differs from 'Ä'.
inline char16_t upperAscii(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
}

// How the items of a list stand by its CompareStrings, found in one pass: ascending with no two
// equal, ascending with equal neighbours, or out of order.
enum class TItemOrder { Strict, WithEqual, Unordered };
// Comparing neighbours is enough, because the order is transitive. Without case sensitivity "a",
// "B", "b" gives WithEqual, and "b", "a" ends the pass at once with Unordered.
TItemOrder itemOrderOf(const TStringList &List)
{
    TItemOrder order = TItemOrder::Strict;
    for (int i = 1; i < List.Count(); ++i) {
        const int c = List.CompareStrings(List[i - 1], List[i]);
        if (c > 0)
            return TItemOrder::Unordered;
        if (c == 0)
            order = TItemOrder::WithEqual;
    }
    return order;
}

// Compares the folded UTF-16 units and lets the length decide only when the common part is equal:
// "Ab" against "aB1" gives -1. Since letters fold upwards, "_" sorts after them.
int compareOrdinalIgnoreCase(const QString &a, const QString &b)
{
    const qsizetype n = std::min(a.size(), b.size());
    const QChar *pa = a.constData();
    const QChar *pb = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = upperAscii(pa[i].unicode());
        const char16_t cb = upperAscii(pb[i].unicode());
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

[[noreturn]] void raiseOpen(const QString &context, const QString &fileName)
{
    // The callers set errno to 0 before opening, so a 0 here means the failed open left no system
    // code; EIO then stands in, so that the exception does not carry a success code.
    const int e = errno != 0 ? errno : EIO;
    throw EOSError(e, QStringLiteral("\n%1: %2").arg(context, fileName));
}

} // namespace

TStringList::TStringList() = default;

TStringList::TStringList(bool Sorted, TDuplicates Duplicates) : m_sorted(Sorted), m_duplicates(Duplicates) {}

TStringList::~TStringList()
{
    if (m_ownsObjects)
        for (const Item &it : m_items)
            freeObject(it.o);
}

// A null pointer is fine here, since delete ignores it; items added without an object need no
// check of their own.
void TStringList::freeObject(TObject *Object) const
{
    delete Object;
}

void TStringList::checkIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        throw EStringListError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(Index));
}

const QString &TStringList::Strings(int Index) const
{
    checkIndex(Index);
    return m_items[Index].s;
}

void TStringList::SetString(int Index, const QString &S)
{
    // A new text could belong at another place, and Find relies on the order, so a sorted list
    // refuses the change.
    if (m_sorted)
        throw EStringListError(QStringLiteral("Operation für sortierte Liste nicht zulässig"));
    checkIndex(Index);
    m_items[Index].s = S;
}

TObject *TStringList::Objects(int Index) const
{
    checkIndex(Index);
    return m_items[Index].o;
}

// Allowed on a sorted list, because the order depends on the texts alone. The pointer that stood
// there is overwritten and not freed, even when the list owns its objects.
void TStringList::SetObject(int Index, TObject *Object)
{
    checkIndex(Index);
    m_items[Index].o = Object;
}

int TStringList::Add(const QString &S)
{
    return AddObject(S, nullptr);
}

int TStringList::AddObject(const QString &S, TObject *Object)
{
    // The end is the place for an unsorted list; for a sorted one Find replaces it with the place
    // that keeps the order.
    int index = Count();
    if (m_sorted) {
        if (Find(S, index)) {
            switch (m_duplicates) {
            // The existing item stays unchanged and Object is not stored, so the list does not
            // take it over.
            case dupIgnore: return index;
            case dupError: throw EStringListError(QStringLiteral("Stringliste erlaubt keine Duplikate"));
            case dupAccept: break;
            }
        }
    }
    insertItem(index, S, Object);
    return index;
}

void TStringList::AddStrings(const TStringList &Other)
{
    // Adding to m_items while looping over it would invalidate the loop's iterators, so the list's
    // own items are read from a copy. Its objects are then referenced by two items.
    if (&Other == this) {
        const QList<Item> copy = m_items;
        for (const Item &it : copy)
            AddObject(it.s, it.o);
        return;
    }
    for (const Item &it : Other.m_items)
        AddObject(it.s, it.o);
}

void TStringList::AddStrings(const QStringList &Other)
{
    for (const QString &s : Other)
        Add(s);
}

void TStringList::insertItem(int Index, const QString &S, TObject *Object)
{
    m_items.insert(Index, Item{S, Object});
}

void TStringList::Insert(int Index, const QString &S)
{
    InsertObject(Index, S, nullptr);
}

void TStringList::InsertObject(int Index, const QString &S, TObject *Object)
{
    if (m_sorted)
        throw EStringListError(QStringLiteral("Operation für sortierte Liste nicht zulässig"));
    // Index may equal Count(), which appends.
    if (Index < 0 || Index > Count())
        throw EStringListError(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(Index));
    insertItem(Index, S, Object);
}

void TStringList::Delete(int Index)
{
    checkIndex(Index);
    // The pointer is fetched before the item goes, and the object is freed only after the removal,
    // so a destructor that looks at the list no longer finds the item.
    TObject *o = m_items[Index].o;
    m_items.removeAt(Index);
    if (m_ownsObjects)
        freeObject(o);
}

void TStringList::Clear()
{
    // The items are moved out first, so the list is already empty while the objects' destructors
    // run.
    QList<Item> old;
    old.swap(m_items);
    if (m_ownsObjects)
        for (const Item &it : old)
            freeObject(it.o);
}

void TStringList::Exchange(int Index1, int Index2)
{
    checkIndex(Index1);
    checkIndex(Index2);
    if (Index1 != Index2)
        m_items.swapItemsAt(Index1, Index2);
}

void TStringList::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    if (m_sorted)
        throw EStringListError(QStringLiteral("Operation für sortierte Liste nicht zulässig"));
    checkIndex(CurIndex);
    checkIndex(NewIndex);
    m_items.move(CurIndex, NewIndex);
}

// The one rule for order and equality, always giving -1, 0 or 1. The locale setting takes
// precedence and passes the case setting to the collator; without it the comparison goes by
// character codes, either exact or with a to z folded.
int TStringList::CompareStrings(const QString &S1, const QString &S2) const
{
    if (m_useLocale) {
        const int r = collator(m_caseSensitive).compare(S1, S2);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    if (m_caseSensitive) {
        const int r = QString::compare(S1, S2, Qt::CaseSensitive);
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    return compareOrdinalIgnoreCase(S1, S2);
}

// Expects the items in CompareStrings order. Index is set in both cases: to the match, or to the
// place where S would have to be inserted. In "a", "c" a search for "b" raises l to 1, lowers h to
// 0 and returns false with Index 1.
bool TStringList::Find(const QString &S, int &Index) const
{
    // The standard list's binary search: with dupAccept it goes on to the first of equal items.
    bool found = false;
    int l = 0;
    int h = Count() - 1;
    while (l <= h) {
        const int i = (l + h) >> 1;
        const int c = CompareStrings(m_items[i].s, S);
        if (c < 0) {
            l = i + 1;
        } else {
            h = i - 1;
            if (c == 0) {
                found = true;
                // Setting l to i ends the loop, since h is already i - 1. With dupAccept the
                // search goes on to the left: in "a", "b", "b", "c" a search for "b" hits index 1,
                // then sees "a" at 0 and ends with l = 1.
                if (m_duplicates != dupAccept)
                    l = i;
            }
        }
    }
    Index = l;
    return found;
}

int TStringList::IndexOf(const QString &S) const
{
    if (m_sorted) {
        int i;
        return Find(S, i) ? i : -1;
    }
    for (int i = 0; i < Count(); ++i) {
        const QString &t = m_items[i].s;
        // The plain equality test comes first and spares an exact match the costlier comparison.
        if (t == S || CompareStrings(t, S) == 0)
            return i;
    }
    return -1;
}

// Goes through the items from the start even when the list is sorted, because Find compares whole
// items and not just their name part. Items without a separator are passed over, and the first
// match wins.
int TStringList::IndexOfName(const QString &Name) const
{
    for (int i = 0; i < Count(); ++i) {
        const QString &t = m_items[i].s;
        const qsizetype p = t.indexOf(m_nameValueSeparator);
        if (p >= 0 && CompareStrings(t.left(p), Name) == 0)
            return i;
    }
    return -1;
}

int TStringList::IndexOfObject(const TObject *Object) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[i].o == Object)
            return i;
    return -1;
}

void TStringList::Assign(const TStringList &Source)
{
    if (&Source == this)
        return;
    Clear();
    // Copies the texts and the object pointers, not the objects themselves. The ownership setting
    // is not among the settings taken over, so this list keeps its own.
    m_items = Source.m_items;
    m_sorted = Source.m_sorted;
    m_duplicates = Source.m_duplicates;
    m_caseSensitive = Source.m_caseSensitive;
    m_useLocale = Source.m_useLocale;
    m_nameValueSeparator = Source.m_nameValueSeparator;
    m_lineBreak = Source.m_lineBreak;
    m_trailingLineBreak = Source.m_trailingLineBreak;
    m_delimiter = Source.m_delimiter;
    m_quoteChar = Source.m_quoteChar;
    m_strictDelimiter = Source.m_strictDelimiter;
}

void TStringList::Assign(const QStringList &Source)
{
    Clear();
    // A sorted list takes each text through Add, which finds its place and applies the duplicates
    // rule; an unsorted one can append directly.
    if (m_sorted) {
        for (const QString &s : Source)
            Add(s);
        return;
    }
    m_items.reserve(Source.size());
    for (const QString &s : Source)
        m_items.append(Item{s, nullptr});
}

QStringList TStringList::ToStringList() const
{
    QStringList r;
    r.reserve(Count());
    for (const Item &it : m_items)
        r.append(it.s);
    return r;
}

// Compares the texts exactly and in order; the case and locale settings and the objects play no
// part.
bool TStringList::Equals(const TStringList &Other) const
{
    if (Count() != Other.Count())
        return false;
    for (int i = 0; i < Count(); ++i)
        if (m_items[i].s != Other.m_items[i].s)
            return false;
    return true;
}

// ---------------------------------------------------------------- sorting

void TStringList::SetSorted(bool Value)
{
    if (Value == m_sorted)
        return;
    // Sorting comes before the flag is set, so that the flag never stands over unordered items.
    // Equal items already in the list stay, whatever the duplicates rule says.
    if (Value)
        Sort();
    m_sorted = Value;
}

void TStringList::SetCaseSensitive(bool Value)
{
    if (Value == m_caseSensitive)
        return;
    // The setting changes what CompareStrings returns, so a sorted list has to be put into the new
    // order before Find can be used again.
    m_caseSensitive = Value;
    if (m_sorted)
        Sort();
}

void TStringList::SetUseLocale(bool Value)
{
    if (Value == m_useLocale)
        return;
    m_useLocale = Value;
    if (m_sorted)
        Sort();
}

// Sorts indexes instead of items: "c", "a", "b" gives the order 1, 2, 0, and the items are then
// moved into a new list in that sequence. The items stay in place until the sort is finished, so
// less can look them up by index. Equal items keep their relative order.
void TStringList::sortBy(const std::function<bool(int, int)> &less)
{
    const int n = Count();
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), less);
    QList<Item> sorted;
    sorted.reserve(n);
    for (int i : order)
        sorted.append(std::move(m_items[i]));
    m_items.swap(sorted);
}

void TStringList::sortCollated()
{
    // One collation key per item, then comparisons of the keys only.
    const QCollator &c = collator(m_caseSensitive);
    std::vector<QCollatorSortKey> keys;
    keys.reserve(size_t(Count()));
    for (const Item &it : m_items)
        keys.push_back(c.sortKey(it.s));
    // keys[i] belongs to m_items[i]; this holds throughout the sort because sortBy moves only
    // indexes until it is done.
    sortBy([&](int a, int b) { return keys[size_t(a)].compare(keys[size_t(b)]) < 0; });
}

void TStringList::Sort()
{
    if (Count() < 2)
        return;
    // One pass over items already in order costs far less than sorting them: a large list read
    // from a file written in its order is taken as it stands (a stable sort would not move it).
    if (itemOrderOf(*this) != TItemOrder::Unordered)
        return;
    if (m_useLocale) {
        sortCollated();
        return;
    }
    sortBy([this](int a, int b) { return CompareStrings(m_items[a].s, m_items[b].s) < 0; });
}

// Compare receives the list and two indexes and must not change the list, since those indexes
// refer to the order before the sort. The sorted flag is left as it is.
void TStringList::CustomSort(const TStringListSortCompare &Compare)
{
    if (Count() < 2)
        return;
    sortBy([&](int a, int b) { return Compare(*this, a, b) < 0; });
}

// ---------------------------------------------------------------- name=value

QString TStringList::Names(int Index) const
{
    const QString &t = Strings(Index);
    // Name and value part at the first separator: with '=' the item "a=b=c" has the name "a" and
    // the value "b=c". An item without a separator yields a null string for both.
    const qsizetype p = t.indexOf(m_nameValueSeparator);
    return p >= 0 ? t.left(p) : QString();
}

QString TStringList::ValueFromIndex(int Index) const
{
    const QString &t = Strings(Index);
    const qsizetype p = t.indexOf(m_nameValueSeparator);
    return p >= 0 ? t.mid(p + 1) : QString();
}

void TStringList::SetValueFromIndex(int Index, const QString &Value)
{
    // An empty value removes the item, as in SetValue; a negative index is then ignored, while one
    // past the end still raises an error in Delete.
    if (Value.isEmpty()) {
        if (Index >= 0)
            Delete(Index);
        return;
    }
    // Names checks the index, so the direct accesses to m_items below need no check.
    const QString item = Names(Index) + m_nameValueSeparator + Value;
    if (m_sorted) {
        TObject *o = m_items[Index].o;
        // The changed text may sort elsewhere, so the item is taken out and added again. Delete
        // would free an owned object, which is still needed for the new item.
        m_items.removeAt(Index);
        AddObject(item, o);
    } else {
        m_items[Index].s = item;
    }
}

QString TStringList::Values(const QString &Name) const
{
    const int i = IndexOfName(Name);
    return i >= 0 ? ValueFromIndex(i) : QString();
}

void TStringList::SetValue(const QString &Name, const QString &Value)
{
    const int i = IndexOfName(Name);
    if (Value.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    // The name is written as given here: without case sensitivity, setting "KEY" to "2" turns
    // "Key=1" into "KEY=2".
    const QString item = Name + m_nameValueSeparator + Value;
    if (i < 0) {
        Add(item);
    } else if (m_sorted) {
        TObject *o = m_items[i].o;
        // Removed directly and not through Delete, so that an owned object survives to be added
        // again with the new text.
        m_items.removeAt(i);
        AddObject(item, o);
    } else {
        m_items[i].s = item;
    }
}

// ---------------------------------------------------------------- text forms

QString TStringList::Text() const
{
    // Counts one line break per item, which is the exact length with a trailing break and slightly
    // too much without; the appends below then need no further allocation.
    qsizetype total = 0;
    for (const Item &it : m_items)
        total += it.s.size() + m_lineBreak.size();
    QString r;
    r.reserve(total);
    for (int i = 0; i < Count(); ++i) {
        r += m_items[i].s;
        if (m_trailingLineBreak || i + 1 < Count())
            r += m_lineBreak;
    }
    return r;
}

void TStringList::SetText(const QString &S)
{
    BeginUpdate();
    Clear();
    const qsizetype n = S.size();
    const QChar *p = S.constData();
    qsizetype start = 0;
    QList<Item> lines;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        // CR, LF and CR LF each end a line, whatever m_lineBreak is. In "a\r\nb\n" the first line
        // ends at 1, the LF at 2 is skipped and start becomes 3; the second line ends at 4.
        if (c == u'\r' || c == u'\n') {
            lines.append(Item{S.mid(start, i - start), nullptr});
            if (c == u'\r' && i + 1 < n && p[i + 1].unicode() == u'\n')
                ++i;
            start = i + 1;
        }
    }
    // Only a last line without a break is left over here. A text that ends in a break gets no
    // extra empty item.
    if (start < n)
        lines.append(Item{S.mid(start), nullptr});
    if (m_sorted) {
        // Fill, then sort once (a sorted list with dupIgnore/dupError keeps its rules). Lines
        // already in order with no two equal need neither the sort nor the duplicates pass.
        m_items.swap(lines);
        // Keeps the state from before the sort. After sorting, Unordered still leads into the
        // duplicates pass, because equal items may only now have become neighbours.
        const TItemOrder order = itemOrderOf(*this);
        if (order == TItemOrder::Unordered)
            Sort();
        if (m_duplicates != dupAccept && order != TItemOrder::Strict) {
            QList<Item> unique;
            unique.reserve(Count());
            for (Item &it : m_items) {
                // Compares with the last item kept, since the one before it in m_items may have
                // been moved from. The sort is stable, so with dupIgnore the first of equal lines
                // in the text is the one that stays.
                if (!unique.isEmpty() && CompareStrings(unique.last().s, it.s) == 0) {
                    if (m_duplicates == dupError) {
                        // With dupError the list ends up empty, and the update is closed before
                        // the exception leaves.
                        Clear();
                        EndUpdate();
                        throw EStringListError(QStringLiteral("Stringliste erlaubt keine Duplikate"));
                    }
                    continue;
                }
                unique.append(std::move(it));
            }
            m_items.swap(unique);
        }
    } else {
        m_items.swap(lines);
    }
    EndUpdate();
}

QString TStringList::DelimitedText() const
{
    // A single empty item is written as two quote characters; otherwise it would give the same
    // empty text as a list without items.
    if (Count() == 1 && m_items[0].s.isEmpty())
        return QString(2, m_quoteChar);
    QString r;
    for (int i = 0; i < Count(); ++i) {
        const QString &s = m_items[i].s;
        bool quote = false;
        for (QChar c : s) {
            // These characters would be misread on loading, so they force quotes. With comma and
            // double quote in non-strict mode, the items a b and c"d become "a b","c""d".
            if (c == m_quoteChar || c == m_delimiter || c.unicode() == 0 ||
                (!m_strictDelimiter && c.unicode() <= u' ')) {
                quote = true;
                break;
            }
        }
        if (i > 0)
            r += m_delimiter;
        if (quote) {
            r += m_quoteChar;
            for (QChar c : s) {
                r += c;
                if (c == m_quoteChar)
                    r += c;
            }
            r += m_quoteChar;
        } else {
            r += s;
        }
    }
    return r;
}

// Reads what DelimitedText writes, adding each item through Add, so a sorted list applies its
// order and duplicates rule. In strict mode blanks belong to the item; otherwise they are skipped
// around items and also end an unquoted one.
void TStringList::SetDelimitedText(const QString &S)
{
    BeginUpdate();
    Clear();
    const qsizetype n = S.size();
    // Gives 0 past the end, so the look-ahead to p + 1 and the blank loops need no bounds check of
    // their own.
    auto at = [&](qsizetype i) -> char16_t { return i < n ? S[i].unicode() : u'\0'; };
    auto isBlank = [](char16_t c) { return c >= 1 && c <= u' '; };
    const char16_t quote = m_quoteChar.unicode();
    const char16_t delim = m_delimiter.unicode();
    qsizetype p = 0;
    if (!m_strictDelimiter)
        while (isBlank(at(p)))
            ++p;
    while (p < n) {
        QString item;
        if (at(p) == quote) {
            ++p;
            while (p < n) {
                if (at(p) == quote) {
                    // Two quotes in a row inside a quoted item stand for one; a single one closes
                    // the item. If the closing quote is missing, the item runs to the end of the
                    // text.
                    if (at(p + 1) == quote) {
                        item += QChar(quote);
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += S[p];
                ++p;
            }
        } else {
            const qsizetype p1 = p;
            while (p < n && (m_strictDelimiter || at(p) > u' ') && at(p) != delim)
                ++p;
            item = S.mid(p1, p - p1);
        }
        Add(item);
        if (!m_strictDelimiter)
            while (isBlank(at(p)))
                ++p;
        if (p < n && at(p) == delim) {
            // A delimiter as the very last character means one more, empty item: "a," gives "a"
            // and "".
            if (p + 1 >= n)
                Add(QString());
            do
                ++p;
            while (!m_strictDelimiter && isBlank(at(p)));
        }
    }
    EndUpdate();
}

QString TStringList::CommaText() const
{
    TStringList tmp;
    // The temporary list formats with its own settings instead of this list's. It holds the same
    // object pointers, so it must not own them, or its destructor would free them.
    tmp.m_items = m_items;
    return tmp.DelimitedText();
}

void TStringList::SetCommaText(const QString &S)
{
    const QChar d = m_delimiter, q = m_quoteChar;
    const bool strict = m_strictDelimiter;
    m_delimiter = QLatin1Char(',');
    m_quoteChar = QLatin1Char('"');
    m_strictDelimiter = false;
    // Add can throw on a duplicate, so the list's own delimiter settings are put back on that way
    // out too before the error goes on.
    try {
        SetDelimitedText(S);
    } catch (...) {
        m_delimiter = d;
        m_quoteChar = q;
        m_strictDelimiter = strict;
        throw;
    }
    m_delimiter = d;
    m_quoteChar = q;
    m_strictDelimiter = strict;
}

// ---------------------------------------------------------------- files and streams

void TStringList::LoadFromBytes(const QByteArray &Bytes)
{
    TTextEncoding enc = TTextEncoding::UTF8();
    int preamble = 0;
    TTextEncoding::DetectBOM(Bytes, enc, preamble);
    SetText(enc.GetString(Bytes.mid(preamble)));
    // Remembered only once SetText has succeeded; if that throws, the earlier encoding stays.
    m_encoding = enc;
}

void TStringList::LoadFromBytes(const QByteArray &Bytes, const TTextEncoding &Encoding)
{
    const QByteArray pre = Encoding.GetPreamble();
    // The preamble is skipped only if the bytes really start with it, so data without one loads in
    // full.
    const qsizetype skip = (!pre.isEmpty() && Bytes.startsWith(pre)) ? pre.size() : 0;
    SetText(Encoding.GetString(Bytes.mid(skip)));
    m_encoding = Encoding;
}

QByteArray TStringList::SaveToBytes() const
{
    // Without an argument the result is UTF-8, even if the list was loaded in another encoding;
    // m_encoding is not consulted.
    return SaveToBytes(TTextEncoding::UTF8());
}

QByteArray TStringList::SaveToBytes(const TTextEncoding &Encoding) const
{
    QByteArray r = m_writeBOM ? Encoding.GetPreamble() : QByteArray();
    r += Encoding.GetBytes(Text());
    return r;
}

void TStringList::LoadFromStream(QIODevice &Stream)
{
    LoadFromBytes(Stream.readAll());
}

void TStringList::LoadFromStream(QIODevice &Stream, const TTextEncoding &Encoding)
{
    LoadFromBytes(Stream.readAll(), Encoding);
}

void TStringList::SaveToStream(QIODevice &Stream) const
{
    SaveToStream(Stream, TTextEncoding::UTF8());
}

void TStringList::SaveToStream(QIODevice &Stream, const TTextEncoding &Encoding) const
{
    const QByteArray b = SaveToBytes(Encoding);
    // Cleared so that the error text cannot pick up a code left by an earlier call. A write of
    // fewer bytes than asked for counts as a failure.
    errno = 0;
    if (Stream.write(b) != b.size())
        throw Exception(QStringLiteral("Fehler beim Schreiben: %1").arg(DeviceErrorText(Stream, errno)));
}

void TStringList::LoadFromFile(const QString &FileName)
{
    // by name (helper): reads the file its caller names
    QFile f(FileName);
    errno = 0;
    if (!f.open(QIODevice::ReadOnly))
        raiseOpen(QStringLiteral("Datei öffnen"), FileName);
    LoadFromStream(f);
}

void TStringList::LoadFromFile(const QString &FileName, const TTextEncoding &Encoding)
{
    // by name (helper): as above
    QFile f(FileName);
    errno = 0;
    if (!f.open(QIODevice::ReadOnly))
        raiseOpen(QStringLiteral("Datei öffnen"), FileName);
    LoadFromStream(f, Encoding);
}

void TStringList::SaveToFile(const QString &FileName) const
{
    // by name (helper): writes the file its caller names
    SaveToFile(FileName, TTextEncoding::UTF8());
}

void TStringList::SaveToFile(const QString &FileName, const TTextEncoding &Encoding) const
{
    // by name (helper): writes the file its caller names (a link the user has there is meant)
    saveThrough(FileName, Encoding, TSafeTarget::UserNamed);
}

void TStringList::SaveToOwnFile(const QString &FileName) const
{
    // by name (helper): writes the program's own file its caller names (no link, no other user's file)
    saveThrough(FileName, TTextEncoding::UTF8(), TSafeTarget::ProgramOwn);
}

// Returns 0 on success and otherwise the error code from ReadSideFile instead of throwing for it.
// The list is emptied first, so after such an error it holds nothing of its earlier contents.
int TStringList::LoadFromSideFile(const QString &FileName)
{
    Clear();
    QByteArray bytes;
    // by name (helper): reads the file its caller names through ReadSideFile (no link, non-blocking, size-limited)
    const int error = ReadSideFile(FileName, SideFileMaxBytes, bytes);
    if (error == 0)
        LoadFromBytes(bytes);
    return error;
}

void TStringList::saveThrough(const QString &FileName, const TTextEncoding &Encoding, TSafeTarget Kind) const
{
    // The old file stays until the new one is whole and on the disk: an index or list that cannot
    // be written completely is never left empty or cut short.
    // by name (helper): writes the file its caller names by TSafeFile of the caller's kind
    TSafeFile f(FileName, Kind);
    if (!f.open(QIODevice::WriteOnly))
        throw EOSError(f.ErrorCode(), QStringLiteral("\nDatei erstellen: %1").arg(FileName));
    const QByteArray b = SaveToBytes(Encoding);
    // commit runs only if every byte was accepted, so a short write never reaches it.
    if (f.write(b) != b.size() || !f.commit())
        throw EOSError(f.ErrorCode(), QStringLiteral("\nDatei schreiben: %1").arg(FileName));
}

// ---------------------------------------------------------------- self-freeing lists

void FreeListObjects(TStrings &List)
{
    for (int i = 0; i < List.Count(); ++i) {
        TObject *o = List.Objects(i);
        // The pointer is cleared before the delete, so the list never holds a freed object and an
        // owning list will not free it a second time. The texts stay in the list.
        List.SetObject(i, nullptr);
        delete o;
    }
}
