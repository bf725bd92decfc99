// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/camera/Orientation.h"

namespace platform::camera {

Matrix Orientation::transform(int orientation, int width, int height) {
    const double W = width, H = height;
    switch (normalized(orientation)) {
    case 2:
        return {-1, 0, 0, 1, W, 0}; // (W - x, y)
    case 3:
        return {-1, 0, 0, -1, W, H}; // (W - x, H - y)
    case 4:
        return {1, 0, 0, -1, 0, H}; // (x, H - y)
    case 5:
        return {0, 1, 1, 0, 0, 0}; // (y, x)
    case 6:
        return {0, 1, -1, 0, H, 0}; // (H - y, x)
    case 7:
        return {0, -1, -1, 0, H, W}; // (H - y, W - x)
    case 8:
        return {0, -1, 1, 0, 0, W}; // (y, W - x)
    default:
        return {};
    }
}

Bitmap Orientation::apply(const Bitmap& input, int orientation) {
    const int o = normalized(orientation);
    if (o == 1) return input;
    const int w = input.width(), h = input.height();
    const int outW = swapsSides(o) ? h : w, outH = swapsSides(o) ? w : h;
    Bitmap out(outW, outH, input.transparent(), input.transparent() ? 0x00000000 : 0xFF000000);
    // Whole pixels move as the transform moves their corners: the input pixel (x, y) covers
    // [x, x+1) × [y, y+1), whose image is one output pixel. Moving the words directly keeps
    // it exact and quick.
    const Matrix m = transform(o, w, h);
    for (int y = 0; y < h; ++y) {
        const uint32_t* src = input.row(y);
        for (int x = 0; x < w; ++x) {
            double cx, cy;
            m.apply(x + 0.5, y + 0.5, cx, cy);
            out.row(int(cy))[int(cx)] = src[x];
        }
    }
    return out;
}

} // namespace platform::camera
