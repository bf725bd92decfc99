// SPDX-License-Identifier: GPL-3.0-or-later
// A collection as one file: written from a parent's collection and read back as a new one
// byte for byte; hostile files refused with their reason and nothing in the data folder
// changed; the 20-collection limit; what an import cut short leaves is cleared at start.
#include <sys/stat.h>
#include <zip.h>

#include <map>

#include "CollectionsTestSupport.h"
#include "kiwabi/collections/CollectionArchive.h"
#include "platform/codec/JpegXr.h"

using namespace collections_test;
using kiwabi::CollectionArchive;
using platform::Bytes;
using platform::Files;

namespace {

// One entry for zipOf. The field order lets a case give just a name and bytes; the link case also
// sets Mode, and the zip bomb sets both Mode and Deflate.
struct Member {
    std::string Name;
    Bytes Data;
    unsigned Mode = S_IFREG | 0644;
    bool Deflate = false;
};

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A zip archive made by hand, members exactly as given.
Bytes zipOf(const std::vector<Member>& members) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &err);
    // zip_close gives up the archive's reference to the source. This extra one keeps the buffer
    // alive so that the finished bytes can be read back; the zip_source_free below releases it.
    zip_source_keep(out);
    zip_t* za = zip_open_from_source(out, ZIP_TRUNCATE, &err);
    EXPECT_NE(za, nullptr);
    for (const auto& m : members) {
        // The last 0 means libzip neither copies nor frees the bytes. It reads them in zip_close,
        // so the members must live until then.
        zip_source_t* s = zip_source_buffer(za, m.Data.data(), m.Data.size(), 0);
        // The name goes in as raw bytes, which lets a case use "../1.jxr" or "/tmp/1.jxr"
        // unaltered.
        const zip_int64_t at = zip_file_add(za, m.Name.c_str(), s, ZIP_FL_ENC_RAW);
        EXPECT_GE(at, 0) << m.Name;
        zip_set_file_compression(za, zip_uint64_t(at), m.Deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        // Unix keeps the file type and permissions in the upper 16 bits of the attributes: S_IFREG
        // | 0644 is 0x81A4 and is stored as 0x81A40000. Without the shift a link member would not
        // be marked as a link.
        zip_file_set_external_attributes(za, zip_uint64_t(at), 0, ZIP_OPSYS_UNIX, zip_uint32_t(m.Mode) << 16);
    }
    // The archive is put together only here, so the buffer must not be measured or read before
    // this call.
    EXPECT_EQ(zip_close(za), 0);
    zip_source_open(out);
    // The position at the end is the archive's size; the second seek goes back so that the read
    // starts at the first byte.
    zip_source_seek(out, 0, SEEK_END);
    Bytes bytes(std::size_t(zip_source_tell(out)));
    zip_source_seek(out, 0, SEEK_SET);
    zip_source_read(out, bytes.data(), bytes.size());
    zip_source_close(out);
    zip_source_free(out);
    zip_error_fini(&err);
    return bytes;
}

// Every file under a folder with its bytes: what "nothing changed" compares.
std::map<std::string, Bytes> snapshot(const fs::path& root) {
    std::map<std::string, Bytes> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const auto rel = fs::relative(e.path(), root).string();
        // A folder gets a fixed entry in place of bytes, so that an empty folder made or removed
        // also makes two snapshots differ.
        out[rel] = e.is_regular_file() ? *Files::readBytes(e.path()) : bytesOf("<folder>");
    }
    return out;
}

// A small picture of its own colour for each item, so that the order shows in the bytes.
Bytes picture(std::uint32_t colour) {
    platform::Bitmap b(16, 16, true, colour);
    auto encoded = platform::codec::JpegXr::encode(b);
    EXPECT_TRUE(encoded) << encoded.error();
    return *encoded;
}

