#include "KD3DProgramTables.h"

#include "KD3DErrors.h"
#include "KFatal.h"
#include "KFileArchive.h"

#include <cstring>
#include <iterator>
#include <memory>

using namespace plat::gfx;

namespace {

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

/// Program vertex declarations

namespace {

enum : uint8_t { T_FLOAT2 = 1, T_FLOAT3 = 2, T_FLOAT4 = 3, T_COLOR = 4 };
enum : uint8_t { U_POSITION = 0, U_BLENDWEIGHT = 1, U_BLENDINDICES = 2, U_NORMAL = 3, U_TEXCOORD = 5,
                 U_TANGENT = 6, U_BINORMAL = 7, U_COLOR = 10 };

VertexElement Element(uint16_t stream, uint16_t offset, uint8_t type, uint8_t usage, uint8_t index = 0)
{
    return VertexElement { stream, offset, type, 0, usage, index };
}

struct ProgramDeclaration {
    int32_t index;
    std::vector<VertexElement> elements;
    const char* failure;
};

std::vector<ProgramDeclaration> ProgramDeclarations()
{
    const char* mesh = "Failed to create program vertex decl!";
    const char* skin = "Failed to create program skin vertex decl!";
    const char* shadow = "Failed to create program shadow vertex decl!";
    std::vector<VertexElement> staticMesh = { Element(0, 0, T_FLOAT3, U_POSITION), Element(0, 12, T_FLOAT3, U_NORMAL),
                                              Element(0, 24, T_FLOAT2, U_TEXCOORD), Element(0, 32, T_FLOAT3, U_TANGENT),
                                              Element(0, 44, T_FLOAT3, U_BINORMAL) };
    std::vector<VertexElement> skinned = staticMesh;
    skinned.push_back(Element(0, 56, T_FLOAT4, U_BLENDWEIGHT));
    skinned.push_back(Element(0, 72, T_FLOAT4, U_BLENDINDICES));
    return {
        { 6, staticMesh, mesh },
        { 7,
          { Element(0, 0, T_FLOAT3, U_POSITION), Element(0, 12, T_FLOAT3, U_NORMAL), Element(0, 24, T_FLOAT2, U_TEXCOORD),
            Element(0, 32, T_FLOAT2, U_TEXCOORD, 1), Element(0, 40, T_FLOAT3, U_TANGENT),
            Element(0, 52, T_FLOAT3, U_BINORMAL) },
          mesh },
        { 8, skinned, skin },
        { 9, { Element(0, 0, T_FLOAT3, U_POSITION), Element(0, 12, T_FLOAT3, U_NORMAL) }, shadow },
        { 10, { Element(0, 0, T_FLOAT4, U_POSITION) }, shadow },
        { 11,
          { Element(0, 0, T_FLOAT3, U_POSITION), Element(0, 12, T_FLOAT3, U_NORMAL),
            Element(0, 24, T_FLOAT4, U_BLENDWEIGHT), Element(0, 40, T_FLOAT4, U_BLENDINDICES),
            Element(0, 56, T_FLOAT4, U_BLENDWEIGHT, 1), Element(0, 72, T_FLOAT4, U_BLENDWEIGHT, 2),
            Element(0, 88, T_FLOAT4, U_BLENDINDICES, 1), Element(0, 104, T_FLOAT4, U_BLENDINDICES, 2) },
          skin },
        // Stream 0 is drawn with the 56-byte mesh vertex as its stride; its
        // binormal is not declared.
        { 12,
          { Element(0, 0, T_FLOAT3, U_POSITION), Element(0, 12, T_FLOAT3, U_NORMAL), Element(0, 24, T_FLOAT2, U_TEXCOORD),
            Element(0, 32, T_FLOAT3, U_TANGENT), Element(1, 0, T_COLOR, U_COLOR),
            Element(1, 4, T_FLOAT4, U_TEXCOORD, 1), Element(1, 20, T_FLOAT4, U_TEXCOORD, 2),
            Element(1, 36, T_FLOAT4, U_TEXCOORD, 3) },
          skin },
    };
}

} // namespace

void CreateProgramDeclarations(Device* device, KArray<VertexLayout*>& declarations)
{
    if (declarations.Count() < 15)
        declarations.Resize(15);
    for (const ProgramDeclaration& declaration : ProgramDeclarations()) {
        SafeRelease(declarations[declaration.index]);
        if (device->CreateVertexLayout(declaration.elements, &declarations[declaration.index]) != kOk)
            FatalError(declaration.failure);
    }
}

/// Precompiled files

KArray<uint32_t>* ReadShaderCode(const char* path)
{
    KFileReader* reader = OpenFileReader(path, false, false);
    if (!reader)
        return nullptr;
    auto* words = new KArray<uint32_t>();
    int32_t size = reader->TotalSize();
    uint32_t count = 0;
    if (size >= 4)
        reader->Serialize(&count, 4);
    // The count must describe the file exactly before anything is read on
    // its word; a file that lies yields no program.
    if (size >= 4 && (size - 4) % 4 == 0 && uint64_t(count) * 4 == uint64_t(size - 4) && count != 0) {
        words->Resize(int32_t(count));
        reader->Serialize(words->begin(), int32_t(count) * 4);
    }
    delete reader;
    return words;
}

bool WriteShaderCode(const char* path, const void* bytes, uint32_t size)
{
    KFileWriter* writer = OpenFileWriter(path, FWF_ClearReadOnly, true, false);
    if (!writer)
        return false;
    uint32_t count = size / 4;
    writer->Serialize(&count, 4);
    const auto* words = static_cast<const uint8_t*>(bytes);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t word;
        std::memcpy(&word, words + size_t(i) * 4, 4);
        writer->Serialize(&word, 4);
    }
    delete writer;
    return true;
}

