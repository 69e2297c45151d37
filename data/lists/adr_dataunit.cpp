#include "adr_dataunit.h"

#include "adr_session.h"
#include "qlm_error.h"
#include "tw_safefile.h"
#include "tw_settings.h"
#include "tw_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

TSettingsLists SettingsLists;

namespace {

bool g_started = false;

QString folderOf(const QString &path)
{
    const qsizetype p = path.lastIndexOf(QLatin1Char('/'));
    return p > 0 ? path.left(p) : (p == 0 ? QStringLiteral("/") : QString());
}

void forceFolder(const QString &folder)
{
    // by name (helper): whether the folder its caller names is there
    if (folder.isEmpty() || QFileInfo(folder).isDir())
        return;
    // by name (helper): makes the folder its caller names
    if (!QDir().mkpath(folder))
        throw Exception(QStringLiteral("Das Verzeichnis ") + folder + QStringLiteral(" konnte nicht angelegt werden."));
}

// Copies Source to Dest; Dest must not exist yet. Raises EOSError, and leaves no partial Dest.
void copyWithoutOverwrite(const QString &Source, const QString &Dest)
{
    const QByteArray src = QFile::encodeName(Source);
    const QByteArray dst = QFile::encodeName(Dest);
    const QString context = QStringLiteral("\nKopieren: ") + Source + QStringLiteral(" -> ") + Dest;
    // by name (helper): reads the file its caller names
    const int in = ::open(src.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        RaiseLastOSError(context);
    struct stat st {};
    const mode_t mode = ::fstat(in, &st) == 0 ? (st.st_mode & 07777) : 0644;
    // by name (helper): makes the target its caller names, O_EXCL
    const int out = ::open(dst.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        throw EOSError(e, context);
    }
    char buffer[65536];
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(out, buffer + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                error = errno;
                break;
            }
            done += w;
        }
        if (error)
            break;
    }
    if (!error && ::fsync(out) != 0)
        error = errno;
    if (::close(out) != 0 && !error)
        error = errno;
    ::close(in);
    if (error) {
        // by name (helper): removes the target it made, after a failed copy
        ::unlink(dst.constData());
        throw EOSError(error, context);
    }
}

} // namespace

QString SettingsNotKeptText(const QString &Folder, int Error, bool Made)
{
    return QStringLiteral("Die Einstellungen können in diesem Programmlauf nicht gespeichert werden: Der Ordner") +
           LineBreaks(2) + QLatin1Char('"') + Folder + QLatin1Char('"') + LineBreaks(2) +
           (Made ? QStringLiteral("kann nicht beschrieben werden. ") : QStringLiteral("konnte nicht angelegt werden. ")) +
           OsErrorText(Error) + LineBreaks(2) +
           QStringLiteral("Quillmap arbeitet mit den Standardeinstellungen. Was Sie jetzt einstellen, gilt nur bis zum "
                          "Programmende, und automatische Sicherungskopien werden nicht in diesem Ordner angelegt.");
}

bool DataUnitStarted()
{
    return g_started;
}

