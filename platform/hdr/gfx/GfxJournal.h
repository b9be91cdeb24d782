#pragma once
// What tests see of a graphics system: the journal of every call made on it
// and the failures to inject. Both are shared by a system and every device
// and object it makes.

#include "gfx/GfxTypes.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace plat::gfx {

// The state a draw ran with: what the device held when the draw was made.
struct DrawState {
    std::array<uint32_t, kRenderStateCount> renderStates {};
    std::array<std::array<uint32_t, kTextureStageStateCount>, 8> stageStates {};
    std::array<const void*, 16> textures {};
    const void* vertexLayout { nullptr };
    uint32_t fvf { 0 };
    const void* vertexProgram { nullptr };
    const void* pixelProgram { nullptr };
    Viewport viewport;

    uint32_t RenderState(uint32_t state) const { return state < kRenderStateCount ? renderStates[state] : 0; }
};

struct DrawRecord {
    std::string call;      // as the journal line
    DrawState state;
};

// Whether journals made from now on keep what they are given: yes, unless
// a program that never reads one says otherwise (the tests read them).
void KeepJournals(bool keep);
bool KeepsJournals();

// Every call, one line each ("SetRenderState(19, 5)"), and per draw a copy
// of the state it ran with. Old entries are dropped beyond the limits so
// that a long run on the null device does not grow without end.
class Journal {
public:
    void Add(std::string line);
    void AddDraw(std::string call, const DrawState& state);
    void Clear();

    const std::deque<std::string>& Lines() const { return m_lines; }
    const std::deque<DrawRecord>& Draws() const { return m_draws; }
    // Lines that begin with the prefix.
    int32_t Count(const std::string& prefix) const;
    // The lines that begin with the prefix, in order.
    std::vector<std::string> Matching(const std::string& prefix) const;

    size_t maxLines { 200000 };
    size_t maxDraws { 4096 };
    // While false nothing is kept, and a device formats no line for it.
    bool keeping { KeepsJournals() };

private:
    std::deque<std::string> m_lines;
    std::deque<DrawRecord> m_draws;
};

// Operations whose failure can be injected.
enum class FaultOp {
    AdapterIdentifier,
    DeviceCaps,
    DisplayMode,
    CreateDevice,
    CreateResource,
    Lock,
    Unlock,
    Reset,
    EvictManaged,
    CompileShader,
    CreateProgram,
    Count,
};

// The next `count` calls of an operation fail with the given code.
class Faults {
public:
    void Inject(FaultOp op, int32_t count, Result code);
    // The code of a pending failure, which is used up; kOk when none.
    Result Take(FaultOp op);
    int32_t Pending(FaultOp op) const { return m_entries[size_t(op)].count; }
    void Clear();

    // The compiler's text of an injected compile failure.
    std::string compileErrorText { "error: injected compile failure" };

private:
    struct Entry {
        int32_t count { 0 };
        Result code { kOk };
    };
    std::array<Entry, size_t(FaultOp::Count)> m_entries {};
};

} // namespace plat::gfx
