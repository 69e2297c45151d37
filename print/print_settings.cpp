#include "print_settings.h"

#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPageSize>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <cups/cups.h>

#include <utility>

void TPrintSettings::SetOrientation(int Value)
{
    Value = Value == 1 ? 1 : 0;
    if (Value == Orientation)
        return;
    Orientation = Value;
    std::swap(PaperWidth, PaperHeight);
    ImageableX = 0;
    ImageableY = 0;
    ImageableWidth = PaperWidth;
    ImageableHeight = PaperHeight;
}

void TPrintSettings::SetPaperSize(double Width, double Height)
{
    PaperWidth = Width;
    PaperHeight = Height;
    ImageableX = 0;
    ImageableY = 0;
    ImageableWidth = Width;
    ImageableHeight = Height;
}

QString PageRangeText(const TPrintSettings &Settings)
{
    if (Settings.AllPages)
        return QString();
    const int first = qMax(1, Settings.FirstPage);
    const int last = qMax(first, Settings.LastPage);
    return QString::number(first) + QLatin1Char('-') + QString::number(last);
}

namespace {

class TSystemPrintBackend : public TPrintBackend {
public:
    QStringList Printers() override { return QPrinterInfo::availablePrinterNames(); }
    QString DefaultPrinter() override { return QPrinterInfo::defaultPrinterName(); }

    bool RunPrintPanel(TPrintSettings &Settings, int PageCount, QWidget *Parent) override
    {
        QPrinter printer(QPrinter::HighResolution);
        // The panel proposes this name for printing to a file; the printer stays the one chosen.
        if (!Settings.OutputFile.isEmpty())
            // by name (user-named): the file name proposed to the print panel, where the user chooses the file
            printer.setOutputFileName(Settings.OutputFile);
        if (!Settings.Printer.isEmpty())
            printer.setPrinterName(Settings.Printer);
        printer.setOutputFormat(QPrinter::NativeFormat);
        printer.setFromTo(1, qMax(1, PageCount));
        printer.setCopyCount(qMax(1, Settings.Copies));
        QPointer<QPrintDialog> dlg = new QPrintDialog(&printer, Parent);
        dlg->setMinMax(1, qMax(1, PageCount));
        dlg->setOption(QAbstractPrintDialog::PrintPageRange, true);
        dlg->setOption(QAbstractPrintDialog::PrintToFile, true);
        const int rc = dlg->exec();
        delete dlg;
        if (rc != QDialog::Accepted)
            return false;
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
            Settings.Disposition = TPrintDisposition::Save;
            Settings.OutputFile = printer.outputFileName();
            // The panel accepts a file that exists only after its own question "overwrite?"
            // (which offers "Nein" first): the job must not ask again.
            // by name (user-named): the file the user chose in the print panel
            Settings.ReplaceConfirmed = QFileInfo::exists(Settings.OutputFile);
        } else {
            Settings.Disposition = TPrintDisposition::Spool;
            Settings.Printer = printer.printerName();
        }
        Settings.Copies = printer.copyCount();
        if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
            Settings.AllPages = false;
            Settings.FirstPage = printer.fromPage();
            Settings.LastPage = printer.toPage();
        } else {
            Settings.AllPages = true;
        }
        return true;
    }

    bool RunPageLayoutPanel(TPrintSettings &Settings, QWidget *Parent) override
    {
        QPrinter printer(QPrinter::HighResolution);
        if (!Settings.Printer.isEmpty())
            printer.setPrinterName(Settings.Printer);
        // The panel shows the upright paper with its orientation.
        const double w = qMin(Settings.PaperWidth, Settings.PaperHeight);
        const double h = qMax(Settings.PaperWidth, Settings.PaperHeight);
        printer.setPageSize(QPageSize(QSizeF(w, h), QPageSize::Point));
        printer.setPageOrientation(Settings.Orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
        QPointer<QPageSetupDialog> dlg = new QPageSetupDialog(&printer, Parent);
        const int rc = dlg->exec();
        delete dlg;
        if (rc != QDialog::Accepted)
            return false;
        const QSizeF size = printer.pageLayout().pageSize().size(QPageSize::Point);
        Settings.Orientation = 0;
        Settings.SetPaperSize(size.width(), size.height());
        Settings.SetOrientation(printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0);
        return true;
    }

    int Submit(const QString &PdfFile, const TPrintSettings &Settings, const QString &Title,
               QString &ErrorText) override
    {
        // The file goes to CUPS through the library: no shell and no command line, the printer
        // name is only an argument.
        cups_option_t *options = nullptr;
        int n = 0;
        n = cupsAddOption("copies", QByteArray::number(qMax(1, Settings.Copies)).constData(), n, &options);
        n = cupsAddOption("document-format", "application/pdf", n, &options);
        // The pages are drawn at their own size: no scaling to the printer's margins.
        n = cupsAddOption("print-scaling", "none", n, &options);
        const QByteArray ranges = PageRangeText(Settings).toUtf8();
        if (!ranges.isEmpty())
            n = cupsAddOption("page-ranges", ranges.constData(), n, &options);
        // by name (helper): hands the PDF its caller names to the printing system
        const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, Settings.Printer.toUtf8().constData(),
                                       QFile::encodeName(PdfFile).constData(), Title.toUtf8().constData(), n,
                                       options);
        cupsFreeOptions(n, options);
        if (job <= 0) {
            ErrorText = QString::fromUtf8(cupsLastErrorString());
            return 0;
        }
        return job;
    }
};

TPrintBackend *g_installed = nullptr;

} // namespace

std::unique_ptr<TPrintBackend> CreateSystemPrintBackend()
{
    // by name (private): the printer back end hands to the printing system only the PDF the program made in its own
    //   0700 work folder
    return std::make_unique<TSystemPrintBackend>();
}

TPrintBackend &PrintBackend()
{
    if (g_installed)
        return *g_installed;
    static std::unique_ptr<TPrintBackend> system = CreateSystemPrintBackend();
    return *system;
}

void SetPrintBackend(TPrintBackend *Backend)
{
    g_installed = Backend;
}

TPrintSettings &SharedPrintSettings()
{
    static TPrintSettings shared = [] {
        TPrintSettings s;
        s.Printer = PrintBackend().DefaultPrinter();
        return s;
    }();
    return shared;
}
