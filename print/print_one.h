#pragma once
// The single-address printout "Einzelausdruck": the chosen elements of one address as headed
// blocks of text lines, laid out page by page on a bitmap of 10 pixels per mm and printed as one
// PDF. Umlauts of its own texts are written as "ae", "oe", "ue".
#include "print_settings.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct TAdresse;
class TMacPDFWriter;
class TPrintCanvas;

struct TAddressPrintLine {
    QString Text;     // empty: a blank line
    bool Heading = false;
    int MaxLines = 0; // above 0: at most this many wrapped lines
};

// Element keys compare folded: a-z upper case, "Ä" "AE", "Ö" "OE", "Ü" "UE", "ß"/"ẞ" "SS".
QString FoldElementName(const QString &Name);

// The lines of the address for the ticked element keys (item texts of the element list).
// InfoMaxLines limits the Info text (0: no limit); FieldCaptions are the extra-field captions
// ("#"-separated); TableDefs the per-address table definitions of the file.
std::vector<TAddressPrintLine> BuildPrintLines(const TAdresse &Adr, const QStringList &TickedKeys, int InfoMaxLines,
                                               const QString &FieldCaptions, const QStringList &TableDefs);

// One line of text placed on a page: the top of its text; a heading is bold with a rule under it.
struct TPlacedPrintLine {
    int Y = 0;
    QString Text;
    bool Heading = false;
};

// The lines of one page and the number it shows.
struct TPlacedPrintPage {
    int Number = 0;
    std::vector<TPlacedPrintLine> Lines;
};

// Lays the lines out page by page and draws the pages into a PDF writer. All errors raise
// Exception with their German text.
class TAddressPrintRenderer {
public:
    // Raises "Das Papierformat ist fuer den Einzelausdruck ungueltig oder zu gross." and "Der
    // bedruckbare Bereich ist fuer dieses Papierformat oder diese Schrift zu klein.".
    TAddressPrintRenderer(const TPrintSettings &Settings, const QString &FontName, int FontSize);
    ~TAddressPrintRenderer();

    // Lays the lines out, then draws every page that has content.
    void Render(const std::vector<TAddressPrintLine> &Lines);
    // Places the lines on pages without drawing anything, so that a text too long for the page
    // limit ("Zu viele Druckseiten.") or too big a font fails before the first page is drawn.
    std::vector<TPlacedPrintPage> Layout(const std::vector<TAddressPrintLine> &Lines);
    // The finished PDF file (kept until the renderer is destroyed) and its page count.
    QString Finish();
    int PageCount() const;

    int FLeft = 0, FRight = 0, FTop = 0, FBottom = 0, FY = 0, FLineHeight = 0, FPage = 0;
    bool FHasContent = false;
    // Texts drawn on each page, for checks of the layout (drawing order).
    std::vector<QStringList> PageTexts;
    // The canvas and the bitmap the pages are drawn on; the bitmap holds the last page drawn.
    TPrintCanvas &Canvas() { return *m_canvas; }
    const QImage &Bitmap() const { return FBitmap; }

    // The text wrapped to Width with the current font (binary search of the fitting prefix,
    // never inside a surrogate pair).
    QStringList WrapText(const QString &Text, int Width);

private:
    void StartPage();
    void FinishPage();
    void EnsureSpace(int H);
    void PrintTextLine(const QString &Text, bool Heading);
    void DrawPage(const TPlacedPrintPage &Page, const QString &Date);

    QImage FBitmap;
    std::unique_ptr<TPrintCanvas> m_canvas;
    std::unique_ptr<TMacPDFWriter> FWriter;
    // The pages of the layout pass: finished ones, and the one being filled last.
    std::vector<TPlacedPrintPage> m_pages;
};

// The single-address print command after the dialog: every failure is shown with
// ShowNativePrintError and its step. Ticked: the ticked element keys; InfoMaxLines as for
// BuildPrintLines; Copies at least 1.
void PrintOneAddress(const TAdresse *Adr, const TPrintSettings &Settings, const QStringList &Ticked, int InfoMaxLines,
                     int Copies, QWidget *Parent = nullptr);

inline const QString TooManyPrintPagesText = QStringLiteral("Zu viele Druckseiten.");
