// Merging two marked addresses: which address is the duplicate, what the window shows and takes
// over, and what OK writes into the address kept.
#include "frame_table.h"
#include "frm_dublettened.h"
#include "merge.h"
#include "session_hooks.h"
#include "test_modal_support.h"
#include "tw_msgdlg.h"
#include "../data/test_adr_support.h"

#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

using namespace adrtest;

namespace {

// Separates the entries of a stored multi-value field: pictures, lines of the info text, rows of a
// table. Inside a table row the cells are parted by 0x0003.
const QChar Br(0x0002);

// Tests share the global Session(): add fills its AdrList and ViewList, and the functions under
// test read them from there. The records are addressed by their index in AdrList, hence indexOf.
class MergeTest : public DataTest {
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        // A fixed clock makes the stamp of the merge command predictable: 14.12.2026 17:00 must
        // come out as 20261214170000.
        SessionHooks().Now = [] { return QDateTime(QDate(2026, 12, 14), QTime(17, 0)); };
    }
    void TearDown() override
    {
        // The hooks go back to their defaults so that the fixed clock does not reach later tests.
        SessionHooks() = TSessionHooks{};
        DataTest::TearDown();
    }
    // Adds a record; Shown puts it into the shown list.
    TAdresse *add(const QString &Name, bool Marked, bool Shown = true, int Deleted = 0)
    {
        TAdresse *a = NewAdr(Session().AdrList.Count() + 1, Name, QStringLiteral("Eva"), QStringLiteral("Bonn"));
        a->Markiert = Marked;
        a->Deleted = Deleted;
        // Both times start out equal and old, so any later stamp shows up as a difference.
        a->CreateTime = a->LastTime = QStringLiteral("20200101120000");
        const int i = Session().AdrList.Add(a);
        // The view entry carries the index in AdrList along with the name; a record left out here
        // is in the file but not in the view.
        if (Shown)
            Session().ViewList.AddObject(Name, i);
        return a;
    }
    int indexOf(const TAdresse *A) { return Session().AdrList.IndexOf(A); }
};

// With C kept, A drops out as not shown, B as deleted and D as unmarked, which leaves E. Each
// rejected record fails just one condition, so a lost check changes the result.
TEST_F(MergeTest, TheDuplicateIsTheFirstMarkedLiveShownAddressOtherThanTheKeptOne)
{
    TAdresse *hidden = add(QStringLiteral("A"), true, false);
    TAdresse *deleted = add(QStringLiteral("B"), true, true, 2);
    TAdresse *kept = add(QStringLiteral("C"), true);
    TAdresse *unmarked = add(QStringLiteral("D"), false);
    TAdresse *dup = add(QStringLiteral("E"), true);
    Q_UNUSED(hidden);
    Q_UNUSED(deleted);
    Q_UNUSED(unmarked);
    EXPECT_EQ(FindMergeDuplicate(Session().AdrList, Session().ViewList, indexOf(kept)), indexOf(dup));
    // The kept one is never its own duplicate; the other one kept finds the first in file order.
    EXPECT_EQ(FindMergeDuplicate(Session().AdrList, Session().ViewList, indexOf(dup)), indexOf(kept));
    // Now the only marked, live and shown address is the kept one itself, so the search ends with
    // -1.
    dup->Markiert = false;
    EXPECT_EQ(FindMergeDuplicate(Session().AdrList, Session().ViewList, indexOf(kept)), -1);
}

