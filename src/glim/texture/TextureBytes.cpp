// SPDX-License-Identifier: GPL-3.0-or-later
#include "glim/texture/TextureBytes.h"

#include <algorithm>

#include "glim/texture/GlimUtils.h"
#include "zuvo/Console.h"

namespace glim {

// Cuts a slice out of a shared byte buffer and passes a copy of it, with the callback, to
// GlimUtils::decodeBytes. A length of zero means the rest of the buffer: 100 bytes from offset 30
// give 70.
TextureBytes::TextureBytes(std::shared_ptr<Bytes> bytes, unsigned offset, unsigned length)
    : Bytes_(std::move(bytes)), Offset(offset), Length(length) {
    if (Bytes_ && Length == 0 && Offset <= Bytes_->size()) Length = unsigned(Bytes_->size() - Offset);
}

void TextureBytes::loadBitmap(BitmapResult onResult, bool disposeAfter) {
    (void)disposeAfter; // the bitmap is shared: ours goes once onResult has run
    std::vector<std::uint8_t> slice;
    if (Bytes_) {
        // Start and length are cut to the buffer's present size, so an offset past the end gives
        // an empty slice.
        std::size_t start = std::min<std::size_t>(Offset, Bytes_->size());
        std::size_t len = std::min<std::size_t>(Length, Bytes_->size() - start);
        slice.assign(Bytes_->begin() + std::ptrdiff_t(start), Bytes_->begin() + std::ptrdiff_t(start + len));
    }
    GlimUtils::decodeBytes(std::move(slice), std::move(onResult));
}

void TextureBytes::bitmapDataFromBytes(std::shared_ptr<Bytes> bytes, BitmapResult onResult) {
    GlimUtils::decodeBytes(bytes ? *bytes : Bytes(), std::move(onResult));
}

} // namespace glim
