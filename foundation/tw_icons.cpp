#include "tw_icons.h"

#include <QFile>
#include <QHash>

static void initIconResources()
{
    // The pictures live in a static library; its resource table has to be registered by hand.
    static const bool done = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)done;
}

QIcon BundledIcon(const QString &Name)
{
    initIconResources();
    static QHash<QString, QIcon> cache;
    const auto it = cache.constFind(Name);
    if (it != cache.constEnd())
        return *it;
    QIcon icon;
    for (const char *size : {"24", "48", "256"}) {
        const QString path = QStringLiteral(":/icons/%1/%2.png").arg(QLatin1String(size), Name);
        if (QFile::exists(path))
            icon.addFile(path);
    }
    cache.insert(Name, icon);
    return icon;
}

QIcon ThemeIcon(const QString &Name)
{
    if (QIcon::hasThemeIcon(Name))
        return QIcon::fromTheme(Name);
    return BundledIcon(Name);
}

QIcon ProgramIcon()
{
    return ThemeIcon(QStringLiteral("quillmap"));
}
