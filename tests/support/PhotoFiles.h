// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Photo files made by the tests: JPEGs with an EXIF orientation record, and damaged ones.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/codec/Jpeg.h"
#include "platform/vector/Bitmap.h"

namespace phototest {

// The JPEG with an APP1 EXIF block (little-endian TIFF, one IFD0 entry: Orientation)
// right after its start marker.
inline platform::Bytes withOrientation(const platform::Bytes& jpeg, int orientation) {
    const std::uint8_t tiff[] = {'I',  'I',  42, 0, 8, 0, 0, 0, // header, IFD0 at 8
                                 1,    0,                       // one entry
                                 0x12, 0x01, 3,  0, 1, 0, 0, 0, std::uint8_t(orientation),
                                 0,    0,    0,  0, 0, 0, 0}; // no next IFD
    platform::Bytes app1 = {'E', 'x', 'i', 'f', 0, 0};
    app1.insert(app1.end(), std::begin(tiff), std::end(tiff));
    const std::size_t length = app1.size() + 2;
    platform::Bytes out(jpeg.begin(), jpeg.begin() + 2);
    out.push_back(0xFF);
    out.push_back(0xE1);
    out.push_back(std::uint8_t(length >> 8));
    out.push_back(std::uint8_t(length & 0xFF));
    out.insert(out.end(), app1.begin(), app1.end());
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

// A w x h opaque picture whose four quadrants are red (top-left), green (top-right), blue
// (bottom-left) and white (bottom-right): large blocks survive JPEG's losses.
inline platform::Bitmap quadrants(int w, int h) {
    platform::Bitmap b(w, h, false, 0xFF000000);
    b.fillRect(0, 0, w / 2, h / 2, 0xFFFF0000);
    b.fillRect(w / 2, 0, w - w / 2, h / 2, 0xFF00FF00);
    b.fillRect(0, h / 2, w / 2, h - h / 2, 0xFF0000FF);
    b.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, 0xFFFFFFFF);
    return b;
}

inline platform::Bytes jpegOf(const platform::Bitmap& b, int quality = 90) {
    return *platform::codec::Jpeg::encode(b, quality);
}

// The JPEG's frame header claims width x height (the data stays what it was).
inline platform::Bytes withClaimedSize(platform::Bytes jpeg, int width, int height) {
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = std::uint8_t(height >> 8);
            jpeg[i + 6] = std::uint8_t(height & 0xFF);
            jpeg[i + 7] = std::uint8_t(width >> 8);
            jpeg[i + 8] = std::uint8_t(width & 0xFF);
            break;
        }
    }
    return jpeg;
}

inline void write(const std::filesystem::path& file, const platform::Bytes& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Red, green and blue within tolerance of the expected colour.
inline bool near(std::uint32_t argb, std::uint32_t expected, int tolerance = 40) {
    for (int shift : {16, 8, 0}) {
        int a = int((argb >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
        if (std::abs(a - e) > tolerance) return false;
    }
    return true;
}

} // namespace phototest
