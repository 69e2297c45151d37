/*
 * Finds a term in the fields of address records and, on request, replaces it there after asking
 * for each hit. RunSearchReplace drives everything: it filters the visited records, tests field
 * values with SearchHitPosition, and on a replacing run collects the confirmed fields of one
 * address before ReplaceInValue rewrites them together. Questions, permission for a change and its
 * announcement go through the hooks, in the order Ask, BeforeChange, AfterChange. A plain search
 * confirms no field, so it leaves the records untouched.
 */
#include "searchreplace.h"

#include "adr_lists.h"
#include "adr_record.h"
#include "list_search.h"
#include "tw_tools.h"

namespace {

bool isWordLetter(QChar C)
{
    return SearchWordLetters.contains(C);
}

// Whether the occurrence at From (0-based) of Length characters stands as a whole word.
bool wholeWordAt(const QString &Value, qsizetype From, qsizetype Length)
{
    // The start and end of the value count as word bounds, and the range checks keep the index
    // inside it. For "Haus" in "Hausboot", end is 4 and the letter "b" there makes the test fail.
    const bool before = From > 0 && isWordLetter(Value[From - 1]);
    const qsizetype end = From + Length;
    const bool after = end < Value.size() && isWordLetter(Value[end]);
    return !before && !after;
}

const QString AllCategories = QStringLiteral("Alle Kategorien");

} // namespace

const QStringList &SearchAllFieldNames()
{
    static const QStringList names = [] {
        const QStringList all = AdrFieldNamesText.split(QLatin1Char(';'));
        // The + 1 keeps "Info" itself in the list. Were it missing from the names, indexOf would
        // give -1 and the list would be empty.
        return all.mid(0, all.indexOf(QStringLiteral("Info")) + 1);
    }();
    return names;
}

QStringList SearchFieldChoices()
{
    return SearchAllFieldNames() + QStringList{QStringLiteral("PicturePath"), QStringLiteral("DocFiles")};
}

int SearchHitPosition(const QString &Value, const QString &Term, bool WholeWord, bool ShortValuesAlwaysHit)
{
    // Handled first because indexOf finds an empty term at 0 in every value, which would make each
    // field a hit.
    if (Term.isEmpty())
        return Value.isEmpty() ? 1 : 0;
    const qsizetype p = Value.indexOf(Term);
    if (p < 0)
        return 0;
    if (WholeWord && !(ShortValuesAlwaysHit && Value.size() < 2) && !wholeWordAt(Value, p, Term.size()))
        return 0;
    // Shifted by one so that 0 stays free to mean no hit.
    return int(p) + 1;
}

QStringList SearchAllFieldsTerms(const QString &Term, bool Replace, bool MatchCase)
{
    if (Replace)
        return {Term};
    const QStringList parts = Term.split(QLatin1Char('+'));
    if (parts.size() == 1)
        return {Term};
    QStringList terms;
    for (const QString &p : parts) {
        // Trims by moving b and e inwards over everything up to the blank: "Müller + Bonn" gives
        // "Müller" and "Bonn". A part with nothing else in it becomes an empty term, which hits
        // only empty fields.
        qsizetype b = 0, e = p.size();
        while (b < e && p[b] <= QLatin1Char(' '))
            ++b;
        while (e > b && p[e - 1] <= QLatin1Char(' '))
            --e;
        const QString t = p.mid(b, e - b);
        terms << (MatchCase ? t : LowerCaseSearch(t));
    }
    return terms;
}

QString ReplaceInValue(const QString &Value, const QString &Search, const QString &Replacement, bool MatchCase, bool WholeWord)
{
    // Also keeps the loop below finite, since from advances by the length of Search.
    if (Search.isEmpty())
        return Replacement;
    const Qt::CaseSensitivity cs = MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = Value.indexOf(Search, from, cs);
        if (p < 0)
            break;
        out += QStringView(Value).mid(from, p - from);
        // With whole words, an occurrence inside a word stays as it is.
        out += (!WholeWord || wholeWordAt(Value, p, Search.size())) ? Replacement : Value.mid(p, Search.size());
        // Continues behind the occurrence in the original value, so inserted text is never
        // searched again: replacing "a" by "aa" in "aba" gives "aabaa".
        from = p + Search.size();
    }
    out += QStringView(Value).mid(from);
    return out;
}

QString ReplaceQuestionText(int Position, int RecordCount, const QString &FieldName, const QString &Value, const QString &Search,
                            const QString &Replacement)
{
    const QString two = QStringLiteral("\n\n");
    QString s;
    if (Position > 0)
        s = QStringLiteral("Adresse ") + QString::number(Position) + QStringLiteral(" von ") + QString::number(RecordCount) +
            QLatin1Char(':') + two;
    s += QStringLiteral("Soll im Feld \" ") + FieldName + QStringLiteral(" \" mit dem Inhalt ") + two + Value + two +
         QStringLiteral("der Begriff \" ") + Search + QStringLiteral(" \" durch den Begriff \"") + Replacement +
         QStringLiteral(" \" ersetzt werden?");
    return s;
}

