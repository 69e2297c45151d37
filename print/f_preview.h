#pragma once
// The print preview "Druckvorschau": builds the list of addresses to print, sets the paper of the
// print kind, counts the pages with the kind's renderer, shows one page at a time (paging, zoom,
// ruler) and prints all pages as one PDF, through the print panel or straight to the printer.
#include "print_job.h"
#include "print_settings.h"

#include <QDialog>
#include <QImage>

class QFrame;
class QLabel;
class QScrollArea;
class QToolButton;
class TPrintCanvas;

class TF_Preview : public QDialog {
    Q_OBJECT
public:
    explicit TF_Preview(QWidget *Owner = nullptr);
    ~TF_Preview() override;

    // The creation steps: print list, paper, counting pass, first page. Errors are raised to the
    // caller (the preview then stays not ready: it neither prints nor redraws).
    void FormCreate();

    QFrame *pnPrint;
    QLabel *pnStatus;
    QToolButton *bnFirstPage, *bnDecPage, *bnIncPage, *bnLastPage;
    QToolButton *bnUnzoom, *bnZoom, *sbRand;
    QToolButton *bnPrintDirect, *bnPrint, *bnESC;
    QScrollArea *ScrollBox1;
    QFrame *Shape1;
    QLabel *Image1;
    QFrame *pnStatus2;
    QLabel *lbPaperSize, *lbFontName;

    void bnFirstPageClick();
    void bnDecPageClick();
    void bnIncPageClick();
    void bnLastPageClick();
    void bnZoomClick();
    void bnUnzoomClick();
    void sbRandClick();
    void bnPrintClick() { RunPrintJob(true); }
    void bnPrintDirectClick() { RunPrintJob(false); }

    // Draws page Nr on the page bitmap with the renderer of the print kind (and the ruler on
    // screen).
    void PrintPage(int Nr);
    void BlattAnpassen();
    void SetNativeOrientation(bool Landscape);
    void SetNativePaper(const QString &Name, int Width, int Height);
    void RunPrintJob(bool ShowDialog);
    // The PDF of all pages; the writer keeps the file until it is destroyed.
    QString BuildPrintPDF(class TMacPDFWriter &Writer);
    void CheckETMemory();
    // Restores the window position ("PrintPrev"; maximised without one) and shows it modally.
    void ShowModalPreview();

    bool Ready() const { return FReady; }
    bool Busy() const { return FBusy; }
    const TPrintSettings &NativePrintInfo() const { return FNativePrintInfo; }
    TPrintSettings &NativePrintInfo() { return FNativePrintInfo; }
    const QImage &PageBitmap() const { return m_page; }
    QString PaperName() const;

protected:
    void resizeEvent(QResizeEvent *E) override;
    bool eventFilter(QObject *Watched, QEvent *E) override;
    void closeEvent(QCloseEvent *E) override;
    void reject() override;

private:
    void PrintLineal(TPrintCanvas &Canvas);
    void showPage();
    void fitToWindow();
    bool closeQuery();

    TPrintSettings FNativePrintInfo;
    bool FReady = false;
    bool FBusy = false;
    bool FOutputPrinting = false;
    double FPageWidthPoints = 0, FPageHeightPoints = 0;
    QImage m_page;
};

// Sets the paper on the preview being created, when there is one.
void ApplyPaper(const QString &Name, int Width, int Height);

// The print command: the print dialog, then the preview (shown, or printing at once when the
// dialog's "Vorschau zeigen" is not ticked).
void PrintAdrs(QWidget *Owner);
// Whether the printout of a print kind is part of this build.
bool PrintKindAvailable(int PrintKind);
// The picture print command: the preview of the picture shown in the picture pane.
void PrintCurrentPicture(QWidget *Owner);
