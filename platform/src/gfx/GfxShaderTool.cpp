/*
 * Packs shader source text into 32-bit words: a version token, a marker, the length in bytes and
 * then the text itself, unchanged. Compile reads a file and hands its text to Pack, which parses
 * the profile, then lets an injected fault end the call, then runs the check if one is set. Both
 * empty the output words first, so a failed call leaves no words behind. Compile writes its
 * outcome to the journal, while Pack writes nothing there.
 */
#include "gfx/GfxShaderTool.h"

#include "PlatFiles.h"

#include <cstring>

namespace plat::gfx {

bool ProfileToken(const char* profile, uint32_t& token)
{
    // The length is tested before the characters are, so the indexes stay inside the string.
    // Versions have one digit on each side.
    if (!profile || std::strlen(profile) != 6 || profile[1] != 's' || profile[2] != '_' || profile[4] != '_'
        || profile[3] < '0' || profile[3] > '9' || profile[5] < '0' || profile[5] > '9')
        return false;
    uint32_t stage;
    if (profile[0] == 'v')
        stage = 0xFFFE0000;
    else if (profile[0] == 'p')
        stage = 0xFFFF0000;
    else
        return false;
    // "vs_3_0" gives 0xFFFE0300 and "ps_1_4" gives 0xFFFF0104.
    token = stage | uint32_t(profile[3] - '0') << 8 | uint32_t(profile[5] - '0');
    return true;
}

Result ShaderTool::Pack(const std::string& source, const char* profile, std::vector<uint32_t>& words,
                        std::string& errors)
{
    words.clear();
    errors.clear();
    uint32_t token = 0;
    if (!ProfileToken(profile, token)) {
        errors = std::string("error: unknown profile ") + (profile ? profile : "(null)");
        return kErrInvalidCall;
    }
    // The fault is taken after the profile test, so a bad profile does not use up an injected
    // failure.
    if (Result fault = m_faults->Take(FaultOp::CompileShader); fault != kOk) {
        errors = m_faults->compileErrorText;
        return fault;
    }
    ProgramStage stage = (token & 0xFFFF0000) == 0xFFFE0000 ? ProgramStage::Vertex : ProgramStage::Pixel;
    if (m_check && !m_check(stage, source, errors))
        return kErrInvalidCall;
    words = { token, kShaderMarker, uint32_t(source.size()) };
    size_t first = words.size();
    // Rounds up to whole words: 5 bytes need (5 + 3) / 4 = 2 words, and the three spare bytes stay
    // zero. The byte count stored above tells text from padding.
    words.resize(first + (source.size() + 3) / 4, 0);
    // With empty text there is no element at first, so indexing it would be out of range.
    if (!source.empty())
        std::memcpy(&words[first], source.data(), source.size());
    return kOk;
}

Result ShaderTool::Compile(const char* path, const char* profile, std::vector<uint32_t>& words,
                           std::string& errors)
{
    words.clear();
    std::string source;
    FileHandle file = Files().Open(path, FileOpen::Read);
    // A size of -1 stands for a failed open as well as a short read, so one test after the close
    // handles both.
    int64_t size = file ? Files().Size(file) : -1;
    if (size >= 0) {
        source.resize(size_t(size));
        if (Files().Read(file, source.data(), int32_t(size)) != int32_t(size))
            size = -1;
    }
    if (file)
        Files().Close(file);
    if (size < 0) {
        errors = std::string("error: cannot read ") + path;
        m_journal->Add(std::string("CompileShader(") + path + ") = cannot read");
        return kErrNotFound;
    }
    Result result = Pack(source, profile, words, errors);
    m_journal->Add(std::string("CompileShader(") + path + ", " + (profile ? profile : "") + ")"
                   + (result == kOk ? "" : " = failed"));
    return result;
}

} // namespace plat::gfx
