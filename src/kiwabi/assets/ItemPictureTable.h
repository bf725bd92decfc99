// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one table of built-in item pictures: which drawing each built-in item shows and
// where that drawing comes from. A drawing is either a Twemoji graphic (third_party/twemoji,
// fetched at setup, CC-BY 4.0) or one of our own SVGs under assets/art/items/.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kiwabi {

struct ItemPicture {
    enum class Source { Twemoji, Own };
    std::string_view Collection; // built-in collection ID, e.g. "fruit"
    std::string_view Item;       // item ID within it, e.g. "cherries"
    std::string_view Name;       // drawing name, e.g. "cherry"; the item ID unless two items would clash
    Source From;
    std::string_view File; // Twemoji code point ("1f418") or our file's stem ("dumptruck")
};

// Where a drawing sits in the 512 x 512 item box (item units, origin top-left).
struct ItemPictureBox {
    double X, Y, Width, Height;
};

// collection ID -> (item ID -> its drawing), for the six built-in collections.
using BuiltinCollectionMap = std::map<std::string, std::map<std::string, const ItemPicture*, std::less<>>, std::less<>>;

class ItemPictureTable {
public:
    // Every built-in item with its drawing, in manifest order; each drawing name once.
    static const std::vector<ItemPicture>& all();
    // The drawing of that name, or nullptr.
    static const ItemPicture* find(std::string_view drawingName);
    // The drawing name of a built-in item: the item ID itself, except "cherries" of "fruit"
    // ("cherry") and "chicken" of "food" ("roastchicken": a dish, not the animal).
    // Empty when the collection holds no such built-in item.
    static std::string drawingName(std::string_view collectionID, std::string_view itemID);
    // The drawing's file relative to the app (or source) folder:
    // "third_party/twemoji/1f418.svg" or "assets/art/items/dumptruck.svg".
    static std::string relativePath(const ItemPicture& picture);
    // Our own drawings fill the whole 512 box (their viewBox is 0 0 512 512, margin drawn in);
    // a Twemoji graphic (36 x 36 viewBox, drawn to its edges) is inset to leave a margin.
    static ItemPictureBox box(const ItemPicture& picture);

    // Every built-in item under its collection and its own ID, mapped to its drawing.
    static BuiltinCollectionMap builtinCollections();

    static constexpr double ITEM_SIZE = 512;
    static constexpr double TWEMOJI_INSET = 32;
};

} // namespace kiwabi
