#include "frm_password.h"

#include "session_hooks.h"
#include "storage_hooks.h"
#include "tw_msgdlg.h"
#include "tw_winman.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QThreadPool>

int TPasswordDlg::ShowPWDelayMs = 250;

TPasswordDlg::TPasswordDlg(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("PasswordDlg"));
    setWindowTitle(QStringLiteral("Quillmap - Passwortabfrage"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(485, 230);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    setFont(f);

    Label1 = new QLabel(QStringLiteral("Passwort eingeben:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(52, 5);

    PW = new QLineEdit(this);
    PW->setObjectName(QStringLiteral("PW"));
    PW->setGeometry(52, 27, 413, 22);
    PW->setEchoMode(QLineEdit::Password);

    Label2 = new QLabel(QStringLiteral("Die Datei ist verschlüsselt und durch ein Passwort geschützt. Bitte geben Sie das richtige Passwort ein."), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(52, 64, 405, 35);
    Label2->setWordWrap(true);

    lbFile = new QLabel(this);
    lbFile->setObjectName(QStringLiteral("lbFile"));
    lbFile->setGeometry(52, 110, 405, 27);
    lbFile->setWordWrap(true);
    QFont bold = lbFile->font();
    bold.setBold(true);
    lbFile->setFont(bold);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(9, 24, 26, 26);
    Image1->setScaledContents(true);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(26, 26));
    imgProg = new QLabel(this);
    imgProg->setObjectName(QStringLiteral("imgProg"));
    imgProg->setGeometry(11, 64, 26, 26);
    imgProg->setScaledContents(true);
    const QIcon progIcon = QApplication::windowIcon().isNull() ? style()->standardIcon(QStyle::SP_FileIcon) : QApplication::windowIcon();
    imgProg->setPixmap(progIcon.pixmap(26, 26));

    edShowPW = new QCheckBox(QStringLiteral("Passwort anzeigen"), this);
    edShowPW->setObjectName(QStringLiteral("edShowPW"));
    edShowPW->move(52, 144);

    bnOK = new QPushButton(QStringLiteral("OK"), this);
    bnOK->setObjectName(QStringLiteral("bnOK"));
    bnOK->setGeometry(52, 185, 107, 29);
    bnOK->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral(" &Abbrechen"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(169, 185, 107, 29);

    setTabOrder(PW, bnOK);
    setTabOrder(bnOK, BitBtn2);
    setTabOrder(BitBtn2, edShowPW);
    PW->setFocus();

    connect(bnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(mrCancel); });
    connect(edShowPW, &QCheckBox::clicked, this, [this] { edShowPWClick(); });
    FormCreate();
}

TPasswordDlg::~TPasswordDlg()
{
    FormDestroy();
}

void TPasswordDlg::FormCreate()
{
    WinMan.InitRescale(this);
}

void TPasswordDlg::FormDestroy()
{
    WinMan.RemoveFrm(this);
}

void TPasswordDlg::ApplyShowPW()
{
    PW->setEchoMode(edShowPW->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

void TPasswordDlg::edShowPWClick()
{
    // The wait runs on a pool thread; the change is handed back to the user-interface thread,
    // where the guard tells whether the dialog still exists (it is freed on that thread only).
    // The application waits for the pool's tasks before it goes, so it outlives every task.
    QPointer<TPasswordDlg> guard(this);
    QCoreApplication *app = QCoreApplication::instance();
    const int delay = ShowPWDelayMs;
    QThreadPool::globalInstance()->start([guard, app, delay] {
        QThread::msleep(unsigned(delay));
        QMetaObject::invokeMethod(
            app,
            [guard] {
                if (guard)
                    guard->ApplyShowPW();
            },
            Qt::QueuedConnection);
    });
}

bool AskPasswordWithDialog(const QString &FileLabel, QString &Password)
{
    QPointer<TPasswordDlg> dlg = new TPasswordDlg(nullptr);
    dlg->lbFile->setText(FileLabel);
    const int result = dlg->exec();
    if (!dlg)
        return false; // freed while its loop ran
    const bool ok = result == mrOk;
    if (ok)
        Password = dlg->PW->text();
    delete dlg.data();
    return ok;
}

void InstallPasswordDialog()
{
    StorageHooks().AskPassword = AskPasswordWithDialog;
    // Old text files carry their own password; the loader asks for it with the same dialog.
    SessionHooks().AskOldFilePassword = [](const QString &FileName, QString &Password) {
        return AskPasswordWithDialog(FileName, Password);
    };
}
