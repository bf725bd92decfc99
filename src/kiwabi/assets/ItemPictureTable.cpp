// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/assets/ItemPictureTable.h"

namespace kiwabi {

namespace {
using S = ItemPicture::Source;

// One row per built-in item, in manifest order.
const std::vector<ItemPicture> PICTURES = {
    // animals
    {"animals", "alligator", "alligator", S::Twemoji, "1f40a"},
    {"animals", "bunny", "bunny", S::Twemoji, "1f407"},
    {"animals", "chicken", "chicken", S::Twemoji, "1f413"},
    {"animals", "elephant", "elephant", S::Twemoji, "1f418"},
    {"animals", "giraffe", "giraffe", S::Twemoji, "1f992"},
    {"animals", "horse", "horse", S::Twemoji, "1f40e"},
    {"animals", "lion", "lion", S::Twemoji, "1f981"},
    {"animals", "penguin", "penguin", S::Twemoji, "1f427"},
    {"animals", "pig", "pig", S::Twemoji, "1f416"},
    {"animals", "sheep", "sheep", S::Twemoji, "1f40f"},
    // numbers: numerals with as many dots
    {"numbers", "one", "one", S::Own, "one"},
    {"numbers", "two", "two", S::Own, "two"},
    {"numbers", "three", "three", S::Own, "three"},
    {"numbers", "four", "four", S::Own, "four"},
    {"numbers", "five", "five", S::Own, "five"},
    {"numbers", "six", "six", S::Own, "six"},
    {"numbers", "seven", "seven", S::Own, "seven"},
    {"numbers", "eight", "eight", S::Own, "eight"},
    {"numbers", "nine", "nine", S::Own, "nine"},
    {"numbers", "ten", "ten", S::Own, "ten"},
    // fruit
    {"fruit", "apple", "apple", S::Twemoji, "1f34e"},
    {"fruit", "banana", "banana", S::Twemoji, "1f34c"},
    {"fruit", "cherries", "cherry", S::Twemoji, "1f352"},
    {"fruit", "grapes", "grapes", S::Twemoji, "1f347"},
    {"fruit", "lemon", "lemon", S::Twemoji, "1f34b"},
    {"fruit", "orange", "orange", S::Twemoji, "1f34a"},
    {"fruit", "peach", "peach", S::Twemoji, "1f351"},
    {"fruit", "pear", "pear", S::Twemoji, "1f350"},
    {"fruit", "strawberry", "strawberry", S::Twemoji, "1f353"},
    {"fruit", "watermelon", "watermelon", S::Twemoji, "1f349"},
    // vehicles
    {"vehicles", "airplane", "airplane", S::Twemoji, "2708"},
    {"vehicles", "balloon", "balloon", S::Own, "balloon"},
    {"vehicles", "bicycle", "bicycle", S::Twemoji, "1f6b2"},
    {"vehicles", "bus", "bus", S::Twemoji, "1f68c"},
    {"vehicles", "car", "car", S::Twemoji, "1f697"},
    {"vehicles", "dumptruck", "dumptruck", S::Own, "dumptruck"},
    {"vehicles", "helicopter", "helicopter", S::Twemoji, "1f681"},
    {"vehicles", "sailboat", "sailboat", S::Twemoji, "26f5"},
    {"vehicles", "steamengine", "steamengine", S::Twemoji, "1f682"},
    {"vehicles", "submarine", "submarine", S::Own, "submarine"},
    // food
    {"food", "bread", "bread", S::Twemoji, "1f35e"},
    {"food", "cake", "cake", S::Twemoji, "1f382"},
    {"food", "chicken", "roastchicken", S::Twemoji, "1f357"},
    {"food", "egg", "egg", S::Twemoji, "1f95a"},
    {"food", "fish", "fish", S::Twemoji, "1f41f"},
    {"food", "fruit", "fruit", S::Own, "fruit"},
    {"food", "noodles", "noodles", S::Twemoji, "1f35c"},
    {"food", "rice", "rice", S::Twemoji, "1f35a"},
    {"food", "salad", "salad", S::Twemoji, "1f957"},
    {"food", "soup", "soup", S::Twemoji, "1f963"},
    // winter
    {"winter", "christmastree", "christmastree", S::Twemoji, "1f384"},
    {"winter", "cloud", "cloud", S::Twemoji, "2601"},
    {"winter", "iceskating", "iceskating", S::Twemoji, "26f8"},
    {"winter", "lightning", "lightning", S::Twemoji, "26a1"},
    {"winter", "rain", "rain", S::Own, "rain"},
    {"winter", "skiing", "skiing", S::Twemoji, "26f7"},
    {"winter", "sledding", "sledding", S::Twemoji, "1f6f7"},
    {"winter", "snowflake", "snowflake", S::Twemoji, "2744"},
    {"winter", "snowman", "snowman", S::Twemoji, "26c4"},
    {"winter", "sun", "sun", S::Twemoji, "1f31e"},
};

} // namespace

const std::vector<ItemPicture>& ItemPictureTable::all() { return PICTURES; }

// Matches the drawing name, not the item ID: "cherry" finds a row while "cherries" gives nullptr.
// Names are unique in the table, so the first match is the only one. The pointer leads into the
// constant table and must not be deleted.
const ItemPicture* ItemPictureTable::find(std::string_view drawingName) {
    for (const auto& p : PICTURES)
        if (p.Name == drawingName) return &p;
    return nullptr;
}

// Both IDs are needed, since an item ID may occur in two collections: "chicken" gives "chicken"
// under "animals" but "roastchicken" under "food". The result can be passed to find to reach the
// whole row.
std::string ItemPictureTable::drawingName(std::string_view collectionID, std::string_view itemID) {
    for (const auto& p : PICTURES)
        if (p.Collection == collectionID && p.Item == itemID) return std::string(p.Name);
    // No row has an empty name, so an empty result can only mean that the pair was not found.
    return {};
}

// The path is built from File, not Name, as the two differ for Twemoji rows: "cherry" becomes
// "third_party/twemoji/1f352.svg". Whether the file exists is not checked here.
std::string ItemPictureTable::relativePath(const ItemPicture& picture) {
    if (picture.From == ItemPicture::Source::Twemoji)
        return "third_party/twemoji/" + std::string(picture.File) + ".svg";
    return "assets/art/items/" + std::string(picture.File) + ".svg";
}

ItemPictureBox ItemPictureTable::box(const ItemPicture& picture) {
    // The inset is taken from both sides, so the width and height are 512 - 2 * 32 = 448 and the
    // drawing spans 32 to 480 on each axis.
    if (picture.From == ItemPicture::Source::Twemoji)
        return {TWEMOJI_INSET, TWEMOJI_INSET, ITEM_SIZE - 2 * TWEMOJI_INSET, ITEM_SIZE - 2 * TWEMOJI_INSET};
    return {0, 0, ITEM_SIZE, ITEM_SIZE};
}

// The maps own copies of the ID strings, but their values point at rows of the constant table, so
// copying the result never copies a picture. Iteration follows the sorted IDs rather than the
// table: "numbers" starts with "eight", "five", "four". Code that needs manifest order must walk
// all() instead.
BuiltinCollectionMap ItemPictureTable::builtinCollections() {
    BuiltinCollectionMap out;
    // The loop variable has to stay a reference, because the address of a copy would dangle after
    // each pass. Indexing creates a collection's inner map at its first row. Should a collection
    // and item pair ever be listed twice, the later row would win here, while drawingName would
    // return the earlier one.
    for (const auto& p : PICTURES) out[std::string(p.Collection)][std::string(p.Item)] = &p;
    return out;
}

} // namespace kiwabi
