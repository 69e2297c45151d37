#pragma once
// The filters of the name list: a selection filter (saved with the file or made up on the spot)
// or a choice of several categories lists its hits; the information panel pnAuswahlInfo shows
// the active filter until it is removed. Also the filter menu popFilter with the saved filters
// and the start filter of a file.
#include <QString>
#include <QStringList>

class Tfrm_Main;

// Applies a selection filter definition to all addresses (setting "FilterSuchumfang" 0) or to
// the shown ones, and lists its hits; no hit: a message, then every address.
void ApplyFilter(const QString &Definition);
// The category filter: the user ticks categories in the category dialog; every address with one
// of them is listed.
void FilterByCategories();
// The addresses with at least one of the categories of Choice (" + "-joined), as AdrList indexes.
QList<int> CategoryFilterHits(const QString &Choice);
// "/K:" + category or "/F:" + filter description, handed over by the file loading.
void ApplyStartFilter(const QString &StartView);
void ShowSelectionDialog();
void ShowTempSelection();
// Rebuilds the saved-filter items of popFilter (at most 16).
void popFilterPopup();
// Hides the panel, forgets the filter and shows every address (only while the panel is shown).
void RemoveFilter();

// Registers the filter commands with the main window and installs the hooks of the name list.
void InstallFilterCommands(Tfrm_Main *Form);
