// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The part of the window the app lives in. The app is laid out for portrait screens, 768
// units wide and at least 1024 tall; a window relatively wider than that (a landscape
// desktop) shows it in a centred area as tall as the window and 768 / 1024 of that wide,
// with plain bars at the sides. Any other window is all app. Everything above the platform
// layer sees only the area: its size is the app's own pixel size, its top-left corner is (0, 0).
// Windows opened without WindowOptions::portraitApp are all app whatever their shape.
//
// An app laid out once (WindowOptions::scaleToFit) keeps its own pixel size whatever the
// window manager makes of the window later: the area is then that size scaled to fit the
// window, centred, with bars beside it or above and below; drawing and pointers go through
// the same scale.
#include <algorithm>
#include <cstdint>

namespace platform {

struct AppArea {
    int x = 0, y = 0, width = 0, height = 0; // where the app shows, drawable pixels from the window's top left
    int windowWidth = 0, windowHeight = 0;   // the whole drawable
    // The app's own pixel size when it is shown scaled to width x height; 0 when it is shown
    // at its own size.
    int appWidth = 0, appHeight = 0;
    bool operator==(const AppArea&) const = default;

    bool hasBars() const { return width < windowWidth || height < windowHeight; }
    bool scaled() const { return appWidth > 0; }
    // The app's own pixel size: what its back buffer, its stage and its pointers count in.
    int ownWidth() const { return appWidth > 0 ? appWidth : width; }
    int ownHeight() const { return appHeight > 0 ? appHeight : height; }
    // Shown pixels per app pixel, across and down.
    double scaleX() const { return appWidth > 0 ? double(width) / appWidth : 1.0; }
    double scaleY() const { return appHeight > 0 ? double(height) / appHeight : 1.0; }
    // (px, py) in the app's own pixels from the area's top left.
    bool contains(double px, double py) const { return px >= 0 && px < ownWidth() && py >= 0 && py < ownHeight(); }

    static constexpr AppArea whole(int width, int height) { return AppArea{0, 0, width, height, width, height}; }
    // The area of a portrait app in a window whose drawable is `width` x `height` pixels.
    static constexpr AppArea of(int width, int height) {
        if (width <= 0 || height <= 0 || height * 768 >= width * 1024) return whole(width, height);
        int w = (height * 768 + 512) / 1024; // rounded to whole pixels
        if (w < 1) w = 1;
        return AppArea{(width - w) / 2, 0, w, height, width, height};
    }
    // An app of `ownWidth` x `ownHeight` pixels in a window whose drawable is `width` x
    // `height`: as large as fits, its shape kept, centred (the odd pixel goes right or down).
    static constexpr AppArea fit(int ownWidth, int ownHeight, int width, int height) {
        if (ownWidth <= 0 || ownHeight <= 0) return whole(width, height);
        // A window with no room (minimised) keeps the app as it is.
        if (width <= 0 || height <= 0) return whole(ownWidth, ownHeight);
        long long w = width, h = height;
        if (w * ownHeight <= h * ownWidth) {
            h = std::max(1LL, (w * ownHeight * 2 + ownWidth) / (2LL * ownWidth)); // rounded
        } else {
            w = std::max(1LL, (h * ownWidth * 2 + ownHeight) / (2LL * ownHeight));
        }
        AppArea a{int((width - w) / 2), int((height - h) / 2), int(w), int(h), width, height};
        if (a.width != ownWidth || a.height != ownHeight) {
            a.appWidth = ownWidth;
            a.appHeight = ownHeight;
        }
        return a;
    }
    // The bars' colour (0xRRGGBB): a deep dusk blue that sits quietly beside the sky and
    // meadow of the background picture.
    static constexpr std::uint32_t BAR_COLOR = 0x23404F;
};

} // namespace platform
