#pragma once
// The conditional batch change: which addresses qualify (a condition on the chosen field's value)
// and what the field becomes (one change), as pure functions. A change that cannot be computed
// for an address gives no result, and such an address is left as it is.
#include <QString>
#include <QStringList>

#include <optional>

class TAdrList;
class TStringList;
struct TAdresse;

// The conditions in the order the dialog offers them.
enum class TSuperCondition { Empty, Equals, NotEquals, Contains, RangeEquals, RangeNotEquals, IsDate };
// The changes in the order of the dialog's list: the first ten always, the last four only for
// their field ("INFO", "ANREDEKOPF", "ANREDE").
enum class TSuperChange {
    Clear,
    DeleteRange,
    Replace,
    ReplaceByField,
    AddFront,
    AddEnd,
    InsertAt,
    AppendField,
    SwapField,
    SortableDate,
    InfoLineFront,
    InfoLineEnd,
    GuessSalutation,
    SalutationText
};

// The dialog's texts of the conditions and changes, in enum order.
const QStringList &SuperConditionTexts();
const QStringList &SuperChangeTexts();
// The change of a text shown in the list; nullopt for an unknown text.
std::optional<TSuperChange> SuperChangeOf(const QString &Text);
// The field-bound changes that belong to FieldId (upper case), in the order they are appended.
QList<TSuperChange> SuperChangesOfField(const QString &FieldId);

bool IsRangeCondition(TSuperCondition C);
// True when a change takes the other field's value F.
bool UsesOtherField(TSuperChange C);
// True when a change takes the text R.
bool UsesText(TSuperChange C);

// Whether V meets the condition; T the comparison text, P the 1-based start of the range.
// Every comparison is exact and case-sensitive.
bool SuperConditionMet(TSuperCondition C, const QString &V, const QString &T, int P);

// The text a change works on: V, for "INFO" with the stored line break U+0002 as CR LF.
QString SuperSourceText(const QString &FieldId, const QString &V);
// The text stored for a result: every CR LF as U+0002.
QString SuperStoredText(const QString &Result);

struct TSuperInput {
    QString V;               // the field's value
    QString S;               // the source text (SuperSourceText)
    QString T;               // the comparison text
    QString R;               // the text to use
    QString F;               // the other field's value
    int P = 1;               // start of the condition's range
    int DestPos = 1;         // insert position
    bool RangeCondition = false; // a range condition is the selected condition
    const TAdresse *Adr = nullptr;     // for the salutations
    const TAdrList *List = nullptr;    // the file's addresses, for GuessAnredeKopf
    const TStringList *FirstNames = nullptr; // "M name" / "W name"
};

// The result of a change; nullopt when it gives none (a salutation for a filled field, a date
// that is none).
std::optional<QString> SuperChangeResult(TSuperChange C, const TSuperInput &In);

// The salutation line guessed for Adr: the line of another address with the same first name
// that says "Frau" or "Herr", "Firma" for a "GmbH" without first name, else by the first-name
// list; empty when nothing fits.
QString GuessAnredeKopf(const TAdresse &Adr, const TAdrList &List, const TStringList &FirstNames);
// The salutation text from category, salutation line, title and names.
QString BuildAnredeText(const TAdresse &Adr);
