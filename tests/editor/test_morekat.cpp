// The category dialog of the address window: ticks the address's categories, writes the ticked
// ones back joined by " + ", and keeps categories the file's list lacks.
#include "test_editor_support.h"

#include "frm_morekat.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>

namespace {

class MoreKatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        edtest::ResetOpenFile();
        CreateAdrWork();
        f = frmAdrWork;
        f->cboKategorie->clear();
        f->cboKategorie->addItems({QStringLiteral("*.* Alle"), QStringLiteral("Familie"), QStringLiteral("Kunden"),
                                   QStringLiteral("Privat")});
    }
    void TearDown() override { Tf_MoreKat::ExecHook() = nullptr; }
    TfrmAdrWork *f = nullptr;
};

TEST_F(MoreKatTest, TicksWritesBackAndKeepsUnlistedCategories)
{
    f->txtKategorie->setText(QStringLiteral("Privat + Altkunde+Kunden"));
    QStringList offered, ticked;
    Tf_MoreKat::ExecHook() = [&](Tf_MoreKat *d) {
        offered = d->Items();
        ticked = d->CheckedItems();
        d->SetChecked(int(offered.indexOf(QStringLiteral("Familie"))), true);
        return int(QDialog::Accepted);
    };
    SelectAdrCategories();
    // "*.* Alle" is never offered; the unlisted "Altkunde" is offered ticked and kept.
    EXPECT_EQ(offered, (QStringList{"Familie", "Kunden", "Privat", "Altkunde"}));
    EXPECT_EQ(ticked, (QStringList{"Kunden", "Privat", "Altkunde"}));
    EXPECT_EQ(f->txtKategorie->text(), QStringLiteral("Familie + Kunden + Privat + Altkunde"));
    EXPECT_EQ(f->cboKategorie->currentText(), f->txtKategorie->text());

    // One category alone is the focused entry; cancelling changes nothing.
    f->txtKategorie->setText(QStringLiteral("Kunden"));
    int focused = -1;
    Tf_MoreKat::ExecHook() = [&](Tf_MoreKat *d) {
        focused = d->clbKat->currentRow();
        return int(QDialog::Rejected);
    };
    SelectAdrCategories();
    EXPECT_EQ(focused, 1);
    EXPECT_EQ(f->txtKategorie->text(), QStringLiteral("Kunden"));
}

TEST_F(MoreKatTest, ShiftClickChoosesExactlyOneCategory)
{
    Tf_MoreKat d;
    d.SetItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    d.resize(300, 200);
    d.show();
    d.SetChecked(0, true);
    d.SetChecked(2, true);
    const QRect r = d.clbKat->visualItemRect(d.clbKat->item(1));
    QTest::mouseClick(d.clbKat->viewport(), Qt::LeftButton, Qt::ShiftModifier, r.center());
    EXPECT_EQ(d.CheckedItems(), QStringList{"B"});
    EXPECT_EQ(d.clbKat->item(1)->foreground().color(), QColor(Qt::red));
}

} // namespace
