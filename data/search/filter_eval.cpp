/*
 * Decides whether an address meets a selection filter. The TFilterRun constructor resolves each
 * condition once into a member index, an operator and a prepared comparison value; Hit then asks
 * Condition, and through it eval, only for as many conditions as the connectors need. eval tries
 * shortcuts that avoid copying the address's text, then falls back to upper-casing it and
 * comparing in general form. The prepared state does not change after construction, so one run
 * serves many addresses.
 */
#include "filter_eval.h"

#include "adr_session.h"

#include "adr_lists.h"

#include <QLocale>

namespace {

const QLocale &germanLocale()
{
    static const QLocale l(QLocale::German, QLocale::Germany);
    return l;
}

bool isAscii(const QString &S)
{
    for (QChar c : S)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

QDate dateOf(const QString &S)
{
    return ProgramDateOf(S);
}

// "yyyymmdd..." as "dd.mm.yyyy" (shorter stamps give what they have).
QString stampAsDate(const QString &A)
{
    return A.mid(6, 2) + QLatin1Char('.') + A.mid(4, 2) + QLatin1Char('.') + A.left(4);
}

} // namespace

// ASCII letters are shifted by 32 in place; any other text goes through the locale, where the
// result can grow, as "ß" becomes "SS".
QString FilterUpperCase(const QString &S)
{
    if (isAscii(S)) {
        QString r = S;
        for (QChar &c : r)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - 32);
        return r;
    }
    return germanLocale().toUpper(S);
}

namespace {
bool orderHolds(int c, const QString &Op)
{
    if (Op == u"<")
        return c < 0;
    if (Op == u"<=")
        return c <= 0;
    if (Op == u">")
        return c > 0;
    if (Op == u">=")
        return c >= 0;
    return false;
}

int cmp(const QDate &a, const QDate &b)
{
    return a < b ? -1 : (a == b ? 0 : 1);
}
} // namespace

bool CompareWithOperator(const QString &A, const QString &B, const QString &Op)
{
    const QDate da = dateOf(A);
    const QDate db = da.isValid() ? dateOf(B) : QDate();
    if (da.isValid() && db.isValid())
        return orderHolds(cmp(da, db), Op);
    // Text order goes by code unit, so "10" sorts before "9".
    return orderHolds(QString::compare(A, B, Qt::CaseSensitive), Op);
}

bool EvalFilterCondition(const TAdresse *Adr, int CondNo)
{
    // Prepares all three conditions anew on each call; a loop over many addresses should keep one
    // TFilterRun instead.
    return TFilterRun(Session().FilterParts).Condition(Adr, CondNo);
}

TFilterRun::TFilterRun(const std::array<QString, 11> &Parts)
{
    // Parts lacks the description and counts from 0: condition n starts at 4 * n, so the second
    // takes 4, 5 and 6, while 3 and 7 hold the connectors.
    for (int n = 0; n < 3; ++n) {
        Cond &c = m_cond[size_t(n)];
        c.Field = Parts[size_t(4 * n)];
        c.OpText = Parts[size_t(4 * n + 1)];
        c.B = FilterUpperCase(Parts[size_t(4 * n + 2)]);
        c.BDate = dateOf(c.B);
        c.BAscii = isAscii(c.B);
        // Only these two exact spellings get the date treatment. Other casings below reach the
        // same members but stay Plain, so their stamps are compared as stored.
        if (c.Field == u"[Erfaßt]") {
            c.FieldKind = Kind::Created;
            c.Member = AdrFieldIndex(&TAdresse::CreateTime);
        } else if (c.Field == u"[Geändert]") {
            c.FieldKind = Kind::Changed;
            c.Member = AdrFieldIndex(&TAdresse::LastTime);
        } else {
            const QString U = c.Field.toUpper();
            if (U == u"[ERFASST]" || U == u"[ERFAßT]")
                c.Member = AdrFieldIndex(&TAdresse::CreateTime);
            else if (U == u"[GEÄNDERT]")
                c.Member = AdrFieldIndex(&TAdresse::LastTime);
            else if (U == u"[BILD]")
                c.Member = AdrFieldIndex(&TAdresse::PicturePath);
            else if (U == u"[DOKUMENT]")
                c.Member = AdrFieldIndex(&TAdresse::DocFiles);
            else
                c.Member = AdrFieldIndexOf(c.Field);
        }
        const QString &o = c.OpText;
        c.Operator = o == u"=" ? Op::Eq
                   : o == u"<>" ? Op::Ne
                   : o == u"<" ? Op::Lt
                   : o == u"<=" ? Op::Le
                   : o == u">" ? Op::Gt
                   : o == u">=" ? Op::Ge
                   : o == u"enthält" ? Op::Contains
                   : o == u"enthält nicht" ? Op::NotContains
                                           : Op::Unknown;
    }
    m_k1 = Parts[3];
    m_k2 = Parts[7];
}

