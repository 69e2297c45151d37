#pragma once
// Fitting a text into a width: the longest start of it that fits, found with a few measurements
// of about that length, whatever the length of the whole text. The caller measures, in its own
// font: the window lists through their font metrics, the printouts through the page canvas.
#include <QString>

#include <functional>

// The largest count in Lo..Hi for which Fits holds, where Fits(Lo) is taken as true and Fits,
// once false, stays false for every larger count (a start of a text and its width). The search
// steps out from Guess, the caller's estimate, by doubling steps and then halves the gap, so a
// text of a million characters costs a few measurements of about the length that fits.
qsizetype LargestFittingCount(qsizetype Lo, qsizetype Hi, qsizetype Guess, const std::function<bool(qsizetype)> &Fits);
// S when Width(S) is at most MaxWidth; otherwise the longest start of S whose width with "..."
// is at most DottedWidth, never ending between the halves of a surrogate pair, followed by "..."
// ("..." alone when no start fits). Width measures a text in the caller's font; only starts of
// about the length that fits are measured, never the whole of a long S.
QString CutWithEllipsis(const QString &S, qreal MaxWidth, qreal DottedWidth, const std::function<qreal(const QString &)> &Width);
