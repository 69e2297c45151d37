#include "frm_passw.h"

#include "adr_recordline.h"
#include "adr_session.h"
#include "frm_main_interface.h"
#include "password_copies.h"
#include "tw_msgdlg.h"
#include "tw_winman.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

const QString LowerCaseSet = QStringLiteral("abcdefghijklmnopqrstuvwxyzüäö");

// The keys of a German keyboard row by row, unshifted then shifted.
const QString &KeyboardRows()
{
    static const QString rows = QStringLiteral("^1234567890ß´qwertzuiopü+asdfghjklöä#<yxcvbnm,.-°!") + QLatin1Char('"') +
                                QStringLiteral("§$%&/()=?") + QLatin1Char('`') +
                                QStringLiteral("QWERTZUIOPÜ*ASDFGHJKLÖÄ'>YXCVBNM;:_");
    return rows;
}

QList<quint8> neighbourSteps(const QList<quint16> &Codes)
{
    QList<quint8> steps;
    for (qsizetype i = 0; i + 1 < Codes.size(); ++i)
        steps << quint8((Codes[i] & 0xFF) - (Codes[i + 1] & 0xFF));
    return steps;
}

// The plain message box: no title, one OK button.
void plainMessage(QWidget *, const QString &Text)
{
    MsgBox(nullptr, Text, QString(), MB_OK);
}

} // namespace

double CalcEntropy(const QList<quint8> &Values)
{
    if (Values.isEmpty())
        return 0;
    std::array<int, 256> counts{};
    for (quint8 v : Values)
        ++counts[v];
    const double n = double(Values.size());
    double h = 0;
    for (int c : counts)
        if (c > 0) {
            const double p = c / n;
            h -= p * (std::log(p) / std::log(2.0));
        }
    return h;
}

double CalcDiffEntropy(const QString &S)
{
    if (S.size() < 2)
        return 0;
    QList<quint16> codes;
    for (QChar c : S)
        codes << c.unicode();
    return CalcEntropy(neighbourSteps(codes));
}

double CalcKeyboardEntropy(const QString &S)
{
    if (S.size() < 2)
        return 0;
    QList<quint16> codes;
    for (QChar c : S) {
        const qsizetype pos = KeyboardRows().indexOf(c);
        codes << (pos >= 0 ? quint16(pos + 1) : c.unicode());
    }
    return CalcEntropy(neighbourSteps(codes));
}

double CalcPasswordStrength(const QString &S)
{
    QList<quint8> bytes;
    for (QChar c : S)
        bytes << quint8(c.unicode() & 0xFF);
    double e = CalcEntropy(bytes);
    if (e == 0)
        return 0;
    e *= std::log(double(S.size())) / std::log(8.0);
    double k = CalcKeyboardEntropy(S) + CalcDiffEntropy(S);
    if (k != 0)
        k /= 64;
    return std::min(std::fabs(e * k), 1.0);
}

TPasswordMeter PasswordMeter(const QString &S)
{
    TPasswordMeter m;
    if (S.isEmpty()) {
        m.Color = QColor(255, 0, 0);
        m.Caption = QStringLiteral("0%");
        return m;
    }
    // Halves round to even, as the meter always did.
    double v = CalcPasswordStrength(S) * 100;
    const int b = int(std::nearbyint(v));
    if (b >= 11 && b <= 20)
        v *= 1.5;
    else if (b >= 21 && b <= 30)
        v *= 2;
    else if (b >= 31 && b <= 50)
        v *= 2.5;
    v = std::min(v, 100.0);
    bool onlyLower = true;
    for (QChar c : S)
        if (!LowerCaseSet.contains(c)) {
            onlyLower = false;
            break;
        }
    if (v > 10 && onlyLower)
        v -= 10;
    const int d = int(std::nearbyint(v));
    m.Percent = d;
    if (d <= 9)
        m.Color = QColor(255, 0, 0);
    else if (d <= 50)
        m.Color = QColor(0xFF, 0x80, 0x40);
    else if (d <= 75)
        m.Color = QColor(0x80, 0xB7, 0x48);
    else
        m.Color = QColor(0, 255, 0);
    m.Caption = QStringLiteral("Sicherheit: ") + QString::number(d) + QLatin1Char('%');
    return m;
}

int Tf_Passw::ShowPWDelayMs = 250;

