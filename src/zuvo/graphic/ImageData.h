// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A vector picture in memory: a tree of images, each an ordered list of entities (drawing
// command lists, text boxes, nested images), optional animation frames and optional named
// metadata (texts or Vector2D values). It turns itself into vector display containers or
// into bitmaps rasterised once per scale.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/vector/Group.h"
#include "platform/vector/Node.h"
#include "zuvo/ByteArray.h"
#include "zuvo/Dict.h"
#include "zuvo/Vector2D.h"
#include "zuvo/graphic/GraphicsCommand.h"
#include "zuvo/graphic/TextData.h"

namespace zuvo {

class ImageData;
class SpriteBitmapData;

// An entity of a picture. The empty alternative stands for an entity of a kind pictures do
// not keep: it is written as kind 0 and read back as nothing.
using ImageEntity = std::variant<std::monostate, GraphicsCommandList, TextData, std::shared_ptr<ImageData>>;

class ImageData : public std::enable_shared_from_this<ImageData> {
public:
    // The type name under which a picture travels in a Value.
    static constexpr const char* TYPE_NAME = "ImageData";

    explicit ImageData(std::optional<std::string> name = std::nullopt) : Name(std::move(name)) {}
    static std::shared_ptr<ImageData> create(std::optional<std::string> name = std::nullopt) {
        return std::make_shared<ImageData>(std::move(name));
    }

    std::optional<std::string> Name;
    std::optional<std::vector<ImageEntity>> Entities;
    std::optional<std::vector<std::shared_ptr<ImageData>>> Frames;
    // name to a text or an object Value holding a Vector2D
    Dict::Ptr Metadata;

    // Reads an FVG picture into this one (see ImageDataFVG::readTo).
    void readFromFVG(ByteArray& input);
    ByteArray write() const;
    void writeTo(ByteArray& output) const;

    // A vector display of the picture (an AnimatedSprite when it has frames).
    std::shared_ptr<platform::vector::Group> toSprite() const;
    // The display rasterised at scale; with cache the bitmap is kept per scale.
    std::shared_ptr<SpriteBitmapData> toSpriteBitmapData(bool cache = true, double scale = 1, bool transparent = true);
    // A bitmap display of toSpriteBitmapData, covering the picture's own size.
    std::shared_ptr<platform::vector::Node> toBitmapObject(bool cache = true, double scale = 1, bool transparent = true,
                                                           bool smooth = true);
    void clearCache() { Cache.clear(); }

    // Appended to the last entity when that is a command list, else a new entity.
    void addDrawCommands(const GraphicsCommandList& commands);
    void addTextData(const TextData& text);
    void addChild(std::shared_ptr<ImageData> image);
    void addFrame(std::shared_ptr<ImageData> image);
    // index clamped to 0…number of frames
    void addFrameAt(std::shared_ptr<ImageData> image, int index);
    void addMetadata(const std::string& name, const Value& value);
    void addMetadata(const std::string& name, const Vector2D& value);
    // The Vector2D a metadata entry holds, if it holds one.
    static std::optional<Vector2D> vectorOf(const Value& value);
    static Value vectorValue(const Vector2D& v);

    // Maps every path coordinate, text position and text transform through m (nested
    // images too; frames are left as they are).
    void transform(const platform::Matrix& m);

    // Names, metadata, entities and frames, deeply.
    bool equals(const ImageData& other) const;

private:
    // by scale, and whether the bitmap is transparent
    std::map<std::pair<double, bool>, std::shared_ptr<SpriteBitmapData>> Cache;
};

} // namespace zuvo
