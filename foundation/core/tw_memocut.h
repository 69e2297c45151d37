#pragma once
// Long lines of a note: a memo lays out a line of a million characters for seconds, so a line of
// a note longer than MemoLineLimit is shown cut: its first characters, then a mark saying how
// many follow. The detail pane and the address window cut the same way.
#include <QString>
#include <QStringView>

inline constexpr int MemoLineLimit = 10000;
// Characters of a cut part shown on each side of a place shown in it (a search's hit): a few lines
// of the box, so the line stays short enough to lay out at every key even after many searches.
inline constexpr int MemoShownContext = 200;
// How many characters of Line are shown: all of a line up to the limit, else the limit, one less
// where the cut would split a surrogate pair.
qsizetype MemoLineKept(QStringView Line);
// The mark shown in place of Skipped characters: " [… 990.000 weitere Zeichen]".
QString MemoCutMark(qsizetype Skipped);
