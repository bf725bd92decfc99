// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading and writing FVG vector pictures and FVL picture libraries. Every number in
// these files is little-endian, including the 16-bit length before each text.
//
//   FVG:  version i8 (VERSION), then an image record
//   FVL:  count i16, then per picture: name (text), a whole FVG file; names in text order
//   image record:  name (text, empty = none); metadata flag [u16 count, per entry: name,
//     kind u8 (MDT_STRING: text | MDT_VECTOR: x, y f32 | 0: no value)]; entity count u16,
//     per entity: kind u8 (ET_GRAPHICS_DATA: command list | ET_TEXT_DATA: text record |
//     ET_IMAGE_DATA: image record | 0: nothing); frame count u16, per frame: image record
//   command list: u16 count of command records (kind u8 IGD_..., then its payload)
//   matrix: form i8 (0 none | 1 a b c d tx ty f32 | 2 identity | 3 tx ty f32)
//
// A reader takes outside bytes: every length and count is checked against the bytes
// present, nesting is limited, and a truncated or corrupt file is logged and gives an
// empty result (the image is left unchanged); it never throws.
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/vector/Bitmap.h"
#include "zuvo/ByteArray.h"
#include "zuvo/graphic/ImageData.h"

namespace zuvo {

class ImageDataFVG {
public:
    static constexpr int VERSION = 1;

    static constexpr std::uint8_t MDT_STRING = 1, MDT_VECTOR = 2;
    static constexpr std::uint8_t ET_GRAPHICS_DATA = 1, ET_TEXT_DATA = 2, ET_IMAGE_DATA = 3;
    static constexpr std::uint8_t IGD_NULL = 0, IGD_BITMAP_FILL = 1, IGD_END_FILL = 2, IGD_GRADIENT_FILL = 3,
                                  IGD_PATH = 4, IGD_SHADER_FILL = 5, IGD_SOLID_FILL = 6, IGD_STROKE = 7,
                                  IGD_TRIANGLE_PATH = 8;
    static constexpr std::uint8_t TA_LEFT = 1, TA_RIGHT = 2, TA_CENTER = 3, TA_JUSTIFY = 4;
    static constexpr std::uint8_t TS_NORMAL = 1, TS_BOLD = 2, TS_ITALIC = 3, TS_BOLD_ITALIC = 4;
    static constexpr std::int8_t MATRIX_NONE = 0, MATRIX_FULL = 1, MATRIX_IDENTITY = 2, MATRIX_TRANSLATION = 3;
    // Images inside images (entities, frames) deeper than this make a file corrupt.
    static constexpr int MAX_DEPTH = 64;
    // A picture read holds at most this many bytes of memory per byte of its file (and
    // never less than MEMORY_FLOOR in all): a file of tiny records is refused rather than
    // blown up. Drawings made by the writer take 3 to 14 bytes a byte (a command is a few
    // file bytes but a 360-byte record in memory; coordinates go from 4 bytes to 8), so 16
    // keeps every real picture and holds a 64 MB package member to 1 GB at most.
    static constexpr std::size_t MEMORY_PER_BYTE = 16;
    static constexpr std::size_t MEMORY_FLOOR = std::size_t(16) << 20;

    // A new picture; an empty one when the input is not a readable FVG.
    static std::shared_ptr<ImageData> read(ByteArray& input);
    // Reads into image; false (image unchanged) on a bad version, truncation or corruption.
    static bool readTo(ByteArray& input, ImageData& image);
    // Name to picture; empty when the library cannot be read whole.
    static std::map<std::string, std::shared_ptr<ImageData>> readLibrary(ByteArray& input);

    static ByteArray write(const ImageData& image);
    static void writeTo(const ImageData& image, ByteArray& output);
    static ByteArray writeLibrary(const std::map<std::string, std::shared_ptr<ImageData>>& library);
    static void writeLibraryTo(const std::map<std::string, std::shared_ptr<ImageData>>& library, ByteArray& output);

    // Throws EOFError when truncated (these two are building blocks of the others).
    static std::optional<platform::Matrix> readMatrix(ByteArray& input);
    static void writeMatrix(const std::optional<platform::Matrix>& matrix, ByteArray& output);
};

} // namespace zuvo
