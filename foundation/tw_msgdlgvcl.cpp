#include "tw_msgdlgvcl.h"

#include "qlm_error.h"
#include "tw_colors.h"
#include "tw_icons.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace {

// The least height of the message area, so a box of one short line still reads as a box.
constexpr int MinMessageAreaHeight = 80;

// The label wraps only between words, so a long path or address without blanks would run out of
// the dialog: such a word gets invisible break chances (U+200B) after its separators and, where
// it has none, every kLongWord characters. Shorter words stay as they are.
QString WithBreakChances(const QString &text)
{
    constexpr int kLongWord = 40;
    const QChar chance(0x200B);
    QString out;
    out.reserve(text.size() + text.size() / 16);
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i).isSpace()) {
            out += text.at(i++);
            continue;
        }
        qsizetype j = i;
        while (j < text.size() && !text.at(j).isSpace())
            ++j;
        if (j - i <= kLongWord) {
            out += QStringView(text).mid(i, j - i);
        } else {
            int since = 0;
            for (qsizetype k = i; k < j; ++k) {
                const QChar c = text.at(k);
                out += c;
                ++since;
                if (c.isHighSurrogate())
                    continue;
                if (QStringView(u"/\\.-_@:;,").contains(c) || since >= kLongWord) {
                    out += chance;
                    since = 0;
                }
            }
        }
        i = j;
    }
    return out;
}
const char *const kKeys = "yes,yes all,no,no all,cancel,ok,ignore,abort,retry,close,all,help,warning,confirmation,"
                          "information,error";
const char *const kGerman = "&Ja,Ja A&lle,&Nein,Nein Alle,&Abbruch,&OK,&Ignorieren,&Abbruch,&Wiederholen,"
                            "&Schließen,Alle,&Hilfe,Warnung,Bestätigung,Information,Fehler";
const char *const kEnglish = "&Yes,Yes a&ll,&No,No all,&Cancel,&OK,&Ignore,&Abort,&Retry,&Close,All,&Help,Warning,"
                             "Confirmation,Information,Error";

const char *const kShapeProperty = "FocusFrameShape";

QPointer<QWidget> g_owner;
std::vector<QPointer<TF_MsgDlg>> g_openDialogs; // innermost last

QFont uiFont(int pixels, bool bold)
{
    QFont f(QStringLiteral("Segoe UI"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QFont fixedFont(const QString &family, int pixels)
{
    QFont f(family);
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(pixels);
    return f;
}

void setBackground(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, c);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

void setTextColor(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
}

QString programName()
{
    // by name (system): the program's own path (/proc/self/exe), for a window title
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

// One edge of a focus frame: a shape 4 pixels wide along one edge of its control.
class TFocusShape : public QWidget {
public:
    TFocusShape(QWidget *control, TAlign align, const QColor &stroke)
        : QWidget(control), m_align(align), m_stroke(stroke)
    {
        setProperty(kShapeProperty, true);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        control->installEventFilter(this);
        place();
        hide();
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == parent() && e->type() == QEvent::Resize)
            place();
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_stroke);
    }

private:
    void place()
    {
        const QRect r = parentWidget()->rect();
        switch (m_align) {
        case alTop: setGeometry(0, 0, r.width(), 4); break;
        case alBottom: setGeometry(0, r.height() - 4, r.width(), 4); break;
        case alLeft: setGeometry(0, 0, 4, r.height()); break;
        case alRight: setGeometry(r.width() - 4, 0, 4, r.height()); break;
        default: setGeometry(r); break;
        }
    }

    TAlign m_align;
    QColor m_stroke;
};
} // namespace

// ---------------------------------------------------------------- focus frame

void AddFocusFrame(QWidget *Control, std::initializer_list<TAlign> Aligns)
{
    if (Aligns.size() != 4)
        throw Exception(QStringLiteral("Es müssen genau 4 Alignments angegeben werden."));
    const QColor stroke = TColorToQColor(MsgDlgSettings.btnStrokeColor);
    for (TAlign a : Aligns)
        new TFocusShape(Control, a, stroke);
}

void ShowFocusFrame(QWidget *Control, bool Show)
{
    if (!Control)
        return;
    for (QWidget *w : Control->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->property(kShapeProperty).toBool())
            w->setVisible(Show);
}

bool FocusFrameVisible(QWidget *Control)
{
    bool any = false;
    for (QWidget *w : Control->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (w->property(kShapeProperty).toBool()) {
            if (w->isHidden())
                return false;
            any = true;
        }
    return any;
}

// ---------------------------------------------------------------- flat button

TMsgDlgButton::TMsgDlgButton(const QString &caption, int tag, QWidget *parent)
    : QWidget(parent), m_caption(caption), m_tag(tag)
{
    setFont(uiFont(15, true));
    setFixedHeight(35);
    setFixedWidth(130);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void TMsgDlgButton::SetColors(const QColor &back, const QColor &text)
{
    m_color = back;
    m_text = text;
    update();
}

void TMsgDlgButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_color);
    p.setPen(m_text);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextSingleLine, m_caption);
}

