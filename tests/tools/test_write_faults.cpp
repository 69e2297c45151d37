// A failed write is never reported as success. The tool's exports, imports and saves and the
// program's list and settings writers run over a preloaded library that fails the n-th write,
// sync, close, rename or file creation in the target's folder, for every n the command meets.
// After each run the target is byte for byte the old one or the whole new one, nothing is left
// behind, a run that kept the old file ended with an error, and every message is German.
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include <sys/stat.h>
#include <utime.h>

using qlmtest::ReadBytes;
using qlmtest::WriteBytes;

namespace {

const QString Missing = QStringLiteral("<keine Datei>");

// A sanitizer runtime must come first among a process's libraries; the fault library goes right
// behind the one this test program runs with, so that the runtime's own wrappers call into it.
QString PreloadList()
{
    QString asan;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (maps.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : maps.readAll().split('\n')) {
            const qsizetype at = line.indexOf('/');
            if (at >= 0 && line.contains("/libasan.so")) {
                asan = QString::fromLocal8Bit(line.mid(at));
                break;
            }
        }
    }
    const QString shim = QStringLiteral(QLM_FAULTSHIM);
    return asan.isEmpty() ? shim : asan + QLatin1Char(':') + shim;
}

struct TFault {
    QString call; // empty: no fault library
    int n = 0;
    int error = EIO;
};

struct TRun {
    int rc = -1;
    QString err;
    bool injected = false;
};

TRun RunCommand(const QString &Program, const QStringList &Args, const QString &Folder, const QString &Report, const TFault &Fault)
{
    QFile::remove(Report);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!Fault.call.isEmpty()) {
        env.insert(QStringLiteral("LD_PRELOAD"), PreloadList());
        env.insert(QStringLiteral("QLM_FAULT_CALL"), Fault.call);
        env.insert(QStringLiteral("QLM_FAULT_N"), QString::number(Fault.n));
        env.insert(QStringLiteral("QLM_FAULT_ERRNO"), QString::number(Fault.error));
        env.insert(QStringLiteral("QLM_FAULT_DIR"), Folder);
        env.insert(QStringLiteral("QLM_FAULT_REPORT"), Report);
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(Program, Args);
    TRun r;
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("timeout");
        return r;
    }
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.injected = ReadBytes(Report).contains("injected");
    return r;
}

// The system's own (English) texts for every error number: none of them may reach a message.
QString EnglishErrorText(const QString &Text)
{
    for (int e = 1; e < 134; ++e) {
        const QString english = QString::fromLocal8Bit(std::strerror(e));
        if (!english.startsWith(QLatin1String("Unknown error")) && Text.contains(english))
            return english;
    }
    return {};
}

