/*
 * Turns TColor values into Qt colours, keeps the colours of the chosen style and paints menus with
 * them. SetStyleColors replaces the palette in the global ColorStyle, and the drawing code reads
 * it at each paint. SetOwnerDrawMenus and AssignOwnerDrawHandlers put one shared
 * TOwnerDrawMenuStyle, held by AppWindows.f_ColorFrm, on the menus. Qt then calls that style to
 * measure and paint; it converts the style option to a TMenuItemInfo and passes it to the
 * DrawStyle functions. CreateDataModules must have run before the shared style is used, so both
 * entry points call it first.
 */
#include "tw_colors.h"

#include "tw_textfit.h"
#include "tw_winman.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>
#include <QStyleOptionMenuItem>

#include <algorithm>
#include <cmath>

// Shared by the whole program: written through SetStyleColors and read while painting, so new
// colours show with the next paint of a menu.
TColorStyle ColorStyle;


// ---------------------------------------------------------------- colours

namespace {
bool haveGuiApp()
{
    // Also false before any application object exists, because qobject_cast of null gives null.
    // QGuiApplication::palette() is asked only after this test.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

// Index is the low byte of a system TColor. With a GUI application the desktop palette answers;
// without one the fixed colours below do, so colour conversion also works in a plain
// QCoreApplication.
QColor systemColor(int index)
{
    if (haveGuiApp()) {
        const QPalette pal = QGuiApplication::palette();
        switch (index) {
        case 4: return pal.color(QPalette::Window);           // menu
        case 5: return pal.color(QPalette::Base);             // window
        case 7: return pal.color(QPalette::WindowText);       // menu text
        case 8: return pal.color(QPalette::Text);             // window text
        case 13: return pal.color(QPalette::Highlight);
        case 14: return pal.color(QPalette::HighlightedText);
        case 15: return pal.color(QPalette::Button);          // button face
        case 16: return pal.color(QPalette::Mid);             // button shadow
        case 17: return pal.color(QPalette::Disabled, QPalette::Text);
        case 18: return pal.color(QPalette::ButtonText);
        case 20: return pal.color(QPalette::Light);
        default: return pal.color(QPalette::Window);
        }
    }
    // Reached only without a GUI application. Indexes with no case of their own, such as 4, 15 and
    // 20, share the light grey of the default.
    switch (index) {
    case 5: return QColor(0xFF, 0xFF, 0xFF);
    case 7:
    case 8:
    case 18: return QColor(0, 0, 0);
    case 13: return QColor(0x00, 0x78, 0xD7);
    case 14: return QColor(0xFF, 0xFF, 0xFF);
    case 16:
    case 17: return QColor(0xA0, 0xA0, 0xA0);
    default: return QColor(0xF0, 0xF0, 0xF0);
    }
}

// Chooses between the style's colour and the desktop's palette role. Without a GUI application
// there is no palette to ask, so the styled colour is used whatever UseStyleColors says.
QColor pick(TColor styled, QPalette::ColorRole role)
{
    if (ColorStyle.UseStyleColors || !haveGuiApp())
        return TColorToQColor(styled);
    return QGuiApplication::palette().color(role);
}
} // namespace

QColor TColorToQColor(TColor c)
{
    // The top byte marks a system colour, whose low byte is then the index for systemColor.
    // Otherwise red sits in the lowest byte and blue in the third: 0x75BAFF is red FF, green BA,
    // blue 75, an orange.
    if ((c & 0xFF000000u) == clSystemColor)
        return systemColor(int(c & 0xFF));
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Packs red into the lowest byte, the reverse of the usual RRGGBB order. Alpha is dropped, and the
// top byte stays zero, so the result is a plain colour.
TColor QColorToTColor(const QColor &c)
{
    return TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
}

// Resolves a system colour to its present red, green and blue. Code that shifts channels out of a
// TColor needs this first, since a system colour holds an index there.
TColor ColorToRGB(TColor c)
{
    return QColorToTColor(TColorToQColor(c));
}

// ---------------------------------------------------------------- palette

TStylePalette StylePaletteFor(const QString &StyleName, const TStylePalette &current)
{
    // Starting from the current palette means that an unknown name changes nothing. Names are
    // compared exactly, including case, and "*Windows" is a different style from "Windows".
    TStylePalette p = current;
    // The six values fill TStylePalette in the order of its members, so reordering that struct
    // would silently swap colours in the calls below.
    auto set = [&](TColor g1, TColor g2, TColor back, TColor text, TColor selText, TColor sel) {
        p = TStylePalette{g1, g2, back, text, selText, sel};
    };
    const QString &n = StyleName;
    if (n == QLatin1String("OfficeBlue") || n == QLatin1String("OfficeWinXP") || n == QLatin1String("Windows"))
        set(0xF4EEE6, 0xF2DEC8, 0xF2DEC8, 0x000000, 0x000000, 0x75BAFF);
    if (n == QLatin1String("*Windows"))
        set(0xFFFFFF, clBtnFace, clBtnFace, 0x000000, 0x000000, 0x75BAFF);
    if (n == QLatin1String("OfficeWin8"))
        set(0xF7F6F5, 0xF7F6F5, 0xF7F6F5, 0x000000, 0x000000, 0x75BAFF);
    if (n == QLatin1String("OfficeWin7") || n == QLatin1String("OfficeLightBlue"))
        set(0xFCF7F2, 0xF6E9DE, 0xF6E9DE, 0x000000, 0x000000, 0x75BAFF);
    if (n == QLatin1String("OfficeClassic"))
        set(0xFFFFFF, clBtnFace, 0x808080, 0x000000, 0x000000, 0x75BAFF);
    if (n == QLatin1String("OfficeGrayDark"))
        set(0xCFCFCF, 0xADADAD, 0xC0C0C0, 0x000000, 0x000000, 0x75BAFF);
    if (n == QLatin1String("OfficeSilver"))
        set(clBtnFace, 0xC0C0C0, 0xC0C0C0, 0x000000, 0x000000, 0x75BAFF);
    if (n == QLatin1String("OfficeBlack"))
        set(0x808080, 0x3B3933, 0x3C3C3C, 0xFFFFFF, 0xFFFFFF, 0xC0C0C0);
    if (n == QLatin1String("OfficeOlive"))
        set(0xCFF0EA, 0x8CC0B1, 0x8CC0B1, 0x000000, 0x000000, 0x75BAFF);
    if (n == QLatin1String("OfficeXP"))
        set(clBtnFace, clBtnFace, clBtnFace, 0x000000, 0x000000, 0x75BAFF);
    // The selection inverts the normal look here: dark text on a white bar instead of white text
    // on the dark ground. 0x322F2D reads blue first: red 2D, green 2F, blue 32.
    if (n == QLatin1String("Terminal"))
        set(0x322F2D, 0x322F2D, 0x322F2D, 0xFFFFFF, 0x322F2D, 0xFFFFFF);
    return p;
}

TStylePalette CurrentStylePalette()
{
    // Returns a copy of just the palette part of ColorStyle, so changing the result does not
    // affect the program's colours.
    return ColorStyle;
}

void SetStyleColors(const QString &StyleName)
{
    // Assigning through the base reference replaces the palette alone; whatever TColorStyle adds
    // to it keeps its value.
    static_cast<TStylePalette &>(ColorStyle) = StylePaletteFor(StyleName, CurrentStylePalette());
}

// ---------------------------------------------------------------- drawing helpers

int RoundHalfEven(double x)
{
    // nearbyint follows the current rounding mode, by default to the nearest even number on a tie:
    // 2.5 gives 2 and 3.5 gives 4. Sizes and positions both go through here, so they round alike.
    return static_cast<int>(std::nearbyint(x));
}

// Paints strips one pixel wide, left to right when Horizontal, else top to bottom. Each strip gets
// its own interpolated colour.
void GradientFill(QPainter &Canvas, TColor FromColor, TColor ToColor, const QRect &Rect, bool Horizontal)
{
    const int n = Horizontal ? Rect.width() : Rect.height();
    // A length of one or less paints nothing; this also keeps the division by n - 1 below from
    // dividing by zero.
    if (n <= 1)
        return;
    // Both ends may be system colours such as clBtnFace, so they are resolved before their
    // channels are shifted out.
    const TColor a = ColorToRGB(FromColor);
    const TColor b = ColorToRGB(ToColor);
    auto channel = [&](int shift, int i) {
        const int from = int((a >> shift) & 0xFF);
        const int to = int((b >> shift) & 0xFF);
        // Multiplying before dividing keeps the precision in integers and hits both ends exactly.
        // From 0 to 255 over five strips this gives 0, 63, 127, 191, 255.
        return from + (to - from) * i / (n - 1);
    };
    Canvas.save();
    Canvas.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        const QColor c(channel(0, i), channel(8, i), channel(16, i));
        if (Horizontal)
            Canvas.fillRect(QRect(Rect.left() + i, Rect.top(), 1, Rect.height()), c);
        else
            Canvas.fillRect(QRect(Rect.left(), Rect.top() + i, Rect.width(), 1), c);
    }
    Canvas.restore();
}

QString ShortenWithEllipsis(int MaxWidth, const QFontMetrics &Canvas, const QString &S)
{
    return CutWithEllipsis(S, MaxWidth, MaxWidth - 2, [&Canvas](const QString &T) { return qreal(Canvas.horizontalAdvance(T)); });
}

// ---------------------------------------------------------------- menu items

TMenuItemColors MenuItemColors(bool Selected, bool Enabled)
{
    // An unselected item uses window colours, not the style's menu back colour; the style shows
    // there through the gutter that DrawStyle_DrawItem paints.
    if (!Selected)
        return {pick(clWindow, QPalette::Window), pick(clBlack, QPalette::WindowText)};
    if (Enabled)
        return {pick(ColorStyle.SelectionColor, QPalette::Highlight),
                pick(ColorStyle.SelectionTextColor, QPalette::HighlightedText)};
    return {pick(ColorStyle.SelectionColor, QPalette::Highlight), TColorToQColor(clBtnFace)};
}

// Text widths are taken as measured by fm; only the margins grow with s. A caption 80 pixels wide
// without a shortcut needs 80 + 50 + 30 = 160 at scale 1, and 80 + 75 + 30 = 185 at scale 1.5.
void DrawStyle_MeasureItem(const QFontMetrics &fm, const TMenuItemInfo &Item, double s, int &Width, int &Height)
{
    Height = RoundHalfEven(MenuItemBaseHeight * s) + 3;
    // Only the part of the picture above 16 pixels adds height: a 24 pixel picture at scale 1.5
    // adds 12.
    if (Item.ImageHeight > 16)
        Height += RoundHalfEven((Item.ImageHeight - 16) * s);
    if (Item.ShortCut.isEmpty())
        Width = fm.horizontalAdvance(Item.Caption) + RoundHalfEven(50 * s) + 30;
    else
        Width = fm.horizontalAdvance(Item.Caption + Item.ShortCut) + RoundHalfEven(70 * s) + 30;
}

// Paints in layers: ground, then frame or gutter, then picture, then texts. A later layer covers
// an earlier one, so the order matters.
void DrawStyle_DrawItem(QPainter &ACanvas, const TMenuItemInfo &Item, const QRect &ARect, bool Selected, double s)
{
    ACanvas.save();
    const TMenuItemColors col = MenuItemColors(Selected, Item.Enabled);
    // A separator needs neither picture nor text and leaves early, with its own restore to match
    // the save above. Its line starts where item captions start, to the right of the gutter.
    if (Item.Separator) {
        ACanvas.fillRect(ARect, pick(ColorStyle.MenuBackColor, QPalette::Window));
        const int y = ARect.top() + ARect.height() / 2;
        ACanvas.setPen(QPen(TColorToQColor(clGray), 1));
        ACanvas.drawLine(ARect.left() + RoundHalfEven(25 * s), y, ARect.right(), y);
        ACanvas.restore();
        return;
    }
    ACanvas.fillRect(ARect, col.Back);
    if (Selected) {
        ACanvas.setPen(QPen(QColor(0, 0, 0), 1));
        ACanvas.setBrush(Qt::NoBrush);
        // A one pixel pen draws the right and bottom edges one pixel beyond the rectangle's size,
        // so it is shrunk to keep the frame inside the item.
        ACanvas.drawRect(ARect.adjusted(0, 0, -1, -1));
    } else {
        // The gutter ends just before the text: at scale 1.5 it is 36 wide and the caption starts
        // at 38, which is 37.5 rounded to even.
        const QRect gutter(ARect.left(), ARect.top(), RoundHalfEven(24 * s), ARect.height());
        const bool style = ColorStyle.UseStyleColors;
        GradientFill(ACanvas, style ? ColorStyle.GradientColor1 : clBtnFace, style ? ColorStyle.GradientColor2 : clBtnFace,
                     gutter, true);
    }

    // Picture: the item's own, else the tick of a ticked item.
    const int h = ARect.height();
    if (!Item.Picture.isNull()) {
        // The picture is square with the scaled image height as its side. It is centred and then
        // moved down by two pixels: in an item 24 high, a 16 pixel picture starts at 6.
        const int size = RoundHalfEven(Item.ImageHeight * s);
        const int top = ARect.top() + (h - size) / 2 + 2;
        ACanvas.drawPixmap(ARect.left() + 4, top, Item.Picture.pixmap(size, size));
    } else if (Item.Checked) {
        // The tick lives in f_ColorFrm, which may not exist yet when this function is called
        // directly instead of through the shared style.
        CreateDataModules();
        const int size = RoundHalfEven(16 * s);
        const int top = ARect.top() + (h - size) / 2 + 2;
        if (AppWindows.f_ColorFrm && !AppWindows.f_ColorFrm->iml.isEmpty())
            ACanvas.drawPixmap(ARect.left() + 4, top, AppWindows.f_ColorFrm->iml.at(0).pixmap(size, size));
    }

    QRect text = ARect;
    text.setLeft(ARect.left() + RoundHalfEven(25 * s));
    // A disabled caption is silver whether or not the item is selected; col.Text serves enabled
    // items only. The shortcut and the submenu mark below use the same pen.
    ACanvas.setPen(Item.Enabled ? col.Text : TColorToQColor(clSilver));
    ACanvas.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                     Item.Caption);
    QRect right = text.adjusted(0, 0, -1, 0);
    // The trailing spaces keep the shortcut clear of the item's right edge, where the submenu mark
    // is drawn.
    if (!Item.ShortCut.isEmpty())
        ACanvas.drawText(right, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                         Item.ShortCut + QStringLiteral("    "));
    if (Item.HasSubItems)
        ACanvas.drawText(right, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral(">>  "));
    ACanvas.restore();
}

