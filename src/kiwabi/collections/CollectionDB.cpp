// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/collections/CollectionDB.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

#include "kiwabi/assets/ItemPictureTable.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/CollectionManifest.h"
#include "kiwabi/collections/CollectionMedia.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/collections/StageCollectionMedia.h"
#include "kiwabi/settings/Settings.h"
#include "kiwabi/app/App.h"
#include "platform/Files.h"
#include "zuvo/Console.h"

namespace kiwabi {

namespace fs = std::filesystem;
using platform::Files;
using zuvo::Console;

namespace {

constexpr const char* MANIFEST = "collections.xml";
constexpr const char* EMPTY_MANIFEST = "<collections/>\n";
// An import is written into ".import-<pid>-<n>" and renamed into place with this file in
// it, which goes once the manifest lists the collection.
constexpr const char* IMPORT_PREFIX = ".import-";
constexpr const char* IMPORT_MARK = ".importing";

// The process that wrote an import's folder or mark is still running (another instance).
bool runningProcess(long pid) {
    return pid > 0 && pid != long(getpid()) && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

long pidIn(const std::string& text) {
    long pid = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || pid > 100000000) return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

// What a manifest holds that the reader cannot use, one line each, for telling whether a
// kept copy already shows a manifest's damage.
std::set<std::string> damage(const std::string& text) {
    std::set<std::string> out;
    auto doc = CollectionManifest::parseDocument(text);
    if (!doc) return {"unreadable"};
    out.insert(doc->Problems.begin(), doc->Problems.end());
    std::set<std::string> ids;
    for (const auto& c : doc->Collections) {
        out.insert(c.Problems.begin(), c.Problems.end());
        if (!CollectionManifest::isPlainID(c.ID) || !ids.insert(c.ID).second) out.insert("collection " + c.Raw);
        std::set<std::string> items;
        for (const auto& i : c.Items)
            if (!CollectionManifest::isPlainID(i.ID) || !items.insert(i.ID).second)
                out.insert("item " + c.ID + " " + i.Raw);
    }
    return out;
}

bool coveredBy(const std::string& text, const std::string& copy) {
    const auto now = damage(text), then = damage(copy);
    if (now.empty()) return false; // a problem of another sort (a link out): only the same bytes
    return std::includes(then.begin(), then.end(), now.begin(), now.end());
}

// Compares pointers, not IDs, so another object with the same ID stays; a collection that isn't
// listed leaves the list as it was.
void removeFrom(std::vector<CollectionDB::CollectionPtr>& list, const CollectionDB::CollectionPtr& c) {
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
}

} // namespace

// Before init has supplied media, this falls back to the base class, which handles sound but makes
// no pictures. init replaces the pointer, so don't hold the reference across it.
CollectionMedia& CollectionDB::media() {
    if (!Config.Media) Config.Media = std::make_shared<CollectionMedia>();
    return *Config.Media;
}

// Works in two steps: path text alone picks the root the file claims to be in, then resolveInside
// checks where it really leads.
bool CollectionDB::isContentFile(const fs::path& file) {
    for (const fs::path* root : {&BaseDir, &BuiltinBaseDir}) {
        // Both roots are empty until init has run; then no file counts as content.
        if (root->empty()) continue;
        // With root /data/collections, /data/collections/7/a.ogg becomes 7/a.ogg and passes, while
        // /data/x.ogg becomes ../../x.ogg or the like and starts with "..". The result is empty
        // when the paths can't be related, such as an absolute and a relative one.
        const fs::path rel = file.lexically_normal().lexically_relative(root->lexically_normal());
        if (rel.empty() || *rel.begin() == "..") continue;
        auto inside = Files::resolveInside(*root, rel.string());
        if (!inside) Console::error("Not reading " + file.string(), std::runtime_error(inside.error()));
        // The first root that matches by text decides; the other one isn't tried after a refusal.
        return bool(inside);
    }
    Console::error("Not reading " + file.string(), std::runtime_error("it is outside the collection folders"));
    return false;
}

void CollectionDB::reset() {
    Collection::unloadCurrent();
    Collections.clear();
    SystemCollections.clear();
    UserCollections.clear();
    Lookup.clear();
    KeptEntries.clear();
    RootAttributes.clear();
    Reserved.clear();
    HighestID = 0;
    ManifestLocked = false;
    ManifestFile.clear();
    BuiltinBaseDir.clear();
    BaseDir.clear();
    Config = {};
}

void CollectionDB::init(Setup setup) {
    reset();

    if (setup.AppFolder.empty()) setup.AppFolder = Files::appFolder();
    if (setup.StorageFolder.empty()) setup.StorageFolder = Files::storageFolder();
    if (setup.DocumentsFolder.empty()) setup.DocumentsFolder = Files::documentsFolder();
    if (setup.OS.empty()) setup.OS = App::OS;
    if (!setup.IsSwitchedOff)
        setup.IsSwitchedOff = [](const std::string& id) { return Settings::isCollectionDisabled(id); };
    if (!setup.ForgetSwitchedOff)
        setup.ForgetSwitchedOff = [](const std::string& id) { Settings::setCollectionEnabled(id); };
    if (!setup.Media) setup.Media = std::make_shared<StageCollectionMedia>(App::GameStage);
    Config = std::move(setup);

    BuiltinBaseDir = Config.AppFolder / "assets" / "collections";
    BaseDir = (Config.OS == "iOS" ? Config.DocumentsFolder : Config.StorageFolder) / "collections";
    Console::info("Putting user content in file://" + fs::absolute(BaseDir).lexically_normal().string());

    readCollections(BuiltinBaseDir, true);
    readCollections(BaseDir, false);
    removeUnfinishedImports();

    const auto users = UserCollections;
    for (const auto& c : users)
        if (c->Items.empty()) removeCollection(c);
}

// True means text holds something to parse. On false there is nothing left for the caller to do: a
// damaged user manifest has already gone through setAside.
bool CollectionDB::readManifest(const fs::path& file, bool builtin, std::string& text) {
    if (!Files::exists(file)) {
        if (builtin) {
            Console::error("Missing built-in collection manifest " + file.string());
            return false;
        }
        Console::info("Initializing new collection manifest");
        // A failed write is only logged; the session goes on with no user collections, and the
        // next save tries the file again.
        if (auto st = Files::writeText(file, EMPTY_MANIFEST); !st)
            Console::error("Error writing collection manifest: " + st.error());
        text = EMPTY_MANIFEST;
        return true;
    }
    auto read = Files::readText(file, Files::MANIFEST_MAX_BYTES);
    if (!read) {
        if (builtin)
            Console::error("Error reading collection manifest: " + read.error());
        else
            setAside(file, read.error());
        return false;
    }
    text = std::move(*read);
    return true;
}

void CollectionDB::setAside(const fs::path& file, const std::string& why) {
    // A parent's work is never replaced by an empty manifest: the old file keeps its bytes
    // under a new name and a fresh manifest takes its place.
    for (int n = 1; n < 1000; ++n) {
        fs::path aside = file;
        // Appends to the file name without a separator. With .corrupt-1 and .corrupt-2 present,
        // the manifest becomes collections.xml.corrupt-3 in the same folder.
        aside += ".corrupt-" + std::to_string(n);
        if (Files::exists(aside)) continue;
        // A failed move ends the search instead of trying the next number, and so leads to the
        // lock below.
        if (auto st = Files::move(file, aside); !st) break;
        Console::error("Error reading collection manifest " + file.string() + ": " + why + "; kept as " +
                       aside.filename().string());
        if (auto st = Files::writeText(file, EMPTY_MANIFEST); !st)
            Console::error("Error writing collection manifest: " + st.error());
        return;
    }
    // Also reached when all 999 names are taken. Until the next init, saveManifest logs an error
    // and writes nothing.
    ManifestLocked = true;
    Console::error("Error reading collection manifest " + file.string() + ": " + why +
                   "; it could not be moved aside and will not be overwritten");
}

void CollectionDB::readCollections(const fs::path& dir, bool builtin) {
    if (!builtin) {
        if (auto st = Files::createDirectory(dir); !st)
            Console::error("Error creating user content folder: " + st.error());
        ManifestFile = dir / MANIFEST;
        Files::removeTemporaries(dir);
    }
    const fs::path file = dir / MANIFEST;
    std::string text;
    if (!readManifest(file, builtin, text)) return;
    auto parsed = CollectionManifest::parseDocument(text);
    if (!parsed) {
        if (builtin)
            Console::error("Error reading collection manifest " + file.string() + ": " + parsed.error());
        else
            setAside(file, parsed.error());
        return;
    }

    // What could not be used or was not understood: logged (the first few in full), and for
    // the parents' manifest a copy of the file is kept before anything is written.
    std::vector<std::string> problems = parsed->Problems;
    auto reserve = [&](const std::string& id) {
        HighestID = std::max(HighestID, CollectionManifest::numericID(id));
        if (CollectionManifest::isPlainID(id)) Reserved.insert(id);
    };
    auto keepEntry = [&](const ManifestCollection& entry, const std::string& why) {
        problems.push_back(why);
        if (builtin) return;
        // The entry stays in the manifest as it was and its folder as it is on disk.
        KeptEntries.push_back(entry.Raw);
        reserve(entry.ID);
    };
    if (!builtin) RootAttributes = parsed->Attributes;

    for (const auto& entry : parsed->Collections) {
        problems.insert(problems.end(), entry.Problems.begin(), entry.Problems.end());
        if (!CollectionManifest::isPlainID(entry.ID)) {
            keepEntry(entry, "Skipping collection with unusable ID: \"" + entry.ID + "\"");
            continue;
        }
        if (Lookup.count(entry.ID)) {
            keepEntry(entry, "Skipping second collection with ID " + entry.ID);
            continue;
        }
        // The collection's folder must lie inside the content folder, links followed.
        auto userDir = Files::resolveInside(BaseDir, entry.ID);
        if (!userDir && !builtin) {
            keepEntry(entry, "Skipping collection " + entry.ID + ": " + userDir.error());
            continue;
        }
        auto c = std::make_shared<Collection>();
        c->Builtin = builtin;
        c->ID = entry.ID;
        if (!builtin) c->Name = entry.Name;
        c->Active = !Config.IsSwitchedOff(c->ID);
        c->Dir = dir / c->ID;

        std::unordered_set<std::string> seen;
        std::vector<std::string> kept;
        for (const auto& listed : entry.Items) {
            const std::string& itemID = listed.ID;
            if (!CollectionManifest::isPlainID(itemID)) {
                problems.push_back("Skipping item with unusable ID in " + c->ID + ": \"" + itemID + "\"");
                kept.push_back(listed.Raw);
                continue;
            }
            if (!seen.insert(itemID).second) {
                problems.push_back("Skipping second item " + itemID + " in " + c->ID);
                kept.push_back(listed.Raw);
                continue;
            }
            const ItemPicture* picture = nullptr;
            if (builtin) {
                const std::string name = ItemPictureTable::drawingName(c->ID, itemID);
                picture = name.empty() ? nullptr : ItemPictureTable::find(name);
                if (!picture) Console::error("No builtin class for " + itemID);
            } else {
                c->HighestID = std::max(c->HighestID, CollectionManifest::numericID(itemID));
            }
            auto item = std::make_shared<GameItem>(itemID, c, picture);
            item->KeptAttributes = listed.Attributes;
            item->KeptContent = listed.Content;
            c->Items.push_back(std::move(item));
        }
        if (!builtin && c->Items.empty() && !entry.emptied()) {
            // Not emptied by a parent: what it holds could not be understood.
            keepEntry(entry, "Keeping collection " + c->ID + " as it is: none of its items can be used");
            continue;
        }
        if (userDir) {
            c->UserDir = *userDir;
            if (auto st = Files::createDirectory(c->UserDir); !st)
                Console::error("Error creating collection folder: " + st.error());
            else if (!builtin)
                Files::removeTemporaries(c->UserDir);
        } else {
            // A built-in collection plays on without the parent's recordings.
            Console::error("Not using the recordings of " + c->ID + ": " + userDir.error());
        }
        if (!builtin) {
            HighestID = std::max(HighestID, CollectionManifest::numericID(c->ID));
            // Skipped items keep their IDs taken.
            for (const auto& listed : entry.Items)
                c->HighestID = std::max(c->HighestID, CollectionManifest::numericID(listed.ID));
            c->KeptAttributes = entry.Attributes;
            c->KeptItemsAttributes = entry.ItemsAttributes;
            c->KeptInItems = std::move(kept);
            c->KeptInItems.insert(c->KeptInItems.end(), entry.KeptInItems.begin(), entry.KeptInItems.end());
            c->KeptItems = entry.Kept;
        }

        (builtin ? SystemCollections : UserCollections).push_back(c);
        if (c->Active) Collections.push_back(c);
        Lookup[c->ID] = c;
    }
    // What the root holds besides collections (a misspelt <collection>): kept after them,
    // its ID and folder taken.
    if (!builtin) {
        for (const auto& other : parsed->Kept) {
            KeptEntries.push_back(other.Raw);
            reserve(other.ID);
        }
    }

    if (problems.empty()) return;
    // One line each for the first few; a manifest of a hundred thousand bad items is one
    // more line, not a hundred thousand call stacks.
    constexpr std::size_t SHOWN = 10;
    for (std::size_t k = 0; k < problems.size() && k < SHOWN; ++k) Console::warning(problems[k]);
    std::string summary = std::to_string(problems.size()) + " entries could not be used";
    if (!builtin) {
        const auto copy = keepCopy(file, text);
        summary += copy.empty() ? "; no copy could be kept" : "; a copy is kept as " + copy;
    }
    // The cause says what happened; the lines above say where, so no call stack.
    Console::error("Error reading collection manifest " + file.string() + ": ", std::runtime_error(summary));
}

std::string CollectionDB::keepCopy(const fs::path& file, const std::string& text) {
    // Started again and again with the same manifest, the app keeps one copy of it.
    std::string latest;
    for (int n = 1; n < 1000; ++n) {
        fs::path aside = file;
        aside += ".corrupt-" + std::to_string(n);
        if (Files::exists(aside)) {
            latest = aside.filename().string();
            continue;
        }
        if (!latest.empty()) {
            // The same damage, saved again since (an item added): the copy there shows it.
            auto old = Files::readText(file.parent_path() / latest, Files::MANIFEST_MAX_BYTES);
            if (old && (*old == text || coveredBy(text, *old))) return latest;
        }
        if (auto st = Files::writeText(aside, text); !st) {
            Console::error("Error keeping a copy of the collection manifest: " + st.error());
            return {};
        }
        return aside.filename().string();
    }
    return {};
}

// Finds switched-off collections as well; null for an unknown ID or for an entry that was only
// kept.
CollectionDB::CollectionPtr CollectionDB::getCollection(const std::string& id) {
    auto it = Lookup.find(id);
    return it == Lookup.end() ? nullptr : it->second;
}

std::string CollectionDB::nextCollectionID() {
    // A folder left behind by a collection the manifest no longer lists (one set aside
    // with a damaged manifest) keeps its files: the new collection takes the next number.
    auto takenOnDisk = [](const fs::path& folder) {
        if (!Files::exists(folder)) return false;
        auto entries = Files::listDirectory(folder);
        return !entries || !entries->empty();
    };
    std::string id;
    do {
        id = std::to_string(++HighestID);
    } while (Lookup.count(id) || Reserved.count(id) || takenOnDisk(BaseDir / id));
    return id;
}

CollectionDB::CollectionPtr CollectionDB::makeNewCollection() {
    const std::string id = nextCollectionID();
    auto c = std::make_shared<Collection>();
    c->ID = id;
    c->Builtin = false;
    c->Active = true;
    c->UserDir = BaseDir / id;
    c->Dir = c->UserDir;
    if (auto st = Files::createDirectory(c->UserDir); !st)
        Console::error("Error creating collection folder: " + st.error());
    UserCollections.push_back(c);
    Collections.push_back(c);
    Lookup[id] = c;
    saveManifest();
    return c;
}

std::string CollectionDB::freeName(const std::string& name) {
    auto taken = [](const std::string& candidate) {
        for (const auto* list : {&SystemCollections, &UserCollections})
            for (const auto& c : *list)
                if (c->displayName() == candidate) return true;
        return false;
    };
    if (!taken(name)) return name;
    for (int n = 2;; ++n) {
        const std::string candidate = name + " (" + std::to_string(n) + ")";
        if (!taken(candidate)) return candidate;
    }
}

CollectionDB::CollectionPtr CollectionDB::findUserCollection(const std::string& text) {
    for (const auto& c : UserCollections)
        if (c->ID == text) return c;
    for (const auto& c : UserCollections)
        if (c->displayName() == text) return c;
    return nullptr;
}

platform::Result<CollectionDB::CollectionPtr> CollectionDB::importCollection(const CollectionArchive::Contents& contents,
                                                                             const std::string& name) {
    using R = platform::Result<CollectionPtr>;
    if (UserCollections.size() >= MAX_USER_COLLECTIONS)
        return R::failure("there are " + std::to_string(UserCollections.size()) +
                              " parents' collections already, the most there may be",
                          CollectionArchive::FULL);
    if (contents.Items.empty()) return R::failure("the collection has no items", CollectionArchive::NOT_A_COLLECTION);
    if (BaseDir.empty()) return R::failure("the collections are not open");
    if (ManifestLocked) return R::failure("the unreadable " + ManifestFile.string() + " is kept as it is");

    static int counter = 0;
    const fs::path temporary =
        BaseDir / (std::string(IMPORT_PREFIX) + std::to_string(getpid()) + "-" + std::to_string(++counter));
    auto fail = [&](const platform::Status& why) {
        Files::deleteRecursive(temporary);
        return R::failure(why);
    };
    Files::deleteRecursive(temporary);
    if (auto st = Files::createDirectory(temporary); !st) return fail(st);
    if (auto st = Files::writeText(temporary / IMPORT_MARK, std::to_string(getpid())); !st) return fail(st);
    for (std::size_t k = 1; k <= contents.Items.size(); ++k) {
        const auto& item = contents.Items[k - 1];
        const std::string id = std::to_string(k);
        if (auto st = Files::writeBytes(temporary / (id + ".jxr"), item.Picture); !st) return fail(st);
        if (!item.Recording.empty())
            if (auto st = Files::writeBytes(temporary / (id + "_user.ogg"), item.Recording); !st) return fail(st);
    }

    const auto highest = HighestID;
    const std::string id = nextCollectionID();
    const fs::path folder = BaseDir / id;
    // An empty folder of that name (left by a collection removed without its files) is
    // replaced by the rename; one with files never is, nextCollectionID passed it by.
    Files::deleteRecursive(folder);
    if (auto st = Files::move(temporary, folder); !st) {
        HighestID = highest;
        return fail(st);
    }

    auto c = std::make_shared<Collection>();
    c->ID = id;
    c->Name = freeName(name.empty() ? std::string("Collection") : name);
    c->Builtin = false;
    c->Active = true;
    c->UserDir = folder;
    c->Dir = folder;
    for (std::size_t k = 1; k <= contents.Items.size(); ++k)
        c->Items.push_back(std::make_shared<GameItem>(std::to_string(k), c, nullptr));
    c->HighestID = std::int64_t(contents.Items.size());
    UserCollections.push_back(c);
    Collections.push_back(c);
    Lookup[id] = c;
    if (auto st = saveManifest(); !st) {
        removeFrom(UserCollections, c);
        removeFrom(Collections, c);
        Lookup.erase(id);
        Files::deleteRecursive(folder);
        HighestID = highest;
        return R::failure(st);
    }
    // Listed now: the mark goes. Were it to stay, the next start takes it away.
    Files::deleteRecursive(folder / IMPORT_MARK);
    Config.ForgetSwitchedOff(id);
    return c;
}

void CollectionDB::removeUnfinishedImports() {
    if (BaseDir.empty()) return;
    auto names = Files::listDirectory(BaseDir);
    if (!names) return;
    for (const auto& name : *names) {
        const fs::path path = BaseDir / name;
        std::error_code ec;
        if (fs::is_symlink(path, ec) || !fs::is_directory(path, ec)) continue;
        if (name.rfind(IMPORT_PREFIX, 0) == 0) {
            const std::string rest = name.substr(std::strlen(IMPORT_PREFIX));
            if (runningProcess(pidIn(rest.substr(0, rest.find('-'))))) continue;
            Console::warning("Removing what an unfinished import left: " + path.string());
            Files::deleteRecursive(path);
            continue;
        }
        const fs::path mark = path / IMPORT_MARK;
        if (!Files::isFile(mark)) continue;
        auto c = getCollection(name);
        if ((c && !c->Builtin) || Reserved.count(name)) {
            // The manifest lists it: the import was done but for taking the mark away.
            Files::deleteRecursive(mark);
            continue;
        }
        auto pid = Files::readText(mark, 64);
        if (pid && runningProcess(pidIn(*pid))) continue;
        if (c) continue; // a built-in collection's folder: never removed
        Console::warning("Removing collection folder " + path.string() + ": its import did not finish");
        Files::deleteRecursive(path);
    }
}

void CollectionDB::removeCollection(const CollectionPtr& collection) {
    if (!collection) return;
    if (collection->Builtin) {
        Console::warning("Built-in collections are never removed: " + collection->ID);
        return;
    }
    if (Collection::LoadedCollection == collection) Collection::unloadCurrent();
    const auto users = UserCollections, active = Collections;
    const auto kept = KeptEntries;
    const auto reserved = Reserved;
    removeFrom(UserCollections, collection);
    removeFrom(Collections, collection);
    const bool keepFolder = collection->holdsKept();
    if (keepFolder) {
        // What the manifest held that the app did not understand may name files in the
        // folder: the entry stays in the manifest with it, and the folder stays.
        KeptEntries.push_back(collection->toXMLString());
        Reserved.insert(collection->ID);
    }
    // The manifest first: if it cannot be written the collection stays as it was, files and
    // all, rather than listed without its folder.
    if (!saveManifest()) {
        UserCollections = users;
        Collections = active;
        KeptEntries = kept;
        Reserved = reserved;
        return;
    }
    if (auto it = Lookup.find(collection->ID); it != Lookup.end() && it->second == collection) Lookup.erase(it);
    Config.ForgetSwitchedOff(collection->ID);
    // The folder is always BaseDir / a plain ID; a link there is removed, never followed.
    // A kept entry of the same ID (a second collection "1" that could not be used) still
    // has its files there: the folder stays then.
    if (keepFolder) {
        Console::warning("Keeping the folder and the manifest entry of collection " + collection->ID +
                         ": it holds what the app does not understand");
    } else if (reserved.count(collection->ID)) {
        Console::warning("Keeping the folder of collection " + collection->ID +
                         ": another manifest entry of that ID still refers to it");
    } else if (CollectionManifest::isPlainID(collection->ID)) {
        if (auto st = Files::deleteRecursive(BaseDir / collection->ID); !st)
            Console::error("Error deleting collection folder: " + st.error());
    }
}

// Expects Active to be set already and brings the rotation into line with it. Repeated calls
// change nothing; a collection switched on again joins at the end.
void CollectionDB::updateCollectionActiveness(const CollectionPtr& collection) {
    if (!collection) return;
    if (collection->Active) {
        if (std::find(Collections.begin(), Collections.end(), collection) == Collections.end())
            Collections.push_back(collection);
    } else {
        removeFrom(Collections, collection);
    }
}

platform::Status CollectionDB::saveManifest() {
    using platform::Status;
    if (ManifestFile.empty()) return Status::success();
    if (ManifestLocked) {
        const std::string why = "the unreadable " + ManifestFile.string() + " is kept as it is";
        Console::error("Error writing collection manifest: " + why);
        return Status::failure(why);
    }
    std::string xml = "<collections" + RootAttributes + ">";
    for (const auto& c : UserCollections) xml += c->toXMLString();
    for (const auto& kept : KeptEntries) xml += kept;
    xml += "</collections>";
    auto text = CollectionManifest::format(xml);
    if (!text) {
        Console::error("Error writing collection manifest: " + text.error());
        return text.status();
    }
    auto st = Files::writeText(ManifestFile, *text);
    if (!st) Console::error("Error writing collection manifest: " + st.error());
    return st;
}

} // namespace kiwabi
