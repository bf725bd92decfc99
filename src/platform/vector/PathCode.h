// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The numbering of path commands when a path travels as a list of codes and a list of
// coordinates (the vector picture files store paths this way). This is the one place the
// numbers are written down; readers and writers of such lists use these names.
//
//   code  command          coordinates taken
//   0     NO_OP            0
//   1     MOVE_TO          2  (x, y)
//   2     LINE_TO          2  (x, y)
//   3     CURVE_TO         4  (control x, y, anchor x, y): quadratic
//   4     WIDE_MOVE_TO     4  (ignored pair, x, y)
//   5     WIDE_LINE_TO     4  (ignored pair, x, y)
//   6     CUBIC_CURVE_TO   6  (control 1 x, y, control 2 x, y, anchor x, y)
//   7     CLOSE_PATH       0  (back to the sub-path's start)
// Any other code ends the path: what follows cannot be interpreted.
#include <cstdint>

namespace platform::vector {

struct PathCode {
    static constexpr std::uint8_t NO_OP = 0;
    static constexpr std::uint8_t MOVE_TO = 1;
    static constexpr std::uint8_t LINE_TO = 2;
    static constexpr std::uint8_t CURVE_TO = 3;
    static constexpr std::uint8_t WIDE_MOVE_TO = 4;
    static constexpr std::uint8_t WIDE_LINE_TO = 5;
    static constexpr std::uint8_t CUBIC_CURVE_TO = 6;
    static constexpr std::uint8_t CLOSE_PATH = 7;

    // The coordinates (numbers, not pairs) a code takes; -1 for an unknown code.
    static constexpr int coordinateCount(std::uint8_t code) {
        switch (code) {
        case NO_OP:
            return 0;
        case MOVE_TO:
        case LINE_TO:
            return 2;
        case CURVE_TO:
        case WIDE_MOVE_TO:
        case WIDE_LINE_TO:
            return 4;
        case CUBIC_CURVE_TO:
            return 6;
        case CLOSE_PATH:
            return 0;
        default:
            return -1;
        }
    }
};

} // namespace platform::vector