void InitDataUnit()
{
    if (g_started)
        return;

    // The menu font (Arial, 9 points) is a matter of the window layer, which sets it at its start.
    DataDir = DocumentsDir;
    ConfigDir = AddTrailingSlash(GetHomeDir()) + QStringLiteral(".config") + QLatin1Char('/') + QStringLiteral("Quillmap");
    CfgFileName = AddTrailingSlash(ConfigDir) + QStringLiteral("Quillmap.cfg");
    IniFileName = CfgFileName;
    // The settings folder is the program's own: its owner's alone (one an older version made wider
    // is narrowed). One that cannot be made does not stop the start: the program runs with its
    // defaults and says once why the settings are not kept.
    // A folder that is there but may not be written (made read-only) keeps the settings it holds
    // and is read; nothing is written into it.
    int error = 0;
    // by name (private): makes the settings folder 0700
    if (ForcePrivateFolder(ConfigDir, &error)) {
        // by name (private): narrows the settings folder to 0700
        NarrowOwnFolder(ConfigDir);
        // by name (private): whether the settings folder may be written
        const bool writable = ::access(QFile::encodeName(ConfigDir).constData(), W_OK | X_OK) == 0;
        SetSettingsNotKept(writable ? QString() : SettingsNotKeptText(ConfigDir, errno, true));
    } else {
        SetSettingsNotKept(SettingsNotKeptText(ConfigDir, error, false));
    }
    // The data folder only proposes where address files go: one that cannot be made is no reason
    // not to start (the file dialogs say what they cannot open).
    // by name (user-named): the data folder of the user's own settings (by default in his Documents); it only proposes
    //   where files go
    if (!DataDir.isEmpty() && !QFileInfo(DataDir).isDir())
        // by name (user-named): as above
        QDir().mkpath(DataDir);
    SettingsDir = ConfigDir;
    SettingsLists.FieldPrefsIniFile = AddTrailingSlash(folderOf(IniFileName)) + QStringLiteral("DBFLDSPREF.INI");
    // Settings, lists and layouts a run did not finish writing because it was killed: their
    // temporary files go (never one that a running program is writing).
    // by name (private): sweeps this user's left-behind temporaries in the settings folder
    RemoveStaleSafeFileTemporariesIn(ConfigDir);

    // The open file starts empty; room for 50000 records and entries is reserved up front.
    Session().Reset();
    Session().AdrList.SetCapacity(50000);
    Session().ViewList.SetCapacity(50000);
    SplitTextToList(FieldList, AdrFieldNamesText, QLatin1Char(';'));
    {
        // The file's dates are always "dd.mm.yyyy" with ":" times, whatever the user's region.
        const TFormatSettings &german = GermanFormatSettings();
        FormatSettings.DateSeparator = german.DateSeparator;
        FormatSettings.TimeSeparator = german.TimeSeparator;
        FormatSettings.ShortDateFormat = german.ShortDateFormat;
        FormatSettings.ShortTimeFormat = german.ShortTimeFormat;
    }

    SettingsLists.StdDirList.Clear();
    SettingsLists.FavoritesList.Clear();
    SettingsLists.PlzListD.Clear();
    SettingsLists.PlzListA.Clear();
    SettingsLists.PlzListCH.Clear();
    SettingsLists.PlzListB.Clear();
    SettingsLists.VornamenList.Clear();
    SettingsLists.WordProcessorList.Clear();

    g_started = true;
}

namespace {

// The program ends: the addresses of a large file are not freed one by one, the process gives
// their memory back as a whole. They stay reachable from here (leak checkers see no leak); a
// program started again in the same process frees those of the one before at its own end.
void leaveAddressesToProgramEnd()
{
    static auto *left = new std::vector<TAdresse *>;
    for (TAdresse *a : *left)
        delete a;
    left->assign(Session().AdrList.begin(), Session().AdrList.end());
    // The list is emptied below; its entries no longer own the addresses.
    for (auto it = Session().AdrList.begin(); it != Session().AdrList.end(); ++it)
        const_cast<TAdresse *&>(*it) = nullptr;
}

} // namespace

void DoneDataUnit()
{
    leaveAddressesToProgramEnd();
    Session().Reset();
    for (TStringList *l : {&FieldList, &SettingsLists.StdDirList, &SettingsLists.FavoritesList, &SettingsLists.PlzListD, &SettingsLists.PlzListA, &SettingsLists.PlzListCH, &SettingsLists.PlzListB,
                           &SettingsLists.VornamenList, &SettingsLists.WordProcessorList})
        l->Clear();
    SettingsLists.FieldPrefsIniFile.clear();
    g_started = false;
}

void MoveFileSafe(const QString &Source, const QString &Dest)
{
    // by name (helper): makes the folder of the target its caller names
    forceFolder(folderOf(Dest));
    // by name (helper): renames the file its caller names to the target its caller names
    if (::rename(QFile::encodeName(Source).constData(), QFile::encodeName(Dest).constData()) == 0)
        return;
    // The rename failed (another volume, for instance): copy, then remove the source.
    // by name (helper): copies the file its caller names to the target its caller names, O_EXCL
    copyWithoutOverwrite(Source, Dest);
    // by name (helper): removes the file its caller names after it was copied
    ::unlink(QFile::encodeName(Source).constData());
}

qint64 GetFileSizeOf(const QString &FileName)
{
    if (FileName.isEmpty())
        return -1;
    struct stat st {};
    // by name (helper): the size of the file its caller names
    if (::stat(QFile::encodeName(FileName).constData(), &st) != 0)
        return -1;
    if (S_ISDIR(st.st_mode))
        return 0;
    return qint64(st.st_size);
}
