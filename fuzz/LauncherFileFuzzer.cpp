// The launcher's own files in the game folder: the input is the saved
// account list, the message file and the version file at once. The account
// list must read back the same after it saved itself, and still hold at most
// five names after one more is added.

#include "AccountList.h"
#include "FuzzSupport.h"
#include "LauncherContext.h"
#include "LauncherSettings.h"

#include <array>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

void WriteFile(const char* path, const uint8_t* data, size_t size)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}

std::array<std::string, kAccountSlots> Slots(const AccountList& list)
{
    std::array<std::string, kAccountSlots> slots;
    for (int32_t i = 0; i < kAccountSlots; ++i)
        slots[size_t(i)] = list.Get(i);
    return slots;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InFuzzFolder folder;
    WriteFile(kAccountFile, data, size);
    WriteFile(kMessageFile, data, size);
    WriteFile(kVersionFile, data, size);

    AccountList accounts;
    std::array<std::string, kAccountSlots> read = Slots(accounts);
    accounts.Save();
    accounts.Load();
    if (Slots(accounts) != read)
        abort();
    accounts.Add("fuzzer");
    if (accounts.Count() > kAccountSlots || accounts.First() != "fuzzer")
        abort();

    auto context = std::make_unique<LauncherContext>();
    (void)LoadLocalSettings(*context);
    return 0;
}
