#include "program_init.h"

#include "adr_dataunit.h"
#include "adr_session.h"
#include "favorites.h"
#include "net_notify.h"
#include "options.h"
#include "tw_inifile.h"
#include "tw_settings.h"
#include "tw_tools.h"

#include <QFile>
#include <QFileInfo>

#include <future>
#include <memory>

QString NetIdentityKey()
{
    return GetComputerNameStr() + QLatin1Char('-') + GetUserNameStr();
}

void ReadNetUserID(TIniFile &Ini)
{
    const QString runId = NetUserID;
    const QString key = NetIdentityKey();
    const QString stored = Ini.ReadString(QStringLiteral("NetUserID"), key, runId);
    if (stored == runId || stored.isEmpty()) {
        NetUserID = key + QLatin1Char(':') + runId;
        Ini.WriteString(QStringLiteral("NetUserID"), key, NetUserID);
    } else {
        NetUserID = stored;
    }
}

namespace {

// Reads a list file of the resources folder Dir; false when it is missing or unreadable.
bool loadListFile(TStringList &List, const QString &Dir, const QString &Name)
{
    const QString path = AddTrailingSlash(Dir) + Name;
    // by name (helper): whether the list file its caller names is a file
    if (!QFileInfo(path).isFile())
        return false;
    // by name (helper): reads the list file its caller names
    List.LoadFromFile(path);
    return true;
}

void readReferenceLists(const QString &Dir, TStringList &PlzD, TStringList &PlzA, TStringList &PlzB, TStringList &PlzCH,
                        TStringList &Vornamen)
{
    // A list that cannot be read ends the postal-code lists; the first names are read anyway.
    try {
        // by name (helper): reads a list in the folder its caller names
        loadListFile(PlzD, Dir, QStringLiteral("plz-d.txt"));
        // by name (helper): as above
        loadListFile(PlzA, Dir, QStringLiteral("plz-a.txt"));
        // by name (helper): as above
        loadListFile(PlzB, Dir, QStringLiteral("plz-b.txt"));
        // by name (helper): as above
        loadListFile(PlzCH, Dir, QStringLiteral("plz-ch.txt"));
    } catch (...) {
    }
    try {
        // by name (helper): as above
        loadListFile(Vornamen, Dir, QStringLiteral("Vornamen.txt"));
    } catch (...) {
    }
}

// The lists read ahead on a thread of their own, taken over by the next LoadReferenceLists.
struct TReferenceLists {
    TStringList PlzD, PlzA, PlzB, PlzCH;
    TStringList Vornamen{true, dupIgnore};
};
std::future<std::unique_ptr<TReferenceLists>> g_readAhead;

} // namespace

void ReadReferenceListsAhead()
{
    DropReferenceListsReadAhead();
    g_readAhead = std::async(std::launch::async, [Dir = ResourcesDir] {
        auto lists = std::make_unique<TReferenceLists>();
        // by name (system): the postal-code and first-name lists beside the program
        readReferenceLists(Dir, lists->PlzD, lists->PlzA, lists->PlzB, lists->PlzCH, lists->Vornamen);
        return lists;
    });
}

void DropReferenceListsReadAhead()
{
    if (g_readAhead.valid())
        g_readAhead.get();
}

void LoadReferenceLists()
{
    if (g_readAhead.valid()) {
        const std::unique_ptr<TReferenceLists> lists = g_readAhead.get();
        SettingsLists.PlzListD.Assign(lists->PlzD);
        SettingsLists.PlzListA.Assign(lists->PlzA);
        SettingsLists.PlzListB.Assign(lists->PlzB);
        SettingsLists.PlzListCH.Assign(lists->PlzCH);
        SettingsLists.VornamenList.Assign(lists->Vornamen);
        return;
    }
    // by name (system): as above
    readReferenceLists(ResourcesDir, SettingsLists.PlzListD, SettingsLists.PlzListA, SettingsLists.PlzListB,
                       SettingsLists.PlzListCH, SettingsLists.VornamenList);
}