TEST_F(MergeTest, TheWindowKeepsTheStoredOrderAndWritesBackWhatWasTakenOver)
{
    TAdresse k;
    k.Name = QStringLiteral("Meier");
    k.Ort = QStringLiteral("Bonn");
    // Both records hold b.png, so the merged list has to be a, b, c and not a, b, b, c.
    k.PicturePath = QStringLiteral("/p/a.png") + Br + QStringLiteral("/p/b.png");
    k.Info = QStringLiteral("eins") + Br + QStringLiteral("zwei") + Br + QStringLiteral("drei");
    k.CreateTime = k.LastTime = QStringLiteral("20200101120000");
    TAdresse d;
    d.Name = QStringLiteral("meier");
    d.Ort = QStringLiteral("Bonn");
    d.Telefon1 = QStringLiteral("0228 1");
    d.PicturePath = QStringLiteral("/p/b.png") + Br + QStringLiteral("/p/c.png");
    d.Info = QStringLiteral("Notiz vom Markt");
    d.CreateTime = QStringLiteral("20190505080000");
    d.LastTime = QStringLiteral("20210303090000");
    d.Tabelle1 = QStringLiteral("x1") + QChar(0x0003) + QStringLiteral("y1") + Br + QStringLiteral("x2") + QChar(0x0003) + QStringLiteral("y2");

    TF_DublettenEd dlg;
    // The text before QChar(1) in the table description is expected as the caption of the first
    // tab.
    dlg.Fill(k, d, {QStringLiteral("Kontakte") + QChar(1) + QStringLiteral("Datum") + Br + QStringLiteral("Notiz")});
    ASSERT_EQ(dlg.lbAktPic->count(), 2);
    EXPECT_EQ(dlg.lbAktPic->item(0)->text(), QStringLiteral("/p/a.png"));
    EXPECT_EQ(dlg.mAkt->toPlainText(), QStringLiteral("eins\nzwei\ndrei"));
    // The kept address has equal create and last times, so its line has no "Geändert" part; the
    // times of the duplicate differ and both dates appear.
    EXPECT_EQ(dlg.pnAkt->text(), QStringLiteral(" Erfasst: 01.01.2020   "));
    EXPECT_EQ(dlg.PnExt->text(), QStringLiteral(" Erfasst: 05.05.2019   Geändert 03.03.2021"));
    EXPECT_EQ(dlg.PCTabelle->tabText(0), QStringLiteral("Kontakte"));
    // Letter case counts as a difference; equal rows are not marked.
    const int nameRow = int(TF_DublettenEd::FieldIds().indexOf(QStringLiteral("NAME")));
    const int ortRow = int(TF_DublettenEd::FieldIds().indexOf(QStringLiteral("ORT")));
    const int telRow = int(TF_DublettenEd::FieldIds().indexOf(QStringLiteral("TELEFON1")));
    EXPECT_TRUE(dlg.RowDiffers(nameRow));
    EXPECT_FALSE(dlg.RowDiffers(ortRow));

    // The phone number is taken over, the picture already held is not taken twice.
    dlg.sgFieldsClick(telRow);
    EXPECT_EQ(dlg.sgExt->currentRow(), telRow);
    QTest::mouseClick(dlg.sbSetField, Qt::LeftButton);
    // Row 0 is b.png, which the kept address already has; row 1 is c.png, the only one that may be
    // added.
    dlg.lbExtPic->setCurrentRow(0);
    QTest::mouseClick(dlg.sbSetPic, Qt::LeftButton);
    dlg.lbExtPic->setCurrentRow(1);
    QTest::mouseClick(dlg.sbSetPic, Qt::LeftButton);
    // The marked word goes after the fifth character of the kept info text.
    QTextCursor c = dlg.mExt->textCursor();
    // In "Notiz vom Markt" the positions 10 to 14 enclose "Mark"; the final t stays outside.
    c.setPosition(10);
    c.setPosition(14, QTextCursor::KeepAnchor);
    dlg.mExt->setTextCursor(c);
    QTextCursor at = dlg.mAkt->textCursor();
    // The line break counts as one character, so position 5 is the start of "zwei" and the
    // insertion gives "Markzwei".
    at.setPosition(5);
    dlg.mAkt->setTextCursor(at);
    QTest::mouseClick(dlg.sbSetMemo, Qt::LeftButton);
    // The second row of the duplicate's table into the kept one's empty table.
    dlg.sgFieldsClick(50);
    EXPECT_EQ(dlg.pcData->currentWidget(), dlg.TabTables);
    // Cell (1, 0) picks the second row, x2 and y2; x1 and y1 must not come along.
    dlg.F_SimpleTable[3]->TableGrid->setCurrentCell(1, 0);
    QTest::mouseClick(dlg.bnAddToAkt, Qt::LeftButton);
    // The field column stays reachable on the table page and leads back to the fields.
    EXPECT_TRUE(dlg.sgFields->isVisibleTo(&dlg));
    dlg.sgFieldsClick(0);
    EXPECT_EQ(dlg.pcData->currentWidget(), dlg.TabFields);

    // WriteBack works on a copy of k, which leaves k as the measure for what must stay the same.
    TAdresse out = k;
    dlg.WriteBack(out);
    EXPECT_EQ(out.Name, QStringLiteral("Meier"));
    EXPECT_EQ(out.Telefon1, QStringLiteral("0228 1"));
    EXPECT_EQ(out.PicturePath, QStringLiteral("/p/a.png") + Br + QStringLiteral("/p/b.png") + Br + QStringLiteral("/p/c.png"));
    EXPECT_EQ(out.Info, QStringLiteral("eins") + Br + QStringLiteral("Markzwei") + Br + QStringLiteral("drei"));
    // The kept table was empty, so the row taken over stands alone, without a separator in front.
    EXPECT_EQ(out.Tabelle1, QStringLiteral("x2") + QChar(0x0003) + QStringLiteral("y2"));
    EXPECT_EQ(out.LastTime, k.LastTime); // the window stamps nothing; the command does
}

