// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The app's ordinary display container: a group drawn over the GPU stage each frame while
// it has visible children (the loading picture, the frame-rate box, the debug console).
// Its content is laid out for a design size; the window shows it in one of two modes.
#include <cstdint>
#include <memory>

#include "platform/vector/Bitmap.h"
#include "platform/vector/Group.h"

namespace platform::gpu {
class Context;
class Program;
class Texture;
class VertexBuffer;
class IndexBuffer;
} // namespace platform::gpu

namespace platform::vector {

enum class OverlayScaleMode {
    ScaleToFitLeft, // the design size scaled to fit the window whole, at its left edge, centred vertically
    NoScaleTopLeft, // one unit to one window pixel, from the top-left corner
};

class Overlay {
public:
    Overlay();
    ~Overlay();
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;
    // The app's overlay.
    static Overlay& main();

    const std::shared_ptr<Group>& container() const { return container_; }
    OverlayScaleMode scaleMode() const { return mode_; }
    void setScaleMode(OverlayScaleMode mode) { mode_ = mode; }
    // The design size that "scale to fit" fits into the window (768 × 1024 unless set).
    void setContentSize(double width, double height);
    double contentWidth() const { return contentW_; }
    double contentHeight() const { return contentH_; }

    bool hasVisibleChildren() const;
    // Grows with every change of what the overlay draws (its content, a child added,
    // removed, shown or hidden): a stage that presents only changed frames compares it.
    uint64_t revision() const { return root_->revision(); }
    // From the container's parent space to window pixels in the current mode.
    Matrix windowMatrix(int windowWidth, int windowHeight) const;
    // Draws the container into a window-sized bitmap (cleared first). False, and nothing
    // drawn, while no child is visible.
    bool render(Bitmap& target) const;
    // Draws the overlay over the back buffer: the stage calls it after its own tree and
    // before presenting. Redraws its bitmap only when the content, the mode or the size
    // changed. Does nothing while no child is visible.
    void drawOnGpu(gpu::Context& context);
    // Forgets the GPU resources (they belong to a context that is going away).
    void releaseGpu();

private:
    std::shared_ptr<Group> root_; // holds the container, so its own changes count as content
    std::shared_ptr<Group> container_;
    OverlayScaleMode mode_ = OverlayScaleMode::NoScaleTopLeft;
    double contentW_ = 768, contentH_ = 1024;
    // GPU side
    const gpu::Context* gpuContext_ = nullptr;
    std::weak_ptr<int> gpuLife_;
    std::shared_ptr<gpu::Program> program_;
    std::shared_ptr<gpu::Texture> texture_;
    std::shared_ptr<gpu::VertexBuffer> vertices_;
    std::shared_ptr<gpu::IndexBuffer> indexes_;
    std::unique_ptr<Bitmap> frame_;
    uint64_t frameRevision_ = 0;
    OverlayScaleMode frameMode_ = OverlayScaleMode::NoScaleTopLeft;
    Matrix frameMatrix_;
};

} // namespace platform::vector
