#include "tw_settings.h"
#include "tw_fileidentity.h"
#include "tw_wholewrites.h"

#include "qlm_error.h"
#include "tw_safefile.h"
#include "tw_folderhandle.h"
#include "tw_msgdlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

QString IniFileName;
QString CfgFileName;
QString SettingsDir;
QString ConfigBaseDir;
QString ConfigDir;
QString DocumentsDir;
QString ResourcesDir;
QString DataDir;
TProgramSeams Seams;

TFormatSettings FormatSettings;

namespace {

QString g_homeOverride;

QString FolderOf(const QString &path)
{
    const qsizetype p = path.lastIndexOf(QLatin1Char('/'));
    return p < 0 ? QString() : path.left(p);
}

QString ChangeFileExt(const QString &path, const QString &ext)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot > slash)
        return path.left(dot) + ext;
    return path + ext;
}

// The user's regional settings with the program's three separators. The "C" locale is no
// regional choice of the user; the German record stands in for it.
TFormatSettings MakeProgramFormatSettings()
{
    const QLocale loc = QLocale::system();
    TFormatSettings f = GermanFormatSettings();
    if (loc.language() != QLocale::C) {
        QString fmt = loc.dateFormat(QLocale::ShortFormat);
        QString order;
        for (QChar c : fmt) {
            const QChar l = c.toLower();
            if ((l == QLatin1Char('d') || l == QLatin1Char('m') || l == QLatin1Char('y')) && !order.contains(l))
                order += l;
        }
        if (order.size() == 3) {
            QStringList parts;
            for (QChar c : order)
                parts << (c == QLatin1Char('y') ? QStringLiteral("yyyy") : QString(2, c));
            f.ShortDateFormat = parts.join(QLatin1Char('.'));
        }
        for (int m = 1; m <= 12; ++m)
            f.ShortMonthNames[m - 1] = loc.monthName(m, QLocale::ShortFormat);
        for (int d = 0; d < 7; ++d)
            f.ShortDayNames[d] = loc.dayName(d == 0 ? 7 : d, QLocale::ShortFormat);
        f.DecimalSeparator = loc.decimalPoint().isEmpty() ? QLatin1Char(',') : loc.decimalPoint().at(0);
    } else {
        f.DecimalSeparator = QLatin1Char(',');
    }
    f.DateSeparator = QLatin1Char('.');
    f.TimeSeparator = QLatin1Char(':');
    f.ThousandSeparator = QLatin1Char('.');
    return f;
}

TProgramStarter &Starter()
{
    static TProgramStarter s;
    return s;
}

} // namespace

const TFormatSettings &ProgramFormats()
{
    return FormatSettings.DateSeparator.isNull() || FormatSettings.ShortDateFormat.isEmpty() ? GermanFormatSettings()
                                                                                             : FormatSettings;
}

const TFormatSettings &GermanFormatSettings()
{
    static const TFormatSettings german = [] {
        TFormatSettings f;
        f.DateSeparator = QLatin1Char('.');
        f.TimeSeparator = QLatin1Char(':');
        f.ShortDateFormat = QStringLiteral("dd.mm.yyyy");
        f.ShortTimeFormat = QStringLiteral("hh:mm");
        f.ThousandSeparator = QLatin1Char('.');
        f.DecimalSeparator = QLatin1Char(',');
        f.ShortMonthNames = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mrz"), QStringLiteral("Apr"),
                             QStringLiteral("Mai"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
                             QStringLiteral("Sep"), QStringLiteral("Okt"), QStringLiteral("Nov"), QStringLiteral("Dez")};
        f.ShortDayNames = {QStringLiteral("So"), QStringLiteral("Mo"), QStringLiteral("Di"), QStringLiteral("Mi"),
                           QStringLiteral("Do"), QStringLiteral("Fr"), QStringLiteral("Sa")};
        return f;
    }();
    return german;
}

// ---------------------------------------------------------------- folders

QString ProgramName()
{
    return QStringLiteral("Quillmap");
}