void DrawStyle_DrawMainMenu(QPainter &ACanvas, const QString &Caption, QRect ARect, bool Selected, bool Hot,
                            bool Enabled, bool IsHelpItem, int RightEdge)
{
    ACanvas.save();
    // ARect is a copy, so widening it does not affect the caller. The help item fills the bar up
    // to RightEdge and its caption is centred in the wider area; an edge further left is ignored.
    if (IsHelpItem && RightEdge > ARect.right())
        ARect.setRight(RightEdge);
    const QColor back = pick(ColorStyle.MenuBackColor, QPalette::Window);
    QColor text = pick(ColorStyle.MenuTextColor, QPalette::WindowText);
    // Selected means the menu is open, Hot that it is merely highlighted. Both get the black
    // frame, but only an open, enabled item gets the top to bottom gradient from white to the
    // selection colour.
    if (Selected) {
        text = pick(ColorStyle.SelectionTextColor, QPalette::HighlightedText);
        if (Enabled)
            GradientFill(ACanvas, clWhite, ColorStyle.UseStyleColors ? ColorStyle.SelectionColor : clHighlight, ARect, false);
        else
            ACanvas.fillRect(ARect, back);
    } else {
        ACanvas.fillRect(ARect, back);
    }
    if (Selected || Hot) {
        ACanvas.setPen(QPen(QColor(0, 0, 0), 1));
        ACanvas.setBrush(Qt::NoBrush);
        ACanvas.drawRect(ARect.adjusted(0, 0, -1, -1));
    }
    ACanvas.setPen(text);
    ACanvas.drawText(ARect.adjusted(2, 0, 0, 0), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic, Caption);
    ACanvas.restore();
}

