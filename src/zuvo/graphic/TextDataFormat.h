// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The character format of a text box in a vector picture, or of a span of its characters
// (BeginIndex up to EndIndex).
#include <optional>
#include <string>

#include "platform/vector/TextFormat.h"

namespace zuvo {

class TextDataFormat {
public:
    // The largest font size a field is given.
    static constexpr double MAX_SIZE = 2048;

    std::string Font;
    std::uint32_t Color = 0; // 0xRRGGBB
    double Size = 12;
    std::string Align = "left"; // "left", "right", "center" or "justify"
    bool Bold = false, Italic = false;
    std::optional<double> Leading; // unset: the font's own
    int BeginIndex = 0, EndIndex = 0;

    platform::vector::TextFormat toTextFormat() const;
    // Every field but the indexes.
    bool equals(const TextDataFormat& other) const;
    bool operator==(const TextDataFormat& o) const {
        return equals(o) && BeginIndex == o.BeginIndex && EndIndex == o.EndIndex;
    }
};

} // namespace zuvo