void TMsgDlgButton::enterEvent(QEnterEvent *)
{
    m_color = TColorToQColor(0x00A5FF);
    update();
}

void TMsgDlgButton::leaveEvent(QEvent *)
{
    m_color = TColorToQColor(MsgDlgSettings.btnColor);
    update();
}

void TMsgDlgButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        m_color = TColorToQColor(MsgDlgSettings.btnClickColor);
        update();
    }
}

void TMsgDlgButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_color = TColorToQColor(MsgDlgSettings.btnColor);
    update();
    if (rect().contains(e->position().toPoint()))
        emit Clicked();
}

// ---------------------------------------------------------------- the dialog

int MsgDlgEscapeResult(TMsgDlgButtons buttons)
{
    for (TMsgDlgBtn b : {mbCancel, mbNo, mbAbort, mbClose})
        if (buttons.Contains(b))
            return ModalResultOfButton(b);
    if (buttons.Exclude(mbHelp) == TMsgDlgButtons(mbOK))
        return mrOk;
    return mrNone;
}

QString TF_MsgDlg::Word(const QString &key)
{
    const QStringList keys = QString::fromUtf8(kKeys).split(QLatin1Char(','));
    const QStringList words = QString::fromUtf8(MsgDlgSettings.lang == 2 ? kEnglish : kGerman).split(QLatin1Char(','));
    const int i = keys.indexOf(key);
    return i >= 0 && i < words.size() ? words.at(i) : key;
}

