#include "glim/texture/TextureLoader.h"

#include <zlib.h>

#include "platform/gpu/Context.h"
#include "platform/gpu/Texture.h"
#include "zuvo/Console.h"

namespace glim {

bool TextureLoader::inflateRaw(const Bytes& in, Bytes& out, std::size_t expected) {
    out.assign(expected, 0);
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    int rc = inflate(&z, Z_FINISH);
    std::size_t produced = z.total_out;
    inflateEnd(&z);
    return (rc == Z_STREAM_END || rc == Z_BUF_ERROR || rc == Z_OK) && produced == expected;
}

void TextureLoader::bind(platform::gpu::Context& context,
                         const std::function<void(std::shared_ptr<platform::gpu::Texture>)>& onComplete) {
    std::shared_ptr<platform::gpu::Texture> texture;
    try {
        // Sizes come with the bytes: refuse absurd ones before anything is allocated.
        if (Width == 0 || Height == 0 || Width > MAX_SIDE || Height > MAX_SIDE)
            throw std::runtime_error("texture size " + std::to_string(Width) + " x " + std::to_string(Height) +
                                     " out of range");
        auto bytes = getBytes();
        if (!bytes) throw std::runtime_error("no texture bytes");
        texture = context.createTexture(int(Width), int(Height));
        if (TextureFormat == "bgra") {
            Bytes pixels;
            if (!inflateRaw(*bytes, pixels, std::size_t(Width) * Height * 4))
                throw std::runtime_error("texture bytes do not inflate to " + std::to_string(Width) + " x " +
                                         std::to_string(Height) + " pixels");
            texture->uploadBGRA(pixels.data(), int(Width), int(Height));
        } else {
            texture->uploadCompressed(TextureFormat, bytes->data(), bytes->size());
        }
    } catch (const std::exception& e) {
        zuvo::Console::error("Error loading texture bytes: ", e);
        platform::gpu::release(texture);
    }
    if (onComplete) onComplete(texture);
}

} // namespace glim
