/*
 * Decides whether an address record meets a filter of up to three conditions, each a field, an
 * operator and a value. The TFilterRun constructor resolves the field to a member pointer, the
 * operator to an enum and the value to upper case and a date, so this is done once per run.
 * Condition and Hit then only read that prepared state for each record. Both sides go through
 * FilterUpperCase, which makes matching independent of letter case.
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
    // "20240315..." gives "15.03.2024"; an empty stamp gives "..".
    return A.mid(6, 2) + QLatin1Char('.') + A.mid(4, 2) + QLatin1Char('.') + A.left(4);
}

} // namespace

QString FilterUpperCase(const QString &S)
{
    // Pure ASCII text skips the locale call; other text, such as umlauts, needs it.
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
    // B is parsed only when A is a date, because one side alone cannot be ordered as a date.
    const QDate db = da.isValid() ? dateOf(B) : QDate();
    if (da.isValid() && db.isValid())
        return orderHolds(cmp(da, db), Op);
    // Plain text order by character code: "10" comes before "9".
    return orderHolds(QString::compare(A, B, Qt::CaseSensitive), Op);
}

bool EvalFilterCondition(const TAdresse *Adr, int CondNo)
{
    // Prepares all three conditions again on each call; for many records, keep one TFilterRun.
    return TFilterRun(Session().FilterParts).Condition(Adr, CondNo);
}

TFilterRun::TFilterRun(const std::array<QString, 11> &Parts)
{
    for (int n = 0; n < 3; ++n) {
        Cond &c = m_cond[size_t(n)];
        // Each condition starts four parts after the last: n = 1 reads parts 4, 5 and 6, leaving 3
        // and 7 for the links.
        c.Field = Parts[size_t(4 * n)];
        c.OpText = Parts[size_t(4 * n + 1)];
        c.B = FilterUpperCase(Parts[size_t(4 * n + 2)]);
        c.BDate = dateOf(c.B);
        if (c.Field == u"[Erfaßt]") {
            c.FieldKind = Kind::Created;
            c.Member = &TAdresse::CreateTime;
        } else if (c.Field == u"[Geändert]") {
            c.FieldKind = Kind::Changed;
            c.Member = &TAdresse::LastTime;
        } else {
            // Reached by other spellings of the stamp fields too; they get the member but no stamp
            // kind, so eval does not reformat their text.
            const QString U = c.Field.toUpper();
            if (U == u"[ERFASST]" || U == u"[ERFAßT]")
                c.Member = &TAdresse::CreateTime;
            else if (U == u"[GEÄNDERT]")
                c.Member = &TAdresse::LastTime;
            else if (U == u"[BILD]")
                c.Member = &TAdresse::PicturePath;
            else if (U == u"[DOKUMENT]")
                c.Member = &TAdresse::DocFiles;
            else
                c.Member = AdrFieldMemberOf(c.Field);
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

bool TFilterRun::eval(const Cond &C, const TAdresse *Adr) const
{
    if (!Adr || C.Operator == Op::Unknown)
        return false;
    // A field without a member reads as empty text, so "=" with an empty value holds for it.
    QString A = C.Member ? FilterUpperCase(Adr->*C.Member) : QString();
    if (C.FieldKind != Kind::Plain) {
        // Changed on its creation day (or never): no change to filter by.
        if (C.FieldKind == Kind::Changed && A.left(8) == FilterUpperCase(Adr->CreateTime).left(8))
            return false;
        // From here the stamp is text in day.month.year form, so "=" needs the value written like
        // "15.03.2024".
        A = stampAsDate(A);
    }
    switch (C.Operator) {
    case Op::Eq:
        return A == C.B;
    case Op::Ne:
        return A != C.B;
    case Op::Contains:
        // Every text contains the empty text, so an empty value is ruled out here and accepted in
        // the negated case.
        return !C.B.isEmpty() && A.contains(C.B);
    case Op::NotContains:
        return C.B.isEmpty() || !A.contains(C.B);
    case Op::Lt:
    case Op::Le:
    case Op::Gt:
    case Op::Ge: {
        int c = 0;
        // Unless both sides are dates, the order falls back to text.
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
    if (CondNo < 1 || CondNo > 3)
        return false;
    return eval(m_cond[size_t(CondNo - 1)], Adr);
}

bool TFilterRun::Hit(const TAdresse *Adr) const
{
    return FilterHit([&](int n) { return Condition(Adr, n); }, m_k1, m_k2);
}