QList<int> RunSearchReplace(const TAdrList &List, const QList<int> &Visit, const TSearchReplaceParams &Params, bool Replace,
                            const TSearchReplaceHooks &Hooks, bool *Modified)
{
    QList<int> found;
    bool askEach = true;
    bool cancelled = false;
    // The view box's "*.* Alle" (a repeated search after a view change) means every category too.
    const bool allCategories = Params.Category.isEmpty() || Params.Category == AllCategories || Params.Category == AllCategoriesText;
    const QString term = Params.MatchCase ? Params.Term : Params.TermLower;
    // Value and term must be in the same case form, because SearchHitPosition compares exactly.
    // The lower-cased copy serves the test only; questions and replacements read the stored value.
    auto valueOf = [&](const TAdresse *a, const QString &field) {
        const QString v = GetAdrFieldValue(field, a);
        return Params.MatchCase ? v : LowerCaseSearch(v);
    };
    auto ask = [&](const QString &q) { return Hooks.Ask ? Hooks.Ask(q) : TReplaceAnswer::Yes; };

    // The fields of one address confirmed for replacement; applied together under one lock.
    QStringList confirmed;
    auto apply = [&](TAdresse *a) {
        if (confirmed.isEmpty())
            return;
        // The list is shared by all addresses of the run, so a refusal must empty it too, or these
        // fields would be changed in the next address.
        if (Hooks.BeforeChange && !Hooks.BeforeChange(a)) {
            confirmed.clear();
            return;
        }
        for (const QString &f : confirmed)
            SetAdrFieldValue(f, ReplaceInValue(GetAdrFieldValue(f, a), Params.Term, Params.Replacement, Params.MatchCase, Params.WholeWord), a);
        a->LastTime = Hooks.Now;
        if (Modified)
            *Modified = true;
        if (Hooks.AfterChange)
            Hooks.AfterChange(a);
        confirmed.clear();
    };
    // One hit while replacing: True when the address counts as found.
    auto onHit = [&](int position, const QString &field, const QString &shownField, TAdresse *a) {
        // After the answer All, the remaining hits of the whole run are confirmed without a
        // question.
        if (!askEach) {
            confirmed << field;
            return true;
        }
        switch (ask(ReplaceQuestionText(position, List.Count(), shownField, GetAdrFieldValue(field, a), Params.Term, Params.Replacement))) {
        case TReplaceAnswer::Cancel:
            cancelled = true;
            return false;
        case TReplaceAnswer::Yes:
            confirmed << field;
            return true;
        case TReplaceAnswer::All:
            askEach = false;
            confirmed << field;
            return true;
        case TReplaceAnswer::No:
            break;
        }
        return false;
    };

    for (int i = 0; i < Visit.size() && !cancelled; ++i) {
        TAdresse *a = List[Visit[i]];
        if (a->Deleted != 0 || (!allCategories && !AdrInCategory(a, Params.Category)))
            continue;
        bool isFound = false;
        if (Params.FieldName != AllFieldsText) {
            if (SearchHitPosition(valueOf(a, Params.FieldName), term, Params.WholeWord, true) > 0) {
                if (!Replace) {
                    isFound = true;
                } else {
                    QString shown = Params.FieldName;
                    if (shown.compare(QStringLiteral("PicturePath"), Qt::CaseInsensitive) == 0)
                        shown = QStringLiteral("[Bild]");
                    else if (shown.compare(QStringLiteral("DocFiles"), Qt::CaseInsensitive) == 0)
                        shown = QStringLiteral("[Dokument]");
                    // The position counts skipped records as well, since it comes from the index
                    // in Visit.
                    isFound = onHit(i + 1, Params.FieldName, shown, a);
                }
            }
        } else {
            const QStringList terms = SearchAllFieldsTerms(term, Replace, Params.MatchCase);
            // Terms are joined by "and": each needs a hit in some field, not necessarily the same
            // one, and isFound starts anew for each. A replacing run has just one term and goes on
            // through the fields after a hit, so each matching field gets its own question.
            for (const QString &t : terms) {
                isFound = false;
                for (const QString &f : SearchAllFieldNames()) {
                    if (SearchHitPosition(valueOf(a, f), t, Params.WholeWord, false) == 0)
                        continue;
                    if (!Replace) {
                        isFound = true;
                        break;
                    }
                    if (onHit(0, f, f, a))
                        isFound = true;
                    if (cancelled)
                        break;
                }
                if (!isFound || cancelled)
                    break;
            }
        }
        // Runs after Cancel too, so fields of this address confirmed before it are still changed;
        // the loop condition then ends the run.
        apply(a);
        if (isFound)
            found << Visit[i];
    }
    return found;
}