// ---------------------------------------------------------------- proxy style

namespace {
// Translates Qt's style option into the record that the measuring and drawing functions share, so
// both work from the same caption, shortcut and picture height.
TMenuItemInfo itemInfo(const QStyleOptionMenuItem *mi, const QWidget *widget)
{
    TMenuItemInfo info;
    // Qt joins caption and shortcut with a tab: "Open\tCtrl+O" becomes the caption "Open" and the
    // shortcut "Ctrl+O". Without a tab the whole text is the caption.
    const int tab = mi->text.indexOf(QLatin1Char('\t'));
    info.Caption = tab >= 0 ? mi->text.left(tab) : mi->text;
    info.ShortCut = tab >= 0 ? mi->text.mid(tab + 1) : QString();
    info.Separator = mi->menuItemType == QStyleOptionMenuItem::Separator;
    info.Enabled = mi->state & QStyle::State_Enabled;
    info.Checked = mi->checkType != QStyleOptionMenuItem::NotCheckable && mi->checked;
    info.HasSubItems = mi->menuItemType == QStyleOptionMenuItem::SubMenu;
    info.Picture = mi->icon;
    if (widget) {
        // A menu with larger pictures states their height in this property. When it is not set,
        // toInt gives 0 and the default of TMenuItemInfo stays.
        const int ih = widget->property("ImageListHeight").toInt();
        if (ih > 0)
            info.ImageHeight = ih;
    }
    return info;
}

// The mark may sit on the action or on the menu it opens. An action with another help context is
// still the help item when its menu carries -1.
bool isHelpAction(const QAction *a)
{
    if (!a)
        return false;
    if (a->property(HelpContextProperty).isValid() && a->property(HelpContextProperty).toInt() == -1)
        return true;
    if (QMenu *m = a->menu())
        return m->property(HelpContextProperty).isValid() && m->property(HelpContextProperty).toInt() == -1;
    return false;
}

// The help item of a bar: the last visible action carrying help context -1.
QAction *helpActionOf(const QMenuBar *bar)
{
    // The list is held in a variable because actions() returns a new list on each call, and rbegin
    // and rend must belong to the same one.
    const QList<QAction *> acts = bar->actions();
    for (auto it = acts.rbegin(); it != acts.rend(); ++it)
        if ((*it)->isVisible() && isHelpAction(*it))
            return *it;
    return nullptr;
}
} // namespace

