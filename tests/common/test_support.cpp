#include "test_support.h"

#include <QDir>

namespace qlmtest {
QString homeDir()
{
    return QDir::homePath();
}

QString dataFile(const QString &name)
{
    return QStringLiteral(QLM_TEST_DATA_DIR) + QLatin1Char('/') + name;
}
}
