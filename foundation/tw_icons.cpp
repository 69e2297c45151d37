#include "tw_icons.h"

#include <QApplication>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <functional>
#include <memory>
#include <vector>

static void initIconResources()
{
    // The pictures live in a static library; its resource table has to be registered by hand.
    static const bool done = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)done;
}

namespace {

// An icon that makes its full picture (every size, from files) only while a size is asked for
// that it has not drawn before, and keeps just the pixmaps it handed out.
class TOnDemandIconEngine : public QIconEngine {
public:
    explicit TOnDemandIconEngine(std::function<QIcon()> Load)
        : m_shared(std::make_shared<Shared>())
    {
        m_shared->load = std::move(Load);
    }

    QPixmap pixmap(const QSize &Size, QIcon::Mode Mode, QIcon::State State) override
    {
        for (const Drawn &d : m_shared->drawn)
            if (d.size == Size && d.mode == Mode && d.state == State)
                return d.pixmap;
        const QPixmap pm = m_shared->load().pixmap(Size, 1.0, Mode, State);
        // The sizes a program paints are few; a caller asking for ever new sizes gets them
        // drawn anew instead of filling the memory.
        if (m_shared->drawn.size() >= 16)
            m_shared->drawn.erase(m_shared->drawn.begin());
        m_shared->drawn.push_back({Size, Mode, State, pm});
        return pm;
    }

    void paint(QPainter *Painter, const QRect &Rect, QIcon::Mode Mode, QIcon::State State) override
    {
        const qreal ratio = Painter->device() ? Painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(Rect.size() * ratio, Mode, State);
        if (pm.isNull())
            return;
        pm.setDevicePixelRatio(ratio);
        const QSize shown = pm.deviceIndependentSize().toSize();
        const QRect target(Rect.x() + (Rect.width() - shown.width()) / 2, Rect.y() + (Rect.height() - shown.height()) / 2,
                           shown.width(), shown.height());
        Painter->drawPixmap(target, pm);
    }

    QSize actualSize(const QSize &Size, QIcon::Mode Mode, QIcon::State State) override
    {
        return pixmap(Size, Mode, State).size();
    }

    QList<QSize> availableSizes(QIcon::Mode Mode, QIcon::State State) override
    {
        return m_shared->load().availableSizes(Mode, State);
    }

    QString key() const override { return QStringLiteral("QuillmapOnDemand"); }
    QIconEngine *clone() const override { return new TOnDemandIconEngine(*this); }

private:
    struct Drawn {
        QSize size;
        QIcon::Mode mode;
        QIcon::State state;
        QPixmap pixmap;
    };
    // Copies of an icon share what was drawn.
    struct Shared {
        std::function<QIcon()> load;
        std::vector<Drawn> drawn;
    };
    std::shared_ptr<Shared> m_shared;
};

QIcon onDemand(std::function<QIcon()> Load)
{
    return QIcon(new TOnDemandIconEngine(std::move(Load)));
}

} // namespace

QIcon BundledIcon(const QString &Name)
{
    initIconResources();
    static QHash<QString, QIcon> cache;
    const auto it = cache.constFind(Name);
    if (it != cache.constEnd())
        return *it;
    QStringList files;
    for (const char *size : {"24", "48", "256"}) {
        const QString path = QStringLiteral(":/icons/%1/%2.png").arg(QLatin1String(size), Name);
        // by name (system): a resource built into the program
        if (QFile::exists(path))
            files << path;
    }
    QIcon icon;
    if (!files.isEmpty())
        icon = onDemand([files] {
            QIcon full;
            for (const QString &f : files)
                // by name (system): as above
                full.addFile(f);
            return full;
        });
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

QIcon StandardIcon(QStyle::StandardPixmap Which)
{
    static QHash<int, QIcon> cache;
    const auto it = cache.constFind(int(Which));
    if (it != cache.constEnd())
        return *it;
    const QIcon icon = onDemand([Which] { return QApplication::style()->standardIcon(Which); });
    cache.insert(int(Which), icon);
    return icon;
}
