// Wendrel: the launcher. main only gathers the command line; the program
// itself is WendrelMain, which tests run in-process.
#include "LauncherApp.h"
#include "PlatCodePage.h"
#include "PlatDialogModel.h"
#include "PlatProcess.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    plat::SetProgramArguments(argc, argv);
    // A launcher that starts another hands it the exact command-line text
    // here; otherwise the words are joined back with quotes where needed.
    std::string commandLine;
    if (const char* handed = getenv("LAUNCH_COMMAND_LINE")) {
        commandLine = handed;
    } else {
        for (int i = 0; i < argc; ++i) {
            std::string word = argv[i];
            bool quote = word.empty() || word.find_first_of(" \t") != std::string::npos;
            commandLine += (i ? " " : "") + (quote ? "\"" + word + "\"" : word);
        }
    }
    int code = WendrelMain(commandLine);

    // Without a window system the messages shown go to standard error.
    for (const plat::ModalRecord& modal : plat::TheDialogModel().Modals()) {
        plat::CodePage page = modal.text == kMissingFilesBig5 ? plat::CodePage::Big5 : plat::CodePage::Gbk;
        std::string text = plat::ConvertText(modal.text, page, plat::CodePage::Utf8);
        fprintf(stderr, "Wendrel: %s\n", text.c_str());
    }
    return code;
}
