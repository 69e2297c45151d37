#pragma once
// Colour styles and owner-drawn menus. The palette of the chosen style lives in a few globals
// that SetStyleColors fills; menus drawn by the program use them through TOwnerDrawMenuStyle,
// a proxy style that SetOwnerDrawMenus gives to the menus of a form. The drawing routines are
// free functions on a QPainter so that they can be checked on an image.
#include "app_windows.h"
#include "tw_msgdlg.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProxyStyle>
#include <QRect>
#include <QString>

class QFontMetrics;
class QMenu;
class QMenuBar;
class QPainter;
class QWidget;

// ---------------------------------------------------------------- colours
// System colours: the high byte FF and the system colour number in the low byte.
inline constexpr TColor clSystemColor = 0xFF000000;
inline constexpr TColor clWindow = 0xFF000005;
inline constexpr TColor clWindowText = 0xFF000008;
inline constexpr TColor clHighlight = 0xFF00000D;
inline constexpr TColor clHighlightText = 0xFF00000E;
inline constexpr TColor clBtnFace = 0xFF00000F;
inline constexpr TColor clGrayText = 0xFF000011;
inline constexpr TColor clBtnText = 0xFF000012;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clGray = 0x808080;

// A colour as Qt sees it; system colours are taken from the application palette (fixed
// light values when there is no application).
QColor TColorToQColor(TColor c);
// A Qt colour as 0x00BBGGRR.
TColor QColorToTColor(const QColor &c);
// The red-green-blue value of a colour (system colours resolved), as 0x00BBGGRR.
TColor ColorToRGB(TColor c);

// ---------------------------------------------------------------- palette
struct TStylePalette {
    TColor GradientColor1 = clBtnFace;
    TColor GradientColor2 = 0xC0C0C0;
    TColor MenuBackColor = 0xC0C0C0;
    TColor MenuTextColor = 0x000000;
    TColor SelectionTextColor = 0xFFFFFF;
    TColor SelectionColor = 0x75BAFF;
    bool operator==(const TStylePalette &) const = default;
};

// The colour style in use: the palette of the chosen style (GradientColor1/2: start and end of
// gradients; MenuBackColor, MenuTextColor: menu-bar items and separators; SelectionColor,
// SelectionTextColor: a selected item) and whether it is used at all.
struct TColorStyle : TStylePalette {
    bool UseStyleColors = true; // false: the system's menu colours instead of the palette
};
// Program-wide: one colour style for every window of the program.
extern TColorStyle ColorStyle;
inline constexpr int MenuItemBaseHeight = 18;

// The palette of a style name (exact, case-sensitive); an unknown name keeps `current`.
TStylePalette StylePaletteFor(const QString &StyleName, const TStylePalette &current);
TStylePalette CurrentStylePalette();
// Fills the palette globals from the style name.
void SetStyleColors(const QString &StyleName);

// ---------------------------------------------------------------- drawing helpers
// Fills Rect with one-pixel strips running linearly from FromColor to ToColor per channel;
// Horizontal: vertical strips from left to right, else horizontal strips from top to bottom.
// A rectangle one pixel long in the running direction is left alone.
void GradientFill(QPainter &Canvas, TColor FromColor, TColor ToColor, const QRect &Rect, bool Horizontal);

// S unchanged when it fits MaxWidth pixels; otherwise shortened from the end until S + "..."
// is at most MaxWidth - 2 pixels wide (or S is empty), with "..." appended.
QString ShortenWithEllipsis(int MaxWidth, const QFontMetrics &Canvas, const QString &S);

// Nearest whole number, a half going to the even neighbour.
int RoundHalfEven(double x);

// ---------------------------------------------------------------- owner-drawn menu items
// What the menu handlers need to know of one item.
struct TMenuItemInfo {
    QString Caption;      // with its "&" accelerator marks
    QString ShortCut;     // shortcut text, empty when none
    bool Separator = false;
    bool Enabled = true;
    bool Checked = false;
    bool HasSubItems = false;
    QIcon Picture;        // the item's own picture; null when none
    int ImageHeight = 16; // height of the pictures of the item's menu
};

struct TMenuItemColors {
    QColor Back;
    QColor Text;
};
// Background and text colours of a drop-down item (UseStyleColors on).
TMenuItemColors MenuItemColors(bool Selected, bool Enabled);

// Size of an item that is not a separator, for the main window's scale factor s.
void DrawStyle_MeasureItem(const QFontMetrics &fm, const TMenuItemInfo &Item, double s, int &Width, int &Height);
// Draws one item of a drop-down or popup menu into ARect.
void DrawStyle_DrawItem(QPainter &ACanvas, const TMenuItemInfo &Item, const QRect &ARect, bool Selected, double s);
// Draws one item of a menu bar. IsHelpItem: the item carrying help context -1, whose
// rectangle reaches to the right end of the bar (RightEdge).
void DrawStyle_DrawMainMenu(QPainter &ACanvas, const QString &Caption, QRect ARect, bool Selected, bool Hot,
                            bool Enabled, bool IsHelpItem, int RightEdge);

// The property that marks the help menu of a menu bar (value -1) on its QMenu or menu action.
inline constexpr const char *HelpContextProperty = "HelpContext";

// The proxy style that draws menus with the handlers above.
class TOwnerDrawMenuStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit TOwnerDrawMenuStyle(QStyle *base = nullptr);
    // The main window's scale factor for measuring and drawing; 0 takes ScreenScale.
    double Scale = 0;

    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override;

    double EffectiveScale() const;
};

// Makes the menus of a form owner-drawn: each menu bar with its drop-down menus and their
// sub-menus (two levels), each popup menu with its sub-menus (one level). Deeper menus keep
// the platform's drawing.
void SetOwnerDrawMenus(QWidget *Form);
// Gives a menu created at run time the owner-drawn handlers.
void AssignOwnerDrawHandlers(QMenu *Menu);

// ---------------------------------------------------------------- data modules
// The colour data module: owns the menu style and the picture list `iml` (0: tick mark).
class Tf_ColorFrm : public QObject {
    Q_OBJECT
public:
    explicit Tf_ColorFrm(QObject *owner);
    void DataModuleCreate();
    // The menu handlers (the free functions above, at the scale of the menu style).
    void DrawStyle_MeasureItem(const QFontMetrics &fm, const TMenuItemInfo &Item, int &Width, int &Height) const;
    void DrawStyle_DrawItem(QPainter &ACanvas, const TMenuItemInfo &Item, const QRect &ARect, bool Selected) const;
    QList<QIcon> iml;
    TOwnerDrawMenuStyle *MenuStyle() const { return m_style; }

private:
    TOwnerDrawMenuStyle *m_style = nullptr;
};

// The shared picture list of buttons and menus (16x16, at least 105 pictures).
class Tdm_QLMData : public QObject {
    Q_OBJECT
public:
    explicit Tdm_QLMData(QObject *owner);
    QList<QIcon> ImageList1;
};

// The one colour dialog and the one image data module of the run are AppWindows.f_ColorFrm
// and AppWindows.dm_QLMData (app_windows.h).
// Creates both data modules with the application as owner (once); the program calls it at
// start, the functions here call it when needed.
void CreateDataModules();
