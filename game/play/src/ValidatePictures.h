#pragma once
// The validation code pictures as the server sends them: per picture a
// width, a height and one alpha byte per pixel, row after row. The client
// tints each picture with a random colour when it stores it.

#include "FeatureModel.h"
#include "KArray.h"
#include "WireIn.h"

#include <cstdint>

// One picture as read: its sizes and its alpha bytes.
struct WireValidatePicture {
    uint32_t width { 0 };
    uint32_t height { 0 };
    KArray<uint8_t> alphas;
};

// The pictures of one message; only the first kValidateCodeImageCount have
// a place, the rest are read and dropped.
struct WireValidatePictures {
    int32_t count { 0 };
    WireValidatePicture pictures[kValidateCodeImageCount];
};

// Reads count pictures. A picture whose pixels cannot fit in what is left
// of the body fails the reader before anything is reserved.
void ReadValidatePictures(WireIn& in, int32_t count, WireValidatePictures& out);
// Stores picture i into images[i], drawing each picture's tint in turn.
void StoreValidatePictures(const WireValidatePictures& read, ValidateCodeImage (&images)[kValidateCodeImageCount]);
