#pragma once
// The dialog "Passwort festlegen oder ändern...": checks the old password of the open file, takes
// the new one twice and rates what is typed with a coloured strength meter. After OK the new
// password is in FileInfo.PassWordUtf8 (in memory only); the next save enciphers the file with it.
#include <QColor>
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Strength of a password, 0 .. 1: the entropy of its characters, weighted by its length, times the
// entropies of the steps between neighbouring characters and between their keys on a German
// keyboard.
double CalcEntropy(const QList<quint8> &Values);
double CalcDiffEntropy(const QString &S);
double CalcKeyboardEntropy(const QString &S);
double CalcPasswordStrength(const QString &S);

// What the meter shows for a text: the percentage, the panel colour and the caption.
struct TPasswordMeter {
    int Percent = 0;
    QColor Color;
    QString Caption;
};
TPasswordMeter PasswordMeter(const QString &S);

class Tf_Passw : public QDialog {
    Q_OBJECT
public:
    explicit Tf_Passw(QWidget *owner = nullptr);
    ~Tf_Passw() override;

    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8;
    QLineEdit *edOldPw;
    QLineEdit *edNewPW;
    QLineEdit *edRepeatPW;
    QLabel *PanelPW;
    QCheckBox *checkbox1;
    QPushButton *bnOK;
    QPushButton *bnESC;

    // The wait before "Passwort anzeigen" takes effect; tests shorten it.
    static int ShowPWDelayMs;

    void FormShow();
    void edOldPwChange(const QString &Text);
    void checkbox1Click();
    void bnOKClick();

protected:
    void showEvent(QShowEvent *e) override;
};
