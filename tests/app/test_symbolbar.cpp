// The symbol bar: "Buttons.dat", the layout of the button row and the dialog "Symbolleisten...".
#include "test_filemenu_support.h"

#include "symbolbar.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

class SymbolBarTest : public filemenutest::FileMenuTest {
protected:
    void SetUp() override
    {
        FileMenuTest::SetUp();
        QFile::remove(ButtonsFileName());
        InstallSymbolBarCommands();
    }
    void TearDown() override
    {
        SymbolBarDialogHook() = nullptr;
        UninstallSymbolBarCommands();
        QFile::remove(ButtonsFileName());
        FileMenuTest::TearDown();
    }
    // The lines of "Buttons.dat"; the program writes it as UTF-8 with a byte-order mark.
    static QStringList FileLines()
    {
        QFile f(ButtonsFileName());
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("<keine Datei>")};
        QByteArray bytes = f.readAll();
        if (!bytes.startsWith("\xEF\xBB\xBF"))
            return {QStringLiteral("<ohne Byte-Order-Mark>")};
        bytes.remove(0, 3);
        QStringList l = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        return l;
    }
    static void WriteFile(const QByteArray &bytes)
    {
        QFile f(ButtonsFileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Runs the command as the menu does, answering the dialog with Answer.
    void RunDialog(std::function<int(Tf_SymbolBar &)> Answer)
    {
        SymbolBarDialogHook() = std::move(Answer);
        window->Action(QStringLiteral("Symbolleisten1"))->trigger();
    }
    QWidget *RowControl(const char *name) const
    {
        return window->Control(QStringLiteral("pnFuncOld"))->findChild<QWidget *>(QString::fromUtf8(name));
    }
};

TEST_F(SymbolBarTest, FirstOpeningWritesTheDefaultListAndListsTheOtherControlsUnchecked)
{
    Create();
    QStringList entries;
    QStringList shown;
    QList<bool> checked;
    RunDialog([&](Tf_SymbolBar &d) {
        for (int i = 0; i < d.clbButtons->count(); ++i) {
            entries << d.clbButtons->item(i)->data(Qt::UserRole).toString();
            shown << d.clbButtons->item(i)->text();
            checked << (d.clbButtons->item(i)->checkState() == Qt::Checked);
        }
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(FileLines(), DefaultButtonList());
    ASSERT_GT(entries.size(), 11);
    EXPECT_EQ(entries.mid(0, 11), DefaultButtonList());
    EXPECT_EQ(checked.mid(0, 11), QList<bool>(11, true));
    EXPECT_EQ(checked.mid(11), QList<bool>(entries.size() - 11, false));
    // The others in the row's order: buttons first as the row holds them, then the bevels.
    EXPECT_EQ(entries.value(11), QStringLiteral("bnReopenX"));
    EXPECT_TRUE(entries.contains(QStringLiteral("Bev5")));
    EXPECT_FALSE(entries.contains(QStringLiteral("sbBig")));
    EXPECT_FALSE(entries.contains(QStringLiteral("bnWordBMP")));
    // Every entry is shown by its caption, never by the control's name.
    for (int i = 0; i < entries.size(); ++i)
        EXPECT_NE(shown.value(i), entries[i]);
}

TEST_F(SymbolBarTest, TheRowStandsFromTwelvePixelsInWithSpaceAroundItsSeparators)
{
    // Large buttons: 66 pixels wide, one pixel apart, a separator five pixels after the button
    // before it and five before the next; the buttons one pixel from the top.
    Options().OptBigSymbolBar = true;
    Create();
    ReorderButtons(window.get());
    const std::pair<const char *, QPoint> big[] = {{"bnSaveX", {12, 1}}, {"bnPrintX", {79, 1}}, {"Bev1", {151, 3}},
                                                   {"bnAddX", {156, 1}}, {"bnEditX", {223, 1}}, {"bnMinX", {290, 1}},
                                                   {"Bev2", {362, 3}},   {"bnMailX", {367, 1}}};
    for (const auto &[name, at] : big)
        EXPECT_EQ(RowControl(name)->pos(), at) << name;
    EXPECT_EQ(RowControl("Bev1")->height(), 39);
    // Small buttons: 32 pixels wide, two from the top.
    Options().OptBigSymbolBar = false;
    ReorderButtons(window.get());
    const std::pair<const char *, QPoint> small[] = {{"bnSaveX", {12, 2}}, {"bnPrintX", {45, 2}}, {"Bev1", {83, 4}}, {"bnAddX", {88, 2}}};
    for (const auto &[name, at] : small)
        EXPECT_EQ(RowControl(name)->pos(), at) << name;
    EXPECT_EQ(window->Control(QStringLiteral("pnFuncOld"))->height(), 36);
}

TEST_F(SymbolBarTest, OkSavesTheCheckedEntriesAndCancelNothing)
{
    // A file as the program writes it, with a byte-order mark in front.
    WriteFile("\xEF\xBB\xBF" "bnSaveX\nBev1\nbnFindX\n");
    Options().OptBigSymbolBar = true;
    Create();
    // Cancel after unchecking and choosing small buttons: nothing changes.
    RunDialog([](Tf_SymbolBar &d) {
        d.clbButtons->item(0)->setCheckState(Qt::Unchecked);
        d.cbBigButtons->setChecked(false);
        d.cbShowFiles->setChecked(true);
        return int(QDialog::Rejected);
    });
    EXPECT_EQ(FileLines(), (QStringList{"bnSaveX", "Bev1", "bnFindX"}));
    EXPECT_TRUE(Options().OptBigSymbolBar);
    EXPECT_FALSE(IniReadBool(QStringLiteral("Options"), QStringLiteral("ShowFileHeader"), false));

    // OK: the checked entries in list order, small buttons without captions, the favourites bar on.
    RunDialog([](Tf_SymbolBar &d) {
        d.clbButtons->setCurrentRow(2); // bnFindX up above Bev1
        d.sbUpClick();
        d.sbUpClick();
        d.sbUpClick(); // already first: nothing
        d.clbButtons->item(2)->setCheckState(Qt::Unchecked); // Bev1
        d.cbBigButtons->setChecked(false);
        d.cbShowFiles->setChecked(true);
        (d.bnOk)->click();
        return d.result();
    });
    EXPECT_EQ(FileLines(), (QStringList{"bnFindX", "bnSaveX"}));
    EXPECT_FALSE(Options().OptBigSymbolBar);
    EXPECT_FALSE(IniReadBool(QStringLiteral("SymbolBar"), QStringLiteral("BigSize"), true));
    EXPECT_TRUE(IniReadBool(QStringLiteral("Options"), QStringLiteral("ShowFileHeader"), false));
    EXPECT_FALSE(window->Control(QStringLiteral("pnFiles"))->isHidden());
    EXPECT_FALSE(RowControl("bnFindX")->isHidden());
    EXPECT_TRUE(RowControl("Bev1")->isHidden());
    EXPECT_TRUE(static_cast<TSpeedButton *>(RowControl("bnFindX"))->Caption().isEmpty());
    EXPECT_EQ(RowControl("bnFindX")->size(), QSize(32, 32));

    // Unchecking everything saves an empty file and an empty row.
    RunDialog([](Tf_SymbolBar &d) {
        for (int i = 0; i < d.clbButtons->count(); ++i)
            d.clbButtons->item(i)->setCheckState(Qt::Unchecked);
        (d.bnOk)->click();
        return d.result();
    });
    EXPECT_TRUE(FileLines().isEmpty());
    EXPECT_TRUE(RowControl("bnFindX")->isHidden());
}

TEST_F(SymbolBarTest, OldNamesAreConvertedAndOnlyRowControlsAreLaidOut)
{
    WriteFile("bnSave\nBevel1\nbnPrintX;altes Format\ntxtSuchen\nbnGibtEsNichtX\nbnWordX\n");
    Options().OptBigSymbolBar = true;
    Options().OptTextverarbeitung = QStringLiteral("LibreOffice 7");
    Create();
    QWidget *search = window->Control(QStringLiteral("txtSuchen"));
    const QRect searchBefore = search->geometry();
    ReorderButtons(window.get());
    EXPECT_EQ(FileLines(), (QStringList{"bnSaveX", "Bev1", "bnPrintX;altes Format", "txtSuchen", "bnGibtEsNichtX", "bnWordX"}));
    EXPECT_FALSE(RowControl("bnSaveX")->isHidden());
    EXPECT_FALSE(RowControl("bnPrintX")->isHidden());
    EXPECT_EQ(static_cast<TSpeedButton *>(RowControl("bnSaveX"))->Caption(), QStringLiteral("Speichern"));
    EXPECT_EQ(static_cast<TSpeedButton *>(RowControl("bnWordX"))->Caption(), QStringLiteral("Winword"));
    EXPECT_EQ(RowControl("bnSaveX")->size(), QSize(66, 44));
    // A control outside the row is neither moved nor resized.
    EXPECT_EQ(search->geometry(), searchBefore);

    const std::pair<const char *, const char *> captions[] = {
        {"OpenOffice", "OpenOffice"}, {"Papyrus", "Papyrus"}, {"8.0 / Office 97", "Winword"}};
    for (const auto &[wp, caption] : captions) {
        Options().OptTextverarbeitung = QString::fromUtf8(wp);
        EXPECT_EQ(GetToolButtonCaption(QStringLiteral("bnWordX")), QString::fromUtf8(caption));
    }
    EXPECT_EQ(GetToolButtonCaption(QStringLiteral("bnFaxX")), QStringLiteral("Fax"));
    EXPECT_EQ(GetToolButtonCaption(QStringLiteral("Bev3")), QStringLiteral("Trennbalken3"));
    EXPECT_TRUE(GetToolButtonCaption(QStringLiteral("bnsavex")).isEmpty());
}

} // namespace
