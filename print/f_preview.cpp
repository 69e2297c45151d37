/*
 * Renders the chosen printout page by page into one image, m_page, which is either shown in a
 * modal preview or turned into a PDF for printing. PrintAdrs and PrintCurrentPicture create the
 * form and call FormCreate, which must run before showing or printing: it fills the print list,
 * sets the paper and runs a counting pass. Afterwards page changes, zooming and resizing go
 * through PrintPage, which reads the shared PrintChoices and Preview() state. RunPrintJob renders
 * into the same image, so FBusy holds off resizing and closing until it is done.
 */
#include "f_preview.h"

#include "adr_dataunit.h"
#include "adr_record.h"
#include "f_print.h"
#include "label_formats.h"
#include "macpdfwriter.h"
#include "print_canvas.h"
#include "print_lists.h"
#include "print_state.h"
#include "print_userlists.h"
#include "qlm_error.h"
#include "session_hooks.h"
#include "tw_msgdlg.h"
#include "tw_settings.h"
#include "tw_tools.h"
#include "tw_winpos.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

// The preview being created or shown; nullptr when there is none.
static TF_Preview *F_Preview = nullptr;

// Forwards to the preview registered in F_Preview and has no effect when there is none. FormCreate
// registers itself before its first call here; otherwise the paper of a kind would be dropped
// silently.
void ApplyPaper(const QString &Name, int Width, int Height)
{
    if (F_Preview)
        F_Preview->SetNativePaper(Name, Width, Height);
}

namespace {
// The parent owns the button, so nobody has to delete it. Name becomes the object name and must be
// Latin-1.
QToolButton *SpeedButton(QWidget *Parent, const char *Name, const QString &Caption, const QString &Hint)
{
    auto *b = new QToolButton(Parent);
    b->setObjectName(QString::fromLatin1(Name));
    b->setText(Caption);
    b->setToolTip(Hint);
    b->setAutoRaise(true);
    b->setMinimumWidth(40);
    return b;
}
} // namespace

