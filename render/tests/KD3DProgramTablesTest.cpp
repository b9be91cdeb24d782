// The program tables on the null device: its shader tool packs sources
// without compiling, so the file rules run headless. Each source file holds
// its own name, which shows which file an entry was made from.

#include "KD3DProgramTables.h"

#include "DeathTestChild.h"
#include "gfx/GfxGlGraphics.h"
#include "gfx/GfxSystem.h"

#include "TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

using namespace plat::gfx;
using ::testing::HasSubstr;

namespace {

// The back buffer is tiny because these tests build programs and draw nothing.
PresentParams Windowed()
{
    PresentParams params;
    params.backBufferWidth = 16;
    params.backBufferHeight = 16;
    params.backBufferFormat = FMT_A8R8G8B8;
    params.windowed = true;
    params.swapEffect = SWAPEFFECT_DISCARD;
    return params;
}

// The source text a file holds: its own name.
std::string SourceOf(const std::string& file)
{
    return "// " + file + "\n";
}

// The text packed into an entry's words, or "" for none.
std::string TextOf(const KArray<uint32_t>* words)
{
    // The null device's words are a version token, a marker, the text length in bytes, then the
    // text itself. Fewer than three words cannot hold a length, so they count as no text.
    if (!words || words->Count() < 3)
        return "";
    return std::string(reinterpret_cast<const char*>(words->begin() + 3), (*words)[2]);
}

// The count is passed apart from the words so that a test can write a file whose header disagrees
// with its contents, such as a count of 900 before three words. The empty check avoids copying
// from a vector that may have no storage.
std::string FileBytes(uint32_t count, const std::vector<uint32_t>& words)
{
    std::string bytes(4 + 4 * words.size(), '\0');
    std::memcpy(bytes.data(), &count, 4);
    if (!words.empty())
        std::memcpy(bytes.data() + 4, words.data(), 4 * words.size());
    return bytes;
}

// The drawing interface's four tables with the loader working on them.
struct Tables {
    KArray<Program*> vertexPrograms;
    KArray<Program*> pixelPrograms;
    KArray<KArray<uint32_t>*> vertexCode;
    KArray<KArray<uint32_t>*> pixelCode;
    // Declared after the four arrays because it is built from them and fills them.
    KD3DProgramTables loader { vertexPrograms, pixelPrograms, vertexCode, pixelCode };
    // Programs must go back before the arrays that list them are destroyed, and before the device
    // is released, so a Tables object has to end its life or be released ahead of its device.
    ~Tables() { loader.Release(); }
};

class ProgramTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home = std::filesystem::current_path();
        // The loader is given the relative path "Shader\\", so the working directory decides which
        // files it reads and where it writes precompiled ones.
        std::filesystem::current_path(folder.Path());
        for (int32_t i = 0; i < KD3DProgramTables::VertexListCount; ++i)
            WriteSource(std::string(KD3DProgramTables::VertexList[i].name) + ".vsh");
        for (int32_t i = 0; i < KD3DProgramTables::PixelListCount; ++i)
            WriteSource(std::string(KD3DProgramTables::PixelList[i].name) + ".psh");
        WriteSource("terrain1_4.psh");
    }
    void TearDown() override
    {
        // Release runs from the programs to the device to the system, each before the object that
        // made it. The working directory moves back last, so that the temporary folder is no
        // longer in use when the fixture destroys it.
        tables.loader.Release();
        SafeRelease(device);
        SafeRelease(system);
        std::filesystem::current_path(home);
    }

    void WriteSource(const std::string& file) { folder.Write("Shader/" + file, SourceOf(file)); }
    bool Exists(const std::string& file) { return std::filesystem::exists(folder.Path("Shader/" + file)); }

    // A device of the given shader versions and tables loaded for it.
    void Load(uint32_t vertexVersion, uint32_t pixelVersion)
    {
        // A second call in one test drops the old device and programs but leaves the files on
        // disk, and so acts like the next start of the client with its precompiled files in place.
        tables.loader.Release();
        SafeRelease(device);
        SafeRelease(system);
        // The capabilities must be set before the system opens and the device is created from it.
        graphics.config.caps.vertexShaderVersion = vertexVersion;
        graphics.config.caps.pixelShaderVersion = pixelVersion;
        system = graphics.OpenSystem();
        ASSERT_EQ(system->CreateDevice(0, DEVTYPE_HAL, nullptr, CREATE_HARDWARE_VERTEXPROCESSING, Windowed(),
                                       &device),
                  kOk);
        tables.loader.Init(system, device, "Shader\\");
        // The major version is in the second byte and the minor in the lowest, which becomes
        // tenths: 0xFFFF0104 gives 1 + 4 × 0.1 = 1.4. The loader compares such floats, not the
        // packed words.
        auto version = [](uint32_t word) { return float((word >> 8) & 0xFF) + float(word & 0xFF) * 0.1f; };
        tables.loader.Load(version(vertexVersion), version(pixelVersion));
    }

    // Turns a table into the set of its non-null indices, so a failed comparison prints exactly
    // which entries differ.
    std::set<int32_t> Filled(const KArray<Program*>& programs)
    {
        std::set<int32_t> filled;
        for (int32_t i = 0; i < programs.Count(); ++i)
            if (programs[i])
                filled.insert(i);
        return filled;
    }

    std::set<int32_t> AllBut(int32_t count, std::set<int32_t> missing)
    {
        std::set<int32_t> all;
        for (int32_t i = 0; i < count; ++i)
            if (!missing.count(i))
                all.insert(i);
        return all;
    }

    TempFolder folder;
    std::filesystem::path home;
    NullGraphics graphics;
    System* system { nullptr };
    Device* device { nullptr };
    Tables tables;
};

