#pragma once
// The text form of one selection filter definition: fields separated by "|", every field
// followed by "|": description, then condition 1 (field, comparison, value), then for each
// further condition its connector ("AND"/"OR") and its field, comparison and value.
//   "Adressaten mit Fax|Fax|<>||"
//   "Heute bearbeitete Adressen|[Erfaßt]|=|<Heute>|OR|[Geändert]|=|<Heute>|"
#include <QString>

#include <array>

struct TFilterRow {
    QString Field; // empty: the row is not used
    QString Op;
    QString Value;
};

struct TFilterDefinition {
    QString Description;
    std::array<TFilterRow, 3> Rows;
    // Connectors in front of rows 2 and 3 as written ("AND", "OR" or empty).
    QString K1, K2;
};

// The conditions part of a definition (without the description) from the dialog's rows: rows
// without a field are left out, and the chosen rows move up, so the first chosen row is always
// condition 1; each further row keeps the connector in front of its own row (And1 before row 2,
// And2 before row 3): "AND" when set, else "OR". A value of exactly two apostrophes is empty.
QString BuildFilterConditions(const std::array<TFilterRow, 3> &Rows, bool And1, bool And2);

// Reads a definition; parts it lacks are empty.
TFilterDefinition ParseFilterDefinition(const QString &Definition);

// The description of a definition (its first field).
QString FilterDescription(const QString &Definition);

// Empty when Text may stand in a definition; else the German reason why not: "|" separates the
// fields, and control characters (codes below 32) would break the lines the definition travels in.
QString FilterTextProblem(const QString &Text);
