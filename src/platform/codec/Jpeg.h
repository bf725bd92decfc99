// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JPEG files through libjpeg(-turbo).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Result.h"
#include "platform/codec/DecodeSize.h"
#include "platform/vector/Bitmap.h"

namespace platform::codec {

class Jpeg {
public:
    // libjpeg's working memory for one decode (a baseline photo needs a few rows of it).
    static constexpr size_t MAX_WORKING_BYTES = 256u * 1024 * 1024;

    // An opaque bitmap, the pixels as stored (EXIF orientation is not applied: see Exif).
    // Fails for damaged or truncated data and for sizes over Bitmap's limits (checked
    // from the header, before any pixel memory is taken).
    // With a smallest side, the picture is scaled down while it is decoded (by eighths, with
    // the quick transform) to the smallest size whose shorter side still covers it: a
    // thumbnail of a large photo without its full pixels.
    static Result<Bitmap> decode(const uint8_t* data, size_t size, int smallestSide = 0);
    // Decoded at the size wanted: by eighths while decoding, then averaged a row at a time, so
    // only the output and libjpeg's own working memory are ever held. Any size a JPEG can
    // state (65535 a side) decodes; a file whose decoding would take more working memory than
    // MAX_WORKING_BYTES (a progressive file of more than about 80 megapixels) fails with
    // "JPEG too large to decode".
    static Result<Bitmap> decode(const uint8_t* data, size_t size, DecodeSize want);
    // Baseline JPEG, quality 1…100; alpha is dropped (the colour as if over black).
    static Result<std::vector<uint8_t>> encode(const Bitmap& bitmap, int quality = 90);
    struct Header {
        int Width = 0, Height = 0;
        size_t WorkingBytes = 0; // the coefficients a progressive file keeps while it decodes
    };
    static Result<Header> header(const uint8_t* data, size_t size);
    static bool looksLike(const uint8_t* data, size_t size);
};

} // namespace platform::codec
