#include "print_canvas.h"

#include <QComboBox>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

int FontPixelSizeForCellHeight(const QString &Family, int Height, bool Bold)
{
    if (Height <= 0)
        return 1;
    // The ratio of cell height to pixel size is a property of the family; measured once at a
    // large size, where rounding does not matter.
    static QHash<QString, double> ratios;
    const QString key = Family + (Bold ? QStringLiteral("|b") : QStringLiteral("|r"));
    auto it = ratios.find(key);
    if (it == ratios.end()) {
        QFont f(Family);
        f.setPixelSize(1000);
        f.setBold(Bold);
        const QFontMetricsF fm(f);
        const double cell = fm.ascent() + fm.descent();
        it = ratios.insert(key, cell > 0 ? cell / 1000.0 : 1.0);
    }
    return qMax(1, qRound(Height / it.value()));
}

QString DrawnFontFamily(const QString &Name)
{
    return QFontInfo(QFont(Name)).family();
}

bool SelectFontFamily(QComboBox *Combo, const QString &Name)
{
    if (!Combo || Name.isEmpty())
        return false;
    int i = Combo->findText(Name, Qt::MatchFixedString);
    if (i < 0)
        i = Combo->findText(DrawnFontFamily(Name), Qt::MatchFixedString);
    if (i < 0)
        return false;
    Combo->setCurrentIndex(i);
    return true;
}

TPrintCanvas::TPrintCanvas(QImage *Target) : m_target(Target) {}

TPrintCanvas::~TPrintCanvas() = default;

QPainter *TPrintCanvas::painter()
{
    if (!m_target)
        return nullptr;
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(m_target);
        m_painter->setRenderHint(QPainter::TextAntialiasing, true);
    }
    return m_painter.get();
}

const QFont &TPrintCanvas::currentFont()
{
    if (m_fontDirty) {
        m_font = QFont(m_fontName);
        m_font.setPixelSize(FontPixelSizeForCellHeight(m_fontName, m_fontHeight, m_bold));
        m_font.setBold(m_bold);
        m_font.setUnderline(m_underline);
        m_font.setHintingPreference(QFont::PreferNoHinting);
        // A printout shows the characters as they were typed: no ligature of the font ("Nr." as
        // "№", "fi" as one sign) takes their place. A letter spacing of 100 % spaces nothing but
        // switches off the substitutions that merely join letters (liga, clig, dlig, hlig); the
        // shaping a script needs, combining marks and kerning stay.
        m_font.setLetterSpacing(QFont::PercentageSpacing, 100);
        m_metrics = std::make_unique<QFontMetricsF>(m_font);
        m_drawnFamily = QFontInfo(m_font).family();
        m_fontDirty = false;
    }
    return m_font;
}

const QFontMetricsF &TPrintCanvas::metrics()
{
    currentFont();
    return *m_metrics;
}

void TPrintCanvas::record(TOp::Kind K, const QRect &R, const QString &Text, const QColor &C, const QList<QGlyphRun> &Glyphs)
{
    if (!Recording)
        return;
    currentFont();
    TOp op{K, R, Text, m_fontHeight, m_bold, C, m_underline, m_fontName, m_drawnFamily, Glyphs};
    Ops.push_back(std::move(op));
}

void TPrintCanvas::drawGlyphs(const QPointF &Origin, const QList<QGlyphRun> &Runs)
{
    if (QPainter *p = painter()) {
        p->setPen(m_fontColor);
        for (const QGlyphRun &run : Runs)
            p->drawGlyphRun(Origin, run);
    }
}

void TPrintCanvas::ResetPage()
{
    m_brushColor = Qt::white;
    m_brushClear = false;
    m_penColor = Qt::black;
    m_penWidth = 1;
    m_fontColor = Qt::black;
    SetBold(false);
    SetUnderline(false);
    m_clipBottom = -1;
    if (QPainter *p = painter())
        p->setClipping(false);
    const bool was = Drawing;
    Drawing = true;
    FillRect(QRect(0, 0, Width(), Height()));
    Drawing = was;
}

void TPrintCanvas::SetFontName(const QString &Name)
{
    const QString n = Name.isEmpty() ? QStringLiteral("Arial") : Name;
    m_fontDirty = m_fontDirty || n != m_fontName;
    m_fontName = n;
}

void TPrintCanvas::SetFontHeight(int Height)
{
    m_fontDirty = m_fontDirty || Height != m_fontHeight;
    m_fontHeight = Height;
}

void TPrintCanvas::SetUnderline(bool Underline)
{
    m_fontDirty = m_fontDirty || Underline != m_underline;
    m_underline = Underline;
}

void TPrintCanvas::SetBold(bool Bold)
{
    m_fontDirty = m_fontDirty || Bold != m_bold;
    m_bold = Bold;
}

