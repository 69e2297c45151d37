// Pictures by freedesktop name: the theme's first, the bundled copy where the theme has none.
#include <gtest/gtest.h>

#include "tw_icons.h"

#include <QIcon>
#include <QImage>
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

} // namespace
