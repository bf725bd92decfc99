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

#include "kiwabi/collections/CollectionArchive.h"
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

    // The most collections the parents may have.
    static constexpr std::size_t MAX_USER_COLLECTIONS = 20;

    static CollectionPtr getCollection(const std::string& id);
    static CollectionPtr makeNewCollection();
    // The contents of a collection file as a new parent's collection, active, with a new ID
    // and items "1", "2", ... in the file's order, called name, or name with " (2)", " (3)",
    // ... when a collection is called that already. Nothing is written unless all of it is:
    // the files go into a temporary folder, which then becomes the collection's folder
    // (marked as being imported), and the manifest is saved in one atomic write; a start
    // after a crash between the two deletes the marked folder the manifest does not list.
    // Refused with CollectionArchive::FULL when the parents have MAX_USER_COLLECTIONS; a
    // failed write leaves everything as it was and carries its errno.
    static platform::Result<CollectionPtr> importCollection(const CollectionArchive::Contents& contents,
                                                            const std::string& name);
    // name, or name with the first suffix " (N)" that no collection is called.
    static std::string freeName(const std::string& name);
    // The parent's collection whose ID is text, else the one called text; none for neither.
    static CollectionPtr findUserCollection(const std::string& text);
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
    // What an import cut short left in the content folder: its temporary folders, and a
    // marked collection folder the manifest does not list. Folders of an import another
    // running process is making are left alone.
    static void removeUnfinishedImports();
    static std::string nextCollectionID();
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
