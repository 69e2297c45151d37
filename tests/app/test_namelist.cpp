// The name list and the search box of the main window.
#include "adr_session.h"
#include "main_view.h"
#include "options.h"
#include "test_namelist_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QHeaderView>
#include <QTableWidget>

using namespace nltest;

namespace {

// The records are added in the file order Meier 0, Maier 1, Schulz 2, Bauer 3, Braun 4, which
// differs from the display order by name. A test that mixes up the index in AdrList and the row in
// the grid therefore fails.
class NameListTest : public NameListWindowTest {
protected:
    void SetUp() override
    {
        NameListWindowTest::SetUp();
        Add(QStringLiteral("Meier"), QStringLiteral("Hans"), QStringLiteral("Köln"), QStringLiteral("Kunden"));
        Add(QStringLiteral("Maier"), QStringLiteral("Eva"), QStringLiteral("Bonn"), QStringLiteral("Privat"));
        Add(QStringLiteral("Schulz"), QStringLiteral("Meike"), QStringLiteral("Köln"), QStringLiteral("Kunden"));
        Add(QStringLiteral("Bauer"), QStringLiteral("Anna"), QStringLiteral("Berlin"), QStringLiteral("Privat"));
        Add(QStringLiteral("Braun"), QStringLiteral("Udo"), QStringLiteral("Köln"));
        // Until the view is applied the new records are only in AdrList; this call brings them
        // into the grid.
        ShowAll();
    }

