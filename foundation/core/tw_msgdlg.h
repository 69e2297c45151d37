#pragma once
// Message dialogs of the program: every message, warning, question and error goes through
// ShowMsgDialog and its wrappers. This header needs Qt Core only, so the headless layers
// (storage, data, tools) can ask questions too. The questions are answered by a handler:
//   - the program installs the real dialog at start (InstallMsgDlgForm in tw_msgdlgvcl.h);
//   - tests install a ScopedMsgResponder that records each question and answers it;
//   - without any handler (command-line tools) the message goes to stderr and the
//     documented default answer is returned (see DefaultMsgDlgAnswer).
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <deque>
#include <functional>
#include <initializer_list>
#include <vector>

// The answer of every control whose command is not part of this program version.
inline const QString CommandNotAvailableText =
    QStringLiteral("Dieser Befehl steht in dieser Programmversion noch nicht zur Verfügung.");

// Colour values hold blue, green and red from the high to the low byte (0x00BBGGRR);
// values with the high byte 0xFF name system colours.
using TColor = quint32;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose,
};

// A set of dialog buttons: TMsgDlgButtons{mbYes, mbNo}, or one button, combined with |.
class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(TMsgDlgBtn b) : m_bits(1u << b) {}
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> list)
    {
        for (TMsgDlgBtn b : list)
            m_bits |= 1u << b;
    }
    constexpr bool Contains(TMsgDlgBtn b) const { return (m_bits >> b) & 1u; }
    constexpr bool IsEmpty() const { return m_bits == 0; }
    constexpr TMsgDlgButtons &Include(TMsgDlgBtn b) { m_bits |= 1u << b; return *this; }
    constexpr TMsgDlgButtons &Exclude(TMsgDlgBtn b) { m_bits &= ~(1u << b); return *this; }
    constexpr unsigned Bits() const { return m_bits; }
    friend constexpr TMsgDlgButtons operator|(TMsgDlgButtons a, TMsgDlgButtons b)
    {
        TMsgDlgButtons r;
        r.m_bits = a.m_bits | b.m_bits;
        return r;
    }
    friend constexpr bool operator==(TMsgDlgButtons a, TMsgDlgButtons b) { return a.m_bits == b.m_bits; }

private:
    unsigned m_bits = 0;
};

inline constexpr TMsgDlgButtons mbYesNo{mbYes, mbNo};
inline constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline constexpr TMsgDlgButtons mbYesAllNoAllCancel{mbYes, mbYesToAll, mbNo, mbNoToAll, mbCancel};
inline constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};
inline constexpr TMsgDlgButtons mbAbortIgnore{mbAbort, mbIgnore};

// Modal results of the dialog buttons (and of the program's modal forms).
enum : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

// Results and flags of MsgBox, with the values of the usual message-box calls.
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };
enum : unsigned {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_ABORTRETRYIGNORE = 0x02,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_RETRYCANCEL = 0x05,
    MB_ICONHAND = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONASTERISK = 0x40,
    MB_ICONINFORMATION = 0x40,
};

// Buttons in the order in which the dialog places them from left to right, with their
// key in the word table and their modal result. mbOK is the dialog's own button.
struct TMsgDlgButtonInfo {
    TMsgDlgBtn Button;
    const char *Key;
    int ModalResult;
};
inline constexpr TMsgDlgButtonInfo MsgDlgButtonOrder[12] = {
    {mbOK, "ok", mrOk},
    {mbYes, "yes", mrYes},
    {mbYesToAll, "yes all", mrYesToAll},
    {mbNo, "no", mrNo},
    {mbNoToAll, "no all", mrNoToAll},
    {mbCancel, "cancel", mrCancel},
    {mbIgnore, "ignore", mrIgnore},
    {mbAbort, "abort", mrAbort},
    {mbRetry, "retry", mrRetry},
    {mbClose, "close", mrClose},
    {mbAll, "all", mrAll},
    {mbHelp, "help", mrHelp},
};

// The modal result a button returns (mbHelp: 9).
int ModalResultOfButton(TMsgDlgBtn b);

// Appearance settings of the message dialogs; one global instance, MsgDlgSettings.
struct TDlgSettings {
    int lang = 1;                     // word table: 1 German, 2 English
    TColor btnColor = 0x4B4E4F;       // button background
    TColor btnTextColor = 0xFFFFFF;   // button text
    TColor btnStrokeColor = 0xFFAC56; // focus frame
    TColor btnClickColor = 0x60A4F4;  // button background while the mouse button is down
    TColor recColor = 0;
    TColor HeadBack = 0x4B4E4F;       // header band
    TColor HeadText = 0xFFFFFF;       // heading word and caption-bar text
    int AddMaxHeight = 400;           // most pixels the dialog grows for a long message
    TColor MsgTextColor = 0;          // message text
    bool HelpButtonNoReturn = true;   // the help button asks for help and leaves the dialog open
    bool UseFixedFont = false;        // message in a fixed-pitch font
    bool AutoResetFixedFont = true;
    QString StyleName;                // visual style given to the dialog form
    TColor DialogCaptionColor = 0x3A3A3A;
    QString DialogCaptionText;        // caption bar text; empty: the program file's name
};
// Program-wide: the look of every message dialog.
extern TDlgSettings MsgDlgSettings;