int TPrintCanvas::TextWidth(const QString &S)
{
    if (S.isEmpty())
        return 0;
    return qRound(metrics().horizontalAdvance(S));
}

qreal TPrintCanvas::CharAdvance(QChar C)
{
    return metrics().horizontalAdvance(C);
}

int TPrintCanvas::TextHeight()
{
    const QFontMetricsF &fm = metrics();
    return qRound(fm.ascent() + fm.descent());
}

void TPrintCanvas::TextOut(int X, int Y, const QString &S)
{
    if (!Drawing || S.isEmpty() || (!painter() && !Recording))
        return;
    // Drawn as the glyphs its layout gives, which are also what the canvas records.
    QTextLayout layout(S, currentFont());
    layout.setCacheEnabled(true);
    QTextOption o;
    o.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(o);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    // One line on the baseline a font's ascent below Y, also where a fallback font for some
    // character makes the line higher, and the pieces of a text holding a line separator one
    // after the other.
    const QFontMetricsF &fm = *m_metrics;
    qreal x = 0;
    for (int i = 0; i < layout.lineCount(); ++i) {
        QTextLine line = layout.lineAt(i);
        line.setPosition(QPointF(x, fm.ascent() - line.ascent()));
        x += line.naturalTextWidth();
    }
    const QList<QGlyphRun> runs = layout.glyphRuns();
    record(TOp::Text, QRect(X, Y, qRound(fm.horizontalAdvance(S)), qRound(fm.ascent() + fm.descent())), S, m_fontColor, runs);
    drawGlyphs(QPointF(X, Y), runs);
}

void TPrintCanvas::LineTo(int X, int Y)
{
    if (Drawing) {
        record(TOp::Line, QRect(QPoint(m_penX, m_penY), QPoint(X, Y)), QString(), m_penColor);
        if (QPainter *p = painter()) {
            // The end point itself is left out: a horizontal or vertical line ends one unit short.
            int ex = X, ey = Y;
            if (Y == m_penY && X != m_penX)
                ex += X > m_penX ? -1 : 1;
            else if (X == m_penX && Y != m_penY)
                ey += Y > m_penY ? -1 : 1;
            if (m_penWidth <= 1) {
                p->setRenderHint(QPainter::Antialiasing, false);
                p->setPen(QPen(m_penColor, 0));
                p->drawLine(m_penX, m_penY, ex, ey);
            } else {
                p->setPen(QPen(m_penColor, m_penWidth, Qt::SolidLine, Qt::SquareCap));
                p->drawLine(m_penX, m_penY, ex, ey);
            }
        }
    }
    m_penX = X;
    m_penY = Y;
}

void TPrintCanvas::Rectangle(int X1, int Y1, int X2, int Y2)
{
    if (!Drawing)
        return;
    const QRect r(QPoint(X1, Y1), QPoint(X2 - 1, Y2 - 1));
    record(TOp::Rect, r, QString(), m_brushColor);
    if (QPainter *p = painter()) {
        p->setRenderHint(QPainter::Antialiasing, false);
        if (!m_brushClear)
            p->fillRect(r, m_brushColor);
        p->setPen(QPen(m_penColor, 0));
        p->setBrush(Qt::NoBrush);
        p->drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void TPrintCanvas::FillRect(const QRect &R)
{
    if (!Drawing)
        return;
    record(TOp::Fill, R, QString(), m_brushColor);
    if (QPainter *p = painter())
        p->fillRect(R, m_brushColor);
}

void TPrintCanvas::StretchDraw(const QRect &R, const QImage &Image)
{
    if (!Drawing)
        return;
    record(TOp::Image, R, QString(), QColor());
    if (QPainter *p = painter())
        p->drawImage(R, Image);
}

void TPrintCanvas::TextRect(const QRect &R, const QString &S)
{
    if (!Drawing || (!painter() && !Recording))
        return;
    QTextLayout layout(S, currentFont());
    layout.setCacheEnabled(true);
    QTextOption o(Qt::AlignLeft | Qt::AlignTop);
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(o);
    // Lines one below the other with the font's leading between them, each on a whole unit.
    const qreal leading = m_metrics->leading();
    qreal y = -leading;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax(0, R.width()));
        y = std::ceil(y + leading);
        line.setPosition(QPointF(0, y));
        y += line.height();
        if (y >= R.height())
            break;
    }
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    record(TOp::TextBox, R, S, m_fontColor, runs);
    if (QPainter *p = painter()) {
        p->save();
        p->setClipRect(R, Qt::IntersectClip);
        drawGlyphs(R.topLeft(), runs);
        p->restore();
    }
}

void TPrintCanvas::SetClipBottom(int Y)
{
    m_clipBottom = Y;
    if (QPainter *p = painter()) {
        if (Y < 0)
            p->setClipping(false);
        else
            p->setClipRect(QRect(0, 0, Width(), qMax(0, Y)));
    }
}
