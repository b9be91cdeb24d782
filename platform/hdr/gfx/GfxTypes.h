#pragma once
// Numbers and records of the graphics layer. The drawing code passes raw
// numbers through (a blend factor of 5, a render state of 27), so every
// state, value, format, usage, pool, flag and result keeps the number the
// original graphics API gave it; the names here are our own.

#include <array>
#include <cstdint>
#include <string>

namespace plat::gfx {

/// \name Results
// A call's outcome: kOk or one of the failure codes below.
using Result = uint32_t;

constexpr Result kOk = 0;
constexpr Result kOkNoAutoGen = 0x0876086F;
constexpr Result kErrOutOfVideoMemory = 0x8876017C;
constexpr Result kErrWasStillDrawing = 0x8876021C;
constexpr Result kErrWrongTextureFormat = 0x88760818;
constexpr Result kErrUnsupportedColorOperation = 0x88760819;
constexpr Result kErrUnsupportedColorArg = 0x8876081A;
constexpr Result kErrUnsupportedAlphaOperation = 0x8876081B;
constexpr Result kErrUnsupportedAlphaArg = 0x8876081C;
constexpr Result kErrTooManyOperations = 0x8876081D;
constexpr Result kErrConflictingTextureFilter = 0x8876081E;
constexpr Result kErrUnsupportedFactorValue = 0x8876081F;
constexpr Result kErrConflictingRenderState = 0x88760821;
constexpr Result kErrUnsupportedTextureFilter = 0x88760822;
constexpr Result kErrConflictingTexturePalette = 0x88760826;
constexpr Result kErrDriverInternalError = 0x88760827;
constexpr Result kErrNotFound = 0x88760866;
constexpr Result kErrMoreData = 0x88760867;
constexpr Result kErrDeviceLost = 0x88760868;
constexpr Result kErrDeviceNotReset = 0x88760869;
constexpr Result kErrNotAvailable = 0x8876086A;
constexpr Result kErrInvalidDevice = 0x8876086B;
constexpr Result kErrInvalidCall = 0x8876086C;
constexpr Result kErrDriverInvalidCall = 0x8876086D;

inline bool Failed(Result result) { return (result & 0x80000000u) != 0; }

/// \name Formats
enum Format : uint32_t {
    FMT_UNKNOWN = 0,
    FMT_A8R8G8B8 = 21,
    FMT_X8R8G8B8 = 22,
    FMT_R5G6B5 = 23,
    FMT_A4R4G4B4 = 26,
    FMT_A8 = 28,
    FMT_L8 = 50,
    FMT_D24S8 = 75,
    FMT_D16 = 80,
    FMT_INDEX16 = 101,
    FMT_INDEX32 = 102,
    FMT_A16B16G16R16F = 113,
    FMT_R32F = 114,
    FMT_DXT1 = 0x31545844,
    FMT_DXT3 = 0x33545844,
    FMT_DXT5 = 0x35545844,
};

bool IsBlockFormat(uint32_t format);
// Bytes of one texel, or of one 4x4 block for the block formats; 0 unknown.
uint32_t FormatUnitBytes(uint32_t format);
// Bytes of one level of that size: block formats in whole 4x4 blocks (a
// level smaller than a block is one block); 0 for an unknown format.
uint32_t LevelBytes(uint32_t format, uint32_t width, uint32_t height);

/// \name Pools, usages and locks
enum Pool : uint32_t { POOL_DEFAULT = 0, POOL_MANAGED = 1, POOL_SYSTEMMEM = 2, POOL_SCRATCH = 3 };

enum Usage : uint32_t {
    USAGE_RENDERTARGET = 0x1,
    USAGE_DEPTHSTENCIL = 0x2,
    USAGE_WRITEONLY = 0x8,
    USAGE_DYNAMIC = 0x200,
    USAGE_AUTOGENMIPMAP = 0x400,
    USAGE_QUERY_POSTPIXELSHADER_BLENDING = 0x80000,
};

enum LockFlags : uint32_t { LOCK_READONLY = 0x10, LOCK_NOOVERWRITE = 0x1000, LOCK_DISCARD = 0x2000 };

// Resource kinds of a format query.
enum ResourceType : uint32_t { RTYPE_SURFACE = 1, RTYPE_TEXTURE = 3, RTYPE_CUBETEXTURE = 5 };

/// \name Devices and presentation
enum DeviceType : uint32_t { DEVTYPE_HAL = 1, DEVTYPE_REF = 2 };

enum Behaviour : uint32_t {
    CREATE_FPU_PRESERVE = 0x2,
    CREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
    CREATE_HARDWARE_VERTEXPROCESSING = 0x40,
    CREATE_DISABLE_DRIVER_MANAGEMENT = 0x100,
};

enum SwapEffect : uint32_t { SWAPEFFECT_DISCARD = 1, SWAPEFFECT_FLIP = 2, SWAPEFFECT_COPY = 3 };

enum PresentFlags : uint32_t { PRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1, PRESENTFLAG_DISCARD_DEPTHSTENCIL = 0x2 };

enum PresentInterval : uint32_t {
    PRESENT_INTERVAL_DEFAULT = 0,
    PRESENT_INTERVAL_ONE = 1,
    PRESENT_INTERVAL_IMMEDIATE = 0x80000000,
};

enum ClearFlags : uint32_t { CLEAR_TARGET = 0x1, CLEAR_ZBUFFER = 0x2, CLEAR_STENCIL = 0x4 };

// The largest multisample type.
constexpr uint32_t kMaxMultisampleType = 16;

// How the device is to be (re)made. Zero means "none" or "default" throughout.
// The widest and tallest back buffer a device makes; larger sizes (and
// negative ones turned unsigned) are refused as invalid, not allocated.
constexpr uint32_t kMaxBackBufferSide = 16384;

struct PresentParams {
    uint32_t backBufferWidth { 0 };
    uint32_t backBufferHeight { 0 };
    uint32_t backBufferFormat { FMT_UNKNOWN };
    uint32_t backBufferCount { 0 };
    uint32_t multiSampleType { 0 };
    uint32_t multiSampleQuality { 0 };
    uint32_t swapEffect { 0 };
    void* deviceWindow { nullptr };
    bool windowed { false };
    bool enableAutoDepthStencil { false };
    uint32_t autoDepthStencilFormat { FMT_UNKNOWN };
    uint32_t flags { 0 };
    uint32_t fullScreenRefreshRate { 0 };
    uint32_t presentationInterval { 0 };
};

struct DisplayMode {
    uint32_t width { 0 };
    uint32_t height { 0 };
    uint32_t refreshRate { 0 };
    uint32_t format { FMT_UNKNOWN };
    bool operator==(const DisplayMode&) const = default;
};

struct AdapterIdentifier {
    std::string driver;
    std::string description;
    uint32_t vendorId { 0 };
    uint32_t deviceId { 0 };
};

enum VertexProcessingCaps : uint32_t { VTXPCAPS_MATERIALSOURCE7 = 0x2 };

// Device capabilities; the shader versions are encoded as the original
// API does: 0xFFFE0000 (vertex) or 0xFFFF0000 (pixel) | major << 8 | minor.
struct Caps {
    uint32_t maxTextureBlendStages { 8 };
    uint32_t maxSimultaneousTextures { 8 };
    uint32_t maxStreams { 16 };
    uint32_t vertexProcessingCaps { VTXPCAPS_MATERIALSOURCE7 };
    uint32_t vertexShaderVersion { 0xFFFE0300 };
    uint32_t pixelShaderVersion { 0xFFFF0300 };
    uint32_t maxTextureWidth { 4096 };
    uint32_t maxTextureHeight { 4096 };
};

// Vertex shader version word of major.minor.
constexpr uint32_t VertexShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFE0000 | major << 8 | minor; }
constexpr uint32_t PixelShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFF0000 | major << 8 | minor; }