class ArchiveTest : public CollectionsTest {
protected:
    // A parent's collection of the given pictures; item k has a recording unless its
    // entry in silent says otherwise.
    std::shared_ptr<Collection> parentsCollection(const std::vector<Bytes>& pictures, std::set<int> silent = {}) {
        auto c = CollectionDB::makeNewCollection();
        for (std::size_t k = 0; k < pictures.size(); ++k) {
            auto item = c->saveNewItem(pictures[k]);
            EXPECT_TRUE(item) << item.error();
            // Items count from 1 and k from 0: silent = {2} leaves out the recording at k = 1. The
            // tone's argument differs for each item (2000, 2300, 2600), so that swapped recordings
            // can be told apart.
            if (!silent.count(int(k + 1)))
                EXPECT_GT(zuvo::Vorbis::encodePCMToFile(tone(2000 + 300 * k), (*item)->userSoundFile().string()), 0);
        }
        return c;
    }
    // The encoder writes to a path, so the bytes take a detour through a file in the app folder.
    Bytes recordingBytes() {
        const fs::path file = app.path / "tone.ogg";
        EXPECT_GT(zuvo::Vorbis::encodePCMToFile(tone(3000), file.string()), 0);
        return *Files::readBytes(file);
    }
    // Builds the description that goes with members 1.jxr, 2.jxr and so on: manifestFor(2) lists
    // "1.jxr" and "2.jxr", and recordings adds "1.ogg" and "2.ogg". Another format number makes a
    // description of a later format.
    std::string manifestFor(std::size_t items, int format = 1, bool recordings = false) {
        std::string text = "{\"format\": " + std::to_string(format) + ", \"name\": \"Shared\", \"items\": [";
        for (std::size_t k = 1; k <= items; ++k) {
            text += (k > 1 ? "," : "") + std::string("{\"picture\": \"") + std::to_string(k) + ".jxr\"";
            if (recordings) text += ", \"recording\": \"" + std::to_string(k) + ".ogg\"";
            text += "}";
        }
        return text + "]}";
    }
};

TEST_F(ArchiveTest, AFileCarriesNameOrderPicturesAndRecordingsExactly) {
    start();
    const std::vector<Bytes> pictures = {picture(0xFFFF0000), picture(0xFF00FF00), picture(0x800000FF)};
    // The silent item sits in the middle, so a recording that slid to its neighbour would show in
    // the checks below.
    auto original = parentsCollection(pictures, {2});
    original->Name = "Grandma's garden";

    auto first = CollectionArchive::exportInto(*original, documents.path);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->filename(), "Grandma's garden.kiwabi");
    auto second = CollectionArchive::exportInto(*original, documents.path);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(second->filename(), "Grandma's garden (2).kiwabi") << "an earlier file is never written over";

    auto read = CollectionArchive::readFile(*first);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->Name, "Grandma's garden");
    ASSERT_EQ(read->Items.size(), 3u);
    // Reading and adding are separate steps: readFile only yields the contents, and
    // importCollection puts them in the data folder under the name it is given.
    auto added = CollectionDB::importCollection(*read, read->Name);
    ASSERT_TRUE(added) << added.error();
    const auto& copy = *added;
    EXPECT_NE(copy->ID, original->ID) << "a new collection, the old one untouched";
    EXPECT_EQ(copy->displayName(), "Grandma's garden (2)") << "the name is in use";
    EXPECT_EQ(ids(copy->Items), (std::vector<std::string>{"1", "2", "3"}));
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& from = original->Items[k];
        const auto& to = copy->Items[k];
        EXPECT_EQ(*Files::readBytes(to->userImageFile()), pictures[k]) << "picture " << k + 1;
        EXPECT_EQ(Files::exists(to->userSoundFile()), k != 1) << "recording " << k + 1;
        // Recordings are compared with the original's files, pictures with the bytes first handed
        // in; both must pass through export and import without being encoded again.
        if (k != 1) EXPECT_EQ(*Files::readBytes(to->userSoundFile()), *Files::readBytes(from->userSoundFile()));
    }
    // The mark stands for an import still under way. Left behind after a successful one, it would
    // be there for the next start to deal with.
    EXPECT_FALSE(Files::exists(copy->UserDir / ".importing"));

    // The manifest lists it with its name: a new start finds it as it was.
    start();
    auto again = CollectionDB::getCollection(copy->ID);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->displayName(), "Grandma's garden (2)");
    EXPECT_EQ(ids(again->Items), (std::vector<std::string>{"1", "2", "3"}));
    auto next = CollectionDB::makeNewCollection();
    // The number must follow the imported collection's: if the copy is "2", the next is "3".
    // Otherwise a new collection would share the copy's folder.
    EXPECT_EQ(next->ID, std::to_string(std::stoi(copy->ID) + 1)) << "the imported ID is taken";
}

