// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Character formatting. An unset field means "unchanged" when a format is applied and
// "mixed" when the format of a range is read back.
#include <cstdint>
#include <optional>
#include <string>

namespace platform::vector {

enum class TextAlign { Left, Right, Center, Justify };
// Reads "left", "right", "center" (or "centre"), "justify"; anything else is left.
TextAlign parseTextAlign(const std::string& text);

struct TextFormat {
    std::optional<std::string> font;
    std::optional<double> size;     // pixels
    std::optional<uint32_t> color;  // 0xRRGGBB
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<TextAlign> align; // applies to the whole field

    TextFormat() = default;
    TextFormat(std::string f, double s, uint32_t c = 0, bool b = false, bool i = false, TextAlign a = TextAlign::Left)
        : font(std::move(f)), size(s), color(c), bold(b), italic(i), align(a) {}

    // Fields set in other replace ours.
    void merge(const TextFormat& other) {
        if (other.font) font = other.font;
        if (other.size) size = other.size;
        if (other.color) color = other.color;
        if (other.bold) bold = other.bold;
        if (other.italic) italic = other.italic;
        if (other.align) align = other.align;
    }
    bool operator==(const TextFormat&) const = default;
};

} // namespace platform::vector
