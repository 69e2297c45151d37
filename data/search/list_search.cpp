#include "list_search.h"

#include "adr_lists.h"
#include "adr_record.h"
#include "adr_session.h"
#include "tw_tools.h"

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>



// A lower-cased search term, prepared for matching values as they are stored: a value is never
// lower-cased as a whole, its units are lower-cased while they are compared. Nothing per address
// is kept between searches, so a changed address is always searched as it is now and a large file
// costs no memory for its search.
struct TFoldedTermData {
    QString Lower;
    // The units whose lower case is the term's first unit ("s" and "S"; "k", "K" and the Kelvin
    // sign, ...): each occurrence of the term begins with one of them.
    std::vector<char16_t> FirstUnits;
#if defined(__SSE2__)
    // Up to four first units, each in every lane, for comparing eight units at a time; made
    // once per term, not once per value.
    __m128i Want[4] = {};
#endif
};

namespace {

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

TFoldedTermData MakeTerm(const QString &Lower)
{
    TFoldedTermData t;
    t.Lower = Lower;
    if (Lower.isEmpty())
        return t;
    // Looked up once per first unit: the search box asks again with every key.
    thread_local QHash<char16_t, std::vector<char16_t>> known;
    const char16_t first = Lower.front().unicode();
    auto it = known.constFind(first);
    if (it == known.constEnd()) {
        std::vector<char16_t> units;
        for (char32_t u = 0; u <= 0xFFFF; ++u)
            if (LowerChar(QChar(char16_t(u))).unicode() == first)
                units.push_back(char16_t(u));
        it = known.insert(first, std::move(units));
    }
    t.FirstUnits = *it;
#if defined(__SSE2__)
    for (size_t k = 0; k < 4 && !t.FirstUnits.empty(); ++k)
        t.Want[k] = _mm_set1_epi16(short(t.FirstUnits[std::min(k, t.FirstUnits.size() - 1)]));
#endif
    return t;
}

// The next position at or after From, up to Last, whose unit is one of the term's first units;
// Last + 1 when there is none. With SSE2 eight units are compared at a time.
qsizetype NextFirstUnit(const char16_t *Text, qsizetype From, qsizetype Last, const TFoldedTermData &Term)
{
    const char16_t *units = Term.FirstUnits.data();
    const size_t count = Term.FirstUnits.size();
    qsizetype p = From;
#if defined(__SSE2__)
    if (count <= 4) {
        const __m128i *want = Term.Want;
        for (; p + 8 <= Last + 1; p += 8) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Text + p));
            const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chunk, want[0]), _mm_cmpeq_epi16(chunk, want[1])),
                                             _mm_or_si128(_mm_cmpeq_epi16(chunk, want[2]), _mm_cmpeq_epi16(chunk, want[3])));
            if (const int mask = _mm_movemask_epi8(hit))
                return p + (__builtin_ctz(unsigned(mask)) >> 1);
        }
    }
#endif
    for (; p <= Last; ++p)
        for (size_t k = 0; k < count; ++k)
            if (Text[p] == units[k])
                return p;
    return Last + 1;
}

// The first occurrence of a non-empty Term in Value (letter case as LowerChar folds it), -1 when
// none.
qsizetype FindTerm(QStringView Value, const TFoldedTermData &Term)
{
    const qsizetype m = Term.Lower.size();
    const qsizetype last = Value.size() - m;
    if (last < 0)
        return -1;
    const char16_t *text = reinterpret_cast<const char16_t *>(Value.utf16());
    const char16_t *term = reinterpret_cast<const char16_t *>(Term.Lower.utf16());
    for (qsizetype pos = NextFirstUnit(text, 0, last, Term); pos <= last; pos = NextFirstUnit(text, pos + 1, last, Term)) {
        qsizetype j = 1;
        while (j < m && LowerChar(QChar(text[pos + j])).unicode() == term[j])
            ++j;
        if (j == m)
            return pos;
    }
    return -1;
}

// The test of one non-empty term against one value: the first occurrence counts.
bool TermInValue(QStringView Value, const TFoldedTermData &Term, bool WholeWord)
{
    const qsizetype pos = FindTerm(Value, Term);
    if (pos < 0)
        return false;
    return !WholeWord || BoundedAsWord(Value, 0, Value.size(), pos, Term.Lower.size());
}

} // namespace

// ---------------------------------------------------------------- the text test
struct TPreparedSearch {
    bool AllFields = true;
    int Field = NoAdrField;           // single field: its index, NoAdrField when none
    std::vector<TFoldedTermData> Terms;        // all fields: the terms; single field: the whole text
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
            s.Terms.push_back(MakeTerm(parts.first()));
        } else {
            for (const QString &t : parts)
                s.Terms.push_back(MakeTerm(t.trimmed()));
        }
    } else {
        s.Terms.push_back(MakeTerm(P.TextLower));
        s.Field = AdrFieldIndexOf(P.FieldName.toUpper());
    }
    return s;
}