QStringList FilesIn(const QString &Folder)
{
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// The addresses of an address file as the tool lists them, without the times of the import
// (they are those of the second the import ran); Missing when there is no file.
QByteArray AddressState(const QString &File)
{
    if (!QFileInfo::exists(File))
        return Missing.toUtf8();
    QProcess p;
    p.start(QStringLiteral(QLMTOOL_PATH), {QStringLiteral("dump"), File});
    p.waitForFinished(120000);
    QByteArray out;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (!line.startsWith("CreateTime=") && !line.startsWith("LastTime="))
            out += line + '\n';
    return p.exitCode() == 0 ? out : QByteArrayLiteral("nicht lesbar: ") + p.readAllStandardError();
}

QByteArray ByteState(const QString &File)
{
    return QFileInfo::exists(File) ? ReadBytes(File) : Missing.toUtf8();
}

void SetAge(const QString &File, int Days)
{
    const time_t t = time(nullptr) - time_t(Days) * 86400;
    const utimbuf times{t, t};
    ASSERT_EQ(::utime(QFile::encodeName(File).constData(), &times), 0);
}

struct TScenario {
    const char *name;
    QString program; // QLMTOOL_PATH or QLM_WRITEPROBE
    // The arguments; "@" stands for the folder of the faults, "^" for the folder beside it.
    QStringList args;
    QString target;         // in the folder of the faults
    bool addresses = false; // compare the addresses of an address file rather than its bytes
};

void PrintTo(const TScenario &S, std::ostream *Out)
{
    *Out << S.name;
}

class WriteFaultTest : public ::testing::TestWithParam<TScenario> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(sources && sources->isValid());
        outside = sources->path();
        folder = root.path() + QStringLiteral("/ziel");
        report = root.path() + QStringLiteral("/fehlerbericht");
    }

    // The sources, made once: 30 addresses, their CSV export (to import) and an older file of 5.
    static void SetUpTestSuite()
    {
        sources = new QTemporaryDir;
        const QString d = sources->path();
        const QString report = d + QStringLiteral("/fehlerbericht");
        const auto tool = [&](const QStringList &Args) { return RunCommand(QStringLiteral(QLMTOOL_PATH), Args, QString(), report, {}).rc; };
        ASSERT_EQ(tool({QStringLiteral("gen"), QStringLiteral("30"), d + QStringLiteral("/S.qlmap")}), 0);
        ASSERT_EQ(tool({QStringLiteral("gen"), QStringLiteral("5"), d + QStringLiteral("/Alt.qlmap")}), 0);
        ASSERT_EQ(tool({QStringLiteral("export"), d + QStringLiteral("/S.qlmap"), QStringLiteral("--to"), d + QStringLiteral("/in.csv")}), 0);
        // Changed so that an import adds addresses that differ from those of the file.
        QByteArray csv = ReadBytes(d + QStringLiteral("/in.csv"));
        csv.replace("Deutschland", "Österreich");
        WriteBytes(d + QStringLiteral("/in.csv"), csv);
    }
    static void TearDownTestSuite()
    {
        delete sources;
        sources = nullptr;
    }

    // The folder of the faults as a run finds it: the target's older version (an older export, an
    // address file of 30 with its ".BAK" of 5 from three days ago, an index, a settings file).
    void Prepare()
    {
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        const TScenario &s = GetParam();
        const QString target = folder + QLatin1Char('/') + s.target;
        if (s.addresses) {
            if (s.target == QLatin1String("A.qlmap")) {
                ASSERT_TRUE(QFile::copy(outside + QStringLiteral("/S.qlmap"), target));
                ASSERT_TRUE(QFile::copy(outside + QStringLiteral("/Alt.qlmap"), folder + QStringLiteral("/A.BAK")));
                SetAge(folder + QStringLiteral("/A.BAK"), 3);
            }
        } else if (s.target.endsWith(QLatin1String(".cfg"))) {
            WriteBytes(target, QByteArrayLiteral("[Optionen]\nSchlüssel1=alter Wert\n[Windowpos]\nMain=10#20#800#600#0\n"));
        } else {
            WriteBytes(target, QByteArrayLiteral("Name;Vorname\nÄltere;Datei\n"));
        }
    }

    QStringList Arguments() const
    {
        QStringList a;
        for (const QString &arg : GetParam().args)
            a << QString(arg).replace(QLatin1Char('@'), folder).replace(QLatin1Char('^'), outside);
        return a;
    }

    QByteArray State() const
    {
        const QString target = folder + QLatin1Char('/') + GetParam().target;
        if (!GetParam().addresses)
            return ByteState(target);
        // The file as it was needs no reading by the tool (most runs end so).
        if (!oldBytes.isEmpty() && ByteState(target) == oldBytes)
            return oldState;
        return AddressState(target);
    }

    static inline QTemporaryDir *sources = nullptr;
    QTemporaryDir root;
    QString outside, folder, report;
    QByteArray oldBytes, oldState; // the target before a run, as bytes and as State() gives it
};

