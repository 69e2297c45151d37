// The message dialog window: buttons and words, keys, help requests, size, plain text, and
// the modal path through ShowMsgDialog driven offscreen.
#include <gtest/gtest.h>

#include "qlm_error.h"
#include "tw_colors.h"
#include "tw_msgdlg.h"
#include "tw_msgdlgvcl.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QSignalSpy>
#include <QFontInfo>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// Button captions in the order they are placed, with the & that marks the accelerator letter left
// in.
QStringList captions(const TF_MsgDlg &d)
{
    QStringList out;
    for (const auto &p : d.ButtonList)
        out << p.first;
    return out;
}

// Gives the place of the one framed button in ButtonList, or -1 if none is framed. Both negative
// values differ from any real index, so a comparison with the expected button fails.
int framedIndex(const TF_MsgDlg &d)
{
    int found = -1;
    for (int i = 0; i < d.ButtonList.size(); ++i)
        if (FocusFrameVisible(d.ButtonList[i].second)) {
            if (found >= 0)
                return -2; // more than one frame shown
            found = i;
        }
    return found;
}

// A dialog set up for one question and shown (not modal), as the modal path would show it.
struct ShownDialog {
    std::unique_ptr<TF_MsgDlg> dlg;
    explicit ShownDialog(const QString &msg, TMsgDlgType type, TMsgDlgButtons buttons, int help = 0,
                         bool fixedFont = false, int keep = mrNone)
        : dlg(std::make_unique<TF_MsgDlg>(nullptr))
    {
        TMsgDlgRequest req;
        req.Msg = msg;
        req.DlgType = type;
        req.Buttons = buttons;
        req.HelpCtx = help;
        req.Caption = MsgDlgCaptionText();
        req.FixedFont = fixedFont;
        req.KeepResult = keep;
        // Setup comes before move and show. The box is fitted to its message around its centre
        // after it has been moved, so the size tests can reckon from y = 300.
        dlg->Setup(req);
        dlg->move(100, 300);
        dlg->show();
    }
    TF_MsgDlg *operator->() { return dlg.get(); }
    TF_MsgDlg &operator*() { return *dlg; }
};

// Runs fn on the next message dialog that shows (other than notThis). If none shows within
// a few seconds the test fails; a dialog left open is then closed so the test cannot hang.
void WhenDialogShown(std::function<void(TF_MsgDlg *)> fn, TF_MsgDlg *notThis = nullptr)
{
    // The modal calls block in their own event loop, and this timer ticks inside it.
    // WhenDialogShown therefore has to be called before the call that opens the dialog.
    auto *timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // Everything is captured by value, and the clock is shared, because WhenDialogShown has long
    // returned when the timer fires.
    QObject::connect(timer, &QTimer::timeout, [timer, fn, notThis, clock] {
        TF_MsgDlg *d = ActiveMsgDlg();
        if (d && d != notThis && d->isVisible()) {
            // Stopped before fn runs, since fn may open another dialog whose event loop would let
            // this timer fire again for the same one.
            timer->stop();
            timer->deleteLater();
            fn(d);
        } else if (clock->elapsed() > 5000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no message dialog was shown";
            if (d)
                d->done(-1);
        }
    });
    timer->start(5);
}

// Routes ShowMsg, MsgDlg and MsgBox to the real window for the length of one test. The handler and
// the settings are global, so both are put back afterwards.
struct WithForm : ::testing::Test {
    TMsgDlgHandler previous;
    // Copied when the fixture is constructed, before SetUp changes the caption.
    TDlgSettings saved = MsgDlgSettings;
    void SetUp() override
    {
        previous = SetMsgDlgHandler(ShowMsgDialogForm);
        MsgDlgSettings.DialogCaptionText = QStringLiteral("Quillmap");
    }
    void TearDown() override
    {
        SetMsgDlgHandler(previous);
        MsgDlgSettings = saved;
    }
};

} // namespace