// QProxyStyle takes ownership of base; with null it falls back on the default style.
TOwnerDrawMenuStyle::TOwnerDrawMenuStyle(QStyle *base) : QProxyStyle(base) {}

double TOwnerDrawMenuStyle::EffectiveScale() const
{
    // A Scale of zero or less means to follow the screen. It is read on each call, so a later
    // change of WinMan.ScreenScale counts from the next measuring or painting.
    return Scale > 0 ? Scale : WinMan.ScreenScale;
}

QSize TOwnerDrawMenuStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                            const QWidget *widget) const
{
    if (type == CT_MenuItem) {
        if (const auto *mi = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            // The base style decides a separator's size, although drawControl paints separators
            // with DrawStyle_DrawItem.
            if (mi->menuItemType != QStyleOptionMenuItem::Separator) {
                int w = 0, h = 0;
                DrawStyle_MeasureItem(mi->fontMetrics, itemInfo(mi, widget), EffectiveScale(), w, h);
                return QSize(w, h);
            }
        }
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

void TOwnerDrawMenuStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                      const QWidget *widget) const
{
    if (element == CE_MenuItem) {
        // The cast gives null for an option of another kind; the item then falls through to the
        // base style at the end.
        if (const auto *mi = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            DrawStyle_DrawItem(*painter, itemInfo(mi, widget), mi->rect, mi->state & State_Selected,
                               EffectiveScale());
            return;
        }
    }
    if (element == CE_MenuBarItem) {
        if (const auto *mi = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            bool help = false;
            int right = mi->rect.right();
            if (const auto *bar = qobject_cast<const QMenuBar *>(widget)) {
                // The option does not name its action, so the bar is asked which one lies at the
                // item's centre. The second test matters in a bar without a help item: two null
                // pointers would otherwise compare equal and count as help.
                help = bar->actionAt(mi->rect.center()) == helpActionOf(bar) && helpActionOf(bar);
                right = bar->rect().right();
            }
            // An open item may be sunken and selected at once; Hot excludes the open state so that
            // only one of the two is passed on.
            const bool open = mi->state & State_Sunken;
            const bool hot = (mi->state & State_Selected) && !open;
            DrawStyle_DrawMainMenu(*painter, mi->text, mi->rect, open, hot, mi->state & State_Enabled, help, right);
            return;
        }
    }
    // Filled with the same colour as the closed items, so that the bar looks like one surface.
    if (element == CE_MenuBarEmptyArea) {
        painter->fillRect(option->rect, pick(ColorStyle.MenuBackColor, QPalette::Window));
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

int TOwnerDrawMenuStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                                   QStyleHintReturn *returnData) const
{
    // A separator in the menu bar puts the items after it at the right end (the help menu).
    if (hint == SH_DrawMenuBarSeparator)
        return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

// ---------------------------------------------------------------- owner-drawn menus

namespace {
// Levels limits the depth: with 2, this menu and its direct submenus get the style and deeper ones
// are not visited. It also ends the recursion if menus refer to each other. The caller must have
// run CreateDataModules, because f_ColorFrm is used unchecked.
void styleMenu(QMenu *m, int levels)
{
    if (!m || levels <= 0)
        return;
    // setStyle takes no ownership, so one style object can serve all these menus; it has to
    // outlive their use of it.
    m->setStyle(AppWindows.f_ColorFrm->MenuStyle());
    for (QAction *a : m->actions())
        if (a->menu())
            styleMenu(a->menu(), levels - 1);
}

// A menu counts as a submenu when its action has been added to another menu or to a menu bar.
// Being attached to something else, such as a tool button, does not count.
bool isSubMenu(QMenu *m)
{
    for (QObject *o : m->menuAction()->associatedObjects())
        if (qobject_cast<QMenu *>(o) || qobject_cast<QMenuBar *>(o))
            if (o != m)
                return true;
    return false;
}

void ownerDrawBar(QMenuBar *bar)
{
    bar->setStyle(AppWindows.f_ColorFrm->MenuStyle());
    for (QAction *a : bar->actions())
        if (a->menu())
            styleMenu(a->menu(), 2);
    // The help menu stands at the right end: a separator before it tells the bar so.
    if (QAction *help = helpActionOf(bar)) {
        const QList<QAction *> acts = bar->actions();
        const int i = acts.indexOf(help);
        // The property marks the separator added here, so a second call for the same bar does not
        // insert another. File, Edit, Help becomes File, Edit, separator, Help. A help item that
        // comes first needs none.
        if (i > 0 && !acts.at(i - 1)->property("HelpSeparator").toBool()) {
            auto *sep = new QAction(bar);
            sep->setSeparator(true);
            sep->setProperty("HelpSeparator", true);
            bar->insertAction(help, sep);
        }
    }
}
} // namespace

// Styles the bars with their menus first, then the remaining popup menus below Form. It may be
// called again for the same form; null is ignored.
void SetOwnerDrawMenus(QWidget *Form)
{
    if (!Form)
        return;
    CreateDataModules();
    QList<QMenuBar *> bars = Form->findChildren<QMenuBar *>();
    for (auto it = bars.rbegin(); it != bars.rend(); ++it)
        ownerDrawBar(*it);
    QList<QMenu *> menus = Form->findChildren<QMenu *>();
    for (auto it = menus.rbegin(); it != menus.rend(); ++it) {
        QMenu *m = *it;
        // Submenus are skipped because they are reached through their parent. A menu still empty
        // at this time is skipped too; AssignOwnerDrawHandlers can style it.
        if (!isSubMenu(m) && !m->actions().isEmpty())
            styleMenu(m, 2);
    }
}

// Styles this one menu whether or not it has items, and leaves its submenus alone. The data
// modules are created even when Menu is null.
void AssignOwnerDrawHandlers(QMenu *Menu)
{
    CreateDataModules();
    if (Menu)
        Menu->setStyle(AppWindows.f_ColorFrm->MenuStyle());
}

// ---------------------------------------------------------------- data modules

namespace {
QIcon tickPicture()
{
    QPixmap pm(16, 16);
    // A new pixmap has undefined contents, so it must be cleared before drawing.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath path;
    path.moveTo(3, 8.5);
    path.lineTo(6.5, 12);
    path.lineTo(13, 4);
    p.drawPath(path);
    // The painter must let go of the pixmap before the icon is made from it.
    p.end();
    return QIcon(pm);
}

// The shared pictures: simple coloured symbols, each index distinct.
QIcon listPicture(int i)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The hue advances by 47 degrees per index, with saturation and brightness cycling as well.
    // Index 10 gets hue 470 - 360 = 110, saturation 200 and brightness 150, and is drawn as a
    // triangle.
    const QColor c = QColor::fromHsv((i * 47) % 360, 160 + (i % 3) * 40, 200 - (i % 4) * 25);
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(c);
    switch (i % 4) {
    case 0: p.drawEllipse(QRectF(2.5, 2.5, 11, 11)); break;
    case 1: p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2); break;
    case 2: {
        const QPointF tri[3] = {{8, 2}, {14, 13.5}, {2, 13.5}};
        p.drawPolygon(tri, 3);
        break;
    }
    default: {
        const QPointF dia[4] = {{8, 1.5}, {14.5, 8}, {8, 14.5}, {1.5, 8}};
        p.drawPolygon(dia, 4);
        break;
    }
    }
    // Dots in the corner tell neighbours of the same shape and hue apart.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255));
    // The dot count changes every four indexes, after each shape has had its turn: 0 to 3 have
    // none, 4 to 7 one, 12 to 15 three, and 16 starts again with none.
    for (int d = 0; d < (i / 4) % 4; ++d)
        p.drawRect(QRectF(5 + d * 2, 7, 1.5, 1.5));
    p.end();
    return QIcon(pm);
}
} // namespace

Tf_ColorFrm::Tf_ColorFrm(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("f_ColorFrm"));
    m_style = new TOwnerDrawMenuStyle();
    // Makes this object the owner of the style: it is deleted with f_ColorFrm, not with any menu
    // that uses it.
    m_style->setParent(this);
    // The tick must stay the first entry, since DrawStyle_DrawItem fetches it as iml.at(0).
    iml << tickPicture();
}