QString GetHomeDir()
{
    QString home = g_homeOverride;
    if (home.isEmpty())
        home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir)
            home = QString::fromLocal8Bit(pw->pw_dir);
    }
    return AddTrailingSlash(home);
}

void SetHomeDirOverride(const QString &home)
{
    g_homeOverride = home;
}

QString GetAppFileName()
{
    if (QCoreApplication::instance())
        // by name (system): the program's own path (/proc/self/exe)
        return QCoreApplication::applicationFilePath();
    // by name (system): /proc/self/exe, the kernel's own
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

void InitSettingsUnit()
{
    FormatSettings = MakeProgramFormatSettings();

    const QString appFile = GetAppFileName();
    IniFileName = ChangeFileExt(appFile, QStringLiteral(".INI"));
    const QString home = GetHomeDir();
    ConfigBaseDir = home + QStringLiteral(".config/") + ProgramName();
    if (g_homeOverride.isEmpty())
        DocumentsDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    else
        DocumentsDir = home + QStringLiteral("Documents");
    ResourcesDir = AddTrailingSlash(FolderOf(appFile).replace(QStringLiteral("MacOS"), QStringLiteral("Resources")));

    ConfigDir = ConfigBaseDir;
    CfgFileName = ConfigDir + QLatin1Char('/') + ProgramName() + QStringLiteral(".cfg");
    IniFileName = CfgFileName;
    // A folder that cannot be made is the address data's start to tell (InitDataUnit).
    // by name (private): makes the settings folder 0700
    ForcePrivateFolder(FolderOf(IniFileName));
    SettingsDir = AddTrailingSlash(FolderOf(IniFileName));
}

bool ForcePrivateFolder(const QString &Folder, int *Error)
{
    if (Error)
        *Error = 0;
    if (Folder.isEmpty())
        return false;
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(Folder));
    // by name (helper): mkdir 0700 part by part of the folder its caller names; never widens what exists
    if (QFileInfo(path).isDir())
        return true;
    int error = 0;
    QString part;
    for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        part += QLatin1Char('/') + name;
        const QByteArray p = QFile::encodeName(part);
        struct stat st {};
        // by name (helper): as above
        if (::stat(p.constData(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            error = ENOTDIR;
            break;
        }
        if (errno != ENOENT) {
            error = errno;
            break;
        }
        // The umask can only narrow 0700 further.
        // by name (helper): as above
        if (::mkdir(p.constData(), 0700) != 0 && !(errno == EEXIST && QFileInfo(part).isDir())) {
            error = errno;
            break;
        }
    }
    // by name (helper): as above
    if (error == 0 && !QFileInfo(path).isDir())
        error = ENOTDIR;
    if (Error)
        *Error = error;
    return error == 0;
}

void NarrowOwnFolderTo(int Fd, mode_t Allowed)
{
    struct stat st {};
    if (::fstat(Fd, &st) != 0)
        return;
    const mode_t wider = st.st_mode & 0777 & ~(Allowed & 0777);
    if (S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && wider != 0)
        ::fchmod(Fd, st.st_mode & 07777 & ~wider);
}

mode_t FolderModeInside(const struct stat &Base)
{
    // A chosen folder that the group may write is shared with it: the folders in it are too, with
    // its set-group-ID and sticky bits. Any other keeps them the owner's alone. Never more open
    // than the chosen folder, never to all.
    return (Base.st_mode & S_IWGRP) ? (Base.st_mode & 03770) : (Base.st_mode & 0700);
}

void NarrowOwnFolder(const QString &Folder)
{
    // Looked at and changed through one descriptor of the folder itself, never through a link.
    // by name (helper): O_NOFOLLOW|O_DIRECTORY on the folder its caller names, then fchmod by the descriptor only when
    //   it is this user's
    const int fd = ::open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    NarrowOwnFolderTo(fd, 0700);
    ::close(fd);
}

int ForceFolderInside(const QString &Base, const QString &Below)
{
    TFolderHandle at;
    // by name (helper): holds the base folder its caller names; the folders below are made and opened through it
    if (const int error = TFolderHandle::Open(Base, at))
        return error;
    struct stat base {};
    if (::fstat(at.Fd(), &base) != 0)
        return errno;
    const mode_t like = FolderModeInside(base);
    for (const QString &name : Below.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        TFolderHandle next;
        bool made = false;
        if (const int error = at.OpenSub(name, next, int(like), &made))
            return error;
        if (!made)
            NarrowOwnFolderTo(next.Fd(), like);
        at = std::move(next);
    }
    return 0;
}

unsigned ModeOpenThroughFolders(const QString &File, unsigned Mode)
{
    const QFileInfo fi(File);
    // by name (look only): computes how open a copy may be; acts nothing
    QString folder = fi.canonicalPath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(fi.absolutePath());
    struct stat file {};
    // by name (look only): as above
    if (::stat(QFile::encodeName(File).constData(), &file) != 0)
        return Mode & 0700u;
    bool others = true;
    bool group = true;
    for (QString dir = folder;;) {
        struct stat st {};
        // by name (look only): as above
        if (::stat(QFile::encodeName(dir).constData(), &st) != 0)
            return Mode & 0700u;
        others = others && (st.st_mode & S_IXOTH);
        // The file's group passes a folder of that group by the group's bit, any other by the
        // bit of the others.
        group = group && (st.st_mode & (st.st_gid == file.st_gid ? S_IXGRP : S_IXOTH));
        if (dir == QLatin1String("/") || dir.isEmpty())
            break;
        const qsizetype slash = dir.lastIndexOf(QLatin1Char('/'));
        dir = slash > 0 ? dir.left(slash) : QStringLiteral("/");
    }
    if (!others)
        Mode &= ~0007u;
    if (!group)
        Mode &= ~0070u;
    return Mode;
}

QString UserDataDir()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (!g_homeOverride.isEmpty() || !base.startsWith(QLatin1Char('/')))
        base = GetHomeDir() + QStringLiteral(".local/share");
    return QDir::cleanPath(base + QLatin1Char('/') + ProgramName());
}

