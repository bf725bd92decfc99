// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// WebP files (lossy, lossless, with alpha; the first frame of an animation) through libwebp.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Result.h"
#include "platform/codec/DecodeSize.h"
#include "platform/vector/Bitmap.h"

namespace platform::codec {

class WebP {
public:
    // libwebp scales while it decodes, but a lossless picture is held whole (4 bytes a pixel)
    // while it is decoded: larger ones are refused from their header.
    static constexpr int64_t MAX_PIXELS = 8192ll * 6144;

    static Result<Bitmap> decode(const uint8_t* data, size_t size, DecodeSize want = {});
    static Result<std::pair<int, int>> size(const uint8_t* data, size_t size);
    // The file's EXIF chunk as "Exif\0\0" and its TIFF data; fails when it has none.
    static Result<std::vector<uint8_t>> exif(const uint8_t* data, size_t size);
    static bool looksLike(const uint8_t* data, size_t size);
};

} // namespace platform::codec