void FillMailDomainList()
{
    for (const char *d : {"gmx.de", "web.de", "t-online.de", "freenet.de"})
        Session().MailDomainList.Add(QString::fromLatin1(d));
}

void ReadWordProcessors(const TIniFile &Ini)
{
    QStringList lines;
    Ini.ReadSectionValues(QStringLiteral("Textverarbeitungen"), lines);
    SettingsLists.WordProcessorList.Clear();
    SettingsLists.WordProcessorList.AddStrings(lines);
}

QString FavoritesFileName()
{
    return ConfigDir + QStringLiteral("/FavFiles.dat");
}

void LoadFavoritesAtStart()
{
    SettingsLists.FavoritesList.Clear();
    SettingsLists.FavoritesFileUnreadable = false;
    const QString file = FavoritesFileName();
    // by name (private): the favourites list in the settings folder
    if (QFileInfo(file).isFile()) {
        QStringList entries;
        QString error;
        // A file that cannot be read is kept as it is: the list stays empty for this run and
        // nothing writes over the file.
        // by name (private): the favourites list in the settings folder (no link, non-blocking, size-limited)
        if (ReadFavoritesFile(file, entries, error))
            SettingsLists.FavoritesList.AddStrings(entries);
        else
            SettingsLists.FavoritesFileUnreadable = true;
        return;
    }
    if (Options().OptFileheaderList.isEmpty())
        return;
    for (const QString &path : SplitSepFields(QLatin1Char('#'), Options().OptFileheaderList))
        if (!path.isEmpty())
            SettingsLists.FavoritesList.Add(QStringLiteral("name=") + path + SepKeyValue + QStringLiteral("showinfav=-1"));
    QString error;
    // by name (private): the favourites list in the settings folder
    WriteFavoritesFile(file, SettingsLists.FavoritesList.ToStringList(), error);
}

QStringList ReadRecentFiles(const TIniFile &Ini)
{
    QStringList files;
    for (int n = 1; n <= MaxRecentFiles; ++n) {
        const QString v = Ini.ReadString(QStringLiteral("Files"), QStringLiteral("Name") + QString::number(n), QString());
        if (!v.isEmpty())
            files << v;
    }
    return files;
}

void WriteRecentFiles(TIniFile &Ini, const QStringList &Files)
{
    for (int n = 0; n < Files.size() && n < MaxRecentFiles; ++n)
        Ini.WriteString(QStringLiteral("Files"), QStringLiteral("Name") + QString::number(n + 1), Files[n]);
}

void PutOnTopOfRecentFiles(QStringList &Files, const QString &FileName)
{
    const QString wanted = LowerCaseASCII(FileName);
    for (int i = 0; i < Files.size(); ++i) {
        if (LowerCaseASCII(Files[i]) == wanted) {
            Files.removeAt(i);
            break;
        }
    }
    while (Files.size() >= MaxRecentFiles)
        Files.removeLast();
    Files.prepend(FileName);
}

QStringList InitProgramSettings()
{
    LoadReferenceLists();
    FillMailDomainList();
    QStringList recent;
    {
        // by name (private): the settings file
        TIniFile ini(IniFileName);
        ReadAllOptions(ini);
        ReadWordProcessors(ini);
        if (SettingsLists.WordProcessorList.Count() > 0) {
            const QString value = SettingsLists.WordProcessorList.ValueFromIndex(0);
            Options().OptTextverarbeitung = GetQuotedSepField(QLatin1Char(';'), value, 1);
            Options().OptEditorExename = GetQuotedSepField(QLatin1Char(';'), value, 2);
        }
        ReadNetUserID(ini);
        recent = ReadRecentFiles(ini);
        // The identity entry of a first start is written here; a settings file that cannot be
        // written does not stop the program.
        try {
            // by name (private): the settings file
            ini.UpdateFile();
        } catch (...) {
        }
    }
    LoadFavoritesAtStart();
    return recent;
}