namespace {
QString g_settingsNotKept;
} // namespace

QString SettingsNotKeptReason()
{
    return g_settingsNotKept;
}

void SetSettingsNotKept(const QString &Reason)
{
    g_settingsNotKept = Reason;
}

// ---------------------------------------------------------------- dates

bool TryStrToDate(const QString &S, const TFormatSettings &Fmt, QDate &Date)
{
    QStringList parts = S.trimmed().split(Fmt.DateSeparator);
    if (parts.size() == 3 && parts.back().trimmed().isEmpty())
        parts.removeLast(); // "5.6." is day and month of this year
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    QList<int> values;
    QList<int> lengths;
    for (const QString &p : parts) {
        const QString t = p.trimmed();
        if (t.isEmpty() || t.size() > 4)
            return false;
        for (QChar c : t)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        values << t.toInt();
        lengths << int(t.size());
    }
    QString order;
    for (QChar c : Fmt.ShortDateFormat.toLower())
        if ((c == QLatin1Char('d') || c == QLatin1Char('m') || c == QLatin1Char('y')) && !order.contains(c))
            order += c;
    if (order.size() != 3)
        order = QStringLiteral("dmy");
    // Today's date goes through the time zone (a file look-up each time), so it is asked only
    // for the dates that need the current year: filters test every address with this function.
    const auto currentYear = [] { return QDate::currentDate().year(); };
    int d = 0, m = 0, y = 0;
    bool twoDigitYear = false;
    if (parts.size() == 3) {
        for (int i = 0; i < 3; ++i) {
            const QChar c = order.at(i);
            if (c == QLatin1Char('d'))
                d = values[i];
            else if (c == QLatin1Char('m'))
                m = values[i];
            else {
                y = values[i];
                twoDigitYear = lengths[i] <= 2;
            }
        }
    } else {
        y = currentYear();
        order.remove(QLatin1Char('y'));
        for (int i = 0; i < 2; ++i)
            (order.at(i) == QLatin1Char('d') ? d : m) = values[i];
    }
    if (twoDigitYear) {
        const int pivot = currentYear() - 50;
        y += pivot / 100 * 100;
        if (y < pivot)
            y += 100;
    }
    const QDate result(y, m, d);
    if (!result.isValid())
        return false;
    Date = result;
    return true;
}

