// The text input dialog, driven through its modal loop by timers that press its buttons.
#include <gtest/gtest.h>

#include "tw_inifile.h"
#include "tw_input.h"
#include "tw_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Chooses Path in a shown file dialog as a user does: types it into the name field and presses
// Enter. (QFileDialog::selectFile on a shown dialog whose name field has the focus leaves that
// field alone and only selects the entry in the list, which the dialog's background reading of
// its start folder may not have reached yet: whether OK then sees the choice depends on that
// thread, and an OK without a choice keeps the dialog open.)
void ChooseInFileDialog(QFileDialog *Dialog, const QString &Path)
{
    // The name field is found by the object name that Qt's own file dialog gives it. A failed
    // ASSERT leaves only this function, not the calling test.
    auto *name = Dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setFocus();
    name->setText(Path);
    QTest::keyClick(name, Qt::Key_Return);
}

// Runs fn on the next modal dialog of type T once it is shown.
template <class T>
void OnModal(std::function<void(T *)> fn)
{
    // A modal dialog blocks the code that opens it, so OnModal has to be called beforehand; the
    // timer then looks every 5 ms from within the dialog's own event loop.
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        // Only a dialog of type T counts. This lets two calls wait at once, one for the input
        // dialog and one for the file dialog opened from it.
        if (auto *dlg = qobject_cast<T *>(QApplication::activeModalWidget()); dlg && dlg->isVisible()) {
            // Stopped before fn runs, because fn may open another modal loop in which the timer
            // would fire again. deleteLater rather than delete keeps the lambda, and with it fn,
            // alive until the call is over.
            timer->stop();
            timer->deleteLater();
            fn(dlg);
        }
    });
    timer->start();
}

// Gives each test a temporary home folder of its own, so that stored entries don't pass from one
// test to the next. The settings are initialised again after each change of the home folder, also
// when it is taken back.
class InputTest : public ::testing::Test {
protected:
    QTemporaryDir home;
    void SetUp() override
    {
        SetHomeDirOverride(home.path());
        InitSettingsUnit();
    }
    void TearDown() override
    {
        SetHomeDirOverride(QString());
        InitSettingsUnit();
    }
};

} // namespace

TEST_F(InputTest, OkReturnsTheTextAndCancelLeavesTheValue)
{
    // act runs inside the dialog, result is what InputText must return and value what the caller's
    // variable must hold afterwards. Cancelling and closing first change the box to "x", which
    // must not reach the variable.
    struct Case {
        const char *name;
        std::function<void(TtwInput *)> act;
        bool result;
        QString value;
    } cases[] = {
        {"OK unchanged", [](TtwInput *d) { QTest::mouseClick(d->bnOK, Qt::LeftButton); }, true, "abc"},
        {"OK edited", [](TtwInput *d) { d->edInput->setEditText("neu"); QTest::mouseClick(d->bnOK, Qt::LeftButton); },
         true, "neu"},
        {"OK empty", [](TtwInput *d) { d->edInput->setEditText(""); d->bnOK->click(); }, true, ""},
        {"Cancel", [](TtwInput *d) { d->edInput->setEditText("x"); d->bnESC->click(); }, false, "abc"},
        {"closed", [](TtwInput *d) { d->edInput->setEditText("x"); d->close(); }, false, "abc"},
        {"Escape", [](TtwInput *d) { QTest::keyClick(d, Qt::Key_Escape); }, false, "abc"},
    };
    for (const Case &c : cases) {
        QString value = "abc";
        QString caption, prompt;
        // Capturing by reference is fine here: the function runs while InputText is still waiting
        // in this pass of the loop.
        OnModal<TtwInput>([&](TtwInput *d) {
            caption = d->windowTitle();
            prompt = d->lbPrompt->text();
            c.act(d);
        });
        EXPECT_EQ(InputText("Feldname", "Bitte neuen Namen eingeben:", value, false), c.result) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
        EXPECT_EQ(caption, "Feldname");
        EXPECT_EQ(prompt, "Bitte neuen Namen eingeben:");
    }
}

