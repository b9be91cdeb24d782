// Shader files: the first byte chooses the profile, the rest is the file.
// The shader tool packs the file into program words, and the source the
// hardware layer takes back out of them must be the file, byte for byte.
// The input's bytes are also taken as program words, as damaged words
// would reach the hardware layer.

#include "FuzzSupport.h"
#include "MemoryFiles.h"
#include "gfx/GfxShaderTool.h"

// The hardware layer's own header: its word reader has no other.
#include "gfx/GfxGl.h"

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace plat::gfx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool prepared = (PrepareFuzzing(), true);
    (void)prepared;
    static auto journal = std::make_shared<Journal>();
    static ShaderTool tool(journal, std::make_shared<Faults>());
    if (size == 0)
        return 0;
    static const char* const profiles[] = { "vs_2_0", "ps_2_0", "vs_3_0", "ps_3_0", "ps_1_4" };
    const char* profile = profiles[data[0] % 5];
    const ProgramStage stage = profile[0] == 'v' ? ProgramStage::Vertex : ProgramStage::Pixel;
    constexpr const char* kPath = "Shader\\fuzzed.hlsl";
    FuzzFiles().Put(kPath, data + 1, size - 1);
    std::vector<uint32_t> words;
    std::string errors;
    std::string source;
    if (tool.Compile(kPath, profile, words, errors) != kOk || !gl::SourceOfWords(stage, words, source)
        || source.size() != size - 1 || std::memcmp(source.data(), data + 1, size - 1) != 0)
        abort();

    std::vector<uint32_t> raw((size + 3) / 4, 0);
    std::memcpy(raw.data(), data, size);
    (void)gl::SourceOfWords(ProgramStage::Vertex, raw, source);
    (void)gl::SourceOfWords(ProgramStage::Pixel, raw, source);
    journal->Clear();
    FuzzFiles().Clear();
    return 0;
}
