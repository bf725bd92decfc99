#pragma once
// JPEG files through libjpeg(-turbo).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Result.h"
#include "platform/vector/Bitmap.h"

namespace platform::codec {

class Jpeg {
public:
    // An opaque bitmap, the pixels as stored (EXIF orientation is not applied: see Exif).
    // Fails for damaged or truncated data and for sizes over Bitmap's limits (checked
    // from the header, before any pixel memory is taken).
    // With a smallest side, the picture is scaled down while it is decoded (by eighths, with
    // the quick transform) to the smallest size whose shorter side still covers it: a
    // thumbnail of a large photo without its full pixels.
    static Result<Bitmap> decode(const uint8_t* data, size_t size, int smallestSide = 0);
    // Baseline JPEG, quality 1…100; alpha is dropped (the colour as if over black).
    static Result<std::vector<uint8_t>> encode(const Bitmap& bitmap, int quality = 90);
    static bool looksLike(const uint8_t* data, size_t size);
};

} // namespace platform::codec
