#include "tw_msgdlg.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

TDlgSettings MsgDlgSettings;

namespace {
TMsgDlgHandler &handlerSlot()
{
    static TMsgDlgHandler handler;
    return handler;
}

const char *typeWord(TMsgDlgType t)
{
    switch (t) {
    case mtWarning: return "Warnung";
    case mtError: return "Fehler";
    case mtInformation: return "Information";
    case mtConfirmation: return "Bestätigung";
    case mtCustom: break;
    }
    return "Meldung";
}
} // namespace

int ModalResultOfButton(TMsgDlgBtn b)
{
    for (const auto &info : MsgDlgButtonOrder)
        if (info.Button == b)
            return info.ModalResult;
    return mrNone;
}

QString MsgDlgCaptionText()
{
    if (!MsgDlgSettings.DialogCaptionText.isEmpty())
        return MsgDlgSettings.DialogCaptionText;
    // by name (system): the program's own path (/proc/self/exe), for a window title
    QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    return QFileInfo(path).completeBaseName();
}

QString DisplayLineBreaks(const QString &Text)
{
    QString r;
    r.reserve(Text.size());
    const qsizetype n = Text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = Text.at(i);
        if (c == QLatin1Char('\r')) {
            if (i + 1 < n && Text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            r += QLatin1Char('\n');
        } else if (c == QLatin1Char('<') && (QStringView(Text).mid(i, 4) == u"<cr>" || QStringView(Text).mid(i, 4) == u"<lf>")) {
            r += QLatin1Char('\n');
            i += 3;
        } else {
            r += c;
        }
    }
    return r;
}

TMsgDlgHandler SetMsgDlgHandler(TMsgDlgHandler handler)
{
    TMsgDlgHandler previous = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return previous;
}

bool HasMsgDlgHandler()
{
    return static_cast<bool>(handlerSlot());
}

int DefaultMsgDlgAnswer(TMsgDlgButtons buttons)
{
    // No person is there to answer: take the answer that changes the least.
    for (TMsgDlgBtn b : {mbCancel, mbNo, mbAbort, mbClose, mbOK})
        if (buttons.Contains(b))
            return ModalResultOfButton(b);
    for (const auto &info : MsgDlgButtonOrder)
        if (buttons.Contains(info.Button))
            return info.ModalResult;
    return mrOk;
}

bool MsgDlgOffers(TMsgDlgButtons Buttons, int Result)
{
    if (Result == mrNone)
        return false;
    for (const auto &info : MsgDlgButtonOrder)
        if (info.ModalResult == Result && Buttons.Contains(info.Button))
            return true;
    return false;
}

int DefaultMsgDlgAnswer(const TMsgDlgRequest &Request)
{
    return MsgDlgOffers(Request.Buttons, Request.KeepResult) ? Request.KeepResult : DefaultMsgDlgAnswer(Request.Buttons);
}

namespace {
int dispatch(TMsgDlgRequest req)
{
    req.Caption = MsgDlgCaptionText();
    req.FixedFont = MsgDlgSettings.UseFixedFont;
    // Copy the handler: a handler may install another one while it runs.
    TMsgDlgHandler handler = handlerSlot();
    if (handler)
        return handler(req);
    const QByteArray text = QStringLiteral("%1 [%2]: %3\n")
                                .arg(req.Caption, QString::fromUtf8(typeWord(req.DlgType)), DisplayLineBreaks(req.Msg))
                                .toUtf8();
    std::fputs(text.constData(), stderr);
    return DefaultMsgDlgAnswer(req);
}
} // namespace

int ShowMsgDialog(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx, int KeepResult, int FocusResult)
{
    TMsgDlgRequest req;
    req.Msg = Msg;
    req.DlgType = DlgType;
    req.Buttons = Buttons;
    req.HelpCtx = HelpCtx;
    req.KeepResult = KeepResult;
    req.FocusResult = FocusResult;
    return dispatch(std::move(req));
}

int MsgDlg(const QString &Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx, int KeepResult, int FocusResult)
{
    return ShowMsgDialog(Msg, DlgType, Buttons, HelpCtx, KeepResult, FocusResult);
}

void ShowMsg(const QString &Msg)
{
    ShowMsgDialog(Msg, mtInformation, mbOK, 0);
}

void ShowMsgOpt(const QString &Msg, int HelpCtx, bool FixedFont)
{
    struct Restore {
        bool saved = MsgDlgSettings.UseFixedFont;
        ~Restore() { MsgDlgSettings.UseFixedFont = saved; }
    } restore;
    MsgDlgSettings.UseFixedFont = FixedFont;
    ShowMsgDialog(Msg, mtInformation, mbOK, HelpCtx);
}

TMsgDlgType MsgBoxDlgType(unsigned Flags)
{
    switch (Flags & 0xF0) {
    case MB_ICONHAND: return mtError;
    case MB_ICONQUESTION: return mtConfirmation;
    case MB_ICONEXCLAMATION: return mtWarning;
    case MB_ICONASTERISK: return mtInformation;
    default: return mtConfirmation;
    }
}

TMsgDlgButtons MsgBoxButtons(unsigned Flags)
{
    switch (Flags & 0x0F) {
    case MB_OKCANCEL: return {mbOK, mbCancel};
    case MB_ABORTRETRYIGNORE: return {mbAbort, mbRetry, mbIgnore};
    case MB_YESNOCANCEL: return {mbYes, mbNo, mbCancel};
    case MB_YESNO: return {mbYes, mbNo};
    case MB_RETRYCANCEL: return {mbCancel, mbRetry};
    default: return mbOK;
    }
}

int MsgBox(const void *Wnd, const QString &Text, const QString &Caption, unsigned Flags)
{
    Q_UNUSED(Wnd);
    TMsgDlgRequest req;
    req.Msg = Text;
    req.DlgType = MsgBoxDlgType(Flags);
    req.Buttons = MsgBoxButtons(Flags);
    req.HelpCtx = 0;
    req.BoxCaption = Caption;
    return dispatch(std::move(req));
}

TMessageManager &DefaultMessageManager()
{
    static TMessageManager manager;
    return manager;
}

ScopedMsgResponder::ScopedMsgResponder(std::initializer_list<int> answers)
    : m_answers(answers)
{
    m_previous = SetMsgDlgHandler([this](const TMsgDlgRequest &req) { return Answer(req); });
}

ScopedMsgResponder::~ScopedMsgResponder()
{
    SetMsgDlgHandler(std::move(m_previous));
}

QStringList ScopedMsgResponder::Messages() const
{
    QStringList out;
    for (const auto &c : m_calls)
        out << c.Msg;
    return out;
}

int ScopedMsgResponder::Answer(const TMsgDlgRequest &req)
{
    m_calls.push_back(req);
    if (m_onAsk)
        return m_onAsk(req);
    if (!m_answers.empty()) {
        int a = m_answers.front();
        m_answers.pop_front();
        return a;
    }
    return m_hasFallback ? m_fallback : DefaultMsgDlgAnswer(req);
}