TEST_F(ProgramTablesTest, ModelThreeNeedsBothMajorsAtThree)
{
    // Pixel shaders 3.0 do not help when the vertex side is at 2.0: the model-three entries stay
    // empty in both tables, because a pair needs both halves.
    Load(VertexShaderVersion(2, 0), PixelShaderVersion(3, 0));
    EXPECT_EQ(Filled(tables.vertexPrograms), AllBut(31, { 1, 2, 6, 12, 13, 27 }));
    // Entries 25 and 26 are empty at model three as well, so only 1, 2, 6, 7 and 35 are missing
    // because of the version.
    EXPECT_EQ(Filled(tables.pixelPrograms), AllBut(39, { 1, 2, 6, 7, 25, 26, 35 }));
    // Entries above the device's model are not compiled at all, so no precompiled file appears for
    // them either.
    EXPECT_FALSE(Exists("water3.cv"));
    EXPECT_FALSE(Exists("sanProj.cp"));
    EXPECT_EQ(TextOf(tables.vertexCode[22]), SourceOf("terrain1L.vsh"));
}

TEST_F(ProgramTablesTest, ModelThreeFillsEveryEntryAndTakesTheModelThreeTerrain)
{
    Load(VertexShaderVersion(3, 0), PixelShaderVersion(3, 0));
    EXPECT_EQ(Filled(tables.vertexPrograms), AllBut(31, {}));
    EXPECT_EQ(Filled(tables.pixelPrograms), AllBut(39, { 25, 26 }));
    // Entry 22 holds a different source from the one in the test above: at model three the terrain
    // entries are taken over by the "L3" files, under the same index.
    EXPECT_EQ(TextOf(tables.vertexCode[22]), SourceOf("terrain1L3.vsh"));
    EXPECT_EQ(TextOf(tables.pixelCode[28]), SourceOf("terrain1L3.psh"));
    // The lower model's files are still written.
    EXPECT_TRUE(Exists("terrain1L.cv"));
    EXPECT_TRUE(Exists("terrain1L.cp"));
    EXPECT_EQ(TextOf(tables.vertexCode[1]), SourceOf("phong1L_3.vsh"));
    EXPECT_EQ(TextOf(tables.pixelCode[35]), SourceOf("sanProj.psh"));
}

