#pragma once
// What the print dialog chooses and what the preview shares with its page renderers.
//
// The print dialog sets the choices when it is confirmed; the preview builds PrintList from the
// shown list, sets the paper, runs the counting pass of the renderer of PrintKind and then draws
// pages by number. Renderers read the choices and the shared page state below and write only
// the page indicator (through PreviewStatus).
#include "adr_lists.h"
#include "adr_session.h"
#include "print_canvas.h"
#include "tw_stringlist.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// ---------------------------------------------------------------- choices of the print dialog
// One list layout: the settings section it was read from and its values.
struct TListLayout {
    QString Section;
    int Left = 10, Top = 10, Right = 10, Bottom = 10; // margins in mm
    QString PaperSize = QStringLiteral("DIN A4");
    QString Orientation = QStringLiteral("Hoch");
    bool IndexOnPage = true;
    bool IndexRight = true;
    bool IndexNewPage = false;
    bool IndexNumering = false;
    bool PrintHorzLine = false;
    bool PrintVertLine = false;
    QString FontName = QStringLiteral("Arial");
    int FontSize = 10; // points; 0: the renderer's own line height
};

struct TPrintChoices {
    int PrintKind = 0;   // TPrintType
    int PrintScope = 0;  // TPrintUmfang
    int PrintCopies = 1;
    QString PrintHeadLine;
    TListLayout ListLayout;
    int LabelFormatIndex = 0;
    bool ListPrintZusatz = false;
    bool CalendarPrintZusatz = false;
    // Labels (used by the label renderer).
    int LabelColumns = 1, LabelRows = 1;
    double LabelWidthMM = 0, LabelHeightMM = 0, LabelCorrLeft = 0, LabelCorrTop = 0;
    QString LabelSenderFont = QStringLiteral("Arial"), LabelSenderSize = QStringLiteral("7");
    QString LabelRecvFont = QStringLiteral("Arial"), LabelRecvSize = QStringLiteral("9");
    QString LabelPicFile, LabelPicWidth, LabelPicHeight;
    int LabelStartCol = 1, LabelStartRow = 1;
    bool LabelPrintSender = false, LabelPrintZusatz = true, LabelPrintState = false;
    QString LabelSender;
    // Envelopes (used by the envelope renderer).
    QString EnvFontName;
    int EnvFontSize = 10, EnvZusatzSize = 10;
    int EnvSenderLeft = 15, EnvSenderTop = 15, EnvRecvRight = 65, EnvRecvBottom = 45;
    QString EnvSender, EnvZusatz;
    bool EnvPrintSender = true;
};
TPrintChoices &PrintChoices();

// The print dialogs' questions: what the print dialog and the picture page ask of the main
// window, installed by the print commands at start; tests answer them.
struct TPrintDialogHooks {
    // The caption of the main window's marked-address panel ("12 ma"); empty: the marked entries
    // of the shown list are counted.
    std::function<QString()> MarkedPanelText;
    // The picture shown in the main window's picture pane: its 1-based number within
    // PicturePath. Empty: the first picture.
    std::function<int()> CurrentPicNr;
};
TPrintDialogHooks &PrintDialogHooks();

// ---------------------------------------------------------------- state shared with the renderers
// The fixed capacity of the page table: no printout has more pages.
inline constexpr int MaxPrintPages = 50000;

struct TPreviewState {
    // The addresses to print: the shown list's key with the Session().AdrList index.
    TMyStrList PrintList;
    bool CountingPass = false;
    std::vector<int> PageStart = std::vector<int>(MaxPrintPages + 1, 0); // 1-based by page
    int PreviewPageCount = 1;
    int CurPage = 1;
    QString PageIndexLetters;
    QString PrintStamp;
    int PageWidthMM = 210, PageHeightMM = 297;
    double UnprintableLeftMM = 0, UnprintableTopMM = 0;
    bool PreviewZoomed = false;
    TStringList LineList;
    TStringList BirthList{true, dupAccept};
    int LastLabelCol = 0, LastLabelRow = 0;
    int UserPaperWidth = 0, UserPaperHeight = 0; // tenths of a mm
    // The columns of the chosen user list ("@"-separated fields, titles and widths in mm).
    QString UsrFields, UsrFieldNames, UsrFieldWidth;
};
TPreviewState &Preview();

// What the renderers tell the open preview.
class TPreviewNotices : public QObject {
    Q_OBJECT
signals:
    // The page indicator's text (the preview's pnStatus); without a preview it goes nowhere.
    void StatusTextChanged(const QString &Text);
};
TPreviewNotices &PreviewNotices();

// Writes the page indicator.
void PreviewStatus(const QString &Text);

// "Ausdruck vom dd.mm.yyyy, hh:mm".
QString MakePrintStamp();

// Builds PrintList from the shown list for the scope (Eine: the current entry PrintCopies times,
// none without a current entry; Markierte: the marked entries; Alle: every entry).
void FillPrintList(int Scope, int Copies);

// BirthList from PrintList: live addresses with a birth date, keyed "mmdd".
void FillBirthList();

// ---------------------------------------------------------------- renderers
// A page renderer draws page Nr (from 1) of the printout on the canvas; with CountingPass set
// it lays out every page, fills PageStart and sets PreviewPageCount.
using TPageRenderer = std::function<void(TPrintCanvas &Ziel, int Nr)>;
// The renderer of a print kind; empty when that printout is not part of this build.
TPageRenderer RendererOf(int PrintKind);
// Installs (or with an empty function removes) the renderer of a print kind.
void SetRenderer(int PrintKind, TPageRenderer Renderer);
