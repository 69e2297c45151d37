#pragma once
// Qt's accessibility bridge and desktop theme look for the desktop's session message bus at start.
// When no bus address is known, the bus library tries to start one through "dbus-launch
// --autolaunch", searching every folder of PATH for it. Where that program is not installed the
// search can only fail, at every start of every window program: then the library is told that
// there is no bus, and the program starts without the search. Where dbus-launch is installed it is
// left to find or start the bus as on any other X11 desktop (screen readers need it).
// Call it first thing in main, before the application object exists.
void StayOffAbsentSessionBus();

