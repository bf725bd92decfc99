// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A node with ordered children (drawn first to last, so the last is on top) and its own
// drawing below them.
#include <functional>
#include <vector>

#include "platform/vector/Graphics.h"
#include "platform/vector/Node.h"

namespace platform::vector {

class Group : public Node {
public:
    Group();
    ~Group() override;
    static std::shared_ptr<Group> create(std::string name = {});

    Graphics& graphics() { return graphics_; }
    const Graphics& graphics() const { return graphics_; }

    int numChildren() const { return int(children_.size()); }
    const std::vector<std::shared_ptr<Node>>& children() const { return children_; }
    // Adding a child that has a parent moves it. Throws ArgumentError for null, for this
    // group or one of its ancestors; RangeError for an index outside 0…numChildren.
    Node* addChild(std::shared_ptr<Node> child);
    Node* addChildAt(std::shared_ptr<Node> child, int index);
    // Throws ArgumentError when child is not a child of this group.
    std::shared_ptr<Node> removeChild(Node* child);
    std::shared_ptr<Node> removeChildAt(int index);
    void removeChildren();
    std::shared_ptr<Node> getChildAt(int index) const; // RangeError outside
    int getChildIndex(const Node* child) const;         // -1 when absent
    void setChildIndex(Node* child, int index);
    // The first direct child with that name, or null.
    std::shared_ptr<Node> getChildByName(std::string_view name) const;
    // Depth first, this group's own children before their descendants.
    std::shared_ptr<Node> findByName(std::string_view name) const;
    // Whether node is this group or a descendant.
    bool contains(const Node* node) const;

    template <class T>
    std::shared_ptr<T> childAs(std::string_view name) const {
        return std::dynamic_pointer_cast<T>(getChildByName(name));
    }

protected:
    Rect contentBounds(const Matrix& m) const override;
    void renderContent(cairo_t* cr, const RenderState& state) const override;

private:
    void detach(Node* child);
    Graphics graphics_;
    std::vector<std::shared_ptr<Node>> children_;
};

} // namespace platform::vector
