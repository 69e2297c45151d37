#pragma once
// Running qlmtool in a process of its own and reading back what "qlmtool dump" shows, for the
// tests of the shapes of files that other programs write.
#include <QFile>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace toolshapes {

struct TRun {
    int rc = -1; // -1: the tool did not end by itself in time
    QString out, err;
};

inline TRun runTool(const QStringList &Args)
{
    QProcess p;
    p.start(QStringLiteral(QLMTOOL_PATH), Args);
    TRun r;
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.rc = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

using TDumped = QMap<QString, QString>;

// The addresses of a file as "qlmtool dump" shows them, in the order of the file: field id to
// value, a line break inside a value as " | ".
inline QList<TDumped> dumped(const QString &File)
{
    const TRun r = runTool({QStringLiteral("dump"), File});
    EXPECT_EQ(r.rc, 0) << r.err.toStdString();
    QList<TDumped> all;
    for (const QString &line : r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1Char('[')))
            all.append(TDumped());
        else if (!all.isEmpty())
            all.last().insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1));
    }
    return all;
}

inline void writeFile(const QString &File, const QByteArray &Bytes)
{
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << File.toStdString();
    f.write(Bytes);
}

} // namespace toolshapes