TF_MsgDlg::TF_MsgDlg(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("F_MsgDlg"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(630, 415);
    setBackground(this, QColor(0, 0, 0));
    setFocusPolicy(Qt::StrongFocus);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    RecCaption = new QFrame(this);
    RecCaption->setObjectName(QStringLiteral("RecCaption"));
    RecCaption->setFixedHeight(34);
    auto *capRow = new QHBoxLayout(RecCaption);
    capRow->setContentsMargins(10, 0, 10, 0);
    lblCaption = new QLabel(RecCaption);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setTextFormat(Qt::PlainText);
    lblCaption->setFont(uiFont(15, true));
    lblCaption->setCursor(Qt::PointingHandCursor);
    lblCaption->installEventFilter(this);
    capRow->addWidget(lblCaption);
    outer->addWidget(RecCaption);

    // The black frame around the body, then the body itself.
    auto *body = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(5, 5, 5, 5);
    outer->addWidget(body, 1);

    RecFrame = new QFrame(body);
    RecFrame->setObjectName(QStringLiteral("RecFrame"));
    setBackground(RecFrame, QColor(255, 255, 255));
    auto *frameLayout = new QVBoxLayout(RecFrame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->setSpacing(0);
    bodyLayout->addWidget(RecFrame);

    RecHeader = new QFrame(RecFrame);
    RecHeader->setObjectName(QStringLiteral("RecHeader"));
    RecHeader->setFixedHeight(72);
    auto *headRow = new QHBoxLayout(RecHeader);
    headRow->setContentsMargins(20, 0, 20, 0);
    headRow->setSpacing(16);
    Glyph1 = new QLabel(RecHeader);
    Glyph1->setObjectName(QStringLiteral("Glyph1"));
    Glyph1->setFixedSize(32, 32);
    lbInfo = new QLabel(RecHeader);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setTextFormat(Qt::PlainText);
    lbInfo->setFont(uiFont(27, false));
    headRow->addWidget(Glyph1);
    headRow->addWidget(lbInfo, 1);
    frameLayout->addWidget(RecHeader);

    VertScrollBox1 = new QScrollArea(RecFrame);
    VertScrollBox1->setObjectName(QStringLiteral("VertScrollBox1"));
    VertScrollBox1->setFrameShape(QFrame::NoFrame);
    VertScrollBox1->setWidgetResizable(true);
    VertScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackground(VertScrollBox1->viewport(), QColor(255, 255, 255));
    lbText = new QLabel;
    lbText->setObjectName(QStringLiteral("lbText"));
    // Server replies and file contents pass through here: never interpret them as markup.
    lbText->setTextFormat(Qt::PlainText);
    lbText->setWordWrap(true);
    lbText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbText->setContentsMargins(15, 10, 15, 0);
    // Messages are prose: the program's proportional face reads better than a typewriter one.
    lbText->setFont(uiFont(15, false));
    setBackground(lbText, QColor(255, 255, 255));
    VertScrollBox1->setWidget(lbText);
    frameLayout->addWidget(VertScrollBox1, 1);

    auto *line = new QFrame(RecFrame);
    line->setFixedHeight(1);
    setBackground(line, QColor(0xC0, 0xC0, 0xC0));
    frameLayout->addWidget(line);

    Layout1 = new QFrame(RecFrame);
    Layout1->setObjectName(QStringLiteral("Layout1"));
    Layout1->setFixedHeight(58);
    setBackground(Layout1, QColor(255, 255, 255));
    m_buttonRow = new QHBoxLayout(Layout1);
    m_buttonRow->setContentsMargins(0, 0, 0, 0);
    m_buttonRow->setSpacing(0);
    m_buttonRow->addStretch(1);
    frameLayout->addWidget(Layout1);

    bnOK = new TMsgDlgButton(QStringLiteral("O&K"), mrOk, Layout1);
    bnOK->setObjectName(QStringLiteral("bnOK"));
    bnOK->hide();

    PopupCopy = new QMenu(this);
    PopupCopy->setObjectName(QStringLiteral("PopupCopy"));
    QAction *copy = PopupCopy->addAction(QStringLiteral("Meldung in die Zwischenablage kopieren"));
    copy->setObjectName(QStringLiteral("mnu_CopyStrToClipb"));
    connect(copy, &QAction::triggered, this, &TF_MsgDlg::mnu_CopyStrToClipbClick);
    for (QWidget *w : {static_cast<QWidget *>(lbText), static_cast<QWidget *>(VertScrollBox1)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint &p) { PopupCopy->popup(w->mapToGlobal(p)); });
    }

    // The desktop's own dialog pictures (or the bundled ones), the style's only as a last resort.
    const std::pair<const char *, QStyle::StandardPixmap> pictures[] = {
        {"dialog-warning", QStyle::SP_MessageBoxWarning},
        {"dialog-question", QStyle::SP_MessageBoxQuestion},
        {"dialog-information", QStyle::SP_MessageBoxInformation},
        {"dialog-error", QStyle::SP_MessageBoxCritical}};
    for (const auto &[name, fallback] : pictures) {
        const QIcon icon = ThemeIcon(QString::fromLatin1(name));
        IL << (icon.isNull() ? StandardIcon(fallback) : icon);
    }

    // The form takes every key itself: no control may take the focus.
    for (QWidget *w : findChildren<QWidget *>())
        w->setFocusPolicy(Qt::NoFocus);
}

TF_MsgDlg::~TF_MsgDlg() = default;

void TF_MsgDlg::ConnectButton(TMsgDlgButton *b)
{
    b->SetColors(TColorToQColor(MsgDlgSettings.btnColor), TColorToQColor(MsgDlgSettings.btnTextColor));
    const bool help = b->Tag() == mrHelp && MsgDlgSettings.HelpButtonNoReturn;
    connect(b, &TMsgDlgButton::Clicked, this, [this, b, help] {
        if (help)
            bnSendHelpMessageClick();
        else
            bnOKClick(b);
    });
    // Each button lands right of those placed before it, with the margins of the OK button.
    const int pos = m_buttonRow->count() - 1; // before the stretch
    m_buttonRow->insertSpacing(pos, 15);
    m_buttonRow->insertWidget(pos + 1, b);
    m_buttonRow->insertSpacing(pos + 2, 2);
    m_buttonRow->setAlignment(b, Qt::AlignVCenter);
    b->setFocusPolicy(Qt::NoFocus);
    b->show();
    ButtonList.append({b->Caption(), b});
}

void TF_MsgDlg::Setup(const TMsgDlgRequest &req)
{
    Index = 0;
    if (!MsgDlgSettings.StyleName.isEmpty())
        if (QStyle *st = QStyleFactory::create(MsgDlgSettings.StyleName)) {
            st->setParent(this);
            setStyle(st);
        }
    setTextColor(lbInfo, TColorToQColor(MsgDlgSettings.HeadText));
    setTextColor(lbText, TColorToQColor(MsgDlgSettings.MsgTextColor));

    TMsgDlgButtons buttons = req.Buttons;
    // A dialog without any button could never be closed (Esc does nothing): give it OK.
    if (buttons.IsEmpty() && req.HelpCtx == 0)
        buttons = mbOK;
    m_escapeResult = MsgDlgEscapeResult(buttons);
    // A question that names the answer losing nothing gives that one instead.
    if (MsgDlgOffers(buttons, req.KeepResult))
        m_escapeResult = req.KeepResult;

    if (buttons.Contains(mbOK)) {
        AddFocusFrame(bnOK, {alLeft, alRight, alTop, alBottom});
        ConnectButton(bnOK);
    }

    HelpContext = req.HelpCtx;
    RecCaption->show();
    lblCaption->setText(req.Caption.isEmpty() ? MsgDlgCaptionText() : req.Caption);
    setTextColor(lblCaption, TColorToQColor(MsgDlgSettings.HeadText));

    for (const TMsgDlgButtonInfo &info : MsgDlgButtonOrder) {
        if (info.Button == mbOK)
            continue;
        if (buttons.Contains(info.Button) || (info.Button == mbHelp && req.HelpCtx != 0))
            CreateButton(QString::fromLatin1(info.Key), info.ModalResult);
    }
    if (!ButtonList.isEmpty()) {
        // The frame starts on the button the question names (Enter presses it), else the first.
        for (int i = 0; i < ButtonList.size(); ++i)
            if (req.FocusResult != mrNone && ButtonList.at(i).second->Tag() == req.FocusResult)
                Index = i;
        ShowFocusFrame(ButtonList.at(Index).second, true);
    }

    m_fixedFontRequested = req.FixedFont;
    m_text = DisplayLineBreaks(req.Msg) + QStringLiteral("\n\n ");
    lbText->setText(WithBreakChances(m_text));
    setWindowTitle(programName());

    setBackground(RecHeader, TColorToQColor(MsgDlgSettings.HeadBack));
    setBackground(RecCaption, TColorToQColor(MsgDlgSettings.DialogCaptionColor));

    switch (req.DlgType) {
    case mtWarning: GlyphIndex = 0; lbInfo->setText(Word(QStringLiteral("warning")) + QStringLiteral(" !")); break;
    case mtError: GlyphIndex = 3; lbInfo->setText(Word(QStringLiteral("error"))); break;
    case mtInformation: GlyphIndex = 2; lbInfo->setText(Word(QStringLiteral("information"))); break;
    case mtConfirmation: GlyphIndex = 1; lbInfo->setText(Word(QStringLiteral("confirmation"))); break;
    case mtCustom: GlyphIndex = -1; lbInfo->setText(QStringLiteral("Warnung")); break;
    }
    if (GlyphIndex >= 0 && GlyphIndex < IL.size())
        Glyph1->setPixmap(IL.at(GlyphIndex).pixmap(32, 32));
    else
        Glyph1->clear();
    Layout1->updateGeometry();
}

void TF_MsgDlg::CreateButton(const QString &ACaption, int ResultType)
{
    const QString caption = Word(ACaption);
    auto *b = new TMsgDlgButton(caption, ResultType, Layout1);
    b->setObjectName(QStringLiteral("bn_") + QString(ACaption).remove(QLatin1Char(' ')));
    AddFocusFrame(b, {alLeft, alRight, alTop, alBottom});
    b->setFixedWidth(std::max(130, fontMetrics().horizontalAdvance(caption) + 30));
    ConnectButton(b);
}

void TF_MsgDlg::bnOKClick(TMsgDlgButton *b)
{
    done(b->Tag());
}

void TF_MsgDlg::bnSendHelpMessageClick()
{
    DefaultMessageManager().SendMessage(QStringLiteral("Leafdock=") + QString::number(HelpContext));
}

void TF_MsgDlg::MoveFrameTo(int index)
{
    if (index < 0 || index >= ButtonList.size())
        return;
    if (Index >= 0 && Index < ButtonList.size())
        ShowFocusFrame(ButtonList.at(Index).second, false);
    Index = index;
    ShowFocusFrame(ButtonList.at(Index).second, true);
}

void TF_MsgDlg::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TF_MsgDlg::FormShow()
{
    if (m_fixedFontRequested)
        lbText->setFont(fixedFont(QStringLiteral("Courier New"), 15));
    if (layout())
        layout()->activate();
    // The message area takes the height of its text: a one-line message gives a small box, a
    // long one grows the box by at most AddMaxHeight and scrolls beyond that. The box keeps
    // its centre.
    const int boxHeight = VertScrollBox1->height();
    const int labelHeight = lbText->heightForWidth(VertScrollBox1->viewport()->width());
    int grow = labelHeight + 20 > boxHeight ? labelHeight - boxHeight + 40 : labelHeight + 20 - boxHeight;
    grow = std::max(grow, MinMessageAreaHeight - boxHeight);
    grow = std::min(grow, MsgDlgSettings.AddMaxHeight);
    if (grow != 0) {
        const QRect g = geometry();
        setGeometry(g.x(), g.y() - grow / 2, g.width(), g.height() + grow);
    }
    FitOnScreen();
}

void TF_MsgDlg::FitOnScreen()
{
    // No message is wider than its screen: a button row wider than the screen continues on
    // further rows (same order, same widths), then the dialog is narrowed and moved into the
    // screen's free area.
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect area = s->availableGeometry();
    const int room = area.width() - 2 * 5; // the black frame on both sides
    if (Layout1->minimumSizeHint().width() > room && ButtonList.size() > 1) {
        delete Layout1->layout();
        auto *rows = new QVBoxLayout(Layout1);
        rows->setContentsMargins(0, 10, 0, 11);
        rows->setSpacing(8);
        QHBoxLayout *row = nullptr;
        int used = room;
        for (const auto &entry : ButtonList) {
            TMsgDlgButton *b = entry.second;
            if (used + 17 + b->width() > room) {
                if (row)
                    row->addStretch(1);
                row = new QHBoxLayout;
                row->setSpacing(0);
                rows->addLayout(row);
                used = 0;
            }
            row->addSpacing(15);
            row->addWidget(b);
            row->addSpacing(2);
            used += 17 + b->width();
        }
        row->addStretch(1);
        m_buttonRow = row;
        Layout1->setFixedHeight(10 + rows->count() * 35 + (rows->count() - 1) * 8 + 11);
        // Each frame around the row keeps the old row's width until it is told otherwise.
        for (QWidget *w = Layout1; w && w != this; w = w->parentWidget()) {
            if (w->layout())
                w->layout()->invalidate();
            w->updateGeometry();
        }
        if (layout()) {
            // The dialog's smallest size was set from the single row: work it out anew.
            layout()->invalidate();
            layout()->activate();
        }
    }
    if (width() > area.width())
        resize(std::max(minimumSizeHint().width(), area.width()), height());
    QRect g = geometry();
    if (g.right() > area.right())
        g.moveRight(area.right());
    if (g.left() < area.left())
        g.moveLeft(area.left());
    if (g.topLeft() != geometry().topLeft())
        move(g.topLeft());
}

bool TF_MsgDlg::event(QEvent *e)
{
    // Tab moves the focus frame, not the keyboard focus; it acts when the key goes up.
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
            if (e->type() == QEvent::KeyRelease && !k->isAutoRepeat())
                FormKeyUp(k);
            return true;
        }
    }
    return QDialog::event(e);
}

