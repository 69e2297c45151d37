#pragma once
// Which addresses the name list shows: the view box cboAnsicht (a category or "*.* Alle"), the
// marked-only mode (the toggles bnSwapSelect and bnShowMarked, always in the same state), the
// listing of a filter result and the show-all command.
//
// The view box keeps "*.* Alle" as its first entry and the category names sorted after it, so
// "the first entry" is always the entry for all categories, whatever the names look like.
#include <QString>
#include <QStringList>

class Tfrm_Main;

// The chosen view: the selected entry's text, "*.* Alle" when none is selected.
QString CurrentViewText();
// The view box's text as it stands (empty when nothing is selected).
QString ViewBoxText();
// Rebuilds the shown list for the chosen view (the standard call after the address set or the
// category list changed).
void cboAnsichtChange();
// After ViewList was rebuilt: the first entry becomes current (none for an empty list), the grid,
// the address commands, the detail view and the layout follow.
void ShowRebuiltViewList();
// The show-all command: leaves a filter result and the marked-only mode, shows all categories
// and searches the search box's text again in all addresses.
void ShowMarkedOrAll();
// Lists the addresses of the filter result (InFilter), only the marked ones in marked-only mode.
void ShowSelectionInFilterView();
// After the two marked-only toggles were brought to the same state.
void MarkedOnlyDispatch();
bool MarkedOnlyMode();
// The filter information panel pnAuswahlInfo is shown.
bool FilterPanelShown();

// The view box's entries: "*.* Alle" first (added when missing), the other names sorted after
// it, duplicates dropped. Index selects an entry of the resulting order (-1: none).
void SetViewBoxItems(const QStringList &Items, int Index);
QStringList ViewBoxItems();
// The order SetViewBoxItems gives the entries.
QStringList SortedViewBoxItems(const QStringList &Items);

// Wires the view box, the toggles and the show-all commands (called by InstallNameListParts).
void InstallViewModes(Tfrm_Main *Form);
