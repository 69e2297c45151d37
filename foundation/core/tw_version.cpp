#include "tw_version.h"

#include "tw_codepage.h"
#include "tw_tools.h"

bool ParseVersionRecord(const QString &S, TFileVersionInfo &Info, int &RecordCount)
{
    const QList<QStringView> f = SplitSepFieldViews(SepFields, S);
    const qsizetype n = f.size();
    if (n == 0 || f[0] != VerRecordMarker)
        return false;
    auto ansi = [&](qsizetype k) { return UnicodeToAnsi(f[k - 1].toString()); };
    if (n >= 2)
        Info.ProgID = ansi(2);
    if (n >= 3)
        Info.ProgVersion = ansi(3);
    if (n >= 4)
        Info.FileVersion = ansi(4);
    if (n >= 5)
        Info.System = ansi(5);
    if (n >= 6)
        RecordCount = f[5].isEmpty() ? 0 : StrToInt(f[5].toString());
    auto optional = [&](qsizetype k) { return (n >= k && !f[k - 1].isEmpty()) ? ansi(k) : QByteArray(); };
    Info.Password = (n >= 7 && !f[6].isEmpty()) ? PasswordFieldBytes(f[6].toString()) : QByteArray();
    Info.NetUse = optional(8);
    Info.OnlyNetUse = optional(9);
    return true;
}

QByteArray ScramblePassword(const QByteArray &Plain)
{
    QByteArray r = Plain;
    for (qsizetype i = 0; i < r.size(); ++i)
        r[i] = char(uchar(uchar(r[i]) + uint(i + 1)));
    return r;
}

QByteArray UnscramblePassword(const QByteArray &Scrambled)
{
    QByteArray r = Scrambled;
    for (qsizetype i = 0; i < r.size(); ++i)
        r[i] = char(uchar(uchar(r[i]) - uint(i + 1)));
    return r;
}

QString PasswordFieldText(const QByteArray &Scrambled)
{
    QString r = AnsiToUnicode(Scrambled);
    for (qsizetype i = 0; i < Scrambled.size(); ++i)
        if (uchar(Scrambled[i]) < 0x20)
            r[i] = QChar(0x100 + uchar(Scrambled[i]));
    return r;
}

QByteArray PasswordFieldBytes(const QString &FieldText)
{
    QByteArray r = UnicodeToAnsi(FieldText); // one byte per character (a pair would be one "?")
    if (r.size() != FieldText.size())
        return r;
    for (qsizetype i = 0; i < FieldText.size(); ++i) {
        const char16_t c = FieldText[i].unicode();
        if (c >= 0x100 && c < 0x120)
            r[i] = char(c - 0x100);
    }
    return r;
}

QString MakeVersionRecord(const QString &FileVersion, int RecordCount, const QByteArray &PlainPassword)
{
    return JoinSepFields({VerRecordMarker, VerProgID, VerProgVersion, FileVersion, VerSystem,
                          QString::number(RecordCount), PasswordFieldText(ScramblePassword(PlainPassword))},
                         SepFields);
}
