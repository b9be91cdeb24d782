#pragma once
// The handle an engine object keeps of its device data in the render
// device's resource cache: the table slot and the serial of the resource made
// for it. The render device writes it; nothing else reads it. Serials start
// at 1, so a zero handle never finds anything.

#include <cstdint>

struct KResourceHandle {
    uint32_t index { 0 };
    uint32_t serial { 0 };
};