TEST_F(WithForm, ShowMsgIsInformationWithOneOkButton)
{
    bool checked = false;
    WhenDialogShown([&](TF_MsgDlg *d) {
        EXPECT_EQ(d->lbInfo->text(), QStringLiteral("Information"));
        EXPECT_EQ(d->GlyphIndex, 2);
        EXPECT_EQ(captions(*d), QStringList{QStringLiteral("O&K")});
        EXPECT_EQ(d->lblCaption->text(), QStringLiteral("Quillmap"));
        // The dialog appends two line breaks and a space to each message, which the other text
        // comparisons have to allow for as well.
        EXPECT_EQ(d->lbText->text(), QStringLiteral("Hallo\n\n "));
        EXPECT_TRUE(d->testAttribute(Qt::WA_ShowModal) || d->isModal());
        // K is the accelerator in "O&K". It selects the button without pressing it; the dialog
        // stays open until Return.
        QTest::keyClick(d, Qt::Key_K);
        EXPECT_EQ(d->Index, 0);
        // Set inside the callback, so the test also fails if the checks above never ran.
        checked = true;
        QTest::keyClick(d, Qt::Key_Return);
    });
    ShowMsg(QStringLiteral("Hallo"));
    EXPECT_TRUE(checked);
    EXPECT_EQ(ActiveMsgDlg(), nullptr);
}

// The letter moves the frame from "Ja" to "Nein", and Enter then presses the framed button, whose
// result comes back through the modal call.
TEST_F(WithForm, YesNoCancelAcceleratorThenEnterAnswersNo)
{
    WhenDialogShown([](TF_MsgDlg *d) {
        EXPECT_EQ(captions(*d), QStringList({"&Ja", "&Nein", "&Abbruch"}));
        EXPECT_EQ(d->lbInfo->text(), QStringLiteral("Bestätigung"));
        EXPECT_EQ(framedIndex(*d), 0);
        QTest::keyClick(d, Qt::Key_N);
        EXPECT_EQ(framedIndex(*d), 1);
        QTest::keyClick(d, Qt::Key_Return);
    });
    EXPECT_EQ(MsgDlg(QStringLiteral("Speichern?"), mtConfirmation, mbYesNoCancel, 0), mrNo);
}

TEST_F(WithForm, MsgBoxQuestionYesNoClickedYes)
{
    WhenDialogShown([](TF_MsgDlg *d) {
        EXPECT_EQ(d->lbInfo->text(), QStringLiteral("Bestätigung"));
        EXPECT_EQ(captions(*d), QStringList({"&Ja", "&Nein"}));
        QTest::mouseClick(d->ButtonList[0].second, Qt::LeftButton);
    });
    // The last argument picks the buttons: 0x24 gives "Ja" and "Nein", 0 below gives a single OK.
    // The heading is "Bestätigung" in both cases, and the answer comes back as an ID value, not an
    // mr value.
    EXPECT_EQ(MsgBox(nullptr, QStringLiteral("Weiter?"), QStringLiteral("egal"), 0x24), IDYES);

    WhenDialogShown([](TF_MsgDlg *d) {
        EXPECT_EQ(d->lbInfo->text(), QStringLiteral("Bestätigung"));
        EXPECT_EQ(captions(*d), QStringList{QStringLiteral("O&K")});
        QTest::mouseClick(d->ButtonList[0].second, Qt::LeftButton);
    });
    EXPECT_EQ(MsgBox(nullptr, QStringLiteral("Nur OK"), QString(), 0), IDOK);
}

TEST_F(WithForm, ShowMsgOptFixedFontOnlyForThatMessage)
{
    // Noted while the dialog is open, because its label is out of reach once the modal call has
    // returned.
    QString family;
    WhenDialogShown([&](TF_MsgDlg *d) {
        family = d->lbText->font().family();
        QTest::keyClick(d, Qt::Key_Return);
    });
    ShowMsgOpt(QStringLiteral("Spalte 1   Spalte 2"), 0, true);
    EXPECT_EQ(family, QStringLiteral("Courier New"));

    WhenDialogShown([&](TF_MsgDlg *d) {
        family = d->lbText->font().family();
        QTest::keyClick(d, Qt::Key_Return);
    });
    // A plain message straight after the fixed-font one shows that the font choice does not carry
    // over.
    ShowMsg(QStringLiteral("normal"));
    EXPECT_NE(family, QStringLiteral("Courier New"));
}

