#include "tw_winman.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

TWinMan WinMan;

namespace {
int nearestEven(double x)
{
    return static_cast<int>(std::nearbyint(x)); // default rounding mode: half to even
}

// Whole-pixel scaling, halves away from zero like the platform's MulDiv.
int mulDiv(int v, int m, int d)
{
    return static_cast<int>(std::lround(static_cast<double>(v) * m / d));
}

TScreenRectsProvider &screenProvider()
{
    static TScreenRectsProvider provider;
    return provider;
}
} // namespace

// ---------------------------------------------------------------- window records

TWindata *TWinMan::Find(const QString &name) const
{
    for (const auto &w : winlist)
        if (w->frmName == name)
            return w.get();
    return nullptr;
}

TWindata *TWinMan::GetWindata(QWidget *frm)
{
    if (TWindata *w = Find(frm->objectName()))
        return w;
    auto rec = std::make_unique<TWindata>();
    rec->frmName = frm->objectName();
    TWindata *result = rec.get();
    winlist.push_back(std::move(rec));
    UpdateSizeInfo(frm);
    UpdateLastActiveMon(frm, MonitorOfForm(frm));
    return result;
}

void TWinMan::RescaleWin(QWidget *frm, TWindata *win)
{
    if (!win || !frm)
        return;
    if (win->scaleval >= 1 && win->scaleval < 100)
        ScaleFormBy(frm, 100 - win->scaleval, 100);
    win->scaleval = MonitorScale1;
    // A percentage of -100 or less from a damaged settings file would shrink the form to
    // nothing; such a value scales nothing.
    if (MonitorScale1 != 0 && 100 + MonitorScale1 > 0)
        ScaleFormBy(frm, 100 + MonitorScale1, 100);
}

void TWinMan::InitRescale(QWidget *frm)
{
    RescaleWin(frm, GetWindata(frm));
}

void TWinMan::RemoveFrm(QWidget *frm)
{
    const QString name = frm->objectName();
    auto it = std::find_if(winlist.begin(), winlist.end(), [&](const auto &w) { return w->frmName == name; });
    if (it != winlist.end())
        winlist.erase(it);
}

void TWinMan::UpdateSizeInfo(QWidget *frm)
{
    const QString name = frm->objectName();
    bool found = false;
    for (auto &w : winlist)
        if (w->frmName == name) {
            w->OrgWidth = frm->width();
            w->Orgheight = frm->height();
            found = true;
        }
    if (!found) {
        auto rec = std::make_unique<TWindata>();
        rec->frmName = name;
        rec->OrgWidth = frm->width();
        rec->Orgheight = frm->height();
        winlist.push_back(std::move(rec));
    }
}

void TWinMan::UpdatePosInfo(QWidget *frm)
{
    const QString name = frm->objectName();
    bool found = false;
    for (auto &w : winlist)
        if (w->frmName == name) {
            w->lastleft = frm->x();
            w->lastTop = frm->y();
            found = true;
        }
    if (!found) {
        auto rec = std::make_unique<TWindata>();
        rec->frmName = name;
        rec->lastleft = frm->x();
        rec->lastTop = frm->y();
        winlist.push_back(std::move(rec));
    }
}

void TWinMan::UpdateLastActiveMon(QWidget *frm, int Mon)
{
    if (TWindata *w = Find(frm->objectName())) {
        w->LastActiveMon = Mon;
        return;
    }
    auto rec = std::make_unique<TWindata>();
    rec->frmName = frm->objectName();
    rec->LastActiveMon = Mon;
    winlist.push_back(std::move(rec));
}

void TWinMan::InitializeInfo(QWidget *frm)
{
    UpdateSizeInfo(frm);
    UpdatePosInfo(frm);
    UpdateLastActiveMon(frm, MonitorOfForm(frm));
}

// ---------------------------------------------------------------- monitors

