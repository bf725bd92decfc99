// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// JPEG XR through jxrlib: the format of the pictures parents make.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Result.h"
#include "platform/vector/Bitmap.h"

namespace platform::codec {

class JpegXr {
public:
    // 8-bit RGB, BGR, grey and their alpha forms; transparent when the file has alpha.
    // Fails for damaged or incomplete data and for sizes over Bitmap's limits (checked from
    // the header). jxrlib trusts its input, so on Linux it runs in a helper process kept
    // for the next decodes (DecoderProcess): a damaged file costs that process, never this one.
    static Result<Bitmap> decode(const uint8_t* data, size_t size);
    // The same decoding in this process, without the isolation: only for bytes this
    // process has just made itself (measurements, tools), and where no helper process can
    // run. Never for files read from disk.
    static Result<Bitmap> decodeInProcess(const uint8_t* data, size_t size);
    // The encoder's default settings (lossless quantisation, 4:4:4, one tile); a
    // transparent bitmap keeps its alpha (32bppBGRA with planar alpha), an opaque one is
    // written as 24bppBGR.
    static Result<std::vector<uint8_t>> encode(const Bitmap& bitmap);

    // Departures from the defaults that make the file quicker to decode; alpha stays exact
    // with either. Every decoder reads the files they give.
    struct Settings {
        bool subsampledColour = false; // colour at half resolution (4:2:0); brightness and alpha exact
        bool overlapFilter = true;     // the one-level overlap filter across block edges
    };
    static Result<std::vector<uint8_t>> encode(const Bitmap& bitmap, const Settings& settings);
    // "II" followed by 0xBC: a JPEG XR (HD Photo) container.
    static bool looksLike(const uint8_t* data, size_t size);
};

} // namespace platform::codec
