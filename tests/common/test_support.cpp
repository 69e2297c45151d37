#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QProcess>
#include <QStandardPaths>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace qlmtest {
QString homeDir()
{
    return QDir::homePath();
}

QString dataFile(const QString &name)
{
    return QStringLiteral(QLM_TEST_DATA_DIR) + QLatin1Char('/') + name;
}

QByteArray ReadBytes(const QString &Path)
{
    QFile f(Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString &Path, const QByteArray &Bytes)
{
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(Bytes) != Bytes.size())
        ADD_FAILURE() << "cannot write " << qPrintable(Path);
}

QByteArray Utf16WithoutMark(const QString &Text, bool LittleEndian)
{
    QByteArray b;
    b.reserve(Text.size() * 2);
    for (const QChar c : Text) {
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        b.append(LittleEndian ? lo : hi);
        b.append(LittleEndian ? hi : lo);
    }
    return b;
}

unsigned ModeOf(const QString &Path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(Path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0xFFFFu;
}

void SetMode(const QString &Path, unsigned Mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(Path).constData(), mode_t(Mode)), 0) << qPrintable(Path);
}

QString MakeColleaguesSharedFile(const QString &Parent, const QString &Source, unsigned Group)
{
    const QString team = Parent + QStringLiteral("/team");
    const QString file = team + QStringLiteral("/Team.qlmap");
    const QString lock = team + QStringLiteral("/Team.inuse");
    const QList<QPair<QString, unsigned>> made = {{team, 02770}, {file, 0660}, {lock, 0644}};
    bool ok = ::chmod(QFile::encodeName(Parent).constData(), 0755) == 0 && QDir().mkdir(team) && QFile::copy(Source, file);
    QFile f(lock);
    ok = ok && f.open(QIODevice::WriteOnly) &&
         f.write("[Usage]\nUsedOnPC=kollegen-pc\nUsedByUser=kollegin\nSessionID={0C0FFEE0-0000-4000-8000-000000000001}\n"
                 "UsedSince=2026-03-02 08:15:00\n\n") > 0;
    f.close();
    for (const auto &[path, mode] : made)
        ok = ok && ::chown(QFile::encodeName(path).constData(), 1, gid_t(Group)) == 0 &&
             ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
    EXPECT_TRUE(ok) << "the colleague's files could not be made in " << qPrintable(Parent);
    return ok ? file : QString();
}

namespace {
bool giveTo(const QString &Path, uid_t Owner, gid_t Group, unsigned Mode)
{
    const QByteArray p = QFile::encodeName(Path);
    return ::lchown(p.constData(), Owner, Group) == 0 && ::chmod(p.constData(), mode_t(Mode)) == 0;
}
} // namespace

QString MakeSharedTeamFolder(const QString &Parent, const QString &Name, const QString &Source, unsigned Group, unsigned Mode,
                             unsigned FileOwner)
{
    const QString team = Parent + QLatin1Char('/') + Name;
    const QString file = team + QStringLiteral("/Team.qlmap");
    const bool ok = ::chmod(QFile::encodeName(Parent).constData(), 0755) == 0 && QDir().mkpath(team) &&
                    QFile::copy(Source, file) && giveTo(team, 1, gid_t(Group), Mode) && giveTo(file, uid_t(FileOwner), gid_t(Group), 0660);
    EXPECT_TRUE(ok) << "the shared folder could not be made in " << qPrintable(Parent);
    return ok ? file : QString();
}

QString MakeNobodysPrivateFile(const QString &Parent, const QByteArray &Bytes)
{
    const QString folder = Parent + QStringLiteral("/privat");
    const QString file = folder + QStringLiteral("/wichtig.qlmap");
    QFile f(file);
    const bool ok = QDir().mkpath(folder) && f.open(QIODevice::WriteOnly) && f.write(Bytes) == Bytes.size() && f.flush() &&
                    giveTo(file, 65534, 65534, 0600) && giveTo(folder, 65534, 65534, 0700);
    EXPECT_TRUE(ok) << "the private file could not be made in " << qPrintable(Parent);
    return ok ? file : QString();
}

