/*
 * Turns two lists of named shaders into device programs, stored with their code words in arrays
 * addressed by entry index. Loading has two passes: the first compiles sources that have no
 * compiled file yet and writes the result to disk, the second reads the compiled files and creates
 * the programs. Init has to run before Load, because the passes use its device, system and folder.
 * Load chooses between the full lists and a single terrain shader by the shader versions it is
 * given.
 */
#include "KD3DProgramTables.h"

#include "KD3DErrors.h"
#include "KD3DRenderInterface.h"
#include "KFatal.h"
#include "KFileArchive.h"

#include <cstring>
#include <iterator>
#include <memory>

using namespace plat::gfx;

namespace {

// A profile matters only when a source is compiled; LoadEntry reads the finished file and does not
// look at it.
constexpr const char* kVS2 = "vs_2_0";
constexpr const char* kVS3 = "vs_3_0";
constexpr const char* kPS2 = "ps_2_0";
constexpr const char* kPS3 = "ps_3_0";
constexpr const char* kPS1 = "ps_1_0";

const char* Extension(ProgramStage stage, bool compiled)
{
    if (stage == ProgramStage::Vertex)
        return compiled ? ".cv" : ".vsh";
    return compiled ? ".cp" : ".psh";
}

} // namespace

// Entry 22 and pixel entry 28 appear twice: with SM3 both files are
// precompiled, and the load keeps the one that fits the device.
const KD3DProgramName KD3DProgramTables::VertexList[] = {
    { 0, "phong1L", kVS2, false },
    { 3, "phongAmb", kVS2, false },
    { 4, "perPixelLightingSkinAmb", kVS2, false },
    { 5, "perPixelLightingSkin1L", kVS2, false },
    { 7, "shadowVolume", kVS2, false },
    { 8, "softShadowVolume", kVS2, false },
    { 9, "shadowVolumeSkin", kVS2, false },
    { 10, "water", kVS2, false },
    { 11, "watersimple", kVS2, false },
    { 12, "water3", kVS3, true },
    { 13, "water3simple", kVS3, true },
    { 1, "phong1L_3", kVS3, true },
    { 2, "phong1L_3_0_2uv", kVS3, true },
    { 6, "perPixelLightingSkin1L_3", kVS3, true },
    { 14, "skyCloud", kVS2, false },
    { 15, "Instance", kVS2, false },
    { 16, "fur", kVS2, false },
    { 17, "furSkin", kVS2, false },
    { 18, "anis", kVS2, false },
    { 19, "anisSkin", kVS2, false },
    { 20, "sky", kVS2, false },
    { 21, "terrainAmb", kVS2, false },
    { 22, "terrain1L3", kVS3, true },
    { 22, "terrain1L", kVS2, false },
    { 23, "terrainFixed", kVS2, false },
    { 24, "partVolumeLight", kVS2, false },
    { 25, "terrainProj", kVS2, false },
    { 26, "skinProj", kVS2, false },
    { 28, "staticProj", kVS2, false },
    { 29, "staticProj_2UV", kVS2, false },
    { 27, "SkinProj3", kVS3, true },
    { 30, "undulateParticle", kVS2, false },
};
const int32_t KD3DProgramTables::VertexListCount = int32_t(std::size(VertexList));

