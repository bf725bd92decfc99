// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vector/Group.h"

#include <algorithm>

#include "platform/Error.h"

namespace platform::vector {

// Keeps an ordered list of child nodes and paints and measures them along with the group's own
// drawing. Children are owned through shared_ptr while parent_ is a plain back pointer, so code
// that takes a child out must also clear its parent_. Changes to the list and to graphics_ lead to
// contentChanged(), which raises the revision of this group and its ancestors so that cached
// bitmaps are redrawn. A child added from another group is detached there first, so it has one
// parent at a time.
Group::Group() : Node(Kind::Group) {
    graphics_.setOnChange([](void* self) { static_cast<Group*>(self)->contentChanged(); }, this);
}

Group::~Group() {
    // Children that are also held elsewhere outlive the group and must not keep a dangling
    // parent_.
    for (auto& c : children_) c->parent_ = nullptr;
}

std::shared_ptr<Group> Group::create(std::string name) {
    auto g = std::make_shared<Group>();
    g->setName(std::move(name));
    return g;
}

Node* Group::addChild(std::shared_ptr<Node> child) {
    // A child already here moves to the last place; with 3 children that is index 2, since 3 is
    // valid only for a newcomer.
    if (child && child->parent_ == this) return addChildAt(std::move(child), numChildren() - 1);
    return addChildAt(std::move(child), numChildren());
}

Node* Group::addChildAt(std::shared_ptr<Node> child, int index) {
    if (!child) throw ArgumentError("Parameter child must be non-null.", 2007);
    // Adding an ancestor would close a loop, and the walks along parent_ would not end.
    for (const Node* n = this; n; n = n->parent_)
        if (n == child.get())
            throw ArgumentError("An object cannot be added as a child of itself or one of its children (or "
                                "children's children, etc.).",
                                2150);
    if (child->parent_ == this) {
        if (index < 0 || index >= numChildren()) throw RangeError("The supplied index is out of bounds.", 2006);
        setChildIndex(child.get(), index);
        return child.get();
    }
    // Checked before detaching, so a bad index leaves the child with its old parent.
    if (index < 0 || index > numChildren()) throw RangeError("The supplied index is out of bounds.", 2006);
    if (child->parent_) child->parent_->detach(child.get());
    child->parent_ = this;
    // Taken now because the move below empties child.
    Node* raw = child.get();
    children_.insert(children_.begin() + index, std::move(child));
    contentChanged();
    return raw;
}

void Group::detach(Node* child) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](auto& c) { return c.get() == child; });
    if (it == children_.end()) return;
    std::shared_ptr<Node> keep = *it; // the caller may hold the only other reference
    children_.erase(it);
    keep->parent_ = nullptr;
    contentChanged();
}

std::shared_ptr<Node> Group::removeChild(Node* child) {
    int i = getChildIndex(child);
    if (i < 0) throw ArgumentError("The supplied DisplayObject must be a child of the caller.", 2025);
    return removeChildAt(i);
}

std::shared_ptr<Node> Group::removeChildAt(int index) {
    if (index < 0 || index >= numChildren()) throw RangeError("The supplied index is out of bounds.", 2006);
    // This copy keeps the node alive through the erase.
    std::shared_ptr<Node> c = children_[index];
    children_.erase(children_.begin() + index);
    c->parent_ = nullptr;
    contentChanged();
    return c;
}

void Group::removeChildren() {
    for (auto& c : children_) c->parent_ = nullptr;
    children_.clear();
    contentChanged();
}

std::shared_ptr<Node> Group::getChildAt(int index) const {
    if (index < 0 || index >= numChildren()) throw RangeError("The supplied index is out of bounds.", 2006);
    return children_[index];
}

int Group::getChildIndex(const Node* child) const {
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == child) return int(i);
    return -1;
}

void Group::setChildIndex(Node* child, int index) {
    int i = getChildIndex(child);
    if (i < 0) throw ArgumentError("The supplied DisplayObject must be a child of the caller.", 2025);
    if (index < 0 || index >= numChildren()) throw RangeError("The supplied index is out of bounds.", 2006);
    // index is the place in the finished list: moving A to 2 in A, B, C gives B, C, A.
    auto c = children_[i];
    children_.erase(children_.begin() + i);
    children_.insert(children_.begin() + index, std::move(c));
    contentChanged();
}

std::shared_ptr<Node> Group::getChildByName(std::string_view name) const {
    for (auto& c : children_)
        if (c->name() == name) return c;
    return nullptr;
}

std::shared_ptr<Node> Group::findByName(std::string_view name) const {
    if (auto c = getChildByName(name)) return c;
    // Each child's subtree is searched to its end before the next child's.
    for (auto& c : children_)
        if (auto g = dynamic_cast<const Group*>(c.get()))
            if (auto f = g->findByName(name)) return f;
    return nullptr;
}

bool Group::contains(const Node* node) const {
    for (const Node* n = node; n; n = n->parent())
        if (n == this) return true;
    return false;
}

Rect Group::contentBounds(const Matrix& m) const {
    Rect r = graphics_.bounds(m);
    // Each child is measured through its own matrix followed by m, directly in the target space.
    // Visibility is not tested, so hidden children count too.
    for (auto& c : children_) r = r.united(c->boundsUnder(c->matrix().then(m)));
    return r;
}

void Group::renderContent(cairo_t* cr, const RenderState& state) const {
    graphics_.render(cr, state.maskArea);
    RenderState childState = state;
    // forMask applies to the mask node alone: its children obey their own visibility, effects and
    // masks again. maskArea stays set and reaches the whole subtree.
    childState.forMask = false;
    for (auto& c : children_) c->render(cr, childState);
}

} // namespace platform::vector
