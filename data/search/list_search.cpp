#include "list_search.h"

#include "adr_lists.h"
#include "adr_record.h"
#include "adr_session.h"
#include "tw_tools.h"

#include <QElapsedTimer>
#include <QHash>

#include <algorithm>
#include <array>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

// A lower-cased search term, prepared for matching values as they are stored: a value is never
// lower-cased as a whole, its units are folded while they are compared. Nothing per address is
// kept between searches, so a changed address is always searched as it is now and a large file
// costs no memory for its search.
//
// Letter case is folded fully, as the Unicode case folding does it: "ß" and "ẞ" are "ss", the
// ligature "ﬁ" is "fi", the long s is "s". So "Strasse" finds "Straße" and "Groß" finds
// "GROSS"; a term and a value then may cover stretches of different lengths, and a hit is the
// stretch of the value, in whole units, whose folding is the term's.
struct TFoldedTermData {
    QString Folded;
    // The fewest units of a value that can fold to the term (fewer than its length where a
    // value's "ß" can stand for its "ss").
    qsizetype MinLength = 0;
    // The units whose folding begins with the term's first unit ("s", "S", "ß", the long s, ...):
    // each occurrence of the term begins with one of them.
    std::vector<char16_t> FirstUnits;
    // More than four first units: the ASCII ones are compared eight at a time and every other
    // unit is looked up (there are few of them in a value).
    bool MixedFirstUnits = false;
#if defined(__SSE2__)
    // Up to four first units (or the ASCII ones), each in every lane, for comparing eight units at
    // a time; made once per term, not once per value.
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

// Every UTF-16 unit as the search compares it: lower-cased as LowerChar does it, then folded
// fully. Most units fold to one unit; the hundred or so that fold to two or three ("ß", the
// ligatures, some Greek and Armenian letters) are kept apart.
struct TFoldTable {
    std::vector<char16_t> One;           // the unit's folding when it is one unit
    std::vector<uint8_t> ManyAt;         // 0, or 1 + the index of its folding in Many
    std::vector<std::array<char16_t, 3>> Many;
    std::vector<uint8_t> ManyLength;
};

const TFoldTable &FoldTable()
{
    static const TFoldTable table = [] {
        TFoldTable t;
        t.One.resize(0x10000);
        t.ManyAt.assign(0x10000, 0);
        for (char32_t u = 0; u <= 0xFFFF; ++u) {
            const char16_t l = LowerChar(QChar(char16_t(u))).unicode();
            t.One[u] = l;
            if (l < 0x80 || QChar::isSurrogate(l) || !u_hasBinaryProperty(l, UCHAR_CHANGES_WHEN_CASEFOLDED))
                continue;
            const UChar source[1] = {l};
            UChar folded[4] = {};
            UErrorCode error = U_ZERO_ERROR;
            const int32_t n = u_strFoldCase(folded, 4, source, 1, U_FOLD_CASE_DEFAULT, &error);
            if (U_FAILURE(error) || n < 1 || n > 3)
                continue;
            // The capital I with dot folds to "i" and a combining dot above; the dot is no letter
            // a user types, so it folds to "i" alone, as its lower case is.
            if (n == 1 || (n == 2 && folded[1] == 0x0307)) {
                t.One[u] = folded[0];
                continue;
            }
            t.Many.push_back({folded[0], folded[1], n > 2 ? folded[2] : char16_t(0)});
            t.ManyLength.push_back(uint8_t(n));
            t.ManyAt[u] = uint8_t(t.Many.size());
        }
        return t;
    }();
    return table;
}

// Appends the folding of one unit.
inline void AppendFolded(QString &Out, char16_t U, const TFoldTable &T)
{
    if (const uint8_t k = T.ManyAt[U]) {
        for (int i = 0; i < T.ManyLength[k - 1]; ++i)
            Out += QChar(T.Many[k - 1][size_t(i)]);
        return;
    }
    Out += QChar(T.One[U]);
}

// The first unit of a unit's folding.
inline char16_t FirstFolded(char16_t U, const TFoldTable &T)
{
    const uint8_t k = T.ManyAt[U];
    return k ? T.Many[k - 1][0] : T.One[U];
}

TFoldedTermData MakeTerm(const QString &Lower)
{
    TFoldedTermData t;
    const TFoldTable &fold = FoldTable();
    t.Folded.reserve(Lower.size());
    for (QChar c : Lower)
        AppendFolded(t.Folded, c.unicode(), fold);
    const qsizetype m = t.Folded.size();
    if (m == 0)
        return t;
    // The fewest value units: each covers one unit of the term, or a whole multi-unit folding.
    std::vector<qsizetype> fewest(size_t(m) + 1, 0);
    for (qsizetype j = 1; j <= m; ++j) {
        qsizetype best = fewest[size_t(j) - 1] + 1;
        for (size_t k = 0; k < fold.Many.size(); ++k) {
            const qsizetype len = fold.ManyLength[k];
            if (len > j || fewest[size_t(j - len)] + 1 >= best)
                continue;
            if (std::equal(fold.Many[k].begin(), fold.Many[k].begin() + len, t.Folded.utf16() + (j - len)))
                best = fewest[size_t(j - len)] + 1;
        }
        fewest[size_t(j)] = best;
    }
    t.MinLength = fewest[size_t(m)];
    // Looked up once per first unit: the search box asks again with every key.
    thread_local QHash<char16_t, std::vector<char16_t>> known;
    const char16_t first = t.Folded.front().unicode();
    auto it = known.constFind(first);
    if (it == known.constEnd()) {
        std::vector<char16_t> units;
        for (char32_t u = 0; u <= 0xFFFF; ++u)
            if (FirstFolded(char16_t(u), fold) == first)
                units.push_back(char16_t(u));
        it = known.insert(first, std::move(units));
    }
    t.FirstUnits = *it;
    t.MixedFirstUnits = t.FirstUnits.size() > 4;
#if defined(__SSE2__)
    std::vector<char16_t> want;
    for (char16_t u : t.FirstUnits)
        if (!t.MixedFirstUnits || u < 0x80)
            want.push_back(u);
    // A term whose first unit only folded units reach has no ASCII ones: every other unit is then
    // looked up, and the lanes wait for a unit no text holds.
    if (want.empty())
        want.push_back(0xFFFF);
    for (size_t k = 0; k < 4; ++k)
        t.Want[k] = _mm_set1_epi16(short(want[std::min(k, want.size() - 1)]));
#endif
    return t;
}

inline bool IsFirstUnit(char16_t U, const TFoldedTermData &Term)
{
    for (char16_t f : Term.FirstUnits)
        if (U == f)
            return true;
    return false;
}

// The next position at or after From, up to Last, whose unit is one of the term's first units;
// Last + 1 when there is none. With SSE2 eight units are compared at a time.
qsizetype NextFirstUnit(const char16_t *Text, qsizetype From, qsizetype Last, const TFoldedTermData &Term)
{
    qsizetype p = From;
#if defined(__SSE2__)
    const __m128i *want = Term.Want;
    if (!Term.MixedFirstUnits) {
        for (; p + 8 <= Last + 1; p += 8) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Text + p));
            const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chunk, want[0]), _mm_cmpeq_epi16(chunk, want[1])),
                                             _mm_or_si128(_mm_cmpeq_epi16(chunk, want[2]), _mm_cmpeq_epi16(chunk, want[3])));
            if (const int mask = _mm_movemask_epi8(hit))
                return p + (__builtin_ctz(unsigned(mask)) >> 1);
        }
    } else {
        const __m128i high = _mm_set1_epi16(short(0xFF80));
        const __m128i zero = _mm_setzero_si128();
        for (; p + 8 <= Last + 1; p += 8) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(Text + p));
            const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(chunk, high), zero);
            const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(chunk, want[0]), _mm_cmpeq_epi16(chunk, want[1])),
                                             _mm_andnot_si128(ascii, _mm_set1_epi16(-1)));
            // Two bits a unit, one for each of its bytes.
            for (unsigned mask = unsigned(_mm_movemask_epi8(hit)); mask;) {
                const int lane = __builtin_ctz(mask) >> 1;
                if (IsFirstUnit(Text[p + lane], Term))
                    return p + lane;
                mask &= ~(3u << (2 * lane));
            }
        }
    }