// A term against the fields of a record, in field order.
bool TermInRecord(const TAdresse *A, const TFoldedTermData &Term, bool WholeWord)
{
    if (Term.Lower.isEmpty()) {
        for (int m = 0; m < AdrFieldCount; ++m)
            if (A->View(m).isEmpty())
                return true;
        return false;
    }
    for (int m = 0; m < AdrFieldCount; ++m) {
        const QStringView v = A->View(m);
        if (v.size() >= Term.Lower.size() && TermInValue(v, Term, WholeWord))
            return true;
    }
    return false;
}

bool TextMatches(const TAdresse *A, const TPreparedSearch &S)
{
    if (S.MatchEverything)
        return true;
    if (S.AllFields) {
        for (const TFoldedTermData &t : S.Terms)
            if (!TermInRecord(A, t, S.WholeWord))
                return false;
        return true;
    }
    const TFoldedTermData &text = S.Terms.front();
    const QStringView value = S.Field != NoAdrField ? A->View(S.Field) : QStringView();
    if (text.Lower.isEmpty())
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

TFoldedTerm::TFoldedTerm(const QString &Lower) : m_data(std::make_shared<const TFoldedTermData>(MakeTerm(Lower))) {}

qsizetype TFoldedTerm::Size() const
{
    return m_data ? m_data->Lower.size() : 0;
}

qsizetype TFoldedTerm::IndexIn(QStringView Value) const
{
    if (Size() == 0)
        return 0;
    return FindTerm(Value, *m_data);
}

QChar LowerCaseSearchChar(QChar C)
{
    return LowerChar(C);
}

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
    return TextMatches(Adr, Prepare(Params));
}

TListSearchRun::TListSearchRun(const TAdrList &List, const TListSearchParams &Params, bool CheckKeptKeys)
    : m_list(List), m_params(Params), m_prepared(std::make_unique<TPreparedSearch>(Prepare(Params))),
      m_hit(std::size_t(List.Count()), 0), m_total(List.Count())
{
    if (!CheckKeptKeys)
        return;
    auto maker = std::make_unique<TAdrSortKeyMaker>(Session().SortKeyField1);
    // Keys kept before any kind was named (a file just read) are taken as this kind's.
    if (Session().ViewList.KeptKeysKind().isEmpty())
        Session().ViewList.UseKeptKeysOf(maker->Kind());
    // Only keys of the kind the shown list keeps can be compared.
    if (maker->Kind() != Session().ViewList.KeptKeysKind())
        return;
    m_keyCheck = std::make_unique<TKeptKeyCheck>();
    m_keyCheck->Kind = maker->Kind();
    m_keyCheck->Equal.assign(std::size_t(m_total), 0);
    m_keyMaker = std::move(maker);
}

TListSearchRun::~TListSearchRun() = default;

bool TListSearchRun::Step(int Count)
{
    const qint64 end = std::min<qint64>(m_total, qint64(m_next) + std::max(Count, 1));
    return examine(int(end), {});
}

bool TListSearchRun::StepFor(qint64 Nanoseconds)
{
    QElapsedTimer clock;
    clock.start();
    return examine(m_total, [&] { return clock.nsecsElapsed() < Nanoseconds; });
}

bool TListSearchRun::examine(int End, const std::function<bool()> &KeepOn)
{
    const int begin = m_next;
    // A list that lost records since the start cannot be read at the old indexes.
    if (End > m_list.Count()) {
        m_next = End;
        return Done();
    }
    const TPreparedSearch &prepared = *m_prepared;
    TKeptKeyCheck *check = m_keyCheck.get();
    const TMyStrList &view = Session().ViewList;
    auto run = [&](size_t From, size_t To) {
        thread_local QString key;
        for (int i = begin + int(From), to = begin + int(To); i < to; ++i) {
            const TAdresse *a = m_list.Items(i);
            if (Skipped(a, m_params))
                continue;
            if (!prepared.MatchEverything && !TextMatches(a, prepared))
                continue;
            m_hit[std::size_t(i)] = 1;
            if (!check)
                continue;
            if (const QString *kept = view.KeptKey(i)) {
                m_keyMaker->KeyInto(a, key);
                check->Equal[std::size_t(i)] = *kept == key;
            }
        }
    };
    // The list threads read the records in small chunks while this thread takes its own share
    // and then waits for them, so nothing else touches the list meanwhile. The pool keeps its
    // threads between keystrokes, so a search does not pay for starting them. A part of a few
    // thousand records is not worth the threads.
    const size_t n = size_t(End - begin);
    m_next = begin + int(ForListChunks(n, n < 2048 ? n : 1024, run, KeepOn));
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
