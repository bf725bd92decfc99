// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// EXIF metadata of JPEG files through libexif.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace platform::codec {

struct ExifValue {
    std::string text;            // libexif's readable form ("Right-top", "72", "Canon")
    std::vector<double> numbers; // the raw numbers of numeric entries (rationals divided out)
};

class Exif {
public:
    // The tags of the primary image directory (IFD0) by their EXIF names ("Orientation",
    // "Make", "XResolution", …), as the file has them. Fails for bytes that are neither a
    // JPEG file carrying EXIF data nor an EXIF block ("Exif\0\0" and TIFF data, as
    // Heif::exif and WebP::exif give it).
    static Result<std::map<std::string, ExifValue>> readPrimaryTags(const uint8_t* data, size_t size);
    // The "Orientation" tag, 1…8; 1 when the file has none or an out-of-range one. Fails
    // like readPrimaryTags.
    static Result<int> orientation(const uint8_t* data, size_t size);
};

} // namespace platform::codec