namespace {
// The day of a time stamp "yyyymmdd...", read straight from its digits; invalid when the stamp
// does not start with eight digits or names no real day.
QDate stampDay(const QString &Stamp)
{
    // "20240305..." gives 5 March 2024; "20240230..." passes the digit test, but QDate makes it
    // invalid.
    if (Stamp.size() < 8)
        return {};
    int v[8];
    for (int i = 0; i < 8; ++i) {
        const char16_t c = Stamp.at(i).unicode();
        if (c < u'0' || c > u'9')
            return {};
        v[i] = c - u'0';
    }
    return QDate(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
}
} // namespace

bool TFilterRun::eval(const Cond &C, const TAdresse *Adr) const
{
    // An unknown operator fails here, before the negative comparisons could turn it into a hit.
    if (!Adr || C.Operator == Op::Unknown)
        return false;
    const QString raw = C.Member != NoAdrField ? Adr->Value(C.Member) : QString();
    // A filter runs over every address: the common cases below answer without an upper-cased
    // copy of the address's text, with the same result as the general way after them.
    const bool ordering =
        C.Operator == Op::Lt || C.Operator == Op::Le || C.Operator == Op::Gt || C.Operator == Op::Ge;
    // Changed stamps are left out because they must first be checked against the creation day. A
    // stamp without a real day falls through to the text form.
    if (C.FieldKind == Kind::Created && ordering && C.BDate.isValid()) {
        if (const QDate day = stampDay(raw); day.isValid())
            return orderHolds(cmp(day, C.BDate), C.OpText);
    }
    // Both sides must be ASCII, since upper-casing other letters can change the length and break
    // the size test. Ordering operators leave through default and are handled below.
    if (C.FieldKind == Kind::Plain && C.BAscii && isAscii(raw)) {
        // Plain ASCII upper-cases a-z only, which is what a case-blind comparison folds.
        switch (C.Operator) {
        case Op::Eq:
            return raw.size() == C.B.size() && raw.compare(C.B, Qt::CaseInsensitive) == 0;
        case Op::Ne:
            return !(raw.size() == C.B.size() && raw.compare(C.B, Qt::CaseInsensitive) == 0);
        case Op::Contains:
            // Qt finds an empty string in every text, so the explicit test makes an empty value
            // match nothing here and everything under NotContains.
            return !C.B.isEmpty() && raw.contains(C.B, Qt::CaseInsensitive);
        case Op::NotContains:
            return C.B.isEmpty() || !raw.contains(C.B, Qt::CaseInsensitive);
        default:
            break;
        }
    }
    QString A = FilterUpperCase(raw);
    // The creation-day test comes before the operator is looked at, so such an address fails even
    // "<>". It needs the raw stamp, whose first eight characters are the day, and so must precede
    // the rewrite to "dd.mm.yyyy".
    if (C.FieldKind != Kind::Plain) {
        // Changed on its creation day (or never): no change to filter by.
        if (C.FieldKind == Kind::Changed && A.left(8) == FilterUpperCase(Adr->CreateTime).left(8))
            return false;
        A = stampAsDate(A);
    }
    switch (C.Operator) {
    case Op::Eq:
        return A == C.B;
    case Op::Ne:
        return A != C.B;
    case Op::Contains:
        return !C.B.isEmpty() && A.contains(C.B);
    case Op::NotContains:
        return C.B.isEmpty() || !A.contains(C.B);
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge: {
        int c = 0;
        // The address's text is read as a date only when the condition's value is one; if either
        // is not, both are ordered as text.
        const QDate da = C.BDate.isValid() ? dateOf(A) : QDate();
        if (da.isValid())
            c = cmp(da, C.BDate);
        else
            c = QString::compare(A, C.B, Qt::CaseSensitive);
        return orderHolds(c, C.OpText);
    }
    case Op::Unknown:
        break;
    }
    return false;
}

bool TFilterRun::Condition(const TAdresse *Adr, int CondNo) const
{
    // CondNo counts from 1 and m_cond from 0; anything outside 1 to 3 would index past the array.
    if (CondNo < 1 || CondNo > 3)
        return false;
    return eval(m_cond[size_t(CondNo - 1)], Adr);
}

bool TFilterRun::Hit(const TAdresse *Adr) const
{
    return FilterHit([&](int n) { return Condition(Adr, n); }, m_k1, m_k2);
}
