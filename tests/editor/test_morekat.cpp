// The category dialog of the address window: ticks the address's categories, writes the ticked
// ones back joined by " + ", and keeps categories the file's list lacks.
#include "test_editor_support.h"

#include "frm_fldcont.h"
#include "frm_morekat.h"
#include "tw_binarydb.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>

namespace {

class MoreKatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        edtest::ResetOpenFile();
        CreateAdrWork();
        f = AppWindows.frmAdrWork;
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
    // The address's own order stays; the new one follows.
    EXPECT_EQ(f->txtKategorie->text(), QStringLiteral("Privat + Altkunde + Kunden + Familie"));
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

TEST_F(MoreKatTest, OkKeepsTheOrderTheAddressHas)
{
    // "Alt" is not in the file's list, so it is offered after the listed ones; confirming must
    // not turn "Alt + Kunden" round, and must not touch the text when nothing was changed.
    const struct {
        const char *before;
        std::vector<const char *> tick, untick;
        const char *after;
    } cases[] = {
        {"Alt + Kunden", {}, {}, "Alt + Kunden"},
        {"Privat+Familie", {}, {}, "Privat+Familie"},
        {"Privat + Familie", {"Kunden"}, {}, "Privat + Familie + Kunden"},
        {"Privat + Alt + Familie", {}, {"Alt"}, "Privat + Familie"},
        {"", {"Privat", "Familie"}, {}, "Familie + Privat"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        f->txtKategorie->setText(QString::fromUtf8(c.before));
        Tf_MoreKat::ExecHook() = [&](Tf_MoreKat *d) {
            for (const char *k : c.tick)
                d->SetChecked(int(d->Items().indexOf(QString::fromUtf8(k))), true);
            for (const char *k : c.untick)
                d->SetChecked(int(d->Items().indexOf(QString::fromUtf8(k))), false);
            return int(QDialog::Accepted);
        };
        SelectAdrCategories();
        EXPECT_EQ(f->txtKategorie->text(), QString::fromUtf8(c.after));
    }
}

TEST_F(MoreKatTest, AWordTypedOverTheFieldReplacesItsCategories)
{
    // Opened by a word typed into the category field: the shown categories are offered unticked,
    // and the address gets what is ticked at the end.
    const struct {
        const char *before, *typed;
        std::vector<const char *> tick;
        const char *after;
    } cases[] = {
        {"Familie", "Freunde", {}, "Freunde"},            // a new category
        {"Privat + Familie", "kunden", {}, "Kunden"},     // a listed one, in its letter case
        {"Familie", "Freunde", {"Familie"}, "Familie + Freunde"}, // the old one ticked again
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        f->txtKategorie->setText(QString::fromUtf8(c.before));
        f->PendingCategoryText = QString::fromUtf8(c.typed);
        QStringList tickedAtStart{QStringLiteral("-")};
        Tf_MoreKat::ExecHook() = [&](Tf_MoreKat *d) {
            tickedAtStart = d->CheckedItems();
            EXPECT_TRUE(d->TakeTypedCategory());
            for (const char *k : c.tick)
                d->SetChecked(int(d->Items().indexOf(QString::fromUtf8(k))), true);
            return int(QDialog::Accepted);
        };
        SelectAdrCategories();
        EXPECT_TRUE(tickedAtStart.isEmpty()) << tickedAtStart.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(f->txtKategorie->text(), QString::fromUtf8(c.after));
        EXPECT_EQ(f->cboKategorie->currentText(), f->txtKategorie->text());
    }
}

TEST_F(MoreKatTest, AWordTypedInTheDialogAClickOpenedReplacesTheCategories)
{
    // Opened by a click: the address's categories are ticked; a word typed into the dialog's row
    // replaces them as typing in the field does, until the user ticks by hand.
    const struct {
        const char *before, *typed;
        bool take; // Enter takes the word; otherwise the row is emptied again
        std::vector<const char *> tick;
        const char *after;
    } cases[] = {
        {"Familie", "Freunde", true, {}, "Freunde"},
        {"Privat + Familie", "kunden", true, {}, "Kunden"},
        {"Privat + Familie", "Fre", false, {}, "Privat + Familie"},          // a search given up keeps them
        {"Familie", "Freunde", true, {"Familie"}, "Familie + Freunde"},      // ticked again by hand
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        f->txtKategorie->setText(QString::fromUtf8(c.before));
        QStringList atStart, whileTyped;
        Tf_MoreKat::ExecHook() = [&](Tf_MoreKat *d) {
            atStart = d->CheckedItems();
            QTest::keyClicks(d->edNewKat, QString::fromUtf8(c.typed));
            whileTyped = d->CheckedItems();
            if (c.take)
                QTest::keyClick(d->edNewKat, Qt::Key_Return);
            else
                d->edNewKat->clear();
            for (const char *k : c.tick)
                d->SetChecked(int(d->Items().indexOf(QString::fromUtf8(k))), true);
            return int(QDialog::Accepted);
        };
        SelectAdrCategories();
        QStringList own = QString::fromUtf8(c.before).split(QStringLiteral(" + "));
        std::sort(own.begin(), own.end());
        std::sort(atStart.begin(), atStart.end());
        EXPECT_EQ(atStart, own);
        EXPECT_TRUE(whileTyped.isEmpty()) << whileTyped.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(f->txtKategorie->text(), QString::fromUtf8(c.after));
    }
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

// A category set or the field lists saved over a file: never over an address file (known by its
// content, here one under the set's own extension), any other file only on "Ja".
TEST_F(MoreKatTest, ListFilesNeverGoOverAnAddressFileAndAskBeforeAnyOther)
{
    QTemporaryDir dir;
    const QString adrFile = dir.filePath(QStringLiteral("Kunden.kat"));
    const QByteArray container = TBinaryDB::Magic + QByteArray(64, '\0');
    const QString other = dir.filePath(QStringLiteral("Alt.kat"));
    const QString flds = dir.filePath(QStringLiteral("Alt.flds"));
    for (const QString &f : {adrFile, other, flds}) {
        QFile out(f);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f == adrFile ? container : QByteArray("alt"));
    }
    const auto bytesOf = [](const QString &Name) {
        QFile in(Name);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    Tf_MoreKat d(nullptr);
    d.SetItems({QStringLiteral("Kunden"), QStringLiteral("Privat")});
    d.SetChecked(0, true);
    QString target;
    Tf_MoreKat::FileDialogHook() = [&target](bool, const QString &) { return target; };
    const auto noHook = qScopeGuard([] { Tf_MoreKat::FileDialogHook() = nullptr; });
    Seams.FldsFileDialog = [&target](bool, const QString &) { return target; };
    const auto noSeam = qScopeGuard([] { Seams.FldsFileDialog = nullptr; });
    LoadFieldLists(IniFileName, false);
    Tf_FldCont lists;
    ASSERT_GT(lists.lbFields->count(), 0);

    const struct {
        QString file;
        int answer;
        bool written;
    } cases[] = {{adrFile, mrOk, false}, {other, mrNo, false}, {other, mrYes, true}, {flds, mrNo, false}, {flds, mrYes, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(qPrintable(c.file));
        const QByteArray before = bytesOf(c.file);
        target = c.file;
        ScopedMsgResponder r({c.answer});
        if (c.file.endsWith(QLatin1String(".flds")))
            lists.bnExportFields->click();
        else
            d.bnSaveKat->click();
        ASSERT_EQ(r.Calls().size(), 1u);
        if (c.file == adrFile) {
            EXPECT_TRUE(r.Last().Msg.contains(QStringLiteral("ist eine Adressdatei von Quillmap"))) << qPrintable(r.Last().Msg);
        } else {
            EXPECT_EQ(r.Last().FocusResult, mrNo);
        }
        EXPECT_EQ(bytesOf(c.file) != before, c.written);
    }
}