bool IsDateStr(const QString &S)
{
    if (!S.contains(QLatin1Char('.')))
        return false;
    QDate d;
    return TryStrToDate(S.left(10), GermanFormatSettings(), d);
}

// ---------------------------------------------------------------- settings file

QString SettingsFolder()
{
    return AddTrailingSlash(FolderOf(IniFileName));
}

QString IniReadString(const QString &Section, const QString &Ident, const QString &Default)
{
    if (Section.isEmpty() || Ident.isEmpty())
        return QString();
    // by name (private): the settings file
    return TIniFile(IniFileName).ReadString(Section, Ident, Default);
}

void IniWriteString(const QString &Section, const QString &Ident, const QString &Value)
{
    // by name (private): the settings file
    TIniFile ini(IniFileName);
    ini.WriteString(Section, Ident, Value);
    // by name (private): the settings file
    ini.UpdateFile();
}

int IniReadInteger(const QString &Section, const QString &Ident, int Default)
{
    // by name (private): the settings file
    return TIniFile(IniFileName).ReadInteger(Section, Ident, Default);
}

void IniWriteInteger(const QString &Section, const QString &Ident, int Value)
{
    // by name (private): the settings file
    TIniFile ini(IniFileName);
    ini.WriteInteger(Section, Ident, Value);
    // by name (private): the settings file
    ini.UpdateFile();
}

bool IniReadBool(const QString &Section, const QString &Ident, bool Default)
{
    // by name (private): the settings file
    return TIniFile(IniFileName).ReadBool(Section, Ident, Default);
}

void IniWriteBool(const QString &Section, const QString &Ident, bool Value)
{
    // by name (private): the settings file
    TIniFile ini(IniFileName);
    ini.WriteBool(Section, Ident, Value);
    // by name (private): the settings file
    ini.UpdateFile();
}

QString IniReadStringFrom(const QString &FileName, const QString &Section, const QString &Ident,
                          const QString &Default)
{
    if (FileName.isEmpty() || Section.isEmpty() || Ident.isEmpty())
        return QString();
    // by name (private): a file of the settings folder
    return TIniFile(SettingsFolder() + FileName).ReadString(Section, Ident, Default);
}

void IniWriteStringTo(const QString &FileName, const QString &Section, const QString &Ident, const QString &Value)
{
    if (FileName.isEmpty() || Section.isEmpty() || Ident.isEmpty())
        return;
    try {
        // by name (private): a file of the settings folder
        TIniFile ini(SettingsFolder() + FileName);
        ini.WriteString(Section, Ident, Value);
        // by name (private): a file of the settings folder
        ini.UpdateFile();
    } catch (...) {
        // The caller does not care whether this optional value was stored.
    }
}

void SaveListToIni(const QStringList &List, const QString &Section, int MaxIndex)
{
    // by name (private): the settings file
    TIniFile ini(IniFileName);
    ini.EraseSection(Section);
    const int last = std::min<int>(int(List.size()) - 1, MaxIndex);
    for (int i = 0; i <= last; ++i)
        ini.WriteString(Section, QStringLiteral("Item%1").arg(i + 1), List.at(i));
    // by name (private): the settings file
    ini.UpdateFile();
}

void LoadListFromIni(QStringList &List, const QString &Section)
{
    List.clear();
    // by name (private): the settings file
    TIniFile ini(IniFileName);
    for (int i = 1;; ++i) {
        const QString v = ini.ReadString(Section, QStringLiteral("Item%1").arg(i), QString());
        if (v.isEmpty())
            break;
        List.append(v);
    }
}

// ---------------------------------------------------------------- programs

TProgramStarter SetProgramStarter(TProgramStarter starter)
{
    TProgramStarter previous = std::move(Starter());
    Starter() = std::move(starter);
    return previous;
}

