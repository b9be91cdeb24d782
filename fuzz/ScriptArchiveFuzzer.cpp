// The script archive "UENI.ueni" through its reader: the key setting from
// the main configuration, the file deciphered and split into records, then
// every record looked up by its name. The first byte's low bit says what the
// rest is: 0, the deciphered records, which are enciphered here under the
// configured key as the tool that writes the archive does (so the records
// the reader meets are the fuzzer's); 1, the file itself.

#include "FuzzSupport.h"
#include "KAesCipher.h"
#include "KConfig.h"
#include "MemoryFiles.h"
#include "ScriptArchive.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kConfig = "fuzz.ini";
const uint8_t kKey[kScriptArchiveKeySize] = { 0x3a, 0x7c, 0x19, 0xe0, 0x5b, 0x42, 0xd8, 0xf6, 0x1c, 0x93, 0xa0,
                                              0xe7, 0x74, 0x2b, 0xd5, 0x18, 0x6f, 0xe2, 0x0c, 0x9b, 0x8d, 0x31,
                                              0x54, 0xa7, 0xe9, 0x6b, 0x0f, 0x2c, 0x48, 0xd1, 0xa3, 0x75 };

void PutConfig()
{
    std::string text = "[Interface]\r\nScriptArchiveKey=";
    for (uint8_t byte : kKey) {
        static const char kHex[] = "0123456789abcdef";
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
    }
    text += "\r\n";
    FuzzFiles().Put(kConfig, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    PrepareFuzzing();
    PutConfig();
    LoadMainConfig(kConfig);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::vector<uint8_t> file(data + 1, data + size);
    if ((data[0] & 1) == 0) {
        file.resize((file.size() + 15) / 16 * 16);
        KAesCipher cipher;
        cipher.SetKey(kKey, kScriptArchiveKeySize);
        if (!file.empty())
            cipher.Encrypt(file.data(), int32_t(file.size()), 1, 1);
    }
    PutConfig();
    FuzzFiles().Put(kScriptArchiveFile, file.data(), file.size());
    ScriptArchive.Empty();
    LoadScriptArchive();
    for (const ScriptArchiveEntry& entry : ScriptArchive) {
        const ScriptArchiveEntry* found = FindArchivedScript(entry.name.Text());
        if (!found || found->bytes.Count() != found->length + 1 || found->bytes.Last() != 0)
            std::abort();
    }
    (void)FindArchivedScript("Interface\\Login.xml");
    ScriptArchive.Empty();
    ForgetFuzzState();
    return 0;
}
