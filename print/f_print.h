#pragma once
// The print dialog "Adressen drucken...": the kind of printout (lists, calendars, labels, index
// cards, envelopes), its layout, the printer, the addresses (current, marked or all shown) and the
// settings of the kind. Confirmed, it sets the print choices (PrintChoices) and writes them to
// the settings file.
#include "print_state.h"

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTabBar;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QHBoxLayout;

// The OK / Abbrechen / Hilfe row that closes the print dialogs ("bnOk" is the default button).
void AddPrintDialogButtons(QWidget *Dialog, QHBoxLayout *Row, QPushButton *&Ok, QPushButton *&Esc,
                           QPushButton *&Help);

class Tf_Print : public QDialog {
    Q_OBJECT
public:
    explicit Tf_Print(QWidget *Owner = nullptr);
    ~Tf_Print() override;

    QToolButton *sbListen, *sbKalender, *sbEtiketten, *sbKarten, *sbUmschlaege;
    QStackedWidget *tab1;
    QComboBox *cbPrinter;
    QToolButton *bnPrinterOptions;
    QComboBox *cbHowMuch;
    QListWidget *List1;
    QTabBar *pc1;
    QPushButton *bnLayout;
    QMenu *pop_Listen, *pop_Et;
    QLineEdit *edHeadLine;
    QSpinBox *edSpalteStart, *edZeileStart;
    QLabel *lbAnzahl;
    QSpinBox *seCount;
    QComboBox *cbSendernames;
    QCheckBox *chkAbsender;
    QTableWidget *sgET;
    QCheckBox *cbMemory;
    QTabWidget *PageControl1;
    QToolButton *bnBriefFormat;
    QComboBox *cbEnvFont;
    QSpinBox *seFontSize;
    QPlainTextEdit *mSender;
    QComboBox *cbUmschlaegeSender;
    QToolButton *saveUmschlag, *DelUmschlag;
    QCheckBox *chkEnvelopePrintSender;
    QSpinBox *seSenderLeft, *seSenderTop, *seRecieverLeft, *seRecieverTop;
    QPlainTextEdit *mZusatz;
    QSpinBox *seFontSizeZusatz;
    QCheckBox *cbPreview;
    QPushButton *bnOk, *bnESC, *bnHelp;

    // The page shown: "Listen", "Kalender", "Etiketten", "Karten" or "Umschlaege".
    QString ActivePage() const;
    int MarkedCount() const { return m_marked; }

    void FormCreate();
    void sbListenClick(QObject *Sender);
    void List1Click();
    void bnOkClick();
    void cbHowMuchClick();
    void ListNewClick();
    void listEditClick();
    void ListDeleteClick();
    void Neu1Click();
    void Bearbeiten1Click();
    void Loeschen1Click();
    void SetNewPrinterClick();
    void bnPrinterOptionsClick();
    void bnBriefFormatClick();
    void cbUmschlaegeSenderClick();
    void saveUmschlagClick();
    void DelUmschlagClick();
    void cbEnvFontClick();
    void sgETClick(int Row, int Column);
    void FillPrinterCombo();
    // The chosen label line has whole column and row counts of at least 1 and a size above 0.
    bool CurrentLabelFormatUsable() const;

private:
    void selectScope(const QString &Text);
    void showPage(const QString &Page);
    void SavePrintDialogSettings();
    void saveLabelLines();
    // Adds the label line to the sorted list, selects it, saves all lines and applies it.
    void selectLabelLine(const QString &Line);

    int m_marked = 0;
    bool m_firstList = true;
    bool m_firstLabels = true;
    QString m_page = QStringLiteral("Listen");
};

// The scope texts of the dialog.
inline const QString ScopeOneText = QStringLiteral("Eine Adresse drucken");
inline const QString ScopeMarkedText = QStringLiteral("Markierte Adressen der angezeigten Kategorie drucken");
inline const QString ScopeAllText = QStringLiteral("Alle Adressen der angezeigten Kategorie drucken");

// The marked count of a panel caption "12 ma": the caption without its last three characters,
// 0 when that is no number.
int MarkedCountOfPanel(const QString &Caption);
