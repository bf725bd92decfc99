// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A picture in memory: premultiplied ARGB32 in Cairo's layout (one uint32 per pixel,
// native endian, so the bytes are B, G, R, A on little-endian machines — what the GPU
// uploads as BGRA). Pixel values through getPixel/setPixel are unpremultiplied
// 0xAARRGGBB, the way callers think of colours; the storage stays premultiplied.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace platform {

// A 2-D affine transform: x' = a*x + c*y + tx, y' = b*x + d*y + ty.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static Matrix translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Matrix scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Matrix rotation(double radians);
    // this then other (apply this first)
    Matrix then(const Matrix& other) const;
    Matrix inverted() const;
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1 && tx == 0 && ty == 0; }
    void apply(double x, double y, double& ox, double& oy) const {
        ox = a * x + c * y + tx;
        oy = b * x + d * y + ty;
    }
    bool operator==(const Matrix&) const = default;
};

class Bitmap {
public:
    // Sides above this, or more than MAX_PIXELS in all, are refused.
    static constexpr int MAX_SIDE = 8192;
    static constexpr int64_t MAX_PIXELS = 64ll * 1024 * 1024;

    // A width × height bitmap filled with fillColor (0xAARRGGBB, unpremultiplied).
    // Throws ArgumentError for a side below 1 or a size over the limits.
    Bitmap(int width, int height, bool transparent = true, uint32_t fillColor = 0x00000000);
    Bitmap(const Bitmap&) = default;
    Bitmap& operator=(const Bitmap&) = default;
    Bitmap(Bitmap&&) noexcept = default;
    Bitmap& operator=(Bitmap&&) noexcept = default;
    ~Bitmap() = default;

    static bool sizeAllowed(int64_t width, int64_t height);

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; } // bytes per row
    uint8_t* data() { return reinterpret_cast<uint8_t*>(pixels_.data()); }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(pixels_.data()); }
    size_t byteSize() const { return pixels_.size() * 4; }
    // the row y as premultiplied ARGB32 words
    uint32_t* row(int y) { return pixels_.data() + static_cast<size_t>(y) * (stride_ / 4); }
    const uint32_t* row(int y) const { return pixels_.data() + static_cast<size_t>(y) * (stride_ / 4); }

    // A bitmap that is not transparent keeps alpha at 0xFF everywhere.
    bool transparent() const { return transparent_; }

    // Unpremultiplied 0xAARRGGBB; 0 outside the bitmap (and set ignores it).
    uint32_t getPixel(int x, int y) const;
    void setPixel(int x, int y, uint32_t argb);
    // Raw premultiplied words, for code that moves pixels in bulk.
    uint32_t getPremultiplied(int x, int y) const;
    void setPremultiplied(int x, int y, uint32_t argb);

    void fill(uint32_t argb);
    void fillRect(int x, int y, int w, int h, uint32_t argb);
    // Copies src's rectangle (sx, sy, w, h) to (dx, dy), replacing pixels, clipped to both.
    void copyPixels(const Bitmap& src, int sx, int sy, int w, int h, int dx, int dy);
    // Draws src over this one (source-over) under transform; smoothing picks bilinear
    // filtering, otherwise nearest. alpha multiplies the source.
    void draw(const Bitmap& src, const Matrix& transform = {}, bool smoothing = true, double alpha = 1.0);

    // A Cairo image surface sharing this bitmap's pixels; valid while this bitmap lives
    // and is not resized. Call cairo_surface_flush before reading the pixels back and
    // cairo_surface_mark_dirty after writing them directly. The caller destroys it.
    cairo_surface_t* cairoSurface();
    // A copy of an image surface (any format Cairo turns into ARGB32/RGB24).
    static Bitmap fromCairoSurface(cairo_surface_t* surface);

    bool operator==(const Bitmap& other) const;

private:
    int width_ = 0, height_ = 0, stride_ = 0;
    bool transparent_ = true;
    std::vector<uint32_t> pixels_;
};

// Colour helpers shared by the codecs and the display.
uint32_t premultiply(uint32_t argb);
uint32_t unpremultiply(uint32_t argb);

} // namespace platform
