// Window manager records, the extra per-form scale, monitors from injected screen
// rectangles and the item heights for a form's scale factor.
#include <gtest/gtest.h>

#include "tw_winman.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

namespace {
// WinMan is one global that all tests here share, so the fixture empties its record list before
// and after each test and puts the scale and the screens back. Without that, a record left under a
// form name would be handed to a later form with the same name.
struct WinManFixture : ::testing::Test {
    // Read while the fixture is constructed, which GoogleTest does anew for each test before
    // SetUp, so it holds the value from before the test body changes it.
    int savedScale = WinMan.MonitorScale1;
    void SetUp() override { WinMan.winlist.clear(); }
    void TearDown() override
    {
        WinMan.winlist.clear();
        WinMan.MonitorScale1 = savedScale;
        SetScreenRectsProvider({});
    }
};

// A form of 500 x 300 with a label that has its own font and one that follows the form.
struct DesignForm {
    // The form owns both labels as their Qt parent, so the raw pointers are never deleted here and
    // are valid only as long as the struct lives.
    QWidget form;
    QLabel *own;
    QLabel *plain;
    explicit DesignForm(const QString &name)
    {
        // Records are found by object name, so the name has to be set before the form is passed to
        // WinMan.
        form.setObjectName(name);
        form.resize(500, 300);
        QFont f = form.font();
        f.setPixelSize(20);
        form.setFont(f);
        own = new QLabel(QStringLiteral("eigen"), &form);
        QFont of = own->font();
        of.setPixelSize(10);
        own->setFont(of);
        own->setGeometry(10, 20, 100, 30);
        // This label gets no font of its own and takes the form's 20 pixels by inheritance, which
        // is what lets the test see whether inherited fonts are scaled twice.
        plain = new QLabel(QStringLiteral("normal"), &form);
        plain->setGeometry(50, 100, 200, 40);
    }
};
} // namespace

