#include "print_job.h"

#include "export_target.h"
#include "qlm_error.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_safefile.h"
#include "tw_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-version.h>

#include <cmath>
#include <memory>

namespace {

struct TPaper {
    const char *Name;
    double W, H;
};
const TPaper Papers[] = {{"DIN A3", 297, 420}, {"DIN A4", 210, 297}, {"DIN A5", 148, 210},
                         {"DIN A6", 105, 148}, {"DL", 110, 220}};

// Poppler's own error lines are not for the user: the steps report what went wrong.
void QuietPoppler()
{
    static const bool once = [] {
        poppler::set_debug_error_function([](const std::string &, void *) {}, nullptr);
        return true;
    }();
    Q_UNUSED(once);
}

int PdfPageCountOf(const QString &File, bool &Opened)
{
    QuietPoppler();
    // by name (helper): reads the PDF its caller names
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(QFile::encodeName(File).toStdString()));
    Opened = doc && !doc->is_locked();
    return Opened ? doc->pages() : 0;
}

} // namespace

void SetNativePaper(TPrintSettings &Info, const QString &Name, int Width, int Height, QString &PaperName,
                    int &UserWidth, int &UserHeight)
{
    double w = 0, h = 0;
    if (Name == QLatin1String("USER")) {
        if (Width < 1 || Height < 1)
            throw Exception(QStringLiteral("Das benutzerdefinierte Papierformat ist ungueltig."));
        UserWidth = Width;
        UserHeight = Height;
        w = Width / 10.0;
        h = Height / 10.0;
    } else {
        bool found = false;
        for (const TPaper &p : Papers)
            if (Name == QLatin1String(p.Name)) {
                w = p.W;
                h = p.H;
                found = true;
            }
        if (!found)
            throw Exception(QStringLiteral("Unbekanntes Papierformat: ") + Name);
    }
    PaperName = Name;
    const int orientation = Info.Orientation;
    if (w > h)
        std::swap(w, h);
    Info.SetOrientation(0);
    Info.SetPaperSize(w * 72.0 / 25.4, h * 72.0 / 25.4);
    Info.SetOrientation(orientation);
}

TPageMetrics UpdatePageMetrics(const TPrintSettings &Info, QImage &Bitmap)
{
    const double W = Info.PaperWidth, H = Info.PaperHeight;
    if (!(W > 0) || !(H > 0))
        throw Exception(QStringLiteral("Das Drucksystem hat keine gueltige Papiergroesse geliefert."));
    TPageMetrics m;
    m.WidthPoints = W;
    m.HeightPoints = H;
    m.PageWidthMM = int(std::nearbyint(W * 25.4 / 72.0));
    m.PageHeightMM = int(std::nearbyint(H * 25.4 / 72.0));
    const double k = 25.4 / 72.0;
    const double left = Info.ImageableX * k;
    const double right = (W - Info.ImageableX - Info.ImageableWidth) * k;
    const double top = (H - Info.ImageableY - Info.ImageableHeight) * k;
    const double bottom = Info.ImageableY * k;
    m.UnprintableLeftMM = left;
    m.UnprintableTopMM = top;
    m.MarginHint = QString::asprintf("Nicht bedruckbar: links %.1f mm, rechts %.1f mm, oben %.1f mm, unten %.1f mm.",
                                     left, right, top, bottom);
    const double bw = std::nearbyint(W * 25.4 / 72.0 * 10.0);
    const double bh = std::nearbyint(H * 25.4 / 72.0 * 10.0);
    if (bw < 1 || bw > 20000 || bh < 1 || bh > 20000 || bw * bh > 100000000.0)
        throw Exception(QStringLiteral("Das Papierformat ist fuer die Bitmap-Vorschau zu gross."));
    if (Bitmap.width() != int(bw) || Bitmap.height() != int(bh)) {
        Bitmap = QImage(int(bw), int(bh), QImage::Format_RGB32);
        if (Bitmap.isNull())
            throw Exception(QStringLiteral("Der Speicher fuer die Druckseite konnte nicht reserviert werden."));
        Bitmap.fill(Qt::white);
    }
    return m;
}