void TF_MsgDlg::keyPressEvent(QKeyEvent *e)
{
    // Deliberately not passed on: Esc gives the box's own answer (not always Cancel) and
    // Enter presses the framed button, not a default button.
    FormKeyDown(e);
    e->accept();
}

void TF_MsgDlg::keyReleaseEvent(QKeyEvent *e)
{
    e->accept();
}

void TF_MsgDlg::FormKeyDown(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        if (Index >= 0 && Index < ButtonList.size())
            bnOKClick(ButtonList.at(Index).second);
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        if (m_escapeResult != mrNone)
            done(m_escapeResult);
        return;
    }
    const QString text = e->text();
    if (text.size() == 1 && text.at(0).isPrint())
        FormKeyPress(text);
}

void TF_MsgDlg::FormKeyUp(QKeyEvent *)
{
    if (ButtonList.isEmpty())
        return;
    MoveFrameTo(Index + 1 >= ButtonList.size() ? 0 : Index + 1);
}

void TF_MsgDlg::FormKeyPress(const QString &text)
{
    const QString mark = QLatin1Char('&') + text;
    for (int i = 0; i < ButtonList.size(); ++i)
        if (ButtonList.at(i).first.toLower().contains(mark)) {
            MoveFrameTo(i);
            return;
        }
}

