// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/graphic/DisplayObjectFactory.h"

#include "platform/vector/BitmapNode.h"
#include "zuvo/Console.h"
#include "zuvo/graphic/ZuvoDisplayUtil.h"

namespace zuvo {

using platform::vector::BitmapNode;
using platform::vector::Node;

// Stores one source of a picture and makes display objects from it on request. Each constructor
// sets Type together with the one member that belongs to it, and toDisplayObject() chooses by Type
// alone without checking the member, so the two must agree. A null source leaves Type at NONE,
// which later gives a null display object. The constructor taking a Value finds out what it holds
// and mostly assigns from the constructor for that kind.
DisplayObjectFactory::DisplayObjectFactory(std::shared_ptr<ImageData> image) {
    if (!image) return;
    Type = IMAGEDATA;
    Image = std::move(image);
}

DisplayObjectFactory::DisplayObjectFactory(std::shared_ptr<SpriteBitmapData> sprite) {
    if (!sprite) return;
    Type = SPRITEBITAMPDATA;
    Sprite = std::move(sprite);
}

DisplayObjectFactory::DisplayObjectFactory(std::shared_ptr<const platform::Bitmap> bitmap) {
    if (!bitmap) return;
    Type = BITMAPDATA;
    Bitmap = std::move(bitmap);
}

DisplayObjectFactory::DisplayObjectFactory(DisplayClass displayClass) {
    if (!displayClass) return;
    Type = CLASSDATA;
    Class = std::move(displayClass);
}

DisplayObjectFactory::DisplayObjectFactory(const std::shared_ptr<Node>& display) {
    if (!display) return;
    Type = SPRITEBITAMPDATA;
    Sprite = std::make_shared<SpriteBitmapData>(*display);
}

DisplayObjectFactory::DisplayObjectFactory(const Value& thing) {
    if (thing.isObject()) {
        const std::string& type = thing.asObject().TypeName;
        if (type == ImageData::TYPE_NAME) {
            *this = DisplayObjectFactory(thing.objectAs<ImageData>());
            return;
        }
        if (type == SpriteBitmapData::TYPE_NAME) {
            *this = DisplayObjectFactory(thing.objectAs<SpriteBitmapData>());
            return;
        }
        if (type == "Bitmap") {
            *this = DisplayObjectFactory(std::shared_ptr<const platform::Bitmap>(thing.objectAs<platform::Bitmap>()));
            return;
        }
        // The general case comes after the named types; an object that is no display object falls
        // through to the error below.
        if (auto node = ZuvoDisplayUtil::displayObjectOf(thing)) {
            *this = DisplayObjectFactory(node);
            return;
        }
    } else if (thing.isFunction()) {
        // The closure keeps its own copy of the Value. The function is not called here, so what it
        // answers first shows in toDisplayObject().
        Value fn = thing;
        Class = [fn]() { return ZuvoDisplayUtil::displayObjectOf(fn.call()); };
        Type = CLASSDATA;
        return;
    }
    Console::error("Tried to make DisplayObjectFactory with invalid data: " + thing.toString());
}

std::shared_ptr<Node> DisplayObjectFactory::toDisplayObject(bool rasterize) const {
    switch (Type) {
    case CLASSDATA:
        return Class();
    case BITMAPDATA:
        return BitmapNode::create(Bitmap);
    case IMAGEDATA:
        // The only kind for which rasterize makes a difference.
        return rasterize ? Image->toBitmapObject() : Image->toSprite();
    case SPRITEBITAMPDATA:
        return Sprite->toDisplayObject();
    default:
        return nullptr;
    }
}

} // namespace zuvo
