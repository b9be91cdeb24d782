// Wendrel: the launcher. main only gathers the command line; the program
// itself is WendrelMain, which tests run in-process.
#include "LauncherApp.h"
#include "PlatCodePage.h"
#include "PlatDialogModel.h"
#include "PlatProcess.h"
#include "PlatStart.h"
#include "X11Dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    plat::SetProgramArguments(argc, argv);
    // A launcher that starts another hands it the exact command-line text
    // here; otherwise the words are joined back with quotes where needed.
    std::string commandLine;
    if (const char* handed = getenv(plat::kCommandLineVariable)) {
        commandLine = handed;
        // Pages and programs started from here get their own, or none.
        unsetenv(plat::kCommandLineVariable);
    } else {
        for (int i = 0; i < argc; ++i) {
            std::string word = argv[i];
            bool quote = word.empty() || word.find_first_of(" \t") != std::string::npos;
            commandLine += (i ? " " : "") + (quote ? "\"" + word + "\"" : word);
        }
    }
    plat::InstallShell(std::make_unique<plat::SpawnShell>());
    // With a display the dialogs are real windows the player works with.
    std::unique_ptr<X11Dialogs> windows = InstallX11DialogsIfDisplay();
    int code = WendrelMain(commandLine);
    plat::TheDialogModel().SetBacking(nullptr);
    if (windows)
        return code;

    // Without a window system the messages shown go to standard error.
    for (const plat::ModalRecord& modal : plat::TheDialogModel().Modals()) {
        plat::CodePage page = modal.text == kMissingFilesBig5 ? plat::CodePage::Big5 : plat::CodePage::Gbk;
        std::string text = plat::ConvertText(modal.text, page, plat::CodePage::Utf8);
        fprintf(stderr, "Wendrel: %s\n", text.c_str());
    }
    return code;
}
