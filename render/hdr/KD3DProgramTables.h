#pragma once
// KD3DProgramTables: loads the vertex and pixel programs of the drawing
// interface's shader level into its tables, by fixed table index. The shader folder holds
// each program's source ("N.vsh", "N.psh"; the team's GLSL, see the render
// design) and its precompiled words ("N.cv", "N.cp": a 32-bit count, then
// the words). A precompiled file, once present, is never rebuilt: the
// source is compiled only when it is missing. The tables are loaded anew
// for every drawing interface (after each device create or reset); draws
// bind programs by index and never look them up by name.
//
// Every failure here is fatal (RaiseErrorf) except a precompiled file that
// is missing at load time: its entry stays null and the draws binding it
// draw without that program.
//
// Main thread only.

#include "KArray.h"
#include "KString.h"

#include "gfx/GfxSystem.h"

#include <cstdint>

// One name of a precompile list: the table entry it fills at load time,
// the file name, the profile, and whether it exists only with shader model 3.
struct KD3DProgramName {
    int32_t index;
    const char* name;
    const char* profile;
    bool sm3Only;
};

class KD3DProgramTables {
public:
    static constexpr int32_t kVertexEntries = 31;
    static constexpr int32_t kPixelEntries = 39;
    // Entry 30 of the pixel table: assembled, not compiled, and not listed.
    static constexpr int32_t kTerrain14 = 30;

    // The precompile lists, in their order.
    static const KD3DProgramName VertexList[];
    static const int32_t VertexListCount;
    static const KD3DProgramName PixelList[];
    static const int32_t PixelListCount;

    // Works on the drawing interface's four tables, which keep what is loaded.
    KD3DProgramTables(KArray<plat::gfx::Program*>& vertexPrograms, KArray<plat::gfx::Program*>& pixelPrograms,
                      KArray<KArray<uint32_t>*>& vertexCode, KArray<KArray<uint32_t>*>& pixelCode)
        : vertexPrograms(vertexPrograms), pixelPrograms(pixelPrograms), vertexCode(vertexCode), pixelCode(pixelCode)
    {
    }

    /// \name Life
    // Empties and sizes the four tables (all null) for a device; the system
    // compiles. `folder` ends with its separator ("Shader\").
    void Init(plat::gfx::System* system, plat::gfx::Device* device, const KString& folder);
    // What the shader level's constructor loads by the device's shader
    // versions (major + minor × 0.1): both 2.0 or more, every program;
    // otherwise pixel 1.4 or more, entry 30 alone; otherwise nothing.
    void Load(float vertexVersion, float pixelVersion);
    // Releases every program and code array; the tables stay sized.
    void Release();

    /// \name Loading (each returns true)
    bool LoadVertexShaders();
    bool LoadPixelShaders();
    bool LoadTerrain14PixelShader();

    /// \name Precompiling
    void PrecompileVertexShaders();
    void PrecompilePixelShaders();
    void PrecompileVertexShader(const KString& name, const KString& profile);
    void PrecompilePixelShader(const KString& name, const KString& profile);

    // Vertex and pixel shader majors both 3 or more.
    bool IsSM3() const;

    KArray<plat::gfx::Program*>& vertexPrograms;
    KArray<plat::gfx::Program*>& pixelPrograms;
    KArray<KArray<uint32_t>*>& vertexCode;
    KArray<KArray<uint32_t>*>& pixelCode;

private:
    void Precompile(plat::gfx::ProgramStage stage, const KString& name, const KString& profile);
    void LoadEntry(plat::gfx::ProgramStage stage, const KD3DProgramName& entry);

    plat::gfx::System* m_system { nullptr };
    plat::gfx::Device* m_device { nullptr };
    KString m_folder;
};

// Whether words may go to program creation for the stage: a header token of
// that stage first. Empty words are not.
bool ShaderCodeFitsStage(const KArray<uint32_t>& words, plat::gfx::ProgramStage stage);