bool TF_MsgDlg::eventFilter(QObject *o, QEvent *e)
{
    if (o == lblCaption) {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto *m = static_cast<QMouseEvent *>(e);
            if (m->button() == Qt::LeftButton) {
                FDragging = true;
                FStartPos = m->globalPosition().toPoint();
            }
            break;
        }
        case QEvent::MouseMove:
            if (FDragging) {
                const QPoint now = static_cast<QMouseEvent *>(e)->globalPosition().toPoint();
                move(pos() + (now - FStartPos));
                FStartPos = now;
            }
            break;
        case QEvent::MouseButtonRelease: FDragging = false; break;
        default: break;
        }
    }
    return QDialog::eventFilter(o, e);
}

void TF_MsgDlg::closeEvent(QCloseEvent *e)
{
    // Closed by the window system: answered as Escape answers (a Yes/No box gets its "Nein", not
    // a cancel result that is none of its buttons); where Escape gives nothing, the box stays.
    if (!isVisible()) {
        e->accept();
        return;
    }
    if (m_escapeResult == mrNone) {
        e->ignore();
        return;
    }
    done(m_escapeResult);
    e->accept();
}

void TF_MsgDlg::mnu_CopyStrToClipbClick()
{
    QApplication::clipboard()->setText(m_text);
}