    // Rows count from 1 here, as in GridRow, while the model counts from 0. The point is in
    // viewport coordinates, so clicks must go to grid->viewport().
    QPoint RowPoint(int row) const { return grid->visualRect(grid->model()->index(row - 1, 0)).center(); }
};

// The display order by name with no filter active.
const QStringList AllNames = {"Bauer", "Braun", "Maier", "Meier", "Schulz"};

// Follows one search from the first letter to the emptied box. The current address is tracked by
// record and not by row: Schulz is row 2 of the filtered list and row 5 of the full one.
TEST_F(NameListTest, TypingFiltersAndClearingRestoresTheCurrentAddress)
{
    ASSERT_EQ(Shown(), AllNames);
    search->setFocus();
    // One character over all fields leaves the list as it is.
    QTest::keyClicks(search, QStringLiteral("m"));
    EXPECT_EQ(Shown(), AllNames);
    QTest::keyClicks(search, QStringLiteral("e"));
    // Schulz is found through the first name Meike, since all fields are searched and letter case
    // does not count.
    EXPECT_EQ(Shown(), (QStringList{"Meier", "Schulz"}));
    EXPECT_TRUE(Session().SearchFound);
    EXPECT_EQ(Session().SearchTerm, QStringLiteral("me"));
    // Bauer was current and is filtered out, so the first hit takes over.
    EXPECT_EQ(CurrentName(), QStringLiteral("Meier"));
    EXPECT_EQ(GridRow(), 1);
    // Deleting back to one character keeps the result of two.
    QTest::keyClick(search, Qt::Key_Backspace);
    EXPECT_EQ(Shown(), (QStringList{"Meier", "Schulz"}));
    // The down key moves the current address from the search box.
    QTest::keyClick(search, Qt::Key_Down);
    EXPECT_EQ(CurrentName(), QStringLiteral("Schulz"));
    // Emptying the box shows the view again with the address that was current.
    QTest::keyClick(search, Qt::Key_Backspace);
    EXPECT_EQ(Shown(), AllNames);
    EXPECT_EQ(CurrentName(), QStringLiteral("Schulz"));
    EXPECT_EQ(GridRow(), 5);
    EXPECT_TRUE(Session().SearchTermLower.isEmpty());
}

TEST_F(NameListTest, TermsFieldsAndSearchesWithoutResult)
{
    // "+" terms may match in different fields.
    search->setText(QStringLiteral("köln+mei"));
    EXPECT_EQ(Shown(), (QStringList{"Meier", "Schulz"}));
    // All terms must be met by the same address: Udo belongs to Braun, who lacks "mei", so nothing
    // is left.
    search->setText(QStringLiteral("köln+mei+udo"));
    EXPECT_EQ(Shown(), QStringList{});
    // A search without result: header only, no current address, commands off, but the search
    // box keeps its text and stays usable.
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_FALSE(window->Action(QStringLiteral("MNU_Edit"))->isEnabled());
    // The detail pane has to be emptied too, or it would still show an address that is no longer
    // current.
    EXPECT_EQ(window->Control<QTableWidget>(QStringLiteral("sgAdress"))->rowCount(), 0);
    EXPECT_EQ(search->text(), QStringLiteral("köln+mei+udo"));
    EXPECT_TRUE(search->isEnabled());
    EXPECT_FALSE(Session().SearchFound);

    // One field: no splitting at "+", and only that field is searched.
    fields->setCurrentIndex(fields->findText(QStringLiteral("Ort")));
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is sent by hand.
    emit fields->activated(fields->currentIndex());
    search->setText(QStringLiteral("udo"));
    // Udo is a first name and the search is limited to Ort.
    EXPECT_EQ(Shown(), QStringList{});
    search->setText(QStringLiteral("b"));
    // Berlin matches for Bauer and Bonn for Maier.
    EXPECT_EQ(Shown(), (QStringList{"Bauer", "Maier"})); // one character searches a single field
    EXPECT_EQ(Session().SearchFieldName, QStringLiteral("Ort"));
    // "*" searches all fields again.
    search->setText(QStringLiteral("udo"));
    // The click must reset the field and also run the search again, because the text "udo" does
    // not change and would not trigger it.
    QTest::mouseClick(window->Control<QAbstractButton>(QStringLiteral("bnShowAllRecords")), Qt::LeftButton);
    EXPECT_EQ(fields->currentText(), AllFieldsText);
    EXPECT_EQ(Shown(), QStringList{"Braun"});
    EXPECT_TRUE(window->Action(QStringLiteral("MNU_Edit"))->isEnabled());

    // Whole words.
    auto *word = window->Control<QAbstractButton>(QStringLiteral("bnFindWord"));
    ASSERT_TRUE(word->isCheckable());
    search->setText(QStringLiteral("mei"));
    EXPECT_EQ(Shown(), (QStringList{"Meier", "Schulz"}));
    QTest::mouseClick(word, Qt::LeftButton);
    EXPECT_TRUE(Session().SearchWholeWord);
    // "mei" only begins Meier and Meike and is no whole word in any record. The switch alone has
    // to renew the search, as the text stays the same.
    EXPECT_EQ(Shown(), QStringList{});
}

// In display order the keywords are Bauer "x", Braun "Müller", Maier "kunde, mühle", Meier none,
// Schulz "mü". The key ":mü" therefore stops at rows 2, 3 and 5, and the arrow keys pass over the
// others.
TEST_F(NameListTest, KeywordSteppingAndKeysOfTheSearchBox)
{
    const char *keywords[] = {"", "kunde, mühle", "mü", "x", "Müller"}; // Meier, Maier, Schulz, Bauer, Braun
    // The loop runs in file order, so the keywords above are assigned by index in AdrList and not
    // by row.
    for (int i = 0; i < 5; ++i)
        Session().AdrList.Items(i)->Stichwort = QString::fromUtf8(keywords[i]);
    search->setFocus();
    search->setText(QStringLiteral(":mü"));
    // The keyword key does not filter the list.
    ASSERT_EQ(Shown(), AllNames);
    ASSERT_EQ(CurrentName(), QStringLiteral("Bauer"));
    QTest::keyClick(search, Qt::Key_Down);
    // "Müller" matches "mü", so letter case is ignored for the umlaut as well.
    EXPECT_EQ(CurrentName(), QStringLiteral("Braun"));
    QTest::keyClick(search, Qt::Key_Down);
    // The match is in the second keyword, after the comma.
    EXPECT_EQ(CurrentName(), QStringLiteral("Maier"));
    QTest::keyClick(search, Qt::Key_Down);
    // Meier has no keyword and is skipped.
    EXPECT_EQ(CurrentName(), QStringLiteral("Schulz")); // the last row
    EXPECT_EQ(GridRow(), 5);
    QTest::keyClick(search, Qt::Key_Up);
    EXPECT_EQ(CurrentName(), QStringLiteral("Maier"));
    QTest::keyClick(search, Qt::Key_Up);
    // The first key press leads from Maier to Braun. The second finds only Bauer with "x" above
    // and must leave the current address alone.
    QTest::keyClick(search, Qt::Key_Up); // nothing above matches
    EXPECT_EQ(CurrentName(), QStringLiteral("Braun"));

    // Enter runs the edit command, Esc empties the box.
    Watch(QStringLiteral("MNU_EditClick"));
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(runs[QStringLiteral("MNU_EditClick")], 1);
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(search->text().isEmpty());
    EXPECT_EQ(CurrentName(), QStringLiteral("Braun"));
}

TEST_F(NameListTest, HeaderClickSortsAndStoresTheSortFields)
{
    // The default columns make sure that there is an ORT column, whatever set-up was active
    // before.
    RestoreGridDefaults(DefaultGridSettings());
    auto *model = qobject_cast<TNameListModel *>(grid->model());
    int ort = -1;
    // The column is found by its field id, so the test does not depend on the column order.
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->ColumnField(c) == u"ORT")
            ort = c;
    ASSERT_GE(ort, 0);
    QHeaderView *header = grid->horizontalHeader();
    auto clickHeader = [&](int c) {
        // A column outside the visible part has no clickable header, so it is scrolled into view
        // first. The click lands 10 pixels inside the section, away from the border where a drag
        // would resize it.
        grid->scrollTo(model->index(0, c));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(c) + 10, header->height() / 2));
    };
    clickHeader(ort);
    EXPECT_EQ(Session().SortField1, QStringLiteral("ORT"));
    EXPECT_EQ(Session().SortKeyField1, QStringLiteral("ORT"));
    // The sort fields are stored under the name of the current address file, so each file keeps
    // its own.
    EXPECT_EQ(IniReadString(QStringLiteral("Suchfilter"), Session().CurrentFileName, QString()), QStringLiteral("ORT#Ort#PLZ"));
    EXPECT_TRUE(search->toolTip().startsWith(QStringLiteral("Suchen nach... ORT (Alt+U")));
    QStringList byOrt = Shown();
    // Berlin comes before Bonn. The order of the three Köln addresses is not fixed here, only the
    // first two names are compared.
    EXPECT_EQ(byOrt.mid(0, 2), (QStringList{"Bauer", "Maier"}));
    EXPECT_TRUE(Session().SortAscending);
    // The first sort field's header again: the order is reversed, nothing else changes.
    clickHeader(ort);
    EXPECT_FALSE(Session().SortAscending);
    // Descending order must be the exact mirror of the ascending list, including the addresses
    // with the same town.
    std::reverse(byOrt.begin(), byOrt.end());
    EXPECT_EQ(Shown(), byOrt);
    EXPECT_EQ(Session().SortField1, QStringLiteral("ORT"));
    EXPECT_EQ(model->headerData(ort, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("ORT"));
}

