// SPDX-License-Identifier: GPL-3.0-or-later
// A parents' manifest through the real collection database: started on the bytes, saved,
// started again. The second start must find the same collections and items as the first,
// the second save must write what the first wrote (what the reader did not know stays),
// only plain IDs may come through, nothing may be made outside the storage folder, and the
// folder of every listed collection keeps its files unless the parent emptied it (nothing
// at all under its <items>).
//
// Mutations are aware of the format: half of them are one-bit slips in an element or
// attribute name (<iten>, <collectiom>, iD=), the damage a disk or a copy does most; the
// others are libFuzzer's own, fed with the format's words (manifest.dict).
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/collections/CollectionManifest.h"
#include "kiwabi/collections/CollectionMedia.h"
#include "kiwabi/collections/GameItem.h"

namespace fs = std::filesystem;
using kiwabi::CollectionDB;
using kiwabi::CollectionManifest;

namespace {

std::vector<std::string> describe() {
    std::vector<std::string> out;
    for (const auto& c : CollectionDB::UserCollections) {
        fuzz::check(CollectionManifest::isPlainID(c->ID));
        fuzz::check(!c->Items.empty());
        std::string line = c->ID + ":";
        for (const auto& item : c->Items) {
            fuzz::check(CollectionManifest::isPlainID(item->ID));
            line += item->ID + ",";
        }
        out.push_back(line);
    }
    return out;
}

bool empty(const fs::path& dir) {
    std::error_code ec;
    return fs::is_empty(dir, ec);
}

} // namespace

namespace {

// The spans of element and attribute names in the text.
std::vector<std::pair<std::size_t, std::size_t>> names(const std::uint8_t* data, std::size_t size) {
    auto nameChar = [](std::uint8_t c) { return std::isalnum(c) || c == '_' || c == '-' || c == ':' || c >= 0x80; };
    std::vector<std::pair<std::size_t, std::size_t>> out;
    bool inTag = false;
    for (std::size_t i = 0; i < size;) {
        const std::uint8_t c = data[i];
        if (c == '<') {
            inTag = true;
            ++i;
            if (i < size && data[i] == '/') ++i;
        } else if (c == '>') {
            inTag = false;
            ++i;
            continue;
        } else if (inTag && c == '"') {
            while (++i < size && data[i] != '"') {
            }
            ++i;
            continue;
        } else if (!inTag || !nameChar(c)) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < size && nameChar(data[i])) ++i;
        if (i > start) out.emplace_back(start, i - start);
    }
    return out;
}

std::string manifestText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// libFuzzer's own mutations; absent where the seeds are only replayed.
extern "C" __attribute__((weak)) std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size,
                                                              std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    std::minstd_rand rng(seed);
    if (rng() % 2) {
        const auto spans = names(data, size);
        if (!spans.empty()) {
            const auto [start, length] = spans[rng() % spans.size()];
            data[start + rng() % length] ^= std::uint8_t(1u << (rng() % 8));
            return size;
        }
    }
    return LLVMFuzzerMutate ? LLVMFuzzerMutate(data, size, maxSize) : size;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path root = fuzz::scratch("manifest");
    static bool quiet = (fuzz::quietLog(), true);
    (void)quiet;
    const fs::path storage = root / "storage", app = root / "app", documents = root / "documents";
    std::error_code ec;
    fs::remove_all(storage, ec);
    fs::create_directories(storage / "collections");
    fs::create_directories(app);
    fs::create_directories(documents);
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ofstream(storage / "collections" / "collections.xml", std::ios::binary) << text;
    // A picture in the folder of every collection the manifest lists; those with items must
    // keep it.
    std::vector<std::string> withItems;
    if (auto parsed = CollectionManifest::parse(text)) {
        for (const auto& entry : *parsed) {
            if (!CollectionManifest::isPlainID(entry.ID) || entry.ID.size() > 64) continue;
            fs::create_directories(storage / "collections" / entry.ID, ec);
            std::ofstream(storage / "collections" / entry.ID / "photo.jxr") << "photo";
            if (!entry.emptied()) withItems.push_back(entry.ID);
        }
    }

    CollectionDB::Setup setup;
    setup.OS = "Linux";
    setup.AppFolder = app; // no built-in manifest: only the parents' one is read
    setup.StorageFolder = storage;
    setup.DocumentsFolder = documents;
    setup.IsSwitchedOff = [](const std::string&) { return false; };
    setup.ForgetSwitchedOff = [](const std::string&) {};
    setup.Media = std::make_shared<kiwabi::CollectionMedia>();

    CollectionDB::init(setup);
    const auto first = describe();
    CollectionDB::saveManifest();
    const std::string written = manifestText(storage / "collections" / "collections.xml");
    CollectionDB::init(setup);
    fuzz::check(describe() == first);
    CollectionDB::saveManifest();
    fuzz::check(manifestText(storage / "collections" / "collections.xml") == written);
    for (const auto& id : withItems) fuzz::check(fs::is_regular_file(storage / "collections" / id / "photo.jxr"));
    // Nothing outside the storage folder.
    fuzz::check(empty(app) && empty(documents));
    for (const auto& entry : fs::directory_iterator(root, ec)) {
        const auto name = entry.path().filename();
        fuzz::check(name == "storage" || name == "app" || name == "documents");
    }
    return 0;
}