// CR LF, a lone CR and a lone LF each end up as one Br. The control character 0x0007 becomes a
// space, while the tab is kept.
TEST_F(MergeTest, InfoLineEndsOfAnyKindAreStoredAsOneBreak)
{
    TAdresse k;
    TF_DublettenEd dlg;
    dlg.Fill(k, TAdresse(), {});
    dlg.mAkt->setPlainText(QStringLiteral("a\r\nb\rc\nd") + QChar(0x0007) + QStringLiteral("e\tf"));
    TAdresse out;
    dlg.WriteBack(out);
    EXPECT_EQ(out.Info, QStringLiteral("a") + Br + QStringLiteral("b") + Br + QStringLiteral("c") + Br + QStringLiteral("d e\tf"));
    // Without marked text the window says what to do.
    ScopedMsgResponder r({mrOk});
    QTest::mouseClick(dlg.sbSetMemo, Qt::LeftButton);
    ASSERT_EQ(r.Calls().size(), 1u);
    EXPECT_TRUE(r.Last().Msg.startsWith(QStringLiteral("Bitte markieren Sie zunächst im rechten Memofeld")));
}

TEST_F(MergeTest, TheCommandChecksTheMarksAndStampsOnlyTheKeptAddress)
{
    TAdresse *kept = add(QStringLiteral("A"), true);
    TAdresse *dup = add(QStringLiteral("B"), true);
    dup->Telefon1 = QStringLiteral("0228 2");
    TAdresse *third = add(QStringLiteral("C"), true);
    // The current entry of the view decides which address is kept; here it is A.
    Session().ViewList.ItemIndex = SortedIndex(0);
    {
        // Three marks are too many. Each responder lives in its own block, so its call count
        // covers a single run of the command.
        ScopedMsgResponder r({mrOk});
        MergeMarkedAdrs();
        ASSERT_EQ(r.Calls().size(), 1u);
        EXPECT_TRUE(r.Last().Msg.startsWith(QStringLiteral("Markieren Sie exakt zwei Adressen")));
    }
    // Only the kept address is still marked, which leads to a different message than three marks
    // do.
    third->Markiert = false;
    dup->Markiert = false;
    {
        ScopedMsgResponder r({mrOk});
        MergeMarkedAdrs();
        ASSERT_EQ(r.Calls().size(), 1u);
        EXPECT_EQ(r.Last().Msg, QStringLiteral("Konnte keine zweite markierte Adresse finden"));
    }
    dup->Markiert = true;
    // Cancel changes nothing.
    modaltest::whenShown<TF_DublettenEd>([](TF_DublettenEd *d) { QTest::mouseClick(d->bnCancel, Qt::LeftButton); });
    MergeMarkedAdrs();
    EXPECT_TRUE(kept->Telefon1.isEmpty());
    EXPECT_FALSE(Session().AdrFileModified);

    modaltest::whenShown<TF_DublettenEd>([](TF_DublettenEd *d) {
        d->sgFieldsClick(int(TF_DublettenEd::FieldIds().indexOf(QStringLiteral("TELEFON1"))));
        QTest::mouseClick(d->sbSetField, Qt::LeftButton);
        QTest::mouseClick(d->bnOk, Qt::LeftButton);
    });
    MergeMarkedAdrs();
    EXPECT_EQ(kept->Telefon1, QStringLiteral("0228 2"));
    EXPECT_EQ(kept->LastTime, QStringLiteral("20261214170000"));
    // The duplicate is only read: its time and name stay as they were, and its record remains in
    // the list.
    EXPECT_EQ(dup->LastTime, QStringLiteral("20200101120000"));
    EXPECT_EQ(dup->Name, QStringLiteral("B"));
    EXPECT_TRUE(Session().AdrFileModified);
}

} // namespace
