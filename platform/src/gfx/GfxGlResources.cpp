// Textures, buffers, surfaces and vertex layouts of the OpenGL backing.
// Every object keeps its memory (the CPU shadow); the GL object is made from
// it on first use, and each unlock uploads what the lock exposed.

#include "GfxGl.h"

#include <algorithm>

namespace plat::gfx::gl {

namespace {

constexpr GLenum kDxt1 = 0x83F1; // COMPRESSED_RGBA_S3TC_DXT1_EXT: 3-colour blocks give transparent black
constexpr GLenum kDxt3 = 0x83F2;
constexpr GLenum kDxt5 = 0x83F3;

// Declaration element types.
enum : uint8_t {
    // The four float types run from 0 without a gap, and other code counts on that: SetAttribute
    // takes type + 1 as the component count, and MakeFvfLayout adds a size to DECL_FLOAT1 to get a
    // type.
    DECL_FLOAT1 = 0, DECL_FLOAT2 = 1, DECL_FLOAT3 = 2, DECL_FLOAT4 = 3, DECL_D3DCOLOR = 4, DECL_UBYTE4 = 5,
    DECL_SHORT2 = 6, DECL_SHORT4 = 7, DECL_UBYTE4N = 8, DECL_UNUSED = 17,
};
// Declaration usages.
enum : uint8_t {
    USE_POSITION = 0, USE_BLENDWEIGHT = 1, USE_BLENDINDICES = 2, USE_NORMAL = 3, USE_PSIZE = 4, USE_TEXCOORD = 5,
    USE_TANGENT = 6, USE_BINORMAL = 7, USE_POSITIONT = 9, USE_COLOR = 10,
};

// The fixed attribute location of a usage, or -1 when none is kept.
int32_t Location(uint8_t usage, uint8_t index)
{
    // The locations fill 0 to 15 without overlap: position 0, normal 1, colours 2 and 15, texture
    // coordinates 3 to 6, tangent 7, binormal 8, weights 9 to 11, indices 12 to 14. Both position
    // usages share 0, so a layout should hold just one of them. Sixteen is the least number of
    // attributes GL guarantees, which leaves no slot free for another usage.
    switch (usage) {
    case USE_POSITION:
    case USE_POSITIONT: return index == 0 ? 0 : -1;
    case USE_NORMAL: return index == 0 ? 1 : -1;
    case USE_COLOR: return index == 0 ? 2 : index == 1 ? 15 : -1;
    case USE_TEXCOORD: return index < 4 ? 3 + index : -1;
    case USE_TANGENT: return index == 0 ? 7 : -1;
    case USE_BINORMAL: return index == 0 ? 8 : -1;
    case USE_BLENDWEIGHT: return index < 3 ? 9 + index : -1;
    case USE_BLENDINDICES: return index < 3 ? 12 + index : -1;
    default: return -1;
    }
}

// Returns true for an element whose usage has no location, since leaving it out is no error, and
// false for a type that can't be mapped. MakeLayout doesn't look at the result, so a refused
// element just leaves its attribute disabled.
bool SetAttribute(LayoutData& layout, const VertexElement& element)
{
    int32_t location = Location(element.usage, element.usageIndex);
    if (location < 0 || element.type == DECL_UNUSED)
        return location < 0;
    GLuint vao = layout.vertexArray;
    switch (element.type) {
    case DECL_FLOAT1:
    case DECL_FLOAT2:
    case DECL_FLOAT3:
    case DECL_FLOAT4:
        // DECL_FLOAT3 is 2, so it gives three components.
        f.VertexArrayAttribFormat(vao, location, element.type + 1, GL_FLOAT, GL_FALSE, element.offset);
        break;
    case DECL_D3DCOLOR:
        // GL_BGRA in place of a size makes GL swap red and blue: the colour 0xAARRGGBB lies in
        // memory as B, G, R, A and reaches the shader as r, g, b, a. GL accepts this size only
        // with normalizing on.
        f.VertexArrayAttribFormat(vao, location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, element.offset);
        break;
    case DECL_UBYTE4:
        // Not normalized, so a byte of 3 arrives as 3.0, as a bone index needs; the UBYTE4N case
        // below turns 255 into 1.0.
        f.VertexArrayAttribFormat(vao, location, 4, GL_UNSIGNED_BYTE, GL_FALSE, element.offset);
        break;
    case DECL_UBYTE4N:
        f.VertexArrayAttribFormat(vao, location, 4, GL_UNSIGNED_BYTE, GL_TRUE, element.offset);
        break;
    case DECL_SHORT2:
    case DECL_SHORT4:
        f.VertexArrayAttribFormat(vao, location, element.type == DECL_SHORT2 ? 2 : 4, GL_SHORT, GL_FALSE,
                                  element.offset);
        break;
    default:
        return false;
    }
    // The binding point is the stream number, so elements of one stream share one buffer binding
    // and their offsets count from the start of the vertex.
    f.VertexArrayAttribBinding(vao, location, element.stream);
    f.EnableVertexArrayAttrib(vao, location);
    // Bit masks of what the layout reads: texture coordinate 0 in stream 1 sets bit 1 of streams
    // and bit 3 of attributes.
    layout.streams |= 1u << element.stream;
    layout.attributes |= 1u << location;
    if (element.usage == USE_POSITIONT)
        layout.pretransformed = true;
    return true;
}

// Sets up formats and binding points only; no buffer or stride is attached here, so one layout can
// serve different vertex buffers. Elements from a declaration and from an FVF code both end up
// here.
std::unique_ptr<LayoutData> MakeLayout(const std::shared_ptr<Context>& context,
                                       const std::vector<VertexElement>& elements)
{
    auto layout = std::make_unique<LayoutData>();
    layout->context = context;
    f.CreateVertexArrays(1, &layout->vertexArray);
    for (const VertexElement& element : elements)
        SetAttribute(*layout, element);
    return layout;
}

// The level's rows as GL reads them: row length in texels from the pitch.
void UploadRows(TextureData& data, const FormatInfo& info, uint32_t format, uint32_t level,
                const LevelMemory& memory)
{
    // Block levels have no row padding (see MakeLevel), so the bytes go up in one piece. The size
    // counts rows of blocks, not of texels: an 8x8 level is two rows of two blocks.
    if (info.compressed) {
        f.CompressedTextureSubImage2D(data.name, level, 0, 0, memory.width, memory.height, info.internal,
                                      GLsizei(size_t(memory.pitch) * memory.rows), memory.bytes.data());
        return;
    }
    f.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Rows are padded, so GL must be told the real stride. Ten texels of 4 bytes take 40 bytes,
    // rounded to 48 and padded to 64, which gives a row length of 16. With alignment 1, GL adds no
    // rounding of its own.
    f.PixelStorei(GL_UNPACK_ROW_LENGTH, GLint(uint32_t(memory.pitch) / FormatUnitBytes(format)));
    f.TextureSubImage2D(data.name, level, 0, 0, memory.width, memory.height, info.format, info.type,
                        memory.bytes.data());
    // Unpack state belongs to the context, so a row length left behind would skew later uploads
    // that have tightly packed rows.
    f.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

} // namespace

// Each entry gives internal format, upload format, upload type, the compressed flag and the
// swizzle; what an entry leaves out takes FormatInfo's default. An unlisted format returns false,
// and the callers then make no GL object.
bool LookUpFormat(uint32_t format, FormatInfo& info)
{
    info = FormatInfo {};
    switch (format) {
    case FMT_A8R8G8B8: info = { GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE }; return true;
    case FMT_X8R8G8B8:
        info = { GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE };
        // The fourth byte of X8R8G8B8 carries no meaning, so alpha reads as one whatever the
        // memory holds.
        info.swizzle[3] = GL_ONE;
        return true;
    // The reversed type puts the first component, blue, in the low four bits and alpha in the high
    // four, so 0xF00F is opaque blue.
    case FMT_A4R4G4B4: info = { GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV }; return true;
    case FMT_R5G6B5: info = { GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5 }; return true;
    case FMT_A8:
        // Core GL has no alpha-only or luminance formats. The single channel is stored as red and
        // the swizzle moves it: A8 samples as (0, 0, 0, a), and L8 below as (l, l, l, 1).
        info = { GL_R8, GL_RED, GL_UNSIGNED_BYTE, false, { GL_ZERO, GL_ZERO, GL_ZERO, GL_RED } };
        return true;
    case FMT_L8:
        info = { GL_R8, GL_RED, GL_UNSIGNED_BYTE, false, { GL_RED, GL_RED, GL_RED, GL_ONE } };
        return true;
    case FMT_A16B16G16R16F: info = { GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT }; return true;
    // The original samples a one-channel float as (r, 1, 1, 1).
    case FMT_R32F: info = { GL_R32F, GL_RED, GL_FLOAT, false, { GL_RED, GL_ONE, GL_ONE, GL_ONE } }; return true;
    // Upload format and type stay 0 because a compressed upload names the internal format instead.
    case FMT_DXT1: info = { kDxt1, 0, 0, true }; return true;
    case FMT_DXT3: info = { kDxt3, 0, 0, true }; return true;
    case FMT_DXT5: info = { kDxt5, 0, 0, true }; return true;
    // Depth sits in the high 24 bits and stencil in the low 8, the same packing the null backing
    // writes.
    case FMT_D24S8: info = { GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8 }; return true;
    case FMT_D16: info = { GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT }; return true;
    default: return false;
    }
}

// Makes the GL texture on the first call and returns the same one afterwards. The texture owns the
// data, so the returned pointer is only borrowed. An unsupported format gives null and stores
// nothing, so the next call looks it up again.
TextureData* EnsureTexture(const std::shared_ptr<Context>& context, Texture& texture)
{
    if (auto* data = static_cast<TextureData*>(texture.backingData.get()))
        return data;
    FormatInfo info;
    if (!LookUpFormat(texture.Format(), info))
        return nullptr;
    auto data = std::make_unique<TextureData>();
    data->context = context;
    data->target = texture.IsCube() ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    f.CreateTextures(data->target, 1, &data->name);
    const LevelMemory& top = texture.Level(0);
    // Immutable storage of exactly the level count: one level under a mip
    // filter stays complete instead of sampling black.
    f.TextureStorage2D(data->name, GLsizei(texture.LevelCount()), info.internal, top.width, top.height);
    f.TextureParameteriv(data->name, GL_TEXTURE_SWIZZLE_RGBA, info.swizzle);
    TextureData* result = data.get();
    // The data must be in the texture before the upload loop, because UploadLevel finds it through
    // backingData. That is also why the raw pointer was taken first: the move empties the local
    // one.
    texture.backingData = std::move(data);
    // Level 0 of a texture that makes its own mips makes the others: their
    // shadows hold nothing, and would overwrite what it made.
    const uint32_t uploaded = (texture.Usage() & USAGE_AUTOGENMIPMAP) != 0 ? 1 : texture.LevelCount();
    // Render targets and depth textures get their contents from drawing, so their shadows are not
    // uploaded. Cube textures get storage here but no texels.
    if (!texture.IsCube() && (texture.Usage() & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL)) == 0)
        for (uint32_t level = 0; level < uploaded; ++level)
            UploadLevel(texture, level);
    return result;
}

// Does nothing until EnsureTexture has made the GL object. Texels written before that are not
// lost, since the first use uploads from the shadow.
void UploadLevel(Texture& texture, uint32_t index)
{
    auto* data = static_cast<TextureData*>(texture.backingData.get());
    FormatInfo info;
    if (!data || texture.IsCube() || index >= texture.LevelCount() || !LookUpFormat(texture.Format(), info))
        return;
    UploadRows(*data, info, texture.Format(), index, texture.Level(index));
    // Only a change of level 0 makes the smaller levels anew, as they derive from it.
    if (index == 0 && (texture.Usage() & USAGE_AUTOGENMIPMAP) != 0 && texture.LevelCount() > 1
        && !info.compressed)
        f.GenerateTextureMipmap(data->name);
}

// The whole shadow goes up when the GL buffer is made, so locks closed before the first use are
// already included.
BufferData* EnsureBuffer(const std::shared_ptr<Context>& context, Buffer& buffer)
{
    if (auto* data = static_cast<BufferData*>(buffer.backingData.get()))
        return data;
    auto data = std::make_unique<BufferData>();
    data->context = context;
    f.CreateBuffers(1, &data->name);
    // NamedBufferData gives storage that can still be changed, which the NamedBufferSubData in
    // UploadLocked depends on. Dynamic buffers get the hint for data rewritten often.
    f.NamedBufferData(data->name, buffer.Size(), buffer.Bytes().data(),
                      (buffer.Usage() & USAGE_DYNAMIC) != 0 ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    BufferData* result = data.get();
    buffer.backingData = std::move(data);
    return result;
}

// Reads the range and flags of the last lock, which Buffer::Unlock leaves in place. A lock at
// offset 64 with size 0 in a 256-byte buffer uploads the 192 bytes from 64 on.
void UploadLocked(Buffer& buffer)
{
    auto* data = static_cast<BufferData*>(buffer.backingData.get());
    if (!data)
        return;
    // DISCARD drops the old storage first, so a draw still reading it never
    // waits; NOOVERWRITE writes into it as it is.
    if ((buffer.LockedFlags() & LOCK_DISCARD) != 0 && (buffer.Usage() & USAGE_DYNAMIC) != 0)
        f.InvalidateBufferData(data->name);
    // The length is 0 when the lock began exactly at the end of the buffer.
    if (buffer.LockedSize() != 0)
        f.NamedBufferSubData(data->name, buffer.LockedOffset(), buffer.LockedSize(),
                             buffer.Bytes().data() + buffer.LockedOffset());
}

// Serves only surfaces with memory of their own. A surface that is a level of a texture returns
// null, as its GL storage is the texture's; unknown and block-compressed formats return null too.
SurfaceData* EnsureSurface(const std::shared_ptr<Context>& context, Surface& surface)
{
    if (auto* data = static_cast<SurfaceData*>(surface.backingData.get()))
        return data;
    FormatInfo info;
    if (surface.OwnerTexture() || !LookUpFormat(surface.Desc().format, info) || info.compressed)
        return nullptr;
    auto data = std::make_unique<SurfaceData>();
    data->context = context;
    // The multisample type is used directly as the sample count; 0 gives an ordinary single-sample
    // renderbuffer.
    data->samples = surface.Desc().multiSampleType;
    GLenum internal = surface.Desc().format == FMT_X8R8G8B8 ? GL_RGBA8 : info.internal;
    f.CreateRenderbuffers(1, &data->renderbuffer);
    f.NamedRenderbufferStorageMultisample(data->renderbuffer, GLsizei(data->samples), internal,
                                          surface.Desc().width, surface.Desc().height);
    SurfaceData* result = data.get();
    surface.backingData = std::move(data);
    return result;
}

// The elements are read once, on first use, and the result is kept with the layout.
LayoutData* EnsureLayout(const std::shared_ptr<Context>& context, VertexLayout& layout)
{
    if (!layout.backingData)
        layout.backingData = MakeLayout(context, layout.Elements());
    return static_cast<LayoutData*>(layout.backingData.get());
}

// Turns an FVF code into elements of stream 0 laid out in the fixed FVF order. For 0x142 that is
// position at 0, diffuse colour at 12 and one pair of texture coordinates at 16, 24 bytes in all.
// Nothing is cached here: the caller owns the result.
std::unique_ptr<LayoutData> MakeFvfLayout(const std::shared_ptr<Context>& context, uint32_t fvf)
{
    std::vector<VertexElement> elements;
    uint16_t offset = 0;
    auto add = [&](uint8_t type, uint8_t usage, uint8_t index, uint16_t bytes) {
        // The element takes the offset before it moves on, so the add calls must follow the order
        // of the fields in the vertex.
        elements.push_back(VertexElement { 0, offset, type, 0, usage, index });
        offset = uint16_t(offset + bytes);
    };
    switch (fvf & 0x00E) {
    case 0x002: add(DECL_FLOAT3, USE_POSITION, 0, 12); break;
    case 0x004: add(DECL_FLOAT4, USE_POSITIONT, 0, 16); break;
    default: break;
    }
    if (fvf & 0x010)
        add(DECL_FLOAT3, USE_NORMAL, 0, 12);
    // Point size has no attribute location and SetAttribute skips it, but its 4 bytes must still
    // be counted or the fields after it would be read from the wrong place.
    if (fvf & 0x020)
        add(DECL_FLOAT1, USE_PSIZE, 0, 4);
    if (fvf & 0x040)
        add(DECL_D3DCOLOR, USE_COLOR, 0, 4);
    if (fvf & 0x080)
        add(DECL_D3DCOLOR, USE_COLOR, 1, 4);
    uint32_t coordinates = (fvf >> 8) & 0xF;
    for (uint32_t set = 0; set < coordinates; ++set) {
        // Two bits per set, from bit 16 up, choose the size, and 0 means two floats. A value of 1
        // gives three floats: DECL_FLOAT3 and 12 bytes. Sets past the fourth have no location and
        // only move the offset.
        static constexpr uint8_t kSizes[4] = { 2, 3, 4, 1 };
        uint8_t size = kSizes[(fvf >> (16 + 2 * set)) & 3];
        add(uint8_t(DECL_FLOAT1 + size - 1), USE_TEXCOORD, uint8_t(set), uint16_t(4 * size));
    }
    return MakeLayout(context, elements);
}

} // namespace plat::gfx::gl