TEST_F(WithForm, MessageShowsEachLineBreakAsOneAndReadsInAProportionalFace)
{
    QString shown;
    // Starts as true so that a callback that never runs cannot pass the last check.
    bool fixedPitch = true;
    WhenDialogShown([&](TF_MsgDlg *d) {
        shown = d->lbText->text();
        // QFontInfo describes the font actually in use, which can differ from the family that was
        // asked for.
        fixedPitch = QFontInfo(d->lbText->font()).fixedPitch();
        QTest::keyClick(d, Qt::Key_Return);
    });
    // Covers three spellings of a line break: \r\r gives two breaks, \r\n gives one, and the text
    // <cr> gives one.
    ShowMsg(QStringLiteral("Die Datei\r\r/tmp/a.qlmap\r\nwurde<cr>gespeichert."));
    EXPECT_EQ(shown, QStringLiteral("Die Datei\n\n/tmp/a.qlmap\nwurde\ngespeichert.\n\n "));
    EXPECT_FALSE(fixedPitch);
}

TEST_F(WithForm, SecondDialogDuringFirstKeepsItsOwnButtons)
{
    int inner = -1;
    WhenDialogShown([&](TF_MsgDlg *outer) {
        // Set up before the inner MsgDlg call, which blocks. Passing outer keeps the timer from
        // picking the first dialog, which is still visible.
        WhenDialogShown(
            [](TF_MsgDlg *d) {
                EXPECT_EQ(captions(*d), QStringList({"&Wiederholen", "&Schließen"}));
                // One Tab moves the frame from "Wiederholen" to "Schließen", so Return gives
                // mrClose.
                QTest::keyClick(d, Qt::Key_Tab);
                QTest::keyClick(d, Qt::Key_Return);
            },
            outer);
        inner = MsgDlg(QStringLiteral("Server meldet sich"), mtWarning, TMsgDlgButtons{mbRetry, mbClose}, 0);
        // The first dialog is still open with its own buttons and frame.
        EXPECT_EQ(ActiveMsgDlg(), outer);
        EXPECT_EQ(captions(*outer), QStringList({"&Ja", "&Nein"}));
        QTest::keyClick(outer, Qt::Key_Tab);
        QTest::keyClick(outer, Qt::Key_Return);
    });
    EXPECT_EQ(MsgDlg(QStringLiteral("Löschen?"), mtConfirmation, mbYesNo, 0), mrNo);
    EXPECT_EQ(inner, mrClose);
}

TEST_F(WithForm, OwnerDestroyedWhileDialogOpenGivesUnattendedAnswer)
{
    // Created on the heap because the callback deletes it while the dialog is open.
    auto *owner = new QWidget;
    owner->resize(400, 300);
    owner->show();
    SetMsgDlgOwner(owner);
    WhenDialogShown([owner](TF_MsgDlg *d) {
        EXPECT_EQ(d->parentWidget(), owner);
        // The dialog is a child of owner and is deleted with it, so d must not be used after this
        // line.
        delete owner; // takes the dialog with it while exec() runs
    });
    // With no dialog left to read a result from, the call falls back on the answer that keeps
    // things as they are: mrCancel for these three buttons.
    EXPECT_EQ(MsgDlg(QStringLiteral("Datei speichern?"), mtConfirmation, mbYesNoCancel, 0), mrCancel);
    EXPECT_EQ(ActiveMsgDlg(), nullptr);
    SetMsgDlgOwner(nullptr);
}

// Tab steps through the buttons and wraps from the last to the first. Shift+Tab goes the same way,
// not backwards: from 1 it leads to 2.
TEST(MsgDlgForm, TabMovesFrameRoundShiftTabToo)
{
    ShownDialog d(QStringLiteral("?"), mtConfirmation, mbYesNoCancel);
    EXPECT_EQ(framedIndex(*d), 0);
    QTest::keyClick(d.dlg.get(), Qt::Key_Tab);
    EXPECT_EQ(framedIndex(*d), 1);
    QTest::keyClick(d.dlg.get(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(framedIndex(*d), 2);
    QTest::keyClick(d.dlg.get(), Qt::Key_Tab);
    EXPECT_EQ(framedIndex(*d), 0);
    EXPECT_EQ(d->Index, 0);
    // Upper-case letters find nothing.
    QTest::keyClick(d.dlg.get(), 'N', Qt::ShiftModifier);
    EXPECT_EQ(d->Index, 0);
    // A letter moves the frame but presses nothing.
    QTest::keyClick(d.dlg.get(), Qt::Key_A);
    EXPECT_EQ(d->Index, 2);
    EXPECT_TRUE(d->isVisible());
    // Key_Enter is the key on the number pad, which has to act like Key_Return. The frame is on
    // "Abbruch", so the result is mrCancel.
    QTest::keyClick(d.dlg.get(), Qt::Key_Enter);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), mrCancel);
}

