// The image decoders, told apart by their first bytes (PNG, JPEG; JPEG XR has a target of
// its own), and the EXIF reader of camera photos. A decoded picture has the size it says.
#include <cstdint>

#include "FuzzSupport.h"
#include "platform/codec/Exif.h"
#include "platform/codec/ImageDecoder.h"

using platform::codec::ImageDecoder;
using platform::codec::ImageFormat;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::codec::Exif::readPrimaryTags(data, size);
    if (auto o = platform::codec::Exif::orientation(data, size)) fuzz::check(*o >= 1 && *o <= 8);
    if (ImageDecoder::sniff(data, size) == ImageFormat::JpegXr) return 0;
    auto bitmap = ImageDecoder::decode(data, size);
    if (bitmap) fuzz::check(bitmap->width() > 0 && bitmap->height() > 0);
    return 0;
}
