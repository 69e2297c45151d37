// Colour styles: palettes by name, gradients, shortened texts, menu item measures and drawing
// checked on images, and the owner-drawn menus of a form.
#include <gtest/gtest.h>

#include "tw_colors.h"
#include "tw_winman.h"

#include <QAction>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QSet>

#include <functional>

namespace {
// Keeps a copy of the program-wide palette and puts it back at the end of the scope, also when an
// ASSERT leaves the test early. A test that calls SetStyleColors holds one, since later tests
// would otherwise start with its colours.
struct PaletteGuard {
    TColorStyle saved = ColorStyle;
    ~PaletteGuard() { ColorStyle = saved; }
};

// The fill (1, 2, 3) serves as a marker: a pixel that still has it was not painted. RGB32 stores
// eight bits per channel, so colours can be compared exactly.
QImage blank(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(1, 2, 3));
    return img;
}

QColor at(const QImage &img, int x, int y)
{
    return QColor(img.pixel(x, y));
}

// Counts the pixels of r that satisfy pred. QRect::right() and bottom() name the last column and
// row inside the rectangle, hence the <= in both loops. r must lie within the image.
int countPixels(const QImage &img, const QRect &r, const std::function<bool(QColor)> &pred)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (pred(at(img, x, y)))
                ++n;
    return n;
}

// An opaque picture of 16 by 16 gives 256 pixels of one colour when drawn unscaled, which makes it
// easy to find again by counting.
QIcon solidIcon(const QColor &c)
{
    QPixmap pm(16, 16);
    pm.fill(c);
    return QIcon(pm);
}
} // namespace

TEST(ColorStyles, ColourValuesAreBlueGreenRed)
{
    // The lowest byte is red: 0x75BAFF splits into blue 0x75 = 117, green 0xBA = 186 and red 0xFF
    // = 255. The next line goes the other way, with 86 = 0x56 ending up in the lowest byte.
    EXPECT_EQ(TColorToQColor(0x75BAFF), QColor(255, 186, 117));
    EXPECT_EQ(QColorToTColor(QColor(86, 172, 255)), 0xFFAC56u);
    EXPECT_EQ(ColorToRGB(0x123456), 0x123456u);
    // clBtnFace is no fixed colour value but stands for a colour of the application's palette, so
    // the expected value is read from there.
    EXPECT_EQ(TColorToQColor(clBtnFace), QGuiApplication::palette().color(QPalette::Button));
}

