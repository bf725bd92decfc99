// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/codec/Png.h"

#include <bit>
#include <cstring>
#include <png.h>
#include <string>

namespace platform::codec {

// Reads and writes PNG data in memory through libpng's png_image interface, converting between its
// straight-alpha bytes and the premultiplied words of a Bitmap. decode lets libpng read the
// header, checks the size, has the pixels written into the bitmap and premultiplies them there;
// encode unpremultiplies into a packed buffer and runs libpng twice, for the length and then for
// the bytes. size reads the header by hand and decodes nothing. decode has libpng write bytes that
// it then reads as words, hence the assertion on byte order.
static_assert(std::endian::native == std::endian::little, "pixel words are stored as B, G, R, A bytes");

bool Png::looksLike(const uint8_t* data, size_t size) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return data && size >= 8 && std::memcmp(data, sig, 8) == 0;
}

Result<std::pair<int, int>> Png::size(const uint8_t* data, size_t size) {
    using R = Result<std::pair<int, int>>;
    // signature, then the IHDR chunk: length, "IHDR", width, height
    if (!looksLike(data, size) || size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0)
        return R::failure("PNG cannot be read: no header");
    auto be = [&](size_t at) {
        return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
    };
    const uint32_t w = be(16), h = be(20);
    // PNG allows sizes up to 2^31 - 1; anything above would turn negative in the cast to int.
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return R::failure("PNG cannot be read: bad size");
    return std::pair<int, int>{int(w), int(h)};
}

Result<Bitmap> Png::decode(const uint8_t* data, size_t size) {
    using R = Result<Bitmap>;
    if (!looksLike(data, size)) return R::failure("Not a PNG file");
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        std::string msg = image.message;
        png_image_free(&image);
        return R::failure("PNG cannot be read: " + msg);
    }
    if (!Bitmap::sizeAllowed(image.width, image.height)) {
        std::string msg = "PNG too large: " + std::to_string(image.width) + " x " + std::to_string(image.height);
        png_image_free(&image);
        return R::failure(msg);
    }
    // Read before the next line replaces the file's own format with the one wanted.
    bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0; // an alpha channel or a transparent colour
    image.format = PNG_FORMAT_BGRA; // straight alpha, sRGB
    // 16-bit files without gamma information are sRGB like 8-bit ones, not linear
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    Bitmap out(int(image.width), int(image.height), alpha);
    // libpng counts the stride in components, which are single bytes in this format, so the
    // bitmap's byte stride fits as it is.
    if (!png_image_finish_read(&image, nullptr, out.data(), out.stride(), nullptr)) {
        std::string msg = image.message;
        png_image_free(&image);
        return R::failure("PNG cannot be read: " + msg);
    }
    for (int y = 0; y < out.height(); ++y) {
        uint32_t* row = out.row(y);
        // Done in place; where alpha is 255 the word stays the same.
        for (int x = 0; x < out.width(); ++x) row[x] = premultiply(row[x]);
    }
    return out;
}

Result<std::vector<uint8_t>> Png::encode(const Bitmap& bitmap) {
    using R = Result<std::vector<uint8_t>>;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(bitmap.width());
    image.height = png_uint_32(bitmap.height());
    // straight alpha rows of B, G, R, A bytes (B, G, R for an opaque bitmap)
    int channels = bitmap.transparent() ? 4 : 3;
    image.format = bitmap.transparent() ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    std::vector<uint8_t> px(size_t(bitmap.width()) * bitmap.height() * channels);
    uint8_t* p = px.data();
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            uint32_t c = unpremultiply(bitmap.row(y)[x]);
            *p++ = uint8_t(c);
            *p++ = uint8_t(c >> 8);
            *p++ = uint8_t(c >> 16);
            if (channels == 4) *p++ = uint8_t(c >> 24);
        }
    // With no buffer, the first call only works out the length; the second writes into a vector of
    // that size. A row stride of 0 means rows packed without gaps, as px holds them.
    png_alloc_size_t len = 0;
    if (!png_image_write_to_memory(&image, nullptr, &len, 0, px.data(), 0, nullptr))
        return R::failure(std::string("PNG cannot be written: ") + image.message);
    std::vector<uint8_t> out(len);
    if (!png_image_write_to_memory(&image, out.data(), &len, 0, px.data(), 0, nullptr))
        return R::failure(std::string("PNG cannot be written: ") + image.message);
    // The second call sets len to the bytes it really wrote.
    out.resize(len);
    return out;
}

} // namespace platform::codec
