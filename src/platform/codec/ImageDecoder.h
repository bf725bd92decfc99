// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The image decoder: PNG, JPEG, JPEG XR, HEIF (HEIC) and WebP from bytes or files, told apart
// by their first bytes, decoded at the size they are needed. Synchronous calls are for tools and workers; the asynchronous ones decode on a
// worker thread and report on the event thread of the given loop, exactly once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "platform/codec/DecodeSize.h"
#include "platform/vector/Bitmap.h"

namespace platform {
class Loop;
}

namespace platform::codec {

enum class ImageFormat { Unknown, Png, Jpeg, JpegXr, Heif, WebP };

class ImageDecoder {
public:
    // Files above this size are refused before they are read.
    static constexpr size_t MAX_FILE_BYTES = 64u * 1024 * 1024; // a camera photo is a fraction of it

    static ImageFormat sniff(const uint8_t* data, size_t size);
    // Scaled down to the size wanted (DecodeSize) while it is decoded where the format allows
    // (JPEG by eighths, WebP), otherwise after; never larger than it is.
    static Result<Bitmap> decode(const uint8_t* data, size_t size, DecodeSize want = {});
    static Result<Bitmap> decode(const std::vector<uint8_t>& bytes, DecodeSize want = {}) {
        return decode(bytes.data(), bytes.size(), want);
    }
    // Whether the bytes can be decoded at the size wanted within the decoders' memory bounds,
    // from their header alone (a damaged body still fails later): the reason when not.
    static Result<ImageFormat> check(const uint8_t* data, size_t size, DecodeSize want = {});
    // The EXIF orientation (1…8) the picture still needs once decoded: a JPEG's or WebP's
    // EXIF record, a HEIF file's unless the file turns its picture itself. Fails when the file
    // carries no readable EXIF data.
    static Result<int> orientation(const uint8_t* data, size_t size);
    static Result<Bitmap> decodeFile(const std::string& path);

    using Done = std::function<void(Result<Bitmap>)>;
    // The loop must outlive the request (the app's loop does). Loop::main() when null.
    static void decodeAsync(std::vector<uint8_t> bytes, Done done, Loop* loop = nullptr, DecodeSize want = {});
    static void decodeFileAsync(std::string path, Done done, Loop* loop = nullptr);
};

} // namespace platform::codec
