/*
 * Supplies repeatable test addresses without opening any file. makeAdrs returns a vector that owns
 * the addresses, and ptrs lends them out as a list of raw pointers, so the vector must outlive
 * each list made from it. Neither of them touches the session; resetOpenFile is the part that
 * empties the shared session and sets its three sort keys.
 */
#pragma once
// Shared by the exchange benchmarks: generated addresses and an empty open file.
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_record.h"
#include "adr_session.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

namespace benchexchange {

inline const QString Now = QStringLiteral("20260315143005");

inline void resetOpenFile()
{
    Session().ViewList.Clear();
    Session().ViewList.SetSorted(true);
    Session().AdrList.Clear();
    Session().HighestAdrID = 0;
    Session().SortKeyField1 = QStringLiteral("NAME");
    Session().SortKeyField2 = QStringLiteral("ORT");
    Session().SortKeyField3 = QStringLiteral("PLZ");
}

inline std::vector<std::unique_ptr<TAdresse>> makeAdrs(int N)
{
    std::vector<std::unique_ptr<TAdresse>> v;
    v.reserve(N);
    for (int i = 0; i < N; ++i) {
        auto a = std::make_unique<TAdresse>();
        // Filler goes into each field first, so no column is empty. The named fields below
        // overwrite theirs, so this loop has to run before them.
        for (int f = 0; f < AdrFieldCount; ++f)
            a->SetValue(f, QStringLiteral("Wert%1-%2 äöü").arg(f).arg(i));
        // Scatters the names instead of counting upwards: with N = 100000, i = 1 gives Müller7919
        // and i = 13 gives Müller2947. The product fits an int up to an N of about 271,000.
        a->Name = QStringLiteral("Müller%1").arg((i * 7919) % N);
        a->Geboren = QStringLiteral("15.03.1985");
        a->CreateTime = QStringLiteral("20240315143005");
        a->LastTime = a->CreateTime;
        a->Info = QStringLiteral("Zeile eins") + QChar(2) + QStringLiteral("Zeile zwei");
        v.push_back(std::move(a));
    }
    return v;
}

inline QList<const TAdresse *> ptrs(const std::vector<std::unique_ptr<TAdresse>> &V)
{
    QList<const TAdresse *> r;
    r.reserve(qsizetype(V.size()));
    for (const auto &p : V)
        r << p.get();
    return r;
}

} // namespace benchexchange
