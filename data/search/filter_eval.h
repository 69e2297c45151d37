#pragma once
// Whether an address satisfies the conditions of a selection filter. A filter definition has up
// to three conditions (field, comparison, value) joined by "AND"/"OR"; its parts after the
// description stand in FilterParts (see adr_lists.h). Texts are compared upper-cased (German
// rules); the time-stamp pseudo-fields compare as dates "dd.mm.yyyy".
#include "adr_record.h"

#include <QDate>
#include <QString>

#include <array>

// Upper-casing of the filter texts (German locale rules; plain ASCII takes a quick path).
QString FilterUpperCase(const QString &S);

// The ordering comparisons "<", "<=", ">", ">=" of A (the address's text) with B (the
// condition's text): as dates when both are valid dates "dd.mm.yyyy", else by UTF-16 code
// units. Any other operator gives false.
bool CompareWithOperator(const QString &A, const QString &B, const QString &Op);

// Whether the address satisfies condition CondNo (1 to 3) of FilterParts.
bool EvalFilterCondition(const TAdresse *Adr, int CondNo);

// The hit rule over the conditions of one definition. Conditions are asked for lazily, from the
// first and only as far as the result is still open: K1 empty: c1; K2 empty: c1 K1 c2; else
// c1 K1 (c2 K2 c3). A connector other than "AND" joins with OR.
template <class Cond>
bool FilterHit(Cond &&C, const QString &K1, const QString &K2)
{
    const bool and1 = K1 == QLatin1String("AND");
    if (K1.isEmpty())
        return C(1);
    if (K2.isEmpty())
        return and1 ? (C(1) && C(2)) : (C(1) || C(2));
    const bool and2 = K2 == QLatin1String("AND");
    auto rest = [&] { return and2 ? (C(2) && C(3)) : (C(2) || C(3)); };
    return and1 ? (C(1) && rest()) : (C(1) || rest());
}

// One filter definition prepared for a run over many addresses: fields resolved, comparison
// values upper-cased and read as dates once.
class TFilterRun {
public:
    explicit TFilterRun(const std::array<QString, 11> &Parts);
    bool Condition(const TAdresse *Adr, int CondNo) const;
    bool Hit(const TAdresse *Adr) const;

private:
    enum class Op { Eq, Ne, Lt, Le, Gt, Ge, Contains, NotContains, Unknown };
    enum class Kind { Plain, Created, Changed };
    struct Cond {
        QString Field;
        int Member = NoAdrField; // NoAdrField: the field gives an empty text
        Kind FieldKind = Kind::Plain;
        Op Operator = Op::Unknown;
        QString OpText;
        QString B;    // upper-cased
        QDate BDate;  // valid when B is a date
        bool BAscii = true;
    };
    bool eval(const Cond &C, const TAdresse *Adr) const;

    std::array<Cond, 3> m_cond;
    QString m_k1, m_k2;
};
