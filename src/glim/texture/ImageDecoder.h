#pragma once
// Decodes image files (PNG) into premultiplied bitmaps. Failures carry a description.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/vector/Bitmap.h"

namespace glim {

class ImageDecoder {
public:
    // None and `error` filled when the bytes are not a readable image.
    static std::shared_ptr<platform::Bitmap> decode(const std::uint8_t* data, std::size_t length, std::string& error);
    static std::shared_ptr<platform::Bitmap> decodeFile(const std::string& path, std::string& error);
};

} // namespace glim
