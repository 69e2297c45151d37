/*
 * Stores a window's place as one text entry in a settings file and puts it back later, either as
 * saved or fitted to the monitors present now. All geometry passes through GetMonitors, which asks
 * the replaceable provider first and the Qt screens otherwise, so both load functions and the
 * section name see the same monitors. LoadWindowPos applies its entry almost as stored, while
 * LoadWindowPosForScreen corrects position and size step by step. The two entry kinds differ in
 * separator, in field meaning and in their state numbers.
 */
#include "tw_winpos.h"

#include "tw_inifile.h"
#include "tw_settings.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// The single slot shared by SetMonitorProvider and GetMonitors. It is created on first use, so it
// does not depend on the initialisation order of other globals.
TMonitorProvider &Provider()
{
    static TMonitorProvider p;
    return p;
}

const QString kWindowPos = QStringLiteral("Windowpos");

// A field of the entry as a number; Ok false when it is missing or not a number.
int FieldAsInt(const QStringList &fields, int index, int def, bool *ok = nullptr)
{
    bool good = false;
    int v = def;
    if (index < fields.size()) {
        // A failed toInt returns 0, so the parsed number is taken only when good is set; otherwise
        // the caller's default stays.
        const int parsed = fields.at(index).trimmed().toInt(&good);
        if (good)
            v = parsed;
    }
    if (ok)
        *ok = good;
    return v;
}

qint64 OverlapArea(const QRect &a, const QRect &b)
{
    // Rectangles that do not meet give an invalid intersection and count as 0. The product is
    // formed in 64 bits so that large areas cannot overflow an int.
    const QRect i = a.intersected(b);
    return i.isValid() ? qint64(i.width()) * i.height() : 0;
}

} // namespace

TMonitorProvider SetMonitorProvider(TMonitorProvider provider)
{
    TMonitorProvider previous = std::move(Provider());
    Provider() = std::move(provider);
    return previous;
}

QList<TMonitorInfo> GetMonitors()
{
    if (Provider())
        return Provider()();
    QList<TMonitorInfo> list;
    // Without a GUI application there are no screens to ask, so callers must cope with an empty
    // list.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return list;
    const QScreen *primary = QGuiApplication::primaryScreen();
    for (const QScreen *s : QGuiApplication::screens())
        list.append(TMonitorInfo{s->geometry(), s->availableGeometry(), s == primary});
    return list;
}

TMonitorInfo GetPrimaryMonitorInfo()
{
    const QList<TMonitorInfo> monitors = GetMonitors();
    for (const TMonitorInfo &m : monitors)
        if (m.Primary)
            return m;
    return monitors.isEmpty() ? TMonitorInfo{} : monitors.first();
}

void SaveWindowPos(QWidget *Form, const QString &IniFile, const QString &Key)
{
    if (!Form)
        return;
    // Position includes the window frame and size does not, which matches what move() and resize()
    // expect in LoadWindowPos.
    const int state = Form->isMinimized() ? 1 : Form->isMaximized() ? 2 : 0;
    const QString value = QStringLiteral("%1#%2#%3#%4#%5")
                              .arg(Form->x())
                              .arg(Form->y())
                              .arg(Form->width())
                              .arg(Form->height())
                              .arg(state);
    // Called as a window closes or hides, where an error has nowhere to go: a place that cannot be
    // stored (a full disk) must not keep the window from closing. The next start then opens the
    // window where it opened before.
    try {
        // by name (helper): the settings file its caller names
        TIniFile ini(IniFile);
        ini.WriteString(kWindowPos, Key, value);
        // by name (helper): as above
        ini.UpdateFile();
    } catch (const std::exception &e) {
        qWarning("window position not stored: %s", e.what());
    }
}

bool LoadWindowPos(QWidget *Form, const QString &IniFile, const QString &Key, bool RestoreState)
{
    if (!Form)
        return false;
    // by name (helper): as above
    const QString entry = TIniFile(IniFile).ReadString(kWindowPos, Key, QString());
    if (entry.isEmpty())
        return false;
    const QStringList f = entry.split(QLatin1Char('#'));
    const int left = FieldAsInt(f, 0, 100);
    const int top = FieldAsInt(f, 1, 100);
    int width = FieldAsInt(f, 2, 640);
    int height = FieldAsInt(f, 3, 480);
    const int state = FieldAsInt(f, 4, 0);
    const QRect screen = GetPrimaryMonitorInfo().Bounds;
    // Only a width above 4000 and a height below 100 are replaced. On a 1920x1080 primary monitor
    // a stored width of 5000 becomes 1720 and a height of 50 becomes 880. Without a monitor the
    // result is -200, which the max() below raises to 0.
    if (width > 4000)
        width = screen.width() - 200;
    if (height < 100)
        height = screen.height() - 200;
    Form->move(left, top);
    Form->resize(std::max(width, 0), std::max(height, 0));
    // State 0 leaves the window state alone. The minimised and maximised bits are both cleared
    // first so that they cannot end up set together; other bits survive.
    if (RestoreState && (state == 1 || state == 2))
        Form->setWindowState((Form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized))
                             | (state == 1 ? Qt::WindowMinimized : Qt::WindowMaximized));
    return true;
}