void InitScreenScale()
{
    WinMan.ScreenScale = 1.0;
    if (QScreen *s = QGuiApplication::primaryScreen())
        WinMan.ScreenScale = s->logicalDotsPerInchY() / 96.0;
}

void SetScreenRectsProvider(TScreenRectsProvider provider)
{
    screenProvider() = std::move(provider);
}

QList<QRect> ScreenRects()
{
    if (screenProvider())
        return screenProvider()();
    QList<QRect> out;
    for (QScreen *s : QGuiApplication::screens())
        out << s->geometry();
    return out;
}

int MonitorOfRect(const QRect &r, const QList<QRect> &Screens)
{
    int best = -1;
    qint64 bestArea = 0;
    for (int i = 0; i < Screens.size(); ++i) {
        const QRect x = Screens[i].intersected(r);
        const qint64 area = x.isEmpty() ? 0 : qint64(x.width()) * x.height();
        if (area > bestArea) {
            bestArea = area;
            best = i;
        }
    }
    if (best >= 0)
        return best;
    // Off every monitor: the nearest one to the rectangle's centre.
    const QPoint c = r.center();
    qint64 bestDist = std::numeric_limits<qint64>::max();
    best = 0;
    for (int i = 0; i < Screens.size(); ++i) {
        const QRect &s = Screens[i];
        const qint64 dx = c.x() < s.left() ? s.left() - c.x() : (c.x() > s.right() ? c.x() - s.right() : 0);
        const qint64 dy = c.y() < s.top() ? s.top() - c.y() : (c.y() > s.bottom() ? c.y() - s.bottom() : 0);
        const qint64 d = dx * dx + dy * dy;
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

int MonitorOfForm(QWidget *frm)
{
    return MonitorOfRect(frm->frameGeometry(), ScreenRects());
}

// ---------------------------------------------------------------- scaling a form

namespace {
QFont scaledFont(QFont f, int M, int D)
{
    if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, mulDiv(f.pixelSize(), M, D)));
    else if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * M / D);
    return f;
}

void scaleLimits(QWidget *w, int M, int D)
{
    const QSize mn = w->minimumSize();
    if (mn.width() > 0 || mn.height() > 0)
        w->setMinimumSize(mulDiv(mn.width(), M, D), mulDiv(mn.height(), M, D));
    const QSize mx = w->maximumSize();
    const int mw = mx.width() >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : mulDiv(mx.width(), M, D);
    const int mh = mx.height() >= QWIDGETSIZE_MAX ? QWIDGETSIZE_MAX : mulDiv(mx.height(), M, D);
    w->setMaximumSize(std::min(mw, QWIDGETSIZE_MAX), std::min(mh, QWIDGETSIZE_MAX));
}

void scaleLayout(QLayout *l, int M, int D)
{
    if (!l)
        return;
    const QMargins m = l->contentsMargins();
    l->setContentsMargins(mulDiv(m.left(), M, D), mulDiv(m.top(), M, D), mulDiv(m.right(), M, D),
                          mulDiv(m.bottom(), M, D));
    if (l->spacing() > 0)
        l->setSpacing(mulDiv(l->spacing(), M, D));
}
} // namespace

void ScaleFormBy(QWidget *frm, int M, int D)
{
    if (!frm || M <= 0 || D <= 0 || M == D)
        return;
    // Fonts first, from the sizes before any change: a child with a size of its own is scaled
    // itself, the others follow the form's font.
    const QList<QWidget *> children = frm->findChildren<QWidget *>();
    QList<QPair<QWidget *, QFont>> ownFonts;
    for (QWidget *c : children)
        if (c->testAttribute(Qt::WA_SetFont) && (c->font().resolveMask() & QFont::SizeResolved))
            ownFonts.append({c, scaledFont(c->font(), M, D)});
    frm->setFont(scaledFont(frm->font(), M, D));
    for (const auto &p : ownFonts)
        p.first->setFont(p.second);

    for (QWidget *c : children) {
        if (c->isWindow())
            continue;
        scaleLimits(c, M, D);
        const QRect g = c->geometry();
        c->setGeometry(mulDiv(g.x(), M, D), mulDiv(g.y(), M, D), mulDiv(g.width(), M, D),
                       mulDiv(g.height(), M, D));
        scaleLayout(c->layout(), M, D);
    }
    scaleLayout(frm->layout(), M, D);
    scaleLimits(frm, M, D);
    frm->resize(mulDiv(frm->width(), M, D), mulDiv(frm->height(), M, D));
}