// Builds only the widgets and their connections. Paper, print list and page count are not known
// yet; FormCreate supplies them and has to be called before the window is shown or printed from.
TF_Preview::TF_Preview(QWidget *Owner) : QDialog(Owner)
{
    setObjectName(QStringLiteral("F_Preview"));
    setWindowTitle(QStringLiteral("Druckvorschau"));
    resize(900, 700);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    pnPrint = new QFrame(this);
    pnPrint->setObjectName(QStringLiteral("pnPrint"));
    auto *bar = new QHBoxLayout(pnPrint);
    bar->setContentsMargins(6, 4, 6, 4);
    bnFirstPage = SpeedButton(pnPrint, "bnFirstPage", QStringLiteral("I<"), QStringLiteral(" Zur ersten Seite "));
    bnDecPage = SpeedButton(pnPrint, "bnDecPage", QStringLiteral("<"), QStringLiteral(" Seite zurück"));
    pnStatus = new QLabel(QStringLiteral("1 von 1"), pnPrint);
    pnStatus->setObjectName(QStringLiteral("pnStatus"));
    pnStatus->setMinimumWidth(220);
    pnStatus->setAlignment(Qt::AlignCenter);
    pnStatus->setFrameShape(QFrame::StyledPanel);
    bnIncPage = SpeedButton(pnPrint, "bnIncPage", QStringLiteral(">"), QStringLiteral(" Seite vor "));
    bnLastPage = SpeedButton(pnPrint, "bnLastPage", QStringLiteral(">I"), QStringLiteral(" Zur letzten Seite "));
    bnUnzoom = SpeedButton(pnPrint, "bnUnzoom", QStringLiteral("Ganze Seite"), QStringLiteral(" Seite verkleinert anzeigen "));
    bnZoom = SpeedButton(pnPrint, "bnZoom", QStringLiteral("Halbe Größe"), QStringLiteral(" Seite in Vollbildansicht zeigen "));
    bnUnzoom->setCheckable(true);
    bnZoom->setCheckable(true);
    // Matches PreviewZoomed = false, which FormCreate sets: the preview starts with the whole
    // page.
    bnUnzoom->setChecked(true);
    // Exclusive, so exactly one of the two zoom buttons stays pressed. sbRand is checkable too but
    // stays out of the group, because the ruler can be combined with either zoom.
    auto *zoomGroup = new QButtonGroup(this);
    zoomGroup->setExclusive(true);
    zoomGroup->addButton(bnUnzoom);
    zoomGroup->addButton(bnZoom);
    sbRand = SpeedButton(pnPrint, "sbRand", QStringLiteral("Lineal"), QStringLiteral(" Seite mit oder ohne Lineal und Ränder zeigen"));
    sbRand->setCheckable(true);
    bnPrintDirect = SpeedButton(pnPrint, "bnPrintDirect", QStringLiteral("&Drucken"), QStringLiteral(" Sofort drucken "));
    bnPrint = SpeedButton(pnPrint, "bnPrint", QStringLiteral("&Dialog"),
                          QStringLiteral(" Druckdialog zum Drucken einer oder mehrerer Seiten "));
    bnESC = SpeedButton(pnPrint, "bnESC", QStringLiteral("&Schließen"), QStringLiteral(" Vorschau verlassen "));
    for (QWidget *w : {static_cast<QWidget *>(bnFirstPage), static_cast<QWidget *>(bnDecPage),
                       static_cast<QWidget *>(pnStatus), static_cast<QWidget *>(bnIncPage),
                       static_cast<QWidget *>(bnLastPage)})
        bar->addWidget(w);
    bar->addSpacing(16);
    bar->addWidget(bnUnzoom);
    bar->addWidget(bnZoom);
    bar->addWidget(sbRand);
    bar->addSpacing(16);
    bar->addWidget(bnPrintDirect);
    bar->addWidget(bnPrint);
    bar->addStretch(1);
    bar->addWidget(bnESC);
    col->addWidget(pnPrint);

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    // BlattAnpassen sizes the sheet itself. With a resizable widget the scroll area would force
    // its own size on it and the half-size view could not be scrolled properly.
    ScrollBox1->setWidgetResizable(false);
    ScrollBox1->setBackgroundRole(QPalette::Dark);
    // Created without a parent because setWidget below takes ownership. The sheet has no layout:
    // Shape1 and Image1 are placed by setGeometry in BlattAnpassen, and Image1, created later,
    // lies on top of Shape1.
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("PageSheet"));
    Shape1 = new QFrame(sheet);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setAutoFillBackground(true);
    Shape1->setStyleSheet(QStringLiteral("background:#FFFFFF"));
    Image1 = new QLabel(sheet);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The pixmap from showPage has device pixels, which can be more than the label's logical size;
    // scaling the contents fits it to the label.
    Image1->setScaledContents(true);
    ScrollBox1->setWidget(sheet);
    col->addWidget(ScrollBox1, 1);

    pnStatus2 = new QFrame(this);
    pnStatus2->setObjectName(QStringLiteral("pnStatus2"));
    auto *foot = new QHBoxLayout(pnStatus2);
    foot->setContentsMargins(6, 2, 6, 2);
    lbPaperSize = new QLabel(pnStatus2);
    lbPaperSize->setObjectName(QStringLiteral("lbPaperSize"));
    lbFontName = new QLabel(pnStatus2);
    lbFontName->setObjectName(QStringLiteral("lbFontName"));
    foot->addWidget(lbPaperSize);
    foot->addSpacing(30);
    foot->addWidget(lbFontName);
    foot->addStretch(1);
    col->addWidget(pnStatus2);

    // Lets eventFilter see the viewport's own resize, for example when a scroll bar appears or
    // goes.
    ScrollBox1->viewport()->installEventFilter(this);
    connect(bnFirstPage, &QToolButton::clicked, this, [this] { bnFirstPageClick(); });
    connect(bnDecPage, &QToolButton::clicked, this, [this] { bnDecPageClick(); });
    connect(bnIncPage, &QToolButton::clicked, this, [this] { bnIncPageClick(); });
    connect(bnLastPage, &QToolButton::clicked, this, [this] { bnLastPageClick(); });
    connect(bnZoom, &QToolButton::clicked, this, [this] { bnZoomClick(); });
    connect(bnUnzoom, &QToolButton::clicked, this, [this] { bnUnzoomClick(); });
    connect(sbRand, &QToolButton::clicked, this, [this] { sbRandClick(); });
    connect(bnPrint, &QToolButton::clicked, this, [this] { bnPrintClick(); });
    connect(bnPrintDirect, &QToolButton::clicked, this, [this] { bnPrintDirectClick(); });
    connect(bnESC, &QToolButton::clicked, this, [this] { reject(); });
    bnFirstPage->setShortcut(QKeySequence(Qt::Key_Home));
    bnLastPage->setShortcut(QKeySequence(Qt::Key_End));
    bnDecPage->setShortcut(QKeySequence(Qt::Key_PageUp));
    bnIncPage->setShortcut(QKeySequence(Qt::Key_PageDown));
}

