// The view box, the marked-only mode, the show-all command and the listing of a filter result.
#include "adr_session.h"
#include "test_namelist_support.h"

#include <QAbstractButton>

using namespace nltest;

namespace {

class ViewModesTest : public NameListWindowTest {
protected:
    void SetUp() override
    {
        NameListWindowTest::SetUp();
        Add(QStringLiteral("Meier"), QStringLiteral("Hans"), QStringLiteral("Köln"), QStringLiteral("Kunden"));
        Add(QStringLiteral("Maier"), QStringLiteral("Eva"), QStringLiteral("Bonn"), QStringLiteral("Privat+Kunden"));
        Add(QStringLiteral("Schulz"), QStringLiteral("Meike"), QStringLiteral("Köln"), QStringLiteral("(alt)"));
        Add(QStringLiteral("Bauer"), QStringLiteral("Anna"), QStringLiteral("Berlin"), QStringLiteral("Privat"));
        Add(QStringLiteral("Braun"), QStringLiteral("Udo"), QStringLiteral("Köln"))->Deleted = 2;
        ShowAll({QStringLiteral("Privat"), QStringLiteral("Kunden"), QStringLiteral("(alt)"), QStringLiteral("!x"),
                 QStringLiteral("*.* Alle"), QStringLiteral("Kunden")});
    }

    void Choose(const QString &view)
    {
        const int i = viewBox->findText(view);
        ASSERT_GE(i, 0) << view.toStdString();
        viewBox->setCurrentIndex(i);
        emit viewBox->activated(i);
    }

