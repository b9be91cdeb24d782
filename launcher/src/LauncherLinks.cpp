/*
 * Carries out a window command: minimizes, opens the page listed for it, or returns false if the
 * command is unknown.
 */
#include "LauncherLinks.h"

#include "LauncherShell.h"

bool RunWindowCommand(uint32_t command, plat::Window& window)
{
    if (command == kMinimizeCommand) {
        window.Minimize();
        return true;
    }
    for (const LinkCommand& link : kLinkCommands) {
        if (link.command == command) {
            OpenWebPage(link.url);
            return true;
        }
    }
    return false;
}
