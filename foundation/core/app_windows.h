#pragma once
// The one window of each kind that the application creates and hands out. The windows belong
// to the application (the main window, the address window, the colour dialog and image data
// module, the network client and the views created on first use); every unit reaches them
// here. The classes are only named: a layer that uses a window includes that window's own
// header, so no layer includes a header above it.
#include <QPointer>

class Tfrm_Main;
class TfrmAdrWork;
class TF_NetCom;
class TF_NetInfo;
class TF_Chart;
class Tf_TempAdrClip;
class Tf_ColorFrm;
class Tdm_QLMData;

struct TAppWindows {
    Tfrm_Main *frm_Main = nullptr;      // the main window (app)
    TfrmAdrWork *frmAdrWork = nullptr;  // the address window, created once and shown for every edit (editor)
    QPointer<TF_NetCom> F_NetCom;       // the network client, created on first use by NetCom() (data)
    QPointer<TF_NetInfo> F_NetInfo;     // the network information dialog while it is shown (app)
    TF_Chart *F_Chart = nullptr;        // the chart of the page "Auswertung", nullptr until first shown (app)
    QPointer<Tf_TempAdrClip> f_TempAdrClip; // the temporary address box, nullptr until created (app)
    QPointer<Tf_ColorFrm> f_ColorFrm;   // the colour dialog of the look (foundation)
    QPointer<Tdm_QLMData> dm_QLMData;   // the shared picture list of buttons and menus (foundation)
};

// Program-wide: the application's windows; there is one of each kind in a run.
extern TAppWindows AppWindows;