TEST_F(ArchiveTest, HostileFilesAreRefusedWithTheirReasonAndNothingChanges) {
    start();
    // Gives the data folder a collection to lose, so that the snapshots compare more than an empty
    // start.
    parentsCollection({picture(0xFF123456)});
    const Bytes jxr = picture(0xFFABCDEF), ogg = recordingBytes();
    const Bytes manifest1 = bytesOf(manifestFor(1));
    const Bytes good = zipOf({{"collection.json", manifest1}, {"1.jxr", jxr}});
    // A zip's directory is at its end, so keeping the first two thirds loses it even though the
    // first member's header is still there.
    Bytes truncated(good.begin(), good.begin() + std::ptrdiff_t(good.size() * 2 / 3));
    std::string deep(200, '[');

    struct Case {
        const char* What;
        Bytes File;
        int Why;
    };
    using A = CollectionArchive;
    // Each case but the last two starts from a valid archive's parts and spoils one thing. The zip
    // bomb is one byte over the picture limit, all zeros and deflated: the archive itself is
    // small, so the limit has to hold for the unpacked size.
    const std::vector<Case> cases = {
        {"a member named up out of the folder", zipOf({{"collection.json", manifest1}, {"../1.jxr", jxr}}),
         A::NOT_A_COLLECTION},
        {"an absolute member name", zipOf({{"collection.json", manifest1}, {"/tmp/1.jxr", jxr}}), A::NOT_A_COLLECTION},
        {"a member in a folder", zipOf({{"collection.json", manifest1}, {"items/1.jxr", jxr}}), A::NOT_A_COLLECTION},
        {"a symbolic link member", zipOf({{"collection.json", manifest1}, {"1.jxr", bytesOf("/etc/passwd"), S_IFLNK | 0777}}),
         A::NOT_A_COLLECTION},
        {"a zip bomb", zipOf({{"collection.json", manifest1}, {"1.jxr", Bytes(A::MAX_PICTURE_BYTES + 1, 0), S_IFREG | 0644, true}}),
         A::TOO_LARGE},
        {"a file cut short", truncated, A::NOT_A_COLLECTION},
        {"a later format", zipOf({{"collection.json", bytesOf(manifestFor(1, 2))}, {"1.jxr", jxr}}), A::NEWER_FORMAT},
        {"a picture that does not decode", zipOf({{"collection.json", manifest1}, {"1.jxr", bytesOf("II\xbc not a picture")}}),
         A::BAD_PICTURE},
        {"a recording that does not decode",
         zipOf({{"collection.json", bytesOf(manifestFor(1, 1, true))}, {"1.jxr", jxr}, {"1.ogg", bytesOf("OggS nothing")}}),
         A::BAD_RECORDING},
        {"a member no item names", zipOf({{"collection.json", manifest1}, {"1.jxr", jxr}, {"2.ogg", ogg}}),
         A::NOT_A_COLLECTION},
        {"an item whose picture is missing", zipOf({{"collection.json", bytesOf(manifestFor(2))}, {"1.jxr", jxr}}),
         A::NOT_A_COLLECTION},
        {"no items", zipOf({{"collection.json", bytesOf("{\"format\": 1, \"items\": []}")}}), A::NOT_A_COLLECTION},
        {"a description nested deep", zipOf({{"collection.json", bytesOf(deep)}, {"1.jxr", jxr}}), A::NOT_A_COLLECTION},
        {"no description", zipOf({{"1.jxr", jxr}}), A::NOT_A_COLLECTION},
        {"not a zip at all", bytesOf("hello"), A::NOT_A_COLLECTION},
        {"an empty file", {}, A::NOT_A_COLLECTION},
    };
    // Taken after all the setup. The hostile file is written to the documents folder, outside this
    // snapshot, so that any difference comes from the reader.
    const auto before = snapshot(storage.path);
    const auto users = CollectionDB::UserCollections.size();
    for (const auto& c : cases) {
        const fs::path file = documents.path / "hostile.kiwabi";
        ASSERT_TRUE(Files::writeBytes(file, c.File));
        auto read = CollectionArchive::readFile(file);
        EXPECT_FALSE(read) << c.What;
        EXPECT_EQ(read.code(), c.Why) << c.What << ": " << read.error();
        EXPECT_FALSE(read.error().empty()) << c.What;
        EXPECT_EQ(snapshot(storage.path), before) << c.What;
        EXPECT_EQ(CollectionDB::UserCollections.size(), users) << c.What;
    }
    // The same members, whole and named as the format names them, are taken.
    auto read = CollectionArchive::read(good.data(), good.size());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->Items.at(0).Picture, jxr);
}

