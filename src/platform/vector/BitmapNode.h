// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A node showing a bitmap with its top-left corner at the origin, one pixel per unit.
#include "platform/vector/Node.h"

namespace platform::vector {

class BitmapNode : public Node {
public:
    BitmapNode();
    static std::shared_ptr<BitmapNode> create(std::shared_ptr<const Bitmap> bitmap, bool smoothing = false);

    const std::shared_ptr<const Bitmap>& bitmap() const { return bitmap_; }
    bool smoothing() const { return smoothing_; }

protected:
    Rect contentBounds(const Matrix& m) const override;
    void renderContent(cairo_t* cr, const RenderState& state) const override;

private:
    std::shared_ptr<const Bitmap> bitmap_;
    bool smoothing_ = false;
};

} // namespace platform::vector