void CheckGeneratedPDF(const QString &PdfFile, int PageCount)
{
    // by name (helper): reads the PDF its caller names
    QFile f(PdfFile);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 8)
        throw Exception(QStringLiteral("Es wurden keine vollstaendigen PDF-Daten erzeugt."));
    if (f.read(5) != "%PDF-")
        throw Exception(QStringLiteral("Die PDF-Daten konnten nicht bereitgestellt werden."));
    f.close();
    bool opened = false;
    // by name (helper): reads the PDF its caller names
    const int pages = PdfPageCountOf(PdfFile, opened);
    if (!opened)
        throw Exception(QStringLiteral("Das erzeugte PDF kann nicht gelesen werden."));
    if (pages != PageCount)
        throw Exception(QStringLiteral("Die Seitenanzahl des erzeugten PDFs stimmt nicht."));
}

int GetLastPrintedPage(const TPrintSettings *Info, int PageCount)
{
    if (!Info || Info->AllPages)
        return PageCount;
    return qBound(1, Info->LastPage, qMax(1, PageCount));
}

bool PrintPDFNative(const QString &PdfFile, int PageCount, const TPrintSettings &PrintInfo, const QString &JobTitle,
                    bool ShowDialog, int Copies, TPrintSettings &ResultInfo, bool &Submitted, QString &Step,
                    QWidget *Parent)
{
    Submitted = false;
    Step = QStringLiteral("Drucker pruefen");
    // Printed at once into the file the settings name, the job needs no printer.
    const bool intoChosenFile = !ShowDialog && PrintInfo.SavesToFile();
    if (!ShowDialog && !intoChosenFile && PrintInfo.Printer.isEmpty())
        throw Exception(QStringLiteral("Es ist kein Drucker ausgewaehlt."));

    Step = QStringLiteral("Erzeugtes PDF pruefen");
    // by name (helper): reads the PDF its caller names
    CheckGeneratedPDF(PdfFile, PageCount);

    Step = QStringLiteral("PDF-Leser laden");
    QuietPoppler();
    if (poppler::version_string().empty())
        throw Exception(QStringLiteral("Der PDF-Leser konnte nicht geladen werden."));

    // The job gets its own copy with a name nobody can guess, beside the work file in the
    // private folder; it is removed when the job has been handed on.
    Step = QStringLiteral("PDF-Daten fuer den Druckauftrag kopieren");
    // by name (private): the job's copy, made O_EXCL in the 0700 work folder of the PDF
    QTemporaryFile job(QFileInfo(PdfFile).absolutePath() + QStringLiteral("/job-XXXXXX.pdf"));
    {
        // by name (helper): reads the PDF its caller names
        QFile src(PdfFile);
        if (!src.open(QIODevice::ReadOnly) || !job.open())
            throw Exception(QStringLiteral("Die PDF-Druckdaten konnten nicht geladen werden."));
        qint64 copied = 0;
        QByteArray buf;
        while (!(buf = src.read(1 << 20)).isEmpty()) {
            if (job.write(buf) != buf.size())
                break;
            copied += buf.size();
        }
        job.flush();
        if (copied != src.size() || job.size() != src.size())
            throw Exception(QStringLiteral("Die kopierten PDF-Daten sind unvollstaendig."));
        job.close();
    }

    Step = QStringLiteral("Kopierte PDF-Daten oeffnen");
    bool opened = false;
    // by name (private): the job's copy in the 0700 work folder
    const int pages = PdfPageCountOf(job.fileName(), opened);
    if (!opened)
        throw Exception(QStringLiteral("Die kopierten PDF-Daten konnten nicht geoeffnet werden."));
    Step = QStringLiteral("Seitenanzahl der kopierten PDF-Daten pruefen");
    if (pages != PageCount)
        throw Exception(QStringLiteral("Die Seitenanzahl der kopierten PDF-Daten stimmt nicht."));

    Step = QStringLiteral("Druckeinstellungen kopieren");
    TPrintSettings info = PrintInfo;

    Step = QStringLiteral("Papier- und Skalierungseinstellungen setzen");
    info.LeftMargin = info.RightMargin = info.TopMargin = info.BottomMargin = 0;
    info.Scaling = 1.0;

    Step = QStringLiteral("Druckseitenbereich setzen");
    info.AllPages = true;
    info.FirstPage = 1;
    info.LastPage = PageCount;
    if (Copies >= 1)
        info.Copies = Copies;
    if (!intoChosenFile) {
        info.Disposition = TPrintDisposition::Spool;
        // Printed to a file, the printout goes to the data folder unless the user names another place.
        info.OutputFile = PrintFileProposal(JobTitle);
        info.ReplaceConfirmed = false;
    }

    Step = QStringLiteral("Druckauftrag erstellen");
    TPrintBackend &backend = PrintBackend();

    Step = QStringLiteral("Druckauftrag ausfuehren");
    if (ShowDialog && !backend.RunPrintPanel(info, PageCount, Parent))
        return false;
    // A printout to a file never replaces the open address file, another program's or any
    // address file, and another file only when the user says so; otherwise nothing is printed,
    // as when the panel is cancelled.
    // by name (user-named): the file the user chose in the print panel
    if (info.Disposition == TPrintDisposition::Save && !MayWriteExportFile(info.OutputFile, info.ReplaceConfirmed))
        return false;
    if (info.Disposition == TPrintDisposition::Save) {
        // by name (user-named): the file the user chose in the print panel, by TSafeFile
        TSafeFile out(info.OutputFile);
        if (!out.open(QIODevice::WriteOnly))
            throw EOSError(out.ErrorCode(), QStringLiteral(" Datei öffnen: ") + info.OutputFile);
        // by name (private): the job's copy in the 0700 work folder
        QFile src(job.fileName());
        errno = 0;
        if (!src.open(QIODevice::ReadOnly))
            throw EOSError(errno != 0 ? errno : EIO, QStringLiteral(" Datei öffnen: ") + job.fileName());
        QByteArray buf;
        while (!(buf = src.read(1 << 20)).isEmpty())
            if (out.write(buf) != buf.size())
                break;
        // A short read of the spooled pages is as bad as a failed write: the file stays as it was.
        if (src.error() != QFileDevice::NoError) {
            out.cancelWriting();
            throw Exception(QStringLiteral("Die Druckdatei konnte nicht gespeichert werden: ") + info.OutputFile);
        }
        if (!out.commit())
            throw Exception(QStringLiteral("Die Druckdatei konnte nicht gespeichert werden: ") + info.OutputFile +
                            QStringLiteral("\n") + out.ErrorText());
    } else {
        if (info.Printer.isEmpty())
            throw Exception(QStringLiteral("Es ist kein Drucker ausgewaehlt."));
        QString error;
        if (backend.Submit(job.fileName(), info, JobTitle, error) <= 0)
            throw Exception(QStringLiteral("Der Drucker hat den Auftrag abgewiesen: ") + error);
    }
    Submitted = true;
    Step = QStringLiteral("Ergebnis des Druckauftrags uebernehmen");
    ResultInfo = info;
    return true;
}

