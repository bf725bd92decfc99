// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vector/Shape.h"

namespace platform::vector {

// Ties the drawing's change callback to contentChanged(), so an edit made through graphics() marks
// cached bitmaps up the parent chain stale.
Shape::Shape() : Node(Kind::Shape) {
    graphics_.setOnChange([](void* self) { static_cast<Shape*>(self)->contentChanged(); }, this);
}

std::shared_ptr<Shape> Shape::create(std::string name) {
    auto s = std::make_shared<Shape>();
    s->setName(std::move(name));
    return s;
}

} // namespace platform::vector
