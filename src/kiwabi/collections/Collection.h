// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An ordered set of items under an ID: one of the six built into the app, or one a parent
// made. Only one collection has its pictures and sounds loaded at a time.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace kiwabi {

class GameItem;

class Collection : public std::enable_shared_from_this<Collection> {
public:
    using Done = std::function<void(const std::shared_ptr<Collection>& collection, bool success)>;

    std::string ID;
    // A parent's collection's own name, kept in the manifest; empty: named after its ID.
    std::string Name;
    bool Builtin = false;
    bool Active = true;
    std::filesystem::path Dir;     // built-in spoken names; for a parent's collection, UserDir
    std::filesystem::path UserDir; // a parent's pictures and recordings
    std::vector<std::shared_ptr<GameItem>> Items;
    std::int64_t HighestID = 0;
    // What the manifest entry holds that gave no usable item, as XML, for saves to write
    // back: attributes of <collection> besides id and of its <items>; what its <items>
    // holds besides usable items (an ID that is not plain, a second item of one ID, an
    // element of another name, text); what the entry holds besides its <items>.
    std::string KeptAttributes, KeptItemsAttributes;
    std::vector<std::string> KeptInItems, KeptItems;
    bool holdsKept() const;

    // The collection whose items are loaded, if any.
    static inline std::shared_ptr<Collection> LoadedCollection;

    // Loads every item (after unloading the collection loaded before); done(this, true)
    // once when the last item has reported. At once when already loaded or empty.
    void load(Done done);
    static void unloadCurrent();
    void unload();

    // A shuffled copy of Items, cut to number entries.
    std::vector<std::shared_ptr<GameItem>> getRandomSelection(std::size_t number) const;
    // A parent's collection only: a new item "HighestID + 1" whose picture file holds the
    // encoded image; the manifest is saved. None when nothing was added (a built-in
    // collection, or the picture could not be written).
    std::shared_ptr<GameItem> addItem(const platform::Bytes& encodedImage);
    // The same, with the reason when nothing was added. A manifest that cannot be written
    // undoes the addition: the item leaves Items, its picture file goes, and HighestID is as
    // it was.
    platform::Result<std::shared_ptr<GameItem>> saveNewItem(const platform::Bytes& encodedImage);
    // A parent's collection only: the item leaves Items, the manifest is saved, then its
    // recording and picture files are deleted. A manifest that cannot be written leaves
    // the item where it was, files and all.
    platform::Status deleteItem(const std::shared_ptr<GameItem>& item);

    // What the parents see it called: a built-in collection's localized name, a parent's
    // collection's Name, or "My collection ID".
    std::string displayName() const;

    // <collection id="ID"><items>...</items></collection>, with what was kept where it was read
    std::string toXMLString() const;
};

} // namespace kiwabi
