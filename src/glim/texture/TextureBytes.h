// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An encoded image file (any format the image decoder reads) held in a byte buffer, from
// Offset for Length bytes; a texture page source.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/vector/Bitmap.h"

namespace glim {

class TextureBytes {
public:
    using Bytes = std::vector<std::uint8_t>;
    using BitmapResult = std::function<void(std::shared_ptr<platform::Bitmap>)>;

    TextureBytes(std::shared_ptr<Bytes> bytes, unsigned offset = 0, unsigned length = 0);

    std::shared_ptr<Bytes> Bytes_;
    unsigned Offset = 0, Length = 0;

    // Decodes the slice; the result arrives through the event queue. On failure it logs
    // "Error loading texture image: " and the decoder's description, and reports none.
    // With disposeAfter the bitmap is given up right after onResult returns.
    void loadBitmap(BitmapResult onResult, bool disposeAfter = true);
    static void bitmapDataFromBytes(std::shared_ptr<Bytes> bytes, BitmapResult onResult);
};

} // namespace glim
