// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Every collection of the app: the built-in ones from the app's own manifest, the parents'
// ones from the manifest in the user content folder, and the active ones the games take
// turns on. The user manifest is rewritten (atomically) after every change to a parent's
// collection; whether a collection is switched on lives in the settings store.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Result.h"

namespace kiwabi {

class Collection;
class CollectionMedia;

class CollectionDB {
public:
    using CollectionPtr = std::shared_ptr<Collection>;

    // What the database takes from the app at start-up; tests replace it. Empty fields take
    // the app's own: Kiwabi.OS, the platform's folders, the settings store's switched-off
    // collections and media on Kiwabi.GameStage.
    struct Setup {
        std::string OS;                      // "iOS" keeps user content in documents
        std::filesystem::path AppFolder;     // holds assets/collections
        std::filesystem::path StorageFolder; // private storage
        std::filesystem::path DocumentsFolder;
        // Whether the ID is switched off (Settings.DisabledCollections).
        std::function<bool(const std::string& id)> IsSwitchedOff;
        // Forgets the switched-off mark of a removed collection (Settings.setCollectionEnabled).
        std::function<void(const std::string& id)> ForgetSwitchedOff;
        // Sounds, textures and pictures of items.
        std::shared_ptr<CollectionMedia> Media;
    };

    static inline std::vector<CollectionPtr> Collections;       // active, in rotation order
    static inline std::vector<CollectionPtr> SystemCollections; // built-in, manifest order
    static inline std::vector<CollectionPtr> UserCollections;   // parents', manifest then creation order

    // Reads both manifests and builds every collection; parents' collections without
    // items are removed. Called once at start-up, after the settings and the pictures.
    static void init(Setup setup = {});
    // No collections, folders or set-up, as before init; nothing on disk changes.
    static void reset();

    static CollectionPtr getCollection(const std::string& id);
    static CollectionPtr makeNewCollection();
    // A parent's collection and all its files; built-in collections are refused. When the
    // manifest cannot be written the collection stays, files and all.
    static void removeCollection(const CollectionPtr& collection);
    static void updateCollection() { saveManifest(); }
    static std::size_t getNumCollections() { return SystemCollections.size() + UserCollections.size(); }
    static void updateCollectionActiveness(const CollectionPtr& collection);
    // Writes the parents' manifest; a failure is logged with its cause and returned, and the
    // old file stays as it was.
    static platform::Status saveManifest();

    static const std::filesystem::path& appFolder() { return Config.AppFolder; }
    static const std::filesystem::path& builtinBaseDir() { return BuiltinBaseDir; }
    static const std::filesystem::path& baseDir() { return BaseDir; }
    static const std::filesystem::path& manifestFile() { return ManifestFile; }
    static CollectionMedia& media();
    // Whether a file lies inside the user content folder or the built-in one, links
    // followed; a file that a link takes elsewhere is not content and is refused (logged).
    static bool isContentFile(const std::filesystem::path& file);

private:
    static void readCollections(const std::filesystem::path& dir, bool builtin);
    static bool readManifest(const std::filesystem::path& file, bool builtin, std::string& text);
    static void setAside(const std::filesystem::path& file, const std::string& why);
    // Writes text beside file as "<file>.corrupt-N" (or finds it already there); the name,
    // or "" when no copy could be written.
    static std::string keepCopy(const std::filesystem::path& file, const std::string& text);

    static inline std::filesystem::path BuiltinBaseDir, BaseDir, ManifestFile;
    static inline std::map<std::string, CollectionPtr> Lookup;
    static inline std::int64_t HighestID = 0;
    // Entries of the parents' manifest that could not be used, as XML: saves keep them, and
    // their IDs are never handed out again.
    static inline std::vector<std::string> KeptEntries;
    static inline std::string RootAttributes; // of the parents' <collections>, as XML
    static inline std::set<std::string> Reserved;
    static inline Setup Config;
    // Set when the user manifest could neither be read nor moved aside: it is never
    // overwritten then.
    static inline bool ManifestLocked = false;
};

} // namespace kiwabi