TEST_F(ProgramTablesTest, PixelShaders14AloneLoadOnlyTheAssembledTerrain)
{
    Load(VertexShaderVersion(1, 1), PixelShaderVersion(1, 4));
    EXPECT_EQ(Filled(tables.vertexPrograms), std::set<int32_t> {});
    // Only the one entry is filled, and the vertex table stays empty because vertex shaders 1.1
    // are below what the listed programs need.
    EXPECT_EQ(Filled(tables.pixelPrograms), std::set<int32_t> { 30 });
    // Assembled now: the words are written but not kept.
    EXPECT_EQ(tables.pixelCode[30], nullptr);
    EXPECT_TRUE(Exists("terrain1_4.cp"));
    EXPECT_FALSE(Exists("phong1L.cv"));
    // The upper half 0xFFFF marks a pixel program and the lower half 0x0104 is version 1.4.
    uint32_t token = tables.pixelPrograms[30]->Words()[0];
    EXPECT_EQ(token, 0xFFFF0104u);
    // The next interface reads the file.
    Load(VertexShaderVersion(1, 1), PixelShaderVersion(1, 4));
    // This time the .cp file written by the first load exists, and the words read from it are
    // kept, which is the difference from the first run.
    ASSERT_NE(tables.pixelCode[30], nullptr);
    EXPECT_EQ(TextOf(tables.pixelCode[30]), SourceOf("terrain1_4.psh"));
}

TEST_F(ProgramTablesTest, FixedFunctionDevicesLoadNothing)
{
    Load(VertexShaderVersion(0, 0), PixelShaderVersion(0, 0));
    EXPECT_TRUE(Filled(tables.vertexPrograms).empty());
    EXPECT_TRUE(Filled(tables.pixelPrograms).empty());
    // The tables keep their full size with null entries, so code may index them on such a device
    // but has to check the entry.
    EXPECT_EQ(tables.vertexPrograms.Count(), 31);
    EXPECT_EQ(tables.pixelPrograms.Count(), 39);
}

TEST_F(ProgramTablesTest, OnlyMissingPrecompiledFilesAreCompiled)
{
    Load(VertexShaderVersion(2, 0), PixelShaderVersion(2, 0));
    // The edit is there to be ignored: phong1L.cv still exists from the first load, and the loader
    // looks for a missing file, not for a newer source. After changing a shader, its precompiled
    // file must be deleted.
    folder.Write("Shader/phong1L.vsh", "// edited\n");
    std::filesystem::remove(folder.Path("Shader/water.cv"));
    // Clears the compilations of the first load, so the journal shows just those of the second.
    graphics.journal->Clear();
    Load(VertexShaderVersion(2, 0), PixelShaderVersion(2, 0));
    EXPECT_EQ(graphics.journal->Matching("CompileShader("),
              std::vector<std::string> { "CompileShader(Shader\\water.vsh, vs_2_0)" });
    // The text still names the original source and not "// edited", which proves that the words
    // came from the precompiled file.
    EXPECT_EQ(TextOf(tables.vertexCode[0]), SourceOf("phong1L.vsh"));
    EXPECT_EQ(TextOf(tables.vertexCode[10]), SourceOf("water.vsh"));
}

TEST_F(ProgramTablesTest, PrecompiledFileIsTheCountThenTheWords)
{
    Load(VertexShaderVersion(2, 0), PixelShaderVersion(2, 0));
    std::string bytes = folder.Read("Shader/phong1L.cv");
    // The smallest file here is 16 bytes: the count and three header words.
    ASSERT_GE(bytes.size(), 16u);
    uint32_t count, token, marker;
    std::memcpy(&count, bytes.data(), 4);
    std::memcpy(&token, bytes.data() + 4, 4);
    std::memcpy(&marker, bytes.data() + 8, 4);
    // The count is in words and leaves itself out, so a file with a count of 3 has 4 + 4 × 3 = 16
    // bytes.
    EXPECT_EQ(bytes.size(), 4 + 4 * size_t(count));
    EXPECT_EQ(token, 0xFFFE0200u);
    EXPECT_EQ(marker, kShaderMarker);
    // Read as a little-endian word these bytes are 0xFFFF0100, a pixel token. The explicit length
    // is needed because the literal begins with a zero byte, which would otherwise end the string
    // at once.
    EXPECT_EQ(folder.Read("Shader/geomEffect.cp").substr(4, 4), std::string("\x00\x01\xFF\xFF", 4));
}

