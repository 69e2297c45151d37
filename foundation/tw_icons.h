#pragma once
// Pictures of buttons, menus and panes by their freedesktop icon names ("document-print",
// "mail-message-new"): the desktop's icon theme first, so the program looks like the rest of
// the desktop; where the theme has no such picture, the copy bundled with the program.
//
// A picture given by files (the bundle's, the style's standard pictures) reads only the sizes that
// are painted: an icon made from files otherwise decodes every size it has at once, and the
// window's buttons would hold megabytes of pictures that are never shown.
#include <QIcon>
#include <QString>
#include <QStyle>

// The picture of that name; a null icon when neither the theme nor the bundle has it.
QIcon ThemeIcon(const QString &Name);
// The same picture from the bundle alone (the fallback that ThemeIcon uses).
QIcon BundledIcon(const QString &Name);
// The program's own icon: the installed "quillmap" of the theme, else the bundled one.
QIcon ProgramIcon();
// One of the style's standard pictures (QStyle::standardIcon of the program's style).
QIcon StandardIcon(QStyle::StandardPixmap Which);
