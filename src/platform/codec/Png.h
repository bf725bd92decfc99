// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// PNG files through libpng's simplified interface.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/Result.h"
#include "platform/vector/Bitmap.h"

namespace platform::codec {

class Png {
public:
    // Any PNG (palette, grey, 16-bit, interlaced) as a bitmap; transparent when the file
    // has an alpha channel or a transparent colour. Fails for damaged data and for sizes
    // over Bitmap's limits (checked before any pixel memory is taken).
    static Result<Bitmap> decode(const uint8_t* data, size_t size);
    // 8-bit RGBA (RGB for an opaque bitmap).
    static Result<std::vector<uint8_t>> encode(const Bitmap& bitmap);
    // Width and height from the header.
    static Result<std::pair<int, int>> size(const uint8_t* data, size_t size);
    static bool looksLike(const uint8_t* data, size_t size);
};

} // namespace platform::codec
