// The journal an interrupted update leaves in the staging folder, read at
// the next start: whatever it holds, the journal must read back the same
// after it is written again, and making the game whole by it must change
// nothing outside the game folder "work/game" of the fuzz folder.

#include "FuzzSupport.h"
#include "UpdatePlacing.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InFuzzFolder folder;
    const std::string text(reinterpret_cast<const char*>(data), size);
    PlacingJournal journal;
    if (!ParseJournal(text, journal))
        return 0;
    PlacingJournal again;
    if (!ParseJournal(FormatJournal(journal), again) || !(again == journal))
        abort();
    if (journal.steps.size() > 64)
        return 0;

    fs::create_directories("work/game/.wendrel-staging/new");
    fs::create_directories("work/game/.wendrel-staging/kept");
    std::ofstream("work/beside.txt") << "beside";
    fs::current_path("work/game");
    std::ofstream(".wendrel-staging/journal", std::ios::binary) << text;
    // Some of the named files exist, staged or in place, so both ways are taken.
    for (size_t i = 0; i < journal.steps.size(); ++i) {
        const PlacingStep& step = journal.steps[i];
        if (step.kind == PlacingStep::Folder)
            continue;
        std::error_code ignored;
        std::string where = (i % 3 == 0 ? ".wendrel-staging/new/" + step.staged : i % 3 == 1 ? step.path : "");
        if (!where.empty()) {
            fs::create_directories(fs::path(where).parent_path(), ignored);
            std::ofstream(where, std::ios::binary) << "x";
        }
    }
    (void)RecoverPlacing(".wendrel-staging");
    fs::current_path("../..");
    for (const fs::directory_entry& entry : fs::directory_iterator("work")) {
        std::string name = entry.path().filename().string();
        if (name != "game" && name != "beside.txt") {
            fprintf(stderr, "the journal reached %s outside the game folder\n", entry.path().c_str());
            abort();
        }
    }
    std::ifstream beside("work/beside.txt");
    std::string kept;
    beside >> kept;
    if (kept != "beside")
        abort();
    std::error_code ignored;
    fs::remove_all("work", ignored);
    return 0;
}
