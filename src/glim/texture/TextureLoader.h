// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ready GPU texture bytes as a texture page source. "bgra": a raw DEFLATE stream (no header)
// that inflates to Width × Height pixels, rows from the top, bytes blue, green, red, alpha.
// Any other format names a compressed texture format of the GPU context.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace platform::gpu {
class Context;
class Texture;
} // namespace platform::gpu

namespace glim {

class TextureLoader {
public:
    using Bytes = std::vector<std::uint8_t>;
    TextureLoader(unsigned width, unsigned height, std::string format = "bgra")
        : Width(width), Height(height), TextureFormat(std::move(format)) {}
    virtual ~TextureLoader() = default;

    // The largest side a loader may ask for.
    static constexpr unsigned MAX_SIDE = 4096;

    unsigned Width, Height;
    std::string TextureFormat;

    // Derived classes supply the bytes; the base has none.
    virtual std::shared_ptr<Bytes> getBytes() { return nullptr; }

    // Makes and fills a texture and reports it; bytes that cannot be used are logged and
    // reported as none.
    void bind(platform::gpu::Context& context,
              const std::function<void(std::shared_ptr<platform::gpu::Texture>)>& onComplete);

    // Raw DEFLATE (RFC 1951) into exactly `expected` bytes; false when the stream is bad or short.
    static bool inflateRaw(const Bytes& in, Bytes& out, std::size_t expected);

private:
    platform::Status upload(platform::gpu::Context& context, std::shared_ptr<platform::gpu::Texture>& texture);
};

} // namespace glim