TEST_F(ProgramTablesTest, PrecompiledFileShorterThanItsCountIsCompiledAgain)
{
    // The header promises 900 words, or 3,600 bytes, but 12 follow. A short file is treated like a
    // missing one and rebuilt from source, unlike a count of zero, which is fatal in the cases
    // below.
    folder.Write("Shader/phong1L.cv", FileBytes(900, { 0xFFFE0200, kShaderMarker, 0 }));
    Load(VertexShaderVersion(2, 0), PixelShaderVersion(2, 0));
    EXPECT_EQ(TextOf(tables.vertexCode[0]), SourceOf("phong1L.vsh"));
}

TEST(ShaderCodeTest, OnlyWordsOfTheStageFitCreation)
{
    // An empty array has no first word to inspect and is refused. Otherwise the upper half of that
    // word decides: 0xFFFE belongs to the vertex stage and 0xFFFF to the pixel stage.
    KArray<uint32_t> words;
    EXPECT_FALSE(ShaderCodeFitsStage(words, ProgramStage::Vertex));
    words.Push(0xFFFE0200);
    EXPECT_TRUE(ShaderCodeFitsStage(words, ProgramStage::Vertex));
    EXPECT_FALSE(ShaderCodeFitsStage(words, ProgramStage::Pixel));
}

// The team's shader files, as the client ships them, on the OpenGL backing:
// every one compiles and links with the layer's declarations.
TEST(ProgramTablesGlTest, EveryShippedProgramBuildsOnOpenGL)
{
    TempFolder folder;
    const auto home = std::filesystem::current_path();
    const auto root = std::filesystem::path(TEST_FIXTURES_DIR).parent_path().parent_path().parent_path();
    // Works on a copy, so precompiled files written by the loader stay out of the source tree.
    std::filesystem::copy(root / "sample" / "Shader", folder.Path("Shader"));
    std::filesystem::current_path(folder.Path());
    GlGraphics graphics;
    System* system = graphics.OpenSystem();
    ASSERT_NE(system, nullptr) << "no EGL display: " << graphics.lastError;
    Device* device = nullptr;
    ASSERT_EQ(system->CreateDevice(0, DEVTYPE_HAL, nullptr, 0, Windowed(), &device), kOk);
    {
        // The inner scope destroys both Tables objects, and with them their programs, before the
        // device is released below.
        Tables tables;
        tables.loader.Init(system, device, "Shader\\");
        tables.loader.Load(3.0f, 3.0f);
        int32_t vertex = 0, pixel = 0;
        for (Program* program : tables.vertexPrograms)
            vertex += program != nullptr;
        for (Program* program : tables.pixelPrograms)
            pixel += program != nullptr;
        EXPECT_EQ(vertex, 31);
        // That is 39 entries less the two, 25 and 26, that no model fills.
        EXPECT_EQ(pixel, 37);
        // Pixel shaders 1.4 alone: the terrain program from its file.
        Tables terrain;
        terrain.loader.Init(system, device, "Shader\\");
        // The versions come from the arguments, not from the device, so the same device can be
        // loaded as if it supported only 1.4 pixel shaders.
        terrain.loader.Load(1.1f, 1.4f);
        EXPECT_NE(terrain.pixelPrograms[KD3DProgramTables::kTerrain14], nullptr);
    }
    SafeRelease(device);
    SafeRelease(system);
    std::filesystem::current_path(home);
}

/// The fatal paths

struct FatalCase {
    const char* name;
    // Runs after the default sources are written and before the system opens, so a case can plant
    // a bad precompiled file, delete a source or arm a fault.
    std::function<void(TempFolder&, NullGraphics&)> arrange;
    const char* text;
};