// The print list belongs to the shared state, not to the window, so it is emptied here. F_Preview
// is cleared only if it still points to this window, so a preview registered later keeps its
// entry.
TF_Preview::~TF_Preview()
{
    FReady = false;
    Preview().PrintList.Clear();
    if (F_Preview == this)
        F_Preview = nullptr;
}

QString TF_Preview::PaperName() const
{
    return PrintChoices().ListLayout.PaperSize;
}

// Prepares everything a page needs, in a fixed order: register the window, copy the printer
// settings, reset the shared state, fill the list, set the paper, measure the page, count the
// pages and then draw page 1. Measuring needs the paper, and counting needs both the measurements
// and the list.
void TF_Preview::FormCreate()
{
    TPreviewState &p = Preview();
    TPrintChoices &c = PrintChoices();
    FReady = false;
    FBusy = false;
    FOutputPrinting = false;
    F_Preview = this;
    // A working copy: the orientation and paper set below change this preview's settings, not the
    // shared ones. RunPrintJob later carries a chosen printer back to the shared settings.
    FNativePrintInfo = SharedPrintSettings();
    if (FNativePrintInfo.SavesToFile())
        bnPrintDirect->setToolTip(QStringLiteral("Sofort drucken in die PDF-Datei: ") + FNativePrintInfo.OutputFile);
    else if (!FNativePrintInfo.Printer.isEmpty())
        bnPrintDirect->setToolTip(QStringLiteral("Sofort drucken an: ") + FNativePrintInfo.Printer);
    // One connection however often the form is set up; it ends with the window.
    connect(&PreviewNotices(), &TPreviewNotices::StatusTextChanged, pnStatus, &QLabel::setText, Qt::UniqueConnection);

    // Preview() outlives the window, so values left by an earlier preview are reset before any
    // page is rendered.
    p.PreviewPageCount = 1;
    std::fill(p.PageStart.begin(), p.PageStart.end(), 0);
    p.LastLabelCol = 0;
    p.LastLabelRow = 0;
    p.CurPage = 1;

    FillPrintList(c.PrintScope, c.PrintCopies);
    p.PageIndexLetters.clear();
    p.PreviewZoomed = false;
    p.PrintStamp = MakePrintStamp();

    // Picks orientation (true is landscape) and paper for the kind. A kind that lands in the
    // default branch keeps what was copied from the shared settings.
    switch (c.PrintKind) {
    case TelefonListeA4: case AnschriftenListeA4: case AnschriftenUndTelefonListeA4:
    case EttikettenUser: case Karteikarte1: case PrintPic:
        SetNativeOrientation(false);
        ApplyPaper(QStringLiteral("DIN A4"), 0, 0);
        break;
    case TelefonListeA5: case AnschriftenListeA5: case AnschriftenUndTelefonListeA5:
    case KalenderA5Hoch2Spalten15x21: case KalenderA5Hoch1Spalten15x21:
        SetNativeOrientation(false);
        ApplyPaper(QStringLiteral("DIN A5"), 0, 0);
        break;
    case BirthdayList:
        SetNativeOrientation(false);
        ApplyPaper(QStringLiteral("DIN A4"), 0, 0);
        FillBirthList();
        break;
    case BirthdayListA5:
        SetNativeOrientation(false);
        ApplyPaper(QStringLiteral("DIN A5"), 0, 0);
        FillBirthList();
        break;
    case KalenderKurz: case KalenderLang:
        SetNativeOrientation(true);
        ApplyPaper(QStringLiteral("DIN A4"), 0, 0);
        break;
    case Karteikarte2:
        SetNativeOrientation(true);
        ApplyPaper(QStringLiteral("DIN A5"), 0, 0);
        break;
    case AnwenderListe: {
        // Any orientation other than "Hoch" gives landscape.
        SetNativeOrientation(c.ListLayout.Orientation != QLatin1String("Hoch"));
        const QString paper = c.ListLayout.PaperSize;
        // Only these three sizes are applied by name; with another name the paper copied from the
        // shared settings stays in force.
        if (paper == QLatin1String("DIN A5") || paper == QLatin1String("DIN A4") || paper == QLatin1String("DIN A3"))
            ApplyPaper(paper, 0, 0);
        // by name (private): the settings file
        const TUserColumns columns = ReadUserColumns(TIniFile(IniFileName), c.ListLayout.Section);
        p.UsrFields = columns.Fields;
        p.UsrFieldNames = columns.FieldNames;
        p.UsrFieldWidth = columns.FieldWidth;
        break;
    }
    case Envelope:
        // An orientation of 0 is portrait, any other number landscape; without an entry the
        // default 1 gives landscape.
        SetNativeOrientation(IniReadInteger(QStringLiteral("Umschlaege"), QStringLiteral("Ausrichtung"), 1) != 0);
        ApplyPaper(QStringLiteral("USER"), IniReadInteger(QStringLiteral("Umschlaege"), QStringLiteral("PageWidth"), 2200),
                   IniReadInteger(QStringLiteral("Umschlaege"), QStringLiteral("PageHeight"), 1100));
        break;
    default:
        break;
    }

    // Must follow the switch: it measures the paper just chosen and fills PageWidthMM and
    // PageHeightMM, which the label below shows.
    BlattAnpassen();
    lbPaperSize->setText(QStringLiteral("Papierformat: ") + c.ListLayout.PaperSize + QStringLiteral(", HxB: ") +
                         QString::number(p.PageHeightMM) + QStringLiteral(" x ") + QString::number(p.PageWidthMM) +
                         QStringLiteral(" mm"));
    if (!c.ListLayout.FontName.isEmpty())
        lbFontName->setText(QStringLiteral("Font: ") + c.ListLayout.FontName + QStringLiteral(", Größe ") +
                            QString::number(c.ListLayout.FontSize));

    // With an empty list no renderer runs: the count of 0 disables both print buttons, blocks
    // paging and leads to the notice in the status field.
    if (p.PrintList.Count() == 0) {
        p.PreviewPageCount = 0;
    } else {
        // While this flag is set, PrintPage calls the renderer but draws no ruler and shows
        // nothing. The page count that decides about the buttons is read only after this pass.
        p.CountingPass = true;
        try {
            PrintPage(10000);
        } catch (...) {
            // The flag is shared state. Left on after an exception, it would keep PrintPage from
            // showing any page.
            p.CountingPass = false;
            throw;
        }
        p.CountingPass = false;
    }
    bnPrint->setEnabled(p.PreviewPageCount > 0);
    bnPrintDirect->setEnabled(p.PreviewPageCount > 0);
    // From here on fitToWindow and RunPrintJob do their work; earlier resize events find no
    // finished page state and are ignored.
    FReady = true;
    if (p.PreviewPageCount < 1)
        pnStatus->setText(QStringLiteral("Keine Adressen zum Drucken"));
    else
        PrintPage(p.CurPage);
}