TEST(ColorStyles, PalettesByExactName)
{
    // StylePaletteFor gets this palette as its second argument and must hand it back unchanged
    // when the name matches no style. The last two cases rely on that.
    const TStylePalette start{};
    struct Case {
        const char *name;
        TStylePalette p;
    };
    // The last of the six values is the selection colour. "Windows" and "*Windows" are two
    // different names with different palettes, while "Windows" and "OfficeBlue" share one.
    const Case cases[] = {
        {"OfficeBlue", {0xF4EEE6, 0xF2DEC8, 0xF2DEC8, 0, 0, 0x75BAFF}},
        {"Windows", {0xF4EEE6, 0xF2DEC8, 0xF2DEC8, 0, 0, 0x75BAFF}},
        {"*Windows", {0xFFFFFF, clBtnFace, clBtnFace, 0, 0, 0x75BAFF}},
        {"OfficeWin8", {0xF7F6F5, 0xF7F6F5, 0xF7F6F5, 0, 0, 0x75BAFF}},
        {"OfficeWin7", {0xFCF7F2, 0xF6E9DE, 0xF6E9DE, 0, 0, 0x75BAFF}},
        {"OfficeLightBlue", {0xFCF7F2, 0xF6E9DE, 0xF6E9DE, 0, 0, 0x75BAFF}},
        {"OfficeClassic", {0xFFFFFF, clBtnFace, 0x808080, 0, 0, 0x75BAFF}},
        {"OfficeGrayDark", {0xCFCFCF, 0xADADAD, 0xC0C0C0, 0, 0, 0x75BAFF}},
        {"OfficeSilver", {clBtnFace, 0xC0C0C0, 0xC0C0C0, 0, 0, 0x75BAFF}},
        {"OfficeBlack", {0x808080, 0x3B3933, 0x3C3C3C, 0xFFFFFF, 0xFFFFFF, 0xC0C0C0}},
        {"OfficeOlive", {0xCFF0EA, 0x8CC0B1, 0x8CC0B1, 0, 0, 0x75BAFF}},
        {"OfficeXP", {clBtnFace, clBtnFace, clBtnFace, 0, 0, 0x75BAFF}},
        {"Terminal", {0x322F2D, 0x322F2D, 0x322F2D, 0xFFFFFF, 0x322F2D, 0xFFFFFF}},
        {"officeblue", start}, // letter case matters: nothing changes
        {"", start},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(StylePaletteFor(QString::fromLatin1(c.name), start) == c.p) << c.name;
}

TEST(ColorStyles, SetStyleColorsReplacesWholePaletteAndKeepsItForUnknownNames)
{
    PaletteGuard guard;
    // Two styles are set in a row on purpose. They differ in five of the six values, so a value
    // that the second call failed to replace would still be OfficeBlack's and break the
    // comparison.
    SetStyleColors(QStringLiteral("OfficeBlack"));
    SetStyleColors(QStringLiteral("Terminal"));
    const TStylePalette terminal{0x322F2D, 0x322F2D, 0x322F2D, 0xFFFFFF, 0x322F2D, 0xFFFFFF};
    EXPECT_TRUE(CurrentStylePalette() == terminal);
    EXPECT_EQ(ColorStyle.SelectionColor, 0xFFFFFFu);
    // An unknown name is neither an error nor a reset: Terminal's palette stays in force.
    SetStyleColors(QStringLiteral("Gibt es nicht"));
    EXPECT_TRUE(CurrentStylePalette() == terminal);
}

TEST(ColorStyles, GradientRunsLinearlyPerChannel)
{
    // With 256 columns there are 255 steps, so each channel changes by exactly one per pixel:
    // column 100 has red 155 and blue 100. No rounding enters into these checks.
    QImage img = blank(256, 10);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter p(&img);
        GradientFill(p, 0x0000FF, 0xFF0000, QRect(0, 0, 256, 10), true); // red to blue, left to right
    }
    for (int x : {0, 1, 100, 254, 255}) {
        EXPECT_EQ(at(img, x, 5).red(), 255 - x) << x;
        EXPECT_EQ(at(img, x, 5).blue(), x) << x;
        EXPECT_EQ(at(img, x, 5).green(), 0);
    }

    // Three rows make two steps. The middle row lies 127.5 below white; the expected 128
    // corresponds to a change cut down to 127 and taken from 255.
    QImage v = blank(4, 3);
    {
        QPainter p(&v);
        GradientFill(p, clWhite, 0x000000, QRect(0, 0, 4, 3), false); // top to bottom
    }
    EXPECT_EQ(at(v, 2, 0), QColor(255, 255, 255));
    EXPECT_EQ(at(v, 2, 1), QColor(128, 128, 128));
    EXPECT_EQ(at(v, 2, 2), QColor(0, 0, 0));

    // One pixel long in the running direction: left alone.
    QImage one = blank(5, 5);
    {
        // The first call has a width of 1 and runs left to right, the second a height of 1 and
        // runs top to bottom. The last pixel is step length - 1, so a length of 1 would leave zero
        // steps to divide by. The marker colour must survive everywhere.
        QPainter p(&one);
        GradientFill(p, clWhite, 0x000000, QRect(1, 1, 1, 3), true);
        GradientFill(p, clWhite, 0x000000, QRect(1, 1, 3, 1), false);
    }
    EXPECT_EQ(countPixels(one, one.rect(), [](QColor c) { return c != QColor(1, 2, 3); }), 0);
}

