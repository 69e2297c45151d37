#pragma once
// The bar chart of the statistics views: one bar per row of a two-column data grid (name, value),
// the value in a box above the bar, the name below it and a value scale at the left. The geometry
// comes from a pure layout function, so it can be checked without a window.
#include <QColor>
#include <QFrame>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QMenu;
class QAction;
class QTableWidget;

// Candidate scale steps between Lo and Hi for MinTicks to MaxTicks ticks; the first is used. Hi not
// above Lo raises the program's error "Maximum <Hi> nicht grösser als Minimum <Lo>".
QList<double> NiceAxisStep(int MinTicks, int MaxTicks, double Lo, double Hi);

// The colours of bars with RandomColor, in order.
const QList<QColor> &ChartPalette();

struct TChartGeometry {
    int InnerWidth = 0;      // the plot area
    int InnerHeight = 0;
    int LeftInfoHeight = 0;  // the scale column
    int PlotGridHeight = 0;  // the background grid (as high as the plot area)
    int InnerLeft = 0;       // left edge of the plot area in the chart
};

struct TChartBarLayout {
    double Value = 0;
    QRect Bar;       // in the plot area
    QRect ValueBox;  // in the plot area
    QRect NameLabel; // in the bottom strip
    QString ValueText;
    int PaletteIndex = -1; // -1: the template colour
};

struct TChartLayout {
    QList<TChartBarLayout> Bars;
    double Max = 0, Top = 0, Step = 0, Step2 = 0;
    int G = 0;
    int BarWidth = 0;
    int PlotHeight = 0;
    int GridRowHeight = 0;
    QStringList ScaleTexts;    // Text_1 .. Text_12
    QList<bool> ScaleVisible;  // Text_1 .. Text_12
    QList<int> ScaleHeights;   // Text_1 .. Text_12
};

// The number a value text stands for; text that is no number and negative values give 0.
double ChartValue(const QString &Text);
// The value box text: whole number with thousands separators.
QString ChartValueText(double V);
// The height of a bar of Value in a plot area PlotHeight high whose top stands for Top.
int ChartBarHeight(double Value, double Top, int PlotHeight);
// The text of a scale mark: whole numbers with thousands separators, a fraction only when the
// mark has one.
QString ScaleMarkText(double V);
// Lays out the chart for the values (column 1 of the data grid). Raises when all values are 0.
TChartLayout LayoutChart(const QStringList &Values, const TChartGeometry &Geometry, bool RandomColor);

class TF_Chart : public QFrame {
    Q_OBJECT
public:
    explicit TF_Chart(QWidget *parent = nullptr);

    QLabel *ChartHeader;
    QFrame *rtOuter;
    QFrame *LayLeftInfo;
    QFrame *rtInner;
    QFrame *LayChartInner;
    QFrame *LayBar;
    QFrame *rtBar;
    QFrame *LayBottomInfo;
    QTableWidget *sgData;
    QCheckBox *cbShowDatalist;
    QMenu *PopCopy;
    QAction *mnuCopyBitmapToClipboard;

    bool PrintProportional = false;
    bool RandomColor = false;

    // Redraws the whole chart from sgData.
    void UpdateChart();
    void cbShowDatalistClick();
    void mnuCopyBitmapToClipboardClick();
    // The geometry the chart is laid out in.
    TChartGeometry Geometry() const;

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QList<QLabel *> m_scale;
    bool m_drawn = false;
};
