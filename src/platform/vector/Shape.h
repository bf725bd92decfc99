// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A node holding one drawing and nothing else.
#include "platform/vector/Graphics.h"
#include "platform/vector/Node.h"

namespace platform::vector {

// Hands measuring and drawing over to the one Graphics it owns, while transform, alpha and mask
// stay with Node. Of the render state, only maskArea reaches the drawing.
class Shape : public Node {
public:
    Shape();
    static std::shared_ptr<Shape> create(std::string name = {});
    Graphics& graphics() { return graphics_; }
    const Graphics& graphics() const { return graphics_; }

protected:
    Rect contentBounds(const Matrix& m) const override { return graphics_.bounds(m); }
    void renderContent(cairo_t* cr, const RenderState& state) const override { graphics_.render(cr, state.maskArea); }

private:
    Graphics graphics_;
};

} // namespace platform::vector
