/*
 * Keeps the label formats as numbered lines of one settings section, with a count beside them.
 * Reading fills the section with the built-in formats when the count is missing or not positive,
 * then loads the lines by number; saving writes the count and the lines together. A strict
 * conversion from text to a decimal number stands beside this.
 */
#include "label_formats.h"

#include "tw_inifile.h"
#include "tw_settings.h"
#include "tw_tools.h"

const QStringList &DefaultLabelLines()
{
    static const QStringList lines = {QStringLiteral("Standard1|2|7|99|42|0|0|1|1|Arial|7|Arial|9|"),
                                      QStringLiteral("Standard2|3|8|70|37|0|0|1|1|Arial|7|Arial|9|"),
                                      QStringLiteral("Endlos|1|1|62|90|0|0|1|1|Arial|7|Arial|9|")};
    return lines;
}

QStringList ReadLabelLines()
{
    const QString section = QStringLiteral("Labels");
    int n = IniReadInteger(section, QStringLiteral("NrOf"), 0);
    if (n <= 0) {
        // by name (private): the settings file
        TIniFile ini(IniFileName);
        for (int i = 0; i < DefaultLabelLines().size(); ++i)
            ini.WriteString(section, QStringLiteral("Label") + QString::number(i + 1), DefaultLabelLines().at(i));
        // by name (private): the settings file
        ini.UpdateFile();
        n = int(DefaultLabelLines().size());
    }
    // by name (private): the settings file
    const TIniFile ini(IniFileName);
    QStringList lines;
    for (int i = 1; i <= n; ++i) {
        QString line = ini.ReadString(section, QStringLiteral("Label") + QString::number(i), QStringLiteral("Fehler"));
        // The appended text starts without a separator, so a nine-field line has to end in "|" for
        // the sender font to become field ten.
        if (CountSepFields(QLatin1Char('|'), line) == 9)
            line += QStringLiteral("Arial|7|Arial|9|");
        lines << line;
    }
    return lines;
}

void SaveLabelList(const QStringList &List)
{
    // by name (private): the settings file
    TIniFile ini(IniFileName);
    const QString section = QStringLiteral("Labels");
    // An empty list stores 0, and the next ReadLabelLines then brings back the default formats.
    ini.WriteInteger(section, QStringLiteral("NrOf"), int(List.size()));
    for (int i = 0; i < List.size(); ++i)
        ini.WriteString(section, QStringLiteral("Label") + QString::number(i + 1), List.at(i));
    // by name (private): the settings file
    ini.UpdateFile();
}

void SaveLabelList(const TStrings &List)
{
    SaveLabelList(List.ToStringList());
}

double StrToFloat(const QString &S)
{
    QString t = S.trimmed();
    if (FormatSettings.DecimalSeparator != QLatin1Char('.'))
        t.replace(FormatSettings.DecimalSeparator, QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        throw EConvertError(QLatin1Char('\'') + S + QStringLiteral("' ist kein gültiger Gleitkommawert."));
    return v;
}
