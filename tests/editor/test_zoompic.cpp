// Picture sizes, rotation and the picture viewer.
#include "frm_zoompic.h"
#include "linkfields.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <zlib.h>

namespace {

// Pictures larger than the box shrink by the tighter side, and the rest is split evenly: 400 x 100
// in 200 x 100 halves to 200 x 50, leaving 25 above. The two small squares pin the rounding
// together: 0.5 going to 0 rules out rounding halves up, 1.5 going to 2 rules out cutting off. An
// empty picture gives an empty rectangle.
TEST(PictureSizes, FitRectScalesDownOnlyAndRoundsHalvesToEven)
{
    struct Case {
        QSize Pic, Box;
        QRect Expected;
    } cases[] = {
        {{50, 30}, {200, 100}, {75, 35, 50, 30}},  // smaller: own size, centred
        {{400, 100}, {200, 100}, {0, 25, 200, 50}}, // wider: touches left and right
        {{100, 300}, {200, 100}, {84, 0, 33, 100}}, // higher: 33.33 wide; left 83.5 rounds to 84
        {{4, 4}, {5, 5}, {0, 0, 4, 4}},             // 0.5 rounds to 0
        {{3, 3}, {6, 6}, {2, 2, 3, 3}},             // 1.5 rounds to 2
        {{0, 0}, {10, 10}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PictureFitRect(c.Pic, c.Box), c.Expected) << c.Pic.width() << "x" << c.Pic.height();
}

// "Fensterbreite" leaves 60 of the box width, 760 - 60 = 700; the tall picture keeps its
// proportional height of 1400, while the wide one expects 290, not 350. Percentages round up,
// unlike PictureFitRect: 10% of 301 is 30.1 and gives 31. "Ganze Seite" leaves 10 on each axis, so
// 110 x 60 offers 100 x 50 and a square becomes 50 x 50.
TEST(PictureSizes, ZoomChoices)
{
    struct Case {
        const char *Zoom;
        QSize Pic, Box, Expected;
    } cases[] = {
        {"Fensterbreite", {1000, 500}, {760, 500}, {700, 290}},
        {"Fensterbreite", {500, 1000}, {760, 500}, {700, 1400}},
        {"50%", {301, 201}, {760, 500}, {151, 101}},
        {"10%", {301, 201}, {760, 500}, {31, 21}},
        {"200%", {100, 50}, {760, 500}, {200, 100}},
        {"100%", {100, 50}, {760, 500}, {100, 50}},
        {"Ganze Seite", {1000, 500}, {510, 260}, {500, 250}},
        {"Ganze Seite", {10, 10}, {110, 60}, {50, 50}}, // enlarged to fit
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZoomPaintBoxSize(QString::fromUtf8(c.Zoom), c.Pic, c.Box), c.Expected) << c.Zoom;
}

TEST(PictureSizes, RotationTurnsClockwiseAndFourTurnsGiveThePictureBack)
{
    QImage img(200, 100, QImage::Format_ARGB32);
    // Both coordinates fit into a colour channel, so no two pixels are equal and a misplaced one
    // cannot go unnoticed.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            img.setPixel(x, y, qRgba(x, y, (x * 7 + y) % 256, 255));
    const QImage once = RotateImage90(img);
    ASSERT_EQ(once.size(), QSize(100, 200));
    // The top-left corner goes to the top-right; new (x, y) is old (y, H - 1 - x).
    EXPECT_EQ(once.pixel(99, 0), img.pixel(0, 0));
    EXPECT_EQ(once.pixel(3, 17), img.pixel(17, 100 - 1 - 3));
    EXPECT_EQ(RotateImage90(RotateImage90(RotateImage90(once))), img);
}

// Gives each test a link field of three pictures whose middle file, fehlt.png, is never created.
// The widths 40 and 80 tell the tests which picture is showing.
class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        for (const char *name : {"a.png", "c.png"}) {
            QImage img(name[0] == 'a' ? 40 : 80, 30, QImage::Format_RGB32);
            img.fill(name[0] == 'a' ? Qt::red : Qt::blue);
            ASSERT_TRUE(img.save(tmp.filePath(QString::fromUtf8(name))));
        }
        field = JoinLinkItems({tmp.filePath("a.png"), tmp.filePath("fehlt.png"), tmp.filePath("c.png")});
    }
    void TearDown() override
    {
        // The shown picture lives outside the viewer and outlasts it, so it is emptied here to
        // keep one test's picture out of the next.
        PicBitmap() = QImage();
        PictureImage() = QImage();
    }
    // A one-colour picture of Size as the shown picture.
    static void ShowPlainPicture(QSize Size)
    {
        QImage big(Size, QImage::Format_RGB32);
        big.fill(Qt::green);
        PicBitmap() = big;
    }
    QTemporaryDir tmp;
    QString field;
};

