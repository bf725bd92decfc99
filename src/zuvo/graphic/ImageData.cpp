// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/graphic/ImageData.h"

#include <algorithm>

#include "zuvo/graphic/AnimatedSprite.h"
#include "zuvo/graphic/ImageDataFVG.h"
#include "zuvo/graphic/SpriteBitmapData.h"

namespace zuvo {

using platform::Matrix;
using platform::vector::Group;
using platform::vector::Node;

// Fills a picture, turns it into display objects or bitmaps, maps its coordinates and compares it
// with another. Reading and writing are handed to ImageDataFVG. Drawing, mapping and comparing
// recurse into nested images, so an image must not contain itself. Bitmaps are made from the
// sprite that toSprite builds and may be kept in Cache, whose key holds only scale and
// transparency; after the picture is changed through the add methods or its fields, clearCache
// must run before a cached request shows the change.
void ImageData::readFromFVG(ByteArray& input) {
    ImageDataFVG::readTo(input, *this);
}

ByteArray ImageData::write() const {
    return ImageDataFVG::write(*this);
}

void ImageData::writeTo(ByteArray& output) const {
    ImageDataFVG::writeTo(*this, output);
}

// Frames win: when there are some, the picture's own entities are not drawn. Null frames are
// skipped, so later ones move up in the animation.
std::shared_ptr<Group> ImageData::toSprite() const {
    if (Frames && !Frames->empty()) {
        auto anim = AnimatedSprite::create();
        anim->setName(Name.value_or(""));
        for (const auto& f : *Frames) {
            if (!f) continue;
            anim->addFrame(f->toSprite(), f->Name.value_or(""));
        }
        return anim;
    }
    auto sprite = Group::create(Name.value_or(""));
    if (!Entities) return sprite;
    Group* layer = sprite.get();
    bool layerCovered = false; // a child was added above the current layer's drawing
    for (const ImageEntity& e : *Entities) {
        if (auto* list = std::get_if<GraphicsCommandList>(&e)) {
            // A container's own drawing lies below its children, so commands that follow a text or
            // nested image need a new group on top. For list, text, list, the first list is drawn
            // on the sprite itself, the text becomes a child, and the second list gets its own
            // group above it. Two lists in a row share one layer.
            if (layerCovered) {
                auto next = Group::create();
                layer = next.get();
                sprite->addChild(next);
                layerCovered = false;
            }
            drawCommands(layer->graphics(), *list);
        } else if (auto* t = std::get_if<TextData>(&e)) {
            sprite->addChild(t->toTextField());
            layerCovered = true;
        } else if (auto* child = std::get_if<std::shared_ptr<ImageData>>(&e); child && *child) {
            sprite->addChild((*child)->toSprite());
            layerCovered = true;
        }
    }
    return sprite;
}

// Callers asking with the same scale and transparency share one cached bitmap. With cache false
// the map is neither searched nor filled, so the result is a fresh bitmap.
std::shared_ptr<SpriteBitmapData> ImageData::toSpriteBitmapData(bool cache, double scale, bool transparent) {
    if (cache) {
        auto it = Cache.find({scale, transparent});
        if (it != Cache.end()) return it->second;
    }
    auto sprite = toSprite();
    auto bmp = std::make_shared<SpriteBitmapData>(*sprite, scale, transparent);
    if (cache) Cache[{scale, transparent}] = bmp;
    return bmp;
}

std::shared_ptr<Node> ImageData::toBitmapObject(bool cache, double scale, bool transparent, bool smooth) {
    return toSpriteBitmapData(cache, scale, transparent)->toDisplayObject(smooth, true);
}

// Joining lists keeps one run of drawing in one entity. commands must not be the picture's own
// last list, because a vector cannot insert a range of itself.
void ImageData::addDrawCommands(const GraphicsCommandList& commands) {
    if (!Entities) Entities.emplace();
    if (!Entities->empty())
        if (auto* last = std::get_if<GraphicsCommandList>(&Entities->back())) {
            last->insert(last->end(), commands.begin(), commands.end());
            return;
        }
    Entities->emplace_back(commands);
}

void ImageData::addTextData(const TextData& text) {
    if (!Entities) Entities.emplace();
    Entities->emplace_back(text);
}

void ImageData::addChild(std::shared_ptr<ImageData> image) {
    if (!image) return;
    if (!Entities) Entities.emplace();
    Entities->emplace_back(std::move(image));
}

void ImageData::addFrame(std::shared_ptr<ImageData> image) {
    if (!image) return;
    if (!Frames) Frames.emplace();
    Frames->push_back(std::move(image));
}

void ImageData::addFrameAt(std::shared_ptr<ImageData> image, int index) {
    if (!image) return;
    if (!Frames) Frames.emplace();
    // With 3 frames, index 9 becomes 3 and appends, while −1 becomes 0 and inserts at the front.
    index = std::clamp(index, 0, int(Frames->size()));
    Frames->insert(Frames->begin() + index, std::move(image));
}

void ImageData::addMetadata(const std::string& name, const Value& value) {
    if (!Metadata) Metadata = Dict::create();
    Metadata->set(name, value);
}

void ImageData::addMetadata(const std::string& name, const Vector2D& value) {
    addMetadata(name, vectorValue(value));
}

// Stores a copy of v. The type name must stay the one vectorOf tests for, or the entry is no
// longer recognised as a vector.
Value ImageData::vectorValue(const Vector2D& v) {
    return Value::object(std::make_shared<Vector2D>(v), "Vector2D");
}

std::optional<Vector2D> ImageData::vectorOf(const Value& value) {
    // The type name is checked before the cast, so texts and other objects give nullopt.
    if (!value.isObject() || value.asObject().TypeName != "Vector2D") return std::nullopt;
    return *value.objectAs<Vector2D>();
}

// A nested image that occurs twice in the tree is mapped twice, since the recursion goes by
// occurrence.
void ImageData::transform(const Matrix& m) {
    if (!Entities) return;
    for (ImageEntity& e : *Entities) {
        if (auto* list = std::get_if<GraphicsCommandList>(&e)) {
            for (GraphicsCommand& c : *list) c.transform(m);
        } else if (auto* t = std::get_if<TextData>(&e)) {
            m.apply(t->X, t->Y, t->X, t->Y);
            if (t->Transform) t->Transform = t->Transform->then(m);
        } else if (auto* child = std::get_if<std::shared_ptr<ImageData>>(&e); child && *child) {
            (*child)->transform(m);
        }
    }
    // Cached bitmaps still show the old coordinates. The recursion clears the caches of nested
    // images as well, but not those of images that contain this one.
    Cache.clear();
}

namespace {
// Equal sizes plus every key of a found in b mean equal key sets, whatever their order. A missing
// dictionary differs from an empty one, unlike the entity and frame lists in equals. Vectors are
// compared by their contents, and a vector never equals a text.
bool sameMetadata(const Dict::Ptr& a, const Dict::Ptr& b) {
    if (!a || !b) return !a && !b;
    if (a->size() != b->size()) return false;
    for (const auto& [k, v] : *a) {
        if (!b->hasOwn(k)) return false;
        Value w = b->getOwn(k);
        auto va = ImageData::vectorOf(v), vb = ImageData::vectorOf(w);
        if (va || vb) {
            if (!va || !vb || !(*va == *vb)) return false;
        } else if (v != w) {
            return false;
        }
    }
    return true;
}

bool sameEntity(const ImageEntity& a, const ImageEntity& b) {
    // Once the alternatives match, the std::get calls on b below cannot throw. Two empty entities
    // reach the end and are equal.
    if (a.index() != b.index()) return false;
    if (auto* la = std::get_if<GraphicsCommandList>(&a)) return *la == std::get<GraphicsCommandList>(b);
    if (auto* ta = std::get_if<TextData>(&a)) return *ta == std::get<TextData>(b);
    if (auto* ia = std::get_if<std::shared_ptr<ImageData>>(&a)) {
        const auto& ib = std::get<std::shared_ptr<ImageData>>(b);
        if (!*ia || !ib) return !*ia && !ib;
        return (*ia)->equals(*ib);
    }
    return true;
}
} // namespace

// Order counts for entities and frames. A missing name differs from an empty one, although
// toSprite shows both as "". Cached bitmaps play no part.
bool ImageData::equals(const ImageData& o) const {
    if (Name != o.Name || !sameMetadata(Metadata, o.Metadata)) return false;
    // no list and an empty list are stored alike
    size_t ne = Entities ? Entities->size() : 0, one = o.Entities ? o.Entities->size() : 0;
    if (ne != one) return false;
    for (size_t i = 0; i < ne; ++i)
        if (!sameEntity((*Entities)[i], (*o.Entities)[i])) return false;
    size_t nf = Frames ? Frames->size() : 0, onf = o.Frames ? o.Frames->size() : 0;
    if (nf != onf) return false;
    for (size_t i = 0; i < nf; ++i) {
        const auto &f = (*Frames)[i], &g = (*o.Frames)[i];
        if (!f || !g) {
            if (f || g) return false;
        } else if (!f->equals(*g)) {
            return false;
        }
    }
    return true;
}

} // namespace zuvo
