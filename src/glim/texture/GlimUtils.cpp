// SPDX-License-Identifier: GPL-3.0-or-later
#include "glim/texture/GlimUtils.h"

#include <algorithm>
#include <cmath>

#include <cairo.h>

#include "glim/GlimInternal.h"
#include "glim/texture/TextureBytes.h"
#include "glim/texture/TextureLoader.h"
#include "platform/Loop.h"
#include "platform/codec/ImageDecoder.h"
#include "platform/vector/TextField.h"
#include "zuvo/Console.h"

namespace glim {

// Turns a page source of whatever kind into a bitmap with power-of-two sides, and holds the small
// size, colour and rectangle helpers used around that. anythingToTextureBitmap first runs a
// factory source, then sends bitmaps and vector nodes straight to drawStep, while paths and
// encoded bytes are loaded first and reach drawStep from a callback. Decoding depends on the
// shared Poster: when set, images are decoded on the calling thread and the result is handed to
// it, otherwise the decoder works asynchronously and reports on DecodeLoop. Both settings are read
// at call time, so they must be in place before a load starts.
void GlimUtils::post(std::function<void()> f) {
    if (Poster)
        Poster(std::move(f));
    else
        platform::Loop::main().post(std::move(f));
}

// The fraction is dropped first, then the value is rounded up to a power of two from 1 to 2048:
// 300.9 gives 512, 256.7 gives 256, 3000 gives 2048, and zero or less gives 1.
unsigned GlimUtils::getNextPowerOfTwo(double n) {
    double t = std::trunc(n);
    // Clamping before the cast keeps huge doubles within the range of unsigned.
    unsigned v = t <= 0 ? 0u : t >= 4096 ? 4096u : unsigned(t);
    unsigned p = 1;
    while (p < v && p < 2048) p <<= 1;
    return p;
}

// Halves 1 for as long as the result stays at or above n, giving the smallest such step that still
// covers n: 0.3 gives 0.5, 0.25 gives 0.25. Zero, negative and NaN input give 0.
double GlimUtils::evenDivisor(double n) {
    if (!(n > 0)) return 0;
    if (n >= 1) return 1;
    double d = 1;
    while (d / 2 >= n) d /= 2;
    return d;
}

// The highest byte lands in vec[0] and the lowest in vec[3], each scaled to 0..1: 0xFF800000
// becomes 1, about 0.502, 0, 0.
void GlimUtils::colorToVec(std::uint32_t c, std::array<double, 4>& vec) {
    vec[0] = ((c >> 24) & 0xFF) / 255.0;
    vec[1] = ((c >> 16) & 0xFF) / 255.0;
    vec[2] = ((c >> 8) & 0xFF) / 255.0;
    vec[3] = (c & 0xFF) / 255.0;
}

// The axis-aligned box around the transformed corners. All four are needed because a rotation can
// make any of them the extreme: a 10 by 20 rectangle turned by 90 degrees comes back 20 by 10.
Rectangle GlimUtils::transformRect(const Matrix3D& m, const Rectangle& r) {
    double xs[4], ys[4];
    m.transform(r.left(), r.top(), xs[0], ys[0]);
    m.transform(r.right(), r.top(), xs[1], ys[1]);
    m.transform(r.right(), r.bottom(), xs[2], ys[2]);
    m.transform(r.left(), r.bottom(), xs[3], ys[3]);
    return Rectangle::fromEdges(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                                *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4));
}

namespace {
// Shared end of every decode: a failure is logged and passed on as a null bitmap, so the callback
// hears of both outcomes.
void report(platform::Result<platform::Bitmap> decoded, const GlimUtils::BitmapResult& onResult) {
    std::shared_ptr<platform::Bitmap> bmp;
    if (decoded)
        bmp = std::make_shared<platform::Bitmap>(std::move(decoded.value()));
    else
        zuvo::Console::error("Error loading texture image: " + decoded.error());
    if (onResult) onResult(std::move(bmp));
}
} // namespace