struct Viewport {
    uint32_t x { 0 };
    uint32_t y { 0 };
    uint32_t width { 0 };
    uint32_t height { 0 };
    float minZ { 0 };
    float maxZ { 1 };
    bool operator==(const Viewport&) const = default;
};

struct Rect {
    int32_t left { 0 };
    int32_t top { 0 };
    int32_t right { 0 };
    int32_t bottom { 0 };
};

// Sixteen floats by rows.
using Matrix = std::array<float, 16>;
Matrix IdentityMatrix();

struct ColorValue {
    float r { 0 }, g { 0 }, b { 0 }, a { 0 };
    bool operator==(const ColorValue&) const = default;
};

struct Material {
    ColorValue diffuse, ambient, specular, emissive;
    float power { 0 };
    bool operator==(const Material&) const = default;
};

// A fixed-function light. A zeroed light has type 0, which no draw lights
// with.
enum LightType : uint32_t { LIGHT_POINT = 1, LIGHT_SPOT = 2, LIGHT_DIRECTIONAL = 3 };
constexpr uint32_t kLightCount = 8;

struct Light {
    uint32_t type { 0 };
    ColorValue diffuse, specular, ambient;
    float position[3] {};
    float direction[3] {};
    float range { 0 };
    float falloff { 0 };
    float attenuation0 { 0 }, attenuation1 { 0 }, attenuation2 { 0 };
    float theta { 0 }, phi { 0 };
    bool operator==(const Light&) const = default;
};

