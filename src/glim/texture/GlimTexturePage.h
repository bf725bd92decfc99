// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One power-of-two GPU texture made from one source, rasterised at a resolution chosen from the
// screen's pixel density, with named rectangles on it (the textures images draw). Per stage it
// holds a binding: the GPU texture and one quad slot per texture in shared buffers.
//
// Textures handed out by add/get keep their page alive; the page owns them. Pages are released
// explicitly with dispose by whoever made them.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "glim/display/Rectangle.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTextureBinding.h"
#include "glim/texture/GlimUtils.h"
#include "glim/texture/TextureSource.h"
#include "platform/gpu/GpuTypes.h"

namespace glim {

class GlimStage;

// name -> [x, y, width, height, offsetX, offsetY] in source units
using SubTextures = std::vector<std::pair<std::string, std::array<int, 6>>>;

class GlimTexturePage : public std::enable_shared_from_this<GlimTexturePage> {
public:
    static constexpr unsigned SCALE_ANY = 0;
    static constexpr unsigned SCALE_EVEN = 1;
    static constexpr unsigned SCALE_HALF = 2;
    static constexpr unsigned SCALE_NONE = 3;
    static constexpr unsigned SCALE_PRESCALED = 4;

    static std::shared_ptr<GlimTexturePage> create(const TextureSource& source, const Rectangle& bounds,
                                                   bool transparent, double pixelDensity,
                                                   const SubTextures* subtextures = nullptr,
                                                   unsigned scaleMode = SCALE_ANY, double preScaledBy = 1);
    // An atlas page: one texture per child of a vector group, named after the child, with the
    // child's registration point as the texture's origin. The source is the group itself or a
    // factory that makes it; a factory is run again whenever the pixels are needed.
    static std::shared_ptr<GlimTexturePage> fromDisplayObject(const TextureSource& source, bool transparent = true,
                                                              std::optional<std::string> quality = std::nullopt);
    ~GlimTexturePage();
    GlimTexturePage(const GlimTexturePage&) = delete;
    GlimTexturePage& operator=(const GlimTexturePage&) = delete;

    TextureSource TextureSource_;
    Rectangle SourceBounds;
    bool SourceTransparent = true;
    double SourcePixelDensity = 1;
    double PixelScalar = 1;
    unsigned ScaleMode = SCALE_ANY;
    int Capacity = 0;
    unsigned NumTextures = 0;
    platform::gpu::BlendFactor BlendSource = platform::gpu::BlendFactor::One;
    unsigned PixelWidth = 1, PixelHeight = 1;
    std::array<std::shared_ptr<GlimTextureBinding>, 4> Bindings;
    std::string SourceQuality;
    // A page its maker keeps for the whole run but screens use by turns (the app's art): when
    // no image or emitter has held its binding on a stage for RELEASE_UNUSED_AFTER frames,
    // the stage releases it, and the page is made again from its source when shown again.
    bool ReleaseWhenUnused = false;
    static constexpr unsigned RELEASE_UNUSED_AFTER = 120;

    std::shared_ptr<GlimTexture> add(const std::string& name, unsigned x, unsigned y, unsigned width, unsigned height,
                                     int offsetX = 0, int offsetY = 0,
                                     std::optional<Rectangle> sliceRect = std::nullopt);
    void addAll(const SubTextures& subtextures);
    // Logs "Missing texture: " and the name when absent.
    std::shared_ptr<GlimTexture> get(const std::string& name);
    // Plain lookup, silent.
    std::shared_ptr<GlimTexture> find(const std::string& name);
    std::vector<std::string> names() const;

    // The binding for the stage, made on the first call (onBound then reports the upload).
    std::shared_ptr<GlimTextureBinding> bind(GlimStage& stage, std::function<void(bool)> onBound = nullptr);
    void dispose(int stageID = -1, bool rebind = false);
    void setPremultiplied(bool premultiplied);
    // Sizes the GPU texture to the page's own pixels instead of the next power of two, and
    // moves its textures' coordinates to match. GL ES 2 samples such a texture as long as it
    // has no mip-maps and clamps at its edges, which every page does; a full-screen page
    // then stores no unused columns. Call before the page is first bound.
    void fitToPixels();
    void updateContents(std::function<void(bool)> onUpdated = nullptr);
    void updateContentsAndRebind(std::function<void(bool)> onUpdated = nullptr);
    // A streaming texture (a live camera picture): new pixels go straight from the caller's
    // buffer into the page's GPU texture on every stage, with no copy on the way; rows of
    // width x 4 bytes (blue, green, red, alpha), `stride` bytes apart, at most the page's own
    // pixel size. A binding still waiting for its first pixels keeps waiting (its source
    // supplies those, also after a context loss). False when no stage holds a texture yet.
    bool streamPixels(const std::uint8_t* pixels, int width, int height, int stride);

    // The pixel scalar a scale mode gives for a source density.
    static double pixelScalarFor(unsigned scaleMode, double sourceDensity, double preScaledBy);

private:
    GlimTexturePage() = default;
    std::shared_ptr<GlimTexture> handle(const std::shared_ptr<GlimTexture>& t);
    void buildBuffers(GlimStage& stage, GlimTextureBinding& binding);
    // Finds each texture's OpaqueCore in the pixels about to be uploaded (none for pixels
    // that are not looked at, as from a loader).
    void findOpaqueCores(const platform::Bitmap* pixels);
    void uploadPixels(GlimStage& stage, const std::shared_ptr<GlimTextureBinding>& binding,
                      std::function<void(bool)> onBound);

    std::map<std::string, std::shared_ptr<GlimTexture>> Textures;
    std::vector<std::shared_ptr<GlimTexture>> Replaced; // still held by images that showed them
};

} // namespace glim
