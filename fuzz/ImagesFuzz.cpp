// SPDX-License-Identifier: GPL-3.0-or-later
// The image decoders, told apart by their first bytes (PNG, JPEG, HEIF, WebP; JPEG XR has a
// target of its own), at their full size and at the outliner's and a thumbnail's, the header
// check that comes before, and the EXIF reader of camera photos (in JPEG, HEIF and WebP). A
// decoded picture has a size, and at most the size asked for.
#include <algorithm>
#include <cstdint>

#include "FuzzSupport.h"
#include "platform/codec/Exif.h"
#include "platform/codec/ImageDecoder.h"

using platform::codec::DecodeSize;
using platform::codec::ImageDecoder;
using platform::codec::ImageFormat;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::codec::Exif::readPrimaryTags(data, size);
    if (auto o = platform::codec::Exif::orientation(data, size)) fuzz::check(*o >= 1 && *o <= 8);
    if (auto o = ImageDecoder::orientation(data, size)) fuzz::check(*o >= 1 && *o <= 8);
    if (ImageDecoder::sniff(data, size) == ImageFormat::JpegXr) return 0;
    ImageDecoder::check(data, size);
    auto bitmap = ImageDecoder::decode(data, size);
    if (bitmap) fuzz::check(bitmap->width() > 0 && bitmap->height() > 0);
    DecodeSize fit{64, 0};
    if (auto small = ImageDecoder::decode(data, size, fit))
        fuzz::check(small->width() > 0 && small->height() > 0 && std::max(small->width(), small->height()) <= 64);
    DecodeSize thumb{0, 16};
    if (auto t = ImageDecoder::decode(data, size, thumb)) fuzz::check(t->width() > 0 && t->height() > 0);
    return 0;
}
