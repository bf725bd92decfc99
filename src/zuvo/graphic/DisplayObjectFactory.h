// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A value that makes a fresh display object of a stored kind whenever asked: the form in
// which resource libraries, buttons and text tokens hold pictures.
#include <functional>
#include <memory>

#include "platform/vector/Bitmap.h"
#include "platform/vector/Node.h"
#include "zuvo/Value.h"
#include "zuvo/graphic/ImageData.h"
#include "zuvo/graphic/SpriteBitmapData.h"

namespace zuvo {

class DisplayObjectFactory {
public:
    static constexpr const char* TYPE_NAME = "DisplayObjectFactory";
    // What a factory holds (Type).
    static constexpr int NONE = 0;
    static constexpr int CLASSDATA = 1;        // a display class: each request makes a new instance
    static constexpr int BITMAPDATA = 2;       // a bitmap: each request makes a new bitmap display
    static constexpr int IMAGEDATA = 3;        // an ImageData
    static constexpr int SPRITEBITAMPDATA = 4; // a SpriteBitmapData
    // A display class: makes a new instance each time it is called.
    using DisplayClass = std::function<std::shared_ptr<platform::vector::Node>()>;

    DisplayObjectFactory() = default;
    explicit DisplayObjectFactory(std::shared_ptr<ImageData> image);
    explicit DisplayObjectFactory(std::shared_ptr<SpriteBitmapData> sprite);
    explicit DisplayObjectFactory(std::shared_ptr<const platform::Bitmap> bitmap);
    explicit DisplayObjectFactory(DisplayClass displayClass);
    // Any other display object is rasterised at once (type 4).
    explicit DisplayObjectFactory(const std::shared_ptr<platform::vector::Node>& display);
    // A Value holding one of the above (by its type name: ImageData, SpriteBitmapData,
    // Bitmap, a display object, or a function answering a display object); anything else
    // is logged and leaves type 0.
    explicit DisplayObjectFactory(const Value& thing);

    int Type = NONE;
    std::shared_ptr<ImageData> Image;
    std::shared_ptr<SpriteBitmapData> Sprite;
    std::shared_ptr<const platform::Bitmap> Bitmap;
    DisplayClass Class;

    // A new display object; with rasterize an ImageData gives its cached bitmap display.
    // None for type 0.
    std::shared_ptr<platform::vector::Node> toDisplayObject(bool rasterize = false) const;
};

} // namespace zuvo
