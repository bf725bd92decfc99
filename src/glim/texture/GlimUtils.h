// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The engine's render settings and the functions that turn any page source into a bitmap.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "glim/display/Matrix3D.h"
#include "glim/display/Rectangle.h"
#include "glim/texture/TextureSource.h"
#include "platform/vector/Bitmap.h"
#include "platform/vector/TextFormat.h"

namespace platform {
class Loop;
}
namespace platform::vector {
class TextField;
}

namespace glim {

class GlimUtils {
public:
    using BitmapResult = std::function<void(std::shared_ptr<platform::Bitmap>)>;

    // Device pixels per logical unit; the shell sets window width / 768 before any page is made.
    static inline double ScreenPixelDensity = 1;
    static inline std::string DefaultRenderQuality = "high";

    // Makes the bitmap for a page: `bounds` of the source scaled by `scale` into a power-of-two
    // bitmap. onResult runs at once or, for files and encoded bytes, later from the event queue.
    static void anythingToTextureBitmap(const TextureSource& source, const Rectangle& bounds, bool transparent,
                                        double scale, BitmapResult onResult,
                                        std::optional<std::string> quality = std::nullopt);
    static void loadBitmapFromURL(const std::string& url, BitmapResult onResult);
    // A single-line text in device fonts with `format` as its default, sized to its text and
    // anchored at the left.
    static std::shared_ptr<platform::vector::TextField> textToDisplayObject(const std::string& text,
                                                                            const platform::vector::TextFormat& format);

    static unsigned getNextPowerOfTwo(double n);
    static double evenDivisor(double n);
    static void colorToVec(std::uint32_t rgba, std::array<double, 4>& vec);
    static Rectangle transformRect(const Matrix3D& m, const Rectangle& r);

    // How asynchronous results reach the event thread. With a Poster (tools, tests) images are
    // decoded at once and the result is handed to it; otherwise they are decoded on the
    // decoder's worker and reported on DecodeLoop (the main loop when none).
    static void post(std::function<void()> f);
    static inline std::function<void(std::function<void()>)> Poster;
    static inline platform::Loop* DecodeLoop = nullptr;
    // The density, the quality, the poster and the loop above as they start.
    static void reset() {
        ScreenPixelDensity = 1;
        DefaultRenderQuality = "high";
        Poster = nullptr;
        DecodeLoop = nullptr;
    }
    // Engine-internal: decode an image file or encoded bytes; failures log "Error loading
    // texture image: " and the decoder's description and report none.
    static void decodeFile(const std::string& path, BitmapResult onResult);
    static void decodeBytes(std::vector<std::uint8_t> bytes, BitmapResult onResult);

    GlimUtils() = delete;

private:
    // Draws a bitmap or vector art into a new power-of-two bitmap; none reports none.
    static void drawStep(const TextureSource& drawable, const Rectangle& bounds, bool transparent, double scale,
                         const std::string& quality, const BitmapResult& onResult);
};

} // namespace glim