// The number is the slot in pixelPrograms, not the place in this list. Slots 25, 26 and 30 do not
// appear here; 30 is filled by LoadTerrain14PixelShader.
const KD3DProgramName KD3DProgramTables::PixelList[] = {
    { 0, "phong1L", kPS2, false },
    { 3, "phongAmb", kPS2, false },
    { 4, "water", kPS2, false },
    { 5, "watersimple", kPS2, false },
    { 6, "water3", kPS3, true },
    { 7, "water3simple", kPS3, true },
    { 1, "phong1L_3_0", kPS3, true },
    { 2, "phong1L_3_0_2uv", kPS3, true },
    { 8, "HDRLumDownScale2X2", kPS2, false },
    { 9, "HDRLumDownScale3X3", kPS2, false },
    { 10, "HDRLumDownScale4X4", kPS2, false },
    { 11, "HDRLumInitial", kPS2, false },
    { 12, "HDRLumIter", kPS2, false },
    { 13, "HDRLumFinal", kPS2, false },
    { 14, "HDRAdaptedLum", kPS2, false },
    { 15, "HDRGaussBlur5x5", kPS2, false },
    { 16, "HDRFinalPass", kPS2, false },
    { 17, "HDRBrightPass", kPS2, false },
    { 18, "HDRBloom", kPS2, false },
    { 19, "SkyCloud", kPS2, false },
    { 20, "Instance", kPS2, false },
    { 21, "fur", kPS2, false },
    { 22, "sub", kPS2, false },
    { 23, "anis", kPS2, false },
    { 24, "Sky", kPS2, false },
    { 27, "terrainAmb", kPS2, false },
    { 28, "terrain1L3", kPS3, true },
    { 28, "terrain1L", kPS2, false },
    { 29, "terrainFixed", kPS2, false },
    { 31, "geomEffect", kPS1, false },
    { 32, "partVolumeLight", kPS1, false },
    { 35, "sanProj", kPS3, true },
    { 33, "terrainProj", kPS2, false },
    { 34, "terrainProj_2uv", kPS2, false },
    { 36, "bnw", kPS2, false },
    { 37, "cprt", kPS2, false },
    { 38, "undulateParticle", kPS2, false },
};
const int32_t KD3DProgramTables::PixelListCount = int32_t(std::size(PixelList));

/// Precompiled files

bool ShaderCodeFitsStage(const KArray<uint32_t>& words, ProgramStage stage)
{
    // Without this test an empty file would make the read of words[0] below go out of range.
    if (words.IsEmpty())
        return false;
    // Direct3D bytecode opens with a version word whose upper half tells the stage. 0xFFFE0300 is
    // vertex model 3.0 and passes for Vertex; 0xFFFF0200 is pixel model 2.0 and passes only for
    // Pixel.
    uint32_t expected = stage == ProgramStage::Vertex ? 0xFFFE0000 : 0xFFFF0000;
    return (words[0] & 0xFFFF0000) == expected;
}

/// Life

void KD3DProgramTables::Init(System* system, Device* device, const KString& folder)
{
    // The old programs and words are freed while the arrays still point to them; emptying the
    // arrays first would lose the pointers.
    Release();
    m_system = system;
    m_device = device;
    m_folder = folder;
    vertexPrograms.Empty();
    vertexPrograms.Resize(kVertexEntries);
    vertexCode.Empty();
    vertexCode.Resize(kVertexEntries);
    pixelPrograms.Empty();
    pixelPrograms.Resize(kPixelEntries);
    pixelCode.Empty();
    pixelCode.Resize(kPixelEntries);
}

// Frees the contents but leaves the arrays at their size, so the slots can be filled again without
// a resize.
void KD3DProgramTables::Release()
{
    for (auto& program : vertexPrograms)
        SafeRelease(program);
    for (auto& program : pixelPrograms)
        SafeRelease(program);
    for (auto& code : vertexCode) {
        // The null set after each delete keeps a second Release, or the delete in LoadEntry, from
        // freeing the same words twice.
        delete code;
        code = nullptr;
    }
    for (auto& code : pixelCode) {
        delete code;
        code = nullptr;
    }
}

// Both versions must reach 2.0 for the full lists. A device with pixel version 1.4 gets just the
// terrain shader, and one with 1.1 loads nothing.
void KD3DProgramTables::Load(float vertexVersion, float pixelVersion)
{
    if (vertexVersion >= 2.0f && pixelVersion >= 2.0f) {
        LoadVertexShaders();
        LoadPixelShaders();
    } else if (pixelVersion >= 1.4f) {
        LoadTerrain14PixelShader();
    }
}

