#pragma once
// Search and replace over the addresses: the hit test of a term in a field value, the "+"-joined
// terms of an all-fields search, the replacement in a value and the run over the addresses.
//
// Terms are plain text, never patterns. The run asks its questions and reaches the server through
// hooks, so it works and is tested without a window.
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

class TAdrList;
struct TAdresse;

// Letters that make up a word for the whole-word test; every other character, digits included,
// bounds a word.
inline const QString SearchWordLetters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZäöüÄÖÜß");

// The 45 fields an "Alle Felder" search looks at: "Name" up to "Info".
const QStringList &SearchAllFieldNames();
// The field names offered by the dialog after "Alle Felder": the 45 fields, "PicturePath",
// "DocFiles".
QStringList SearchFieldChoices();

// The 1-based position of the first occurrence of Term in Value, 0 for none. An empty Term hits
// (position 1) only an empty Value. With WholeWord the first occurrence counts only when no word
// letter stands right before or after it; with ShortValuesAlwaysHit a value shorter than two
// characters skips that test. Only the first occurrence is tested.
int SearchHitPosition(const QString &Value, const QString &Term, bool WholeWord, bool ShortValuesAlwaysHit);

// The terms of an "Alle Felder" search: replacing uses the whole text; a search without "+" the
// whole text, untrimmed; with "+" each part trimmed of blanks and control characters.
// Term is the text to use (the lower-cased text when the case is ignored).
QStringList SearchAllFieldsTerms(const QString &Term, bool Replace, bool MatchCase);

// Where a search's text stands in Value, to show it there: the first occurrence, as the search
// counts it (whole words where asked, the letter case folded unless MatchCase), of the first of
// its terms (the "+"-joined terms of an all-fields search, else the whole text) that is in Value;
// At and Length get its place in Value. False when none is (an empty term shows nothing). Term is
// the text as compared (lower-cased when the case is ignored).
bool SearchHitToShow(QStringView Value, const QString &Term, bool AllFields, bool MatchCase, bool WholeWord, qsizetype &At,
                     qsizetype &Length);

// Value with every occurrence of Search replaced by Replacement (case-insensitive unless
// MatchCase); with WholeWord only occurrences that stand as whole words. An empty Search gives
// Replacement.
QString ReplaceInValue(const QString &Value, const QString &Search, const QString &Replacement, bool MatchCase, bool WholeWord);

// The question before one replacement. Position is the 1-based position of the address among the
// visited ones, 0 to leave out the address line.
QString ReplaceQuestionText(int Position, int RecordCount, const QString &FieldName, const QString &Value, const QString &Search,
                            const QString &Replacement);

struct TSearchReplaceParams {
    QString Term;         // as entered
    QString TermLower;    // lower-cased, not trimmed
    QString Replacement;
    QString FieldName;    // "Alle Felder" or a field name
    QString Category;     // "Alle Kategorien" or a category
    bool MatchCase = false;
    bool WholeWord = false;
};

enum class TReplaceAnswer { Yes, No, Cancel, All };

struct TSearchReplaceHooks {
    // The question for one replacement (the text of ReplaceQuestionText). Empty: Yes.
    std::function<TReplaceAnswer(const QString &Question)> Ask;
    // Before a confirmed change: False leaves the address unchanged (the server refused its lock).
    std::function<bool(TAdresse *)> BeforeChange;
    // After the address was changed (all its confirmed fields): the server is told.
    std::function<void(TAdresse *)> AfterChange;
    // The time stamp given to each changed address ("yyyyMMddHHmmss").
    QString Now;
};

// Visits the records of Visit (AdrList indexes, in order), skipping deleted ones and, unless the
// category is "Alle Kategorien", those of other categories; returns the indexes found, in visit
// order. With Replace the hits are replaced after the questions; a changed record gets Now as
// its LastTime. Modified is set when any record changed.
QList<int> RunSearchReplace(const TAdrList &List, const QList<int> &Visit, const TSearchReplaceParams &Params, bool Replace,
                            const TSearchReplaceHooks &Hooks, bool *Modified = nullptr);
