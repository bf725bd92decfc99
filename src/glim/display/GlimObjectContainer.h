// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A display object with an ordered list of children: index 0 is drawn first (bottom), the
// last child is drawn last and hit first.
#include <memory>
#include <vector>

#include "glim/display/GlimObject.h"

namespace glim {

class GlimObjectContainer : public GlimObject {
public:
    using Ptr = std::shared_ptr<GlimObject>;

    int numChildren() const { return int(Children.size()); }
    void addChild(const Ptr& child);
    void addChildAt(const Ptr& child, int index);
    void adoptChild(const Ptr& child, int index = -1);
    void removeChild(const Ptr& child);
    void removeChild(GlimObject* child);
    void removeChildAt(int index);
    void removeChildren();
    Ptr getChildAt(int index) const;
    int getChildIndex(const GlimObject* child) const;
    void setChildIndex(const Ptr& child, int index);
    void swapChildren(const Ptr& child1, const Ptr& child2);
    void swapChildrenAt(int index1, int index2);
    Ptr findChild(const std::string& id);

    void setStage(GlimStage* stage, bool rebind = false) override;
    void render(const Matrix3D& modelView, double orientation) override;
    bool touchTest(TouchInfo& info, double localX, double localY) override;
    std::optional<Rectangle> getLocalBounds() override;

    // Engine-internal.
    std::vector<Ptr> Children;

protected:
    // Draws the children with this container's colour vectors (the stage calls it too).
    void renderChildren(const Matrix3D& modelView, double orientation);
};

} // namespace glim