void GlimUtils::decodeFile(const std::string& path, BitmapResult onResult) {
    if (Poster) {
        // std::function needs a copyable callable, so the result sits behind a shared pointer; the
        // posted lambda then moves it out, which is fine for a single run.
        auto decoded =
            std::make_shared<platform::Result<platform::Bitmap>>(platform::codec::ImageDecoder::decodeFile(path));
        post([decoded, onResult = std::move(onResult)] { report(std::move(*decoded), onResult); });
        return;
    }
    platform::codec::ImageDecoder::decodeFileAsync(
        path,
        [onResult = std::move(onResult)](platform::Result<platform::Bitmap> r) { report(std::move(r), onResult); },
        DecodeLoop);
}

// Taken by value so that the asynchronous decode can own the bytes after the caller has returned.
void GlimUtils::decodeBytes(std::vector<std::uint8_t> bytes, BitmapResult onResult) {
    if (Poster) {
        auto decoded =
            std::make_shared<platform::Result<platform::Bitmap>>(platform::codec::ImageDecoder::decode(bytes));
        post([decoded, onResult = std::move(onResult)] { report(std::move(*decoded), onResult); });
        return;
    }
    platform::codec::ImageDecoder::decodeAsync(
        std::move(bytes),
        [onResult = std::move(onResult)](platform::Result<platform::Bitmap> r) { report(std::move(r), onResult); },
        DecodeLoop);
}

void GlimUtils::loadBitmapFromURL(const std::string& url, BitmapResult onResult) {
    std::string path = url.rfind("file://", 0) == 0 ? url.substr(7) : url;
    decodeFile(path, std::move(onResult));
}

namespace {

// Draws vector art in its own coordinates (its own placement, alpha and colour do not apply).
void drawNode(const platform::vector::Node& node, platform::Bitmap& target, const platform::Matrix& m,
              const std::string& quality) {
    platform::vector::RenderState state;
    state.quality = platform::vector::parseQuality(quality);
    state.smoothing = true;
    cairo_surface_t* s = target.cairoSurface();
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, state.quality == platform::vector::Quality::Low ? CAIRO_ANTIALIAS_NONE
                                                                            : CAIRO_ANTIALIAS_DEFAULT);
    cairo_matrix_t cm{m.a, m.b, m.c, m.d, m.tx, m.ty};
    cairo_transform(cr, &cm);
    node.renderUntransformed(cr, state);
    cairo_destroy(cr);
    // Cairo must finish pending drawing before the pixels are touched directly in the loop below.
    cairo_surface_flush(s);
    cairo_surface_destroy(s);
    // An opaque target gets its alpha byte forced to 255, since drawing leaves uncovered or
    // antialiased pixels with less; the colour bytes stay as drawn.
    if (!target.transparent())
        for (int y = 0; y < target.height(); ++y) {
            std::uint32_t* row = target.row(y);
            for (int x = 0; x < target.width(); ++x) row[x] |= 0xFF000000u;
        }
}

} // namespace

void GlimUtils::drawStep(const TextureSource& drawable, const Rectangle& bounds, bool transparent, double scale,
                         const std::string& quality, const BitmapResult& onResult) {
    // Bitmaps are shared: one made for this purpose goes when its last holder lets go, and the
    // caller's own bitmap is only ever read.
    auto* bmp = drawable.as<std::shared_ptr<platform::Bitmap>>();
    auto* node = drawable.as<std::shared_ptr<platform::vector::Node>>();
    if (!bmp && !node) {
        if (onResult) onResult(nullptr);
        return;
    }
    // Each side is rounded by itself: 300 by 100 units at scale 2 need 600 by 200 pixels and get
    // 1024 by 256.
    int texW = int(getNextPowerOfTwo(bounds.width * scale)), texH = int(getNextPowerOfTwo(bounds.height * scale));
    // On this path the receiver shares the source bitmap itself instead of getting a copy, so it
    // must not write to it.
    if (bmp && scale == 1 && (*bmp)->width() == texW && (*bmp)->height() == texH) {
        GlimInternal::trace("NOt resizing, it already matches exactly");
        if (onResult) onResult(*bmp);
        return;
    }
    auto target = std::make_shared<platform::Bitmap>(texW, texH, transparent, 0x00000000);
    // Scales and shifts so that the top left corner of bounds falls on pixel 0,0. With scale 2 and
    // bounds.x 10, source x 15 lands on pixel 30 - 20 = 10.
    platform::Matrix m{scale, 0, 0, scale, -bounds.x * scale, -bounds.y * scale};
    if (bmp)
        target->draw(**bmp, m, quality != "low");
    else
        drawNode(**node, *target, m, quality);
    if (onResult) onResult(std::move(target));
}

