#pragma once
// The drawing surface of the page renderers, in their own terms: one unit is a tenth of a
// millimetre (one pixel of the page bitmap at 10 pixels per millimetre).
//
// - A font height is the height of the character cell including the internal leading (the
//   height a font of that size occupies from its ascent to its descent).
// - TextOut puts the top of the character cell at y.
// - Text shows its characters as typed: the font's ligatures are off (kerning stays).
// - LineTo and Rectangle leave out their end point / right and bottom edge.
// - Switching Drawing off turns the canvas into a measuring one: text widths are still answered,
//   nothing is drawn or recorded (the page loop lays out pages it does not draw this way).
// - With recording on, every drawing call is kept as an operation (tests read them).
// A canvas without a target image only measures and records.
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

class TPrintCanvas {
public:
    struct TOp {
        enum Kind { Text, Line, Rect, Fill, Image, TextBox } kind;
        QRect r;          // text: (x, y, width, height); line: from top-left to (right, bottom)
        QString text;
        int fontHeight = 0;
        bool bold = false;
        QColor color;     // font colour of texts, brush of fills and rectangles, pen of lines
        bool underline = false;
        QString fontName;
        QString drawnFamily; // the installed family the text is drawn in (see DrawnFontFamily)
        QList<QGlyphRun> glyphs; // texts: the glyphs drawn, each run in the font it comes from
    };

    explicit TPrintCanvas(QImage *Target = nullptr);
    ~TPrintCanvas();
    TPrintCanvas(const TPrintCanvas &) = delete;
    TPrintCanvas &operator=(const TPrintCanvas &) = delete;

    QImage *Target() const { return m_target; }
    int Width() const { return m_target ? m_target->width() : m_width; }
    int Height() const { return m_target ? m_target->height() : m_height; }
    // The page size of a canvas without target image.
    void SetSize(int W, int H) { m_width = W; m_height = H; }

    bool Drawing = true;
    bool Recording = false;
    std::vector<TOp> Ops;

    // The state the preview sets before every page: white solid brush, black pen of width 1,
    // black plain font; and the whole page filled with the brush.
    void ResetPage();

    void SetFontName(const QString &Name);
    QString FontName() const { return m_fontName; }
    void SetFontHeight(int Height);
    int FontHeight() const { return m_fontHeight; }
    void SetBold(bool Bold);
    bool Bold() const { return m_bold; }
    void SetUnderline(bool Underline);
    void SetFontColor(const QColor &C) { m_fontColor = C; }
    void SetBrushColor(const QColor &C) { m_brushColor = C; m_brushClear = false; }
    void SetBrushClear(bool Clear) { m_brushClear = Clear; }
    void SetPenColor(const QColor &C) { m_penColor = C; }
    void SetPenWidth(int W) { m_penWidth = qMax(1, W); }

    int TextWidth(const QString &S);
    // The unrounded advance of one character alone, for estimating the width of long texts
    // without shaping them.
    qreal CharAdvance(QChar C);
    int TextHeight();
    void TextOut(int X, int Y, const QString &S);
    void MoveTo(int X, int Y) { m_penX = X; m_penY = Y; }
    void LineTo(int X, int Y);
    // Outline in the pen, inside in the brush; covers X1..X2-1, Y1..Y2-1.
    void Rectangle(int X1, int Y1, int X2, int Y2);
    void FillRect(const QRect &R);
    void StretchDraw(const QRect &R, const QImage &Image);
    // Word-wrapped text inside R (top-left aligned), clipped to R.
    void TextRect(const QRect &R, const QString &S);

    // Drawing below Y is cut off (a page foot that an oversized entry must not cross); -1: none.
    void SetClipBottom(int Y);

private:
    QPainter *painter();
    const QFont &currentFont();
    const QFontMetricsF &metrics();
    void record(TOp::Kind K, const QRect &R, const QString &Text, const QColor &C, const QList<QGlyphRun> &Glyphs = {});
    void drawGlyphs(const QPointF &Origin, const QList<QGlyphRun> &Runs);

    QImage *m_target;
    std::unique_ptr<QPainter> m_painter;
    int m_width = 0, m_height = 0;
    QString m_fontName = QStringLiteral("Arial");
    int m_fontHeight = 40;
    bool m_bold = false;
    bool m_underline = false;
    QColor m_fontColor = Qt::black;
    QColor m_brushColor = Qt::white;
    bool m_brushClear = false;
    QColor m_penColor = Qt::black;
    int m_penWidth = 1;
    int m_penX = 0, m_penY = 0;
    int m_clipBottom = -1;
    // The font of the current name, height and weight, made again only when one of them changes.
    bool m_fontDirty = true;
    QFont m_font;
    QString m_drawnFamily;
    std::unique_ptr<QFontMetricsF> m_metrics;
};

// The pixel size that gives a font of the family a character cell of Height units.
int FontPixelSizeForCellHeight(const QString &Family, int Height, bool Bold = false);

// The installed family the page canvas draws a font name in: the name itself when it is an
// installed family, else the family the font matching puts in its place ("Arial" is met by
// Liberation Sans where Arial itself is not installed).
QString DrawnFontFamily(const QString &Name);

// Selects the font Name in a list of installed families, or the family it is drawn in when the
// name itself is not listed, so a dialog shows and keeps the font the printout uses. False, and
// the list unchanged, when neither is listed.
bool SelectFontFamily(class QComboBox *Combo, const QString &Name);
