// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vector/Bitmap.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/Error.h"

namespace platform {

// Stores pictures as premultiplied words and fills, copies and draws them, along with the matrix
// arithmetic that places them. Colours given to setPixel() and fillRect() pass through
// premultiply(), and getPixel() undoes it; copyPixels() moves the stored words without converting
// them. draw() hands the same storage to Cairo through cairoSurface(), and fromCairoSurface()
// brings pictures in the other way. The writing methods here keep alpha at 255 in a bitmap that is
// not transparent, so a new one must do the same.
Matrix Matrix::rotation(double radians) {
    double c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

// scaling(2, 2).then(translation(10, 0)) takes x = 3 to 16; the other order gives 26.
Matrix Matrix::then(const Matrix& o) const {
    return {o.a * a + o.c * b,        o.b * a + o.d * b,        o.a * c + o.c * d,
            o.b * c + o.d * d,        o.a * tx + o.c * ty + o.tx, o.b * tx + o.d * ty + o.ty};
}

Matrix Matrix::inverted() const {
    double det = a * d - b * c;
    // A matrix that flattens the plane has no inverse; the result is all zeros, not the identity,
    // and sends every point to the origin.
    if (det == 0 || !std::isfinite(det)) return {0, 0, 0, 0, 0, 0};
    double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
}

uint32_t premultiply(uint32_t argb) {
    uint32_t a = argb >> 24;
    if (a == 255) return argb;
    if (a == 0) return 0;
    // Adding 127 rounds to the nearest value: channel 100 at alpha 128 gives 12927 / 255 = 50.
    auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (mul((argb >> 16) & 255) << 16) | (mul((argb >> 8) & 255) << 8) | mul(argb & 255);
}

uint32_t unpremultiply(uint32_t argb) {
    uint32_t a = argb >> 24;
    if (a == 255) return argb;
    if (a == 0) return 0;
    // The cap matters for words whose channel exceeds alpha: 120 at alpha 100 would give 306.
    auto div = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
    return (a << 24) | (div((argb >> 16) & 255) << 16) | (div((argb >> 8) & 255) << 8) | div(argb & 255);
}

bool Bitmap::sizeAllowed(int64_t width, int64_t height) {
    // The sides are tested first, so the product cannot overflow; 8192 x 8192 is exactly
    // MAX_PIXELS and passes.
    return width >= 1 && height >= 1 && width <= MAX_SIDE && height <= MAX_SIDE && width * height <= MAX_PIXELS;
}

Bitmap::Bitmap(int width, int height, bool transparent, uint32_t fillColor)
    : width_(width), height_(height), transparent_(transparent) {
    if (!sizeAllowed(width, height))
        throw ArgumentError("Invalid BitmapData: " + std::to_string(width) + " x " + std::to_string(height));
    stride_ = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width);
    pixels_.assign(static_cast<size_t>(stride_ / 4) * height, 0);
    fill(fillColor);
}

uint32_t Bitmap::getPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return unpremultiply(row(y)[x]);
}

void Bitmap::setPixel(int x, int y, uint32_t argb) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    // Has to come before premultiply(), which would turn a colour with alpha 0 into black.
    if (!transparent_) argb |= 0xFF000000u;
    row(y)[x] = premultiply(argb);
}

uint32_t Bitmap::getPremultiplied(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return row(y)[x];
}

void Bitmap::setPremultiplied(int x, int y, uint32_t argb) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    if (!transparent_) argb |= 0xFF000000u;
    row(y)[x] = argb;
}

void Bitmap::fill(uint32_t argb) { fillRect(0, 0, width_, height_, argb); }

void Bitmap::fillRect(int x, int y, int w, int h, uint32_t argb) {
    if (!transparent_) argb |= 0xFF000000u;
    uint32_t p = premultiply(argb);
    int x0 = std::max(0, x), y0 = std::max(0, y);
    // Summed in 64 bits, so a huge width or height clips to the edge instead of overflowing.
    int x1 = std::min<int64_t>(width_, int64_t(x) + w), y1 = std::min<int64_t>(height_, int64_t(y) + h);
    // For a rectangle off to one side x1 can be less than x0; the max then makes the range empty.
    for (int yy = y0; yy < y1; ++yy) std::fill(row(yy) + x0, row(yy) + std::max(x0, x1), p);
}