// The text of the caption bar: DialogCaptionText, or the program file's name without extension.
QString MsgDlgCaptionText();

// The text as it is shown on screen: messages write their line breaks as CR, CR LF, LF or the
// placeholder "<cr>" ("<lf>"), and each of them becomes one line feed, the only break a label
// knows. The questions keep their texts as written; only what is shown goes through here.
QString DisplayLineBreaks(const QString &Text);

// One question as the handler sees it.
struct TMsgDlgRequest {
    QString Msg;
    TMsgDlgType DlgType = mtInformation;
    TMsgDlgButtons Buttons;
    int HelpCtx = 0;
    QString Caption;    // the caption bar text the dialog shows (MsgDlgCaptionText)
    QString BoxCaption; // the Caption argument of MsgBox (not shown); empty for the other calls
    bool FixedFont = false; // the message is shown in the fixed-pitch font
    // The answer that loses nothing, for a question whose "Nein" or cancel answer would discard
    // something: Escape and the close button give it. mrNone: the usual answer (MsgDlgEscapeResult).
    int KeepResult = mrNone;
    // The button that shows the focus frame when the dialog opens, so Enter presses it; for a
    // question whose "Ja" would replace or lose something, the answer that keeps it. mrNone: the
    // first button.
    int FocusResult = mrNone;
};

using TMsgDlgHandler = std::function<int(const TMsgDlgRequest &)>;

// Installs the handler that shows (or answers) every message; returns the previous one.
// An empty handler removes it (headless mode).
TMsgDlgHandler SetMsgDlgHandler(TMsgDlgHandler handler);
bool HasMsgDlgHandler();

// The answer given without a handler: mrCancel when Cancel is offered, else mrNo, mrAbort,
// mrClose, mrOk in that order, else the result of the leftmost button; mrOk for an empty set.
int DefaultMsgDlgAnswer(TMsgDlgButtons buttons);
// The same for one question: its KeepResult when it names one of its buttons.
int DefaultMsgDlgAnswer(const TMsgDlgRequest &Request);
// Whether one of Buttons answers with Result.
bool MsgDlgOffers(TMsgDlgButtons Buttons, int Result);

// The message dialog with the text, the picture and heading of the type and the buttons;
// returns the modal result of the pressed button. A help context other than 0 adds the
// help button. KeepResult, FocusResult: see TMsgDlgRequest.
int ShowMsgDialog(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx, int KeepResult = mrNone,
                  int FocusResult = mrNone);
// The same dialog; passes everything on unchanged.
int MsgDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx, int KeepResult = mrNone,
           int FocusResult = mrNone);
// Information message with one OK button.
void ShowMsg(const QString &Msg);
// Information message with one OK button and a help context, optionally in the fixed font.
void ShowMsgOpt(const QString &Msg, int HelpCtx, bool FixedFont);
// The usual message-box call on the program's dialog: the flags choose type and buttons,
// the window and the caption are not used. Returns IDOK .. IDNO.
// Wnd is any window handle (0 or nullptr in practice).
int MsgBox(const void *Wnd, const QString &Text, const QString &Caption, unsigned Flags);
// The dialog type and buttons that MsgBox chooses for its flags.
TMsgDlgType MsgBoxDlgType(unsigned Flags);
TMsgDlgButtons MsgBoxButtons(unsigned Flags);

// Program-wide string messages ("Leafdock=<help context>" from the help button). The main
// window connects to StringMessage and opens the help topic.
class TMessageManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void SendMessage(const QString &text) { emit StringMessage(text); }
signals:
    void StringMessage(const QString &text);
};
TMessageManager &DefaultMessageManager();

// Test helper: while alive it answers every message dialog, records each question and
// hands out the queued answers in order. With the queue empty it gives the fallback answer
// (DefaultMsgDlgAnswer unless SetFallback was called). Restores the previous handler.
//
//   ScopedMsgResponder r({mrYes});
//   DoSomethingThatAsks();
//   EXPECT_EQ(r.Calls().size(), 1u);
//   EXPECT_TRUE(r.Last().Buttons.Contains(mbNo));
class ScopedMsgResponder {
public:
    explicit ScopedMsgResponder(std::initializer_list<int> answers = {});
    ~ScopedMsgResponder();
    ScopedMsgResponder(const ScopedMsgResponder &) = delete;
    ScopedMsgResponder &operator=(const ScopedMsgResponder &) = delete;

    void Queue(int answer) { m_answers.push_back(answer); }
    // Answers computed from the question (used before the queue when set).
    void OnAsk(std::function<int(const TMsgDlgRequest &)> fn) { m_onAsk = std::move(fn); }
    void SetFallback(int answer) { m_fallback = answer; m_hasFallback = true; }

    const std::vector<TMsgDlgRequest> &Calls() const { return m_calls; }
    const TMsgDlgRequest &Last() const { return m_calls.back(); }
    QStringList Messages() const;
    std::size_t PendingAnswers() const { return m_answers.size(); }
    void Clear() { m_calls.clear(); }

private:
    int Answer(const TMsgDlgRequest &req);

    std::vector<TMsgDlgRequest> m_calls;
    std::deque<int> m_answers;
    std::function<int(const TMsgDlgRequest &)> m_onAsk;
    int m_fallback = 0;
    bool m_hasFallback = false;
    TMsgDlgHandler m_previous;
};