// A letter goes to the next name with that initial and wraps around at the end: B leads from Bauer
// to Braun and then back to Bauer. S also sets ListFocusReturn, and M clears it again.
TEST_F(NameListTest, TypeAheadMarksAndListKeys)
{
    grid->setFocus();
    ASSERT_EQ(CurrentName(), QStringLiteral("Bauer"));
    QTest::keyClick(grid, Qt::Key_B);
    EXPECT_EQ(CurrentName(), QStringLiteral("Braun"));
    QTest::keyClick(grid, Qt::Key_B);
    EXPECT_EQ(CurrentName(), QStringLiteral("Bauer"));
    QTest::keyClick(grid, Qt::Key_S);
    EXPECT_EQ(CurrentName(), QStringLiteral("Schulz"));
    EXPECT_TRUE(Session().ListFocusReturn);
    QTest::keyClick(grid, Qt::Key_M);
    EXPECT_EQ(CurrentName(), QStringLiteral("Maier"));
    EXPECT_FALSE(Session().ListFocusReturn);

    // Shift+click inverts the marks from the current row to the clicked one, both included.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, RowPoint(5));
    QStringList marked;
    for (const TAdresse *a : Session().AdrList)
        if (a->Markiert)
            marked << a->Name;
    // AdrList is walked in file order; sorting makes the comparison independent of it.
    marked.sort();
    EXPECT_EQ(marked, (QStringList{"Maier", "Meier", "Schulz"}));
    EXPECT_EQ(CurrentName(), QStringLiteral("Schulz"));
    // Ctrl+click inverts only the address clicked.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(1));
    EXPECT_EQ(CurrentName(), QStringLiteral("Bauer"));
    // Index 3 is Bauer, newly marked by the click. Index 2 is Schulz, whose mark from the step
    // before must survive.
    EXPECT_TRUE(Session().AdrList.Items(3)->Markiert);
    EXPECT_TRUE(Session().AdrList.Items(2)->Markiert);

    Watch(QStringLiteral("MNU_EditClick"));
    Watch(QStringLiteral("MNU_AdresseNeuClick"));
    Watch(QStringLiteral("MNU_AdresseLoeschenClick"));
    QTest::keyClick(grid, Qt::Key_Return);
    QTest::keyClick(grid, Qt::Key_Insert);
    QTest::keyClick(grid, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::keyClick(grid, Qt::Key_Delete);
    // Enter accounts for one run; the second comes from one of the two Insert key presses, and the
    // other one creates a new address.
    EXPECT_EQ(runs[QStringLiteral("MNU_EditClick")], 2);
    EXPECT_EQ(runs[QStringLiteral("MNU_AdresseNeuClick")], 1);
    EXPECT_EQ(runs[QStringLiteral("MNU_AdresseLoeschenClick")], 1);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, RowPoint(2));
    // Only a lower bound is checked: the double click must add at least one run to the two from
    // the keys.
    EXPECT_GE(runs[QStringLiteral("MNU_EditClick")], 3);
}

