#pragma once
// Window manager: one record per open form (found by the form's object name) and the
// user-chosen extra scale applied to every form when it is created; the screen's density;
// the fix-up of item and row heights of one form for its scale factor.
#include <QList>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

class TWindata {
public:
    QString frmName;
    int OrgWidth = 0;
    int Orgheight = 0;
    int lastleft = 0;
    int lastTop = 0;
    int LastActiveMon = 0;
    int scaleval = 0; // extra percentage last applied to the form (0 = none yet)
};

class TWinMan {
public:
    std::vector<std::unique_ptr<TWindata>> winlist;
    int MonitorScale1 = 0;
    int MonitorScale2 = 0;
    int MonitorScale3 = 0;
    int MonitorScale4 = 0;
    // The screen's vertical dots per inch over 96, the same for every window; 1.0 until
    // InitScreenScale runs.
    double ScreenScale = 1.0;
    // The user-interface scale factor of the main and address windows; the start sets 1.0.
    double ScaleFactor = 1.0;

    TWindata *GetWindata(QWidget *frm);
    void RescaleWin(QWidget *frm, TWindata *win);
    void InitRescale(QWidget *frm);
    void RemoveFrm(QWidget *frm);
    void UpdateSizeInfo(QWidget *frm);
    void UpdatePosInfo(QWidget *frm);
    void UpdateLastActiveMon(QWidget *frm, int Mon);
    void InitializeInfo(QWidget *frm);
    // The record of a form name, nullptr when there is none.
    TWindata *Find(const QString &name) const;
};

// Program-wide: the stored positions of every window of the program and the scales that every
// window is drawn with.
extern TWinMan WinMan;

// Sets WinMan.ScreenScale from the screen.
void InitScreenScale();

// Monitors: their rectangles in the order of the screen list. Tests inject their own.
using TScreenRectsProvider = std::function<QList<QRect>()>;
void SetScreenRectsProvider(TScreenRectsProvider provider); // empty: the real screens
QList<QRect> ScreenRects();
// The monitor number (index in Screens) showing the rectangle: the one with the largest
// overlap, else the nearest one; 0 when there are no monitors.
int MonitorOfRect(const QRect &r, const QList<QRect> &Screens);
// The monitor number of a form.
int MonitorOfForm(QWidget *frm);

// Scales a form, its child controls' sizes, positions and fonts by M / D (whole pixels,
// rounded), like the platform's proportional scaling of a windowed control.
void ScaleFormBy(QWidget *frm, int M, int D);

// Item and row heights for the form's scale factor F (its dots per inch over 96):
// owner-drawn list boxes with fixed item height (only when F > 1) and check-list boxes
// 20 * F, colour boxes 20 * F, page controls with a set tab height 25 * F, edit boxes 18 * F,
// with IncludeGrids string grids 22 * F; each rounded half to even.
void ScaleControlsForDPI(QWidget *Form, bool IncludeGrids);
void ScaleControlsForDPI(QWidget *Form, bool IncludeGrids, double F);

// How our forms mark what the heights above apply to:
//  - a QListWidget with property "ListStyle" = "OwnerDrawFixed" is an owner-drawn list box,
//    and a check-list box when it also has property "CheckList" = true;
//  - a QComboBox with property "ColorBox" = true is a colour box;
//  - a QTabWidget with property "TabHeight" > 0 is a page control with a set tab height.
// The item height is kept in property "ItemHeight" and used for the items' size.
int ItemHeightOf(QWidget *w);
void SetItemHeight(QWidget *w, int h);
int TabHeightOf(QWidget *w);
void SetTabHeight(QWidget *w, int h);
