#include "searchreplace.h"

#include "adr_lists.h"
#include "adr_record.h"
#include "list_search.h"
#include "tw_tools.h"

#include <vector>

namespace {

bool isWordLetter(QChar C)
{
    return SearchWordLetters.contains(C);
}

// Whether the occurrence at From (0-based) of Length characters stands as a whole word.
bool wholeWordAt(const QString &Value, qsizetype From, qsizetype Length)
{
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
    if (Term.isEmpty())
        return Value.isEmpty() ? 1 : 0;
    const qsizetype p = Value.indexOf(Term);
    if (p < 0)
        return 0;
    if (WholeWord && !(ShortValuesAlwaysHit && Value.size() < 2) && !wholeWordAt(Value, p, Term.size()))
        return 0;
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
    if (Search.isEmpty())
        return Replacement;
    // Without regard to case the term is folded as the search folds it, so what the search found
    // is replaced: the stretch of the value that matched ("Straße" for "strasse"), whatever its
    // length.
    const TFoldedTerm folded = MatchCase ? TFoldedTerm() : TFoldedTerm(LowerCaseSearch(Search));
    QString out;
    qsizetype from = 0;
    for (;;) {
        qsizetype length = Search.size();
        const qsizetype p = MatchCase ? Value.indexOf(Search, from) : folded.IndexIn(Value, &length, from);
        if (p < 0)
            break;
        out += QStringView(Value).mid(from, p - from);
        // With whole words, an occurrence inside a word stays as it is.
        out += (!WholeWord || wholeWordAt(Value, p, length)) ? Replacement : Value.mid(p, length);
        from = p + length;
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

namespace {

// A term of the run, prepared once: compared exactly, or with the letter case folded while the
// value is read, so no value is copied or lower-cased on its way.
struct TRunTerm {
    QString Text;       // as compared (lower-cased when the case is ignored)
    TFoldedTerm Folded; // used when the case is ignored
    bool MatchCase = false;
};

TRunTerm makeRunTerm(const QString &Text, bool MatchCase)
{
    TRunTerm t;
    t.Text = Text;
    t.MatchCase = MatchCase;
    if (!MatchCase)
        t.Folded = TFoldedTerm(Text);
    return t;
}

// SearchHitPosition of the term in the value as the run sees it (lower-cased when the case is
// ignored), read from the value as it is stored; Length (when given) gets the number of
// characters of Value the hit covers.
int runHitPosition(QStringView Value, const TRunTerm &Term, bool WholeWord, bool ShortValuesAlwaysHit, qsizetype *Length = nullptr)
{
    if (Term.Text.isEmpty())
        return Value.isEmpty() ? 1 : 0;
    qsizetype length = Term.Text.size();
    const qsizetype p = Term.MatchCase ? Value.indexOf(Term.Text) : Term.Folded.IndexIn(Value, &length);
    if (p < 0)
        return 0;
    if (WholeWord && !(ShortValuesAlwaysHit && Value.size() < 2)) {
        // The neighbours as they stand in the compared text.
        auto letter = [&](qsizetype i) {
            const QChar c = Value[i];
            return isWordLetter(Term.MatchCase ? c : LowerCaseSearchChar(c));
        };
        const qsizetype end = p + length;
        if ((p > 0 && letter(p - 1)) || (end < Value.size() && letter(end)))
            return 0;
    }
    if (Length)
        *Length = length;
    return int(p) + 1;
}

} // namespace

bool SearchHitToShow(QStringView Value, const QString &Term, bool AllFields, bool MatchCase, bool WholeWord, qsizetype &At,
                     qsizetype &Length)
{
    const QStringList terms = AllFields ? SearchAllFieldsTerms(Term, false, MatchCase) : QStringList{Term};
    for (const QString &t : terms) {
        if (t.isEmpty())
            continue;
        qsizetype length = 0;
        if (const int p = runHitPosition(Value, makeRunTerm(t, MatchCase), WholeWord, !AllFields, &length)) {
            At = p - 1;
            Length = length;
            return true;
        }
    }
    return false;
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
    const bool allFields = Params.FieldName == AllFieldsText;
    // The field indexes and terms are looked up once for the run, not once per address.
    const int oneField = allFields ? NoAdrField : AdrFieldIndexOf(Params.FieldName);
    std::vector<int> fields;
    for (const QString &f : SearchAllFieldNames())
        fields.push_back(AdrFieldIndexOf(f));
    std::vector<TRunTerm> terms;
    if (allFields) {
        for (const QString &t : SearchAllFieldsTerms(term, Replace, Params.MatchCase))
            terms.push_back(makeRunTerm(t, Params.MatchCase));
    } else {
        terms.push_back(makeRunTerm(term, Params.MatchCase));
    }
    auto valueOf = [](const TAdresse *a, int field) { return field == NoAdrField ? QStringView() : a->View(field); };
    auto visited = [&](const TAdresse *a) {
        return a->Deleted == 0 && (allCategories || AdrInCategory(a, Params.Category));
    };
    // Whether a record is found by a search (without replacing): every term in some field.
    auto searchHit = [&](const TAdresse *a) {
        if (!allFields)
            return runHitPosition(valueOf(a, oneField), terms.front(), Params.WholeWord, true) > 0;
        for (const TRunTerm &t : terms) {
            bool inSome = false;
            for (int f : fields)
                if (runHitPosition(valueOf(a, f), t, Params.WholeWord, false) > 0) {
                    inSome = true;
                    break;
                }
            if (!inSome)
                return false;
        }
        return true;
    };
    if (!Replace) {
        // A search asks nothing and changes nothing: the list threads read the records, each
        // its own part, and the hits are taken in visit order.
        std::vector<char> hit(size_t(Visit.size()), 0);
        ForListChunks(size_t(Visit.size()), 1024, [&](size_t From, size_t To) {
            for (size_t i = From; i < To; ++i) {
                const TAdresse *a = List[Visit[qsizetype(i)]];
                hit[i] = visited(a) && searchHit(a) ? 1 : 0;
            }
        });
        for (qsizetype i = 0; i < Visit.size(); ++i)
            if (hit[size_t(i)])
                found << Visit[i];
        return found;
    }
    auto ask = [&](const QString &q) { return Hooks.Ask ? Hooks.Ask(q) : TReplaceAnswer::Yes; };

    // The fields of one address confirmed for replacement; applied together under one lock.
    QStringList confirmed;
    auto apply = [&](TAdresse *a) {
        if (confirmed.isEmpty())
            return;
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
        if (!visited(a))
            continue;
        bool isFound = false;
        if (!allFields) {
            if (runHitPosition(valueOf(a, oneField), terms.front(), Params.WholeWord, true) > 0) {
                QString shown = Params.FieldName;
                if (shown.compare(QStringLiteral("PicturePath"), Qt::CaseInsensitive) == 0)
                    shown = QStringLiteral("[Bild]");
                else if (shown.compare(QStringLiteral("DocFiles"), Qt::CaseInsensitive) == 0)
                    shown = QStringLiteral("[Dokument]");
                isFound = onHit(i + 1, Params.FieldName, shown, a);
            }
        } else {
            const QStringList &names = SearchAllFieldNames();
            for (const TRunTerm &t : terms) {
                isFound = false;
                for (qsizetype k = 0; k < names.size(); ++k) {
                    if (runHitPosition(valueOf(a, fields[size_t(k)]), t, Params.WholeWord, false) == 0)
                        continue;
                    if (onHit(0, names[k], names[k], a))
                        isFound = true;
                    if (cancelled)
                        break;
                }
                if (!isFound || cancelled)
                    break;
            }
        }
        apply(a);
        if (isFound)
            found << Visit[i];
    }
    return found;
}
