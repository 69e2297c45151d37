#include "qlmtool_cmds.h"

#include "adr_close.h"
#include "adr_dataunit.h"
#include "adr_lists.h"
#include "adr_load.h"
#include "adr_recordline.h"
#include "adr_save.h"
#include "file_commands.h"
#include "adr_session.h"
#include "live_sessions.h"
#include "lock_session.h"
#include "lockfile.h"
#include "qlm_error.h"
#include "recovery_offer.h"
#include "session_hooks.h"
#include "storage_hooks.h"
#include "tw_codepage.h"
#include "tw_filepath.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_wholewrites.h"
#include "tw_workfile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const Vornamen[] = {"Jürgen", "Ursula", "Günther", "Bärbel", "Jörg", "Käthe", "Björn", "Sören", "Anna",
                                "Lukas", "Sophie", "Maximilian", "Marie", "Felix", "Lena", "Jonas", "Hannah", "Paul",
                                "Emilia", "Leon", "Michael", "Sabine", "Thomas", "Andrea", "Stefan", "Claudia"};
const char *const Nachnamen[] = {"Müller", "Schröder", "Schäfer", "Köhler", "Wöhrle", "Hübner", "Krüger", "Bäcker",
                                 "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker", "Schulz",
                                 "Hoffmann", "Koch", "Richter", "Klein", "Wolf", "Neumann", "Schwarz", "Zimmermann",
                                 "Braun", "Hofmann", "Hartmann", "Lange", "Schmitt", "Werner", "Krause", "Meier"};
const char *const Strassen[] = {"Hauptstraße", "Bahnhofstraße", "Schulstraße", "Gartenstraße", "Kirchweg",
                                "Lindenallee", "Mühlenweg", "Goethestraße", "Schillerplatz", "Am Brühl",
                                "Fließstraße", "Königsallee", "Rosenstraße", "Birkenweg", "Marktplatz"};
struct Town {
    const char *plz;
    const char *ort;
    const char *vorwahl;
};
const Town Orte[] = {{"50667", "Köln", "0221"},       {"80331", "München", "089"},    {"10115", "Berlin", "030"},
                     {"20095", "Hamburg", "040"},     {"60311", "Frankfurt am Main", "069"},
                     {"70173", "Stuttgart", "0711"},  {"40213", "Düsseldorf", "0211"}, {"90402", "Nürnberg", "0911"},
                     {"01067", "Dresden", "0351"},    {"04109", "Leipzig", "0341"},   {"79098", "Freiburg im Breisgau", "0761"},
                     {"97070", "Würzburg", "0931"},   {"33602", "Bielefeld", "0521"}, {"48143", "Münster", "0251"}};
const char *const Kategorien[] = {"Privat", "Kunden", "Familie", "EDV", "Versicherung", "Ärzte"};
const char *const Domains[] = {"beispiel.de", "post-mail.de", "netz.example", "firma-ag.de"};

template <size_t N>
QString pick(const char *const (&List)[N], QRandomGenerator &R)
{
    return QString::fromUtf8(List[R.bounded(int(N))]);
}

QString mailPart(QString S)
{
    S = S.toLower();
    S.replace(QStringLiteral("ä"), QStringLiteral("ae")).replace(QStringLiteral("ö"), QStringLiteral("oe"));
    S.replace(QStringLiteral("ü"), QStringLiteral("ue")).replace(QStringLiteral("ß"), QStringLiteral("ss"));
    S.remove(QLatin1Char(' '));
    return S;
}

QString digits(QRandomGenerator &R, int Count)
{
    QString s;
    for (int i = 0; i < Count; ++i)
        s += QChar(u'0' + R.bounded(10));
    return s;
}

// The folder of a run, named for the signal thread, which removes it when the tool is ended.
std::mutex g_folderMutex;
QString g_folderOfRun;

// What marks a run's folder as held: a file in it that the run keeps locked (flock) until it ends.
const char *const HeldMarker = "/.qlmtool-lauf";