TEST_F(InputTest, FolderButtonAndDialogWidth)
{
    int widthWithout = 0, widthWith = 0;
    // Both flags start with the opposite of what is expected, so the test also fails if a callback
    // never ran.
    bool visibleWithout = true, visibleWith = false;
    QString value;
    OnModal<TtwInput>([&](TtwInput *d) {
        widthWithout = d->width();
        visibleWithout = d->bnDir->isVisible();
        d->bnESC->click();
    });
    InputText("a", "b", value, false);
    OnModal<TtwInput>([&](TtwInput *d) {
        widthWith = d->width();
        visibleWith = d->bnDir->isVisible();
        d->bnESC->click();
    });
    InputText("a", "b", value, true);
    EXPECT_FALSE(visibleWithout);
    EXPECT_TRUE(visibleWith);
    EXPECT_EQ(widthWith, 586);
    // Without the folder button the dialog is 40 pixels narrower, 546 instead of 586.
    EXPECT_EQ(widthWithout, 586 - 30 - 10);
}

TEST_F(InputTest, FolderPickerStartsInDocumentsUnlessThePromptIsAboutTheNetwork)
{
    QDir().mkpath(DocumentsDir);
    const QString chosen = home.filePath("Ziel");
    QDir().mkpath(chosen);
    for (const QString &prompt : {QString("Ordner wählen"), QString("Ordner im Netzwerk wählen")}) {
        // An empty start folder is a valid result for the network prompt, so this text tells it
        // apart from a picker that never opened.
        QString start = "<unset>";
        QString value = "alt";
        OnModal<TtwInput>([&](TtwInput *d) {
            // Must be in place before bnDir is clicked, since that click returns only when the
            // picker has closed. OK is pressed after that and hands the chosen folder on as the
            // value.
            OnModal<QFileDialog>([&](QFileDialog *f) {
                start = f->property("StartFolder").toString();
                EXPECT_EQ(f->windowTitle(), "Bitte wählen Sie ein Verzeichnis");
                ChooseInFileDialog(f, chosen);
            });
            d->bnDir->click();
            d->bnOK->click();
        });
        EXPECT_TRUE(InputText("Ordner", prompt, value, true));
        EXPECT_EQ(value, chosen);
        // "Netz" in the prompt is enough to leave the start folder empty; otherwise the picker
        // starts in DocumentsDir.
        EXPECT_EQ(start, prompt.contains("Netz") ? QString() : DocumentsDir) << prompt.toStdString();
    }
}

TEST_F(InputTest, FileModePutsTheChosenFileIntoTheBox)
{
    const QString file = home.filePath("Kunden.qlmap");
    // Creates an empty file, so that the picker has an existing one to accept.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    TtwInput d;
    d.BrowseMode = "file";
    // The filter is given as description and pattern with a bar between them; only the part before
    // the bar shows up in the dialog's filter list.
    d.SetFileFilter("Adressdateien (*.qlmap)|*.qlmap");
    EXPECT_EQ(d.od1->nameFilters(), QStringList({"Adressdateien (*.qlmap)"}));
    d.bnDir->show();
    OnModal<QFileDialog>([&](QFileDialog *dlg) { ChooseInFileDialog(dlg, file); });
    d.bnDirClick();
    EXPECT_EQ(d.edInput->currentText(), file);

    OnModal<QFileDialog>([&](QFileDialog *dlg) { dlg->reject(); });
    d.bnDirClick();
    EXPECT_EQ(d.edInput->currentText(), file); // a cancelled picker changes nothing
}

TEST_F(InputTest, ListKeepsTheLast21EntriesWithinOneDialog)
{
    TtwInput d;
    // The handler is called directly, without a modal loop, and result() 1 is QDialog::Accepted.
    // Up to 20 entries a new text is just added; with 21 the oldest goes first, so text 22 pushes
    // out "Text 1".
    for (int i = 1; i <= 22; ++i) {
        d.edInput->setEditText(QString("Text %1").arg(i));
        d.bnOKClick();
        EXPECT_EQ(d.result(), 1);
    }
    d.edInput->setEditText("Text 22"); // already there: not added again
    d.bnOKClick();
    ASSERT_EQ(d.edInput->count(), 21);
    EXPECT_EQ(d.edInput->itemText(0), "Text 2");
    EXPECT_EQ(d.edInput->itemText(20), "Text 22");
}