QString PrintJobTitle()
{
    return SessionProgramTitle() + QStringLiteral("-Ausdruck");
}

QString PrintFileProposal(const QString &JobTitle)
{
    const QString programTitle = SessionProgramTitle();
    const QString title = JobTitle.startsWith(programTitle) ? ProgramName() + JobTitle.mid(programTitle.size()) : JobTitle;
    QString name = MakeValidFileName(title).trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Ausdruck");
    // An earlier printout of that name is not proposed again: the panel offers the next free name.
    // by name (look only): proposes a free name in the user's data folder for the print panel; the user chooses the
    //   file
    return FreeExportName(AddTrailingSlash(DataDir.isEmpty() ? QDir::homePath() : DataDir) + name + QStringLiteral(".pdf"));
}

QString PrintFileSavedText(const QString &FileName)
{
    return QStringLiteral("Der Ausdruck wurde als PDF-Datei gespeichert:\r\r") + QFileInfo(FileName).absoluteFilePath();
}

void ShowNativePrintError(const std::exception &E, const QString &Step, bool Submitted)
{
    const auto *own = dynamic_cast<const Exception *>(&E);
    const QString msg = own ? own->Message() : QString::fromUtf8(E.what());
    const QString head = Submitted ? QStringLiteral("Druckauftrag uebergeben - Nachbearbeitung fehlgeschlagen")
                                   : QStringLiteral("Drucken nicht moeglich");
    MsgDlg(head + QStringLiteral("\n\n") + Step + QLatin1Char('\n') + msg, mtError, mbOK, 0);
}
