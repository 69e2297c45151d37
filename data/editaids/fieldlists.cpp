#include "fieldlists.h"

#include "editaids.h"
#include "tw_inifile.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace {
const QString InternetList = QStringLiteral("Internet_Liste");
const QString StaatList = QStringLiteral("Staat_Liste");
const QString KopfList = QStringLiteral("Anredekopf_Liste");
const QString TitelList = QStringLiteral("AnredeTitel_Liste");
const QString TextList = QStringLiteral("AnredeText_Liste");

QString katKey(int K)
{
    return QStringLiteral("Kat") + QString::number(K);
}

// The number of "Kat" keys worth reading: "NrOf", but never past the highest key that exists
// and never more than MaxFieldListEntries, so a damaged count cannot make a reader spin.
int readableCount(const TIniFile &Ini, const QString &Section, int NrOf)
{
    if (NrOf <= 0)
        return 0;
    int highest = 0;
    for (const QString &key : Ini.ReadSection(Section)) {
        if (!key.startsWith(QLatin1String("Kat"), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const int k = key.mid(3).toInt(&ok);
        if (ok && k > highest)
            highest = k;
    }
    return std::min({NrOf, highest, MaxFieldListEntries});
}

// Blanks and control characters off both ends.
QString trimControls(const QString &S)
{
    qsizetype b = 0, e = S.size();
    while (b < e && S[b].unicode() <= 32)
        ++b;
    while (e > b && S[e - 1].unicode() <= 32)
        --e;
    return S.mid(b, e - b);
}

// The address-file form's order of the lists.
QStringList adrValueOrder()
{
    QStringList order{InternetList, StaatList, KopfList, TitelList, TextList};
    for (int i = 1; i <= 16; ++i)
        order << QStringLiteral("Feldliste%1").arg(i);
    return order;
}
} // namespace

const QList<TFieldListDef> &FieldListDefs()
{
    static const QList<TFieldListDef> defs = [] {
        QList<TFieldListDef> d{{QStringLiteral("Anrede-Kopf"), KopfList},
                               {QStringLiteral("Titel"), TitelList},
                               {QStringLiteral("Anrede-Text"), TextList},
                               {QStringLiteral("Internet-Provider"), InternetList},
                               {QStringLiteral("Staaten-Liste"), StaatList}};
        for (int i = 1; i <= 16; ++i)
            d.append({QStringLiteral("Feldliste%1").arg(i), QStringLiteral("Feldliste%1").arg(i)});
        return d;
    }();
    return defs;
}

QString FieldListSectionOf(const QString &Caption)
{
    for (const TFieldListDef &d : FieldListDefs())
        if (d.Caption == Caption)
            return d.Section;
    if (Caption.startsWith(QLatin1String("Feldliste")))
        return QStringLiteral("Feldliste") + Caption.mid(9);
    return QString();
}

QStringList FieldListDefaults(const QString &Section)
{
    if (Section == InternetList)
        return {QStringLiteral("https://www.quillmap.de"), QStringLiteral("https://support.quillmap.de"),
                QStringLiteral("https://www.quillmap.de/download")};
    if (Section == StaatList)
        return {QStringLiteral("BELGIEN"),     QStringLiteral("DÄNEMARK"), QStringLiteral("DEUTSCHLAND"), QStringLiteral("FINNLAND"),
                QStringLiteral("FRANKREICH"),  QStringLiteral("GRIECHENLAND"), QStringLiteral("IRLAND"),  QStringLiteral("ITALIEN"),
                QStringLiteral("LUXEMBURG"),   QStringLiteral("NIEDERLANDE"), QStringLiteral("NORWEGEN"), QStringLiteral("ÖSTERREICH"),
                QStringLiteral("POLEN"),       QStringLiteral("SCHWEDEN"), QStringLiteral("TÜRKEI"),     QStringLiteral("SPANIEN"),
                QStringLiteral("SCHWEIZ"),     QStringLiteral("USA"),      QStringLiteral("KANADA")};
    if (Section == KopfList)
        return {QStringLiteral("Herrn"), QStringLiteral("Frau"), QStringLiteral("Familie"), QStringLiteral("Firma"),
                QStringLiteral("Eheleute"), QStringLiteral("Herrn Rechtsanwalt")};
    if (Section == TitelList)
        return {QStringLiteral("Dr."), QStringLiteral("Prof."), QStringLiteral("Prof. Dr."), QStringLiteral("Dipl.-Ing."),
                QStringLiteral("Dipl.-Kfm.")};
    return {};
}

QStringList ReadFieldListSection(TIniFile &Ini, const QString &Section, bool WithDefaults)
{
    int nrOf = Ini.ReadInteger(Section, QStringLiteral("NrOf"), 0);
    const QStringList defaults = FieldListDefaults(Section);
    if (WithDefaults && nrOf == 0 && !defaults.isEmpty()) {
        WriteFieldListSection(Ini, Section, defaults);
        nrOf = int(defaults.size());
    }
    const bool keepEmpty = Section == TextList || Section.startsWith(QLatin1String("Feldliste"));
    const QString missing = keepEmpty || Section == TitelList ? QStringLiteral("Fehler") : QString();
    QStringList entries;
    const int n = readableCount(Ini, Section, nrOf);
    for (int k = 1; k <= n; ++k) {
        const QString v = ControlCharsToBlanks(Ini.ReadString(Section, katKey(k), missing));
        if (!v.isEmpty() || keepEmpty)
            entries << v;
    }
    return entries;
}

void WriteFieldListSection(TIniFile &Ini, const QString &Section, const QStringList &Entries)
{
    Ini.EraseSection(Section);
    Ini.WriteString(Section, QStringLiteral("NrOf"), QString::number(Entries.size()));
    for (int k = 0; k < Entries.size(); ++k)
        Ini.WriteString(Section, katKey(k + 1), Entries[k]);
}

TFieldListSet ReadFieldListsFromIni(const QString &IniFile)
{
    // by name (helper): reads the field lists of the file its caller names
    TIniFile ini(IniFile);
    TFieldListSet lists;
    for (const TFieldListDef &d : FieldListDefs())
        lists.insert(d.Section, ReadFieldListSection(ini, d.Section, true));
    // The defaults of a first read are stored with it. A settings file that cannot take them (a
    // full disk) leaves them for the next read: the lists read are whole all the same, and a read
    // is no reason to interrupt the start or the open of a file.
    try {
        // by name (helper): writes the field lists of the file its caller names
        ini.UpdateFile();
    } catch (const std::exception &) {
        // by name (helper): reads the field lists of the file its caller names again
        ini.Reload();
    }
    return lists;
}

QString FieldListsToAdrValue(const TFieldListSet &Lists)
{
    QString value;
    for (const QString &section : adrValueOrder()) {
        QStringList entries;
        for (const QString &e : Lists.value(section))
            entries << ControlCharsToBlanks(e);
        QString piece = trimControls(entries.join(QLatin1Char('\n')));
        piece.replace(QLatin1Char('\n'), QChar(2));
        value += section + QLatin1Char('=') + piece + QChar(5);
    }
    return value;
}

QStringList FieldListPieceFields(const QString &Value, const QString &Section)
{
    const QString head = Section + QLatin1Char('=');
    for (const QStringView piece : QStringView(Value).split(QChar(5))) {
        if (!piece.startsWith(head))
            continue;
        const QStringView body = piece.mid(head.size());
        if (body.isEmpty())
            return {};
        QStringList fields;
        for (const QStringView f : body.split(QChar(2))) {
            if (fields.size() >= MaxFieldListEntries)
                break;
            fields << f.toString();
        }
        return fields;
    }
    return {};
}

TFieldListSet FieldListsFromAdrValue(const QString &Value, const QString &WorkFile)
{
    // by name (helper): the work file of field lists its caller names
    TIniFile ini(WorkFile);
    TFieldListSet lists;
    for (const QString &section : adrValueOrder()) {
        const QStringList fields = FieldListPieceFields(Value, section);
        ini.WriteString(section, QStringLiteral("NrOf"), QString::number(fields.size()));
        QStringList entries;
        for (int k = 0; k < fields.size(); ++k) {
            if (fields[k].isEmpty())
                continue;
            const QString entry = ControlCharsToBlanks(fields[k]);
            entries << entry;
            ini.WriteString(section, katKey(k + 1), entry);
        }
        lists.insert(section, entries);
    }
    // by name (helper): writes the work file of field lists its caller names
    ini.UpdateFile();
    return lists;
}

QString FieldListsExportText(const QString &WorkFile)
{
    // by name (helper): reads the work file of field lists its caller names
    const TIniFile ini(WorkFile);
    QString text;
    for (const TFieldListDef &d : FieldListDefs()) {
        const int n = readableCount(ini, d.Section, ini.ReadInteger(d.Section, QStringLiteral("NrOf"), 0));
        text += QLatin1Char('[') + d.Section + QStringLiteral("]\n");
        text += QStringLiteral("NrOf=") + QString::number(n) + QLatin1Char('\n');
        for (int k = 1; k <= n; ++k)
            text += katKey(k) + QLatin1Char('=') + ControlCharsToBlanks(ini.ReadString(d.Section, katKey(k), QString())) + QLatin1Char('\n');
    }
    return text;
}

bool ImportFieldListsFile(const QString &Source, const QString &WorkFile)
{
    // by name (helper): whether the file its caller names is a file
    if (!QFileInfo(Source).isFile())
        return false;
    // by name (helper): reads the field lists of the file its caller names
    const TIniFile src(Source);
    // by name (helper): the work file of field lists its caller names
    TIniFile dest(WorkFile);
    for (const TFieldListDef &d : FieldListDefs()) {
        const int n = readableCount(src, d.Section, src.ReadInteger(d.Section, QStringLiteral("NrOf"), 0));
        QStringList entries;
        for (int k = 1; k <= n; ++k)
            entries << ControlCharsToBlanks(src.ReadString(d.Section, katKey(k), QString()));
        WriteFieldListSection(dest, d.Section, entries);
    }
    // by name (helper): writes the work file of field lists its caller names
    dest.UpdateFile();
    return true;
}