// Clipping one side shifts the other by the same amount, so pixels keep their places: sx = -3, w =
// 10, dx = 0 becomes sx = 0, w = 7, dx = 3.
void Bitmap::copyPixels(const Bitmap& src, int sx, int sy, int w, int h, int dx, int dy) {
    // clip the source rectangle, then the destination
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    w = std::min({w, src.width_ - sx, width_ - dx});
    h = std::min({h, src.height_ - sy, height_ - dy});
    if (w <= 0 || h <= 0) return;
    bool fixAlpha = !transparent_ && src.transparent_;
    // rows may overlap when src is this bitmap
    auto copyRow = [&](int yy) {
        std::memmove(row(dy + yy) + dx, src.row(sy + yy) + sx, size_t(w) * 4);
        if (fixAlpha)
            for (int xx = 0; xx < w; ++xx) row(dy + yy)[dx + xx] |= 0xFF000000u;
    };
    // Moving down inside one bitmap goes from the last row up, since going down would overwrite
    // rows not yet read; memmove covers overlap within a row.
    if (&src == this && dy > sy)
        for (int yy = h - 1; yy >= 0; --yy) copyRow(yy);
    else
        for (int yy = 0; yy < h; ++yy) copyRow(yy);
}

void Bitmap::draw(const Bitmap& src, const Matrix& m, bool smoothing, double alpha) {
    // Drawing a bitmap into itself goes through a copy.
    if (&src == this) {
        Bitmap copy(*this);
        draw(copy, m, smoothing, alpha);
        return;
    }
    cairo_surface_t* dst = cairoSurface();
    cairo_surface_t* s = const_cast<Bitmap&>(src).cairoSurface();
    cairo_t* cr = cairo_create(dst);
    cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
    cairo_transform(cr, &cm);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), smoothing ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_NONE);
    cairo_rectangle(cr, 0, 0, src.width_, src.height_);
    cairo_clip(cr);
    if (!smoothing) cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_paint_with_alpha(cr, std::clamp(alpha, 0.0, 1.0));
    cairo_destroy(cr);
    // Cairo must finish its writes before the loop below touches the pixels directly.
    cairo_surface_flush(dst);
    cairo_surface_destroy(s);
    cairo_surface_destroy(dst);
    if (!transparent_)
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) row(y)[x] |= 0xFF000000u;
}

cairo_surface_t* Bitmap::cairoSurface() {
    return cairo_image_surface_create_for_data(data(), CAIRO_FORMAT_ARGB32, width_, height_, stride_);
}

Bitmap Bitmap::fromCairoSurface(cairo_surface_t* surface) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE)
        throw ArgumentError("Not an image surface");
    cairo_surface_flush(surface);
    int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    auto fmt = cairo_image_surface_get_format(surface);
    Bitmap out(w, h, fmt != CAIRO_FORMAT_RGB24);
    if (fmt == CAIRO_FORMAT_ARGB32 || fmt == CAIRO_FORMAT_RGB24) {
        const uint8_t* p = cairo_image_surface_get_data(surface);
        int st = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < h; ++y) {
            std::memcpy(out.row(y), p + size_t(y) * st, size_t(w) * 4);
            // The top byte of an RGB24 word is undefined in Cairo, so alpha is set here.
            if (fmt == CAIRO_FORMAT_RGB24)
                for (int x = 0; x < w; ++x) out.row(y)[x] |= 0xFF000000u;
        }
    } else {
        // Cairo converts the remaining formats, such as A8, by painting them onto a cleared
        // bitmap.
        out.fill(0);
        cairo_surface_t* dst = out.cairoSurface();
        cairo_t* cr = cairo_create(dst);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(dst);
        cairo_surface_destroy(dst);
    }
    return out;
}

// Padding at the end of a row is left out, and so is transparent_: an opaque and a transparent
// bitmap with the same words are equal.
bool Bitmap::operator==(const Bitmap& o) const {
    if (width_ != o.width_ || height_ != o.height_) return false;
    for (int y = 0; y < height_; ++y)
        if (std::memcmp(row(y), o.row(y), size_t(width_) * 4) != 0) return false;
    return true;
}

} // namespace platform
