#include "tw_memocut.h"

#include <QLocale>

qsizetype MemoLineKept(QStringView Line)
{
    if (Line.size() <= MemoLineLimit)
        return Line.size();
    return Line.at(MemoLineLimit - 1).isHighSurrogate() ? MemoLineLimit - 1 : MemoLineLimit;
}

QString MemoCutMark(qsizetype Skipped)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    return QStringLiteral(" [\u2026 ") + german.toString(qint64(Skipped)) + QStringLiteral(" weitere Zeichen]");
}
