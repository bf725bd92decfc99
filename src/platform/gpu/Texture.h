// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A 2D texture holding 32-bit pixels in memory order blue, green, red, alpha (Cairo's ARGB32
// on a little-endian machine), colour premultiplied. The bytes go to GL unchanged as RGBA and
// every shader reads them through .bgra, so no pixel is ever converted on the CPU.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gpu/Resource.h"

namespace platform::gpu {

class Texture : public Resource {
public:
    ~Texture() override;
    // Level 0 from rows of width × 4 bytes each, `stride` bytes apart (0 = tightly packed),
    // top row first. Smaller sources fill the top-left corner.
    void uploadBGRA(const std::uint8_t* pixels, int width, int height, int stride = 0);
    // Compressed formats are not supported by this GPU wrapper: throws platform::Error.
    void uploadCompressed(const std::string& format, const std::uint8_t* data, std::size_t length);
    int width() const { return width_; }
    int height() const { return height_; }
    // Bytes of pixel storage the GL holds for this texture (none once released), and for every
    // texture of the process: on a software renderer that storage is the process's own memory.
    std::size_t storedBytes() const { return disposed() ? 0 : storedBytes_; }
    static std::size_t liveBytes();

private:
    friend class Context;
    Texture(Context& context, int width, int height);
    int width_, height_;
    int filter_ = 0; // the filter last set on the GL object (0 = none yet)
    std::size_t storedBytes_ = 0;
};

} // namespace platform::gpu
