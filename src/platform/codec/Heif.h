// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// HEIF files (HEIC from phones, AVIF where libheif has a decoder for it) through libheif.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Result.h"
#include "platform/codec/DecodeSize.h"
#include "platform/vector/Bitmap.h"

namespace platform::codec {

class Heif {
public:
    // libheif decodes the whole picture before it can be scaled: about 4 bytes a pixel while
    // it runs, so pictures above this many pixels are refused from their header.
    static constexpr int64_t MAX_PIXELS = 8192ll * 6144; // 50 MP: the largest phone HEIC is 48
    static constexpr int MAX_SIDE = 32768;

    // The primary image, turned and mirrored as the file's own transformations say, scaled
    // down to the size wanted (a thumbnail comes from the file's own thumbnail when that is
    // large enough).
    static Result<Bitmap> decode(const uint8_t* data, size_t size, DecodeSize want = {});
    // Width and height of the primary image as shown.
    static Result<std::pair<int, int>> size(const uint8_t* data, size_t size);
    // The primary image's EXIF block as "Exif\0\0" and its TIFF data; fails when it has none.
    static Result<std::vector<uint8_t>> exif(const uint8_t* data, size_t size);
    // Whether the file turns or mirrors its picture itself (irot, imir): its EXIF orientation
    // then only repeats what the decoder already did.
    static bool hasTransformations(const uint8_t* data, size_t size);
    static bool looksLike(const uint8_t* data, size_t size);
};

} // namespace platform::codec
