// The message functions as the headless layers see them: the answer hook, the MsgBox
// mapping of flags, the fixed-font option and the answer without any handler.
#include <gtest/gtest.h>

#include "tw_msgdlg.h"

// The two queued answers go to the first two questions in order, mrNo and then mrYes. The third
// question finds the queue empty and gets mrCancel. ShowMsg is recorded as well, which makes four
// calls.
TEST(MsgDlgHook, ResponderRecordsQuestionAndHandsOutAnswersInOrder)
{
    // The caption is global state: it must be set before the questions so that their requests
    // carry it, and the last line clears it for later tests.
    MsgDlgSettings.DialogCaptionText = QStringLiteral("Quillmap Test");
    ScopedMsgResponder r({mrNo, mrYes});
    EXPECT_EQ(MsgDlg(QStringLiteral("Löschen?"), mtConfirmation, mbYesNo, 0), mrNo);
    EXPECT_EQ(ShowMsgDialog(QStringLiteral("<b>Text</b>"), mtWarning, {mbYes, mbNo, mbCancel}, 77), mrYes);
    // Queue empty: the fallback of an unattended run.
    EXPECT_EQ(ShowMsgDialog(QStringLiteral("Noch einmal?"), mtConfirmation, mbYesNoCancel, 0), mrCancel);
    ShowMsg(QStringLiteral("Fertig"));

    // Ends the test on a wrong count, because the index 1 below needs at least two recorded calls.
    ASSERT_EQ(r.Calls().size(), 4u);
    const TMsgDlgRequest &second = r.Calls()[1];
    EXPECT_EQ(second.Msg, QStringLiteral("<b>Text</b>"));
    EXPECT_EQ(second.DlgType, mtWarning);
    EXPECT_EQ(second.Buttons, mbYesNoCancel);
    EXPECT_EQ(second.HelpCtx, 77);
    EXPECT_EQ(second.Caption, QStringLiteral("Quillmap Test"));
    EXPECT_EQ(r.Last().DlgType, mtInformation);
    EXPECT_EQ(r.Last().Buttons, TMsgDlgButtons(mbOK));
    EXPECT_EQ(r.Last().HelpCtx, 0);
    EXPECT_EQ(r.Messages(), QStringList({"Löschen?", "<b>Text</b>", "Noch einmal?", "Fertig"}));
    MsgDlgSettings.DialogCaptionText.clear();
}

TEST(MsgDlgHook, ResponderRestoresPreviousHandlerAndNests)
{
    // The final check for no handler only means something if none was installed at the start.
    ASSERT_FALSE(HasMsgDlgHandler());
    {
        ScopedMsgResponder outer({mrOk});
        {
            ScopedMsgResponder inner;
            inner.SetFallback(mrIgnore);
            EXPECT_EQ(MsgDlg(QStringLiteral("a"), mtError, mbAbortRetryIgnore, 0), mrIgnore);
            // The inner responder hides the outer one: the question is not recorded there and does
            // not use up its mrOk, which is still queued for the next question.
            EXPECT_EQ(outer.Calls().size(), 0u);
        }
        EXPECT_EQ(MsgDlg(QStringLiteral("b"), mtError, mbOKCancel, 0), mrOk);
        EXPECT_EQ(outer.Calls().size(), 1u);
        EXPECT_EQ(outer.PendingAnswers(), 0u);
    }
    EXPECT_FALSE(HasMsgDlgHandler());
}

TEST(MsgDlgHook, OnAskAnswersFromTheQuestion)
{
    // The queued mrCancel differs from both answers the callback can give, so an answer taken from
    // the queue would show.
    ScopedMsgResponder r({mrCancel});
    r.OnAsk([](const TMsgDlgRequest &q) { return q.Msg.contains(QLatin1String("Speichern")) ? mrYes : mrNo; });
    EXPECT_EQ(MsgDlg(QStringLiteral("Speichern?"), mtConfirmation, mbYesNoCancel, 0), mrYes);
    EXPECT_EQ(MsgDlg(QStringLiteral("Verwerfen?"), mtConfirmation, mbYesNoCancel, 0), mrNo);
    EXPECT_EQ(r.PendingAnswers(), 1u); // OnAsk takes precedence over the queue
}

TEST(MsgDlgHook, MsgBoxFlagsChooseTypeAndButtons)
{
    struct Case {
        unsigned flags;
        TMsgDlgType type;
        TMsgDlgButtons buttons;
    };
    // The low hex digit picks the buttons and the next one the type. For example, 0x31 gives
    // mbOKCancel from the 1 and mtWarning from the 3. A digit without a mapping falls back to mbOK
    // or mtConfirmation, so 0x27 keeps its type and gets mbOK.
    const Case cases[] = {
        {0x00, mtConfirmation, mbOK},
        {0x24, mtConfirmation, mbYesNo},
        {0x10, mtError, mbOK},
        {0x31, mtWarning, mbOKCancel},
        {0x42, mtInformation, mbAbortRetryIgnore},
        {0x13, mtError, mbYesNoCancel},
        {0x05, mtConfirmation, TMsgDlgButtons{mbCancel, mbRetry}},
        {0x56, mtConfirmation, mbOK}, // unknown icon and button bits
        {0x27, mtConfirmation, mbOK},
    };
    for (const Case &c : cases) {
        // A new responder for each case keeps the count at one. Its mrRetry must come back from
        // MsgBox unchanged, even where the box has no such button, as with 0x00.
        ScopedMsgResponder r({mrRetry});
        EXPECT_EQ(MsgBox(0, QStringLiteral("Text"), QStringLiteral("Titel"), c.flags), mrRetry);
        ASSERT_EQ(r.Calls().size(), 1u);
        EXPECT_EQ(r.Last().DlgType, c.type) << "flags " << c.flags;
        EXPECT_EQ(r.Last().Buttons, c.buttons) << "flags " << c.flags;
        EXPECT_EQ(r.Last().HelpCtx, 0);
        EXPECT_EQ(r.Last().BoxCaption, QStringLiteral("Titel"));
    }
}

