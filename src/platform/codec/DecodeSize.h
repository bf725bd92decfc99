// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How large a decoded picture needs to be, and the box filter that takes a picture row by row
// down to that size. Decoders use both so that a photo far larger than the screen never has
// to be held at its full size: a 12000 x 9000 JPEG wanted 2048 long is scaled while it is
// decoded (by eighths) and then averaged down one row at a time.
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/vector/Bitmap.h"

namespace platform::codec {

struct DecodeSize {
    // The longer side at most this many pixels (0: no limit).
    int FitLong = 0;
    // The shorter side at least this many pixels where the picture has them (0: no limit);
    // for thumbnails, which keep the centre square.
    int CoverShort = 0;

    bool any() const { return FitLong > 0 || CoverShort > 0; }
    // The size a width x height picture is decoded at: never larger than it is, the aspect
    // kept, each side at least 1.
    std::pair<int, int> of(int64_t width, int64_t height) const;
};

// Averages rows of width x height premultiplied ARGB32 pixels, given top to bottom, into a
// bitmap of outWidth x outHeight (each at most the input's side). Memory: the output and one
// row of sums.
class BoxScaler {
public:
    BoxScaler(int width, int height, int outWidth, int outHeight, bool transparent);
    // The next input row (width words).
    void addRow(const uint32_t* row);
    // The output once every input row is in.
    Bitmap take() { return std::move(Out); }

private:
    void emit();
    int W, H, OW, OH;
    int NextRow = 0, OutRow = 0, RowsIn = 0;
    std::vector<int> Column;      // input column -> output column
    std::vector<uint32_t> PerColumn; // input columns in each output column
    std::vector<uint64_t> Sum;    // 4 channel sums per output column
    Bitmap Out;
};

} // namespace platform::codec
