#pragma once
// The duplicate search: addresses that agree on every chosen field.
//
// One pass over the address list groups the live records by the values of the chosen fields
// (a hash map from the tuple of values to the group), so a large file takes linear time. A record
// joins no group when one of its chosen fields holds "XXX" (the user's way of saying "never a
// duplicate") or when all its chosen fields are empty. Values are compared exactly, case and all;
// telephone numbers are compared as numbers (a national number read in its address's country).
#include <QList>
#include <QString>
#include <QStringList>

class TAdrList;

// The fields offered for the comparison, in list order: every field name from "Name" up to
// "Stichwort" (all names before "Info").
const QStringList &DuplicateFieldNames();

// The ticks of the field list as the settings keep them. Stored: "1"/"0" per entry joined by ","
// (an entry is ticked when its part is a number other than 0; a missing or unreadable part leaves
// it unticked). When Stored is empty: Name, Name2, Name3 and Vorname, and PLZ, Ort and Strasse as
// their own keys say.
QList<bool> DuplicateTicksFromSettings(const QString &Stored, bool Plz, bool Ort, bool Strasse);
QString DuplicateTicksToSettings(const QList<bool> &Ticks);

// The AdrList indexes of the records that the search marks, in list order: every member of each
// group of two or more, without the first (in list order) of each group when OnlyOne is set.
// FieldIds are field names for GetAdrFieldValue; no field gives no group.
QList<int> FindDuplicateRecords(const TAdrList &List, const QStringList &FieldIds, bool OnlyOne);
