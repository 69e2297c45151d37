#pragma once
// The search behind the main window's search box, the keyword stepping and the type-ahead of the
// name list, and the state they leave for other commands (search and replace, the selection
// commands, the detail view and the address window read it).
//
// Everything here works on the address list and the shown list only, without a window, so the
// search can be run and tested headless. The window layer turns the search box and its buttons
// into a TListSearchParams and shows the result.
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TAdrList;
class TAdrSortKeyMaker;
class TMyStrList;
struct TAdresse;
struct TKeptKeyCheck;

// ---------------------------------------------------------------- texts
// The search-field box's entry that searches every field, and the view box's entry for all
// categories.
inline const QString AllFieldsText = QStringLiteral("Alle Felder");
inline const QString AllCategoriesText = QStringLiteral("*.* Alle");

// The search state (search term, field, category, the edit-jump request) is the session's
// (adr_session.h).

// ---------------------------------------------------------------- the list search
struct TListSearchParams {
    QString TextLower;           // the search text lower-cased (LowerCaseSearch), not trimmed
    QString FieldName;           // AllFieldsText or one field name
    QString Category;            // AllCategoriesText or empty: every category
    bool WholeWord = false;
    bool MarkedOnly = false;     // only marked addresses
    bool FilterShown = false;    // only addresses of the active filter (InFilter)
    bool MatchEverything = false; // the trimmed text is empty: every remaining address matches
};

// Lower-casing of search texts and values: one UTF-16 unit stays one unit, umlauts included.
QString LowerCaseSearch(const QString &S);

// One unit lower-cased as LowerCaseSearch does it.
QChar LowerCaseSearchChar(QChar C);

// A lower-cased term prepared for finding it in values as they are stored, each unit of the value
// folded only while it is compared: no lower-cased copy of a value is made. Letter case is folded
// fully ("ß" is "ss" both ways, "ﬁ" is "fi"), so a hit may be longer or shorter than the term:
// it is the stretch of whole units of the value whose folding is the term's. Made on one thread,
// it may then be used by many at once.
struct TFoldedTermData;
class TFoldedTerm {
public:
    TFoldedTerm() = default;
    explicit TFoldedTerm(const QString &Lower);
    bool IsEmpty() const;
    // The 0-based position in Value of the first hit at or after From, -1 when none; Length (when
    // given) gets the number of units of Value the hit covers. An empty term is at From, 0 long.
    qsizetype IndexIn(QStringView Value, qsizetype *Length = nullptr, qsizetype From = 0) const;

private:
    std::shared_ptr<const TFoldedTermData> m_data;
};

// The AdrList indexes of the addresses that the search finds, in list order. Deleted addresses
// are never found. The records are read as they are at the call: nothing is kept between calls,
// so callers need not tell the search about changes.
QList<int> ListSearch(const TAdrList &List, const TListSearchParams &Params);
// The same search done in parts, so that a window can answer its user between them: each Step()
// examines the next records of the list; once Done(), Hits() is what ListSearch gives for the
// list as it was during the steps. The list must keep its records while a run is under way (start
// a new run after records were added, removed or the file changed).
struct TPreparedSearch;
class TListSearchRun {
public:
    // With CheckKeptKeys the steps also tell, for each hit, whether its shown-list key is still
    // the kept one (KeptKeyCheck, for BuildViewList), so that showing the hits makes few keys.
    TListSearchRun(const TAdrList &List, const TListSearchParams &Params, bool CheckKeptKeys = false);
    ~TListSearchRun();
    TListSearchRun(const TListSearchRun &) = delete;
    TListSearchRun &operator=(const TListSearchRun &) = delete;

    // Examines up to Count further records; true when every record has been examined.
    bool Step(int Count);
    // Examines further records for about Nanoseconds (at least one record); true when every
    // record has been examined.
    bool StepFor(qint64 Nanoseconds);
    bool Done() const { return m_next >= m_total; }
    // The number of records the run examines (the list's count when it was started).
    int Total() const { return m_total; }
    const TListSearchParams &Params() const { return m_params; }
    // The hits in list order (complete once Done()).
    QList<int> Hits() const;
    // The check of the hits' keys; nullptr without CheckKeptKeys.
    const TKeptKeyCheck *KeptKeyCheck() const { return m_keyCheck.get(); }

private:
    bool examine(int End, const std::function<bool()> &KeepOn);

    const TAdrList &m_list;
    TListSearchParams m_params;
    std::unique_ptr<TPreparedSearch> m_prepared;
    std::unique_ptr<TAdrSortKeyMaker> m_keyMaker;
    std::unique_ptr<TKeptKeyCheck> m_keyCheck;
    std::vector<char> m_hit;
    int m_total = 0;
    int m_next = 0;
};
// Whether one live address passes the search (the skipping rules and the text test).
bool AdrMatchesSearch(const TAdresse *Adr, const TListSearchParams &Params);

// ---------------------------------------------------------------- keyword stepping
// The key of a search text ":" + key: up to 100 characters after the colon, lower-cased.
QString KeywordStepKey(const QString &SearchText);
// Whether the keyword field matches: empty never does; with "," each part, trimmed, is tested,
// else the whole value: a part matches when it begins with Key. Keyword must be lower-cased.
bool MatchKeywordPrefix(const QString &KeywordLower, const QString &Key);
// Display positions Start to Stop (either direction, both included) of the shown list are
// examined in order; the first whose address's keyword matches Key is returned, -1 when none.
int FindKeywordPosition(const TAdrList &List, const TMyStrList &View, const QString &Key, int Start, int Stop);

// ---------------------------------------------------------------- type-ahead
// The shown-list index (sort-key order) that a typed character makes current, -1 for no change.
// Current is the shown-list index of the current entry (-1 for none).
int TypeAheadIndex(const TMyStrList &View, int Current, QChar Typed);
