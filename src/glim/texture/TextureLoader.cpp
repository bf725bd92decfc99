// SPDX-License-Identifier: GPL-3.0-or-later
#include "glim/texture/TextureLoader.h"

#include <zlib.h>

#include "platform/Error.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Texture.h"
#include "zuvo/Console.h"

namespace glim {

// Turns the bytes a loader supplies into a GPU texture. bind calls upload, which checks the size,
// fetches the bytes, inflates them when the format is "bgra", then creates and fills the texture;
// the callback runs after success and failure alike. inflateRaw sizes its output up front and
// succeeds only when that buffer is filled.
bool TextureLoader::inflateRaw(const Bytes& in, Bytes& out, std::size_t expected) {
    out.assign(expected, 0);
    z_stream z{};
    // Negative window bits make zlib expect a bare deflate stream, with no header or checksum.
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    int rc = inflate(&z, Z_FINISH);
    std::size_t produced = z.total_out;
    inflateEnd(&z);
    // Z_BUF_ERROR can also mean that the output filled up before the end marker was read, so the
    // byte count decides.
    return (rc == Z_STREAM_END || rc == Z_BUF_ERROR || rc == Z_OK) && produced == expected;
}

platform::Status TextureLoader::upload(platform::gpu::Context& context,
                                       std::shared_ptr<platform::gpu::Texture>& texture) {
    using platform::Status;
    // Sizes come with the bytes: refuse absurd ones before anything is allocated.
    if (Width == 0 || Height == 0 || Width > MAX_SIDE || Height > MAX_SIDE)
        return Status::failure("texture size " + std::to_string(Width) + " x " + std::to_string(Height) +
                               " out of range");
    auto bytes = getBytes();
    if (!bytes) return Status::failure("no texture bytes");
    Bytes pixels;
    // With both sides at most 4096 the product stays within 67,108,864 bytes.
    if (TextureFormat == "bgra" && !inflateRaw(*bytes, pixels, std::size_t(Width) * Height * 4))
        return Status::failure("texture bytes do not inflate to " + std::to_string(Width) + " x " +
                               std::to_string(Height) + " pixels");
    try {
        texture = context.createTexture(int(Width), int(Height));
        if (TextureFormat == "bgra")
            texture->uploadBGRA(pixels.data(), int(Width), int(Height));
        else
            texture->uploadCompressed(TextureFormat, bytes->data(), bytes->size());
    } catch (const platform::Error& e) { // a format this GPU lacks, a lost context
        return Status::failure(e.what());
    }
    return Status::success();
}

void TextureLoader::bind(platform::gpu::Context& context,
                         const std::function<void(std::shared_ptr<platform::gpu::Texture>)>& onComplete) {
    std::shared_ptr<platform::gpu::Texture> texture;
    if (auto loaded = upload(context, texture); !loaded) {
        zuvo::Console::error("Error loading texture bytes: " + loaded.error());
        // upload can fail after createTexture has set the reference, so a texture that was never
        // filled may be here to give back.
        platform::gpu::release(texture);
    }
    if (onComplete) onComplete(texture);
}

} // namespace glim
