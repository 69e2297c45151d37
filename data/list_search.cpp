#include "list_search.h"

#include "adr_lists.h"
#include "adr_record.h"
#include "adr_session.h"
#include "tw_tools.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <vector>



namespace {

// Joins the lower-cased values of one record in the cache. Field values never hold it (record
// lines use it to join values), so a search term without it cannot match across two fields.
constexpr char16_t FieldSep = 0x0001;

const QString &WordLetters()
{
    static const QString letters =
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZäöüÄÖÜß");
    return letters;
}

inline bool IsWordLetter(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    return WordLetters().contains(c);
}

inline QChar LowerChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= u'A' && u <= u'Z') ? QChar(char16_t(u + 32)) : c;
    return c.toLower();
}

// Whether the occurrence at Pos (Len units) inside the value [Start, End) of Text stands as a word.
inline bool BoundedAsWord(QStringView Text, qsizetype Start, qsizetype End, qsizetype Pos, qsizetype Len)
{
    if (Pos > Start && IsWordLetter(Text[Pos - 1]))
        return false;
    if (Pos + Len < End && IsWordLetter(Text[Pos + Len]))
        return false;
    return true;
}

// The first occurrence of a non-empty Needle in Text at or after From, -1 when none. Looks for
// the needle's first character with the library's vectorised character search and compares the
// rest in place: most values do not hold the first character at all.
qsizetype FindText(QStringView Text, QStringView Needle, qsizetype From = 0)
{
    const qsizetype m = Needle.size();
    const QChar first = Needle.front();
    const QStringView rest = Needle.mid(1);
    const qsizetype last = Text.size() - m;
    qsizetype pos = From;
    while (pos <= last) {
        pos = Text.indexOf(first, pos);
        if (pos < 0 || pos > last)
            return -1;
        if (m == 1 || Text.mid(pos + 1, m - 1) == rest)
            return pos;
        ++pos;
    }
    return -1;
}

// The test of one non-empty term against one lower-cased value: the first occurrence counts.
bool TermInValue(QStringView Value, QStringView Term, bool WholeWord)
{
    const qsizetype pos = FindText(Value, Term);
    if (pos < 0)
        return false;
    return !WholeWord || BoundedAsWord(Value, 0, Value.size(), pos, Term.size());
}

// ---------------------------------------------------------------- kept lower-cased values
// One record's lower-cased values, joined by FieldSep in field order. The values as they were
// read are kept too: while the cache holds a copy of a value, any change of the field gives the
// field other data (a copy is never changed in place and its memory is never reused), so the
// data pointers and sizes of the fields tell whether the record changed without reading its
// text. They are compared through one 64-bit fingerprint: each field adds its pointer and size
// times odd constants of its own, so a change of any single field always changes the sum.
struct TSearchEntry {
    const TAdresse *Adr = nullptr;
    quint64 Fingerprint = 0;
    quint64 NonEmpty = 0;
    std::vector<QString> Source;
    QString Lower;
};

std::vector<TSearchEntry> &Cache()
{
    static std::vector<TSearchEntry> cache;
    return cache;
}

quint64 RecordFingerprint(const TAdresse *Adr)
{
    const auto &members = AdrFieldMembers();
    quint64 h = 0;
    for (int f = 0; f < AdrFieldCount; ++f) {
        const QString &v = Adr->*members[f];
        const quint64 k = 0x9E3779B97F4A7C15ull + 2ull * quint64(f) * 0x632BE59BD9B4E019ull; // odd
        h += quint64(quintptr(v.constData())) * k + quint64(v.size()) * (k ^ 0xC2B2AE3D27D4EB4Full);
    }
    return h;
}

bool EntryCurrent(const TSearchEntry &E, const TAdresse *Adr)
{
    return E.Adr == Adr && E.Fingerprint == RecordFingerprint(Adr);
}

void FillEntry(TSearchEntry &E, const TAdresse *Adr)
{
    const auto &members = AdrFieldMembers();
    E.Adr = Adr;
    E.NonEmpty = 0;
    E.Source.clear();
    qsizetype total = AdrFieldCount - 1;
    for (int f = 0; f < AdrFieldCount; ++f) {
        const QString &v = Adr->*members[f];
        if (!v.isEmpty()) {
            E.NonEmpty |= quint64(1) << f;
            E.Source.push_back(v);
            total += v.size();
        }
    }
    E.Fingerprint = RecordFingerprint(Adr);
    E.Lower.resize(total);
    QChar *out = E.Lower.data();
    for (int f = 0; f < AdrFieldCount; ++f) {
        if (f > 0)
            *out++ = QChar(FieldSep);
        const QString &v = Adr->*members[f];
        for (QChar c : v)
            *out++ = LowerChar(c);
    }
}