TEST(ColorStyles, ShortenWithEllipsis)
{
    QFont f;
    f.setPixelSize(12);
    const QFontMetrics fm(f);
    const QString s = QStringLiteral("Musterstraße 12, 10115 Berlin");
    // Text widths depend on the installed font, so the limits are derived from the measured width
    // instead of being written as fixed numbers.
    const int full = fm.horizontalAdvance(s);
    // A text exactly as wide as the limit is returned whole. The two pixels of reserve checked
    // below apply only to a shortened text.
    EXPECT_EQ(ShortenWithEllipsis(full, fm, s), s);
    const int max = full / 2;
    const QString r = ShortenWithEllipsis(max, fm, s);
    ASSERT_TRUE(r.endsWith(QStringLiteral("...")));
    const QString kept = r.chopped(3);
    // Together with the two width checks this pins down the result: the longest beginning of the
    // text that, with its dots, stays within max - 2.
    EXPECT_TRUE(s.startsWith(kept));
    EXPECT_LE(fm.horizontalAdvance(r), max - 2);
    // One more character would not have fitted.
    EXPECT_GT(fm.horizontalAdvance(s.left(kept.size() + 1) + QStringLiteral("...")), max - 2);
    // The dots are the least that comes back, even where they are wider than the limit. Callers
    // can't rely on the result fitting into a very narrow space.
    EXPECT_EQ(ShortenWithEllipsis(1, fm, s), QStringLiteral("..."));

    // A character outside the basic plane is dropped whole.
    const QString wide = QStringLiteral("ab") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("cdefghijklmnop");
    // The loop stops below the full width, so every result is a shortened one and chopped(3) takes
    // off just the dots.
    for (int w = 1; w < fm.horizontalAdvance(wide); ++w) {
        const QString x = ShortenWithEllipsis(w, fm, wide);
        // U+1F600 is stored as two units, 0xD83D and 0xDE00. A cut between them would leave 0xD83D
        // as the last unit before the dots.
        EXPECT_FALSE(x.chopped(3).endsWith(QChar(0xD83D))) << w;
    }
}

namespace {

// The cut as it was first written: measure the whole text, then drop one character after
// another from its end. The bisection must give the same for every width.
QString shortenByChopping(int MaxWidth, const QFontMetrics &Fm, const QString &S)
{
    // The whole text is measured against MaxWidth, the shortened one against MaxWidth - 2. A text
    // one pixel narrower than the limit therefore stays whole.
    if (Fm.horizontalAdvance(S) <= MaxWidth)
        return S;
    QString s = S;
    // Stops at the first length that fits, or at the empty text, which gives the dots alone. A
    // surrogate pair at the end is taken off as two units, so no half character remains.
    while (!s.isEmpty() && Fm.horizontalAdvance(s + QStringLiteral("...")) > MaxWidth - 2)
        s.chop(s.size() >= 2 && s.at(s.size() - 1).isLowSurrogate() && s.at(s.size() - 2).isHighSurrogate() ? 2 : 1);
    return s + QStringLiteral("...");
}

} // namespace

TEST(ColorStyles, ShortenWithEllipsisCutsAsChoppingDid)
{
    QFont f;
    f.setPixelSize(12);
    const QFontMetrics fm(f);
    // The samples cover the empty text, a single character, letters outside ASCII, wide letters
    // followed by narrow ones, two neighbouring surrogate pairs and a long text with many spaces.
    const QString texts[] = {QString(),
                             QStringLiteral("x"),
                             QStringLiteral("Musterstraße 12, 10115 Berlin"),
                             QStringLiteral("Dipl.-Ing. Günter Weiß (Geschäftsführer), Venloer Str. 200, 50823 Köln"),
                             QStringLiteral("WWWWWWWWWWiiiiiiiiiiWWWWWWWWWWiiiiiiiiii"),
                             QStringLiteral("ab") + QString::fromUcs4(U"\U0001F600\U0001F600") + QStringLiteral("cd Ärger ÖÜ"),
                             QStringLiteral("Rückruf am Montag wegen der Lieferung ").repeated(3)};
    // Widths run from -1, where nothing fits, to four pixels beyond the full width. Long texts
    // take larger steps to save time: 29 characters give 1 + 29 / 16 = 2 pixels, 114 characters
    // give 8.
    for (const QString &s : texts)
        for (int w = -1; w <= fm.horizontalAdvance(s) + 4; w += 1 + int(s.size()) / 16)
            ASSERT_EQ(ShortenWithEllipsis(w, fm, s), shortenByChopping(w, fm, s)) << qPrintable(s) << " at " << w;

    // A million characters in a cell give a cell's worth, with the dots.
    const QString run = QStringLiteral("Zeichenkette0123456789").repeated(50000).left(1000000);
    const QString cut = ShortenWithEllipsis(200, fm, run);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
    EXPECT_TRUE(run.startsWith(cut.chopped(3)));
    // The slow way gets only the first 1000 characters, since it measures the remaining text again
    // for each one it drops. They are far wider than 200 pixels already, so the cut falls in the
    // same place.
    EXPECT_EQ(cut, shortenByChopping(200, fm, run.left(1000)));
}

