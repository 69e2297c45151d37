#include "app_windows.h"

TAppWindows AppWindows;
