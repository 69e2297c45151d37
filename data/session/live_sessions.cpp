#include "live_sessions.h"

#include "session_hooks.h"
#include "tw_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readSmallFile(const QString &Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(64 * 1024);
}

// Changes with every start of the computer: a record of an earlier start names a gone process.
QString bootId()
{
    return QString::fromLatin1(readSmallFile(QStringLiteral("/proc/sys/kernel/random/boot_id"))).trimmed();
}

// The start time of a process (clock ticks since the computer started); empty when there is no
// such process. With the process number it names one process: a number used again later comes
// with another start time.
QString processStart(qint64 Pid)
{
    const QByteArray stat = readSmallFile(QStringLiteral("/proc/%1/stat").arg(Pid));
    // The program name in parentheses may hold blanks and parentheses: count after the last ")".
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return {};
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // After the name come the state (field 3) ... the start time (field 22). A process that has
    // ended but was not yet collected by its parent ("Z", "X") holds nothing any more.
    constexpr int StartTimeIndex = 22 - 3;
    if (fields.size() <= StartTimeIndex || fields.at(0) == "Z" || fields.at(0) == "X")
        return {};
    return QString::fromLatin1(fields.at(StartTimeIndex));
}

// A file name from a session identifier: only its letters, digits and dashes.
QString recordFile(const QString &SessionID)
{
    QString clean;
    for (const QChar c : SessionID)
        if ((c.isLetterOrNumber() && c.unicode() < 128) || c == QLatin1Char('-'))
            clean += c;
    if (clean.isEmpty() || LiveSessionFolder().isEmpty())
        return {};
    return LiveSessionFolder() + QLatin1Char('/') + clean + QStringLiteral(".sitzung");
}

QHash<QString, QString> readRecord(const QString &Path)
{
    QHash<QString, QString> v;
    for (const QByteArray &line : readSmallFile(Path).split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            v.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return v;
}

QMutex g_heldMutex;
QHash<QString, QString> g_held; // session -> lock file, of this process

QString lockUser()
{
    const QString n = SessionUserName();
    return n.isEmpty() ? QStringLiteral("All Users") : n;
}

QString lockComputer()
{
    return SessionComputerName().left(255);
}

} // namespace

QString LiveSessionFolder()
{
    return ConfigDir.isEmpty() ? QString() : ConfigDir + QStringLiteral("/Sitzungen");
}

QList<QPair<QString, QString>> HeldLiveSessions()
{
    QMutexLocker lock(&g_heldMutex);
    QList<QPair<QString, QString>> held;
    for (auto it = g_held.cbegin(); it != g_held.cend(); ++it)
        held.append({it.value(), it.key()});
    return held;
}

void RecordLiveSession(const QString &LockFile, const QString &SessionID)
{
    if (SessionID.isEmpty())
        return;
    {
        QMutexLocker lock(&g_heldMutex);
        g_held.insert(SessionID, LockFile);
    }
    const QString path = recordFile(SessionID);
    if (path.isEmpty())
        return;
    // The records say which files this user has open: for this user's eyes only.
    const QByteArray folder = QFile::encodeName(LiveSessionFolder());
    QDir().mkpath(LiveSessionFolder());
    ::chmod(folder.constData(), 0700);
    const qint64 pid = ::getpid();
    const QByteArray text = "Session=" + SessionID.toUtf8() + "\nComputer=" + lockComputer().toUtf8() +
                            "\nPid=" + QByteArray::number(pid) + "\nStart=" + processStart(pid).toLatin1() +
                            "\nBoot=" + bootId().toLatin1() + "\nLock=" + LockFile.toUtf8() + "\n";
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(text);
}

void ForgetLiveSession(const QString &SessionID)
{
    {
        QMutexLocker lock(&g_heldMutex);
        g_held.remove(SessionID);
    }
    const QString path = recordFile(SessionID);
    if (!path.isEmpty())
        QFile::remove(path);
}

bool IsLeftBehindLock(const QHash<QString, QString> &Values)
{
    const QString id = Values.value(QStringLiteral("sessionid"));
    if (Values.value(QStringLiteral("usedonpc")) != lockComputer() || Values.value(QStringLiteral("usedbyuser")) != lockUser())
        return false;
    const QString path = recordFile(id);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    const QHash<QString, QString> r = readRecord(path);
    if (r.value(QStringLiteral("Session")) != id || r.value(QStringLiteral("Computer")) != lockComputer())
        return false;
    const QString boot = bootId();
    if (boot.isEmpty() || r.value(QStringLiteral("Start")).isEmpty())
        return false; // no process table to ask
    if (r.value(QStringLiteral("Boot")) != boot)
        return true;
    bool ok = false;
    const qint64 pid = r.value(QStringLiteral("Pid")).toLongLong(&ok);
    if (!ok || pid <= 0)
        return false;
    return processStart(pid) != r.value(QStringLiteral("Start"));
}
