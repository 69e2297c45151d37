#pragma once
// The main window's page "Auswertung": counts of the shown addresses by salutation, state, country
// code and first postcode digit, and the growth of the file by creation date, drawn by the bar
// chart (TF_Chart) below the function bar.
#include "app_windows.h"

class QObject;
class TF_Chart;
class Tfrm_Main;

// The one chart view of the run is AppWindows.F_Chart (nullptr until the first view is shown).

void nbPagesPageChanged(Tfrm_Main *Form);
void bnPesonasClick();
void bnCountrysclick();
void bnLKzClick();
void bnPLZClick();
void bnVerlaufClick();
void cbOnlyMonthMouseUp();
void bnCloseChartClick();
void bnShowCurrentAdressInfoClick();

// Registers the commands and connects the page switch of the main window.
void InstallStatisticsViews();
// Called once the main window exists.
void ConnectStatisticsViews(Tfrm_Main *Form);
