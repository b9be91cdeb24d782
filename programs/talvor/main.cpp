// Talvor: the game client.
#include "KEditorController.h"
#include "KEngine.h"
#include "KFatal.h"
#include "KGameEngine.h"
#include "KGeometryClasses.h"
#include "KLog.h"
#include "KMSSAudioDevice.h"
#include "KRenderClasses.h"
#include "KStartup.h"
#include "KUIClasses.h"
#include "KWorldClasses.h"
#include "PlatOpenAl.h"
#include "PlatProcess.h"
#include "PlatX11Window.h"
#include "PlayFeed.h"

#include "gfx/GfxJournal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Automated runs end after "-quitAfterFrames=N" frames and may play a feed
// of input and commands ("-play=<file>"); the options are the program's own
// and the game never sees them. A value that is no frame count, or a feed
// that cannot be read, ends the program at once.
std::vector<char*> TakeAutomationOptions(int argc, char** argv)
{
    const char* option = "-quitAfterFrames=";
    const char* feedOption = "-play=";
    std::vector<char*> kept;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && strncmp(argv[i], feedOption, strlen(feedOption)) == 0) {
            if (!StartPlayFeed(argv[i] + strlen(feedOption)))
                exit(2);
            continue;
        }
        if (i == 0 || strncmp(argv[i], option, strlen(option)) != 0) {
            kept.push_back(argv[i]);
            continue;
        }
        const char* value = argv[i] + strlen(option);
        std::optional<int32_t> frames = ParseFrameLimit(value);
        if (!frames) {
            fprintf(stderr, "Talvor: -quitAfterFrames needs a frame count from 1 up, not \"%s\"\n", value);
            exit(2);
        }
        SetFrameLimit(*frames);
    }
    return kept;
}

// Real sound when an output device opens. Otherwise no driver opens either,
// so the client falls back to its silent device and says nothing more.
void ChooseSoundOutput()
{
    static bool chosen = false;
    if (chosen)
        return;
    chosen = true;
    if (plat::OpenAlAudio::DeviceAvailable()) {
        plat::InstallAudio(std::make_unique<plat::OpenAlAudio>());
        LogLine("Sound: OpenAL output device");
    } else {
        auto none = std::make_unique<plat::FakeAudio>();
        none->failDriver = true;
        plat::InstallAudio(std::move(none));
        LogLine("Sound: no output device opens, sound is silent");
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Normally done by static initialisation already; this keeps the crash
    // handler linked into the program whatever else it uses.
    InstallCrashHandler();
    std::vector<char*> arguments = TakeAutomationOptions(argc, argv);
    // A launcher hands over no options of ours, so its runs name the feed here.
    if (const char* feed = getenv("TALVOR_PLAY_FEED"); feed && *feed && !StartPlayFeed(feed))
        return 2;
    plat::SetProgramArguments(int(arguments.size()), arguments.data());
    // Classes that only configuration names must still be registered.
    RegisterGeometryClasses();
    RegisterWorldClasses();
    RegisterGameClasses();
    RegisterRenderClasses();
    RegisterUIClasses();
    // The world editor is entered by configuration name ("chgCtrl").
    RegisterEditorClasses();
    KMSSAudioDevice::ChooseLayer = ChooseSoundOutput;
    // Nothing reads the graphics journal in the program: its lines would
    // only cost every frame.
    plat::gfx::KeepJournals(false);
    // A window on the X server when there is one; headless otherwise.
    bool windowed = plat::UseX11WhenDisplayed();
    int status = WinMain(nullptr, nullptr, "", 0);
    // The server connection and its GL context go while the GL library is still whole.
    if (windowed) {
        plat::InstallInputMethod(nullptr);
        plat::InstallWindowSystem(nullptr);
    }
    return PlayFeedFailed() ? 3 : status;
}
