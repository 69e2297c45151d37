#include "tw_textfit.h"

#include <algorithm>

qsizetype LargestFittingCount(qsizetype Lo, qsizetype Hi, qsizetype Guess, const std::function<bool(qsizetype)> &Fits)
{
    if (Hi <= Lo)
        return Lo;
    // good fits; bad is the smallest count known not to fit (Hi + 1 while none is known).
    qsizetype good = Lo, bad = Hi + 1;
    Guess = std::clamp(Guess, Lo, Hi);
    if (Guess > Lo && !Fits(Guess)) {
        bad = Guess;
        for (qsizetype step = 1; bad - step > Lo; step *= 2) {
            if (Fits(bad - step)) {
                good = bad - step;
                break;
            }
            bad -= step;
        }
    } else {
        good = Guess;
        for (qsizetype step = 1; good < Hi; step *= 2) {
            const qsizetype probe = std::min(Hi, good + step);
            if (!Fits(probe)) {
                bad = probe;
                break;
            }
            good = probe;
        }
    }
    while (bad - good > 1) {
        const qsizetype mid = good + (bad - good) / 2;
        (Fits(mid) ? good : bad) = mid;
    }
    return good;
}

QString CutWithEllipsis(const QString &S, qreal MaxWidth, qreal DottedWidth, const std::function<qreal(const QString &)> &Width)
{
    // Whether S fits is seen from its starts of doubling length: a start that is too wide
    // already says so without measuring the rest.
    const qsizetype n = S.size();
    qsizetype probe = 16;
    while (probe < n && Width(S.left(probe)) <= MaxWidth)
        probe *= 2;
    if (probe >= n && Width(S) <= MaxWidth)
        return S;
    const QString dots = QStringLiteral("...");
    auto fits = [&](qsizetype k) { return Width(S.left(k) + dots) <= DottedWidth; };
    qsizetype k = LargestFittingCount(0, std::min(probe, n), probe / 2, fits);
    // Never between the halves of a surrogate pair; and a shorter start that shapes wider than
    // the one measured is passed over too.
    auto cuttable = [&](qsizetype at) { return at >= n || !(S.at(at - 1).isHighSurrogate() && S.at(at).isLowSurrogate()); };
    while (k > 0 && (!cuttable(k) || !fits(k)))
        --k;
    return S.left(k) + dots;
}
