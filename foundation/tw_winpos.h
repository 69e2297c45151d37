#pragma once
// Window positions in the settings file: section "Windowpos", key = the window's name, value =
// Left#Top#Width#Height#WindowState (0 normal, 1 minimised, 2 maximised). The per-screen entries
// (Left^Top^Right^Bottom^ShowState in a section named after the primary monitor's size and the
// computer name) are only read.
#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class QWidget;

// One monitor: its whole area, its work area (without panels and docks) and whether it is the
// primary one.
struct TMonitorInfo {
    QRect Bounds;
    QRect WorkArea;
    bool Primary = false;
};
// The monitors in the order of the screen list. Tests inject their own; an empty provider
// restores the real screens. Returns the previous provider.
using TMonitorProvider = std::function<QList<TMonitorInfo>()>;
TMonitorProvider SetMonitorProvider(TMonitorProvider provider);
QList<TMonitorInfo> GetMonitors();
// The first monitor that reports itself as primary, else the first one (an empty record when
// there are none).
TMonitorInfo GetPrimaryMonitorInfo();

// Stores the window's place; a settings file that cannot be written keeps the old place (nothing
// is raised: windows call it as they close).
void SaveWindowPos(QWidget *Form, const QString &IniFile, const QString &Key);
// False (form unchanged) when there is no entry; otherwise the entry is applied and the result
// is true (missing or non-numeric fields take 100, 100, 640, 480, 0).
bool LoadWindowPos(QWidget *Form, const QString &IniFile, const QString &Key, bool RestoreState);
bool LoadWindowPosForScreen(QWidget *Form, const QString &IniFile, const QString &Key);
// The section of the per-screen entries for the current primary monitor and computer.
QString ScreenWinPosSection();
