#pragma once
// The image decoder: PNG, JPEG and JPEG XR from bytes or files, told apart by their first
// bytes. Synchronous calls are for tools and workers; the asynchronous ones decode on a
// worker thread and report on the event thread of the given loop, exactly once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "platform/vector/Bitmap.h"

namespace platform {
class Loop;
}

namespace platform::codec {

enum class ImageFormat { Unknown, Png, Jpeg, JpegXr };

class ImageDecoder {
public:
    // Files above this size are refused before they are read.
    static constexpr size_t MAX_FILE_BYTES = 64u * 1024 * 1024; // a camera photo is a fraction of it

    static ImageFormat sniff(const uint8_t* data, size_t size);
    static Result<Bitmap> decode(const uint8_t* data, size_t size);
    static Result<Bitmap> decode(const std::vector<uint8_t>& bytes) { return decode(bytes.data(), bytes.size()); }
    static Result<Bitmap> decodeFile(const std::string& path);

    using Done = std::function<void(Result<Bitmap>)>;
    // The loop must outlive the request (the app's loop does). Loop::main() when null.
    static void decodeAsync(std::vector<uint8_t> bytes, Done done, Loop* loop = nullptr);
    static void decodeFileAsync(std::string path, Done done, Loop* loop = nullptr);
};

} // namespace platform::codec
