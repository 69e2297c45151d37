#pragma once
// Helpers shared by the table engine's source files; not part of its interface.
#include "tw_settings.h"

#include <QString>
#include <QStringView>

namespace twtable {

// Equal ignoring the case of A-Z only.
bool SameTextASCII(QStringView A, QStringView B);
// Equal after locale-aware upper-casing (all letters).
bool SameTextLocale(const QString &A, const QString &B);

// Where the value of the entry with field number Nr starts in a record line: the entry found only
// at an entry start (the line's beginning, or behind a SepFields), never inside a longer number.
// -1 when the line has no such entry. EntryStart receives the position of the number.
qsizetype FindEntryValue(QStringView Line, QStringView Nr, QChar SepFields, QChar SepCont,
                         qsizetype *EntryStart = nullptr);
// The value that starts at ValueStart, up to the next SepFields or the end.
inline QStringView EntryValueAt(QStringView Line, qsizetype ValueStart, QChar SepFields)
{
    const qsizetype end = Line.indexOf(SepFields, ValueStart);
    return end < 0 ? Line.mid(ValueStart) : Line.mid(ValueStart, end - ValueStart);
}

// The record's GUID (the pseudo-column XIDX): the text from the third character up to the first
// SepFields. A line that does not begin with SepCont carries no GUID head: "".
QStringView RecordGUID(QStringView Line, QChar SepFields, QChar SepCont);

// Text to a number in the manner of the runtime's conversions with the program-wide formats;
// false when S is no number.
bool TryTextToFloat(const QString &S, double &Value);
// The number in the shortest general form (up to 15 significant digits), decimal separator of
// the program-wide formats.
QString FloatToText(double Value);

} // namespace twtable
