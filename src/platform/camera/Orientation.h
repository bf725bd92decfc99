// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The EXIF "Orientation" record (tag 0x0112) as pixel moves: how a picture stored in the
// sensor's orientation is turned or mirrored to stand the right way up. All eight are exact
// quarter turns and mirrors, so no pixel is blended.
#include "platform/vector/Bitmap.h"

namespace platform::camera {

class Orientation {
public:
    // Values outside 2…8 count as 1 (as stored).
    static int normalized(int orientation) { return orientation >= 2 && orientation <= 8 ? orientation : 1; }
    // 5 to 8 swap width and height.
    static bool swapsSides(int orientation) { return normalized(orientation) >= 5; }
    // The map from a width × height input to the upright output: a point (x, y) of the input
    // lands at transform.apply(x, y). Pixel centres stay pixel centres.
    static Matrix transform(int orientation, int width, int height);
    // A new upright bitmap, with the input's transparency; the input itself for 1.
    static Bitmap apply(const Bitmap& input, int orientation);
};

} // namespace platform::camera
