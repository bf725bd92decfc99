#pragma once
// The part of the window the app lives in. The app is laid out for portrait screens, 768
// units wide and at least 1024 tall; a window relatively wider than that (a landscape
// desktop) shows it in a centred area as tall as the window and 768 / 1024 of that wide,
// with plain bars at the sides. Any other window is all app. Everything above the platform
// layer sees only the area: its size is the window's size, its top-left corner is (0, 0).
// Windows opened without WindowOptions::portraitApp are all app whatever their shape.
#include <cstdint>

namespace platform {

struct AppArea {
    int x = 0, y = 0, width = 0, height = 0; // drawable pixels, from the window's top left
    int windowWidth = 0, windowHeight = 0;   // the whole drawable
    bool operator==(const AppArea&) const = default;

    bool hasBars() const { return width < windowWidth || height < windowHeight; }
    // (px, py) from the area's top left.
    bool contains(double px, double py) const { return px >= 0 && px < width && py >= 0 && py < height; }

    static constexpr AppArea whole(int width, int height) { return AppArea{0, 0, width, height, width, height}; }
    // The area of a portrait app in a window whose drawable is `width` x `height` pixels.
    static constexpr AppArea of(int width, int height) {
        if (width <= 0 || height <= 0 || height * 768 >= width * 1024) return whole(width, height);
        int w = (height * 768 + 512) / 1024; // rounded to whole pixels
        if (w < 1) w = 1;
        return AppArea{(width - w) / 2, 0, w, height, width, height};
    }
    // The bars' colour (0xRRGGBB): a deep dusk blue that sits quietly beside the sky and
    // meadow of the background picture.
    static constexpr std::uint32_t BAR_COLOR = 0x23404F;
};

} // namespace platform