// What a missing file does depends on the direction of the step: reached backwards from picture 3
// it leaves the 80 pixel wide picture standing, reached forwards from picture 1 it empties the
// area.
TEST_F(ViewerTest, SteppingThroughPicturesAndMissingFiles)
{
    Tf_Zoompic v(field);
    v.show();
    v.ShowPicture(3);
    EXPECT_EQ(PicBitmap().width(), 80);
    // Back onto the missing file: the previous picture stays, the status names the file.
    v.FormKeyDown(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(v.PictureNumber(), 2);
    EXPECT_EQ(PicBitmap().width(), 80);
    EXPECT_EQ(v.pnPicStatus->text(), tmp.filePath("fehlt.png"));
    v.FormKeyDown(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(PicBitmap().width(), 40);
    v.FormKeyDown(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(v.PictureNumber(), 1) << "no step before the first picture";
    // Forward onto the missing file: an empty area.
    v.FormKeyDown(Qt::Key_Right, Qt::ControlModifier);
    EXPECT_TRUE(PicBitmap().isNull());
    EXPECT_EQ(v.lbSize->text(), QStringLiteral("0 x 0 Pixel "));
}

TEST_F(ViewerTest, ZoomKeysStopAtBothEndsAndArrowsScroll)
{
    ShowPlainPicture(QSize(3000, 2000));
    Tf_Zoompic v(field);
    v.resize(800, 600);
    v.show();
    v.cbZoom->setCurrentText(QStringLiteral("Ganze Seite"));
    v.FormKeyDown(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(v.cbZoom->currentText(), QStringLiteral("Ganze Seite"));
    v.cbZoom->setCurrentText(QStringLiteral("10%"));
    v.FormKeyDown(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(v.cbZoom->currentText(), QStringLiteral("10%"));
    v.FormKeyDown(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(v.cbZoom->currentText(), QStringLiteral("25%"));

    // "200%" of a large picture: the paint box is that large, drawn while painting only.
    v.cbZoom->setCurrentText(QStringLiteral("200%"));
    // Applied explicitly, so the size check does not rest on the selection change alone having
    // resized the paint box.
    v.ApplyZoom();
    EXPECT_EQ(v.pbBild->size(), QSize(6000, 4000));
    QScrollBar *h = v.scrollPic->horizontalScrollBar();
    QScrollBar *vert = v.scrollPic->verticalScrollBar();
    // One arrow key press moves 10 pixels, so one to the right gives 10 and two down give 20.
    v.FormKeyDown(Qt::Key_Right, {});
    v.FormKeyDown(Qt::Key_Down, {});
    v.FormKeyDown(Qt::Key_Down, {});
    EXPECT_EQ(h->value(), 10);
    EXPECT_EQ(vert->value(), 20);
    v.FormKeyDown(Qt::Key_End, {});
    EXPECT_EQ(vert->value(), vert->maximum());
    v.FormKeyDown(Qt::Key_Home, {});
    EXPECT_EQ(vert->value(), 0);
    v.FormKeyDown(Qt::Key_Up, {});
    EXPECT_EQ(vert->value(), 0);

    // Turning replaces the shown picture itself, not just its painting, so width and height swap
    // in the bitmap and in the label.
    v.Rotate();
    EXPECT_EQ(PicBitmap().size(), QSize(2000, 3000));
    EXPECT_EQ(v.lbSize->text(), QStringLiteral("2000 x 3000 Pixel "));
}

TEST_F(ViewerTest, WheelScrollsFivePercentOfThePictureHeight)
{
    ShowPlainPicture(QSize(1000, 2050));
    Tf_Zoompic v(field);
    v.resize(800, 600);
    v.show();
    v.cbZoom->setCurrentText(QStringLiteral("100%"));
    v.ApplyZoom();
    // Lets pending layout work run first, because the scroll bar's visibility and range are read
    // next.
    QApplication::processEvents();
    QScrollBar *vert = v.scrollPic->verticalScrollBar();
    ASSERT_TRUE(vert->isVisible());
    QWidget *area = v.scrollPic->viewport();
    // Sends a wheel turn straight to the viewport; 120 is one notch, and negative values scroll
    // down.
    const auto wheel = [&](int Delta) {
        QWheelEvent e(QPointF(50, 50), area->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, Delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area, &e);
        return e.isAccepted();
    };
    // 5 x (2050 div 100) = 100 pixels a notch; half notches add up; never above the end or
    // below the top.
    EXPECT_EQ(ZoomWheelStep(2050), 100);
    EXPECT_TRUE(wheel(-120));
    EXPECT_EQ(vert->value(), 100);
    // The first half notch moves nothing but is remembered; the second completes 120 and scrolls
    // from 100 to 200.
    wheel(-60);
    EXPECT_EQ(vert->value(), 100);
    wheel(-60);
    EXPECT_EQ(vert->value(), 200);
    wheel(120);
    wheel(120);
    wheel(120);
    EXPECT_EQ(vert->value(), 0);
    // Forty notches ask for 4000 pixels, more than the picture is high, so the end is reached
    // whatever the viewport height.
    for (int i = 0; i < 40; ++i)
        wheel(-120);
    EXPECT_EQ(vert->value(), vert->maximum());
    // A picture less than 100 pixels high has no wheel step.
    EXPECT_EQ(ZoomWheelStep(99), 0);
}

// The result alone does not tell a loaded picture from a missing file, as both give 0; only a file
// that exists but is refused gives -1.
TEST_F(ViewerTest, DamagedAndOversizedPicturesDoNotLoad)
{
    QFile bad(tmp.filePath("kaputt.png"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // A valid PNG signature followed by junk, so the file looks like a picture until its content
    // is read.
    bad.write("\x89PNG\r\n\x1a\nnonsense");
    bad.close();
    QImage pic;
    EXPECT_EQ(LoadPictureFile(pic, bad.fileName()), -1);
    EXPECT_TRUE(pic.isNull());
    EXPECT_EQ(LoadPictureFile(pic, tmp.filePath("fehlt.png")), 0) << "a missing file is no error";
    // A picture whose header promises more pixels than the limit allows: a small PNG whose
    // size fields say 40000 x 40000.
    QImage small(2, 2, QImage::Format_ARGB32);
    small.fill(Qt::white);
    ASSERT_TRUE(small.save(tmp.filePath("riesig.png")));
    QFile huge(tmp.filePath("riesig.png"));
    ASSERT_TRUE(huge.open(QIODevice::ReadWrite));
    QByteArray bytes = huge.readAll();
    // The fixed offsets below hold only if the IHDR chunk comes first: type at 12, width at 16,
    // height at 20, checksum at 29.
    ASSERT_EQ(bytes.mid(12, 4), QByteArray("IHDR"));
    // Here field is a byte offset, not the fixture's link list. PNG stores numbers with the high
    // byte first, so 40000 becomes 00 00 9C 40.
    for (int field : {16, 20}) {
        const quint32 n = 40000;
        for (int i = 0; i < 4; ++i)
            bytes[field + i] = char((n >> (24 - 8 * i)) & 0xff);
    }
    // The checksum covers the 4 type bytes and 13 data bytes. Left stale, it could get the file
    // refused as damaged, and the pixel limit would go untested.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef *>(bytes.constData() + 12), 17);
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
    // Reading left the position at the end, so without going back the changed bytes would be
    // appended after the old ones.
    huge.seek(0);
    huge.write(bytes);
    huge.close();
    EXPECT_EQ(LoadPictureFile(pic, tmp.filePath("riesig.png")), -1);
    // The same QImage is used again to show that earlier refusals do not hinder a good load.
    EXPECT_EQ(LoadPictureFile(pic, tmp.filePath("a.png")), 0);
    EXPECT_EQ(pic.size(), QSize(40, 30));
}

} // namespace
