#pragma once
// The dialog "Element drucken..." of the single-address printout: printer, paper and orientation
// (on its own copy of the print settings), the elements of the address to print, named element
// sets, the copies and the line limit of the Info field.
#include "print_settings.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;

class Tf_PrintOne : public QDialog {
    Q_OBJECT
public:
    explicit Tf_PrintOne(QWidget *Owner = nullptr);
    ~Tf_PrintOne() override;

    QComboBox *cbPrinter;
    QPushButton *sbOtherSize;
    QLabel *lbPaperSize, *LbOrientation, *lbDPI;
    QFrame *Panel1, *pnBlatt;
    QComboBox *cbSelection;
    QToolButton *bnDelName, *bnUpdate, *bnSaveSelectionSet;
    QListWidget *clbPrintInfo;
    QPushButton *sbSelectAll, *sbDeselectAll;
    QCheckBox *cbLinesRestriction;
    QSpinBox *seLinesToPrint, *SpinEdit1;
    QPushButton *bnOk, *bnESC, *bnHelp;

    TPrintSettings FNativePrintInfo;

    // The element keys of the list (item texts), in list order.
    static const QStringList &ElementNames();
    QStringList TickedItems() const;
    // The Info limit for the printout: the spin value (at least 1) when restricted, else 0.
    int InfoMaxLines() const;

    void FillPrinterList();
    void UpdatePrinterSettings();
    void cbPrinterChange();
    void sbOtherSizeClick();
    // Waits 250 ms, then ticks the items of the set named in cbSelection.
    void ApplySetLater();
    void ApplySet(const QString &Name);
    void bnSaveSelectionSetClick();
    void bnDelNameClick();
    void TickAll(bool Ticked);

protected:
    void done(int Result) override;

private:
    void saveSetNames();
};

// The main window's command "Drucke aktuelle Adresse über Dialog": the dialog, then on OK the
// printout of the current address.
void PrintCurrentAddressOverDialog(QWidget *Owner);