bool StartDetachedProgram(const QString &Program, const QStringList &Arguments)
{
    if (Starter())
        return Starter()(Program, Arguments);
    // A started program lives on after this one: it must not hold this program's output channels
    // (a terminal or a test runner would wait for it).
    QProcess p;
    // by name (helper): starts the program its caller names
    p.setProgram(Program);
    p.setArguments(Arguments);
    // by name (system): the null device
    p.setStandardInputFile(QProcess::nullDevice());
    // by name (system): the null device
    p.setStandardOutputFile(QProcess::nullDevice());
    // by name (system): the null device
    p.setStandardErrorFile(QProcess::nullDevice());
    return p.startDetached();
}

QString HelpFolder()
{
    if (!Seams.HelpFolderOverride.isEmpty())
        return Seams.HelpFolderOverride;
    return ChangeFileExt(GetAppFileName(), QStringLiteral(".cHelp"));
}

QString HelpViewerProgram()
{
    // by name (private): the settings file
    const QString setting =
        IniFileName.isEmpty() ? QString()
                              : TIniFile(IniFileName).ReadString(QStringLiteral("Optionen"), QStringLiteral("HelpViewer"),
                                                                 QString()).trimmed();
    const QString name = setting.isEmpty() ? QStringLiteral("leafdock") : setting;
    if (name.contains(QLatin1Char('/'))) {
        const QFileInfo fi(name);
        // by name (look only): whether the help viewer named in the settings is a program; it is started by that path
        //   afterwards (the user's own setting)
        return (fi.isFile() && fi.isExecutable()) ? fi.absoluteFilePath() : QString();
    }
    // by name (system): the help viewer beside the program
    QString found = QStandardPaths::findExecutable(name, {GetAppDir()});
    if (found.isEmpty())
        // by name (system): a program on the user's PATH
        found = QStandardPaths::findExecutable(name);
    return found;
}

void OpenHelpTopic(const QString &Topic, int HelpContext)
{
    Q_UNUSED(HelpContext);
    const QString folder = HelpFolder();
    if (!OpenHelpTopicQuietly(Topic))
        ShowMsg(folder + QStringLiteral(" nicht vorhanden."));
}

bool OpenHelpTopicQuietly(const QString &Topic)
{
    QString viewer;
    try {
        viewer = HelpViewerProgram();
    } catch (const std::exception &) {
        viewer.clear();
    }
    // The topic is one argument of its own: no shell ever sees it.
    // by name (user-named): the help viewer named in the user's own settings, else the one beside the program or on
    //   PATH
    return !viewer.isEmpty() && StartDetachedProgram(viewer, {HelpFolder(), Topic});
}

// ---------------------------------------------------------------- files and system

QString AddTrailingSlash(const QString &Path)
{
    if (Path.isEmpty() || Path.endsWith(QLatin1Char('/')))
        return Path;
    return Path + QLatin1Char('/');
}

QString GetAppDir()
{
    return AddTrailingSlash(FolderOf(GetAppFileName()));
}

QString MapPathForMobile(const QString &Path)
{
    return Path;
}

QString MapPathForMobile2(const QString &Path)
{
    return Path;
}

QString GetDriveMode()
{
    return QStringLiteral("Fixed");
}

QString GetSpecialFolderPath(int Folder)
{
    Q_UNUSED(Folder);
    return QString();
}

QString SelectFolderDlg(const QString &Title)
{
    Q_UNUSED(Title);
    return QString();
}