// ---------------------------------------------------------------- item heights

namespace {
class TFixedHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        if (QObject *owner = parent()) {
            const int h = owner->property("ItemHeight").toInt();
            if (h > 0)
                s.setHeight(h);
        }
        return s;
    }
};

bool isPlainDelegate(QAbstractItemDelegate *d)
{
    if (!d)
        return true;
    const char *cls = d->metaObject()->className();
    return qstrcmp(cls, "QStyledItemDelegate") == 0 || qstrcmp(cls, "QComboBoxDelegate") == 0 ||
           qstrcmp(cls, "QItemDelegate") == 0;
}
} // namespace

int ItemHeightOf(QWidget *w)
{
    return w->property("ItemHeight").toInt();
}

void SetItemHeight(QWidget *w, int h)
{
    w->setProperty("ItemHeight", h);
    QAbstractItemView *view = qobject_cast<QAbstractItemView *>(w);
    if (auto *combo = qobject_cast<QComboBox *>(w)) {
        combo->view()->setProperty("ItemHeight", h);
        view = combo->view();
    }
    // Owner-drawn lists bring their own delegate, which reads the property itself.
    if (view && isPlainDelegate(view->itemDelegate()))
        view->setItemDelegate(new TFixedHeightDelegate(view));
    if (view)
        view->doItemsLayout();
}

int TabHeightOf(QWidget *w)
{
    return w->property("TabHeight").toInt();
}

void SetTabHeight(QWidget *w, int h)
{
    w->setProperty("TabHeight", h);
    if (auto *tabs = qobject_cast<QTabWidget *>(w))
        tabs->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { height: %1px; }").arg(h));
}

void ScaleControlsForDPI(QWidget *Form, bool IncludeGrids)
{
    ScaleControlsForDPI(Form, IncludeGrids, Form->logicalDpiY() / 96.0);
}

void ScaleControlsForDPI(QWidget *Form, bool IncludeGrids, double F)
{
    const int item = nearestEven(F * 20);
    for (QWidget *c : Form->findChildren<QWidget *>()) {
        if (auto *list = qobject_cast<QListWidget *>(c)) {
            if (list->property("ListStyle").toString() != QLatin1String("OwnerDrawFixed"))
                continue;
            if (list->property("CheckList").toBool() || F > 1.0)
                SetItemHeight(list, item);
        } else if (auto *combo = qobject_cast<QComboBox *>(c)) {
            if (combo->property("ColorBox").toBool())
                SetItemHeight(combo, item);
        } else if (auto *tabs = qobject_cast<QTabWidget *>(c)) {
            if (TabHeightOf(tabs) != 0)
                SetTabHeight(tabs, nearestEven(F * 25));
        } else if (auto *edit = qobject_cast<QLineEdit *>(c)) {
            // The edit line inside a combo or spin box is part of that control.
            QWidget *p = edit->parentWidget();
            if (qobject_cast<QComboBox *>(p) || qobject_cast<QAbstractSpinBox *>(p))
                continue;
            edit->setFixedHeight(nearestEven(F * 18));
        } else if (auto *grid = qobject_cast<QTableWidget *>(c)) {
            if (!IncludeGrids)
                continue;
            const int h = nearestEven(F * 22);
            QHeaderView *vh = grid->verticalHeader();
            vh->setMinimumSectionSize(std::min(vh->minimumSectionSize(), h));
            vh->setDefaultSectionSize(h);
        }
    }
}