#endif
    for (; p <= Last; ++p)
        if (IsFirstUnit(Text[p], Term))
            return p;
    return Last + 1;
}

// The number of units of Text from Pos whose folding is the term, 0 when the term does not begin
// there. The term's end must be a unit's end: "s" is not found in "ß".
inline qsizetype MatchAt(const char16_t *Text, qsizetype Size, qsizetype Pos, const QString &Term, const TFoldTable &T)
{
    const char16_t *term = reinterpret_cast<const char16_t *>(Term.utf16());
    const qsizetype m = Term.size();
    qsizetype j = 0, q = Pos;
    for (; j < m; ++q) {
        if (q >= Size)
            return 0;
        const char16_t u = Text[q];
        if (u < 0x80) {
            if (((u >= u'A' && u <= u'Z') ? char16_t(u + 32) : u) != term[j])
                return 0;
            ++j;
        } else if (const uint8_t k = T.ManyAt[u]) {
            const qsizetype len = T.ManyLength[k - 1];
            if (j + len > m || !std::equal(T.Many[k - 1].begin(), T.Many[k - 1].begin() + len, term + j))
                return 0;
            j += len;
        } else {
            if (T.One[u] != term[j])
                return 0;
            ++j;
        }
    }
    return q - Pos;
}

struct TTermHit {
    qsizetype Pos = -1;
    qsizetype Length = 0;
};