TEST(MenuDrawing, MeasureScalesWithMainWindowFactor)
{
    QFont f;
    f.setPixelSize(13);
    const QFontMetrics fm(f);
    TMenuItemInfo item;
    item.Caption = QStringLiteral("&Öffnen");
    int w = 0, h = 0;
    DrawStyle_MeasureItem(fm, item, 2.0, w, h);
    // The height is 18 times the factor plus a fixed 3: 18 * 2 + 3 = 39.
    EXPECT_EQ(h, 39);
    // The caption is measured as it stands, with its ampersand. A shortcut adds its own text width
    // and, at this factor, 40 pixels more.
    EXPECT_EQ(w, fm.horizontalAdvance(item.Caption) + 130);
    item.ShortCut = QStringLiteral("Ctrl+O");
    DrawStyle_MeasureItem(fm, item, 2.0, w, h);
    EXPECT_EQ(w, fm.horizontalAdvance(QStringLiteral("&ÖffnenCtrl+O")) + 170);
    // Halves go to the even neighbour: 18 * 1.25 = 22.5 -> 22; taller pictures add their excess.
    DrawStyle_MeasureItem(fm, item, 1.25, w, h);
    EXPECT_EQ(h, 25);
    // The excess counts from a picture height of 16 and is scaled too: (24 - 16) * 1.5 = 12, on
    // top of 18 * 1.5 = 27 and the fixed 3.
    item.ImageHeight = 24;
    DrawStyle_MeasureItem(fm, item, 1.5, w, h);
    EXPECT_EQ(h, 27 + 3 + 12);
}

