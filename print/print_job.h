#pragma once
// The output path of every printout: the paper set-up on print settings, the page metrics, the
// checks of a generated PDF and the handing of the PDF to the printer system.
#include "print_settings.h"

#include <QImage>
#include <QString>

#include <exception>

// ---------------------------------------------------------------- paper and metrics
// Sets the paper by name ("DIN A3", "DIN A4", "DIN A5", "DIN A6", "DL", "USER" with Width x
// Height in tenths of a mm) keeping the orientation; the size is always given upright first.
// Raises "Unbekanntes Papierformat: " + Name or "Das benutzerdefinierte Papierformat ist
// ungueltig.". PaperName receives Name; UserWidth/UserHeight the "USER" size.
void SetNativePaper(TPrintSettings &Info, const QString &Name, int Width, int Height, QString &PaperName,
                    int &UserWidth, int &UserHeight);

struct TPageMetrics {
    double WidthPoints = 0, HeightPoints = 0;
    int PageWidthMM = 0, PageHeightMM = 0;
    double UnprintableLeftMM = 0, UnprintableTopMM = 0;
    QString MarginHint; // "Nicht bedruckbar: links ... mm."
};
// The metrics of the settings' paper and the page bitmap at 10 pixels per mm (resized and filled
// white only when its size changes). Raises "Das Drucksystem hat keine gueltige Papiergroesse geliefert."
// and "Das Papierformat ist fuer die Bitmap-Vorschau zu gross." before any bitmap is made.
TPageMetrics UpdatePageMetrics(const TPrintSettings &Info, QImage &Bitmap);

// ---------------------------------------------------------------- the job
// Checks that the file is a whole PDF of PageCount pages (poppler reads it back).
void CheckGeneratedPDF(const QString &PdfFile, int PageCount);

// The last page the settings print: PageCount for all pages, else LastPage within 1..PageCount.
int GetLastPrintedPage(const TPrintSettings *Info, int PageCount);

// Prints the PDF: with ShowDialog through the print panel, else straight to the settings'
// printer, or into the settings' file when they print to one (SavesToFile, chosen in the print
// panel of the print dialog's settings). False when the panel was cancelled, or when the file to
// print into may not be written or the user keeps it (MayWriteExportFile). Step always names the
// step in progress; Submitted turns True once the printer system took the job (or the file was
// saved); ResultInfo is the settings the job ended with. Errors pass to the caller.
bool PrintPDFNative(const QString &PdfFile, int PageCount, const TPrintSettings &PrintInfo, const QString &JobTitle,
                    bool ShowDialog, int Copies, TPrintSettings &ResultInfo, bool &Submitted, QString &Step,
                    QWidget *Parent = nullptr);

// The title of a printout's job: the program's title (with its version) and "-Ausdruck".
QString PrintJobTitle();
// Where a printout printed to a file goes unless the user names another place: the job title as a
// PDF file in the data folder, with "-2", "-3", ... when an earlier printout has that name. The
// program's version is left out of the name ("Quillmap-Ausdruck.pdf"), so a printout keeps its
// name from one version of the program to the next.
QString PrintFileProposal(const QString &JobTitle);
// What a job says when it printed to a file: that it did and where.
QString PrintFileSavedText(const QString &FileName);

// The error box of a print job: "Drucken nicht moeglich" (or "Druckauftrag uebergeben -
// Nachbearbeitung fehlgeschlagen" once submitted), then the step and the error's German text (the
// program's error classes are its own names and tell the user nothing).
void ShowNativePrintError(const std::exception &E, const QString &Step, bool Submitted);