// Sets the scale to 1.0 before InitScreenScale runs, so an earlier value does not carry over.
void Tf_ColorFrm::DataModuleCreate()
{
    WinMan.ScreenScale = 1.0;
    InitScreenScale();
}

// Supplies the shared style's scale to the free function of the same name. The leading :: is
// needed in both wrappers: without it the name lookup would stop at the member.
void Tf_ColorFrm::DrawStyle_MeasureItem(const QFontMetrics &fm, const TMenuItemInfo &Item, int &Width,
                                        int &Height) const
{
    ::DrawStyle_MeasureItem(fm, Item, m_style->EffectiveScale(), Width, Height);
}

void Tf_ColorFrm::DrawStyle_DrawItem(QPainter &ACanvas, const TMenuItemInfo &Item, const QRect &ARect,
                                     bool Selected) const
{
    ::DrawStyle_DrawItem(ACanvas, Item, ARect, Selected, m_style->EffectiveScale());
}

Tdm_QLMData::Tdm_QLMData(QObject *owner) : QObject(owner)
{
    setObjectName(QStringLiteral("dm_QLMData"));
    // Fills indexes 0 to 104. The pictures are found by position, so the order must not change.
    for (int i = 0; i < 105; ++i)
        ImageList1 << listPicture(i);
}

// Safe to repeat: each module is tested on its own and built only when missing. The application
// object becomes the parent and deletes them at its end. Both constructors draw pixmaps, which
// need a GUI application.
void CreateDataModules()
{
    if (!AppWindows.f_ColorFrm) {
        // The pointer is stored before DataModuleCreate runs, so a nested call to
        // CreateDataModules would find it set and not build a second one.
        AppWindows.f_ColorFrm = new Tf_ColorFrm(QCoreApplication::instance());
        AppWindows.f_ColorFrm->DataModuleCreate();
    }
    if (!AppWindows.dm_QLMData)
        AppWindows.dm_QLMData = new Tdm_QLMData(QCoreApplication::instance());
}