// The search's own threads: the program's global pool may be busy with other work.
QThreadPool &SearchPool()
{
    static QThreadPool pool;
    static const bool init = [] {
        pool.setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 8));
        pool.setExpiryTimeout(-1);
        return true;
    }();
    (void)init;
    return pool;
}

const TSearchEntry &EntryFor(int Index, const TAdresse *Adr)
{
    TSearchEntry &e = Cache()[std::size_t(Index)];
    if (!EntryCurrent(e, Adr))
        FillEntry(e, Adr);
    return e;
}

constexpr quint64 AllFieldsSet = (quint64(1) << AdrFieldCount) - 1;

// The value of field F inside a joined text.
QStringView FieldView(QStringView Joined, int F)
{
    qsizetype start = 0;
    for (int i = 0; i < F; ++i) {
        start = Joined.indexOf(QChar(FieldSep), start);
        if (start < 0)
            return {};
        ++start;
    }
    qsizetype end = Joined.indexOf(QChar(FieldSep), start);
    if (end < 0)
        end = Joined.size();
    return Joined.mid(start, end - start);
}

} // namespace

// ---------------------------------------------------------------- the text test
struct TPreparedSearch {
    bool AllFields = true;
    int FieldIndex = -1;           // single field: its position in the record, -1 when none
    QList<QString> Terms;          // all fields: the terms; single field: the whole text
    bool WholeWord = false;
    bool MatchEverything = false;
};

namespace {

TPreparedSearch Prepare(const TListSearchParams &P)
{
    TPreparedSearch s;
    s.WholeWord = P.WholeWord;
    s.MatchEverything = P.MatchEverything;
    s.AllFields = P.FieldName == AllFieldsText;
    if (s.AllFields) {
        const QStringList parts = SplitSepFields(QLatin1Char('+'), P.TextLower);
        if (parts.size() == 1) {
            s.Terms << parts.first();
        } else {
            for (const QString &t : parts)
                s.Terms << t.trimmed();
        }
    } else {
        s.Terms << P.TextLower;
        const TAdrFieldMember m = AdrFieldMemberOf(P.FieldName.toUpper());
        const auto &members = AdrFieldMembers();
        for (int f = 0; f < AdrFieldCount; ++f)
            if (m && members[f] == m)
                s.FieldIndex = f;
    }
    return s;
}

// A term against every field of a joined lower-cased record.
bool TermInRecord(const TSearchEntry &E, const QString &Term, bool WholeWord)
{
    if (Term.isEmpty())
        return E.NonEmpty != AllFieldsSet;
    const QStringView joined(E.Lower);
    if (Term.contains(QChar(FieldSep))) {
        // Cannot be told by the joined text; no value holds the separator anyway.
        for (int f = 0; f < AdrFieldCount; ++f)
            if (TermInValue(FieldView(joined, f), Term, WholeWord))
                return true;
        return false;
    }
    if (!WholeWord)
        return FindText(joined, Term) >= 0;
    qsizetype from = 0;
    while (from <= joined.size()) {
        const qsizetype pos = FindText(joined, Term, from);
        if (pos < 0)
            return false;
        const qsizetype start = pos == 0 ? 0 : joined.lastIndexOf(QChar(FieldSep), pos - 1) + 1;
        qsizetype end = joined.indexOf(QChar(FieldSep), pos + Term.size());
        if (end < 0)
            end = joined.size();
        if (BoundedAsWord(joined, start, end, pos, Term.size()))
            return true;
        // Later occurrences in the same value are not tried.
        from = end + 1;
    }
    return false;
}

bool TextMatches(const TSearchEntry &E, const TPreparedSearch &S)
{
    if (S.MatchEverything)
        return true;
    if (S.AllFields) {
        for (const QString &t : S.Terms)
            if (!TermInRecord(E, t, S.WholeWord))
                return false;
        return true;
    }
    const QString &text = S.Terms.first();
    const QStringView value = S.FieldIndex >= 0 ? FieldView(E.Lower, S.FieldIndex) : QStringView();
    if (text.isEmpty())
        return value.isEmpty();
    return TermInValue(value, text, S.WholeWord && value.size() >= 2);
}

bool Skipped(const TAdresse *A, const TListSearchParams &P)
{
    if (P.MarkedOnly && !A->Markiert)
        return true;
    if (P.FilterShown && !A->InFilter)
        return true;
    if (A->Deleted != 0)
        return true;
    if (!P.Category.isEmpty() && P.Category != AllCategoriesText && !AdrInCategory(A, P.Category))
        return true;
    return false;
}

} // namespace

QString LowerCaseSearch(const QString &S)
{
    QString r = S;
    for (QChar &c : r)
        c = LowerChar(c);
    return r;
}

