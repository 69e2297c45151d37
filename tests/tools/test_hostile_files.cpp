// Files made to exhaust the machine: a small ".qlmap" whose address stream inflates far beyond
// anything an address file holds, and a vCard file of a million nested cards. The tool loads or
// imports them as the program does, in a child process, and the child's peak memory is measured:
// the load fails as damaged long before the memory runs out, the import holds a few cards at a
// time.
#include "delimited_reader.h"
#include "qlmtool_cmds.h"

#include "tw_binarydb.h"
#include "tw_settings.h"
#include "tw_zlib.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Count bytes of one value, read in steps: the input of a bomb is never held in memory.
class RepeatDevice : public QIODevice {
public:
    RepeatDevice(char Byte, qint64 Count) : m_byte(Byte), m_left(Count) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_left == 0; }

protected:
    qint64 readData(char *Data, qint64 Max) override
    {
        const qint64 n = qMin(Max, m_left);
        memset(Data, m_byte, size_t(n));
        m_left -= n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    char m_byte;
    qint64 m_left;
};

// A file of Size bytes made of Head and then Byte up to its end, read where the reader seeks and
// never held in memory; it remembers the furthest byte read.
class MadeFile : public QIODevice {
public:
    MadeFile(const QByteArray &Head, char Byte, qint64 Size) : m_head(Head), m_byte(Byte), m_size(Size)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return m_size; }
    qint64 Furthest() const { return m_furthest; }

protected:
    qint64 readData(char *Data, qint64 Max) override
    {
        const qint64 from = pos();
        const qint64 n = qMin(Max, m_size - from);
        for (qint64 i = 0; i < n; ++i)
            Data[i] = from + i < m_head.size() ? m_head.at(from + i) : m_byte;
        m_furthest = qMax(m_furthest, from + n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_head;
    char m_byte;
    qint64 m_size, m_furthest = 0;
};

QByteArray PackRepeated(char Byte, qint64 Count)
{
    RepeatDevice in(Byte, Count);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    ZCompressDevice(in, buf, ZLevelBest);
    return out;
}

QByteArray ReadAll(const QString &Name)
{
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A real address file (written by the program) with its stored stream replaced by Blob: the
// container's table is changed only in the stream's size, as a damaged or forged file would be.
QByteArray WithStoredStream(const QByteArray &File, const QByteArray &Blob)
{
    const qint64 pos = qFromLittleEndian<qint64>(File.constData() + TBinaryDB::IndexPosOffset);
    const qint64 len = qFromLittleEndian<qint64>(File.constData() + TBinaryDB::IndexLenOffset);
    const qint64 oldSize = pos - TBinaryDB::HeaderSize;
    QByteArray table;
    if (!ZInflate(File.mid(pos, len), table))
        return QByteArray();
    const QByteArray part = "\x03" + QByteArray::number(TBinaryDB::HeaderSize) + ',';
    const QByteArray entry = part + QByteArray::number(oldSize) + "\x03" + QByteArray::number(oldSize);
    if (!table.contains(entry))
        return QByteArray();
    table.replace(entry, part + QByteArray::number(Blob.size()) + "\x03" + QByteArray::number(Blob.size()));
    const QByteArray packedTable = ZCompress(table, ZLevelBest);
    QByteArray out = File.left(TBinaryDB::HeaderSize);
    qToLittleEndian<qint64>(TBinaryDB::HeaderSize + Blob.size(), out.data() + TBinaryDB::IndexPosOffset);
    qToLittleEndian<qint64>(packedTable.size(), out.data() + TBinaryDB::IndexLenOffset);
    return out + Blob + packedTable;
}

struct TChild {
    int status = -1;
    long maxRssKiB = 0;
    QByteArray out;
};

// Runs the tool as its own process and takes its peak resident memory from the kernel.
TChild RunTool(const QStringList &Args)
{
    TChild r;
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipeFd[1], 1);
    posix_spawn_file_actions_addclose(&fa, pipeFd[0]);
    QList<QByteArray> args{QByteArrayLiteral(QLMTOOL_PATH)};
    for (const QString &a : Args)
        args << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, QLMTOOL_PATH, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(pipeFd[1]);
    if (rc == 0) {
        char buf[4096];
        ssize_t n = 0;
        while ((n = read(pipeFd[0], buf, sizeof buf)) > 0)
            r.out.append(buf, n);
        rusage ru{};
        if (wait4(pid, &r.status, 0, &ru) == pid)
            r.maxRssKiB = ru.ru_maxrss;
    }
    close(pipeFd[0]);
    return r;
}

} // namespace