// ListFocusReturn works once: the first focus change made by the program is sent back to the list
// and uses the flag up, so the second one succeeds. A mouse click by the user clears the flag
// without sending the focus back.
TEST_F(NameListTest, AClickIntoTheSearchBoxAfterALetterInTheListTakesTyping)
{
    // "s" or "k" typed into the list: a focus the program moves into the search box goes back to
    // the list, once.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_S);
    ASSERT_TRUE(Session().ListFocusReturn);
    search->setFocus();
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_FALSE(Session().ListFocusReturn);
    search->setFocus();
    EXPECT_TRUE(search->hasFocus());

    // The user's own click into the box keeps the focus there, and the keys typed then go into it.
    grid->setFocus();
    // No name begins with K, yet the flag must still be set after the second letter.
    QTest::keyClicks(grid, QStringLiteral("sk"));
    ASSERT_TRUE(Session().ListFocusReturn);
    QTest::mouseClick(search, Qt::LeftButton);
    EXPECT_TRUE(search->hasFocus());
    EXPECT_FALSE(Session().ListFocusReturn);
    // The keys go to whichever widget has the focus. If it had jumped back to the list, the text
    // would be missing from the search box and the next check would fail.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("bonn"));
    EXPECT_EQ(search->text(), QStringLiteral("bonn"));
    EXPECT_EQ(Shown(), QStringList{"Maier"});

    // The same for a click into the view box after "k".
    search->clear();
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_K);
    ASSERT_TRUE(Session().ListFocusReturn);
    QTest::mouseClick(viewBox, Qt::LeftButton);
    // The click opens the drop-down list of the box; it is closed so that the focus can be checked
    // on the box itself.
    viewBox->hidePopup();
    EXPECT_FALSE(grid->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), viewBox);
    EXPECT_FALSE(Session().ListFocusReturn);
}

// Needs no window: the cell text follows from the field id, the record and the day passed in. With
// a fixed day, "HEUTE" and "GESTERN" do not depend on the clock.
TEST(NameListCells, TextsOfSpecialFields)
{
    const QDate today(2026, 12, 14);
    TAdresse a;
    a.CreateTime = QStringLiteral("20261214093015");
    a.LastTime = QStringLiteral("20261213170000");
    a.NextRemind = QStringLiteral("20250102030405");
    // Two documents parted by QChar(2), the first with a date after QChar(3). The cell shows only
    // the number of entries, 2.
    a.DocFiles = QStringLiteral("/a.odt") + QChar(3) + QStringLiteral("01.01.2026") + QChar(2) + QStringLiteral("/b.odt");
    // The separator at the end must not count as a second picture.
    a.PicturePath = QStringLiteral("/p.png") + QChar(2);
    a.Info = QString(300, QLatin1Char('x'));
    // The break replaces one x, so the text still has 300 characters. The cell shows the first
    // 255, which are "xxx", a space for the break and 251 more x, followed by the note about the
    // cut.
    a.Info.replace(3, 1, QChar(2));
    a.Link = QStringLiteral("Eva") + QChar(3) + QStringLiteral("7") + QChar(4) + QStringLiteral("Udo");
    a.Tabelle1 = QStringLiteral("a") + QChar(3) + QStringLiteral("b") + QChar(2) + QStringLiteral("c");
    a.Name = QStringLiteral("Meier");
    EXPECT_EQ(NameListCellText(QStringLiteral("CREATETIME"), &a, today), QStringLiteral("HEUTE 09:30"));
    EXPECT_EQ(NameListCellText(QStringLiteral("LASTTIME"), &a, today), QStringLiteral("GESTERN 17:00"));
    a.LastTime = QStringLiteral("20250102030405");
    EXPECT_EQ(NameListCellText(QStringLiteral("LASTTIME"), &a, today), QStringLiteral("02.01.2025 03:04"));
    EXPECT_EQ(NameListCellText(QStringLiteral("DOCFILES"), &a, today), QStringLiteral("2"));
    EXPECT_EQ(NameListCellText(QStringLiteral("PICTUREPATH"), &a, today), QStringLiteral("1"));
    const QString info = NameListCellText(QStringLiteral("INFO"), &a, today);
    EXPECT_EQ(info, QStringLiteral("xxx ") + QString(251, QLatin1Char('x')) + QStringLiteral("(... gekürzt)"));
    EXPECT_EQ(NameListCellText(QStringLiteral("LINK"), &a, today), QStringLiteral("Eva 7 Udo"));
    // Only the first row of the table is shown, its cells joined by a comma; "c" belongs to the
    // second row.
    EXPECT_EQ(NameListCellText(QStringLiteral("TABELLE1"), &a, today), QStringLiteral("a, b"));
    EXPECT_EQ(NameListCellText(QStringLiteral("NAME"), &a, today), QStringLiteral("Meier"));
}

} // namespace