TEST_P(WriteFaultTest, EveryFailedCallKeepsTheOldFileOrPutsTheWholeNewOne)
{
    const TScenario &s = GetParam();
    const bool save = s.target == QLatin1String("A.qlmap");
    Prepare();
    const QByteArray old = State();
    const QByteArray oldBak = ByteState(folder + QStringLiteral("/A.BAK"));
    const QByteArray oldFile = ByteState(folder + QLatin1Char('/') + s.target);
    oldBytes = oldFile;
    oldState = old;
    const QStringList before = FilesIn(folder);
    const TRun clean = RunCommand(s.program, Arguments(), folder, report, {});
    ASSERT_EQ(clean.rc, 0) << qPrintable(clean.err);
    const QByteArray fresh = State();
    ASSERT_NE(fresh, old);
    QStringList allowed = before + FilesIn(folder);
    allowed.removeDuplicates();
    if (save) {
        ASSERT_EQ(ByteState(folder + QStringLiteral("/A.BAK")), oldFile) << "the first save of a day refreshes the .BAK";
    }

    const int errors[] = {ENOSPC, EIO, EDQUOT};
    int failures = 0;
    for (const QString &call : {QStringLiteral("write"), QStringLiteral("fsync"), QStringLiteral("close"), QStringLiteral("rename"),
                               QStringLiteral("open")}) {
        for (int n = 1;; ++n) {
            ASSERT_LT(n, 500) << "the fault library never stopped meeting calls";
            SCOPED_TRACE(QStringLiteral("%1 #%2").arg(call).arg(n).toStdString());
            Prepare();
            const int error = errors[n % 3];
            const TRun r = RunCommand(s.program, Arguments(), folder, report, {call, n, error});
            if (!r.injected) {
                // Past the last call of this kind: the command ran as without the library.
                EXPECT_EQ(r.rc, 0) << qPrintable(r.err);
                EXPECT_EQ(State(), fresh);
                break;
            }
            const QByteArray now = State();
            EXPECT_TRUE(now == old || now == fresh) << "neither the old nor the new file:\n" << now.left(400).constData();
            if (now == old) {
                ++failures;
                EXPECT_NE(r.rc, 0) << "reported success, but the old file is still there";
            }
            // A write or a sync the disk refused is a failure even where the bytes seem to be
            // there (they may never reach the disk): the command fails, or (the save's .BAK
            // beside the saved file) says what failed.
            if (call == QLatin1String("write") || call == QLatin1String("fsync")) {
                EXPECT_TRUE(r.rc != 0 || (save && r.err.contains(QStringLiteral("Sicherungskopie"))))
                    << "a refused " << qPrintable(call) << " was taken for success";
            }
            if (r.rc != 0) {
                EXPECT_FALSE(r.err.trimmed().isEmpty()) << "failed without a message";
                EXPECT_EQ(EnglishErrorText(r.err).toStdString(), std::string()) << qPrintable(r.err);
            }
            if (save) {
                const QByteArray bak = ByteState(folder + QStringLiteral("/A.BAK"));
                EXPECT_TRUE(bak == oldBak || bak == oldFile) << "the .BAK is neither the older copy nor the file before the save";
                if (bak == oldBak && r.rc == 0) {
                    EXPECT_TRUE(r.err.contains(QStringLiteral("Sicherungskopie"))) << "a .BAK not refreshed was not said:\n"
                                                                                  << qPrintable(r.err);
                }
            }
            QStringList stray = FilesIn(folder);
            for (const QString &f : allowed)
                stray.removeAll(f);
            EXPECT_EQ(stray.join(QLatin1Char(' ')).toStdString(), std::string());
        }
    }
    // The library did fail the writes that matter: some runs had to keep the old file.
    EXPECT_GT(failures, 0);
}

const TScenario Scenarios[] = {
    {"ExportCsv", QStringLiteral(QLMTOOL_PATH), {"export", "^/S.qlmap", "--to", "@/out.csv"}, "out.csv"},
    {"ExportVcf", QStringLiteral(QLMTOOL_PATH), {"export", "^/S.qlmap", "--to", "@/out.vcf"}, "out.vcf"},
    {"ExportHtml", QStringLiteral(QLMTOOL_PATH), {"export", "^/S.qlmap", "--to", "@/out.htm"}, "out.htm"},
    {"ImportIntoNewFile", QStringLiteral(QLMTOOL_PATH), {"import", "^/in.csv", "--into", "@/neu.qlmap"}, "neu.qlmap", true},
    {"ImportSavesExistingFile", QStringLiteral(QLMTOOL_PATH), {"import", "^/in.csv", "--into", "@/A.qlmap"}, "A.qlmap", true},
    {"BackupIndex", QStringLiteral(QLM_WRITEPROBE), {"list", "@/Autobackup.dat", "300"}, "Autobackup.dat"},
    {"SettingsFile", QStringLiteral(QLM_WRITEPROBE), {"ini", "@/Quillmap.cfg", "300"}, "Quillmap.cfg"},
};

INSTANTIATE_TEST_SUITE_P(Writers, WriteFaultTest, ::testing::ValuesIn(Scenarios),
                         [](const ::testing::TestParamInfo<TScenario> &Info) { return std::string(Info.param.name); });

} // namespace
