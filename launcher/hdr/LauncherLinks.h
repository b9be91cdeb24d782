#pragma once
// The window commands shared by the main window and the update window:
// minimise, and the buttons that open the game's web pages.

#include "PlatWindow.h"

#include <cstdint>

struct LinkCommand {
    uint32_t command;
    const char* url;
};

// Each page is a setting of the launcher.
inline constexpr LinkCommand kLinkCommands[] = {
    { 2013, "http://www.talvor.example/" },                       // home page
    { 2038, "http://www.talvor.example/" },                       // the update window's home page button
    { 2016, "http://games-register.example/record/talvor" },      // registration record
    { 2017, "http://games-register.example/label/talvor" },       // online-game label
    { 2018, "http://member.talvor.example/register.php" },        // new account
    { 2019, "http://member.talvor.example/forgetpwd.php" },       // password recovery
};
inline constexpr uint32_t kMinimizeCommand = 2001;

// Runs the command on the window; false when it is none of these.
// Pages open in the system's browser and the window stays open.
bool RunWindowCommand(uint32_t command, plat::Window& window);