// The two shapes found: 132 KB inflating to 128 MiB of line feeds (the loader went to 4.4 GB and
// failed with bad_alloc) and 1 MB inflating to 1 GiB (minutes at 8 GB). Both are refused with the
// damaged-file message, in well under 1 GB of memory.
TEST(HostileFiles, InflationBombsAreRefusedAsDamagedWithinBoundedMemory)
{
    QTemporaryDir dir;
    InitSettingsUnit();
    const QString good = dir.filePath(QStringLiteral("Gut.qlmap"));
    {
        QString out, err;
        QTextStream o(&out), e(&err);
        ASSERT_EQ(QlmToolMain({QStringLiteral("gen"), QStringLiteral("3"), good}, o, e), 0) << err.toStdString();
    }
    const QByteArray file = ReadAll(good);
    const struct {
        const char *name;
        qint64 inflated;
        qint64 maxStored;
    } bombs[] = {{"Bombe128M.qlmap", qint64(128) << 20, 140 * 1024}, {"Bombe1G.qlmap", qint64(1) << 30, 1100 * 1024}};
    for (const auto &b : bombs) {
        SCOPED_TRACE(b.name);
        const QByteArray blob = PackRepeated('\n', b.inflated);
        ASSERT_LT(blob.size(), b.maxStored);
        const QByteArray bomb = WithStoredStream(file, blob);
        ASSERT_FALSE(bomb.isEmpty());
        const QString name = dir.filePath(QString::fromLatin1(b.name));
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bomb);
        f.close();
        const TChild child = RunTool({QStringLiteral("check"), name});
        ASSERT_TRUE(WIFEXITED(child.status)) << child.status;
        EXPECT_EQ(WEXITSTATUS(child.status), 1);
        const QString out = QString::fromUtf8(child.out);
        EXPECT_TRUE(out.contains(QStringLiteral("ist beschädigt und kann nicht geöffnet werden"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("Adressen: 0")));
        EXPECT_LT(child.maxRssKiB, 1024L * 1024L) << "peak KiB";
        EXPECT_EQ(ReadAll(name), bomb); // the load changes nothing
    }
    // The unchanged file still loads the same way in a child.
    const TChild ok = RunTool({QStringLiteral("check"), good});
    EXPECT_EQ(WEXITSTATUS(ok.status), 0) << ok.out.toStdString();
    EXPECT_TRUE(QString::fromUtf8(ok.out).contains(QStringLiteral("Adressen: 3")));
}

// A million cards nested in one card (and the card's number after their ends): read in one pass
// with at most a few cards held, none of the empty ones made an address, and the outer card keeps
// its name and its number. A fresh process reads the file back.
TEST(HostileFiles, AMillionNestedCardsAreReadInBoundedMemory)
{
    QTemporaryDir dir;
    InitSettingsUnit();
    const QString cards = dir.filePath(QStringLiteral("Verschachtelt.vcf"));
    {
        QFile f(cards);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Aussen;Ada\r\n");
        f.write(QByteArray("BEGIN:VCARD\r\n").repeated(1000000));
        f.write(QByteArray("END:VCARD\r\n").repeated(1000000));
        f.write("TEL;HOME;VOICE:0201 1\r\nEND:VCARD\r\n");
    }
    const QString adr = dir.filePath(QStringLiteral("Ziel.qlmap"));
    const TChild in = RunTool({QStringLiteral("import"), cards, QStringLiteral("--into"), adr});
    ASSERT_TRUE(WIFEXITED(in.status)) << in.status;
    EXPECT_EQ(WEXITSTATUS(in.status), 0) << in.out.toStdString();
    const QString said = QString::fromUtf8(in.out);
    EXPECT_TRUE(said.startsWith(QStringLiteral("1 Adresse importiert"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral(" leere vCards ohne Adressdaten wurden übersprungen."))) << said.toStdString();
    EXPECT_LT(in.maxRssKiB, 1024L * 1024L) << "peak KiB";
    const TChild dump = RunTool({QStringLiteral("dump"), adr});
    const QString back = QString::fromUtf8(dump.out);
    EXPECT_EQ(back.count(QStringLiteral("\n[")) + (back.startsWith(QLatin1Char('[')) ? 1 : 0), 1) << back.toStdString();
    EXPECT_TRUE(back.contains(QStringLiteral("\nName=Aussen\n"))) << back.toStdString();
    EXPECT_TRUE(back.contains(QStringLiteral("\nTelefon1=0201 1\n"))) << back.toStdString();
}

// A file of 200 MB whose second line never ends (a list written without line breaks) is refused
// for that line once a few megabytes of it are read: the finding of its encoding stops where the
// reading must stop, since nothing after a record too long is ever decoded. A file that is not
// UTF-8 only far into it is still found so.
TEST(HostileFiles, ALongLineIsRefusedWithoutReadingTheWholeFile)
{
    const qint64 size = qint64(200) << 20;
    for (const char byte : {'x', '\xFC'}) {
        SCOPED_TRACE(byte == 'x' ? "ASCII" : "code page 1252");
        MadeFile file("Name;Info\r\nM\xC3\xBCller;", byte, size);
        TDelimitedReader reader(&file, TDelimitedOptions{});
        TDelimitedRecord header, line;
        ASSERT_TRUE(reader.Next(header)) << reader.Error().toStdString();
        EXPECT_EQ(header.size(), 2);
        EXPECT_FALSE(reader.Next(line));
        EXPECT_TRUE(reader.Error().startsWith(QStringLiteral("Zeile 2 der Importdatei ist zu lang"))) << reader.Error().toStdString();
        EXPECT_LT(file.Furthest(), qint64(16) << 20) << "bytes read of " << size;
    }
    // Short lines of UTF-8 for 8 MiB, then one in code page 1252.
    QByteArray lines = QByteArray("M\xC3\xBCller;K\xC3\xB6ln\r\n").repeated((qint64(8) << 20) / 15);
    lines += "Wei\xDF;D\xFCsseldorf\r\n";
    MadeFile late(lines, '\n', lines.size() + 2);
    TDelimitedReader reader(&late, TDelimitedOptions{});
    EXPECT_EQ(reader.Found().Name, QByteArray("UTF-8+CP1252"));
    EXPECT_GE(late.Furthest(), qint64(8) << 20) << "it was read up to the line that is not UTF-8";
}