// The result of locking a surface or a texture level.
struct LockedRect {
    int32_t pitch { 0 };
    void* bits { nullptr };
};

struct SurfaceDesc {
    uint32_t format { FMT_UNKNOWN };
    uint32_t usage { 0 };
    uint32_t pool { POOL_DEFAULT };
    uint32_t multiSampleType { 0 };
    uint32_t width { 0 };
    uint32_t height { 0 };
};

/// \name Render states (the numbers the drawing code passes)
enum RenderStateType : uint32_t {
    RS_ZENABLE = 7,
    RS_FILLMODE = 8,
    RS_SHADEMODE = 9,
    RS_ZWRITEENABLE = 14,
    RS_ALPHATESTENABLE = 15,
    RS_SRCBLEND = 19,
    RS_DESTBLEND = 20,
    RS_CULLMODE = 22,
    RS_ZFUNC = 23,
    RS_ALPHAREF = 24,
    RS_ALPHAFUNC = 25,
    RS_DITHERENABLE = 26,
    RS_ALPHABLENDENABLE = 27,
    RS_FOGENABLE = 28,
    RS_SPECULARENABLE = 29,
    RS_FOGCOLOR = 34,
    RS_FOGTABLEMODE = 35,
    RS_FOGSTART = 36,
    RS_FOGEND = 37,
    RS_FOGDENSITY = 38,
    RS_RANGEFOGENABLE = 48,
    RS_STENCILENABLE = 52,
    RS_STENCILFAIL = 53,
    RS_STENCILZFAIL = 54,
    RS_STENCILPASS = 55,
    RS_STENCILFUNC = 56,
    RS_STENCILREF = 57,
    RS_STENCILMASK = 58,
    RS_STENCILWRITEMASK = 59,
    RS_TEXTUREFACTOR = 60,
    RS_CLIPPING = 136,
    RS_LIGHTING = 137,
    RS_AMBIENT = 139,
    RS_FOGVERTEXMODE = 140,
    RS_COLORVERTEX = 141,
    RS_NORMALIZENORMALS = 143,
    RS_DIFFUSEMATERIALSOURCE = 145,
    RS_SPECULARMATERIALSOURCE = 146,
    RS_AMBIENTMATERIALSOURCE = 147,
    RS_EMISSIVEMATERIALSOURCE = 148,
    RS_CLIPPLANEENABLE = 152,
    RS_POINTSIZE = 154,
    RS_POINTSPRITEENABLE = 156,
    RS_COLORWRITEENABLE = 168,
    RS_BLENDOP = 171,
    RS_SCISSORTESTENABLE = 174,
    RS_SLOPESCALEDEPTHBIAS = 175,
    RS_TWOSIDEDSTENCILMODE = 185,
    RS_CCW_STENCILFAIL = 186,
    RS_CCW_STENCILZFAIL = 187,
    RS_CCW_STENCILPASS = 188,
    RS_CCW_STENCILFUNC = 189,
    RS_DEPTHBIAS = 195,
    RS_SEPARATEALPHABLENDENABLE = 206,
    RS_SRCBLENDALPHA = 207,
    RS_DESTBLENDALPHA = 208,
    RS_BLENDOPALPHA = 209,
};
// Render states are kept in a table of this many entries, by number.
constexpr uint32_t kRenderStateCount = 256;

