/*
 * Turns PNG bytes or a PNG file into a premultiplied bitmap through libpng's simplified read API.
 * decodeFile reads the whole file into memory and hands it to decode, which checks the signature
 * and the image size before it allocates the bitmap. Each failure returns null and leaves the
 * reason in `error`.
 */
#include "glim/texture/ImageDecoder.h"

#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace glim {

std::shared_ptr<platform::Bitmap> ImageDecoder::decode(const std::uint8_t* data, std::size_t length,
                                                       std::string& error) {
    // The PNG signature is eight bytes long, so shorter input is refused before png_sig_cmp can
    // read past its end.
    if (!data || length < 8 || png_sig_cmp(data, 0, 8) != 0) {
        error = "Unsupported or corrupt image data";
        return nullptr;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, length)) {
        error = std::string("PNG: ") + image.message;
        return nullptr;
    }
    // Set only after begin_read, which fills in the file's own format; finish_read then converts
    // to this one.
    image.format = PNG_FORMAT_BGRA; // Cairo's ARGB32 byte order on little-endian machines
    if (!platform::Bitmap::sizeAllowed(image.width, image.height)) {
        png_image_free(&image);
        error = "Image too large";
        return nullptr;
    }
    auto bmp = std::make_shared<platform::Bitmap>(int(image.width), int(image.height), true);
    if (!png_image_finish_read(&image, nullptr, bmp->data(), bmp->stride(), nullptr)) {
        error = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return nullptr;
    }
    // libpng gives straight alpha; bitmaps hold premultiplied colour.
    for (int y = 0; y < bmp->height(); ++y) {
        std::uint32_t* row = bmp->row(y);
        for (int x = 0; x < bmp->width(); ++x) row[x] = platform::premultiply(row[x]);
    }
    return bmp;
}

std::shared_ptr<platform::Bitmap> ImageDecoder::decodeFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Cannot open file: " + path;
        return nullptr;
    }
    // The extra parentheses keep this from being parsed as a function declaration. An empty file
    // gives length 0, which decode refuses.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return decode(bytes.data(), bytes.size(), error);
}

} // namespace glim
