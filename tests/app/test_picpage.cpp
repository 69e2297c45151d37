// The pictures page of the detail notebook on small picture files.
#include "docpage.h"
#include "detailpanes.h"
#include "frm_linkfiles.h"
#include "frm_zoompic.h"
#include "linkfields.h"
#include "picpage.h"
#include "test_modal_support.h"
#include "test_namelist_support.h"

#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QToolButton>

using namespace nltest;

namespace {

class PicPageTest : public NameListWindowTest {
protected:
    void SetUp() override
    {
        NameListWindowTest::SetUp();
        ASSERT_TRUE(tmp.isValid());
        adr = Add(QStringLiteral("Meier"), QStringLiteral("Hans"), QStringLiteral("Köln"));
        ShowAll();
        Session().ViewList.ItemIndex = 0;
        ShowAdrDetails();
        window->Control<QTabBar>(QStringLiteral("TabSet1"))->setCurrentIndex(2);
        list = window->Control<QListWidget>(QStringLiteral("picList"));
        ASSERT_NE(list, nullptr);
        Session().AdrFileModified = false;
    }
    void TearDown() override
    {
        LinkFilesDialogHook() = nullptr;
        NameListWindowTest::TearDown();
    }

    QString Png(const QString &Name, int W, int H)
    {
        QImage img(W, H, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        const QString p = tmp.filePath(Name);
        EXPECT_TRUE(img.save(p, "PNG"));
        return p;
    }
    QString Text(const char *Name) const { return window->Control<QLabel>(QString::fromUtf8(Name))->text(); }
    bool Enabled(const char *Name) const { return window->Control<QWidget>(QString::fromUtf8(Name))->isEnabled(); }
    void Show(const QStringList &Paths)
    {
        adr->PicturePath = JoinLinkItems(Paths);
        ShowPictureTab();
    }

    QTemporaryDir tmp;
    TAdresse *adr = nullptr;
    QListWidget *list = nullptr;
};

TEST_F(PicPageTest, CountLabelButtonsAndAddingTheSameFileTwice)
{
    EXPECT_EQ(Text("lbPicCount"), QStringLiteral("( Bilder: 0 )"));
    for (const char *n : {"sbRemovePic", "sbEditPic", "bnZoom", "bnPrintPic"})
        EXPECT_FALSE(Enabled(n)) << n;

    const QString a = Png(QStringLiteral("a.png"), 40, 20);
    const QString b = Png(QStringLiteral("b.png"), 10, 10);
    LinkFilesDialogHook() = [&](const QString &, const QString &Filter, const QString &, QStringList &Files) {
        EXPECT_TRUE(Filter.startsWith(QStringLiteral("Bilder (*.jpg")));
        Files = {a, b, a};
        return true;
    };
    AddPictureLinks(nullptr);
    EXPECT_EQ(SplitLinkItems(adr->PicturePath), (QStringList{a, b, a}));
    EXPECT_EQ(Text("lbPicCount"), QStringLiteral("( Bilder: 3 )"));
    EXPECT_EQ(CurrentPicNr(), 1) << "the added file selects its first occurrence";
    EXPECT_EQ(PicBitmap().size(), QSize(40, 20));
    EXPECT_TRUE(Session().AdrFileModified);
    EXPECT_TRUE(Enabled("bnZoom"));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("b.png"));
}

TEST_F(PicPageTest, DamagedAndMissingPictures)
{
    const QString good = Png(QStringLiteral("gut.png"), 30, 30);
    const QString bad = tmp.filePath(QStringLiteral("kaputt.jpg"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("kein Bild");
    f.close();
    const QString missing = tmp.filePath(QStringLiteral("fehlt.png"));
    Show({good, bad, missing});
    EXPECT_EQ(PicBitmap().size(), QSize(30, 30));

    ScopedMsgResponder r;
    list->setCurrentRow(1);
    ShowPictureList();
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_EQ(r.Last().Msg, QStringLiteral("Datei ist ungültig!"));
    EXPECT_TRUE(PicBitmap().isNull());

    list->setCurrentRow(2);
    ShowPictureList();
    EXPECT_EQ(Text("Panel4"), QStringLiteral("Nicht gefunden: ") + missing);
    EXPECT_TRUE(PicBitmap().isNull());
    EXPECT_EQ(CurrentPicNr(), 3);

    // Deleting the missing picture removes its stored path, not a name made of the label text.
    r.Clear();
    r.Queue(mrYes);
    window->Run(QStringLiteral("mnu_DeleteFileClick"), window->Action(QStringLiteral("mnu_DeleteFile")));
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_TRUE(r.Last().Msg.contains(missing));
    EXPECT_FALSE(r.Last().Msg.contains(QStringLiteral("Nicht gefunden")));
    EXPECT_EQ(SplitLinkItems(adr->PicturePath), (QStringList{good, bad}));
    EXPECT_TRUE(QFile::exists(good) && QFile::exists(bad));
}

TEST_F(PicPageTest, OrderDialogWritesTheNewOrderAndCancelStillMarksTheFile)
{
    const QString a = Png(QStringLiteral("a.png"), 5, 5), b = Png(QStringLiteral("b.png"), 5, 5), c = Png(QStringLiteral("c.png"), 5, 5);
    Show({a, b, c});
    adr->LastTime = QStringLiteral("20200101000000");
    modaltest::whenShown<Tf_Order>([](Tf_Order *d) {
        EXPECT_EQ(d->lbOrder->currentRow(), 0);
        QTest::mouseClick(d->sbUp, Qt::LeftButton); // the first cannot go up
        QTest::mouseClick(d->sbDown, Qt::LeftButton);
        QTest::mouseClick(d->sbDown, Qt::LeftButton);
        QTest::mouseClick(d->sbDown, Qt::LeftButton); // the last cannot go down
        d->accept();
    });
    window->Run(QStringLiteral("mnu_ReihenfolgeClick"), nullptr);
    EXPECT_EQ(adr->PicturePath, b + LinkItemSep + c + LinkItemSep + a + LinkItemSep);
    EXPECT_EQ(adr->LastTime, QStringLiteral("20200101000000"));
    EXPECT_TRUE(Session().AdrFileModified);

    Session().AdrFileModified = false;
    modaltest::whenShown<Tf_Order>([](Tf_Order *d) { d->reject(); });
    window->Run(QStringLiteral("mnu_ReihenfolgeClick"), nullptr);
    EXPECT_EQ(SplitLinkItems(adr->PicturePath), (QStringList{b, c, a}));
    EXPECT_TRUE(Session().AdrFileModified);
}

TEST_F(PicPageTest, ViewerOpensOnTheShownPictureAndTheMainWindowRoutesArrows)
{
    const QString big = Png(QStringLiteral("gross.png"), 1600, 1200);
    Show({big});
    bool routed = false, keptForZoom = false;
    int scrolled = -1;
    modaltest::whenShown<Tf_Zoompic>([&](Tf_Zoompic *v) {
        EXPECT_EQ(v->pnPicStatus->text(), big);
        EXPECT_EQ(v->cbPicList->currentIndex(), 0);
        v->cbZoom->setCurrentText(QStringLiteral("200%"));
        v->ApplyZoom();
        v->scrollPic->setFocus();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        routed = MainHooks().HandleAppMessage && MainHooks().HandleAppMessage(v->scrollPic, &down);
        scrolled = v->scrollPic->verticalScrollBar()->value();
        v->cbZoom->setFocus();
        keptForZoom = !RouteZoomArrowKeys(v->cbZoom, &down);
        v->Rotate();
        v->close();
    });
    window->Run(QStringLiteral("bnzoomClick"), nullptr);
    EXPECT_TRUE(routed);
    EXPECT_EQ(scrolled, 10);
    EXPECT_TRUE(keptForZoom) << "the zoom box keeps its arrows";
    EXPECT_EQ(PicBitmap().size(), QSize(1200, 1600)) << "the page shows the turned picture";
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    EXPECT_FALSE(RouteZoomArrowKeys(window.get(), &down)) << "no viewer, nothing routed";
}

} // namespace