// Esc answers as the box's cancel or "Nein" button does, closes a box that only informs, and does
// nothing where no button means "no".
TEST(MsgDlgForm, EscapeAnswersAsCancelOrNoOrClosesAnInformation)
{
    // An answer of mrNone stands for a box that stays open. The empty set expects mrOk because the
    // dialog then supplies an OK button itself.
    const struct {
        TMsgDlgButtons buttons;
        int answer;
    } cases[] = {
        {mbYesNoCancel, mrCancel},
        {mbYesNo, mrNo},
        {mbOKCancel, mrCancel},
        {mbOK, mrOk},
        {TMsgDlgButtons{mbOK, mbHelp}, mrOk},
        {TMsgDlgButtons{}, mrOk},
        {mbAbortRetryIgnore, mrAbort},
        {TMsgDlgButtons{mbYes, mbYesToAll}, mrNone},
        {TMsgDlgButtons{mbOK, mbRetry}, mrNone},
    };
    for (const auto &c : cases) {
        ShownDialog d(QStringLiteral("?"), mtConfirmation, c.buttons);
        QTest::keyClick(d.dlg.get(), Qt::Key_Escape);
        // The box must be closed exactly when an answer is expected. Bits() in the failure text
        // tells which row of the table it was.
        EXPECT_EQ(d->isVisible(), c.answer == mrNone) << c.buttons.Bits();
        EXPECT_EQ(d->result(), c.answer) << c.buttons.Bits();
    }
    // Through the modal path as every message of the program takes it.
    WhenDialogShown([](TF_MsgDlg *d) { QTest::keyClick(d, Qt::Key_Escape); });
    EXPECT_EQ(MsgDlg(QStringLiteral("Jetzt speichern?"), mtConfirmation, mbYesNo, 0), mrNo);
}

// The close button answers as Escape does, never with a result that is none of the buttons; a
// question whose "Nein" gives something up names the answer that keeps it, and Escape, the close
// button and an unattended run all take that one.
TEST(MsgDlgForm, CloseButtonAndTheAnswerThatKeepsTheData)
{
    const struct {
        TMsgDlgButtons buttons;
        // The answer the question names as the one that loses nothing; mrNone if it names none.
        int keep;
        bool byClose;
        int answer; // mrNone: the box stays open
    } cases[] = {
        {mbYesNo, mrNone, true, mrNo},
        {mbYesNoCancel, mrNone, true, mrCancel},
        {mbOK, mrNone, true, mrOk},
        {TMsgDlgButtons{mbYes, mbYesToAll}, mrNone, true, mrNone},
        {mbYesNo, mrYes, false, mrYes},
        {mbYesNo, mrYes, true, mrYes},
        {mbYesNo, mrCancel, false, mrNo}, // a keep answer that is none of the buttons is not given
    };
    for (const auto &c : cases) {
        // Help context and fixed font are given their defaults here just to reach the last
        // argument.
        ShownDialog d(QStringLiteral("?"), mtConfirmation, c.buttons, 0, false, c.keep);
        if (c.byClose)
            d->close();
        else
            QTest::keyClick(d.dlg.get(), Qt::Key_Escape);
        EXPECT_EQ(d->isVisible(), c.answer == mrNone) << c.buttons.Bits() << " " << c.keep << " " << c.byClose;
        EXPECT_EQ(d->result(), c.answer) << c.buttons.Bits() << " " << c.keep << " " << c.byClose;

        TMsgDlgRequest req;
        req.Buttons = c.buttons;
        req.KeepResult = c.keep;
        // The unattended answer is compared where the box itself gives one. The row that stays
        // open has nothing to compare with.
        if (c.answer != mrNone) {
            EXPECT_EQ(DefaultMsgDlgAnswer(req), c.answer) << c.buttons.Bits() << " " << c.keep;
        }
    }
    // Through the modal path with the answer named by the question.
    WhenDialogShown([](TF_MsgDlg *d) { QTest::keyClick(d, Qt::Key_Escape); });
    // The last argument is the answer to keep. Escape therefore gives mrYes, where a plain
    // "Ja"/"Nein" box would give mrNo.
    EXPECT_EQ(MsgDlg(QStringLiteral("Soll das aktuelle Passwort beibehalten werden?"), mtConfirmation, mbYesNo, 0, mrYes), mrYes);
}

