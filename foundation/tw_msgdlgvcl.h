#pragma once
// The program's own message dialog: a borderless, always-on-top window with a coloured caption
// bar that can be dragged, a header band with picture and heading, a scrolling plain-text
// message and a row of flat buttons. Keys: Enter presses the framed button, Tab moves the
// frame to the right (round), a typed accelerator letter moves the frame; Esc and the close
// button answer as the cancel or "Nein" button does (or as the question's KeepResult, where "Nein"
// would discard), or close a box that only informs. The box is as tall as its
// message needs, up to a limit beyond which the message scrolls.
#include "tw_msgdlg.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <initializer_list>

class QFrame;
class QLabel;
class QMenu;
class QScrollArea;
class QHBoxLayout;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Gives Control a focus frame of four hidden 4-pixel shapes along the listed edges.
// Raises Exception unless exactly four alignments are given.
void AddFocusFrame(QWidget *Control, std::initializer_list<TAlign> Aligns);
// Shows or hides the focus frame shapes of Control.
void ShowFocusFrame(QWidget *Control, bool Show);
bool FocusFrameVisible(QWidget *Control);

// A flat button of the dialog: a panel with a caption (with its "&" accelerator mark) whose
// tag is the modal result.
class TMsgDlgButton : public QWidget {
    Q_OBJECT
public:
    TMsgDlgButton(const QString &caption, int tag, QWidget *parent);
    QString Caption() const { return m_caption; }
    int Tag() const { return m_tag; }
    QColor Color() const { return m_color; }
    void SetColors(const QColor &back, const QColor &text);

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    QString m_caption;
    int m_tag;
    QColor m_color;
    QColor m_text;
};

class TF_MsgDlg : public QDialog {
    Q_OBJECT
public:
    explicit TF_MsgDlg(QWidget *owner);
    ~TF_MsgDlg() override;

    // Fills the dialog for one question (buttons, texts, picture, colours).
    void Setup(const TMsgDlgRequest &req);
    void CreateButton(const QString &ACaption, int ResultType);

    // The buttons of this dialog in placing order, with their captions.
    QList<QPair<QString, TMsgDlgButton *>> ButtonList;
    int Index = 0; // position of the button with the focus frame
    int HelpContext = 0;
    TDlgSettings dlgSettings;
    bool FDragging = false;
    QPoint FStartPos;
    int GlyphIndex = -1; // picture shown (index in IL), -1 none

    QFrame *RecCaption = nullptr;
    QLabel *lblCaption = nullptr;
    QFrame *RecFrame = nullptr;
    QFrame *RecHeader = nullptr;
    QLabel *Glyph1 = nullptr;
    QLabel *lbInfo = nullptr;
    QScrollArea *VertScrollBox1 = nullptr;
    QLabel *lbText = nullptr;
    QFrame *Layout1 = nullptr;
    TMsgDlgButton *bnOK = nullptr;
    QMenu *PopupCopy = nullptr;
    QList<QIcon> IL;

    // The word of a key of the button table in the language of MsgDlgSettings.
    static QString Word(const QString &key);
    // What Escape and the close button answer; mrNone: nothing.
    int EscapeResult() const { return m_escapeResult; }

public slots:
    void mnu_CopyStrToClipbClick();

protected:
    void showEvent(QShowEvent *) override;
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void FormShow();
    void FormKeyDown(QKeyEvent *e);
    void FormKeyUp(QKeyEvent *e);
    void FormKeyPress(const QString &text);
    void bnOKClick(TMsgDlgButton *b);
    void bnSendHelpMessageClick();
    void MoveFrameTo(int index);
    void ConnectButton(TMsgDlgButton *b);
    void FitOnScreen();

    QHBoxLayout *m_buttonRow = nullptr;
    QString m_text; // the message as given, which the copy command hands on
    bool m_shown = false;
    bool m_fixedFontRequested = false;
    int m_escapeResult = mrNone; // what Esc answers; mrNone: nothing
};

// The answer Escape gives: that of the cancel button, else of "Nein", "Abbruch" or "Schließen";
// a box whose only button (help aside) is OK is closed with OK. mrNone: Escape does nothing.
int MsgDlgEscapeResult(TMsgDlgButtons buttons);

// Shows the dialog for one question and returns its modal result (the handler that
// InstallMsgDlgForm installs).
int ShowMsgDialogForm(const TMsgDlgRequest &req);
// Makes the dialog window the answer of every message of the program (called at start).
void InstallMsgDlgForm();
// The innermost dialog that is open now, nullptr when none.
TF_MsgDlg *ActiveMsgDlg();
// The window that owns the message dialogs (the main window); empty: the active window.
void SetMsgDlgOwner(QWidget *owner);