bool PlantAsColleague(const QString &Path, TPlant Kind, unsigned Group, const QString &Target)
{
    const QByteArray p = QFile::encodeName(Path);
    bool made = false;
    switch (Kind) {
    case TPlant::Link:
        made = ::symlink(QFile::encodeName(Target).constData(), p.constData()) == 0;
        break;
    case TPlant::Pipe:
        made = ::mkfifo(p.constData(), 0660) == 0;
        break;
    case TPlant::ColleaguesFile: {
        QFile f(Path);
        made = f.open(QIODevice::WriteOnly) && f.write("kollegin") == 8;
        break;
    }
    case TPlant::ColleaguesFolder:
        made = ::mkdir(p.constData(), 0700) == 0;
        break;
    }
    if (!made || ::geteuid() != 0)
        return made;
    if (Kind == TPlant::Link)
        return ::lchown(p.constData(), 1, gid_t(Group)) == 0;
    return giveTo(Path, 1, gid_t(Group), Kind == TPlant::ColleaguesFolder ? 02770 : 0660);
}

long SupplementaryGroup()
{
    long shared = -1;
    gid_t groups[64];
    const int count = ::getgroups(64, groups);
    for (int i = 0; i < count; ++i)
        if (groups[i] != ::getegid())
            shared = long(groups[i]);
    return shared;
}

TUnprivilegedRun RunAsUnprivilegedUser(QString &Why, const QString &Groups)
{
    if (::geteuid() != 0)
        return TUnprivilegedRun::Here;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty()) {
        Why = QStringLiteral("setpriv is not installed");
        return TUnprivilegedRun::Impossible;
    }
    const QString self = QCoreApplication::applicationFilePath();
    // The child must be able to run the test program at all.
    QProcess probe;
    probe.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                          QStringLiteral("test"), QStringLiteral("-x"), self});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) {
        Why = QStringLiteral("the user nobody cannot run ") + self;
        return TUnprivilegedRun::Impossible;
    }
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString test = QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name());
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString groups = Groups.isEmpty() ? QStringLiteral("--clear-groups") : QStringLiteral("--groups=") + Groups;
    child.start(setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), groups, QStringLiteral("--"), self,
                          QStringLiteral("--gtest_filter=") + test});
    const bool finished = child.waitForFinished(240000);
    const QString out = QString::fromLocal8Bit(child.readAll());
    EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                out.contains(QStringLiteral("[  PASSED  ] 1 test")))
        << "as the user nobody:\n"
        << qPrintable(out);
    return TUnprivilegedRun::DoneInChild;
}
}

namespace qlmtest {

TModeWatcher::TModeWatcher(const QStringList &Folders)
{
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (const QString &f : Folders)
        m_folders[::inotify_add_watch(m_fd, QFile::encodeName(f).constData(), IN_CREATE | IN_MOVED_TO)] = f;
    m_thread = std::thread([this] { Run(); });
}

TModeWatcher::~TModeWatcher()
{
    Stop();
}

bool TModeWatcher::Watching() const
{
    return m_fd >= 0 && !m_folders.contains(-1);
}

QList<QPair<QString, unsigned>> TModeWatcher::Stop()
{
    if (m_thread.joinable()) {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    return m_seen;
}

void TModeWatcher::Run()
{
    // After the stop, what is still queued is read once more.
    for (bool last = false;; last = m_stop) {
        pollfd p {m_fd, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) {
            alignas(inotify_event) char buf[65536];
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
                at += ssize_t(sizeof(inotify_event) + e->len);
                if (e->len == 0)
                    continue;
                const QString path = m_folders.value(e->wd) + QLatin1Char('/') + QFile::decodeName(e->name);
                m_created.append(path);
                struct stat st {};
                if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
                    m_seen.append({path, unsigned(st.st_mode & 07777)});
            }
            continue;
        }
        if (last)
            return;
    }
}

} // namespace qlmtest
