#pragma once
// Small builders shared by the table tests: a field definition and a table made from definitions.
#include "tw_table.h"

#include <memory>

namespace tabletest {

inline TCSVFieldDef2 def(const QString &name, const QString &nr, int typ = ftString, const QString &formula = QString())
{
    TCSVFieldDef2 d;
    d.Feldname = name;
    d.Nr = nr;
    d.Typ = typ;
    d.Formula = formula;
    return d;
}

inline std::unique_ptr<TCSVTableList> makeTable(const QList<TCSVFieldDef2> &defs)
{
    auto t = std::make_unique<TCSVTableList>();
    QStringList lines;
    for (const TCSVFieldDef2 &d : defs)
        lines << FieldDefToLine(d, QChar(0x0006));
    t->NewcsvList(lines, QStringLiteral("@csv-tarnowick-file"));
    return t;
}

} // namespace tabletest