// The first occurrence at or after From of a non-empty Term in Value (letter case folded fully),
// Pos -1 when none.
TTermHit FindTerm(QStringView Value, const TFoldedTermData &Term, qsizetype From = 0)
{
    const qsizetype n = Value.size();
    const qsizetype last = n - Term.MinLength;
    if (last < From)
        return {};
    const TFoldTable &fold = FoldTable();
    const char16_t *text = reinterpret_cast<const char16_t *>(Value.utf16());
    for (qsizetype pos = NextFirstUnit(text, From, last, Term); pos <= last; pos = NextFirstUnit(text, pos + 1, last, Term))
        if (const qsizetype len = MatchAt(text, n, pos, Term.Folded, fold))
            return {pos, len};
    return {};
}

// The test of one non-empty term against one value: the first occurrence counts.
bool TermInValue(QStringView Value, const TFoldedTermData &Term, bool WholeWord)
{
    const TTermHit hit = FindTerm(Value, Term);
    if (hit.Pos < 0)
        return false;
    return !WholeWord || BoundedAsWord(Value, 0, Value.size(), hit.Pos, hit.Length);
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
    if (Term.Folded.isEmpty()) {
        for (int m = 0; m < AdrFieldCount; ++m)
            if (A->View(m).isEmpty())
                return true;
        return false;
    }
    for (int m = 0; m < AdrFieldCount; ++m) {
        const QStringView v = A->View(m);
        if (v.size() >= Term.MinLength && TermInValue(v, Term, WholeWord))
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
    if (text.Folded.isEmpty())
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

bool TFoldedTerm::IsEmpty() const
{
    return !m_data || m_data->Folded.isEmpty();
}

qsizetype TFoldedTerm::IndexIn(QStringView Value, qsizetype *Length, qsizetype From) const
{
    if (IsEmpty()) {
        if (Length)
            *Length = 0;
        return From <= Value.size() ? From : -1;
    }
    const TTermHit hit = FindTerm(Value, *m_data, From);
    if (Length)
        *Length = hit.Length;
    return hit.Pos;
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