void TF_Preview::SetNativeOrientation(bool Landscape)
{
    FNativePrintInfo.SetOrientation(Landscape ? 1 : 0);
}

// The leading :: calls the free function of the same name, which this member would otherwise hide.
// It gets this window's settings plus the shared paper name and user paper size.
void TF_Preview::SetNativePaper(const QString &Name, int Width, int Height)
{
    TPreviewState &p = Preview();
    ::SetNativePaper(FNativePrintInfo, Name, Width, Height, PrintChoices().ListLayout.PaperSize, p.UserPaperWidth,
                     p.UserPaperHeight);
}

// Measures the page from the current printer settings, then scales and centres it in the scroll
// box. It only places the widgets; callers redraw with PrintPage afterwards so that the pixmap
// fits the new size.
void TF_Preview::BlattAnpassen()
{
    TPreviewState &p = Preview();
    const TPageMetrics m = UpdatePageMetrics(FNativePrintInfo, m_page);
    FPageWidthPoints = m.WidthPoints;
    FPageHeightPoints = m.HeightPoints;
    p.PageWidthMM = m.PageWidthMM;
    p.PageHeightMM = m.PageHeightMM;
    p.UnprintableLeftMM = m.UnprintableLeftMM;
    p.UnprintableTopMM = m.UnprintableTopMM;
    Shape1->setToolTip(m.MarginHint);

    const QSize client = ScrollBox1->viewport()->size();
    // Leaves 10 pixels of margin on each side. If nothing remains, the measurements above are
    // already stored and only the placing is skipped.
    const int W = client.width() - 20, H = client.height() - 20;
    if (W <= 0 || H <= 0)
        return;
    // The smaller ratio makes the whole page fit. With a 900 x 600 viewport and a 2100 x 2970
    // image the ratios are 880/2100 = 0.419 and 580/2970 = 0.195; the page becomes 410 x 580 and
    // sits at x = 245, y = 10. Zoomed, the factor is fixed at 0.5, giving 1050 x 1485.
    const double s = p.PreviewZoomed ? 0.5 : qMin(double(W) / m_page.width(), double(H) / m_page.height());
    const int w = qMax(1, int(std::nearbyint(m_page.width() * s)));
    const int h = qMax(1, int(std::nearbyint(m_page.height() * s)));
    const int x = qMax(10, (client.width() - w) / 2);
    const int y = qMax(10, (client.height() - h) / 2);
    // Never smaller than the viewport, so a small page stays centred. The zoomed example needs 10
    // + 1050 + 10 = 1070 pixels in width, more than 900, so the box scrolls.
    ScrollBox1->widget()->resize(qMax(client.width(), x + w + 10), qMax(client.height(), y + h + 10));
    // One pixel larger than the image on every side, which leaves Shape1 visible as a thin frame.
    Shape1->setGeometry(x - 1, y - 1, w + 2, h + 2);
    Shape1->show();
    Image1->setGeometry(x, y, w, h);
}

