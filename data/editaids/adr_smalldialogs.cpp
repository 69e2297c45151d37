#include "adr_smalldialogs.h"

#include "adr_record.h"
#include "adr_session.h"
#include "tw_tools.h"

#include <QDir>

QString PadCounter(qint64 N, int Digits)
{
    QString s = QString::number(N);
    if (s.size() < Digits)
        s = QString(Digits - s.size(), QLatin1Char('0')) + s;
    return s;
}

qint64 CounterFromText(const QString &Value)
{
    bool ok = false;
    const qint64 n = Value.trimmed().toLongLong(&ok);
    return ok ? n : 1;
}

qint64 NextCounterOfFile()
{
    return CounterFromText(ListGetKeyValue(Session().VerwList, QStringLiteral("counter"), QStringLiteral("1")));
}

bool CounterNumberUsed(const TAdrList &List, const QString &Field, qint64 N)
{
    const int member = AdrFieldIndexOf(Field);
    if (member == NoAdrField)
        return false;
    for (int i = 0; i < List.Count(); ++i) {
        const TAdresse *a = List[i];
        if (a->Deleted != 0)
            continue;
        bool ok = false;
        const qint64 v = a->View(member).trimmed().toLongLong(&ok);
        if ((ok ? v : -1) == N)
            return true;
    }
    return false;
}

int NumberAllAddresses(TAdrList &List, const QString &Field, qint64 Start, int Digits, qint64 &Next)
{
    const int member = AdrFieldIndexOf(Field);
    Next = Start;
    if (member == NoAdrField)
        return 0;
    int count = 0;
    for (int i = 0; i < List.Count(); ++i) {
        TAdresse *a = List[i];
        if (a->Deleted != 0)
            continue;
        a->SetValue(member, PadCounter(Next, Digits));
        ++Next;
        ++count;
    }
    return count;
}

int SpecialCharCode(int Row, int Col)
{
    return 32 + 16 * Row + Col;
}

bool SpecialCharInsertable(int Code)
{
    return Code >= 32 && Code <= 255 && !(Code >= 127 && Code <= 159);
}

QString InfoWithOldAddress(const QString &Info, const QString &OldStreet, const QString &OldPlzOrt, TOldAdrNote Where)
{
    const QStringList note{QStringLiteral("Alte Anschrift:"), QStringLiteral("---------------"), OldStreet, OldPlzOrt};
    QStringList lines;
    if (!Info.isEmpty())
        lines = Info.split(QLatin1Char('\n'));
    switch (Where) {
    case onEnd:
        lines << QStringLiteral(" ") << note;
        break;
    case onStart:
        lines = note + QStringList{QStringLiteral(" ")} + lines;
        break;
    case onNone:
        return Info;
    }
    return lines.join(QLatin1Char('\n'));
}

bool LooksLikeFolder(const QString &Text)
{
    return Text.contains(QStringLiteral(":\\")) || Text.contains(QStringLiteral("\\\\")) || Text.contains(QLatin1Char('/'));
}

QString AbsoluteFolderOf(const QString &Text)
{
    const QString t = Text.trimmed();
    if (!LooksLikeFolder(t) || !QDir::isAbsolutePath(t))
        return QString();
    return QDir::cleanPath(t);
}
