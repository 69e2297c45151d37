#include "superedit.h"

#include "adr_lists.h"
#include "adr_record.h"
#include "tw_stringlist.h"
#include "tw_tools.h"

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QChar StoredBreak(0x0002);

// Blanks and control characters off both ends.
QString trimControls(const QString &S)
{
    int b = 0, e = int(S.size());
    while (b < e && S.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && S.at(e - 1).unicode() <= 0x20)
        --e;
    return S.mid(b, e - b);
}

// S with Count characters from the 1-based position Pos removed (nothing past its end).
QString removeAt(const QString &S, int Pos, int Count)
{
    if (Pos < 1 || Pos > S.size() || Count <= 0)
        return S;
    QString r = S;
    r.remove(Pos - 1, Count);
    return r;
}

// S with R inserted before the character at the 1-based position Pos (appended past its end).
QString insertAt(const QString &S, int Pos, const QString &R)
{
    QString r = S;
    r.insert(qBound(0, Pos - 1, int(S.size())), R);
    return r;
}

} // namespace

const QStringList &SuperConditionTexts()
{
    static const QStringList texts{QStringLiteral("dass es leer ist"),
                                   QStringLiteral("dass der Text lautet"),
                                   QStringLiteral("dass der Text nicht lautet"),
                                   QStringLiteral("dass es u.a. den Text enhält"),
                                   QStringLiteral("dass ein bestimmter Textbereich lautet"),
                                   QStringLiteral("dass ein bestimmter Textbereich nicht lautet"),
                                   QStringLiteral("dass der Inhalt ein Datum ist")};
    return texts;
}

const QStringList &SuperChangeTexts()
{
    static const QStringList texts{QStringLiteral("Lösche seinen Inhalt"),
                                   QStringLiteral("Lösche den Textbereich"),
                                   QStringLiteral("Ersetze den Text bzw. Textbereich durch"),
                                   QStringLiteral("Ersetze den Text durch den Inhalt des Feldes"),
                                   QStringLiteral("Füge am Anfang folgenden Text hinzu"),
                                   QStringLiteral("Füge am Ende folgenden Text hinzu"),
                                   QStringLiteral("Füge ab der Position X den folgenden Text ein"),
                                   QStringLiteral("Füge den Inhalt des Feldes hinzu"),
                                   QStringLiteral("Tausche den Text mit dem Inhalt des Feldes"),
                                   QStringLiteral("Stelle ein Datum sortierfähig um"),
                                   QStringLiteral("Füge folgende Textzeile am Anfang ein"),
                                   QStringLiteral("Hänge folgende Textzeile am Ende an"),
                                   QStringLiteral("Füge Anrede anhand des (Vor-)namens hinzu"),
                                   QStringLiteral("Füge ausführlichen Anredetext automatisch hinzu")};
    return texts;
}

std::optional<TSuperChange> SuperChangeOf(const QString &Text)
{
    const int i = int(SuperChangeTexts().indexOf(Text));
    if (i < 0)
        return std::nullopt;
    return TSuperChange(i);
}

QList<TSuperChange> SuperChangesOfField(const QString &FieldId)
{
    if (FieldId == u"INFO")
        return {TSuperChange::InfoLineFront, TSuperChange::InfoLineEnd};
    if (FieldId == u"ANREDEKOPF")
        return {TSuperChange::GuessSalutation};
    if (FieldId == u"ANREDE")
        return {TSuperChange::SalutationText};
    return {};
}

bool IsRangeCondition(TSuperCondition C)
{
    return C == TSuperCondition::RangeEquals || C == TSuperCondition::RangeNotEquals;
}

bool UsesOtherField(TSuperChange C)
{
    return C == TSuperChange::ReplaceByField || C == TSuperChange::AppendField || C == TSuperChange::SwapField;
}

bool UsesText(TSuperChange C)
{
    switch (C) {
    case TSuperChange::Replace:
    case TSuperChange::AddFront:
    case TSuperChange::AddEnd:
    case TSuperChange::InsertAt:
    case TSuperChange::InfoLineFront:
    case TSuperChange::InfoLineEnd:
    case TSuperChange::GuessSalutation:
    case TSuperChange::SalutationText:
        return true;
    default:
        return false;
    }
}

bool SuperConditionMet(TSuperCondition C, const QString &V, const QString &T, int P)
{
    switch (C) {
    case TSuperCondition::Empty:
        return V.isEmpty();
    case TSuperCondition::Equals:
        return V == T;
    case TSuperCondition::NotEquals:
        return V != T;
    case TSuperCondition::Contains:
        return !T.isEmpty() && V.contains(T, Qt::CaseSensitive);
    case TSuperCondition::RangeEquals:
    case TSuperCondition::RangeNotEquals: {
        const QString part = P >= 1 && P <= V.size() ? V.mid(P - 1, T.size()) : QString();
        return (part == T) == (C == TSuperCondition::RangeEquals);
    }
    case TSuperCondition::IsDate:
        return CheckDateStr(V);
    }
    return false;
}

