/*
 * Draws a bar chart from a two-column table. UpdateChart reads the value column, passes the texts
 * and the current widget sizes to LayoutChart, and builds a frame, a name label and a value box
 * for each row from the rectangles it returns. LayoutChart touches no widget; it relies on
 * ChartValue for parsing, NiceAxisStep for the scale and ChartBarHeight for heights. m_drawn
 * records that the last drawing succeeded, and only then does a resize draw again. The table must
 * be filled before UpdateChart is called.
 */
#include "fchart.h"

#include "qlm_error.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPixmap>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Halves to even, as every rounding of the chart.
int roundEven(double V)
{
    // nearbyint follows the floating-point rounding mode, by default nearest with ties to even:
    // 2.5 gives 2 and 3.5 gives 4.
    return int(std::nearbyint(V));
}

QString generalNumber(double V)
{
    return QString::number(V, 'g', 15);
}

int decimalExponent(double V)
{
    // V must be above 0. trunc cuts towards zero, so fractions need one less: 0.25 has the
    // logarithm -0.6, which is cut to 0 and corrected to -1, while 250 gives 2 directly.
    const int e = int(std::trunc(std::log10(V)));
    return V < 1 ? e - 1 : e;
}

// Marks the bars and value boxes among the children of LayChartInner, so that UpdateChart can
// delete them and leave the template LayBar alone.
const QString ChartItemProperty = QStringLiteral("chartItem");

} // namespace

// Tries each factor times a power of ten and keeps those between r / MaxTicks and r / minTicks.
// For 0 to 108.33 with 12 ticks both limits are 9.03 and nothing fits; minTicks then drops to 10,
// the upper limit rises to 10.83, and 10 is found.
QList<double> NiceAxisStep(int MinTicks, int MaxTicks, double Lo, double Hi)
{
    const double r = Hi - Lo;
    // Written as a negation so that a range that is not a number is refused as well as an empty or
    // reversed one.
    if (!(r > 0))
        throw Exception(QStringLiteral("Maximum ") + generalNumber(Hi) + QStringLiteral(" nicht grösser als Minimum ") +
                        generalNumber(Lo));
    // The order is a ranking: callers take the first step found, so a power of ten wins over a
    // multiple of 5, 2, 2.5 or 7.5 that also fits.
    static const double factors[5] = {1, 5, 2, 2.5, 7.5};
    QList<double> steps;
    for (int minTicks = MinTicks;; --minTicks) {
        const double a = r / MaxTicks, b = r / std::max(minTicks, 1);
        const int ea = decimalExponent(a), eb = decimalExponent(b);
        for (double f : factors)
            for (int e = ea; e <= eb; ++e) {
                const double c = f * std::pow(10.0, e);
                // A tolerance of a few units in the last place, so that 2.5 x 10^-1 counts as 0.25.
                if (c >= a * (1 - 1e-12) && c <= b * (1 + 1e-12))
                    steps << c;
            }
        // Fewer ticks are accepted only while no step fits; the search ends at one tick at the
        // latest, so the list can still be empty and callers need a fallback.
        if (!steps.isEmpty() || minTicks < 2)
            break;
    }
    return steps;
}

const QList<QColor> &ChartPalette()
{
    // Built once and kept for the whole run, so the returned reference stays valid. LayoutChart
    // takes the index modulo the size, so with these eleven colours the twelfth bar has the first
    // one's colour again.
    static const QList<QColor> palette = {QColor(0, 255, 0),   QColor(255, 0, 0),    QColor(0, 0, 255),     QColor(255, 140, 0),
                                          QColor(138, 43, 226), QColor(166, 202, 240), QColor(255, 0, 255), QColor(0, 128, 0),
                                          QColor(128, 0, 128),  QColor(210, 105, 30),  QColor(0, 255, 255)};
    return palette;
}

double ChartValue(const QString &Text)
{
    // The notation with a decimal point is tried first and German notation only if that fails:
    // "1.5" and "1,5" both give 1.5, and "1.234,5" gives 1234.5.
    bool ok = false;
    double v = Text.trimmed().toDouble(&ok);
    if (!ok)
        v = QLocale(QLocale::German).toDouble(Text.trimmed(), &ok);
    return ok && v > 0 ? v : 0;
}

