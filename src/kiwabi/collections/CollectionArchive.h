// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A parent's collection as one file to keep or pass on, "<name>.kiwabi": a zip archive
// holding "collection.json" (the format version, the collection's name and its items in
// order) and, for item k (from 1), its picture "k.jxr" and its recording "k.ogg" as the
// collection folder holds them, byte for byte.
//
//   {"format": 1, "name": "Grandma's garden",
//    "items": [{"picture": "1.jxr", "recording": "1.ogg"}, {"picture": "2.jxr"}]}
//
// Reading takes outside bytes: no member name is ever a path (only the names above are
// accepted), links and other special members are refused, every member and the whole have
// a size limit that the bytes read are held to (the sizes the archive declares are not
// trusted), and every picture and recording is decoded before the file counts as good.
// Writing into the collections and saving the manifest is CollectionDB::importCollection.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace kiwabi {

class Collection;

class CollectionArchive {
public:
    static constexpr int FORMAT_VERSION = 1;
    static constexpr const char* EXTENSION = ".kiwabi";
    static constexpr const char* MANIFEST = "collection.json";
    static constexpr const char* MIME_TYPE = "application/x-kiwabi-collection";
    static constexpr std::size_t MAX_ITEMS = 100;
    static constexpr std::size_t MAX_NAME_BYTES = 200;
    static constexpr std::size_t MAX_MANIFEST_BYTES = 64u << 10;
    static constexpr std::size_t MAX_PICTURE_BYTES = 8u << 20;
    static constexpr std::size_t MAX_RECORDING_BYTES = 4u << 20;
    static constexpr std::size_t MAX_TOTAL_BYTES = 96u << 20;
    // The file itself: its members are stored as they are, so it is hardly larger.
    static constexpr std::size_t MAX_FILE_BYTES = MAX_TOTAL_BYTES + (1u << 20);

    // Why a file was refused (Result::code() of read and of CollectionDB::importCollection);
    // negative, apart from the system's error numbers a failed write carries.
    enum Refusal : int {
        NOT_A_COLLECTION = -1001, // not a zip, damaged, cut short, a name or member not accepted
        TOO_LARGE = -1002,        // a member or the whole beyond the limits
        NEWER_FORMAT = -1003,     // written by a later version of the app
        BAD_PICTURE = -1004,      // a picture that does not decode (or is beyond 4096 on a side)
        BAD_RECORDING = -1005,    // a recording that does not decode
        FULL = -1006,             // the parents already have the most collections there may be
    };

    struct Item {
        platform::Bytes Picture;   // JPEG XR, as in the collection folder
        platform::Bytes Recording; // Ogg Vorbis; empty: the item has no recording
    };
    struct Contents {
        std::string Name;
        std::vector<Item> Items;
    };

    // How pictures and recordings are checked; none: the app's decoders (JPEG XR in its
    // helper process, Vorbis through the collection media).
    struct Checks {
        std::function<bool(const platform::Bytes&)> Picture;
        std::function<bool(const platform::Bytes&)> Recording;
    };

    // The archive's bytes; fails only when the zip cannot be made.
    static platform::Result<platform::Bytes> write(const Contents& contents);
    // The contents of an archive, every member checked; the refusal in code().
    static platform::Result<Contents> read(const std::uint8_t* data, std::size_t size, const Checks& checks = {});
    // The whole file (held to MAX_FILE_BYTES), then read.
    static platform::Result<Contents> readFile(const std::filesystem::path& file, const Checks& checks = {});

    // What a parent's collection would be written as: its name, each item with a picture
    // file in order (an item whose picture is missing is left out, logged). Fails when no
    // item has a picture or a file cannot be read.
    static platform::Result<Contents> contentsOf(const Collection& collection);
    // Writes the collection to file, atomically; the reason (with errno) when it could not.
    static platform::Status exportTo(const Collection& collection, const std::filesystem::path& file);
    // Writes the collection into folder as "<name>.kiwabi" (the folder made if missing); a
    // file of that name already there is kept and the next free "<name> (2).kiwabi" taken.
    // The path written.
    static platform::Result<std::filesystem::path> exportInto(const Collection& collection,
                                                             const std::filesystem::path& folder);
    // Where the editor's export goes: ExportFolder when set (--export-dir), else the
    // user's documents folder.
    static inline std::filesystem::path ExportFolder;
    static std::filesystem::path exportFolder();

    // A file name for a collection's name: the characters a file name cannot hold (and
    // those that would hide it or make it a path) replaced, never empty.
    static std::string fileNameFor(const std::string& name);
    // The name a file's own name suggests, for a collection file whose manifest has none.
    static std::string nameFromFile(const std::filesystem::path& file);
    // Whether a path names a collection file (by its extension, any case).
    static bool isArchiveName(const std::filesystem::path& file);
};

} // namespace kiwabi