QString SuperSourceText(const QString &FieldId, const QString &V)
{
    if (FieldId.compare(QLatin1String("INFO"), Qt::CaseInsensitive) != 0)
        return V;
    QString s = V;
    return s.replace(StoredBreak, CrLf);
}

QString SuperStoredText(const QString &Result)
{
    QString s = Result;
    return s.replace(CrLf, QString(StoredBreak));
}

std::optional<QString> SuperChangeResult(TSuperChange C, const TSuperInput &In)
{
    const QString &S = In.S;
    const int L = int(In.T.size());
    switch (C) {
    case TSuperChange::Clear:
        return QString();
    case TSuperChange::DeleteRange:
        if (In.RangeCondition)
            return removeAt(S, In.P, L);
        if (L == 0)
            return S;
        return removeAt(S, int(S.indexOf(In.T, 0, Qt::CaseSensitive)) + 1, L);
    case TSuperChange::Replace:
        if (In.RangeCondition)
            return insertAt(removeAt(S, In.P, L), In.P, In.R);
        return In.R;
    case TSuperChange::ReplaceByField:
    case TSuperChange::SwapField:
        return In.F;
    case TSuperChange::AddFront:
        return trimControls(In.R + S);
    case TSuperChange::AddEnd:
        return trimControls(S + In.R);
    case TSuperChange::InsertAt:
        return insertAt(S, In.DestPos, In.R);
    case TSuperChange::AppendField:
        return S + In.F;
    case TSuperChange::SortableDate:
        if (In.V.isEmpty() || !CheckDateStr(In.V))
            return std::nullopt;
        return StrToDateDef(In.V).toString(QStringLiteral("yyyy.MM.dd"));
    case TSuperChange::InfoLineFront:
        return In.R + CrLf + S;
    case TSuperChange::InfoLineEnd:
        return S + CrLf + In.R;
    case TSuperChange::GuessSalutation:
        if (!In.V.isEmpty() || !In.Adr || !In.List || !In.FirstNames)
            return std::nullopt;
        return GuessAnredeKopf(*In.Adr, *In.List, *In.FirstNames);
    case TSuperChange::SalutationText:
        if (!In.V.isEmpty() || !In.Adr)
            return std::nullopt;
        return BuildAnredeText(*In.Adr);
    }
    return std::nullopt;
}

QString GuessAnredeKopf(const TAdresse &Adr, const TAdrList &List, const TStringList &FirstNames)
{
    if (!Adr.Vorname.isEmpty()) {
        const QString v = trimControls(Adr.Vorname);
        for (const TAdresse *other : List) {
            if (!other || other->Vorname != v || trimControls(other->AnredeKopf).isEmpty())
                continue;
            const QString lower = LowerCaseASCII(other->AnredeKopf);
            if (lower.contains(QLatin1String("frau")) || lower.contains(QLatin1String("herr")))
                return other->AnredeKopf;
        }
    } else if (Adr.Name.contains(QLatin1String("GmbH"))) {
        return QStringLiteral("Firma");
    }
    if (!Adr.Vorname.isEmpty()) {
        const QString v = trimControls(Adr.Vorname);
        if (FirstNames.IndexOf(QStringLiteral("M ") + v) >= 0)
            return QStringLiteral("Herrn");
        if (FirstNames.IndexOf(QStringLiteral("W ") + v) >= 0)
            return QStringLiteral("Frau");
    }
    return QString();
}

QString BuildAnredeText(const TAdresse &Adr)
{
    const QString t = Adr.Titel.contains(QLatin1String("Dr")) || Adr.Titel.contains(QLatin1String("Prof")) ? Adr.Titel + QLatin1Char(' ')
                                                                                                          : QString();
    const QString &k = Adr.AnredeKopf;
    const bool herr = k.contains(QLatin1String("Herrn"));
    if (Adr.Kategorie != u"Privat") {
        if (herr)
            return QStringLiteral("Sehr geehrter Herr ") + t + Adr.Name;
        if (k == u"Frau")
            return QStringLiteral("Sehr geehrte Frau ") + t + Adr.Name;
        if (k == u"Familie")
            return QStringLiteral("Sehr geehrte Familie ") + Adr.Name;
        return QStringLiteral("Sehr geehrte Damen und Herren");
    }
    if (herr)
        return QStringLiteral("Lieber ") + Adr.Vorname;
    if (k == u"Frau")
        return QStringLiteral("Liebe ") + Adr.Vorname;
    if (k == u"Familie")
        return QStringLiteral("Liebe Familie ") + Adr.Name;
    return QStringLiteral("Hallo ") + Adr.Vorname;
}
