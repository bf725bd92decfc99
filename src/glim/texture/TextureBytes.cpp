#include "glim/texture/TextureBytes.h"

#include <algorithm>

#include "glim/texture/GlimUtils.h"
#include "glim/texture/ImageDecoder.h"
#include "zuvo/Console.h"

namespace glim {

TextureBytes::TextureBytes(std::shared_ptr<Bytes> bytes, unsigned offset, unsigned length)
    : Bytes_(std::move(bytes)), Offset(offset), Length(length) {
    if (Bytes_ && Length == 0 && Offset <= Bytes_->size()) Length = unsigned(Bytes_->size() - Offset);
}

namespace {
void decodeAndReport(std::shared_ptr<TextureBytes::Bytes> keep, const std::uint8_t* data, std::size_t length,
                     TextureBytes::BitmapResult onResult) {
    std::string error;
    auto bmp = ImageDecoder::decode(data, length, error);
    if (!bmp) zuvo::Console::error("Error loading texture image: " + error);
    GlimUtils::post([bmp, onResult = std::move(onResult), keep]() mutable {
        if (onResult) onResult(std::move(bmp));
    });
}
} // namespace

void TextureBytes::loadBitmap(BitmapResult onResult, bool disposeAfter) {
    (void)disposeAfter; // the bitmap is shared: ours goes once onResult has run
    if (!Bytes_) {
        decodeAndReport(nullptr, nullptr, 0, std::move(onResult));
        return;
    }
    std::size_t start = std::min<std::size_t>(Offset, Bytes_->size());
    std::size_t len = std::min<std::size_t>(Length, Bytes_->size() - start);
    decodeAndReport(Bytes_, Bytes_->data() + start, len, std::move(onResult));
}

void TextureBytes::bitmapDataFromBytes(std::shared_ptr<Bytes> bytes, BitmapResult onResult) {
    if (!bytes) {
        decodeAndReport(nullptr, nullptr, 0, std::move(onResult));
        return;
    }
    decodeAndReport(bytes, bytes->data(), bytes->size(), std::move(onResult));
}

} // namespace glim
