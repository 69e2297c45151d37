// The table frame: table text round trips, row operations and the change mark.
#include "frame_table.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTableWidget>

namespace {

// Edits a cell the way the grid's editor does.
void edtestSetCell(QTableWidget *G, int R, int C, const QString &T)
{
    G->model()->setData(G->model()->index(R, C), T);
}

const QChar R(0x0002); // rows; also the header's titles
const QChar C(0x0003); // cells

QString tbl(std::initializer_list<std::initializer_list<const char *>> rows)
{
    QStringList out;
    for (const auto &row : rows) {
        QStringList cells;
        for (const char *c : row)
            cells << QString::fromUtf8(c);
        out << cells.join(C);
    }
    return out.join(R);
}

const QString Header3 = QStringLiteral("Datum") + R + QStringLiteral("Betrag") + R + QStringLiteral("Notiz");

struct RoundTrip {
    const char *name;
    QString stored;
    QString written;
};

class FrameTableRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(FrameTableRoundTrip, WritesBackWhatTheColumnsHold)
{
    TF_SimpleTable t;
    t.FillTableList(Header3, GetParam().stored);
    EXPECT_EQ(t.GetTableListData(), GetParam().written);
    EXPECT_FALSE(t.isChanged);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameTableRoundTrip,
    ::testing::Values(RoundTrip{"TwoRowsSecondEmpty", tbl({{"A", "B", "C"}, {"", "", ""}}), tbl({{"A", "B", "C"}, {"", "", ""}})},
                      RoundTrip{"ExtraCellsDropped", tbl({{"A", "B", "C", "D", "E"}}), tbl({{"A", "B", "C"}})},
                      RoundTrip{"MissingCellsAdded", tbl({{"A"}, {"x", "y"}}), tbl({{"A", "", ""}, {"x", "y", ""}})},
                      RoundTrip{"NoData", QString(), QString(C) + C},
                      RoundTrip{"OnlyBlanksIsNoData", QStringLiteral("  "), QString(C) + C}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FrameTable, TableWithoutDataHidesTheGridAndReadsBackAsEmptyCells)
{
    TF_SimpleTable t;
    t.FillTableList(Header3, QString());
    EXPECT_TRUE(t.TableGrid->isHidden());
    const QString empty = t.GetTableListData();
    // Filled again, the empty row still counts as no data.
    t.FillTableList(Header3, empty);
    EXPECT_TRUE(t.TableGrid->isHidden());
    EXPECT_EQ(t.sgHeader->columnCount(), 3);
    EXPECT_EQ(t.sgHeader->item(0, 1)->text(), QStringLiteral("Betrag"));
}

TEST(FrameTable, ControlCharactersInCellsAreWrittenAsBlanks)
{
    TF_SimpleTable t;
    t.FillTableList(Header3, tbl({{"a", "b", "c"}}));
    edtestSetCell(t.TableGrid, 0, 1, QStringLiteral("zwei\nZeilen\tTab"));
    EXPECT_TRUE(t.isChanged);
    EXPECT_EQ(t.GetTableListData(), tbl({{"a", "zwei Zeilen Tab", "c"}}));
}

TEST(FrameTable, TextTypedIntoAnOpenCellEditorIsReadBackAndMarksTheChange)
{
    TF_SimpleTable t;
    t.FillTableList(Header3, tbl({{"a", "b", "c"}}));
    t.show();
    t.TableGrid->setCurrentCell(0, 1);
    t.TableGrid->editItem(t.TableGrid->item(0, 1));
    auto *editor = t.TableGrid->findChild<QLineEdit *>();
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("neu"));
    // The editor is still open, as when the address is accepted by a button or Ctrl+S.
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(t.isChanged);
    EXPECT_EQ(t.GetTableListData(), tbl({{"a", "neu", "c"}}));
}

TEST(FrameTable, AddingToAHiddenGridShowsItWithoutMarkingAChange)
{
    TF_SimpleTable t;
    t.FillTableList(Header3, QString());
    t.bnAddClick();
    EXPECT_FALSE(t.TableGrid->isHidden());
    EXPECT_EQ(t.TableGrid->rowCount(), 1);
    EXPECT_FALSE(t.isChanged);
    // Deleting the only row empties it and hides the grid again.
    edtestSetCell(t.TableGrid, 0, 0, QStringLiteral("x"));
    t.isChanged = false;
    t.TableGrid->setCurrentCell(0, 0);
    t.bnDeleteClick();
    EXPECT_TRUE(t.TableGrid->isHidden());
    EXPECT_TRUE(t.isChanged);
    EXPECT_EQ(t.GetTableListData(), QString(C) + C);
}

TEST(FrameTable, RowOperations)
{
    TF_SimpleTable t;
    t.FillTableList(Header3, tbl({{"1"}, {"2"}, {"3"}}));
    auto col0 = [&] {
        QStringList r;
        for (int i = 0; i < t.TableGrid->rowCount(); ++i)
            r << (t.TableGrid->item(i, 0) ? t.TableGrid->item(i, 0)->text() : QString());
        return r.join(QLatin1Char(','));
    };

    // Added at the front (the default): the new empty row 0 becomes current.
    t.TableGrid->setCurrentCell(2, 0);
    t.bnAddClick();
    EXPECT_EQ(col0(), QStringLiteral(",1,2,3"));
    EXPECT_EQ(t.TableGrid->currentRow(), 0);
    EXPECT_TRUE(t.isChanged);

    // Added at the end when unchecked.
    t.cbAddAtBegin->setChecked(false);
    t.bnAddClick();
    EXPECT_EQ(col0(), QStringLiteral(",1,2,3,"));
    EXPECT_EQ(t.TableGrid->currentRow(), 4);

    // Insert before the current row.
    t.TableGrid->setCurrentCell(2, 0);
    t.bnInsertClick();
    EXPECT_EQ(col0(), QStringLiteral(",1,,2,3,"));
    EXPECT_EQ(t.TableGrid->currentRow(), 2);

    // Up and down swap with the neighbour, which becomes current; nothing at the ends.
    t.TableGrid->setCurrentCell(3, 0);
    t.bnUpClick();
    EXPECT_EQ(col0(), QStringLiteral(",1,2,,3,"));
    EXPECT_EQ(t.TableGrid->currentRow(), 2);
    t.bnDownClick();
    EXPECT_EQ(col0(), QStringLiteral(",1,,2,3,"));
    t.TableGrid->setCurrentCell(0, 0);
    t.bnUpClick();
    EXPECT_EQ(col0(), QStringLiteral(",1,,2,3,"));

    // Delete removes the current row.
    t.TableGrid->setCurrentCell(1, 0);
    t.bnDeleteClick();
    EXPECT_EQ(col0(), QStringLiteral(",,2,3,"));
    t.pnToolbarMouseEnter();
    EXPECT_EQ(t.pnToolbar->toolTip(), QStringLiteral("5 Zeilen"));
}

TEST(FrameTable, ClearColumsLeavesOneEmptyRow)
{
    TF_SimpleTable t;
    t.FillTableList(Header3, tbl({{"a", "b", "c"}, {"d", "e", "f"}}));
    t.ClearColums();
    EXPECT_EQ(t.TableGrid->rowCount(), 1);
    EXPECT_EQ(t.GetTableListData(), QString(C) + C);
}

} // namespace
