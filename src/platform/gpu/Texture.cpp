// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gpu/Texture.h"

#include <GLES2/gl2.h>

#include <cstring>
#include <unordered_set>
#include <vector>

#include "platform/Error.h"
#include "platform/gpu/Context.h"

namespace platform::gpu {

namespace {
// Holds pixels in a GL texture whose size is fixed at construction, at most 4096 by 4096. The
// constructor sets up the GL object without pixel storage; uploadBGRA() supplies that and records
// its size in storedBytes_. Each fully built texture is also in a process-wide set, which
// liveBytes() sums and the destructor leaves.
std::unordered_set<const Texture*>& textures() {
    static std::unordered_set<const Texture*> all;
    return all;
}
} // namespace

Texture::Texture(Context& context, int width, int height)
    : Resource(context, Kind::Texture), width_(width), height_(height) {
    if (width <= 0 || height <= 0 || width > 4096 || height > 4096) throw Error("Invalid texture size");
    glGenTextures(1, &name_);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name_);
    // GLES 2 samples a texture whose sides are not powers of two only with clamped edges and a
    // filter without mipmaps; uploads here fill level 0 alone.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    filter_ = GL_LINEAR;
    context.check("glTexParameteri");
    // Registered last: if a step above throws, ~Texture does not run, and an earlier entry would
    // be left dangling.
    textures().insert(this);
}

Texture::~Texture() { textures().erase(this); }

std::size_t Texture::liveBytes() {
    std::size_t sum = 0;
    // A disposed texture stays in the set until it is destroyed, but its storedBytes() is 0.
    for (const Texture* t : textures()) sum += t->storedBytes();
    return sum;
}

void Texture::uploadBGRA(const std::uint8_t* pixels, int width, int height, int stride) {
    Context& c = use("Texture::uploadBGRA");
    contentChanging();
    if (!pixels || width <= 0 || height <= 0 || width > width_ || height > height_)
        throw Error("Texture upload does not fit the texture");
    if (stride == 0) stride = width * 4;
    // GLES 2 has no row length: copy into tight rows of the texture's width, padding the rest.
    std::vector<std::uint8_t> buf;
    const std::uint8_t* src = pixels;
    // For a 4x4 texture and a 3x2 source with stride 12, the buffer has 64 bytes and source row 1
    // moves from byte 12 to byte 16. The uncovered pixels stay zero, that is, transparent.
    if (width != width_ || height != height_ || stride != width * 4) {
        buf.assign(std::size_t(width_) * height_ * 4, 0);
        for (int y = 0; y < height; ++y)
            std::memcpy(buf.data() + std::size_t(y) * width_ * 4, pixels + std::size_t(y) * stride,
                        std::size_t(width) * 4);
        src = buf.data();
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, name_);
    // The bytes are B, G, R, A; GL stores them as if R, G, B, A and the shaders swap back.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width_, height_, 0, GL_RGBA, GL_UNSIGNED_BYTE, src);
    c.check("glTexImage2D");
    // Assigned, not added, because each upload replaces the whole level: 256x256 counts 262144
    // bytes however often it is filled.
    storedBytes_ = std::size_t(width_) * height_ * 4;
}

void Texture::uploadCompressed(const std::string& format, const std::uint8_t*, std::size_t) {
    // Called for its checks, so a disposed texture or a lost context is reported ahead of the
    // format.
    use("Texture::uploadCompressed");
    throw Error("Unsupported compressed texture format: " + format);
}

} // namespace platform::gpu
