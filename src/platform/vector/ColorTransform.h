// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Per-channel colour change: c' = c × multiplier + offset (offsets in 0…255), applied to
// unpremultiplied colour, alpha included, the result clamped to 0…255.
#include <cstdint>

namespace platform::vector {

struct ColorTransform {
    double redMultiplier = 1, greenMultiplier = 1, blueMultiplier = 1, alphaMultiplier = 1;
    double redOffset = 0, greenOffset = 0, blueOffset = 0, alphaOffset = 0;

    bool isIdentity() const {
        return redMultiplier == 1 && greenMultiplier == 1 && blueMultiplier == 1 && alphaMultiplier == 1 &&
               redOffset == 0 && greenOffset == 0 && blueOffset == 0 && alphaOffset == 0;
    }
    // Only alpha is scaled: drawable with a plain paint-with-alpha.
    bool onlyAlpha() const {
        return redMultiplier == 1 && greenMultiplier == 1 && blueMultiplier == 1 && redOffset == 0 &&
               greenOffset == 0 && blueOffset == 0 && alphaOffset == 0;
    }
    // A transform that paints everything in one colour (0xRRGGBB), alpha kept.
    static ColorTransform tintTo(uint32_t rgb) {
        ColorTransform t;
        t.redMultiplier = t.greenMultiplier = t.blueMultiplier = 0;
        t.redOffset = (rgb >> 16) & 255;
        t.greenOffset = (rgb >> 8) & 255;
        t.blueOffset = rgb & 255;
        return t;
    }
    // this applied after inner
    ColorTransform concat(const ColorTransform& inner) const {
        ColorTransform r;
        r.redMultiplier = redMultiplier * inner.redMultiplier;
        r.greenMultiplier = greenMultiplier * inner.greenMultiplier;
        r.blueMultiplier = blueMultiplier * inner.blueMultiplier;
        r.alphaMultiplier = alphaMultiplier * inner.alphaMultiplier;
        r.redOffset = redOffset + redMultiplier * inner.redOffset;
        r.greenOffset = greenOffset + greenMultiplier * inner.greenOffset;
        r.blueOffset = blueOffset + blueMultiplier * inner.blueOffset;
        r.alphaOffset = alphaOffset + alphaMultiplier * inner.alphaOffset;
        return r;
    }
    // Unpremultiplied 0xAARRGGBB in and out.
    uint32_t apply(uint32_t argb) const {
        auto ch = [](double v) -> uint32_t { return v <= 0 ? 0 : v >= 255 ? 255 : uint32_t(v + 0.5); };
        uint32_t a = ch(((argb >> 24) & 255) * alphaMultiplier + alphaOffset);
        uint32_t r = ch(((argb >> 16) & 255) * redMultiplier + redOffset);
        uint32_t g = ch(((argb >> 8) & 255) * greenMultiplier + greenOffset);
        uint32_t b = ch((argb & 255) * blueMultiplier + blueOffset);
        return (a << 24) | (r << 16) | (g << 8) | b;
    }
    bool operator==(const ColorTransform&) const = default;
};

} // namespace platform::vector