QString ChartValueText(double V)
{
    return QLocale(QLocale::German).toString(V, 'f', 0);
}

QString ScaleMarkText(double V)
{
    // A mark between whole numbers shows its fraction (steps of 2.5 or 0.25), so that no two
    // marks read the same.
    for (int decimals = 0; decimals < 3; ++decimals) {
        const double scale = std::pow(10.0, decimals);
        // The tolerance absorbs binary rounding: three steps of 0.1 give slightly more than 0.3
        // and must still pass with one decimal.
        if (std::abs(V * scale - std::round(V * scale)) < 1e-9 * scale)
            return QLocale(QLocale::German).toString(V, 'f', decimals);
    }
    // Marks that need more than two decimals are rounded to two.
    return QLocale(QLocale::German).toString(V, 'f', 2);
}

int ChartBarHeight(double Value, double Top, int PlotHeight)
{
    // Bars and scale marks both get their height here, which keeps them level with each other.
    // With Top 108.33 and a plot height of 400, the value 100 reaches 369 pixels. A Top of 0 gives
    // 0 instead of a division by zero.
    return Top > 0 ? roundEven(PlotHeight * Value / Top) : 0;
}

TChartLayout LayoutChart(const QStringList &Values, const TChartGeometry &Geometry, bool RandomColor)
{
    TChartLayout l;
    const int n = int(Values.size());
    // Without values the scale lists stay empty too, so a caller must not index them.
    if (n == 0)
        return l;
    for (const QString &v : Values)
        l.Max = std::max(l.Max, ChartValue(v));
    // One twelfth is added above the largest value: 100 gives 108.33. If all values are 0, Top is
    // 0 and NiceAxisStep raises in the next line.
    l.Top = l.Max / 12 * 13;
    const QList<double> steps = NiceAxisStep(12, 12, 0, l.Top);
    l.Step = steps.isEmpty() ? l.Top : steps.first();
    l.G = roundEven(l.Top / l.Step) + 1;
    // Each bar has a gap of 20 pixels before it, and the rest is shared by n + 1 widths, which
    // leaves room at the right. Five bars in 600 pixels are (600 - 100) / 6, so 83 wide; 100 is
    // the upper limit.
    l.BarWidth = std::min(roundEven(double(Geometry.InnerWidth - n * 20) / (n + 1)), 100);
    const int W = l.BarWidth;
    l.PlotHeight = Geometry.InnerHeight - 40;
    const int H = l.PlotHeight;
    for (int i = 1; i <= n; ++i) {
        TChartBarLayout b;
        b.Value = ChartValue(Values[i - 1]);
        // Heights are proportional to the values; the largest value (twelve thirteenths of the
        // scale's top) fits the plot area with room for its value box. A value of 0 keeps a
        // sliver, so that its row still shows a bar.
        b.Bar.setHeight(std::max(ChartBarHeight(b.Value, l.Top, H), 2));
        b.ValueText = ChartValueText(b.Value);
        b.PaletteIndex = RandomColor ? (i - 1) % int(ChartPalette().size()) : -1;
        l.Bars << b;
    }
    // Different values never look alike: where rounding gives a smaller value the height of the
    // next larger one, it is drawn a pixel lower (the largest bar keeps its height on the scale).
    QList<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Sorts row indices, not bars, because l.Bars must stay in table order for names and colours.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return l.Bars[a].Value > l.Bars[b].Value; });
    for (int k = 1; k < n; ++k) {
        // Goes from the largest value down and compares with the neighbour's already corrected
        // height, so corrections carry on. With a largest value of 1000 and a plot height of 400,
        // 1000 and 999 both round to 369; 999 becomes 368, and a second 999 copies 368.
        TChartBarLayout &lower = l.Bars[order[k]];
        const TChartBarLayout &higher = l.Bars[order[k - 1]];
        if (lower.Value < higher.Value && lower.Bar.height() >= higher.Bar.height())
            lower.Bar.setHeight(std::max(higher.Bar.height() - 1, 1));
        else if (lower.Value == higher.Value)
            lower.Bar.setHeight(higher.Bar.height());
    }
    // Rectangles are set only now because the box position depends on the final height. With a
    // width of 83 the bars start at 20, 123, 226 and so on.
    for (int i = 1; i <= n; ++i) {
        TChartBarLayout &b = l.Bars[i - 1];
        const int h = b.Bar.height();
        const int left = i * (20 + W) - W;
        b.Bar = QRect(left, Geometry.InnerHeight - h, W, h);
        // The value box and the name are centred on their bar and as wide as its slot, so that
        // neighbours never overlap.
        b.ValueBox = QRect(left - 10, b.Bar.top() - 20, 20 + W, 18);
        // Includes InnerLeft, so it is relative to the chart and not to the bottom strip;
        // UpdateChart subtracts that offset again.
        b.NameLabel = QRect(left - 10 + Geometry.InnerLeft + 2, 5, 20 + W - 4, 20);
    }
    const double rh = (Geometry.LeftInfoHeight * 11.0 / 12.0) / std::max(l.G - 1, 1) + 1;
    l.GridRowHeight = std::max(roundEven(double(Geometry.PlotGridHeight) / l.G), 1);
    const QList<double> steps2 = NiceAxisStep(l.G, l.G, 0, l.Max);
    l.Step2 = steps2.isEmpty() ? l.Max : steps2.first();
    // Counts have no fractions: a scale of small counts steps by one, instead of marks such as
    // 0.75 and 2.25 written as "1" and "2" beside the true "1" and "2".
    const bool counts = std::all_of(Values.begin(), Values.end(), [](const QString &v) {
        const double d = ChartValue(v);
        return d == std::floor(d);
    });
    // With a largest count of 3 the step found is 0.5; it becomes 1, and the marks 1, 2 and 3 are
    // shown.
    if (counts && l.Step2 < 1)
        l.Step2 = 1;
    const int visibleRows = roundEven(double(Geometry.PlotGridHeight) / l.GridRowHeight) - 1;
    for (int k = 1; k <= 12; ++k) {
        l.ScaleTexts << ScaleMarkText(k * l.Step2) + QStringLiteral(" -");
        // A mark above the plot area's top is not shown.
        l.ScaleVisible << (k <= visibleRows && k * l.Step2 <= l.Top);
        // The lowest mark gets 10 extra pixels of label height.
        l.ScaleHeights << roundEven(rh - 1) + (k == 1 ? 10 : 0);
    }
    return l;
}