void GlimUtils::anythingToTextureBitmap(const TextureSource& source, const Rectangle& bounds, bool transparent,
                                        double scale, BitmapResult onResult, std::optional<std::string> quality) {
    if (source.isNone()) {
        zuvo::Console::error("Tried to make bitmap from null source");
        if (onResult) onResult(nullptr);
        return;
    }
    std::string q = quality ? *quality : DefaultRenderQuality;
    int texW = int(getNextPowerOfTwo(bounds.width * scale)), texH = int(getNextPowerOfTwo(bounds.height * scale));

    // Class and function sources make a fresh source each time (so they can be re-run after a
    // context loss).
    TextureSource resolved = source;
    if (auto* f = resolved.as<TextureFactory>()) {
        // The result goes into a separate variable because f points into resolved, which must stay
        // intact while the factory runs. An exception leaves it empty.
        TextureSource made;
        try {
            made = (*f)();
        } catch (const std::exception& e) {
            zuvo::Console::error("Error making texture source: ", e);
        }
        resolved = std::move(made);
        // A factory is run one level deep: an empty result or another factory ends in a null
        // bitmap through drawStep. Any other kind, such as a path, carries on through the checks
        // below.
        if (resolved.isNone() || resolved.as<TextureFactory>()) {
            drawStep(TextureSource(), bounds, transparent, scale, q, onResult);
            return;
        }
    }
    if (auto* b = resolved.as<std::shared_ptr<platform::Bitmap>>()) {
        if (scale == 1 && (*b)->width() == texW && (*b)->height() == texH) {
            if (onResult) onResult(*b);
            return;
        }
        drawStep(resolved, bounds, transparent, scale, q, onResult);
        return;
    }
    if (resolved.as<std::shared_ptr<platform::vector::Node>>()) {
        drawStep(resolved, bounds, transparent, scale, q, onResult);
        return;
    }
    if (auto* path = resolved.as<std::string>()) {
        // Captured by copy, bounds included, because the callback may run after this call has
        // returned and its reference parameters are gone.
        loadBitmapFromURL(*path, [=](std::shared_ptr<platform::Bitmap> bmp) {
            drawStep(TextureSource(std::move(bmp)), bounds, transparent, scale, q, onResult);
        });
        return;
    }
    if (auto* bytes = resolved.as<std::shared_ptr<TextureBytes>>()) {
        (*bytes)->loadBitmap(
            [=](std::shared_ptr<platform::Bitmap> bmp) {
                drawStep(TextureSource(std::move(bmp)), bounds, transparent, scale, q, onResult);
            },
            false);
        return;
    }
    std::string text;
    if (auto* u = resolved.as<UnknownSource>())
        text = u->text;
    else if (resolved.as<std::shared_ptr<TextureLoader>>())
        text = "[object TextureLoader]";
    else
        text = "[object Object]";
    zuvo::Console::error("Texture with unknown source: " + text);
}

std::shared_ptr<platform::vector::TextField>
GlimUtils::textToDisplayObject(const std::string& text, const platform::vector::TextFormat& format) {
    auto field = platform::vector::TextField::create();
    field->setMultiline(false);
    field->setWordWrap(false);
    field->setSelectable(false);
    // Format and auto-size are set ahead of the text, so they are already in place when it goes
    // in.
    field->setDefaultTextFormat(format);
    field->setAutoSize(platform::vector::AutoSize::Left);
    field->setText(text);
    return field;
}

} // namespace glim
