/*
 * Calls the installers of the options, shortcuts, favourites, help and symbol bar in turn.
 */
#include "extras_commands.h"

#include "frm_favorites.h"
#include "frm_options.h"
#include "helpinfo.h"
#include "shortcuts.h"
#include "symbolbar.h"

void InstallExtrasCommands()
{
    InstallOptionsDialog();
    InstallShortCutCommands();
    InstallFavoriteCommands();
    InstallHelpCommands();
    InstallSymbolBarCommands();
}