enum TextureStageStateType : uint32_t {
    TSS_COLOROP = 1,
    TSS_COLORARG1 = 2,
    TSS_COLORARG2 = 3,
    TSS_ALPHAOP = 4,
    TSS_ALPHAARG1 = 5,
    TSS_ALPHAARG2 = 6,
    TSS_TEXCOORDINDEX = 11,
    TSS_TEXTURETRANSFORMFLAGS = 24,
    TSS_COLORARG0 = 26,
    TSS_ALPHAARG0 = 27,
    TSS_RESULTARG = 28,
    TSS_CONSTANT = 32,
};
constexpr uint32_t kTextureStageStateCount = 33;

enum SamplerStateType : uint32_t {
    SAMP_ADDRESSU = 1,
    SAMP_ADDRESSV = 2,
    SAMP_ADDRESSW = 3,
    SAMP_BORDERCOLOR = 4,
    SAMP_MAGFILTER = 5,
    SAMP_MINFILTER = 6,
    SAMP_MIPFILTER = 7,
    SAMP_MIPMAPLODBIAS = 8,
    SAMP_MAXMIPLEVEL = 9,
    SAMP_MAXANISOTROPY = 10,
};
constexpr uint32_t kSamplerStateCount = 14;

enum TransformType : uint32_t {
    TS_VIEW = 2,
    TS_PROJECTION = 3,
    TS_TEXTURE0 = 16,
    TS_WORLD = 256,
};

/// \name State values
enum : uint32_t {
    FILL_POINT = 1, FILL_WIREFRAME = 2, FILL_SOLID = 3,
    SHADE_FLAT = 1, SHADE_GOURAUD = 2,
    CULL_NONE = 1, CULL_CW = 2, CULL_CCW = 3,
    CMP_NEVER = 1, CMP_LESS = 2, CMP_EQUAL = 3, CMP_LESSEQUAL = 4, CMP_GREATER = 5, CMP_NOTEQUAL = 6,
    CMP_GREATEREQUAL = 7, CMP_ALWAYS = 8,
    BLEND_ZERO = 1, BLEND_ONE = 2, BLEND_SRCALPHA = 5, BLEND_INVSRCALPHA = 6,
    FOG_NONE = 0, FOG_EXP = 1, FOG_EXP2 = 2, FOG_LINEAR = 3,
    STENCILOP_KEEP = 1, STENCILOP_ZERO = 2, STENCILOP_REPLACE = 3, STENCILOP_INCRSAT = 4,
    STENCILOP_DECRSAT = 5, STENCILOP_INVERT = 6, STENCILOP_INCR = 7, STENCILOP_DECR = 8,
    MCS_MATERIAL = 0, MCS_COLOR1 = 1, MCS_COLOR2 = 2,
    TOP_DISABLE = 1, TOP_SELECTARG1 = 2, TOP_SELECTARG2 = 3, TOP_MODULATE = 4, TOP_MODULATE2X = 5,
    TOP_BLENDFACTORALPHA = 14,
    TA_DIFFUSE = 0, TA_CURRENT = 1, TA_TEXTURE = 2, TA_TFACTOR = 3,
    TTFF_DISABLE = 0, TTFF_COUNT2 = 2,
    TADDRESS_WRAP = 1, TADDRESS_MIRROR = 2, TADDRESS_CLAMP = 3,
    TEXF_NONE = 0, TEXF_POINT = 1, TEXF_LINEAR = 2,
};

// Stream frequency settings: the low bits count the instances (indexed
// data, the geometry stream) or the instances per element (instance data).
constexpr uint32_t STREAMSOURCE_INDEXEDDATA = 1u << 30;
constexpr uint32_t STREAMSOURCE_INSTANCEDATA = 2u << 30;

// Flexible vertex format of a position alone.
constexpr uint32_t FVF_XYZ = 0x002;

enum PrimitiveType : uint32_t {
    PT_POINTLIST = 1, PT_LINELIST = 2, PT_LINESTRIP = 3, PT_TRIANGLELIST = 4, PT_TRIANGLESTRIP = 5,
    PT_TRIANGLEFAN = 6,
};

} // namespace plat::gfx
