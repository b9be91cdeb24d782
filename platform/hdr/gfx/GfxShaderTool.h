#pragma once
// The shader tool: a shader file in, its token words or the compiler's
// error text out. Words are packed the same way for every backing: a
// profile token (0xFFFE0200 for "vs_2_0", 0xFFFF0104 for "ps_1_4"), the
// marker kShaderMarker, the source's length in bytes, then the source
// zero-padded to whole words. The null device packs without compiling; a
// hardware backing may check the source, and append its own binary.

#include "gfx/GfxJournal.h"
#include "gfx/GfxObjects.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat::gfx {

constexpr uint32_t kShaderMarker = 0x4C534C47;

// The token of a profile "vs_M_m" or "ps_M_m"; false for any other text.
bool ProfileToken(const char* profile, uint32_t& token);

// Compiles a source for a stage as the backing will run it; false with the
// compiler's text in `errors`.
using SourceCheck = std::function<bool(ProgramStage stage, const std::string& source, std::string& errors)>;

class ShaderTool {
public:
    ShaderTool(std::shared_ptr<Journal> journal, std::shared_ptr<Faults> faults)
        : m_journal(std::move(journal)), m_faults(std::move(faults))
    {
    }

    // Compiles the file (an engine path) for the profile. On failure the
    // words are empty and `errors` holds the compiler's text.
    [[nodiscard]] Result Compile(const char* path, const char* profile, std::vector<uint32_t>& words,
                                 std::string& errors);
    // Assembles a file written for pixel programs of version 1.4.
    [[nodiscard]] Result Assemble(const char* path, std::vector<uint32_t>& words, std::string& errors)
    {
        return Compile(path, "ps_1_4", words, errors);
    }
    // Packs source text as Compile does, without a file.
    [[nodiscard]] Result Pack(const std::string& source, const char* profile, std::vector<uint32_t>& words,
                              std::string& errors);
    // A hardware backing checks every source it packs; none packs unchecked.
    void SetSourceCheck(SourceCheck check) { m_check = std::move(check); }

private:
    std::shared_ptr<Journal> m_journal;
    std::shared_ptr<Faults> m_faults;
    SourceCheck m_check;
};

} // namespace plat::gfx