// A question whose "Ja" would replace something opens with the frame on "Nein": Enter, Escape and
// the modal path without a key press all keep the file. Without a named button the frame starts
// on the first; a named button the question does not offer changes nothing.
TEST(MsgDlgForm, TheFrameStartsOnTheButtonTheQuestionNames)
{
    const struct {
        TMsgDlgButtons buttons;
        // The result of the button that should get the frame, while framed below is that button's
        // place in the row and enter the result of pressing Return at once.
        int focus;
        int framed;
        int enter;
    } cases[] = {
        {mbYesNo, mrNo, 1, mrNo},
        {mbYesNo, mrNone, 0, mrYes},
        {mbYesNoCancel, mrCancel, 2, mrCancel},
        {mbYesNo, mrCancel, 0, mrYes},
    };
    for (const auto &c : cases) {
        // The request is built by hand because ShownDialog has no argument for FocusResult.
        TMsgDlgRequest req;
        req.Msg = QStringLiteral("Überschreiben?");
        req.DlgType = mtConfirmation;
        req.Buttons = c.buttons;
        req.FocusResult = c.focus;
        TF_MsgDlg d(nullptr);
        d.Setup(req);
        d.show();
        EXPECT_EQ(framedIndex(d), c.framed) << c.buttons.Bits() << " " << c.focus;
        QTest::keyClick(&d, Qt::Key_Return);
        EXPECT_EQ(d.result(), c.enter) << c.buttons.Bits() << " " << c.focus;
    }
    WhenDialogShown([](TF_MsgDlg *d) { QTest::keyClick(d, Qt::Key_Return); });
    // The last two arguments are the answer to keep and the button to frame, here both mrNo. The
    // callback presses Return without moving the frame first.
    EXPECT_EQ(MsgDlg(QStringLiteral("Die Datei x existiert bereits!\r\rÜberschreiben?"), mtConfirmation, mbYesNo, 0, mrNo, mrNo),
              mrNo);
}

// Cancel and Abort carry the same caption, so A fits both. The search begins at the first button
// and not after the current one: from index 1 it goes back to 0. The result mrCancel shows which
// of the two stands first.
TEST(MsgDlgForm, SameWordTwiceLetterFindsTheFirst)
{
    ShownDialog d(QStringLiteral("?"), mtError, TMsgDlgButtons{mbCancel, mbAbort});
    EXPECT_EQ(captions(*d), QStringList({"&Abbruch", "&Abbruch"}));
    EXPECT_EQ(d->lbInfo->text(), QStringLiteral("Fehler"));
    EXPECT_EQ(d->GlyphIndex, 3);
    QTest::keyClick(d.dlg.get(), Qt::Key_Tab);
    EXPECT_EQ(d->Index, 1);
    QTest::keyClick(d.dlg.get(), Qt::Key_A);
    EXPECT_EQ(d->Index, 0);
    QTest::keyClick(d.dlg.get(), Qt::Key_Return);
    EXPECT_EQ(d->result(), mrCancel);
}