// A run's folder that nobody holds is one that a killed run left behind. One without the marker
// (made by an older tool) counts as left behind only after a day without a change.
void removeFoldersLeftBehind()
{
    const QString tmp = QDir::tempPath();
    // by name (look only): the names of this tool's left-behind folders in the temporary folder; each is checked below
    const QStringList names =
        QDir(tmp).entryList({QStringLiteral("qlmtool-??????")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QString folder = tmp + QLatin1Char('/') + name;
        struct stat st {};
        // by name (own name): this user's own folder in the sticky temporary folder (lstat), where no one else may
        //   rename it
        if (::lstat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const QByteArray marker = QFile::encodeName(folder) + HeldMarker;
        // by name (nofollow): O_NOFOLLOW|O_NONBLOCK, then an flock by the descriptor
        const int fd = ::open(marker.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT && ::time(nullptr) - st.st_mtime > 24 * 3600)
                // by name (own name): this user's own left-behind folder in the sticky temporary folder, where no one
                //   else may rename it; links inside are removed, never followed
                QDir(folder).removeRecursively();
            continue;
        }
        // Removed while it is held here, so that its run cannot start in it meanwhile.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            // by name (own name): as above
            QDir(folder).removeRecursively();
        ::close(fd);
    }
}

// The run's own folder in TMPDIR ("qlmtool-XXXXXX", mode 0700), held for the whole run, removed
// at its end (also when the tool is ended by a signal); one that a killed run left behind is
// removed by the next run.
class TToolFolder {
public:
    TToolFolder()
    {
        removeFoldersLeftBehind();
        for (int attempt = 0; attempt < 5 && m_fd < 0; ++attempt) {
            QByteArray name = QFile::encodeName(QDir::tempPath() + QStringLiteral("/qlmtool-XXXXXX"));
            // by name (O_EXCL): mkdtemp makes a new 0700 folder under a name nobody can guess
            if (!::mkdtemp(name.data())) {
                m_error = errno;
                return;
            }
            // Named for the end by a signal before anything is in it.
            {
                const std::lock_guard<std::mutex> lock(g_folderMutex);
                g_folderOfRun = QFile::decodeName(name);
            }
            // by name (O_EXCL): made O_CREAT|O_EXCL in the tool's own 0700 folder
            const int fd = ::open((name + HeldMarker).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
            if (fd < 0) {
                m_error = errno;
                // by name (private): the tool's own 0700 folder in the sticky temporary folder, where no one else may
                //   rename it
                ::rmdir(name.constData());
                const std::lock_guard<std::mutex> lock(g_folderMutex);
                g_folderOfRun.clear();
                return;
            }
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
            // Taken by another run's sweep in the moment before the lock: another folder.
            struct stat st {};
            if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
                ::close(fd);
                continue;
            }
            m_fd = fd;
            m_path = QFile::decodeName(name);
        }
        const std::lock_guard<std::mutex> lock(g_folderMutex);
        g_folderOfRun = m_path;
    }
    ~TToolFolder()
    {
        {
            const std::lock_guard<std::mutex> lock(g_folderMutex);
            g_folderOfRun.clear();
        }
        if (!m_path.isEmpty())
            // by name (private): the tool's own 0700 folder in the sticky temporary folder, where no one else may
            //   rename it
            QDir(m_path).removeRecursively();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    TToolFolder(const TToolFolder &) = delete;
    TToolFolder &operator=(const TToolFolder &) = delete;
    QString path() const { return m_path; }
    // Why there is no folder (an error number).
    int error() const { return m_error != 0 ? m_error : EIO; }

private:
    QString m_path;
    int m_fd = -1;
    int m_error = 0;
};

// The tool's own settings and backup folder, so that nothing of the user's is read or written.
struct TToolEnvironment {
    TToolFolder dir;
    QString iniFile = IniFileName, cfgFile = CfgFileName, settingsDir = SettingsDir, configDir = ConfigDir;
    QString backup = Options().OptAutoBackupPath;
    bool seven = Options().OptSevenDaysBackup, hour = Options().OptTwentyfourHourBackup, showRo = Options().OptAdressShowReadOnlyMessage;
    TToolEnvironment()
    {
        IniFileName = CfgFileName = dir.path() + QStringLiteral("/Quillmap.cfg");
        SettingsDir = dir.path() + QLatin1Char('/');
        // The user's own configuration folder stays: the record of the live sessions and the
        // take-over log there are what lets the program and the tool take over a lock that a
        // killed tool left behind (and the tool one that a killed program left).
        ConfigDir = AddTrailingSlash(GetHomeDir()) + QStringLiteral(".config/Quillmap");
        Options().OptAutoBackupPath = dir.path() + QStringLiteral("/backup");
        Options().OptSevenDaysBackup = Options().OptTwentyfourHourBackup = false;
        Options().OptAdressShowReadOnlyMessage = true;
        // A command reads the file it names: the recovery copies of the user's are the program's
        // to offer and to sweep.
        SetRecoveryCopiesLookedAt(false);
    }
    ~TToolEnvironment()
    {
        SetRecoveryCopiesLookedAt(true);
        IniFileName = iniFile;
        CfgFileName = cfgFile;
        SettingsDir = settingsDir;
        ConfigDir = configDir;
        Options().OptAutoBackupPath = backup;
        Options().OptSevenDaysBackup = seven;
        Options().OptTwentyfourHourBackup = hour;
        Options().OptAdressShowReadOnlyMessage = showRo;
    }
};

// Messages of the program go to the output; questions get their default answer.
struct TToolMessages {
    QStringList messages;
    TMsgDlgHandler previous;
    TStorageHooks storage;
    explicit TToolMessages(const QString &Password)
    {
        previous = SetMsgDlgHandler([this](const TMsgDlgRequest &r) {
            messages << r.Msg;
            return DefaultMsgDlgAnswer(r);
        });
        storage = StorageHooks();
        StorageHooks().ShowPlainMessage = [this](const QString &t) { messages << t; };
        StorageHooks().AskPassword = [Password](const QString &, QString &pw) {
            pw = Password;
            return !Password.isEmpty();
        };
        SessionHooks().AskOldFilePassword = [Password](const QString &, QString &pw) {
            pw = Password;
            return !Password.isEmpty();
        };
    }
    ~TToolMessages()
    {
        SetMsgDlgHandler(previous);
        StorageHooks() = storage;
        SessionHooks().AskOldFilePassword = nullptr;
    }
};

// Absolute, with a ".." walked from where the links before it lead, as the kernel does.
QString absolute(const QString &FileName)
{
    // by name (helper): makes the name its caller gives absolute
    return AbsoluteFilePath(FileName);
}

// Set when the process ends after the command. Freeing 100,000 records one by one takes some 30 ms
// of every command; at the end of the process the system takes all their memory back at once.
bool g_processEnds = false;

void resetFile()
{
    if (g_processEnds && !Session().AdrList.IsEmpty()) {
        // Still reachable, so that a leak check sees only real leaks.
        static auto *const kept = new std::vector<std::vector<TAdresse *>>;
        kept->push_back(Session().AdrList.TakeAll());
    }
    CloseAdrFileSilently();
    Session().Reset();
}

// How a command opens its file: to read it (check, dump, export), which changes nothing on the
// disk, or to write it (import), as the program opens a file for editing.
enum class TOpenFor { Reading, Editing };

// A damaged file may make the loader raise: its message joins the program's messages and the
// file counts as not loaded.
bool loadFile(const QString &FileName, QString &Loaded, QStringList &Messages, TOpenFor For)
{
    resetFile();
    // by name (user-named): the address file named on the tool's command line
    Loaded = absolute(FileName);
    try {
        // by name (user-named): as above
        const bool ok = For == TOpenFor::Reading ? LoadAdrFileForReading(Loaded) : LoadAdrFile(Loaded);
        if (ok)
            Session().CurrentFileName = Loaded;
        return ok;
    } catch (const Exception &e) {
        Messages << e.Message();
    } catch (const std::exception &e) {
        Messages << QString::fromLocal8Bit(e.what());
    }
    resetFile();
    return false;
}

// Whether an open for editing would find RealFile read-only now, looked at without changing
// anything: the user may not write it, or its lock is one that open would not take over (held by a
// running program, or of another user or computer).
bool wouldOpenReadOnly(const QString &RealFile)
{
    if (Options().OptAdressAlwaysReadOnlyMode || WriteProtectionOf(RealFile) != TAdrSession::TWriteProtection::None)
        return true;
    QHash<QString, QString> values;
    THolder holder = THolder::Unknown;
    const TInuseRead read = ReadInuseFile(InuseFileOf(RealFile), values, &holder);
    return read != TInuseRead::Missing && !IsStaleInuse(read, values, holder);
}

QString printable(const QString &Value)
{
    QString v = Value;
    v.replace(QChar(0x0002), QStringLiteral(" | "));
    return v;
}

int usage(QTextStream &Err)
{
    Err << "Aufruf: qlmtool gen N DATEI [--password PW] | dump DATEI [--password PW] | check DATEI [--password PW]\n"
           "       qlmtool import DATEI --into ADRESSDATEI [--format csv|vcf] [--separator ','|';'|tab] [--encoding NAME]\n"
           "               [--assign DATEI.ipf] [--password PW]\n"
           "       qlmtool export ADRESSDATEI --to DATEI [--format csv|vcf|html|rtf|doc|xls|xml] [--separator ','|';'|tab]\n"
           "               [--linebreaks keep|blank] [--clean-phones] [--fields FELD,FELD,...] [--password PW]\n";
    Err.flush();
    return 2;
}

} // namespace

void InstallQlmToolSignalEnd()
{
    sigset_t quit;
    sigemptyset(&quit);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&quit, sig);
    // Blocked here, the signals reach only the thread below (every later thread inherits the mask).
    pthread_sigmask(SIG_BLOCK, &quit, nullptr);
    std::thread([quit] {
        int sig = 0;
        while (sigwait(&quit, &sig) != 0)
            ;
        EndFileWrites(true);
        for (auto [lock, session] : HeldLiveSessions())
            ReleaseInuseFile(lock, session);
        // The run's folder goes with it; what a kill leaves, the next run removes.
        QString folder;
        {
            const std::lock_guard<std::mutex> lock(g_folderMutex);
            folder = g_folderOfRun;
        }
        if (!folder.isEmpty())
            // by name (private): the tool's own 0700 folder in the sticky temporary folder, where no one else may
            //   rename it
            QDir(folder).removeRecursively();
        std::_Exit(128 + sig);
    }).detach();
}