bool KD3DProgramTables::IsSM3() const
{
    // Masking with 0xFF00 keeps the major version: 0xFFFE0300 gives 0x300. A device with vertex
    // model 3 but pixel model 2 gives 0x200 for the second test and does not count as SM3.
    const Caps& caps = m_device->DeviceCaps();
    return (caps.vertexShaderVersion & 0xFF00) >= 0x300 && (caps.pixelShaderVersion & 0xFF00) >= 0x300;
}

/// Precompiling

void KD3DProgramTables::PrecompileVertexShaders()
{
    // Model 3 entries are left out on lesser devices, because Precompile also creates each new
    // program on the device and would raise an error there.
    bool sm3 = IsSM3();
    for (const KD3DProgramName& entry : VertexList)
        if (sm3 || !entry.sm3Only)
            PrecompileVertexShader(entry.name, entry.profile);
}

void KD3DProgramTables::PrecompilePixelShaders()
{
    bool sm3 = IsSM3();
    for (const KD3DProgramName& entry : PixelList)
        if (sm3 || !entry.sm3Only)
            PrecompilePixelShader(entry.name, entry.profile);
}

void KD3DProgramTables::PrecompileVertexShader(const KString& name, const KString& profile)
{
    Precompile(ProgramStage::Vertex, name, profile);
}

void KD3DProgramTables::PrecompilePixelShader(const KString& name, const KString& profile)
{
    Precompile(ProgramStage::Pixel, name, profile);
}

// Makes the compiled file for one entry if there is none. An existing file is accepted without a
// look at the source, so an edited .vsh or .psh takes effect only after its .cv or .cp is removed.
void KD3DProgramTables::Precompile(ProgramStage stage, const KString& name, const KString& profile)
{
    bool vertex = stage == ProgramStage::Vertex;
    KString compiledPath = m_folder + name.Text() + Extension(stage, true);
    if (KArray<uint32_t>* existing = KD3DRenderInterface::ReadShaderCode(compiledPath.Text())) {
        // The words were read just to see whether the file is there; the caller owns them and has
        // to delete them.
        delete existing;
        return;
    }
    KString sourcePath = m_folder + name.Text() + Extension(stage, false);
    std::vector<uint32_t> words;
    std::string errors;
    if (m_system->Shaders().Compile(sourcePath.Text(), profile.Text(), words, errors) != kOk)
        RaiseErrorf(vertex ? "Failed to compile vertex shader \"%s.vsh\"\n%s"
                           : "Failed to compile pixel shader \"%s.psh\"\n%s",
                    name.Text(), errors.c_str());
    // A trial creation: words the device refuses raise an error here and never reach the disk. The
    // program itself is dropped again, as LoadEntry makes the one that is kept.
    Program* check = nullptr;
    Result result = m_device->CreateProgram(stage, words, &check);
    // The messages name the file, folder included, that the program came from.
    if (result != kOk) {
        // The lines after this branch count on RaiseErrorf not returning; otherwise a vertex
        // failure would go on to the pixel message.
        if (vertex)
            RaiseErrorf("Failed to create vertex shader \"%s\"\n%s", sourcePath.Text(), D3DErrorName(result));
        RaiseErrorf("Failed to create pixel shader \"%s\"!", sourcePath.Text());
    }
    SafeRelease(check);
    // The size is given in bytes, four for each word: 100 words are written as 400.
    KD3DRenderInterface::WriteShaderCode(compiledPath.Text(), words.data(), int32_t(words.size() * 4));
}

/// Loading