TEST_F(WinManFixture, InitRescaleEnlargesFormAndControlsOnce)
{
    WinMan.MonitorScale1 = 0;
    DesignForm a(QStringLiteral("frm_A"));
    WinMan.InitRescale(&a.form);
    EXPECT_EQ(a.form.size(), QSize(500, 300));
    WinMan.RemoveFrm(&a.form);

    WinMan.MonitorScale1 = 20;
    DesignForm b(QStringLiteral("frm_B"));
    WinMan.InitRescale(&b.form);
    // 20 percent extra means a factor of 1.2: 500 x 300 becomes 600 x 360, and the label at 10, 20
    // with 100 x 30 becomes 12, 24 with 120 x 36.
    EXPECT_EQ(b.form.size(), QSize(600, 360));
    EXPECT_EQ(b.own->geometry(), QRect(12, 24, 120, 36));
    EXPECT_EQ(b.plain->geometry(), QRect(60, 120, 240, 48));
    EXPECT_EQ(b.form.font().pixelSize(), 24);
    EXPECT_EQ(b.own->font().pixelSize(), 12);
    // 20 * 1.2 = 24, reached through the form's font. Scaling the label again on top would give
    // about 29.
    EXPECT_EQ(b.plain->font().pixelSize(), 24);
    TWindata *w = WinMan.Find(QStringLiteral("frm_B"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->scaleval, 20);
    // The record keeps the size from before the enlargement, next to the percentage that was
    // applied.
    EXPECT_EQ(w->OrgWidth, 500);
    EXPECT_EQ(w->Orgheight, 300);
}

TEST_F(WinManFixture, RescaleTwiceReducesByTheSamePercentageFirst)
{
    WinMan.MonitorScale1 = 10;
    DesignForm f(QStringLiteral("frm_Options"));
    // A new record starts with scaleval 0, so the first RescaleWin has nothing to take back and
    // only enlarges: 500 * 1.1 = 550.
    TWindata *w = WinMan.GetWindata(&f.form);
    WinMan.RescaleWin(&f.form, w);
    EXPECT_EQ(f.form.width(), 550);
    WinMan.RescaleWin(&f.form, w); // 550 * 0.9 = 495, * 1.1 = 544.5
    // 544.5 is rounded up. The width does not return to 550, because taking off 10 percent is not
    // the exact inverse of adding 10 percent.
    EXPECT_EQ(f.form.width(), 545);
    EXPECT_EQ(w->scaleval, 10);
    WinMan.RescaleWin(&f.form, nullptr);
    EXPECT_EQ(f.form.width(), 545);

    // A broken percentage from the settings file must not collapse the form.
    WinMan.MonitorScale1 = -100;
    // Minus 100 percent would be a factor of 0. The test asks only for a positive width, not for a
    // particular one.
    WinMan.RescaleWin(&f.form, w);
    EXPECT_GT(f.form.width(), 0);
}

TEST_F(WinManFixture, RecordsAreKeyedByFormNameAndRemoved)
{
    QWidget f;
    f.setObjectName(QStringLiteral("frm_X"));
    f.resize(300, 200);
    WinMan.RemoveFrm(&f); // nothing there: nothing happens
    EXPECT_TRUE(WinMan.winlist.empty());

    TWindata *w = WinMan.GetWindata(&f);
    // A mark on the record: after RemoveFrm the new record must show 0 here, which proves that the
    // old one was not reused.
    w->scaleval = 30;
    EXPECT_EQ(WinMan.GetWindata(&f), w);
    QWidget twin; // same name: shares the record
    twin.setObjectName(QStringLiteral("frm_X"));
    EXPECT_EQ(WinMan.GetWindata(&twin), w);
    EXPECT_EQ(WinMan.winlist.size(), 1u);

    WinMan.RemoveFrm(&f);
    EXPECT_TRUE(WinMan.winlist.empty());
    TWindata *fresh = WinMan.GetWindata(&f);
    EXPECT_EQ(fresh->scaleval, 0);
    EXPECT_EQ(fresh->OrgWidth, 300);
    EXPECT_EQ(fresh->lastleft, 0);

    f.move(70, 80);
    f.resize(310, 210);
    // InitializeInfo updates the existing record in place, so the pointer fetched earlier sees the
    // new position and size.
    WinMan.InitializeInfo(&f);
    EXPECT_EQ(fresh->lastleft, f.x());
    EXPECT_EQ(fresh->lastTop, f.y());
    EXPECT_EQ(fresh->OrgWidth, 310);
}

TEST_F(WinManFixture, MonitorOfFormFromInjectedScreens)
{
    SetScreenRectsProvider([] { return QList<QRect>{QRect(0, 0, 1280, 1024), QRect(1280, 0, 1920, 1080)}; });
    QWidget f;
    f.setObjectName(QStringLiteral("frm_Mon"));
    // The geometry is set before the first GetWindata because the record takes its monitor when it
    // is created. Left edge 1400 lies beyond 1280, where the second screen starts, so the index is
    // 1.
    f.setGeometry(1400, 100, 400, 300);
    EXPECT_EQ(WinMan.GetWindata(&f)->LastActiveMon, 1);
    f.setGeometry(100, 100, 400, 300);
    WinMan.InitializeInfo(&f);
    EXPECT_EQ(WinMan.Find(QStringLiteral("frm_Mon"))->LastActiveMon, 0);
}

TEST(WinManMonitors, MonitorOfRect)
{
    // The screens are passed as an argument, so this test needs neither the fixture nor a
    // provider. In the third case, the 300 pixels from x = 900 put 100 on the first screen and 200
    // on the second, so index 1 wins.
    const QList<QRect> screens{QRect(0, 0, 1000, 800), QRect(1000, 0, 1000, 800), QRect(0, 800, 1000, 800)};
    struct Case {
        QRect r;
        int mon;
    };
    const Case cases[] = {
        {QRect(10, 10, 100, 100), 0},
        {QRect(1500, 100, 100, 100), 1},
        {QRect(900, 10, 300, 100), 1},   // more of it on the second
        {QRect(100, 700, 100, 300), 2},  // more of it below
        {QRect(5000, 100, 50, 50), 1},   // off every screen: the nearest
        {QRect(-900, 1500, 50, 50), 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MonitorOfRect(c.r, screens), c.mon) << c.r.x() << "," << c.r.y();
    // An empty screen list gives 0, not a negative value, so a result of 0 does not prove that
    // there is a screen.
    EXPECT_EQ(MonitorOfRect(QRect(1, 1, 5, 5), {}), 0);
}

TEST(WinManDpi, ItemHeightsForScaleFactor)
{
    QWidget form;
    auto *list = new QListWidget(&form);
    // The dynamic properties decide how a list or combo box is treated. The plain list has none
    // and must keep reporting height 0.
    list->setProperty("ListStyle", QStringLiteral("OwnerDrawFixed"));
    list->addItem(QStringLiteral("eins"));
    auto *plainList = new QListWidget(&form);
    auto *check = new QListWidget(&form);
    check->setProperty("ListStyle", QStringLiteral("OwnerDrawFixed"));
    check->setProperty("CheckList", true);
    auto *colors = new QComboBox(&form);
    colors->setProperty("ColorBox", true);
    auto *tabs = new QTabWidget(&form);
    SetTabHeight(tabs, 25);
    auto *tabsNoHeight = new QTabWidget(&form);
    auto *edit = new QLineEdit(&form);
    auto *spin = new QSpinBox(&form);
    auto *grid = new QTableWidget(3, 2, &form);
    // Both heights are taken before scaling because the first call must leave them alone: grids
    // change only when the flag is true, and the line edit inside a spin box is skipped although
    // it is a QLineEdit below the form.
    const int gridRow = grid->verticalHeader()->defaultSectionSize();
    const int spinEdit = spin->findChild<QLineEdit *>()->height();

    // At 1.5 the owner-drawn lists go from 20 to 30 and the line edit from 18 to 27.
    ScaleControlsForDPI(&form, false, 1.5);
    EXPECT_EQ(ItemHeightOf(list), 30);
    EXPECT_EQ(ItemHeightOf(plainList), 0);
    EXPECT_EQ(ItemHeightOf(check), 30);
    EXPECT_EQ(ItemHeightOf(colors), 30);
    EXPECT_EQ(TabHeightOf(tabs), 38); // 37.5 goes to the even neighbour
    EXPECT_EQ(TabHeightOf(tabsNoHeight), 0);
    EXPECT_EQ(edit->height(), 27);
    EXPECT_EQ(spin->findChild<QLineEdit *>()->height(), spinEdit);
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), gridRow);
    // The height reaches the items.
    form.show();
    EXPECT_EQ(list->visualItemRect(list->item(0)).height(), 30);

    ScaleControlsForDPI(&form, true, 1.5);
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), 33);

    // At exactly 1.0 an owner-drawn list keeps its height, a check list is set to 20.
    SetItemHeight(list, 44);
    ScaleControlsForDPI(&form, false, 1.0);
    EXPECT_EQ(ItemHeightOf(list), 44);
    EXPECT_EQ(ItemHeightOf(check), 20);
    // Back to 18 from 27: the height is worked out from a fixed base. Multiplying the current
    // height by 1.0 would have left 27.
    EXPECT_EQ(edit->height(), 18);
}