TEST(MenuDrawing, ItemBackgroundGutterAndSeparator)
{
    PaletteGuard guard;
    SetStyleColors(QStringLiteral("OfficeOlive"));
    const QRect r(0, 0, 200, 22);

    QImage plain = blank(200, 22);
    {
        QPainter p(&plain);
        TMenuItemInfo item;
        item.Caption = QStringLiteral("Drucken");
        DrawStyle_DrawItem(p, item, r, false, 1.0);
    }
    // Columns 0 and 23 are the two ends of the gutter's gradient, which is thus 24 pixels wide at
    // factor 1. Column 190 lies to the right of the caption on the plain window colour.
    EXPECT_EQ(at(plain, 0, 2), TColorToQColor(ColorStyle.GradientColor1));
    EXPECT_EQ(at(plain, 23, 2), TColorToQColor(ColorStyle.GradientColor2));
    EXPECT_EQ(at(plain, 190, 2), TColorToQColor(clWindow));

    QImage selected = blank(200, 22);
    {
        QPainter p(&selected);
        TMenuItemInfo item;
        item.Caption = QStringLiteral("Drucken");
        DrawStyle_DrawItem(p, item, r, true, 1.0);
    }
    EXPECT_EQ(at(selected, 3, 3), TColorToQColor(ColorStyle.SelectionColor)); // no gutter when selected
    EXPECT_EQ(at(selected, 190, 3), TColorToQColor(ColorStyle.SelectionColor));
    EXPECT_EQ(at(selected, 0, 0), QColor(0, 0, 0)); // outlined

    QImage sep = blank(200, 9);
    {
        QPainter p(&sep);
        TMenuItemInfo item;
        item.Separator = true;
        DrawStyle_DrawItem(p, item, QRect(0, 0, 200, 9), false, 1.0);
    }
    // Row 4 is the middle of the nine rows. The line reaches the last column, 199, while row 1
    // shows that the rest keeps the menu's background.
    EXPECT_EQ(at(sep, 30, 4), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(at(sep, 199, 4), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(at(sep, 10, 4), TColorToQColor(ColorStyle.MenuBackColor)); // line starts 25 pixels in
    EXPECT_EQ(at(sep, 30, 1), TColorToQColor(ColorStyle.MenuBackColor));
}

TEST(MenuDrawing, TickOnlyWithoutOwnPictureAndSubMenuMark)
{
    // The drawing checks need the colour form and its picture list, so the modules are created
    // first. The ASSERTs end the test before a null pointer is used.
    CreateDataModules();
    ASSERT_NE(AppWindows.f_ColorFrm, nullptr);
    ASSERT_FALSE(AppWindows.f_ColorFrm->iml.isEmpty());
    const QRect r(0, 0, 200, 22);
    // Where an item's picture goes at factor 1: columns 4 to 19 and rows 3 to 18, inside the
    // gutter.
    const QRect pic(4, 3, 16, 16);
    // The marker colour of blank() counts as dark too. A result of zero therefore also proves that
    // the whole area was painted over.
    auto dark = [](QColor c) { return c.red() < 60 && c.green() < 60 && c.blue() < 60; };
    auto draw = [&](const TMenuItemInfo &item) {
        QImage img = blank(200, 22);
        QPainter p(&img);
        DrawStyle_DrawItem(p, item, r, false, 1.0);
        // The painter has to let go of the image before it is returned, because p would otherwise
        // still be active on img while the return value is made.
        p.end();
        return img;
    };

    TMenuItemInfo ticked;
    ticked.Checked = true;
    EXPECT_GT(countPixels(draw(ticked), pic, dark), 5);

    // The copy is still checked, so this shows that an item's own picture takes the place of the
    // tick instead of being drawn beneath it.
    TMenuItemInfo own = ticked;
    own.Picture = solidIcon(QColor(255, 0, 0));
    const QImage ownImg = draw(own);
    EXPECT_EQ(countPixels(ownImg, pic, dark), 0);
    EXPECT_GT(countPixels(ownImg, pic, [](QColor c) { return c == QColor(255, 0, 0); }), 200);

    TMenuItemInfo unticked;
    EXPECT_EQ(countPixels(draw(unticked), pic, dark), 0);

    // The caption "x" is too short to reach this area, so dark pixels here can come only from the
    // submenu mark.
    const QRect rightEnd(160, 0, 39, 22);
    TMenuItemInfo sub;
    sub.Caption = QStringLiteral("x");
    EXPECT_EQ(countPixels(draw(sub), rightEnd, dark), 0);
    sub.HasSubItems = true;
    EXPECT_GT(countPixels(draw(sub), rightEnd, dark), 0);
}

TEST(MenuDrawing, MenuBarItemColoursAndHelpStretch)
{
    PaletteGuard guard;
    SetStyleColors(QStringLiteral("OfficeWin8"));
    QImage img = blank(300, 20);
    {
        QPainter p(&img);
        DrawStyle_DrawMainMenu(p, QStringLiteral("&Datei"), QRect(0, 0, 60, 20), false, false, true, false, 299);
        // The differing flag marks the help item and 299 is the right end to fill up to. Its
        // rectangle ends at column 159, yet column 290 must be painted.
        DrawStyle_DrawMainMenu(p, QStringLiteral("&Hilfe"), QRect(100, 0, 60, 20), false, false, true, true, 299);
    }
    EXPECT_EQ(at(img, 1, 1), TColorToQColor(ColorStyle.MenuBackColor));
    EXPECT_EQ(at(img, 80, 1), QColor(1, 2, 3)); // between the items: untouched
    EXPECT_EQ(at(img, 290, 1), TColorToQColor(ColorStyle.MenuBackColor)); // help item reaches the right end

    QImage sel = blank(60, 20);
    {
        QPainter p(&sel);
        // The caption is empty so that no letter covers the samples in column 30.
        DrawStyle_DrawMainMenu(p, QString(), QRect(0, 0, 60, 20), true, false, true, false, 59);
    }
    // Green falls from 255 to 186 in 19 steps: row 1 has 255 - 69 * 1 / 19 = 252, row 18 has 255 -
    // 65 = 190.
    EXPECT_GT(at(sel, 30, 1).green(), at(sel, 30, 18).green()); // white at the top, selection colour below
    // Strip 18 of 20 from white (255, 255, 255) to the selection colour (255, 186, 117).
    EXPECT_EQ(at(sel, 30, 18), QColor(255, 255 - 69 * 18 / 19, 255 - 138 * 18 / 19));
    EXPECT_EQ(at(sel, 0, 10), QColor(0, 0, 0)); // outlined
}

TEST(MenuDrawing, SetOwnerDrawMenusTwoLevelsAndHelpAtTheRight)
{
    QMainWindow form;
    form.resize(800, 400);
    QMenuBar *bar = form.menuBar();
    // The nesting is deeper than what gets styled: in the bar and in popups alike, the first two
    // levels take the menu style and the third keeps its own. A popup without entries is left
    // alone as well.
    QMenu *file = bar->addMenu(QStringLiteral("&Datei"));
    QMenu *level2 = file->addMenu(QStringLiteral("Zuletzt"));
    QMenu *level3 = level2->addMenu(QStringLiteral("Tiefer"));
    level3->addAction(QStringLiteral("x"));
    QAction *open = file->addAction(QStringLiteral("Öffnen"));
    QAction *sep = file->addSeparator();
    file->addAction(QStringLiteral("Beenden"));
    QMenu *help = bar->addMenu(QStringLiteral("&Hilfe"));
    help->setProperty(HelpContextProperty, -1);
    help->addAction(QStringLiteral("Inhalt"));
    auto *popup = new QMenu(&form);
    QMenu *popupSub = popup->addMenu(QStringLiteral("Mehr"));
    QMenu *popupSub2 = popupSub->addMenu(QStringLiteral("Noch mehr"));
    auto *emptyPopup = new QMenu(&form);

    SetOwnerDrawMenus(&form);
    QStyle *st = AppWindows.f_ColorFrm->MenuStyle();
    EXPECT_EQ(bar->style(), st);
    EXPECT_EQ(file->style(), st);
    EXPECT_EQ(level2->style(), st);
    EXPECT_NE(level3->style(), st);
    EXPECT_EQ(help->style(), st);
    EXPECT_EQ(popup->style(), st);
    EXPECT_EQ(popupSub->style(), st);
    EXPECT_NE(popupSub2->style(), st);
    EXPECT_NE(emptyPopup->style(), st);

    // The bar lays out its items for its real size only when shown, so positions are read after
    // this.
    form.show();
    const QRect helpRect = bar->actionGeometry(help->menuAction());
    EXPECT_GT(helpRect.left(), bar->width() / 2);
    EXPECT_LT(bar->actionGeometry(file->menuAction()).left(), bar->width() / 2);
    SetOwnerDrawMenus(&form); // again: no second separator
    int seps = 0;
    for (QAction *a : bar->actions())
        seps += a->isSeparator();
    EXPECT_EQ(seps, 1);

    // Items measure with the main window's factor; separators keep the platform's height.
    AppWindows.f_ColorFrm->MenuStyle()->Scale = 2.0;
    file->adjustSize();
    EXPECT_EQ(file->actionGeometry(open).height(), 39);
    EXPECT_GT(file->actionGeometry(sep).height(), 0);
    EXPECT_NE(file->actionGeometry(sep).height(), 39);
    AppWindows.f_ColorFrm->MenuStyle()->Scale = 0;
}

TEST(DataModules, PictureLists)
{
    CreateDataModules();
    ASSERT_NE(AppWindows.dm_QLMData, nullptr);
    ASSERT_GE(AppWindows.dm_QLMData->ImageList1.size(), 105);
    // Every index shows its own picture.
    QSet<QByteArray> distinct;
    // Pictures are compared by their raw bytes. Converting each to the same 32-bit format makes
    // equal pictures give equal bytes, and a duplicate then leaves the set smaller than the list.
    for (const QIcon &i : AppWindows.dm_QLMData->ImageList1) {
        ASSERT_FALSE(i.isNull());
        const QImage img = i.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(img.size(), QSize(16, 16));
        distinct.insert(QByteArray(reinterpret_cast<const char *>(img.constBits()), img.sizeInBytes()));
    }
    EXPECT_EQ(distinct.size(), AppWindows.dm_QLMData->ImageList1.size());
    EXPECT_FALSE(AppWindows.f_ColorFrm->iml.first().isNull());
    EXPECT_GT(WinMan.ScreenScale, 0.0);
}
