// Pictures by freedesktop name: the theme's first, the bundled copy where the theme has none.
#include <gtest/gtest.h>

#include "tw_icons.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace {

// Some pixel of the picture is drawn (not fully transparent).
bool Drawn(const QIcon &icon, int size)
{
    const QImage img = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 0)
                return true;
    return false;
}

// Without a desktop icon theme the bundle answers, at the sizes of buttons and panes.
TEST(ThemeIcons, WithoutAThemeTheBundledPicturesAnswer)
{
    const QString savedTheme = QIcon::themeName();
    const QStringList savedPaths = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths({});
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    for (const char *name : {"document-print", "mail-message-new", "call-start", "dialog-warning", "dialog-error"}) {
        SCOPED_TRACE(name);
        const QIcon icon = ThemeIcon(QString::fromLatin1(name));
        ASSERT_FALSE(icon.isNull());
        EXPECT_TRUE(Drawn(icon, 16));
        EXPECT_TRUE(Drawn(icon, 48));
    }
    EXPECT_TRUE(Drawn(ProgramIcon(), 64)) << "the program's own icon is bundled too";
    EXPECT_TRUE(ThemeIcon(QStringLiteral("no-such-picture")).isNull());
    QIcon::setThemeSearchPaths(savedPaths);
    QIcon::setThemeName(savedTheme);
}

// The pictures are read when first drawn: every size, both the disabled look and a painter on a
// screen of twice the density still get a drawn picture, and a copy of the icon draws the same.
TEST(ThemeIcons, PicturesReadWhenDrawnLookAsReadAtOnce)
{
    const QIcon bundled = BundledIcon(QStringLiteral("document-print"));
    ASSERT_FALSE(bundled.isNull());
    EXPECT_TRUE(bundled.availableSizes().contains(QSize(24, 24)));
    EXPECT_TRUE(bundled.availableSizes().contains(QSize(48, 48)));
    for (const QIcon &icon : {bundled, StandardIcon(QStyle::SP_ArrowUp), StandardIcon(QStyle::SP_DialogSaveButton)}) {
        for (int size : {16, 24, 32}) {
            SCOPED_TRACE(size);
            EXPECT_TRUE(Drawn(icon, size));
            EXPECT_LE(icon.pixmap(size, size).width(), size);
            const QImage disabled = icon.pixmap(QSize(size, size), QIcon::Disabled).toImage();
            EXPECT_FALSE(disabled.isNull());
            EXPECT_NE(disabled, icon.pixmap(size, size).toImage()) << "the disabled look differs";
        }
        QImage dense(64, 64, QImage::Format_ARGB32_Premultiplied);
        dense.setDevicePixelRatio(2.0);
        dense.fill(Qt::transparent);
        {
            QPainter p(&dense);
            icon.paint(&p, QRect(0, 0, 32, 32));
        }
        bool drawn = false;
        for (int y = 0; y < dense.height() && !drawn; ++y)
            for (int x = 0; x < dense.width() && !drawn; ++x)
                drawn = qAlpha(dense.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn);
        const QIcon copy = icon;
        EXPECT_EQ(copy.pixmap(24, 24).toImage(), icon.pixmap(24, 24).toImage());
    }
}

} // namespace