TEST(MsgDlgForm, AllButtonsInPlacingOrderGermanAndEnglish)
{
    const TMsgDlgButtons all{mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore,
                             mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose};
    {
        ShownDialog d(QStringLiteral("x"), mtWarning, all);
        // The order is the dialog's own and not that of the set above: OK comes first and help
        // last.
        EXPECT_EQ(captions(*d), QStringList({"O&K", "&Ja", "Ja A&lle", "&Nein", "Nein Alle", "&Abbruch",
                                              "&Ignorieren", "&Abbruch", "&Wiederholen", "&Schließen", "Alle",
                                              "&Hilfe"}));
        EXPECT_EQ(d->lbInfo->text(), QStringLiteral("Warnung !"));
        EXPECT_EQ(d->GlyphIndex, 0);
        // Buttons stand in list order, each at least 130 pixels wide. Twelve of them are wider
        // than the screen: the row continues below, and the dialog stays within the screen.
        const QRect area = d->screen()->availableGeometry();
        // The dialog may not be wider than the free area of the screen, so the row of buttons has
        // to wrap.
        EXPECT_LE(d->width(), area.width());
        for (int i = 0; i < d->ButtonList.size(); ++i) {
            TMsgDlgButton *b = d->ButtonList[i].second;
            EXPECT_GE(b->width(), 130);
            const QPoint at = b->mapTo(d.dlg.get(), QPoint(0, 0));
            EXPECT_LE(at.x() + b->width(), d->width());
            if (i > 0) {
                const QPoint before = d->ButtonList[i - 1].second->mapTo(d.dlg.get(), QPoint(0, 0));
                // Reading order: the next button is either in a lower row or further right in the
                // same one.
                EXPECT_TRUE(before.y() < at.y() || (before.y() == at.y() && before.x() < at.x()));
            }
        }
        std::vector<int> tags;
        for (const auto &p : d->ButtonList)
            tags.push_back(p.second->Tag());
        // The tags tell equal captions apart: the first "Abbruch" has 2 and the second 3.
        EXPECT_EQ(tags, (std::vector<int>{1, 6, 14, 7, 13, 2, 5, 3, 4, 8, 12, 9}));
    }
    TDlgSettings saved = MsgDlgSettings;
    // Switches the captions to English for the dialogs set up from here on. The setting is global
    // and this test has no fixture, so it is restored at the end.
    MsgDlgSettings.lang = 2;
    {
        ShownDialog d(QStringLiteral("x"), mtInformation, TMsgDlgButtons{mbOK, mbYes, mbNo, mbCancel});
        EXPECT_EQ(captions(*d), QStringList({"O&K", "&Yes", "&No", "&Cancel"}));
        EXPECT_EQ(d->lbInfo->text(), QStringLiteral("Information"));
    }
    {
        ShownDialog d(QStringLiteral("x"), mtCustom, mbOK);
        EXPECT_EQ(d->lbInfo->text(), QStringLiteral("Warnung"));
        // A custom message has no picture, which shows as index -1.
        EXPECT_EQ(d->GlyphIndex, -1);
    }
    MsgDlgSettings = saved;
}

// Mouse and keyboard differ here. A click on help sends a request and leaves the box open, while
// Enter on the framed help button closes it with mrHelp and sends nothing.
TEST(MsgDlgForm, HelpButtonAsksForHelpAndStaysOpenEnterClosesWithNine)
{
    QSignalSpy spy(&DefaultMessageManager(), &TMessageManager::StringMessage);
    // A help context other than 0 adds the help button, although only mbOK is asked for.
    ShownDialog d(QStringLiteral("?"), mtInformation, mbOK, 4711);
    EXPECT_EQ(captions(*d), QStringList({"O&K", "&Hilfe"}));
    QTest::mouseClick(d->ButtonList[1].second, Qt::LeftButton);
    ASSERT_EQ(spy.count(), 1);
    // The request is one string of a name and the help context, so 4711 comes back after the
    // equals sign.
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("Leafdock=4711"));
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->result(), 0);
    QTest::keyClick(d.dlg.get(), Qt::Key_H);
    QTest::keyClick(d.dlg.get(), Qt::Key_Return);
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(d->result(), mrHelp);
    EXPECT_EQ(spy.count(), 1);

    // Without the no-return setting the help button is an ordinary button.
    TDlgSettings saved = MsgDlgSettings;
    // With the setting off, a click closes the box with mrHelp, and the spy's count stays at 1.
    MsgDlgSettings.HelpButtonNoReturn = false;
    ShownDialog d2(QStringLiteral("?"), mtInformation, mbHelp);
    QTest::mouseClick(d2->ButtonList[0].second, Qt::LeftButton);
    EXPECT_EQ(d2->result(), mrHelp);
    EXPECT_EQ(spy.count(), 1);
    MsgDlgSettings = saved;
}

TEST(MsgDlgForm, MessageIsPlainTextAndCopiedAsShown)
{
    const QString msg = QStringLiteral("<b>Antwort</b> des Servers: <img src=x> & mehr");
    // Contains tags and an ampersand, which would vanish or turn into formatting if the label took
    // the message for rich text.
    ShownDialog d(msg, mtError, mbOK);
    EXPECT_EQ(d->lbText->textFormat(), Qt::PlainText);
    EXPECT_EQ(d->lbText->text(), msg + QStringLiteral("\n\n "));
    // The action is looked up by its object name, so renaming it in the dialog breaks this test
    // and the one for long paths.
    QAction *copy = d->findChild<QAction *>(QStringLiteral("mnu_CopyStrToClipb"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), QStringLiteral("Meldung in die Zwischenablage kopieren"));
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), msg + QStringLiteral("\n\n "));
}