// ---------------------------------------------------------------- the window

TF_Chart::TF_Chart(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("F_Chart"));
    setFrameShape(QFrame::NoFrame);
    ChartHeader = new QLabel(QStringLiteral("Überschrift"), this);
    ChartHeader->setObjectName(QStringLiteral("ChartHeader"));
    ChartHeader->setAlignment(Qt::AlignCenter);
    ChartHeader->setWordWrap(true);
    QFont hf = ChartHeader->font();
    hf.setPointSize(hf.pointSize() + 3);
    hf.setBold(true);
    ChartHeader->setFont(hf);
    rtOuter = new QFrame(this);
    rtOuter->setObjectName(QStringLiteral("rtOuter"));
    rtOuter->setAutoFillBackground(true);
    LayLeftInfo = new QFrame(rtOuter);
    LayLeftInfo->setObjectName(QStringLiteral("LayLeftInfo"));
    LayLeftInfo->setFixedWidth(67);
    rtInner = new QFrame(rtOuter);
    rtInner->setObjectName(QStringLiteral("rtInner"));
    LayChartInner = new QFrame(rtInner);
    LayChartInner->setObjectName(QStringLiteral("LayChartInner"));
    LayChartInner->setFrameShape(QFrame::Box);
    LayBottomInfo = new QFrame(rtInner);
    LayBottomInfo->setObjectName(QStringLiteral("LayBottomInfo"));
    LayBottomInfo->setFixedHeight(29);
    // LayBar and rtBar stay hidden as a template: UpdateChart takes the bar colour from rtBar's
    // palette when RandomColor is off.
    LayBar = new QFrame(LayChartInner);
    LayBar->setObjectName(QStringLiteral("LayBar"));
    rtBar = new QFrame(LayBar);
    rtBar->setObjectName(QStringLiteral("rtBar"));
    rtBar->setAutoFillBackground(true);
    QPalette bp = rtBar->palette();
    bp.setColor(QPalette::Window, QColor(0, 139, 139)); // dark cyan
    rtBar->setPalette(bp);
    LayBar->hide();
    for (int k = 1; k <= 12; ++k) {
        auto *t = new QLabel(LayLeftInfo);
        // UpdateChart finds the scale labels by these names, so both places must build them alike.
        t->setObjectName(QStringLiteral("Text_") + QString::number(k));
        t->setAlignment(Qt::AlignRight | Qt::AlignTop);
        t->hide();
        m_scale << t;
    }
    sgData = new QTableWidget(0, 2, this);
    sgData->setObjectName(QStringLiteral("sgData"));
    sgData->horizontalHeader()->hide();
    sgData->verticalHeader()->hide();
    sgData->setMaximumWidth(260);
    sgData->hide();
    cbShowDatalist = new QCheckBox(QStringLiteral("Datenliste zeigen"), this);
    cbShowDatalist->setObjectName(QStringLiteral("cbShowDatalist"));
    PopCopy = new QMenu(this);
    PopCopy->setObjectName(QStringLiteral("PopCopy"));
    mnuCopyBitmapToClipboard = PopCopy->addAction(QStringLiteral("Grafik in Zwischenablage kopieren"));
    mnuCopyBitmapToClipboard->setObjectName(QStringLiteral("mnuCopyBitmapToClipboard"));
    // With this policy Qt emits customContextMenuRequested, which opens PopCopy below.
    rtOuter->setContextMenuPolicy(Qt::CustomContextMenu);

    auto *inner = new QVBoxLayout(rtInner);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(LayChartInner, 1);
    inner->addWidget(LayBottomInfo);
    auto *outer = new QHBoxLayout(rtOuter);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->setSpacing(0);
    outer->addWidget(LayLeftInfo);
    outer->addWidget(rtInner, 1);
    auto *mid = new QHBoxLayout;
    mid->addWidget(rtOuter, 1);
    mid->addWidget(sgData);
    auto *col = new QVBoxLayout(this);
    col->addWidget(ChartHeader);
    col->addLayout(mid, 1);
    col->addWidget(cbShowDatalist);

    connect(cbShowDatalist, &QCheckBox::toggled, this, [this] { cbShowDatalistClick(); });
    connect(mnuCopyBitmapToClipboard, &QAction::triggered, this, [this] { mnuCopyBitmapToClipboardClick(); });
    connect(rtOuter, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopCopy->popup(rtOuter->mapToGlobal(pos)); });
}