bool AdrMatchesSearch(const TAdresse *Adr, const TListSearchParams &Params)
{
    if (!Adr || Skipped(Adr, Params))
        return false;
    TSearchEntry e;
    FillEntry(e, Adr);
    return TextMatches(e, Prepare(Params));
}

TListSearchRun::TListSearchRun(const TAdrList &List, const TListSearchParams &Params)
    : m_list(List), m_params(Params), m_prepared(std::make_unique<TPreparedSearch>(Prepare(Params))),
      m_hit(std::size_t(List.Count()), 0), m_total(List.Count())
{
    std::vector<TSearchEntry> &cache = Cache();
    if (cache.size() != std::size_t(m_total))
        cache.resize(std::size_t(m_total));
}

TListSearchRun::~TListSearchRun() = default;

bool TListSearchRun::Step(int Count)
{
    const int begin = m_next;
    const int end = int(std::min<qint64>(m_total, qint64(begin) + std::max(Count, 1)));
    m_next = end;
    // A list that lost records since the start cannot be read at the old indexes.
    if (end > m_list.Count() || Cache().size() < std::size_t(end))
        return Done();
    const TPreparedSearch &prepared = *m_prepared;
    auto run = [&](int from, int to) {
        for (int i = from; i < to; ++i) {
            const TAdresse *a = m_list.Items(i);
            if (Skipped(a, m_params))
                continue;
            if (prepared.MatchEverything || TextMatches(EntryFor(i, a), prepared))
                m_hit[std::size_t(i)] = 1;
        }
    };
    const int n = end - begin;
    // A part of a search is worth the pool once it has a few thousand records: a record read for
    // the first time costs microseconds.
    const int threads = n < 2048 ? 1 : std::clamp(SearchPool().maxThreadCount(), 1, 8);
    if (threads == 1) {
        run(begin, end);
    } else {
        // Each worker reads its own records and fills its own cache entries while the caller
        // waits, so nothing else touches the list meanwhile. The pool keeps its threads between
        // keystrokes, so a search does not pay for starting them.
        QSemaphore done;
        const int chunk = (n + threads - 1) / threads;
        int started = 0;
        for (int t = 1; t < threads; ++t) {
            const int from = begin + t * chunk;
            const int to = std::min(end, from + chunk);
            if (from >= to)
                continue;
            SearchPool().start([&run, &done, from, to] {
                run(from, to);
                done.release();
            });
            ++started;
        }
        run(begin, std::min(end, begin + chunk));
        done.acquire(started);
    }
    return Done();
}

QList<int> TListSearchRun::Hits() const
{
    QList<int> result;
    for (int i = 0; i < m_total; ++i)
        if (m_hit[std::size_t(i)])
            result.append(i);
    return result;
}

QList<int> ListSearch(const TAdrList &List, const TListSearchParams &Params)
{
    TListSearchRun run(List, Params);
    run.Step(run.Total());
    return run.Hits();
}

void ClearListSearchCache()
{
    std::vector<TSearchEntry>().swap(Cache());
}

QString KeywordStepKey(const QString &SearchText)
{
    return LowerCaseSearch(SearchText.mid(1, 100));
}

bool MatchKeywordPrefix(const QString &KeywordLower, const QString &Key)
{
    if (KeywordLower.isEmpty())
        return false;
    if (KeywordLower.contains(QLatin1Char(','))) {
        for (const QString &part : KeywordLower.split(QLatin1Char(',')))
            if (part.trimmed().startsWith(Key))
                return true;
        return false;
    }
    return KeywordLower.startsWith(Key);
}

int FindKeywordPosition(const TAdrList &List, const TMyStrList &View, const QString &Key, int Start, int Stop)
{
    const int count = View.Count();
    const int step = Start <= Stop ? 1 : -1;
    for (int p = Start; step > 0 ? p <= Stop : p >= Stop; p += step) {
        if (p < 0 || p >= count)
            continue;
        const int entry = Session().SortAscending ? p : count - 1 - p;
        const int adrIndex = View.Objects(entry);
        if (adrIndex < 0 || adrIndex >= List.Count())
            continue;
        if (MatchKeywordPrefix(LowerCaseSearch(List.Items(adrIndex)->Stichwort), Key))
            return p;
    }
    return -1;
}

int TypeAheadIndex(const TMyStrList &View, int Current, QChar Typed)
{
    const QChar k = LowerChar(Typed);
    auto startsWithK = [&](int i) {
        const QString &s = View.Strings(i);
        return !s.isEmpty() && LowerChar(s.at(0)) == k;
    };
    const int count = View.Count();
    if (Current >= 0 && Current + 1 < count && startsWithK(Current) && startsWithK(Current + 1))
        return Current + 1;
    for (int i = 0; i < count; ++i) {
        if (startsWithK(i))
            return i == Current ? -1 : i;
    }
    return -1;
}