void GenerateAddresses(int N, quint32 Seed)
{
    QRandomGenerator r(Seed);
    Session().AdrList.SetCapacity(N);
    const QDateTime base(QDate(2015, 1, 1), QTime(8, 0));
    for (int i = 1; i <= N; ++i) {
        auto *a = new TAdresse;
        a->ID = i;
        a->Vorname = pick(Vornamen, r);
        a->Name = pick(Nachnamen, r);
        if (r.bounded(10) == 0)
            a->Name += QLatin1Char('-') + pick(Nachnamen, r);
        // The salutation line above the address ("Herrn"/"Frau") and the letter salutation.
        const bool male = r.bounded(2) != 0;
        a->AnredeKopf = male ? QStringLiteral("Herrn") : QStringLiteral("Frau");
        a->AnredeText = (male ? QStringLiteral("Sehr geehrter Herr ") : QStringLiteral("Sehr geehrte Frau ")) + a->Name +
                        QLatin1Char(',');
        a->Strasse = pick(Strassen, r) + QLatin1Char(' ') + QString::number(1 + r.bounded(120));
        const Town &t = Orte[r.bounded(int(std::size(Orte)))];
        a->Plz = QString::fromLatin1(t.plz);
        a->Ort = QString::fromUtf8(t.ort);
        a->Land = QStringLiteral("Deutschland");
        a->Telefon1 = QString::fromLatin1(t.vorwahl) + QLatin1Char(' ') + digits(r, 6 + r.bounded(2));
        if (r.bounded(3) == 0)
            a->Handy = QStringLiteral("01") + QString::number(51 + r.bounded(28)) + QLatin1Char(' ') + digits(r, 7);
        a->eMail = mailPart(a->Vorname) + QLatin1Char('.') + mailPart(a->Name) + QLatin1Char('@') + pick(Domains, r);
        a->Kategorie = pick(Kategorien, r);
        if (r.bounded(5) == 0)
            a->Kategorie += QLatin1Char('+') + pick(Kategorien, r);
        a->Geboren = QDate(1940 + r.bounded(65), 1 + r.bounded(12), 1 + r.bounded(28)).toString(QStringLiteral("dd.MM.yyyy"));
        if (r.bounded(4) == 0)
            a->Info = QStringLiteral("Rückruf erbeten") + QChar(0x0002) + QStringLiteral("Größe: ") + QString::number(r.bounded(200));
        const QDateTime created = base.addSecs(qint64(r.bounded(300000000)));
        a->CreateTime = created.toString(QStringLiteral("yyyyMMddHHmmss"));
        a->LastTime = created.addDays(r.bounded(400)).toString(QStringLiteral("yyyyMMddHHmmss"));
        Session().AdrList.Add(a);
    }
    Session().HighestAdrID = N;
}