Tf_Passw::Tf_Passw(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("f_Passw"));
    setWindowTitle(QStringLiteral("Passwort festlegen oder ändern..."));
    const auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromUtf8(name));
        return l;
    };
    const auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromUtf8(name));
        e->setEchoMode(QLineEdit::Password);
        return e;
    };
    Label1 = label("Label1", QStringLiteral("&Altes Passwort:"));
    Label2 = label("Label2", QStringLiteral("&Neues Passwort:"));
    Label3 = label("Label3", QStringLiteral("Passwort &wiederholen:"));
    Label4 = label("Label4", QStringLiteral("Hinweis: Die Datei muß anschließend gespeichert werden, damit Änderungen wirksam werden."));
    Label4->setWordWrap(true);
    Label5 = label("Label5", QStringLiteral("Empfehlungen zur Passwort-Sicherheit:"));
    Label6 = label("Label6", QStringLiteral("- Länge mindestens 8 Zeichen"));
    Label7 = label("Label7", QStringLiteral("- groß und klein geschriebene Buchstaben"));
    Label8 = label("Label8", QStringLiteral("- Zahlen und Sonderzeichen"));
    edOldPw = edit("edOldPw");
    edNewPW = edit("edNewPW");
    edRepeatPW = edit("edRepeatPW");
    Label1->setBuddy(edOldPw);
    Label2->setBuddy(edNewPW);
    Label3->setBuddy(edRepeatPW);
    PanelPW = label("PanelPW", QStringLiteral("Sicherheit: 0%"));
    PanelPW->setAlignment(Qt::AlignCenter);
    PanelPW->setAutoFillBackground(true);
    PanelPW->setMinimumHeight(22);
    checkbox1 = new QCheckBox(QStringLiteral("Passwort anzeigen"), this);
    checkbox1->setObjectName(QStringLiteral("checkbox1"));
    bnOK = new QPushButton(QStringLiteral("OK"), this);
    bnOK->setObjectName(QStringLiteral("bnOK"));
    bnOK->setDefault(true);
    bnESC = new QPushButton(QStringLiteral(" &Abbrechen"), this);
    bnESC->setObjectName(QStringLiteral("bnESC"));

    auto *grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(edOldPw, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(edNewPW, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(edRepeatPW, 2, 1);
    grid->addWidget(PanelPW, 3, 1);
    grid->addWidget(checkbox1, 4, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bnOK);
    buttons->addWidget(bnESC);
    auto *col = new QVBoxLayout(this);
    col->addLayout(grid);
    col->addWidget(Label4);
    col->addWidget(Label5);
    col->addWidget(Label6);
    col->addWidget(Label7);
    col->addWidget(Label8);
    col->addLayout(buttons);

    {
        const TPasswordMeter m = PasswordMeter(QString());
        QPalette pal = PanelPW->palette();
        pal.setColor(QPalette::Window, m.Color);
        PanelPW->setPalette(pal);
    }
    for (QLineEdit *e : {edOldPw, edNewPW, edRepeatPW})
        connect(e, &QLineEdit::textChanged, this, [this](const QString &t) { edOldPwChange(t); });
    connect(checkbox1, &QCheckBox::clicked, this, [this] { checkbox1Click(); });
    connect(bnOK, &QPushButton::clicked, this, [this] { GuardedCall(this, [this] { bnOKClick(); }); });
    connect(bnESC, &QPushButton::clicked, this, &QDialog::reject);
    edOldPw->setFocus();
    WinMan.InitRescale(this);
}

Tf_Passw::~Tf_Passw()
{
    WinMan.RemoveFrm(this);
}

void Tf_Passw::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void Tf_Passw::FormShow()
{
    if (Session().FileInfo.PassWordUtf8.isEmpty()) {
        edOldPw->setEnabled(false);
        edNewPW->setFocus();
    }
}

void Tf_Passw::edOldPwChange(const QString &Text)
{
    const TPasswordMeter m = PasswordMeter(Text);
    QPalette pal = PanelPW->palette();
    pal.setColor(QPalette::Window, m.Color);
    PanelPW->setPalette(pal);
    PanelPW->setText(m.Caption);
}

void Tf_Passw::checkbox1Click()
{
    // The switch takes effect after a short wait, as the password entry of the loader does it.
    QPointer<Tf_Passw> self(this);
    QTimer::singleShot(ShowPWDelayMs, this, [self] {
        if (!self)
            return;
        const auto mode = self->checkbox1->isChecked() ? QLineEdit::Normal : QLineEdit::Password;
        for (QLineEdit *e : {self->edOldPw, self->edNewPW, self->edRepeatPW})
            e->setEchoMode(mode);
    });
}

void Tf_Passw::bnOKClick()
{
    if (edOldPw->text() != Session().FileInfo.PassWordUtf8) {
        plainMessage(this, QStringLiteral("Die Eingabe für das alte Passwort ist fehlerhaft!"));
        return;
    }
    if (edNewPW->text() != edRepeatPW->text()) {
        plainMessage(this, QStringLiteral("Die Eingabe für das neue Passwort und für die Wiederholung unterscheiden sich!"));
        return;
    }
    if (edNewPW->text().isEmpty()) {
        plainMessage(this, QStringLiteral("Ein Passwort ohne Text ist nicht zulässig!"));
        return;
    }
    const QString old = Session().FileInfo.PassWordUtf8;
    Session().FileInfo.PassWordUtf8 = edNewPW->text();
    // The copies of the file follow its new password at the next save.
    // by name (user-named): the address file open in the window (the user opened it)
    NoteFilePasswordChange(old, Session().FileInfo.PassWordUtf8);
    accept();
}
