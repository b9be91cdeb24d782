#pragma once
// Pictures of the program: decoded PNG images and the program's numbered
// resources, which stand for the resources the original bound into its
// program file. Resources are files of the resource folder, one per type
// and number: "<folder>/<type>/<number>.<type in lower case>", e.g.
// "res/PNG/150.png". The folder is "res/" beside the program unless set.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

// A decoded picture: 32-bit pixels, blue, green, red and alpha from the low
// byte up, rows from the top. An image that could not be loaded has no
// pixels and a size of 0 x 0: it can be held and drawn, and draws nothing.
struct Image {
    int32_t width { 0 };
    int32_t height { 0 };
    std::vector<uint32_t> pixels;
    std::string source;   // what it was loaded from, for the display list

    bool Usable() const { return width > 0 && height > 0; }
};

// Decodes PNG bytes; an unusable image when they are no PNG.
Image DecodePng(const uint8_t* bytes, size_t size);

// The bytes of resource (type, number); false when there is none.
bool FindResource(const char* type, int32_t number, std::string& bytes);
// The folder resources are read from; empty restores the default.
void SetResourceFolder(const char* folder);
std::string ResourceFolder();

} // namespace plat