QString GetUserNameStr()
{
    // The re-entrant form: a container is also read on a thread of its own at the start, while
    // the main thread asks for the same name.
    passwd entry{};
    passwd *pw = nullptr;
    char buffer[4096];
    if (getpwuid_r(geteuid(), &entry, buffer, sizeof buffer, &pw) == 0 && pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? QStringLiteral("All Users") : user;
}

QString GetComputerNameStr()
{
    return QSysInfo::machineHostName().left(255);
}

QString GetOSVersionStr()
{
    QString name = QSysInfo::kernelType();
    if (name.isEmpty())
        return QStringLiteral("Unknown");
    name[0] = name[0].toUpper();
    const QStringList v = QSysInfo::kernelVersion().split(QLatin1Char('.'));
    const auto number = [&](int i) {
        if (i >= v.size())
            return 0;
        QString digits;
        for (QChar c : v.at(i)) {
            if (!c.isDigit())
                break;
            digits += c;
        }
        return digits.toInt();
    };
    return name + QLatin1Char(' ') + QString::number(number(0)) + QLatin1Char('.') + QString::number(number(1));
}

QString GetOSVersionStr2(bool Flag1, bool Flag2)
{
    Q_UNUSED(Flag1);
    Q_UNUSED(Flag2);
    return GetOSVersionStr();
}

namespace {
QDateTime FromTimespec(const timespec &ts)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}
} // namespace

QDateTime GetFileDateTime(const QString &FileName)
{
    struct stat st {};
    // by name (helper): a date for display of the file its caller names
    if (FileName.isEmpty() || lstat(QFile::encodeName(FileName).constData(), &st) != 0)
        return QDateTime::currentDateTime();
    return FromTimespec(st.st_mtim);
}

QDateTime FileAgeOrNow(const QString &FileName)
{
    struct stat st {};
    // by name (helper): as above
    if (FileName.isEmpty() || stat(QFile::encodeName(FileName).constData(), &st) != 0)
        return QDateTime::currentDateTime();
    return FromTimespec(st.st_mtim);
}

qint64 GetSizeOfFile(const QString &FileName)
{
    struct stat st {};
    // by name (helper): a size for display or a choice the caller checks again
    if (FileName.isEmpty() || lstat(QFile::encodeName(FileName).constData(), &st) != 0)
        return -1;
    return qint64(st.st_size);
}

bool TakeGroupAndMode(int Handle, unsigned Group, unsigned Mode)
{
    // The group goes with the mode (a file shared through its group); where the system refuses
    // it, the file is its owner's alone rather than open to the wrong group.
    struct stat st {};
    if (::fstat(Handle, &st) == 0 && st.st_gid != gid_t(Group) && ::fchown(Handle, uid_t(-1), gid_t(Group)) != 0)
        Mode &= 0700;
    return ::fchmod(Handle, mode_t(Mode)) == 0;
}

namespace {

bool copyFileForceDir(const QString &Source, const QString &Target, const TFileIdentity *SourceIs, bool KeepSourceMode,
                      int *ErrorCode, bool NarrowToSourceFolders, TSafeTarget Kind)
{
    int error = 0;
    const bool ok = [&] {
        // A copy (a ".BAK", a backup) is not cut in half by the end of the process either.
        const TWholeFileWrite whole;
        try {
            const QString folder = QFileInfo(Target).absolutePath();
            // by name (helper): makes the folder of the target its caller names
            if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
                error = errno != 0 ? errno : EACCES;
                return false;
            }
            // by name (helper): the source its caller names, read-only
            QFile src(Source);
            errno = 0;
            // by name (helper): as above
            if (!QFileInfo(Source).isFile() || !src.open(QIODevice::ReadOnly)) {
                error = errno != 0 ? errno : ENOENT;
                return false;
            }
            const auto sameSource = [&] { return !SourceIs || FileIdentityOfHandle(src.handle()) == *SourceIs; };
            if (!sameSource()) {
                error = ESTALE;
                return false;
            }
            // The copy takes the place of an older one only when it is whole and on the disk: a
            // ".BAK" is never replaced by an empty or partial one.
            // by name (helper): writes the target its caller names by TSafeFile of the caller's kind (ProgramOwn
            //   refuses a link and another's file)
            TSafeFile dst(Target, Kind);
            if (!dst.open(QIODevice::WriteOnly)) {
                error = dst.ErrorCode();
                return false;
            }
            if (KeepSourceMode) {
                // The copy is as private as its source: the temporary file is its owner's alone
                // while it is written and gets the source's mode and group once it is whole.
                struct stat st {};
                if (::fstat(src.handle(), &st) != 0) {
                    error = errno != 0 ? errno : EIO;
                    return false;
                }
                const unsigned mode = unsigned(st.st_mode & 0777);
                dst.SetFinalPermissions(NarrowToSourceFolders ? ModeOpenThroughFolders(Source, mode) : mode, qint64(st.st_gid));
            }
            for (;;) {
                errno = 0;
                const QByteArray chunk = src.read(1 << 20);
                if (chunk.isEmpty()) {
                    if (src.error() != QFileDevice::NoError) {
                        error = errno != 0 ? errno : EIO;
                        return false; // the temporary file goes with dst
                    }
                    break;
                }
                if (dst.write(chunk) != chunk.size()) {
                    error = dst.ErrorCode();
                    return false;
                }
            }
            if (!sameSource()) {
                error = ESTALE;
                return false; // the temporary file goes with dst
            }
            if (!dst.commit()) {
                error = dst.ErrorCode();
                return false;
            }
            // In place, though the system did not confirm it: a copy all the same, and the caller
            // learns why it is not sure to last.
            if (dst.Unconfirmed())
                error = dst.ErrorCode();
            // by name (helper): whether the target its caller names is there after the copy
            return QFileInfo::exists(Target);
        } catch (...) {
            error = EIO;
            return false;
        }
    // by name (helper): copies the file its caller names to the target its caller names
    }();
    if (ErrorCode)
        *ErrorCode = ok ? error : (error != 0 ? error : EIO);
    return ok;
}

} // namespace