void PrintTo(const FatalCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgramTablesFatalTest : public ::testing::TestWithParam<FatalCase> { };

TEST_P(ProgramTablesFatalTest, EndsWithItsText)
{
    const FatalCase& c = GetParam();
    TempFolder folder;
    // Exit codes tell the outcomes apart: 1 is the fatal path under test, 2 means the device could
    // not be made, and 0 means that loading finished without the expected failure.
    EXPECT_EXIT(
        {
            std::filesystem::current_path(folder.Path());
            for (int32_t i = 0; i < KD3DProgramTables::VertexListCount; ++i)
                folder.Write(std::string("Shader/") + KD3DProgramTables::VertexList[i].name + ".vsh", "//\n");
            for (int32_t i = 0; i < KD3DProgramTables::PixelListCount; ++i)
                folder.Write(std::string("Shader/") + KD3DProgramTables::PixelList[i].name + ".psh", "//\n");
            folder.Write("Shader/terrain1_4.psh", "//\n");
            NullGraphics graphics;
            c.arrange(folder, graphics);
            System* system = graphics.OpenSystem();
            Device* device = nullptr;
            if (system->CreateDevice(0, DEVTYPE_HAL, nullptr, 0, Windowed(), &device) != kOk)
                EndDeathTestChild(2);
            Tables tables;
            tables.loader.Init(system, device, "Shader\\");
            tables.loader.Load(3.0f, 3.0f);
            EndDeathTestChild(0);
        },
        ::testing::ExitedWithCode(1), HasSubstr(c.text));
}

// Faults armed for the first call hit phong1L.vsh, the first program loaded, so those texts name
// it. Bad words in a precompiled file are reported under its .cv or .cp name, while a failure
// right after compiling names the source. These names contain spaces, so the tests are numbered
// and PrintTo shows the name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramTablesFatalTest,
    ::testing::Values(
        FatalCase { "count zero",
                    [](TempFolder& f, NullGraphics&) { f.Write("Shader/phong1L.cv", FileBytes(0, {})); },
                    "Failed to create vertex shader \"Shader\\phong1L.cv\"!" },
        FatalCase { "pixel words in a vertex file",
                    [](TempFolder& f, NullGraphics&) {
                        // The count matches the words here, so the file reads without trouble and
                        // is rejected for its pixel token alone.
                        f.Write("Shader/water.cv", FileBytes(3, { 0xFFFF0200, kShaderMarker, 0 }));
                    },
                    "Failed to create vertex shader \"Shader\\water.cv\"!" },
        FatalCase { "pixel count zero",
                    [](TempFolder& f, NullGraphics&) { f.Write("Shader/bnw.cp", FileBytes(0, {})); },
                    "Failed to create pixel shader \"Shader\\bnw.cp\"!" },
        FatalCase { "compile error",
                    [](TempFolder&, NullGraphics& g) {
                        // The injected compiler message must come through unchanged on the line
                        // after the loader's own text.
                        g.faults->Inject(FaultOp::CompileShader, 1, kErrInvalidCall);
                        g.faults->compileErrorText = "phong1L.vsh(3): error X3004: undeclared identifier 'k'";
                    },
                    "Failed to compile vertex shader \"phong1L.vsh\"\nphong1L.vsh(3): error X3004: undeclared "
                    "identifier 'k'" },
        FatalCase { "missing source",
                    [](TempFolder& f, NullGraphics&) { std::filesystem::remove(f.Path("Shader/sub.psh")); },
                    "Failed to compile pixel shader \"sub.psh\"\n" },
        FatalCase { "check creation",
                    [](TempFolder&, NullGraphics& g) { g.faults->Inject(FaultOp::CreateProgram, 1, kErrOutOfVideoMemory); },
                    "Failed to create vertex shader \"Shader\\phong1L.vsh\"\nD3DERR_OUTOFVIDEOMEMORY" },
        FatalCase { "terrain assembly",
                    [](TempFolder& f, NullGraphics&) { std::filesystem::remove(f.Path("Shader/terrain1_4.psh")); },
                    "Failed to compile pixel shader \"terrain1_4.psh\"\n" }));

} // namespace
