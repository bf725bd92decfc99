// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The leaf that shows one texture as a textured quad of its page's shared buffers. It tints and
// fades through the inherited colour vectors, can stretch a nine-slice texture without
// distorting its borders, and is hit on its texture rectangle. An owning image releases its
// texture's page when it leaves the stage, so it is used once.
#include <memory>
#include <optional>

#include "glim/display/GlimObject.h"
#include "glim/display/GlimProgram.h"
#include "platform/gpu/GpuTypes.h"
#include "platform/vector/Node.h"
#include "platform/vector/TextFormat.h"

namespace glim {

class GlimTexture;
class GlimTextureBinding;

class GlimImage : public GlimObject {
public:
    explicit GlimImage(std::shared_ptr<GlimTexture> texture, bool smoothing = true);

    // An image that owns a texture drawn from vector art (its page goes when the image leaves).
    static std::shared_ptr<GlimImage> fromDisplayObject(const std::shared_ptr<platform::vector::Node>& object,
                                                        bool smoothing = true,
                                                        std::optional<Rectangle> bounds = std::nullopt,
                                                        double padding = 0,
                                                        std::optional<std::string> quality = std::nullopt);
    // A single line of text in device fonts; unsmoothed unless asked.
    static std::shared_ptr<GlimImage> fromText(const std::string& text, const platform::vector::TextFormat& format,
                                               bool smoothing = false);

    std::shared_ptr<GlimTexture> Texture;
    bool TextureOwner = false;
    bool Smoothing = true;
    bool Use9Slice = false;
    std::shared_ptr<GlimTextureBinding> TextureBinding;
    GlimProgram::ProgramPtr Program;
    GlimProgram::Kind ProgramKind = GlimProgram::Textured; // the choice of the last draw

    const std::shared_ptr<GlimTexture>& texture() const { return Texture; }
    void setTexture(std::shared_ptr<GlimTexture> texture);
    double width() const;
    void setWidth(double v);
    double height() const;
    void setHeight(double v);

    void bind() override;
    void dispose(bool rebind = false) override;
    void render(const Matrix3D& modelView, double orientation) override;
    bool touchTest(TouchInfo& info, double localX, double localY) override;
    std::optional<Rectangle> getLocalBounds() override;

private:
    void drawQuad(const Matrix3D& m, int triangleIndex);
    // The back-buffer pixels an upright quad of the texture surely paints opaque.
    static std::optional<platform::gpu::Rect> coverOf(const Matrix3D& modelView, const GlimTexture& texture,
                                                      bool linear, int width, int height);
};

} // namespace glim