bool CopyFileForceDir(const QString &Source, const QString &Target, bool KeepSourceMode, int *ErrorCode, bool NarrowToSourceFolders)
{
    // by name (helper): copies the file its caller names to the target its caller names (ProgramOwn)
    return copyFileForceDir(Source, Target, nullptr, KeepSourceMode, ErrorCode, NarrowToSourceFolders, TSafeTarget::ProgramOwn);
}

bool CopyFileForceDir(const QString &Source, const QString &Target, const TFileIdentity &SourceIs, bool KeepSourceMode,
                      int *ErrorCode, bool NarrowToSourceFolders)
{
    // by name (helper): copies the file its caller names to the target its caller names (ProgramOwn), only while the
    //   source is the file the caller checked
    return copyFileForceDir(Source, Target, &SourceIs, KeepSourceMode, ErrorCode, NarrowToSourceFolders, TSafeTarget::ProgramOwn);
}

namespace {
// Target name without its extension and trailing digits, and the extension.
void SplitForNumbering(const QString &FileName, QString &base, QString &ext)
{
    const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
    if (dot > slash) {
        base = FileName.left(dot);
        ext = FileName.mid(dot);
    } else {
        base = FileName;
        ext.clear();
    }
    while (base.size() > slash + 1 && base.back().isDigit() && base.back().unicode() < 128)
        base.chop(1);
}
} // namespace

QString GetUniqueFileName(const QString &FileName)
{
    // by name (helper): proposes a free name beside the one its caller gives
    return GetUniqueFileNameFrom(FileName, QStringLiteral("1"));
}

QString GetUniqueFileNameFrom(const QString &FileName, const QString &StartNum)
{
    // by name (helper): proposes a free name beside the one its caller gives; the write that follows makes it O_EXCL
    if (StartNum.isEmpty() && !QFileInfo::exists(FileName))
        return FileName;
    QString base, ext;
    SplitForNumbering(FileName, base, ext);
    bool ok = false;
    qint64 n = StartNum.trimmed().toLongLong(&ok);
    if (!ok)
        n = 1;
    for (;; ++n) {
        const QString candidate = base + QString::number(n) + ext;
        // by name (helper): as above
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

void WaitMs(unsigned Ms, bool ProcessMsgs)
{
    QElapsedTimer timer;
    timer.start();
    while (quint32(timer.elapsed()) <= Ms) {
        if (ProcessMsgs)
            QCoreApplication::processEvents();
        else
            QThread::yieldCurrentThread();
    }
}