TEST(MsgDlgForm, BoxFitsItsMessageAndGrowsAtMostAddMaxHeightAroundItsCentre)
{
    // One line: a box much lower than the design size, its whole message visible, still centred
    // where the design size was.
    ShownDialog shortOne(QStringLiteral("kurz"), mtInformation, mbOK);
    // The design size is 630 x 415. A short message must save at least 100 pixels of height and
    // leave the width alone.
    EXPECT_LT(shortOne->height(), 415 - 100);
    EXPECT_EQ(shortOne->width(), 630);
    // The centre stays at 300 + 207 = 507. One pixel of tolerance covers the halving of an odd
    // height.
    EXPECT_NEAR(shortOne->y() + shortOne->height() / 2, 300 + 415 / 2, 1);
    // The visible area is at least as high as the wrapped text needs, so nothing has to be
    // scrolled.
    EXPECT_GE(shortOne->VertScrollBox1->viewport()->height(),
              shortOne->lbText->heightForWidth(shortOne->VertScrollBox1->viewport()->width()));

    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("Zeile %1").arg(i);
    ShownDialog longOne(lines.join(QLatin1Char('\n')), mtInformation, mbOK);
    // 200 lines need more than the limit, so the height stops at 415 + 400 = 815. Half of the
    // growth goes upwards, which puts the top edge at 100.
    EXPECT_EQ(longOne->height(), 415 + 400);
    EXPECT_EQ(longOne->y(), 300 - 200);

    // A few lines more than fit: grows by less than the limit, still centred.
    ShownDialog some(lines.mid(0, 14).join(QLatin1Char('\n')), mtInformation, mbOK);
    const int grow = some->height() - 415;
    EXPECT_GT(grow, 0);
    EXPECT_LT(grow, 400);
    EXPECT_EQ(some->y(), 300 - grow / 2);
}

// A message with a long path: the dialog stays within the screen and the path wraps inside the
// message area, every character of it there; the copy command hands on the message unchanged.
TEST(MsgDlgForm, LongPathWrapsInsideADialogNoWiderThanTheScreen)
{
    QString path = QStringLiteral("/home/anwender/Dokumente");
    while (path.size() < 2000)
        path += QStringLiteral("/Unterordner_mit_einem_recht_langen_Namen_%1").arg(path.size());
    // A run without spaces or slashes, the hardest case for wrapping.
    const QString unbroken(300, QLatin1Char('x'));
    const QString msg = QStringLiteral("Die Datei\n\n") + path + QStringLiteral("\n\nist nicht lesbar. ") + unbroken;
    ShownDialog d(msg, mtError, TMsgDlgButtons{mbOK, mbCancel});
    // Lets pending layout events run before sizes and positions are read.
    QApplication::processEvents();
    const QRect area = d->screen()->availableGeometry();
    EXPECT_LE(d->width(), area.width());
    EXPECT_GE(d->x(), area.left());
    EXPECT_LE(d->geometry().right(), area.right());
    QWidget *viewport = d->VertScrollBox1->viewport();
    EXPECT_LE(d->lbText->width(), viewport->width()) << "nothing runs out at the right";
    const QFontMetrics fm(d->lbText->font());
    EXPECT_GT(d->lbText->heightForWidth(viewport->width()), 20 * fm.lineSpacing()) << "the path is wrapped";
    // The label may hold zero-width spaces (U+200B) as places to break the path. They are taken
    // out before the comparison, whereas the clipboard text below must not contain any.
    EXPECT_EQ(QString(d->lbText->text()).remove(QChar(0x200B)), msg + QStringLiteral("\n\n "));
    d->findChild<QAction *>(QStringLiteral("mnu_CopyStrToClipb"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), msg + QStringLiteral("\n\n "));
}

// An empty set of buttons still gets an OK button, so the box can be answered and gives mrOk.
TEST(MsgDlgForm, NoButtonsStillClosable)
{
    ShownDialog d(QStringLiteral("?"), mtInformation, TMsgDlgButtons{});
    EXPECT_EQ(captions(*d), QStringList{QStringLiteral("O&K")});
    QTest::keyClick(d.dlg.get(), Qt::Key_Return);
    EXPECT_EQ(d->result(), mrOk);
}

