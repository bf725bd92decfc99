// SPDX-License-Identifier: GPL-3.0-or-later
#include "glim/display/GlimObjectContainer.h"

#include <algorithm>

#include "glim/GlimInternal.h"
#include "glim/input/GlimTouchInput.h"
#include "platform/Error.h"

namespace glim {

// Holds an ordered list of children by shared pointer, while each child points back to its
// container with a raw pointer. Adding or removing a child updates the parent pointer first and
// passes the stage on second, so the child's life-cycle hooks see the new state. Drawing runs from
// index 0 upwards and folds the container's colour and alpha into each child just before it
// renders. Bounds are merged from the children's own, and stage changes travel down the same list.
void GlimObjectContainer::addChild(const Ptr& child) {
    if (!child) throw platform::ArgumentError("Child is null");
    Children.push_back(child);
    child->_parent = this;
    child->setStage(_stage);
}

// A negative index appends, and an index equal to the child count is valid too. All checks come
// before the first change, so a refused call leaves list and child untouched. A child that has a
// parent is refused; adoptChild moves it.
void GlimObjectContainer::addChildAt(const Ptr& child, int index) {
    if (!child) throw platform::ArgumentError("Child is null");
    if (child->_parent) throw platform::Error("Child already has parent");
    if (index < 0) index = numChildren();
    if (index > numChildren()) throw platform::RangeError("Invalid child index");
    Children.insert(Children.begin() + index, child);
    child->_parent = this;
    child->setStage(_stage);
}

void GlimObjectContainer::adoptChild(const Ptr& child, int index) {
    if (!child) throw platform::ArgumentError("Child is null");
    GlimObjectContainer* old = child->_parent;
    if (!old) {
        addChildAt(child, index);
        return;
    }
    // Already a child here: nothing moves, and the index is ignored.
    if (old == this) return;
    // Keep it at the same place on screen; rotation and scale stay as they are.
    double gx, gy, lx, ly;
    // The child's x and y are a point in the old parent's space, so the old parent converts it.
    // With plain offsets below the root, an old parent at 100, a child at 10 and this container at
    // 30 give 110 globally and 80 here.
    old->localToGlobal(child->x(), child->y(), gx, gy);
    globalToLocal(gx, gy, lx, ly);
    // Checked before the removal, since addChildAt would only throw once the child had already
    // left its old parent.
    if (index > numChildren()) throw platform::RangeError("Invalid child index");
    // Has to come before addChildAt, which refuses a child with a parent. On a stage the child
    // therefore goes through a full removal and a fresh addition, hooks included.
    old->removeChild(child);
    child->setX(lx);
    child->setY(ly);
    addChildAt(child, index);
}

void GlimObjectContainer::removeChild(const Ptr& child) {
    removeChild(child.get());
}

void GlimObjectContainer::removeChild(GlimObject* child) {
    int i = getChildIndex(child);
    if (i < 0) throw platform::Error("Not a child of this object");
    removeChildAt(i);
}

void GlimObjectContainer::removeChildAt(int index) {
    if (index < 0 || index >= numChildren()) throw platform::RangeError("Invalid child index");
    Ptr child = Children[index]; // keeps it alive through its life-cycle calls
    // The child is out of the list and has no parent before its hooks run, so a hook may safely
    // change this container.
    Children.erase(Children.begin() + index);
    child->_parent = nullptr;
    child->setStage(nullptr);
}

void GlimObjectContainer::removeChildren() {
    // The copy keeps the loop valid if a hook edits Children, and keeps each child alive through
    // its own hooks.
    std::vector<Ptr> old = Children;
    for (auto& c : old) {
        c->_parent = nullptr;
        c->setStage(nullptr);
    }
    Children.clear();
}

GlimObjectContainer::Ptr GlimObjectContainer::getChildAt(int index) const {
    if (index < 0 || index >= numChildren()) throw platform::RangeError("Invalid child index");
    return Children[index];
}

int GlimObjectContainer::getChildIndex(const GlimObject* child) const {
    for (int i = 0; i < numChildren(); ++i)
        if (Children[i].get() == child) return i;
    return -1;
}

// The index counts positions after the child is taken out: in [A, B, C], moving A to 1 gives [B,
// A, C]. Values out of range go to the bottom or the top. Parent and stage stay the same, so no
// hooks run.
void GlimObjectContainer::setChildIndex(const Ptr& child, int index) {
    int i = getChildIndex(child.get());
    if (i < 0) throw platform::ArgumentError("Not a child of this container");
    Ptr keep = Children[i];
    Children.erase(Children.begin() + i);
    if (index < 0) index = 0;
    if (index >= numChildren())
        Children.push_back(keep);
    else
        Children.insert(Children.begin() + index, keep);
}

void GlimObjectContainer::swapChildren(const Ptr& child1, const Ptr& child2) {
    int a = getChildIndex(child1.get()), b = getChildIndex(child2.get());
    if (a < 0 || b < 0) throw platform::ArgumentError("Not a child of this container");
    swapChildrenAt(a, b);
}

void GlimObjectContainer::swapChildrenAt(int index1, int index2) {
    // Called only for the range checks, which throw before anything is swapped.
    getChildAt(index1);
    getChildAt(index2);
    std::swap(Children[index1], Children[index2]);
}

// Searches depth first in drawing order, starting with this container, so the first of several
// equal IDs wins. A child container compares its own ID in the nested call.
GlimObjectContainer::Ptr GlimObjectContainer::findChild(const std::string& id) {
    if (ID == id) return shared_from_this();
    for (auto& c : Children) {
        if (auto* sub = dynamic_cast<GlimObjectContainer*>(c.get())) {
            if (auto found = sub->findChild(id)) return found;
        } else if (c->ID == id) {
            return c;
        }
    }
    return nullptr;
}

// The container takes the stage before its children do, so a child's addedToStage finds its parent
// already there.
void GlimObjectContainer::setStage(GlimStage* stage, bool rebind) {
    GlimObject::setStage(stage, false);
    std::vector<Ptr> list = Children; // a life-cycle call may change the list
    for (auto& c : list) c->setStage(stage, rebind);
}

void GlimObjectContainer::render(const Matrix3D& modelView, double orientation) {
    renderChildren(modelView, orientation);
}

void GlimObjectContainer::renderChildren(const Matrix3D& modelView, double orientation) {
    // Mirroring one axis flips the sign and mirroring both cancels out: scales -1 and 2 turn 1
    // into -2.
    orientation *= _scaleX * _scaleY;
    const auto& m = ColorMultVector;
    const auto& a = ColorAddVector;
    for (std::size_t i = 0; i < Children.size(); ++i) {
        GlimObject* child = Children[i].get();
        // Written as a negated comparison so that a NaN alpha is skipped as well.
        if (!child->visible || !child->canRender || !(child->alpha > 0)) continue;
        // Factors multiply down the tree and added terms sum: alpha 0.5 inside a container at 0.5
        // draws at 0.25. Both vectors must be set before render, as a nested container reads its
        // own to compute those of its children.
        child->ColorMultVector = {child->ColorMultRed * m[0], child->ColorMultGreen * m[1], child->ColorMultBlue * m[2],
                                  child->alpha * m[3]};
        child->ColorAddVector = {child->ColorAddRed + a[0], child->ColorAddGreen + a[1], child->ColorAddBlue + a[2],
                                 child->ColorAddAlpha + a[3]};
        try {
            child->render(child->getTransform(modelView), orientation);
        } catch (const std::exception& e) {
            GlimInternal::trace("Excpetion rendering child: " + GlimInternal::describe(e));
            // Keeps a failing child from throwing again on each frame, while its siblings still
            // draw. A later change of its scale sets the flag anew.
            child->canRender = false;
        }
    }
}

bool GlimObjectContainer::touchTest(TouchInfo& info, double localX, double localY) {
    return GlimTouchInput::walk(*this, info, localX, localY);
}

// Covers visible, drawable children in this container's own space. Alpha is not tested, so a fully
// transparent child still counts.
std::optional<Rectangle> GlimObjectContainer::getLocalBounds() {
    if (Children.empty()) return std::nullopt;
    bool any = false;
    double l = 0, t = 0, r = 0, b = 0;
    for (auto& c : Children) {
        if (!c->visible || !c->canRender) continue;
        auto cb = c->getLocalBounds();
        if (!cb) continue;
        const Matrix3D& m = c->getLocalTransform();
        double xs[4], ys[4];
        m.transform(cb->left(), cb->top(), xs[0], ys[0]);
        m.transform(cb->right(), cb->top(), xs[1], ys[1]);
        m.transform(cb->right(), cb->bottom(), xs[2], ys[2]);
        m.transform(cb->left(), cb->bottom(), xs[3], ys[3]);
        for (int k = 0; k < 4; ++k) {
            // The first corner seeds the box. Starting from the zeros instead would pull in the
            // origin: a child spanning 50 to 60 would report 0 to 60.
            if (!any) {
                l = r = xs[k];
                t = b = ys[k];
                any = true;
            }
            l = std::min(l, xs[k]);
            r = std::max(r, xs[k]);
            t = std::min(t, ys[k]);
            b = std::max(b, ys[k]);
        }
    }
    if (!any) return std::nullopt;
    return Rectangle::fromEdges(l, t, r, b);
}

} // namespace glim