TEST_F(InputTest, HistoryIsLoadedAndSavedOnlyWhenSwitchedOnWithBothTexts)
{
    {
        // The block writes the file and lets go of it before a dialog reads the same section.
        TIniFile ini(IniFileName);
        for (int i = 1; i <= 26; ++i)
            ini.WriteString("Verlauf", QString("Item%1").arg(i), QString("alt %1").arg(i));
        ini.UpdateFile();
    }
    TtwInputSettings history;
    history.UseHistory = true;
    history.HistorySection = "Verlauf";
    history.HistoryName = ""; // incomplete: the history is not used
    int itemsShown = -1;
    QString value = "neu";
    OnModal<TtwInput>([&](TtwInput *d) { itemsShown = d->edInput->count(); d->bnOK->click(); });
    EXPECT_TRUE(InputText("a", "b", value, false, history));
    EXPECT_EQ(itemsShown, 0);
    EXPECT_EQ(TIniFile(IniFileName).ReadSection("Verlauf").size(), 26);
    EXPECT_EQ(TIniFile(IniFileName).ReadString("Verlauf", "Item1", ""), "alt 1"); // untouched

    history.HistoryName = "Namen";
    // All 26 stored entries are shown: loading does not cut the list to the 21 that a fresh dialog
    // builds up.
    OnModal<TtwInput>([&](TtwInput *d) { itemsShown = d->edInput->count(); d->bnOK->click(); });
    EXPECT_TRUE(InputText("a", "b", value, false, history));
    EXPECT_EQ(itemsShown, 26);
    // More than 20 entries: the oldest went, the new one came last, 26 are stored.
    TIniFile ini(IniFileName);
    // OK drops just one old entry before adding the new one, 26 - 1 + 1 = 26. The keys are
    // numbered anew, so "alt 2" moves to Item1 and "neu" takes Item26.
    EXPECT_EQ(ini.ReadSection("Verlauf").size(), 26);
    EXPECT_EQ(ini.ReadString("Verlauf", "Item1", ""), "alt 2");
    EXPECT_EQ(ini.ReadString("Verlauf", "Item26", ""), "neu");
}

TEST_F(InputTest, PopupMenuCommandsAndPlacement)
{
    TtwInput d;
    d.edInput->addItems({"eins", "zwei", "drei"});
    // The delete command acts on the current entry, here "zwei", and not on the first or last.
    d.edInput->setCurrentIndex(1);
    d.AktuellenListeneintraglschen1->trigger();
    EXPECT_EQ(d.edInput->count(), 2);
    EXPECT_EQ(d.edInput->findText("zwei"), -1);

    QApplication::clipboard()->setText("aus der Zwischenablage");
    // The clipboard text replaces what was in the box instead of being inserted into it.
    d.Einfgen1->trigger();
    EXPECT_EQ(d.edInput->currentText(), "aus der Zwischenablage");

    d.AlleListeneintrgelschen1->trigger();
    EXPECT_EQ(d.edInput->count(), 0);
    EXPECT_EQ(d.PopupMenu1->actions().size(), 4);

    // A dialog at the top of the screen opens 100 pixels lower; one further down stays.
    TtwInput top;
    // The position is set before show(), as the shift happens on opening: 20 becomes 120, while
    // 200 is kept.
    top.move(30, 20);
    top.show();
    EXPECT_NEAR(top.y(), 120, 4); // the platform may add its frame
    TtwInput lower;
    lower.move(30, 200);
    lower.show();
    EXPECT_NEAR(lower.y(), 200, 4);
}

TEST_F(InputTest, HelpButtonAndLanguage)
{
    TtwInput plain;
    // isVisible() is false for every child of a dialog that isn't shown, so the button checks mean
    // something only after show(). HelpTopic is set before it for the same reason.
    plain.show();
    EXPECT_FALSE(plain.bnHelp->isVisible());
    TtwInput withHelp;
    withHelp.HelpTopic = "Dateieigenschaften.htm";
    withHelp.show();
    EXPECT_TRUE(withHelp.bnHelp->isVisible());
    EXPECT_EQ(withHelp.windowTitle(), "Bearbeiten...");
    EXPECT_EQ(withHelp.objectName(), "twInput");
    EXPECT_FALSE(withHelp.cbOption->isVisible());

    TtwInputSettings english;
    english.Language = "EN";
    // This dialog is never shown: the English texts are in place once the constructor has run with
    // these settings.
    TtwInput en(nullptr, english);
    EXPECT_EQ(en.windowTitle(), "Edit...");
    EXPECT_EQ(en.bnESC->text(), "Cancel");
    EXPECT_EQ(en.bnHelp->text(), "Help");
}
