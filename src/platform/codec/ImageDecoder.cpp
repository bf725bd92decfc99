// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/codec/ImageDecoder.h"

#include <memory>

#include "platform/Files.h"
#include "platform/Loop.h"
#include "platform/Workers.h"
#include "platform/codec/Exif.h"
#include "platform/codec/Heif.h"
#include "platform/codec/Jpeg.h"
#include "platform/codec/JpegXr.h"
#include "platform/codec/Png.h"
#include "platform/codec/WebP.h"

namespace platform::codec {

namespace {
// One worker decodes requests in order; it is stopped and joined when the program ends, and
// results are no longer delivered then (the loop they would go to may be gone).
Workers& decoder() {
    // Made on the first asynchronous request; a program that only decodes synchronously starts no
    // thread.
    static Workers w(1);
    return w;
}

// Regular files only (a FIFO would block the worker for ever), and none above the cap.
Result<std::vector<uint8_t>> readFile(const std::string& path) {
    return Files::readBytes(path, ImageDecoder::MAX_FILE_BYTES);
}

} // namespace

// The tests run in this order and the first match wins. Decoding, checking and orientation all
// choose their branch by this answer, so a new format has to be added here and in their switches.
ImageFormat ImageDecoder::sniff(const uint8_t* data, size_t size) {
    if (Png::looksLike(data, size)) return ImageFormat::Png;
    if (Jpeg::looksLike(data, size)) return ImageFormat::Jpeg;
    if (JpegXr::looksLike(data, size)) return ImageFormat::JpegXr;
    if (WebP::looksLike(data, size)) return ImageFormat::WebP;
    if (Heif::looksLike(data, size)) return ImageFormat::Heif;
    return ImageFormat::Unknown;
}

namespace {
// Shrinks a picture that its decoder could only deliver at full size. A failure passes through
// untouched, as does a picture for which no size was asked.
Result<Bitmap> scaled(Result<Bitmap> full, DecodeSize want) {
    if (!full || !want.any()) return full;
    auto [w, h] = want.of(full->width(), full->height());
    // Nothing to shrink, so the pixels are returned without a pass through the scaler.
    if (w == full->width() && h == full->height()) return full;
    BoxScaler scaler(full->width(), full->height(), w, h, full->transparent());
    // The scaler expects all source rows from top to bottom before its result is taken.
    for (int y = 0; y < full->height(); ++y) scaler.addRow(full->row(y));
    return scaler.take();
}

std::string unknown(size_t size) {
    return size == 0 ? "No image data" : "Not an image in a known format";
}
} // namespace

Result<Bitmap> ImageDecoder::decode(const uint8_t* data, size_t size, DecodeSize want) {
    // PNG and JPEG XR are decoded whole and shrunk afterwards. The other three receive the wanted
    // size and deal with it themselves.
    switch (sniff(data, size)) {
    case ImageFormat::Png:
        return scaled(Png::decode(data, size), want);
    case ImageFormat::Jpeg:
        return Jpeg::decode(data, size, want);
    case ImageFormat::JpegXr:
        return scaled(JpegXr::decode(data, size), want);
    case ImageFormat::Heif:
        return Heif::decode(data, size, want);
    case ImageFormat::WebP:
        return WebP::decode(data, size, want);
    default:
        return Result<Bitmap>::failure(unknown(size));
    }
}

Result<ImageFormat> ImageDecoder::check(const uint8_t* data, size_t size, DecodeSize want) {
    using R = Result<ImageFormat>;
    const ImageFormat format = sniff(data, size);
    // Shared test for formats bounded by pixels and sides. The sides arrive as 64-bit numbers so
    // that the product cannot overflow: a HEIF of 10000 x 6000 has allowed sides, but its
    // 60,000,000 pixels exceed the 50,331,648 permitted.
    auto within = [&](int64_t w, int64_t h, int64_t maxPixels, int maxSide) -> R {
        if (w < 1 || h < 1) return R::failure("The picture has no size");
        if (w > maxSide || h > maxSide || w * h > maxPixels)
            return R::failure("Too large: " + std::to_string(w) + " x " + std::to_string(h));
        return format;
    };
    switch (format) {
    case ImageFormat::Jpeg: {
        auto probe = Jpeg::header(data, size);
        if (!probe) return R::failure(probe.error());
        // A JPEG is judged by the memory its decoder must hold at once and not by its pixels,
        // since it can be shrunk while it is read.
        if (probe->WorkingBytes > Jpeg::MAX_WORKING_BYTES)
            return R::failure("Too large: " + std::to_string(probe->Width) + " x " + std::to_string(probe->Height));
        return format;
    }
    case ImageFormat::Png: {
        auto s = Png::size(data, size);
        if (!s) return R::failure(s.error());
        // PNG is decoded at full size first, so the full picture has to fit a Bitmap even when a
        // small one is wanted.
        return within(s->first, s->second, Bitmap::MAX_PIXELS, Bitmap::MAX_SIDE);
    }
    case ImageFormat::Heif: {
        auto s = Heif::size(data, size);
        if (!s) return R::failure(s.error());
        return within(s->first, s->second, Heif::MAX_PIXELS, Heif::MAX_SIDE);
    }
    case ImageFormat::WebP: {
        auto s = WebP::size(data, size);
        if (!s) return R::failure(s.error());
        return within(s->first, s->second, WebP::MAX_PIXELS, 16383);
    }
    case ImageFormat::JpegXr:
        // No size is read for this format; the signature is enough to pass here.
        return format;
    default:
        return R::failure(unknown(size));
    }
}

// Says how the decoded pixels still have to be turned. HEIF and WebP keep their EXIF in a
// container, so the block is taken out first and then read like any other.
Result<int> ImageDecoder::orientation(const uint8_t* data, size_t size) {
    switch (sniff(data, size)) {
    case ImageFormat::Heif: {
        auto block = Heif::exif(data, size);
        if (!block) return Result<int>::failure(block.error());
        auto o = Exif::orientation(block->data(), block->size());
        // The decoder has already applied the file's own turning, and applying the EXIF value as
        // well would turn the picture twice. This is reached only with readable EXIF; without it
        // the failure is returned even for a file that turns itself.
        if (o && Heif::hasTransformations(data, size)) return 1;
        return o;
    }
    case ImageFormat::WebP: {
        auto block = WebP::exif(data, size);
        if (!block) return Result<int>::failure(block.error());
        return Exif::orientation(block->data(), block->size());
    }
    default:
        // JPEG files go in whole. Other bytes fail there, unless they are a bare EXIF block.
        return Exif::orientation(data, size);
    }
}

Result<Bitmap> ImageDecoder::decodeFile(const std::string& path) {
    auto bytes = readFile(path);
    if (!bytes) return Result<Bitmap>::failure(bytes.error());
    auto r = decode(*bytes);
    // The path is added because a decoder's message knows only the bytes.
    if (!r) return Result<Bitmap>::failure(r.error() + ": " + path);
    return r;
}

void ImageDecoder::decodeAsync(std::vector<uint8_t> bytes, Done done, Loop* loop, DecodeSize want) {
    // The job reaches the bytes through a shared pointer: copies of the job then share one buffer,
    // and the job can empty it although its own captures are constant.
    auto data = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
    decoder().run<Result<Bitmap>>(
        [data, want] {
            // The result is complete before the bytes are dropped, as the decoder reads from them
            // until it returns.
            auto result = decode(*data, want);
            data->clear();
            data->shrink_to_fit(); // the file's bytes go before the pixels travel
            return result;
        },
        std::move(done), loop);
}

void ImageDecoder::decodeFileAsync(std::string path, Done done, Loop* loop) {
    // The path is captured by value because the caller's string may be gone when the worker gets
    // to it. The file is read on the worker too, so the calling thread does not wait for the disk.
    decoder().run<Result<Bitmap>>([path] { return decodeFile(path); }, std::move(done), loop);
}

} // namespace platform::codec