void KD3DProgramTables::LoadEntry(ProgramStage stage, const KD3DProgramName& entry)
{
    bool vertex = stage == ProgramStage::Vertex;
    KArray<Program*>& programs = vertex ? vertexPrograms : pixelPrograms;
    KArray<KArray<uint32_t>*>& code = vertex ? vertexCode : pixelCode;
    KString path = m_folder + entry.name + Extension(stage, true);
    KArray<uint32_t>* words = KD3DRenderInterface::ReadShaderCode(path.Text());
    // The slot is cleared of its former words and program before the new ones go in, so an entry
    // can be loaded again without a leak.
    delete code[entry.index];
    code[entry.index] = words;
    SafeRelease(programs[entry.index]);
    // A compiled file that cannot be read is no error here: the slot simply stays null.
    if (!words)
        return;
    // Only words that begin as a program of this stage reach creation.
    Result result = kErrInvalidCall;
    // Words that fail the check leave result at kErrInvalidCall and so end in the same error as a
    // failed creation.
    if (ShaderCodeFitsStage(*words, stage))
        result = m_device->CreateProgram(stage, std::vector<uint32_t>(words->begin(), words->end()),
                                         &programs[entry.index]);
    if (result != kOk)
        RaiseErrorf(vertex ? "Failed to create vertex shader \"%s\"!" : "Failed to create pixel shader \"%s\"!",
                    path.Text());
}

bool KD3DProgramTables::LoadVertexShaders()
{
    // Has to come first, since LoadEntry reads only compiled files and this pass writes those that
    // are absent.
    PrecompileVertexShaders();
    bool sm3 = IsSM3();
    for (const KD3DProgramName& entry : VertexList) {
        // The slot of a skipped entry is not filled, for example 12 (water3) on a model 2 device.
        if (entry.sm3Only && !sm3)
            continue;
        // Entry 22 keeps the model 3 file when the device has it.
        if (sm3 && entry.index == 22 && !entry.sm3Only)
            continue;
        LoadEntry(ProgramStage::Vertex, entry);
    }
    return true;
}

bool KD3DProgramTables::LoadPixelShaders()
{
    PrecompilePixelShaders();
    bool sm3 = IsSM3();
    for (const KD3DProgramName& entry : PixelList) {
        if (entry.sm3Only && !sm3)
            continue;
        // terrain1L follows terrain1L3 in the list, so without this skip it would replace the
        // model 3 program in slot 28.
        if (sm3 && entry.index == 28 && !entry.sm3Only)
            continue;
        LoadEntry(ProgramStage::Pixel, entry);
    }
    return LoadTerrain14PixelShader();
}

// Loads the one pixel shader that is not in PixelList. It is assembled rather than compiled, and
// the result is written to disk so that a later run takes the shorter path through LoadEntry.
bool KD3DProgramTables::LoadTerrain14PixelShader()
{
    static constexpr KD3DProgramName kEntry { kTerrain14, "terrain1_4", "ps_1_4", false };
    KString compiledPath = m_folder + kEntry.name + ".cp";
    // Cleared up front for both paths, because the assembling path below creates its program
    // straight into this slot.
    SafeRelease(pixelPrograms[kTerrain14]);
    delete pixelCode[kTerrain14];
    pixelCode[kTerrain14] = nullptr;
    // This read only tells whether the file exists. LoadEntry reads it once more and keeps its own
    // words, while these are freed on return.
    std::unique_ptr<KArray<uint32_t>> present(KD3DRenderInterface::ReadShaderCode(compiledPath.Text()));
    if (present) {
        // Present: loaded like every other entry (and checked the same way).
        LoadEntry(ProgramStage::Pixel, kEntry);
        return true;
    }
    std::vector<uint32_t> words;
    std::string errors;
    KString sourcePath = m_folder + kEntry.name + ".psh";
    if (m_system->Shaders().Assemble(sourcePath.Text(), words, errors) != kOk)
        RaiseErrorf("Failed to compile pixel shader \"%s.psh\"\n%s", kEntry.name, errors.c_str());
    if (m_device->CreateProgram(ProgramStage::Pixel, words, &pixelPrograms[kTerrain14]) != kOk)
        RaiseErrorf("Failed to create pixel shader \"%s\"!", sourcePath.Text());
    // The assembled words are not kept: code entry 30 stays null.
    KD3DRenderInterface::WriteShaderCode(compiledPath.Text(), words.data(), int32_t(words.size() * 4));
    return true;
}
