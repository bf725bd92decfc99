// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/codec/DecodeSize.h"

#include <algorithm>
#include <cmath>

namespace platform::codec {

// Works out the size a picture is decoded at, and averages its rows down to a given size as they
// arrive. The size comes from one scale factor for both sides, the smaller of the two limits'
// factors, and never enlarges. BoxScaler adds each input row into per-column sums, and emit turns
// the sums into an output row once the input moves on to the next one.
std::pair<int, int> DecodeSize::of(int64_t width, int64_t height) const {
    if (width < 1 || height < 1) return {0, 0};
    const double longSide = double(std::max(width, height)), shortSide = double(std::min(width, height));
    double f = 1;
    if (FitLong > 0 && longSide > FitLong) f = std::min(f, FitLong / longSide);
    if (CoverShort > 0 && shortSide > CoverShort) f = std::min(f, CoverShort / shortSide);
    if (f >= 1) return {int(width), int(height)};
    // Rounded up for a covered side, so it never falls short of what was asked.
    auto side = [&](int64_t s) {
        double v = s * f;
        // 4000 x 3000 with CoverShort 128 gives 170.67 x 128, so 171 x 128; the 1e-9 stops
        // floating-point noise just above 128 from becoming 129.
        int n = CoverShort > 0 && FitLong <= 0 ? int(std::ceil(v - 1e-9)) : int(std::floor(v + 0.5));
        return std::clamp<int64_t>(n, 1, s);
    };
    return {int(side(width)), int(side(height))};
}

BoxScaler::BoxScaler(int width, int height, int outWidth, int outHeight, bool transparent)
    : W(width), H(height), OW(outWidth), OH(outHeight), Column(size_t(width)), PerColumn(size_t(outWidth)),
      Sum(size_t(outWidth) * 4), Out(outWidth, outHeight, transparent) {
    for (int x = 0; x < W; ++x) {
        // Five columns into two map to 0, 0, 0, 1, 1, so PerColumn is 3 and 2. An output wider
        // than the input would leave a count of zero, which emit divides by.
        Column[size_t(x)] = int(int64_t(x) * OW / W);
        ++PerColumn[size_t(Column[size_t(x)])];
    }
}

void BoxScaler::addRow(const uint32_t* row) {
    if (NextRow >= H) return;
    const int target = int(int64_t(NextRow) * OH / H);
    if (target != OutRow) emit();
    OutRow = target;
    uint64_t* s = Sum.data();
    for (int x = 0; x < W; ++x) {
        const uint32_t p = row[x];
        uint64_t* c = s + size_t(Column[size_t(x)]) * 4;
        c[0] += p >> 24;
        c[1] += (p >> 16) & 0xFF;
        c[2] += (p >> 8) & 0xFF;
        c[3] += p & 0xFF;
    }
    ++RowsIn;
    if (++NextRow == H) emit();
}

void BoxScaler::emit() {
    if (RowsIn == 0 || OutRow >= OH) return;
    uint32_t* dst = Out.row(OutRow);
    const bool opaque = !Out.transparent();
    for (int x = 0; x < OW; ++x) {
        uint64_t n = uint64_t(PerColumn[size_t(x)]) * uint64_t(RowsIn);
        uint64_t* c = Sum.data() + size_t(x) * 4;
        uint32_t a = opaque ? 255 : uint32_t((c[0] + n / 2) / n);
        // Adding n / 2 rounds to nearest, and the cap at alpha keeps the pixel valid premultiplied
        // colour.
        uint32_t r = std::min(a, uint32_t((c[1] + n / 2) / n));
        uint32_t g = std::min(a, uint32_t((c[2] + n / 2) / n));
        uint32_t b = std::min(a, uint32_t((c[3] + n / 2) / n));
        dst[x] = a << 24 | r << 16 | g << 8 | b;
        c[0] = c[1] = c[2] = c[3] = 0;
    }
    RowsIn = 0;
}

} // namespace platform::codec