    bool SbAllEnabled() const { return window->Control(QStringLiteral("sbAll"))->isEnabled(); }
};

TEST_F(ViewModesTest, AllCategoriesStaysTheFirstEntry)
{
    const QStringList items = ViewBoxItems();
    ASSERT_EQ(items.size(), 5);
    // Names that sort ahead of "*.* Alle" do not push it from the first place.
    EXPECT_EQ(items.first(), AllCategoriesText);
    EXPECT_EQ(items.count(QStringLiteral("Kunden")), 1);
    EXPECT_EQ(items.mid(1), SortedViewBoxItems(items).mid(1));
    EXPECT_EQ(items.indexOf(QStringLiteral("Kunden")) + 1, items.indexOf(QStringLiteral("Privat")));
    // The file session sees the box through its hooks.
    EXPECT_EQ(SessionGetCategories(), items);
    EXPECT_EQ(SessionCategoryText(), AllCategoriesText);
    SessionSetCategories({QStringLiteral("Zoo"), QStringLiteral("(neu)"), AllCategoriesText}, 0);
    EXPECT_EQ(viewBox->itemText(0), AllCategoriesText);
    EXPECT_EQ(viewBox->currentText(), AllCategoriesText);
    EXPECT_EQ(viewBox->count(), 3);
}

TEST_F(ViewModesTest, ChoosingACategoryRebuildsTheList)
{
    EXPECT_EQ(Shown(), (QStringList{"Bauer", "Maier", "Meier", "Schulz"})); // deleted ones never
    EXPECT_FALSE(SbAllEnabled());
    search->setText(QStringLiteral("köln"));
    ASSERT_EQ(Shown(), (QStringList{"Meier", "Schulz"}));

    // A category lists all its addresses and empties the search box.
    Choose(QStringLiteral("Kunden"));
    EXPECT_EQ(Shown(), (QStringList{"Maier", "Meier"}));
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_TRUE(SbAllEnabled());
    EXPECT_TRUE(Session().CategoryFilter.isEmpty());
    // The search stays inside the category.
    search->setText(QStringLiteral("eva"));
    EXPECT_EQ(Shown(), QStringList{"Maier"});
    EXPECT_EQ(Session().SearchCategory, QStringLiteral("Kunden"));

    Choose(QStringLiteral("(alt)"));
    EXPECT_EQ(Shown(), QStringList{"Schulz"});
    Choose(QStringLiteral("!x"));
    EXPECT_EQ(Shown(), QStringList{});
    EXPECT_EQ(grid->model()->rowCount(), 0);
    Choose(AllCategoriesText);
    EXPECT_EQ(Shown().size(), 4);
    EXPECT_FALSE(SbAllEnabled());
}

TEST_F(ViewModesTest, MarkedOnlyModeAndShowAll)
{
    Session().AdrList.Items(0)->Markiert = true; // Meier
    Session().AdrList.Items(3)->Markiert = true; // Bauer
    Session().AdrList.Items(4)->Markiert = true; // deleted
    auto *swap = window->Control<QAbstractButton>(QStringLiteral("bnSwapSelect"));
    auto *shown = window->Control<QAbstractButton>(QStringLiteral("bnShowMarked"));
    QTest::mouseClick(swap, Qt::LeftButton);
    EXPECT_TRUE(swap->isChecked());
    EXPECT_TRUE(shown->isChecked());
    EXPECT_EQ(Shown(), (QStringList{"Bauer", "Meier"}));
    // Marked-only within a category, and the search finds marked addresses only.
    Choose(QStringLiteral("Kunden"));
    EXPECT_EQ(Shown(), QStringList{"Meier"});
    Choose(AllCategoriesText);
    search->setText(QStringLiteral("er"));
    EXPECT_EQ(Shown(), (QStringList{"Bauer", "Meier"}));

    // Switching off from the function bar: all addresses again, the search text is kept and
    // searched in all addresses.
    QTest::mouseClick(shown, Qt::LeftButton);
    EXPECT_FALSE(swap->isChecked());
    EXPECT_FALSE(shown->isChecked());
    EXPECT_EQ(search->text(), QStringLiteral("er"));
    EXPECT_EQ(Shown(), (QStringList{"Bauer", "Maier", "Meier"}));

    // The menu command toggles the mode too.
    window->Run(QStringLiteral("ZeigeMarkierteOderAlleClick"), nullptr);
    EXPECT_TRUE(swap->isChecked());
    EXPECT_TRUE(shown->isChecked());
    window->Run(QStringLiteral("lblKatClick"), nullptr);
    EXPECT_FALSE(swap->isChecked());
    EXPECT_EQ(viewBox->currentText(), AllCategoriesText);
}

TEST_F(ViewModesTest, FilterResultWithAndWithoutMarks)
{
    QWidget *panel = window->Control(QStringLiteral("pnAuswahlInfo"));
    Session().AdrList.Items(1)->InFilter = true; // Maier
    Session().AdrList.Items(2)->InFilter = true; // Schulz
    Session().AdrList.Items(4)->InFilter = true; // deleted
    Session().AdrList.Items(2)->Markiert = true;
    panel->setVisible(true);
    ShowSelectionInFilterView();
    EXPECT_EQ(Shown(), (QStringList{"Maier", "Schulz"}));
    // An empty search text with the filter panel lists the whole filter result; a text
    // searches inside it.
    search->setText(QStringLiteral("meike"));
    EXPECT_EQ(Shown(), QStringList{"Schulz"});
    search->setText(QStringLiteral(" "));
    EXPECT_EQ(Shown(), (QStringList{"Maier", "Schulz"}));

    auto *swap = window->Control<QAbstractButton>(QStringLiteral("bnSwapSelect"));
    QTest::mouseClick(swap, Qt::LeftButton);
    ShowSelectionInFilterView();
    EXPECT_EQ(Shown(), QStringList{"Schulz"});
    // Switching the mode off lists the whole result again.
    QTest::mouseClick(swap, Qt::LeftButton);
    EXPECT_EQ(Shown(), (QStringList{"Maier", "Schulz"}));
    // Choosing in the view box leaves the filter result.
    Choose(AllCategoriesText);
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(Shown().size(), 4);
}

} // namespace
