#pragma once
// The print settings of a print job (a value, copied freely), and the seam through which printing
// reaches the printers of the system: their names, the print and page layout panels and the
// submission of a finished PDF.
//
// The program has one shared set of print settings (SharedPrintSettings); the preview works on
// its own copy and writes the printer chosen in the print panel back after a job.
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

// What happens to a job's pages: sent to a printer, or saved as a PDF file.
enum class TPrintDisposition { Spool, Save };

struct TPrintSettings {
    QString Printer;        // empty: no printer chosen
    int Orientation = 0;    // 0 portrait, 1 landscape
    // Paper size in points for the current orientation (A4 portrait by default).
    double PaperWidth = 210.0 * 72.0 / 25.4;
    double PaperHeight = 297.0 * 72.0 / 25.4;
    // Imageable area in points, origin at the lower left (the whole paper by default).
    double ImageableX = 0, ImageableY = 0;
    double ImageableWidth = 210.0 * 72.0 / 25.4;
    double ImageableHeight = 297.0 * 72.0 / 25.4;
    double LeftMargin = 0, RightMargin = 0, TopMargin = 0, BottomMargin = 0;
    double Scaling = 1.0;
    bool AllPages = true;
    int FirstPage = 1;
    int LastPage = 1;
    int Copies = 1;
    TPrintDisposition Disposition = TPrintDisposition::Spool;
    QString OutputFile; // the file of the Save disposition
    // The print panel asked itself whether OutputFile, which exists, may be replaced, and the
    // user said yes: the print job does not ask a second time.
    bool ReplaceConfirmed = false;

    // The settings print into a file of the user's choice (the print panel's "print to file")
    // rather than to a printer.
    bool SavesToFile() const { return Disposition == TPrintDisposition::Save && !OutputFile.isEmpty(); }

    // Turning the paper swaps its width and height (as the page layout of every printer does).
    void SetOrientation(int Value);
    // Sets the paper for the current orientation's reading of width and height; the imageable
    // area becomes the whole paper.
    void SetPaperSize(double Width, double Height);
};

// The application's print settings, shared by all windows; the first call takes the system's
// default printer.
TPrintSettings &SharedPrintSettings();

// The printers, the panels and the submission of a job.
class TPrintBackend {
public:
    virtual ~TPrintBackend() = default;
    virtual QStringList Printers() = 0;
    virtual QString DefaultPrinter() = 0;
    // The print panel on the settings for a document of PageCount pages (range 1..PageCount).
    // False when the user cancelled it; on OK the settings hold printer, range, copies and
    // disposition (Save with OutputFile for "print to file").
    virtual bool RunPrintPanel(TPrintSettings &Settings, int PageCount, QWidget *Parent) = 0;
    // The page layout panel (paper and orientation). False when cancelled.
    virtual bool RunPageLayoutPanel(TPrintSettings &Settings, QWidget *Parent) = 0;
    // Hands the PDF file to the printer of the settings with the page range and copies of the
    // settings. Returns the job id; 0 with ErrorText set when the printer system refused it.
    virtual int Submit(const QString &PdfFile, const TPrintSettings &Settings, const QString &Title,
                       QString &ErrorText) = 0;
};

// The backend in use: the system's printers through CUPS unless one was installed.
TPrintBackend &PrintBackend();
// Installs a backend (tests); nullptr restores the system's. Returns nothing; the caller keeps
// ownership and must restore before destroying it.
void SetPrintBackend(TPrintBackend *Backend);

// The printer system's own backend: printers of QPrinterInfo, QPrintDialog and QPageSetupDialog,
// jobs through libcups.
std::unique_ptr<TPrintBackend> CreateSystemPrintBackend();

// The page range a backend passes to the printer system: "" for all pages, else "F-L".
QString PageRangeText(const TPrintSettings &Settings);
