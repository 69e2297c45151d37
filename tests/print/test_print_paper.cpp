// Paper set-up, page metrics and the last printed page of a job.
#include "print_job.h"
#include "qlm_error.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
constexpr double Pt = 72.0 / 25.4;
}

TEST(PrintPaper, SetNativePaperAndMetrics)
{
    struct Case {
        const char *name;
        int w, h;          // tenths of a mm for "USER"
        int orientation;   // before the call
        int mmW, mmH;      // metrics after the call
        const char *error; // expected error, or nullptr
    } cases[] = {
        {"DIN A4", 0, 0, 0, 210, 297, nullptr},
        {"DIN A5", 0, 0, 1, 210, 148, nullptr}, // landscape kept: the metrics report the turned paper
        {"USER", 2200, 1100, 0, 110, 220, nullptr}, // given wide, set upright
        {"USER", 0, 1100, 0, 0, 0, "Das benutzerdefinierte Papierformat ist ungueltig."},
        {"Letter", 0, 0, 0, 0, 0, "Unbekanntes Papierformat: Letter"},
        {"USER", 20001, 1000, 0, 0, 0, "Das Papierformat ist fuer die Bitmap-Vorschau zu gross."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TPrintSettings info;
        info.SetOrientation(c.orientation);
        QString paper = QStringLiteral("vorher");
        int uw = -1, uh = -1;
        QImage bitmap;
        try {
            SetNativePaper(info, QString::fromLatin1(c.name), c.w, c.h, paper, uw, uh);
            const TPageMetrics m = UpdatePageMetrics(info, bitmap);
            ASSERT_EQ(c.error, nullptr);
            EXPECT_EQ(paper, QString::fromLatin1(c.name));
            EXPECT_EQ(info.Orientation, c.orientation);
            EXPECT_EQ(m.PageWidthMM, c.mmW);
            EXPECT_EQ(m.PageHeightMM, c.mmH);
            EXPECT_EQ(bitmap.size(), QSize(c.mmW * 10, c.mmH * 10));
            EXPECT_EQ(bitmap.pixel(5, 5), qRgb(255, 255, 255));
            EXPECT_EQ(m.MarginHint, QStringLiteral("Nicht bedruckbar: links 0.0 mm, rechts 0.0 mm, oben 0.0 mm, unten 0.0 mm."));
        } catch (const Exception &e) {
            ASSERT_NE(c.error, nullptr) << e.Message().toStdString();
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.error));
            EXPECT_TRUE(bitmap.isNull()); // no bitmap is made for a paper that fails
        }
    }
    TPrintSettings a4;
    QString paper;
    int uw = 0, uh = 0;
    SetNativePaper(a4, QStringLiteral("DIN A4"), 0, 0, paper, uw, uh);
    EXPECT_NEAR(a4.PaperWidth, 595.2756, 1e-4);
    EXPECT_NEAR(a4.PaperHeight, 841.8898, 1e-4);
    SetNativePaper(a4, QStringLiteral("USER"), 2200, 1100, paper, uw, uh);
    EXPECT_EQ(uw, 2200);
    EXPECT_EQ(uh, 1100);
    EXPECT_NEAR(a4.PaperWidth, 110 * Pt, 1e-6);

    // A paper of 2000.1 mm needs more than 20000 pixels on a side.
    TPrintSettings big;
    big.SetPaperSize(2000.1 * Pt, 100 * Pt);
    QImage bitmap;
    EXPECT_THROW(UpdatePageMetrics(big, bitmap), Exception);
    big.SetPaperSize(0, 100);
    EXPECT_THROW(UpdatePageMetrics(big, bitmap), Exception);
}

TEST(PrintPaper, ImageableAreaGivesTheMarginHint)
{
    TPrintSettings info;
    info.ImageableX = 10 * Pt;
    info.ImageableY = 5 * Pt;
    info.ImageableWidth = info.PaperWidth - 20 * Pt;
    info.ImageableHeight = info.PaperHeight - 12 * Pt;
    QImage bitmap;
    const TPageMetrics m = UpdatePageMetrics(info, bitmap);
    EXPECT_EQ(m.MarginHint, QStringLiteral("Nicht bedruckbar: links 10.0 mm, rechts 10.0 mm, oben 7.0 mm, unten 5.0 mm."));
    EXPECT_NEAR(m.UnprintableLeftMM, 10.0, 1e-9);
    EXPECT_NEAR(m.UnprintableTopMM, 7.0, 1e-9);
}

TEST(PrintPaper, LastPrintedPage)
{
    struct Case {
        bool all;
        int last, count, expected;
    } cases[] = {{true, 3, 5, 5}, {false, 3, 5, 3}, {false, 9, 5, 5}, {false, 0, 5, 1}};
    for (const Case &c : cases) {
        TPrintSettings s;
        s.AllPages = c.all;
        s.LastPage = c.last;
        EXPECT_EQ(GetLastPrintedPage(&s, c.count), c.expected);
    }
    EXPECT_EQ(GetLastPrintedPage(nullptr, 7), 7);
}
