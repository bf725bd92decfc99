// SPDX-License-Identifier: GPL-3.0-or-later
// A collection file (.kiwabi) as the app opens one: read with every member checked (JPEG XR
// through the decoder helper, Vorbis through the codec), then, when it is taken, added to a
// scratch data folder through the real collection database. A refusal must carry one of the
// format's reasons and a message; what is taken must be within the limits, must write out
// and read back to the same contents, and must land as one new collection whose folder holds
// exactly its pictures and recordings, nothing made outside the storage folder.
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "FuzzSupport.h"
#include "kiwabi/collections/Collection.h"
#include "kiwabi/collections/CollectionArchive.h"
#include "kiwabi/collections/CollectionDB.h"
#include "kiwabi/collections/CollectionMedia.h"
#include "kiwabi/collections/GameItem.h"
#include "platform/codec/DecoderProcess.h"

namespace fs = std::filesystem;
using kiwabi::CollectionArchive;
using kiwabi::CollectionDB;

namespace {

bool refusal(int code) {
    switch (code) {
    case CollectionArchive::NOT_A_COLLECTION:
    case CollectionArchive::TOO_LARGE:
    case CollectionArchive::NEWER_FORMAT:
    case CollectionArchive::BAD_PICTURE:
    case CollectionArchive::BAD_RECORDING: return true;
    default: return false;
    }
}

bool same(const CollectionArchive::Contents& a, const CollectionArchive::Contents& b) {
    if (a.Name != b.Name || a.Items.size() != b.Items.size()) return false;
    for (std::size_t k = 0; k < a.Items.size(); ++k)
        if (a.Items[k].Picture != b.Items[k].Picture || a.Items[k].Recording != b.Items[k].Recording) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::codec::DecoderProcess::setTimeout(3000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path root = fuzz::scratch("collectionfile");
    static bool quiet = (fuzz::quietLog(), true);
    (void)quiet;

    auto read = CollectionArchive::read(data, size);
    if (!read) {
        fuzz::check(refusal(read.code()));
        fuzz::check(!read.error().empty());
        return 0;
    }
    const auto& contents = *read;
    fuzz::check(!contents.Items.empty() && contents.Items.size() <= CollectionArchive::MAX_ITEMS);
    fuzz::check(contents.Name.size() <= CollectionArchive::MAX_NAME_BYTES);
    std::size_t total = 0;
    for (const auto& item : contents.Items) {
        fuzz::check(!item.Picture.empty() && item.Picture.size() <= CollectionArchive::MAX_PICTURE_BYTES);
        fuzz::check(item.Recording.size() <= CollectionArchive::MAX_RECORDING_BYTES);
        total += item.Picture.size() + item.Recording.size();
    }
    fuzz::check(total <= CollectionArchive::MAX_TOTAL_BYTES);

    // Written out again, it reads back the same (its members were checked once already).
    auto written = CollectionArchive::write(contents);
    fuzz::check(bool(written));
    const CollectionArchive::Checks taken{[](const platform::Bytes&) { return true; },
                                          [](const platform::Bytes&) { return true; }};
    auto again = CollectionArchive::read(written->data(), written->size(), taken);
    fuzz::check(again && same(*again, contents));

    // Added to an empty data folder: one collection, its files and nothing else.
    const fs::path storage = root / "storage", app = root / "app", documents = root / "documents";
    std::error_code ec;
    fs::remove_all(storage, ec);
    fs::create_directories(storage);
    fs::create_directories(app);
    fs::create_directories(documents);
    CollectionDB::Setup setup;
    setup.OS = "Linux";
    setup.AppFolder = app;
    setup.StorageFolder = storage;
    setup.DocumentsFolder = documents;
    setup.IsSwitchedOff = [](const std::string&) { return false; };
    setup.ForgetSwitchedOff = [](const std::string&) {};
    setup.Media = std::make_shared<kiwabi::CollectionMedia>();
    CollectionDB::init(setup);
    auto added = CollectionDB::importCollection(contents, contents.Name);
    fuzz::check(bool(added));
    fuzz::check(CollectionDB::UserCollections.size() == 1);
    std::set<std::string> expected = {"collections.xml", (*added)->ID};
    std::set<std::string> files;
    for (std::size_t k = 1; k <= contents.Items.size(); ++k) {
        files.insert(std::to_string(k) + ".jxr");
        if (!contents.Items[k - 1].Recording.empty()) files.insert(std::to_string(k) + "_user.ogg");
    }
    std::set<std::string> inBase, inFolder;
    for (const auto& e : fs::directory_iterator(storage / "collections", ec)) inBase.insert(e.path().filename());
    for (const auto& e : fs::directory_iterator((*added)->UserDir, ec)) inFolder.insert(e.path().filename());
    fuzz::check(inBase == expected);
    fuzz::check(inFolder == files);
    CollectionDB::init(setup);
    fuzz::check(CollectionDB::UserCollections.size() == 1 &&
                CollectionDB::UserCollections[0]->Items.size() == contents.Items.size());
    CollectionDB::reset();
    fuzz::check(fs::is_empty(app, ec) && fs::is_empty(documents, ec));
    return 0;
}