TEST(MsgDlgForm, ButtonColoursFollowTheMouse)
{
    ShownDialog d(QStringLiteral("?"), mtInformation, mbOKCancel);
    TMsgDlgButton *b = d->ButtonList[1].second;
    EXPECT_EQ(b->Color(), TColorToQColor(MsgDlgSettings.btnColor));
    // The event is sent straight to the button, so the test does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(b, &enter);
    EXPECT_EQ(b->Color(), QColor(255, 165, 0));
    QTest::mousePress(b, Qt::LeftButton);
    EXPECT_EQ(b->Color(), QColor(244, 164, 96));
    // The point lies 20 pixels left of the button, so the colour goes straight back to the resting
    // one and the dialog stays open.
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(-20, 5)); // released outside: no click
    EXPECT_EQ(b->Color(), TColorToQColor(MsgDlgSettings.btnColor));
    EXPECT_TRUE(d->isVisible());
}

TEST(MsgDlgForm, CaptionBarDragsTheWindow)
{
    ShownDialog d(QStringLiteral("?"), mtInformation, mbOK);
    const QPoint start = d->pos();
    QLabel *cap = d->lblCaption;
    // Works out the local position from the global one each time, because the label moves along
    // with the window during the drag.
    auto send = [&](QEvent::Type t, QPoint global, Qt::MouseButton b, Qt::MouseButtons bs) {
        QMouseEvent e(t, QPointF(cap->mapFromGlobal(global)), QPointF(global), b, bs, Qt::NoModifier);
        QCoreApplication::sendEvent(cap, &e);
    };
    const QPoint g = cap->mapToGlobal(QPoint(10, 10));
    send(QEvent::MouseButtonPress, g, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, g + QPoint(30, 12), Qt::NoButton, Qt::LeftButton);
    // Offsets count from where the button was pressed, not from the last move: the window ends 50,
    // 20 from its start and not 80, 32.
    send(QEvent::MouseMove, g + QPoint(50, 20), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, g + QPoint(50, 20), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(d->pos(), start + QPoint(50, 20));
    // No button is held any more, so this move must leave the window where it is.
    send(QEvent::MouseMove, g + QPoint(90, 90), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(d->pos(), start + QPoint(50, 20));
}

TEST(MsgDlgForm, FocusFrameNeedsExactlyFourEdges)
{
    QWidget w;
    try {
        AddFocusFrame(&w, {alLeft, alRight, alTop});
        // Reached when the call with three edges does not throw.
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Es müssen genau 4 Alignments angegeben werden."));
    }
    // The number of edges is checked before anything is created, so the failed call leaves no
    // partial frame behind.
    EXPECT_TRUE(w.children().isEmpty());
    w.resize(100, 40);
    AddFocusFrame(&w, {alLeft, alRight, alTop, alBottom});
    // A new frame starts hidden and appears when ShowFocusFrame asks for it.
    EXPECT_FALSE(FocusFrameVisible(&w));
    ShowFocusFrame(&w, true);
    EXPECT_TRUE(FocusFrameVisible(&w));
}

TEST_F(WithForm, MessageAskedFromAModalWindowBelongsToItNotToTheMainWindow)
{
    QWidget mainWindow;
    mainWindow.show();
    SetMsgDlgOwner(&mainWindow);
    QDialog modal(nullptr);
    QWidget *ownerSeen = nullptr;
    // Queued now but run inside modal.exec(), so the message is asked for while the modal window
    // is open. Its accept() then ends that loop.
    QTimer::singleShot(0, &modal, [&] {
        WhenDialogShown([&](TF_MsgDlg *d) {
            ownerSeen = d->parentWidget();
            // Ends the dialog directly with a result, since this test is about the parent and not
            // the buttons.
            d->done(mrOk);
        });
        ShowMsg(QStringLiteral("Anschrift nicht vollständig"));
        modal.accept();
    });
    modal.exec();
    EXPECT_EQ(ownerSeen, &modal);
    // With no modal window open, the main window owns the message.
    WhenDialogShown([&](TF_MsgDlg *d) {
        ownerSeen = d->parentWidget();
        d->done(mrOk);
    });
    ShowMsg(QStringLiteral("Gespeichert"));
    EXPECT_EQ(ownerSeen, &mainWindow);
    // mainWindow is a local, so the owner is cleared before it goes out of scope.
    SetMsgDlgOwner(nullptr);
}