// ---------------------------------------------------------------- showing

TF_MsgDlg *ActiveMsgDlg()
{
    for (auto it = g_openDialogs.rbegin(); it != g_openDialogs.rend(); ++it)
        if (*it)
            return it->data();
    return nullptr;
}

void SetMsgDlgOwner(QWidget *owner)
{
    g_owner = owner;
}

int ShowMsgDialogForm(const TMsgDlgRequest &req)
{
    QCoreApplication::processEvents();
    // A message belongs to the window that asks it: while a modal window (the address window,
    // a dialog) is open it owns the message, so the message does not pull the main window over it.
    QWidget *owner = QApplication::activeModalWidget();
    if (!owner)
        owner = g_owner ? g_owner.data() : QApplication::activeWindow();
    QPointer<TF_MsgDlg> dlg = new TF_MsgDlg(owner);
    dlg->Setup(req);

    // Centred on the owner, else on the screen.
    QRect area;
    if (owner)
        area = owner->frameGeometry();
    else if (QScreen *s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    if (area.isValid())
        dlg->move(area.center() - QPoint(dlg->width() / 2, dlg->height() / 2));

    g_openDialogs.push_back(dlg);
    const int result = dlg->exec();
    g_openDialogs.erase(std::remove_if(g_openDialogs.begin(), g_openDialogs.end(),
                                       [&](const QPointer<TF_MsgDlg> &d) { return !d || d == dlg; }),
                        g_openDialogs.end());
    // The dialog can be destroyed while its loop runs (its owner went away): no person
    // answered, so give the answer of an unattended run.
    if (!dlg)
        return DefaultMsgDlgAnswer(req);
    delete dlg.data();
    return result;
}

void InstallMsgDlgForm()
{
    SetMsgDlgHandler(ShowMsgDialogForm);
}