// Reads live widget sizes, so the result is only right once the layout has been applied;
// UpdateChart activates it first.
TChartGeometry TF_Chart::Geometry() const
{
    TChartGeometry g;
    g.InnerWidth = LayChartInner->width();
    g.InnerHeight = LayChartInner->height();
    g.LeftInfoHeight = LayLeftInfo->height();
    g.PlotGridHeight = LayChartInner->height();
    g.InnerLeft = rtInner->x();
    return g;
}

void TF_Chart::cbShowDatalistClick()
{
    sgData->setVisible(cbShowDatalist->isChecked());
}

void TF_Chart::mnuCopyBitmapToClipboardClick()
{
    // Grabs rtOuter only, so the picture holds scale, bars and names but not the header, the data
    // list or the check box.
    QApplication::clipboard()->setPixmap(rtOuter->grab());
}

void TF_Chart::resizeEvent(QResizeEvent *e)
{
    QFrame::resizeEvent(e);
    if (m_drawn) {
        // LayoutChart raises when all values are 0, and an exception must not leave a Qt event
        // handler. After such a failure m_drawn is false, so later resizes do nothing until
        // UpdateChart is called again and succeeds.
        try {
            UpdateChart();
        } catch (...) {
        }
    }
}

void TF_Chart::UpdateChart()
{
    // Bars, value boxes and names of the last drawing go first.
    for (QWidget *w : LayChartInner->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (w->property(ChartItemProperty.toUtf8().constData()).toBool())
            delete w;
    // The bottom strip holds nothing but name labels, so no mark is needed to tell them apart.
    for (QWidget *w : LayBottomInfo->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete w;
    // Stays false until LayoutChart has returned, so an empty table or an exception leaves the
    // chart marked as not drawn.
    m_drawn = false;
    const int n = sgData->rowCount();
    if (n == 0)
        return;
    if (QLayout *l = layout())
        l->activate();
    QStringList values;
    // A missing cell counts as empty text and so as 0, which keeps bar i matched to table row i.
    for (int r = 0; r < n; ++r)
        values << (sgData->item(r, 1) ? sgData->item(r, 1)->text() : QString());
    const TChartLayout lay = LayoutChart(values, Geometry(), RandomColor);
    m_drawn = true;
    QFont small = font();
    small.setPointSize(8);
    for (int i = 0; i < lay.Bars.size(); ++i) {
        const TChartBarLayout &b = lay.Bars[i];
        auto *bar = new QFrame(LayChartInner);
        bar->setProperty(ChartItemProperty.toUtf8().constData(), true);
        bar->setObjectName(QStringLiteral("ChartBar") + QString::number(i + 1));
        bar->setAutoFillBackground(true);
        QPalette p = bar->palette();
        p.setColor(QPalette::Window, b.PaletteIndex >= 0 ? ChartPalette()[b.PaletteIndex] : rtBar->palette().color(QPalette::Window));
        bar->setPalette(p);
        bar->setGeometry(b.Bar);
        bar->show();
        bar->raise();
        const QString name = sgData->item(i, 0) ? sgData->item(i, 0)->text() : QString();
        auto *label = new QLabel(LayBottomInfo);
        label->setObjectName(QStringLiteral("ChartName") + QString::number(i + 1));
        label->setFont(small);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Undoes the InnerLeft offset from the layout, since the label's parent lies inside
        // rtInner.
        label->setGeometry(b.NameLabel.translated(-rtInner->x(), 0));
        // A name too long for its slot is cut with an ellipsis; the tooltip keeps it in full.
        label->setText(label->fontMetrics().elidedText(name, Qt::ElideRight, b.NameLabel.width()));
        label->setToolTip(name);
        label->show();
        auto *box = new QLabel(b.ValueText, LayChartInner);
        box->setProperty(ChartItemProperty.toUtf8().constData(), true);
        box->setObjectName(QStringLiteral("ChartValue") + QString::number(i + 1));
        box->setFont(small);
        box->setAlignment(Qt::AlignCenter);
        box->setAutoFillBackground(true);
        QPalette wp = box->palette();
        wp.setColor(QPalette::Window, Qt::white);
        box->setPalette(wp);
        box->setGeometry(b.ValueBox);
        box->show();
        box->raise();
    }
    LayBar->hide();
    // The scale: stacked from the bottom of the plot area, Text_1 lowest, each at the height a bar
    // of its value reaches.
    const int bottom = LayChartInner->height() + rtInner->y() + LayChartInner->y();
    for (int k = 1; k <= 12; ++k) {
        QLabel *t = LayLeftInfo->findChild<QLabel *>(QStringLiteral("Text_") + QString::number(k));
        if (!t)
            continue;
        t->setText(lay.ScaleTexts[k - 1]);
        // Uses the same Top and plot height as the bars, so the mark for 100 lies where a bar of
        // 100 ends.
        const int y = bottom - ChartBarHeight(k * lay.Step2, lay.Top, lay.PlotHeight);
        t->setGeometry(0, y - 7, LayLeftInfo->width() - 2, lay.ScaleHeights[k - 1]);
        t->setVisible(lay.ScaleVisible[k - 1]);
    }
}
