#pragma once
// Builds the bytes of geometry files for the tests, field by field in the
// files' own little-endian layout, independently of the readers.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

class GeomFileBytes {
public:
    GeomFileBytes& I32(int32_t value) { return Raw(&value, 4); }
    GeomFileBytes& U16(uint16_t value) { return Raw(&value, 2); }
    GeomFileBytes& U8(uint8_t value) { return Raw(&value, 1); }
    GeomFileBytes& F32(float value) { return Raw(&value, 4); }
    GeomFileBytes& Floats(std::initializer_list<float> values)
    {
        for (float v : values)
            F32(v);
        return *this;
    }
    // A name: 16-bit length, then the text without terminator.
    GeomFileBytes& Name(const std::string& text)
    {
        U16(uint16_t(text.size()));
        bytes += text;
        return *this;
    }
    // An array of count elements of `floatsEach` floats numbered from first.
    GeomFileBytes& FloatArray(int32_t count, int32_t floatsEach, float first = 0)
    {
        I32(count);
        for (int32_t i = 0; i < count * floatsEach; ++i)
            F32(first + float(i));
        return *this;
    }
    GeomFileBytes& IndexArray(std::initializer_list<uint16_t> indices)
    {
        I32(int32_t(indices.size()));
        for (uint16_t i : indices)
            U16(i);
        return *this;
    }
    GeomFileBytes& Empty(int32_t arrays = 1)
    {
        for (int32_t i = 0; i < arrays; ++i)
            I32(0);
        return *this;
    }

    std::string bytes;

private:
    GeomFileBytes& Raw(const void* data, size_t size)
    {
        bytes.append(static_cast<const char*>(data), size);
        return *this;
    }
};
