/*
 * Asks what to do with unsaved changes and gives the answer back as a number. Each of the three
 * buttons ends the modal dialog through done() with its own code, and reject() is overridden so
 * that Escape and the close box end with the "go on editing" code. AskSaveChangesWithDialog builds
 * the dialog, runs it and reduces the outcome to one of the three codes. InstallCloseQuestion puts
 * that function into the session hooks, so the file session can ask without knowing the dialog.
 */
#include "tw_icons.h"
#include "frm_rueckfrage.h"

#include <algorithm>

#include "frm_main.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_winman.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QToolButton>

namespace {
// These numbers leave this unit as the plain int result of AskSaveChangesWithDialog, so changing
// one changes what the callers of the hook receive.
enum : int { SaveResult = 1, DiscardResult = 2, GoOnResult = 4 };

QToolButton *flatButton(QWidget *Parent, const char *Name, const QString &Caption, QStyle::StandardPixmap Icon)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QString::fromUtf8(Name));
    b->setText(Caption);
    b->setIcon(StandardIcon(Icon));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    return b;
}
} // namespace

Tf_Rueckfrage::Tf_Rueckfrage(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("f_Rueckfrage"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(411, 234);

    Label1 = new QLabel(QStringLiteral("Achtung:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(16, 12, 380, 20);
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);

    lbInfo = new QLabel(QStringLiteral("Die durchgeführten Änderungen gehen verloren, wenn Sie diese jetzt nicht speichern!"), this);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setWordWrap(true);
    lbInfo->setGeometry(16, 36, 380, 100);
    lbInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setGeometry(16, 144, 380, 4);

    Label3 = new QLabel(QStringLiteral("Änderungen:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(16, 156, 380, 20);

    bnSave = flatButton(this, "bnSave", QStringLiteral("&Speichern"), QStyle::SP_DialogSaveButton);
    SpeedButton2 = flatButton(this, "SpeedButton2", QStringLiteral("&Verwerfen"), QStyle::SP_DialogDiscardButton);
    SpeedButton3 = flatButton(this, "SpeedButton3", QStringLiteral("&Bearbeitung fortführen"), QStyle::SP_ArrowForward);
    // Each button as wide as its caption needs (at least the designed 110 pixels), the window
    // as wide as the row of buttons: no caption is cut in any font.
    int x = 16;
    // With three captions that fit into 110 pixels, the buttons start at 16, 132 and 248 and x
    // ends at 364; 374 is below 411, so the designed width stays. If each needs 150, x ends at 484
    // and the window grows to 494.
    for (QToolButton *b : {bnSave, SpeedButton2, SpeedButton3}) {
        const int w = std::max(110, b->sizeHint().width());
        b->setGeometry(x, 184, w, 32);
        x += w + 6;
    }
    setFixedSize(std::max(411, x + 10), 234);
    connect(bnSave, &QToolButton::clicked, this, [this] { done(SaveResult); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { done(DiscardResult); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { done(GoOnResult); });

    const QColor text = QApplication::palette().color(QPalette::WindowText);
    for (QLabel *l : findChildren<QLabel *>()) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, text);
        l->setPalette(p);
    }
    WinMan.InitRescale(this);
}

Tf_Rueckfrage::~Tf_Rueckfrage()
{
    WinMan.RemoveFrm(this);
}

void Tf_Rueckfrage::reject()
{
    // Escape and the close box: nothing is decided, the user goes on editing.
    done(GoOnResult);
}

int AskSaveChangesWithDialog(const QString &Caption, const QString &Text)
{
    // The main window owns the dialog and could destroy it while exec() runs its own event loop.
    // The QPointer then becomes null, which counts as "go on editing" and avoids a second delete.
    QPointer<Tf_Rueckfrage> dlg = new Tf_Rueckfrage(AppWindows.frm_Main);
    dlg->setWindowTitle(Caption);
    dlg->lbInfo->setText(DisplayLineBreaks(Text));
    const int result = dlg->exec();
    if (!dlg)
        return GoOnResult;
    delete dlg.data();
    // Whatever is neither save nor discard, for instance a plain 0 from QDialog, becomes 4, so an
    // unexpected code cannot discard changes.
    return result == SaveResult || result == DiscardResult ? result : GoOnResult;
}

void InstallCloseQuestion()
{
    SessionHooks().AskSaveChanges = AskSaveChangesWithDialog;
}
