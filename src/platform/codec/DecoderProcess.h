// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The JPEG XR decoder's own process. jxrlib trusts its input: damaged files make it fail
// assertions or read outside its buffers, so on Linux it decodes in a helper process — this
// program started again (posix_spawn of /proc/self/exe) in decoder mode — never in the app's.
// The helper is started with the first decode and kept for the next ones; the file goes to
// it and the pixels come back through one shared memory file, the requests and answers
// through a socket. A helper that dies, or takes longer than the time-out, costs that
// decode a failure; the next decode starts a new helper.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/Result.h"
#include "platform/vector/Bitmap.h"

namespace platform::codec {

// Where a decoder puts its pixels: given the picture's size and whether it has alpha, the
// first of height rows of width premultiplied ARGB32 words, one after the other; null
// refuses the picture.
using PixelRows = std::function<uint32_t*(int width, int height, bool transparent)>;
// Decodes into the rows; an empty text on success, otherwise what went wrong.
using DecodeInto = std::string (*)(const uint8_t* data, size_t size, const PixelRows& rows);

class DecoderProcess {
public:
    static constexpr int DEFAULT_TIMEOUT_MS = 10000;

    // Decodes with the JPEG XR decoder in the helper process.
    static Result<Bitmap> decode(const uint8_t* data, size_t size);
    // The helper's process id, 0 while none runs (for diagnostics and tests).
    static int processId();
    // How long one decode may take, the helper's start included.
    static void setTimeout(int milliseconds);
};

namespace detail {
// The JPEG XR decoder itself (JpegXr.cpp): the helper runs it, and so does
// JpegXr::decodeInProcess, the one decode inside this process.
std::string decodeJpegXrInto(const uint8_t* data, size_t size, const PixelRows& rows);
} // namespace detail

} // namespace platform::codec
