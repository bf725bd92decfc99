// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/collections/Collection.h"

#include <algorithm>

#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/collections/CollectionManifest.h"
#include "kiwabi/collections/GameItem.h"
#include "zuvo/Console.h"
#include "zuvo/ZuvoUtil.h"
#include "zuvo/strings/Localize.h"

namespace kiwabi {

using platform::Files;
using zuvo::Console;

void Collection::load(Done done) {
    auto self = shared_from_this();
    if (LoadedCollection == self || Items.empty()) {
        if (done) done(self, true);
        return;
    }
    if (LoadedCollection) LoadedCollection->unload();
    LoadedCollection = self;
    // Items may be added or removed while pictures bind: count what was started.
    auto remaining = std::make_shared<std::size_t>(Items.size());
    const auto items = Items;
    for (const auto& item : items) {
        item->load([self, done, remaining](const std::shared_ptr<GameItem>&, bool) {
            if (*remaining == 0) return;
            if (--*remaining == 0 && done) done(self, true);
        });
    }
}

void Collection::unloadCurrent() {
    if (auto loaded = LoadedCollection) {
        LoadedCollection = nullptr;
        loaded->unload();
    }
}

void Collection::unload() {
    for (const auto& item : Items) item->unload();
}

std::vector<std::shared_ptr<GameItem>> Collection::getRandomSelection(std::size_t number) const {
    auto selection = Items;
    zuvo::ZuvoUtil::arrayShuffle(selection);
    if (selection.size() > number) selection.resize(number);
    return selection;
}

std::shared_ptr<GameItem> Collection::addItem(const platform::Bytes& encodedImage) {
    auto added = saveNewItem(encodedImage);
    return added ? *added : nullptr;
}

platform::Result<std::shared_ptr<GameItem>> Collection::saveNewItem(const platform::Bytes& encodedImage) {
    using R = platform::Result<std::shared_ptr<GameItem>>;
    if (Builtin) return R::failure("built-in collections take no new items");
    // A new ID takes no file already in the folder: the picture of an item the manifest
    // lost (or one skipped as unreadable) is never overwritten.
    std::vector<std::string> names;
    if (auto listed = Files::listDirectory(UserDir)) names = std::move(*listed);
    auto taken = [&](const std::string& id) {
        for (const auto& item : Items)
            if (item->ID == id) return true;
        for (const auto& name : names)
            if (name.size() > id.size() && name.compare(0, id.size(), id) == 0 &&
                (name[id.size()] == '.' || name[id.size()] == '_'))
                return true;
        return false;
    };
    const std::int64_t highest = HighestID;
    std::string id;
    do {
        id = std::to_string(++HighestID);
    } while (taken(id));
    auto item = std::make_shared<GameItem>(id, shared_from_this());
    auto fail = [&](const platform::Status& st) {
        Console::error("Error writing item picture: " + st.error());
        HighestID = highest;
        return R::failure(st);
    };
    if (auto st = Files::createDirectory(UserDir); !st) return fail(st);
    // A recording left by an earlier item of this ID (deleted just before a crash) is not
    // the new item's name.
    if (Files::exists(item->userSoundFile())) {
        if (auto st = Files::deleteRecursive(item->userSoundFile()); !st) return fail(st);
    }
    if (auto st = Files::writeBytes(item->userImageFile(), encodedImage); !st) return fail(st);
    Items.push_back(item);
    if (auto st = CollectionDB::saveManifest(); !st) {
        // Not listed, so not saved: the picture would only be a file nothing reaches.
        Items.pop_back();
        HighestID = highest;
        if (auto gone = Files::deleteRecursive(item->userImageFile()); !gone)
            Console::error("Error deleting file: " + gone.error());
        return R::failure(st);
    }
    return item;
}

platform::Status Collection::deleteItem(const std::shared_ptr<GameItem>& doomed) {
    using platform::Status;
    if (Builtin || !doomed) return Status::success();
    const auto item = doomed; // the argument may be the very entry erased below
    auto it = std::find(Items.begin(), Items.end(), item);
    if (it == Items.end()) return Status::success();
    const auto at = it - Items.begin();
    Items.erase(it);
    // The manifest first: a crash in between leaves unused files, never a listed item
    // without its picture.
    if (auto st = CollectionDB::saveManifest(); !st) {
        Items.insert(Items.begin() + at, item);
        return st;
    }
    item->Recording = nullptr;
    item->IsUserRecording = false;
    // The files go whether or not the item was loaded: a later item with the same ID must
    // not inherit them.
    for (const auto& file : {item->userSoundFile(), item->userImageFile()}) {
        if (file.empty()) continue;
        if (auto st = Files::deleteRecursive(file); !st) Console::error("Error deleting file: " + st.error());
    }
    return Status::success();
}

bool Collection::holdsKept() const {
    if (!KeptAttributes.empty() || !KeptItemsAttributes.empty() || !KeptInItems.empty() || !KeptItems.empty())
        return true;
    for (const auto& item : Items)
        if (!item->KeptAttributes.empty() || !item->KeptContent.empty()) return true;
    return false;
}

std::string Collection::displayName() const {
    if (Builtin) {
        const std::string key = "CollectionName_" + ID;
        return zuvo::L.has(key) ? zuvo::L[key] : ID;
    }
    if (!Name.empty()) return Name;
    std::string text = zuvo::L["MyCollection"];
    if (text.empty()) text = "%1";
    if (auto at = text.find("%1"); at != std::string::npos) text.replace(at, 2, ID);
    return text;
}

std::string Collection::toXMLString() const {
    std::string xml = "<collection id=\"" + CollectionManifest::escapeAttribute(ID) + "\"";
    if (!Name.empty()) xml += " name=\"" + CollectionManifest::escapeAttribute(Name) + "\"";
    xml += KeptAttributes +
                      "><items" + KeptItemsAttributes + ">";
    for (const auto& item : Items) xml += item->toXMLString();
    for (const auto& kept : KeptInItems) xml += kept;
    xml += "</items>";
    for (const auto& kept : KeptItems) xml += kept;
    xml += "</collection>";
    return xml;
}

} // namespace kiwabi