// Renders page Nr into m_page, overwriting the page before it. Counting and printing use the same
// path but get neither ruler nor screen update. A kind without a renderer leaves the page as
// ResetPage made it.
void TF_Preview::PrintPage(int Nr)
{
    TPreviewState &p = Preview();
    {
        // The block ends the canvas's life before showPage reads m_page.
        TPrintCanvas canvas(&m_page);
        canvas.ResetPage();
        if (const TPageRenderer r = RendererOf(PrintChoices().PrintKind))
            r(canvas, Nr);
        if (!p.CountingPass && !FOutputPrinting)
            PrintLineal(canvas);
    }
    if (!FOutputPrinting && !p.CountingPass)
        showPage();
}

void TF_Preview::showPage()
{
    if (Image1->width() <= 1 || Image1->height() <= 1)
        return;
    // Scaled to device pixels to stay sharp on high-resolution screens. The aspect ratio can be
    // ignored because BlattAnpassen already gave Image1 the page's proportions.
    Image1->setPixmap(QPixmap::fromImage(
        m_page.scaled(Image1->size() * devicePixelRatioF(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

// Draws a ruler along the top edge in tenths of a millimetre, on screen pages only, since
// PrintPage skips it while counting or printing.
void TF_Preview::PrintLineal(TPrintCanvas &Canvas)
{
    if (!sbRand->isChecked())
        return;
    const int width = Preview().PageWidthMM * 10;
    Canvas.SetFontName(QStringLiteral("Arial"));
    Canvas.SetFontHeight(25);
    Canvas.SetBold(false);
    Canvas.SetFontColor(Qt::black);
    Canvas.SetPenColor(Qt::black);
    Canvas.MoveTo(0, 1);
    Canvas.LineTo(width, 1);
    // The ticks hang down from the top edge, so they are on the page.
    for (int x = 1; x <= width; x += 10) {
        int len = 20;
        if ((x - 1) % 100 == 0)
            len = 35;
        else if ((x - 1) % 50 == 0)
            len = 30;
        Canvas.MoveTo(x, 1);
        Canvas.LineTo(x, 1 + len);
        if (len == 35 && x > 1)
            Canvas.TextOut(x + 3, 1 + len - 25, QString::number(x / 100));
    }
}

void TF_Preview::bnFirstPageClick()
{
    if (Preview().PreviewPageCount < 1)
        return;
    Preview().CurPage = 1;
    PrintPage(1);
}

void TF_Preview::bnDecPageClick()
{
    TPreviewState &p = Preview();
    if (p.PreviewPageCount < 1 || p.CurPage < 2)
        return;
    --p.CurPage;
    PrintPage(p.CurPage);
}

// Pages count from 1. The test also covers an empty printout, where CurPage is 1 and the count 0.
void TF_Preview::bnIncPageClick()
{
    TPreviewState &p = Preview();
    if (p.CurPage + 1 > p.PreviewPageCount)
        return;
    ++p.CurPage;
    PrintPage(p.CurPage);
}

void TF_Preview::bnLastPageClick()
{
    TPreviewState &p = Preview();
    // With nothing to print there is no last page.
    if (p.PreviewPageCount < 1)
        return;
    p.CurPage = p.PreviewPageCount;
    PrintPage(p.CurPage);
}

// The scale has to change before the page is drawn: BlattAnpassen resizes Image1, and showPage
// scales the pixmap to that size.
void TF_Preview::bnZoomClick()
{
    Preview().PreviewZoomed = true;
    BlattAnpassen();
    if (Preview().PreviewPageCount > 0)
        PrintPage(Preview().CurPage);
}

void TF_Preview::bnUnzoomClick()
{
    Preview().PreviewZoomed = false;
    BlattAnpassen();
    if (Preview().PreviewPageCount > 0)
        PrintPage(Preview().CurPage);
    Image1->update();
}

// Changes only the colour of the frame around the page; PrintLineal reads the button itself
// whenever a page is rendered.
void TF_Preview::sbRandClick()
{
    Shape1->setStyleSheet(sbRand->isChecked() ? QStringLiteral("background:#808080")
                                              : QStringLiteral("background:#FFFFFF"));
}

void TF_Preview::resizeEvent(QResizeEvent *E)
{
    QDialog::resizeEvent(E);
    fitToWindow();
}

bool TF_Preview::eventFilter(QObject *Watched, QEvent *E)
{
    // The page is fitted to the scroll box, which gets its size after the window's own resize.
    if (Watched == ScrollBox1->viewport() && E->type() == QEvent::Resize)
        fitToWindow();
    return QDialog::eventFilter(Watched, E);
}

// Does nothing before FormCreate has finished, and nothing during a print job, because a redraw
// would overwrite the m_page that the job is rendering into.
void TF_Preview::fitToWindow()
{
    if (!FReady || FBusy || isMinimized())
        return;
    BlattAnpassen();
    if (Preview().PreviewPageCount > 0)
        PrintPage(Preview().CurPage);
}

// Refuses to close while a print job runs, since the job still uses the window's members. The
// position is saved only for a visible window.
bool TF_Preview::closeQuery()
{
    if (FBusy)
        return false;
    if (isVisible())
        // by name (private): the settings file
        SaveWindowPos(this, IniFileName, QStringLiteral("PrintPrev"));
    return true;
}

void TF_Preview::closeEvent(QCloseEvent *E)
{
    if (!closeQuery()) {
        E->ignore();
        return;
    }
    // QDialog's handler calls reject for a visible dialog, so closeQuery can run twice for one
    // close and must stay repeatable.
    QDialog::closeEvent(E);
}

// The Escape key and the close button arrive here without a close event, so the check is needed
// here as well.
void TF_Preview::reject()
{
    if (!closeQuery())
        return;
    QDialog::reject();
}

// Renders all pages in order and hands each to the writer before the next one overwrites m_page.
// The caller must have set FOutputPrinting, or the ruler would get into the PDF and every page
// would flash on screen.
QString TF_Preview::BuildPrintPDF(TMacPDFWriter &Writer)
{
    TPreviewState &p = Preview();
    for (int page = 1; page <= p.PreviewPageCount; ++page) {
        PrintPage(page);
        Writer.AddPage(m_page);
    }
    return Writer.Finish();
}

// Makes the PDF, hands it to the system's printing and then restores the preview. FBusy keeps a
// second job from starting, and step names the current stage for the error message.
void TF_Preview::RunPrintJob(bool ShowDialog)
{
    TPreviewState &p = Preview();
    TPrintChoices &c = PrintChoices();
    if (!FReady || FBusy || p.PreviewPageCount <= 0)
        return;
    FBusy = true;
    bool submitted = false;
    QString step = QStringLiteral("Drucker pruefen");
    FOutputPrinting = true;
    // Rendering for the job can move the label position that the preview works with, so it is
    // saved here and put back at the end.
    const int savedCol = p.LastLabelCol, savedRow = p.LastLabelRow;
    pnPrint->setEnabled(false);
    // Dialogs run their own event loop, in which the owner can destroy this window. After that no
    // member may be touched, hence the checks of self below.
    QPointer<TF_Preview> self(this);
    try {
        // Direct printing offers no choice of printer, so it needs a target file or a printer name
        // beforehand.
        if (!ShowDialog && !FNativePrintInfo.SavesToFile() && FNativePrintInfo.Printer.isEmpty())
            throw Exception(QStringLiteral("Es ist kein Drucker ausgewaehlt. Bitte den Druckdialog verwenden."));
        step = QStringLiteral("Druckseiten als PDF erzeugen");
        TMacPDFWriter writer(FPageWidthPoints, FPageHeightPoints);
        const QString pdf = BuildPrintPDF(writer);
        TPrintSettings result;
        // by name (private): the PDF made in the program's own 0700 work folder
        const bool printed = PrintPDFNative(pdf, p.PreviewPageCount, FNativePrintInfo, PrintJobTitle(), ShowDialog, 0,
                                            result, submitted, step, this);
        if (printed && self) {
            // Only labels sent to a printer use up positions on the sheet; saving a PDF does not.
            // The last printed page, which can differ from the last page when a range was chosen,
            // is rendered again so that CheckETMemory reads its label position.
            if (c.PrintKind == EttikettenUser && result.Disposition == TPrintDisposition::Spool) {
                PrintPage(GetLastPrintedPage(&result, p.PreviewPageCount));
                step = QStringLiteral("Naechste Etikettenposition speichern");
                CheckETMemory();
            }
            step = QStringLiteral("Druckerauswahl uebernehmen");
            if (!result.Printer.isEmpty()) {
                FNativePrintInfo.Printer = result.Printer;
                SharedPrintSettings().Printer = result.Printer;
                bnPrintDirect->setToolTip(QStringLiteral("Sofort drucken an: ") + result.Printer);
            }
            if (result.Disposition == TPrintDisposition::Save) {
                // The panel's leave to replace that file was for the file as it was then: the
                // next printout into it asks again before it replaces this one.
                for (TPrintSettings *s : {&FNativePrintInfo, &SharedPrintSettings()})
                    if (s->OutputFile == result.OutputFile)
                        s->ReplaceConfirmed = false;
                ShowMsg(PrintFileSavedText(result.OutputFile));
            }
        }
    } catch (const std::exception &e) {
        ShowNativePrintError(e, step, submitted);
    }
    if (!self)
        return;
    p.LastLabelCol = savedCol;
    p.LastLabelRow = savedRow;
    FOutputPrinting = false;
    FBusy = false;
    pnPrint->setEnabled(true);
    // m_page still holds a page of the job, so the current page is rendered again.
    if (FReady && p.PreviewPageCount > 0)
        PrintPage(p.CurPage);
}

// Stores where the next label printout starts. Labels run down a column and then on to the next:
// with 3 columns and 8 rows, column 2 row 8 is followed by column 3 row 1, and column 3 row 8 by
// column 1 row 1 of a new sheet.
void TF_Preview::CheckETMemory()
{
    TPreviewState &p = Preview();
    TPrintChoices &c = PrintChoices();
    const int i = c.LabelFormatIndex;
    if (i < 0 || i >= Session().LabelFormats.Count())
        return;
    QString line = Session().LabelFormats[i];
    const int C = StrToIntDef(GetSepField(QLatin1Char('|'), line, 2), 0);
    const int R = StrToIntDef(GetSepField(QLatin1Char('|'), line, 3), 0);
    // Entries that are no numbers became 0 above, so a damaged format line or an unset position
    // leaves the list unchanged.
    if (C < 1 || R < 1 || p.LastLabelCol < 1 || p.LastLabelRow < 1)
        return;
    int col = p.LastLabelCol, row = p.LastLabelRow + 1;
    if (row > R) {
        row = 1;
        col = p.LastLabelCol + 1;
        if (col > C)
            col = 1;
    }
    SetSepField(QLatin1Char('|'), line, QString::number(row), 8);
    SetSepField(QLatin1Char('|'), line, QString::number(col), 9);
    Session().LabelFormats.Delete(i);
    // The changed line is deleted and added again, so it can get another index; the selection has
    // to follow it.
    c.LabelFormatIndex = Session().LabelFormats.Add(line);
    SaveLabelList(Session().LabelFormats);
}

bool PrintKindAvailable(int PrintKind)
{
    // Kind 6 has no renderer by design: its page stays blank.
    return PrintKind == KalenderA4Quer3Spalten80x125 || bool(RendererOf(PrintKind));
}

// Maximizes the window when no position could be loaded or it would come up minimized. Returns
// only after the preview is closed.
void TF_Preview::ShowModalPreview()
{
    // by name (private): the settings file
    if (!LoadWindowPos(this, IniFileName, QStringLiteral("PrintPrev"), true) || isMinimized())
        setWindowState(Qt::WindowMaximized);
    exec();
}

void PrintAdrs(QWidget *Owner)
{
    bool preview = true;
    {
        // The dialog can be destroyed together with its owner while it is open; the QPointer is
        // then null and printing is dropped. The preview box must be read before the dialog is
        // deleted.
        QPointer<Tf_Print> dlg = new Tf_Print(Owner);
        const bool ok = dlg->exec() == QDialog::Accepted;
        if (!dlg)
            return;
        preview = dlg->cbPreview->isChecked();
        delete dlg;
        if (!ok)
            return;
    }
    if (!PrintKindAvailable(PrintChoices().PrintKind)) {
        ShowMsg(CommandNotAvailableText);
        return;
    }
    std::unique_ptr<TF_Preview> form(new TF_Preview(Owner));
    form->FormCreate();
    if (preview)
        form->ShowModalPreview();
    else
        form->bnPrintDirectClick();
}

// Skips the print dialog by setting the shared print choices itself; they keep these values after
// the preview closes.
void PrintCurrentPicture(QWidget *Owner)
{
    TPrintChoices &c = PrintChoices();
    c.PrintKind = PrintPic;
    // The page shows the current address's picture; the print list only has to hold it.
    c.PrintScope = Eine;
    c.PrintCopies = 1;
    std::unique_ptr<TF_Preview> form(new TF_Preview(Owner));
    form->FormCreate();
    form->ShowModalPreview();
}