bool ShaderCodeFitsStage(const KArray<uint32_t>& words, ProgramStage stage)
{
    if (words.IsEmpty())
        return false;
    uint32_t expected = stage == ProgramStage::Vertex ? 0xFFFE0000 : 0xFFFF0000;
    return (words[0] & 0xFFFF0000) == expected;
}

/// Life

void KD3DProgramTables::Init(System* system, Device* device, const KString& folder)
{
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

void KD3DProgramTables::Release()
{
    for (auto& program : vertexPrograms)
        SafeRelease(program);
    for (auto& program : pixelPrograms)
        SafeRelease(program);
    for (auto& code : vertexCode) {
        delete code;
        code = nullptr;
    }
    for (auto& code : pixelCode) {
        delete code;
        code = nullptr;
    }
}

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
    const Caps& caps = m_device->DeviceCaps();
    return (caps.vertexShaderVersion & 0xFF00) >= 0x300 && (caps.pixelShaderVersion & 0xFF00) >= 0x300;
}

/// Precompiling

void KD3DProgramTables::PrecompileVertexShaders()
{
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

void KD3DProgramTables::Precompile(ProgramStage stage, const KString& name, const KString& profile)
{
    bool vertex = stage == ProgramStage::Vertex;
    KString compiledPath = m_folder + name.Text() + Extension(stage, true);
    if (KArray<uint32_t>* existing = ReadShaderCode(compiledPath.Text())) {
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
    Program* check = nullptr;
    Result result = m_device->CreateProgram(stage, words, &check);
    if (result != kOk) {
        if (vertex)
            RaiseErrorf("Failed to create vertex shader \"%s.vsh\"\n%s", name.Text(), D3DErrorName(result));
        RaiseErrorf("Failed to create pixel shader \"%s\"!", name.Text());
    }
    SafeRelease(check);
    WriteShaderCode(compiledPath.Text(), words.data(), uint32_t(words.size() * 4));
}

/// Loading

void KD3DProgramTables::LoadEntry(ProgramStage stage, const KD3DProgramName& entry)
{
    bool vertex = stage == ProgramStage::Vertex;
    KArray<Program*>& programs = vertex ? vertexPrograms : pixelPrograms;
    KArray<KArray<uint32_t>*>& code = vertex ? vertexCode : pixelCode;
    KArray<uint32_t>* words = ReadShaderCode((m_folder + entry.name + Extension(stage, true)).Text());
    delete code[entry.index];
    code[entry.index] = words;
    SafeRelease(programs[entry.index]);
    if (!words)
        return;
    // Only words that begin as a program of this stage reach creation.
    Result result = kErrInvalidCall;
    if (ShaderCodeFitsStage(*words, stage))
        result = m_device->CreateProgram(stage, std::vector<uint32_t>(words->begin(), words->end()),
                                         &programs[entry.index]);
    if (result != kOk)
        RaiseErrorf(vertex ? "Failed to create vertex shader \"%s\"!" : "Failed to create pixel shader \"%s\"!",
                    entry.name);
}

bool KD3DProgramTables::LoadVertexShaders()
{
    PrecompileVertexShaders();
    bool sm3 = IsSM3();
    for (const KD3DProgramName& entry : VertexList) {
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
        if (sm3 && entry.index == 28 && !entry.sm3Only)
            continue;
        LoadEntry(ProgramStage::Pixel, entry);
    }
    return LoadTerrain14PixelShader();
}

bool KD3DProgramTables::LoadTerrain14PixelShader()
{
    static constexpr KD3DProgramName kEntry { kTerrain14, "terrain1_4", "ps_1_4", false };
    KString compiledPath = m_folder + kEntry.name + ".cp";
    SafeRelease(pixelPrograms[kTerrain14]);
    delete pixelCode[kTerrain14];
    pixelCode[kTerrain14] = nullptr;
    std::unique_ptr<KArray<uint32_t>> present(ReadShaderCode(compiledPath.Text()));
    if (present) {
        // Present: loaded like every other entry (and checked the same way).
        LoadEntry(ProgramStage::Pixel, kEntry);
        return true;
    }
    std::vector<uint32_t> words;
    std::string errors;
    if (m_system->Shaders().Assemble((m_folder + kEntry.name + ".psh").Text(), words, errors) != kOk)
        RaiseErrorf("Failed to compile pixel shader \"%s.psh\"\n%s", kEntry.name, errors.c_str());
    if (m_device->CreateProgram(ProgramStage::Pixel, words, &pixelPrograms[kTerrain14]) != kOk)
        RaiseErrorf("Failed to create pixel shader \"%s\"!", kEntry.name);
    // The assembled words are not kept: code entry 30 stays null.
    WriteShaderCode(compiledPath.Text(), words.data(), uint32_t(words.size() * 4));
    return true;
}