TEST_F(ArchiveTest, TheTwentyFirstCollectionIsRefusedAndNothingIsWritten) {
    start();
    for (int i = 0; i < 20; ++i) parentsCollection({picture(0xFF000000 + std::uint32_t(i))}, {1});
    // The empty second part of the item is its recording: this one has none.
    CollectionArchive::Contents contents{"Twenty-one", {{picture(0xFFFFFFFF), {}}}};
    const auto before = snapshot(storage.path);
    auto added = CollectionDB::importCollection(contents, contents.Name);
    EXPECT_FALSE(added);
    EXPECT_EQ(added.code(), CollectionArchive::FULL);
    EXPECT_EQ(snapshot(storage.path), before);
    EXPECT_EQ(CollectionDB::UserCollections.size(), 20u);
    // Shows that the limit counts the collections present now, not those ever made.
    CollectionDB::removeCollection(CollectionDB::UserCollections.back());
    EXPECT_TRUE(CollectionDB::importCollection(contents, contents.Name)) << "taken once one has gone";
}

TEST_F(ArchiveTest, AStartClearsWhatAnImportCutShortLeftAndKeepsWhatTheManifestLists) {
    start();
    auto listed = parentsCollection({picture(0xFF00FF00)});
    // Cut short at each of the two steps: writing the temporary folder, and between its
    // rename into place and the manifest's save; and once after the save, the mark left.
    const fs::path temporary = base() / ".import-99999999-1";
    // The leftovers are laid down after the first start, which would otherwise have met them
    // itself; the start under test is the second one.
    fs::create_directories(temporary);
    ASSERT_TRUE(Files::writeBytes(temporary / "1.jxr", picture(1)));
    const fs::path unlisted = base() / "9";
    fs::create_directories(unlisted);
    ASSERT_TRUE(Files::writeText(unlisted / ".importing", "99999999"));
    ASSERT_TRUE(Files::writeBytes(unlisted / "1.jxr", picture(2)));
    // The same mark on a listed collection must lead to another result: only the mark goes, and
    // the folder with its picture stays.
    ASSERT_TRUE(Files::writeText(listed->UserDir / ".importing", "99999999"));
    // A folder of a parent's that is not listed but has no mark is never touched.
    const fs::path other = base() / "12";
    fs::create_directories(other);
    ASSERT_TRUE(Files::writeBytes(other / "1.jxr", picture(3)));

    start();
    EXPECT_FALSE(Files::exists(temporary));
    EXPECT_FALSE(Files::exists(unlisted));
    EXPECT_TRUE(Files::isFile(other / "1.jxr"));
    auto kept = CollectionDB::getCollection(listed->ID);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->Items.size(), 1u);
    EXPECT_TRUE(Files::isFile(kept->Items[0]->userImageFile()));
    EXPECT_FALSE(Files::exists(kept->UserDir / ".importing"));
}

TEST(CollectionArchiveNames, FileNamesAreNeverPathsOrHidden) {
    // Separators become "_" and dots and spaces at the ends go: "../../etc/passwd" loses its first
    // two dots and ends as "_.._etc_passwd". When nothing is left, as with "...", the name is
    // "collection". The result has no extension yet.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Grandma's garden", "Grandma's garden"},
        {"../../etc/passwd", "_.._etc_passwd"},
        {"a/b\\c:d", "a_b_c_d"},
        {"...", "collection"},
        {"", "collection"},
        {" .hidden ", "hidden"},
        {"Mi colección", "Mi colección"},
    };
    for (const auto& [name, file] : cases) EXPECT_EQ(CollectionArchive::fileNameFor(name), file) << name;
    // The way back drops the folder and the extension, in whatever case it is written.
    EXPECT_EQ(CollectionArchive::nameFromFile("/x/Our pets.KIWABI"), "Our pets");
    EXPECT_TRUE(CollectionArchive::isArchiveName("a.Kiwabi"));
    // The extension has to come last; ".kiwabi" elsewhere in a name does not count.
    EXPECT_FALSE(CollectionArchive::isArchiveName(".kiwabi.jpg"));
}

} // namespace