QString ScreenWinPosSection()
{
    const QRect p = GetPrimaryMonitorInfo().Bounds;
    // A 1920x1080 monitor gives "1920x1080:NAME:WinPos", so a changed resolution reads another
    // section. The computer name is inserted last, so a percent sign in it is not taken for a
    // placeholder.
    return QStringLiteral("%1x%2:%3:WinPos").arg(p.width()).arg(p.height()).arg(GetComputerNameStr());
}

bool LoadWindowPosForScreen(QWidget *Form, const QString &IniFile, const QString &Key)
{
    if (!Form)
        return false;
    // by name (helper): the settings file its caller names
    const QString entry = TIniFile(IniFile).ReadString(ScreenWinPosSection(), Key, QString());
    if (entry.isEmpty())
        return false;
    const QStringList f = entry.split(QLatin1Char('^'));
    bool ok[5];
    int L = FieldAsInt(f, 0, 0, &ok[0]);
    int T = FieldAsInt(f, 1, 0, &ok[1]);
    int R = FieldAsInt(f, 2, 0, &ok[2]);
    int B = FieldAsInt(f, 3, 0, &ok[3]);
    const int showState = FieldAsInt(f, 4, 0, &ok[4]);
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }))
        return true; // an unreadable entry leaves the form alone

    const QList<TMonitorInfo> monitors = GetMonitors();
    const TMonitorInfo primary = GetPrimaryMonitorInfo();
    QRect desktop;
    for (const TMonitorInfo &m : monitors)
        desktop = desktop.united(m.Bounds);
    const QRect workArea = primary.WorkArea;

    // 1. the monitor sharing the largest area with the stored rectangle
    const QRect stored(QPoint(L, T), QPoint(R - 1, B - 1));
    const TMonitorInfo *monitor = nullptr;
    qint64 best = 0;
    for (const TMonitorInfo &m : monitors) {
        const qint64 a = OverlapArea(m.Bounds, stored);
        // The strict comparison keeps the earlier monitor on a tie and leaves the pointer null
        // when nothing overlaps. The pointer refers into the local list, which must stay unchanged
        // until the end.
        if (a > best) {
            best = a;
            monitor = &m;
        }
    }
    const QRect monitorRect = monitor ? monitor->Bounds : primary.Bounds;
    // 2. a rectangle beyond the desktop is pulled onto the monitor
    if (R > desktop.width() + 8) {
        R = monitorRect.width();
        L = 0;
    }
    if (B > monitorRect.height() + 8) {
        B = monitorRect.height();
        T = 0;
    }
    // 3.
    int width = R - L;
    int height = B - T;
    // 4.
    if (T + 15 < workArea.top())
        T = workArea.top() + 1;
    if (L < desktop.left() || L > desktop.width())
        L = workArea.left();
    // 5.
    const QRect target = monitor ? monitor->WorkArea : desktop;
    // 6.
    const int minW = std::max(100, Form->minimumWidth());
    const int minH = std::max(60, Form->minimumHeight());
    // The target limit is applied last and therefore wins over the minimum size. This also
    // guarantees that the window fits when step 7 shifts it.
    width = std::min(std::max(width, minW), target.width());
    height = std::min(std::max(height, minH), target.height());
    // 7.
    const int areaRight = target.x() + target.width();
    const int areaBottom = target.y() + target.height();
    L = std::max(L, target.left());
    if (L + width > areaRight)
        L = areaRight - width;
    T = std::max(T, target.top());
    if (T + height > areaBottom)
        T = areaBottom - height;
    T = std::min(T, areaBottom - 40);
    T = std::max(T, target.top());
    // 8.
    Form->move(L, T);
    Form->resize(width, height);
    // The numbers differ from LoadWindowPos: here 1 and 2 both open the window as normal and 3
    // maximises it. Other values leave the state as it is.
    if (showState == 1 || showState == 2)
        Form->setWindowState(Form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    else if (showState == 3)
        Form->setWindowState((Form->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    return true;
}