int QlmToolMain(const QStringList &Args, QTextStream &Out, QTextStream &Err, bool ProcessEnds)
{
    g_processEnds = ProcessEnds;
    QStringList args = Args;
    QString password;
    const qsizetype pwAt = args.indexOf(QStringLiteral("--password"));
    if (pwAt >= 0) {
        if (pwAt + 1 >= args.size())
            return usage(Err);
        password = args[pwAt + 1];
        args.remove(pwAt, 2);
    }
    if (args.isEmpty())
        return usage(Err);
    const QString cmd = args.takeFirst();
    TToolEnvironment env;
    if (env.dir.path().isEmpty()) {
        Err << "Der Arbeitsordner des Werkzeugs konnte in " << QDir::tempPath() << " nicht angelegt werden: "
            << OsErrorText(env.dir.error()) << "\n";
        Err.flush();
        return 1;
    }
    TToolMessages messages(password);
    int rc = 1;
    if (cmd == QLatin1String("gen") && args.size() == 2) {
        bool ok = false;
        const int n = args[0].toInt(&ok);
        if (!ok || n < 0)
            return usage(Err);
        // by name (user-named): the address file named on the tool's command line
        const QString file = absolute(args[1]);
        resetFile();
        GenerateAddresses(n);
        Session().FileInfo = TFileVersionInfo();
        Session().FileInfo.PassWordUtf8 = password;
        // An old text file carries its password itself (8-bit, in the version record).
        if (file.endsWith(QLatin1String(".qvb"), Qt::CaseInsensitive))
            Session().FileInfo.Password = UnicodeToAnsi(password);
        Session().SessionCategories = {QStringLiteral("Privat"), QStringLiteral("Kunden"), QStringLiteral("Familie"), QStringLiteral("EDV"),
                             QStringLiteral("Versicherung"), QStringLiteral("Ärzte"), QStringLiteral("*.* Alle")};
        const QString format = file.endsWith(QLatin1String(".qvb"), Qt::CaseInsensitive) ? QStringLiteral("90") : QStringLiteral("100");
        // by name (user-named): as above
        if (SaveAdrFile(QStringLiteral("all"), file, false, format)) {
            Out << AdrCountText(n) << " geschrieben: " << file << "\n";
            rc = 0;
        }
        resetFile();
    } else if ((cmd == QLatin1String("dump") || cmd == QLatin1String("check")) && args.size() == 1) {
        QString loaded;
        const bool ok = loadFile(args[0], loaded, messages.messages, TOpenFor::Reading);
        if (cmd == QLatin1String("check")) {
            for (const QString &m : messages.messages)
                Out << "Meldung: " << QString(m).replace(QLatin1Char('\r'), QLatin1Char('\n')) << "\n";
            Out << (ok ? "Geladen: " : "Nicht geladen: ") << loaded << "\n";
            Out << "Adressen: " << GetAdrCount() << "\n";
            // The read itself is always read-only: this says what the program would find.
            // by name (user-named): the address file named on the tool's command line, resolved once for the answer
            if (ok && wouldOpenReadOnly(ResolvedFilePath(loaded)))
                Out << "Nur-Lesemodus\n";
        } else if (ok) {
            for (const TAdresse *a : Session().AdrList) {
                if (a->Deleted != 0)
                    continue;
                Out << "[" << a->ID << "]\n";
                const auto &ids = AdrFieldIds();
                for (int i = 0; i < AdrFieldCount; ++i) {
                    const QString v = a->Value(i);
                    if (!v.isEmpty())
                        Out << QString(AdrFieldNamesText.section(QLatin1Char(';'), i, i)) << "=" << printable(v) << "\n";
                }
                Q_UNUSED(ids);
            }
        } else {
            for (const QString &m : messages.messages)
                Err << m << "\n";
            Err << "Datei konnte nicht geladen werden: " << loaded << "\n";
        }
        rc = ok ? 0 : 1;
        resetFile();
    } else if (cmd == QLatin1String("import") || cmd == QLatin1String("export")) {
        TQlmToolFiles files;
        // An export reads its file; an import writes into it, under its lock.
        const TOpenFor openFor = cmd == QLatin1String("export") ? TOpenFor::Reading : TOpenFor::Editing;
        files.Load = [&messages, openFor](const QString &FileName, QString &Loaded) {
            return loadFile(FileName, Loaded, messages.messages, openFor);
        };
        files.New = [&password] {
            resetFile();
            Session().FileInfo = TFileVersionInfo();
            Session().FileInfo.PassWordUtf8 = password;
        };
        files.Save = [&password](const QString &FileName, bool Existing) {
            if (Existing)
                return SaveCurrentFile();
            // by name (user-named): the address file named on the tool's command line
            const QString file = absolute(FileName);
            const bool qvb = file.endsWith(QLatin1String(".qvb"), Qt::CaseInsensitive);
            if (qvb)
                Session().FileInfo.Password = UnicodeToAnsi(password);
            // by name (user-named): as above
            return SaveAdrFile(QStringLiteral("all"), file, false, qvb ? QStringLiteral("90") : QStringLiteral("100"));
        };
        QString error;
        rc = cmd == QLatin1String("import") ? QlmToolImport(args, files, Out, error) : QlmToolExport(args, files, Out, error);
        resetFile();
        if (rc == 2)
            return usage(Err);
        // What the program said on the way is told on success too: a ".BAK" that could not be
        // made does not stop the save, but the user must know of it. Said once: the open and the
        // save of a file that is read-only give the same reason.
        messages.messages.removeDuplicates();
        for (const QString &m : messages.messages)
            Err << QString(m).replace(QLatin1Char('\r'), QLatin1Char('\n')) << "\n";
        // On success the error text is a remark (a file written that the system did not confirm).
        if (!error.isEmpty())
            Err << QString(error).replace(QLatin1Char('\r'), QLatin1Char('\n')) << "\n";
    } else {
        return usage(Err);
    }
    // What the save said goes out on success too (a file written that the system did not confirm).
    if (cmd == QLatin1String("gen"))
        for (const QString &m : messages.messages)
            Err << QString(m).replace(QLatin1Char('\r'), QLatin1Char('\n')) << "\n";
    Out.flush();
    Err.flush();
    return rc;
}