TEST(MsgDlgHook, ShowMsgOptUsesFixedFontOnceOnly)
{
    ScopedMsgResponder r;
    MsgDlgSettings.UseFixedFont = false;
    // The option holds for this one message: the request is marked as fixed font, while the plain
    // ShowMsg after it is not.
    ShowMsgOpt(QStringLiteral("Tabelle"), 12, true);
    ShowMsg(QStringLiteral("Normal"));
    ASSERT_EQ(r.Calls().size(), 2u);
    EXPECT_TRUE(r.Calls()[0].FixedFont);
    EXPECT_EQ(r.Calls()[0].HelpCtx, 12);
    EXPECT_FALSE(r.Calls()[1].FixedFont);
    EXPECT_FALSE(MsgDlgSettings.UseFixedFont);

    // The remembered value is restored even when the handler throws.
    r.OnAsk([](const TMsgDlgRequest &) -> int { throw std::runtime_error("x"); });
    // Starts from the opposite of the argument passed below, so a value left behind by the
    // throwing call would be noticed.
    MsgDlgSettings.UseFixedFont = true;
    EXPECT_THROW(ShowMsgOpt(QStringLiteral("a"), 0, false), std::runtime_error);
    EXPECT_TRUE(MsgDlgSettings.UseFixedFont);
    MsgDlgSettings.UseFixedFont = false;
}

TEST(MsgDlgHook, WithoutHandlerTheLeastChangingAnswerIsGiven)
{
    ASSERT_FALSE(HasMsgDlgHandler());
    struct Case {
        TMsgDlgButtons buttons;
        int expected;
    };
    // Cancel wins over No, and No over Yes. Where none of the declining buttons is present the
    // leftmost one counts, and an empty set still yields mrOk.
    const Case cases[] = {
        {mbOK, mrOk},
        {mbYesNo, mrNo},
        {mbYesNoCancel, mrCancel},
        {mbAbortRetryIgnore, mrAbort},
        {TMsgDlgButtons{mbRetry, mbIgnore}, mrIgnore}, // leftmost placed
        {TMsgDlgButtons{mbYes, mbAll}, mrYes},
        {TMsgDlgButtons{}, mrOk},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MsgDlg(QStringLiteral("ohne Fenster"), mtConfirmation, c.buttons, 0), c.expected);
    // MsgBox takes the same path without a handler: a yes/no question is answered with no.
    EXPECT_EQ(MsgBox(nullptr, QStringLiteral("x"), QString(), MB_YESNO | MB_ICONQUESTION), IDNO);
}

TEST(MsgDlgHook, ButtonOrderAndResults)
{
    // Left-to-right placing order with the results the callers compare against.
    const int expected[] = {1, 6, 14, 7, 13, 2, 5, 3, 4, 8, 12, 9};
    // The table and the lookup by button must agree at each position, so both are checked against
    // the same number.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(MsgDlgButtonOrder[i].ModalResult, expected[i]) << i;
        EXPECT_EQ(ModalResultOfButton(MsgDlgButtonOrder[i].Button), expected[i]);
    }
    // The set goes from {Yes} to {Yes, Help} and then to {Help}; the union with mbNo gives {No,
    // Help}.
    TMsgDlgButtons b{mbYes};
    b.Include(mbHelp);
    EXPECT_TRUE(b.Contains(mbHelp));
    b.Exclude(mbYes);
    EXPECT_FALSE(b.Contains(mbYes));
    EXPECT_EQ(b | mbNo, (TMsgDlgButtons{mbNo, mbHelp}));
}

TEST(MsgDlgHook, MessageManagerBroadcastsToListeners)
{
    QStringList got;
    // The lambda holds a reference to the local list, so the connection must be cut before the
    // test returns. The message sent after the disconnect must not arrive, which leaves one entry.
    auto c = QObject::connect(&DefaultMessageManager(), &TMessageManager::StringMessage,
                              [&](const QString &t) { got << t; });
    DefaultMessageManager().SendMessage(QStringLiteral("Leafdock=42"));
    QObject::disconnect(c);
    DefaultMessageManager().SendMessage(QStringLiteral("Leafdock=43"));
    EXPECT_EQ(got, QStringList{QStringLiteral("Leafdock=42")});
}

TEST(MsgDlgHook, EveryFormOfLineBreakBecomesOneLineFeedOnScreen)
{
    // A CR takes a directly following LF with it; any other CR or LF counts alone. In "a\r\r\r\nb"
    // two single CRs and one CR LF make three breaks. The placeholders match only in lower case
    // and complete.
    const struct {
        const char *text;
        const char *shown;
    } cases[] = {
        {"a\rb", "a\nb"},
        {"a\r\nb", "a\nb"},        // CR LF is one break, not two
        {"a\nb", "a\nb"},
        {"a\n\rb", "a\n\nb"},      // LF CR are two
        {"a\r\r\r\nb", "a\n\n\nb"},
        {"a<cr><cr>b<lf>c", "a\n\nb\nc"},
        {"a<cr", "a<cr"},          // no placeholder: left as written
        {"<CR>x<c r>", "<CR>x<c r>"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DisplayLineBreaks(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
}
