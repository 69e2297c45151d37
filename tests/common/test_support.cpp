#include "test_support.h"

#include <QDir>
#include <QFile>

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
}
