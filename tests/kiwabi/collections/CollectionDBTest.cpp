// SPDX-License-Identifier: GPL-3.0-or-later
// The collection database: first start, the two manifests, IDs, switching collections on and
// off, and keeping a parent's manifest whole through damage and crashes.
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "CollectionsTestSupport.h"
#include "kiwabi/collections/CollectionManifest.h"
#include "kiwabi/settings/Settings.h"
#include "platform/audio/Sound.h"

using namespace collections_test;
using kiwabi::CollectionManifest;
using platform::Files;

namespace {

// Starts the collection database on prepared storage folders and checks what it holds in memory
// against what it leaves on disk. Most tests write a manifest and some content files, call start,
// act through CollectionDB, then read the manifest and folders back; calling start again plays the
// next launch on the same storage. CollectionDB is static, so state carries on within a test until
// the next start. Damage is made with broken text, links and special files, and the crash tests
// fork a child so that the parent can inspect what a killed or failed save left. The IDs here are
// in the order the lists must keep.
const std::vector<std::string> BUILTIN = {"animals", "numbers", "fruit", "vehicles", "food", "winter"};

// A manifest of parents' collections, each "id:item,item".
std::string userManifest(const std::vector<std::string>& collections) {
    // Builds the text without escaping, so IDs must be free of quotes and markup. "3:2,abc,7"
    // gives collection 3 with items 2, abc and 7; both "3" and "1:" give a collection with an
    // empty items element.
    std::string xml = "<collections>";
    for (const auto& c : collections) {
        const auto colon = c.find(':');
        xml += "<collection id=\"" + c.substr(0, colon) + "\"><items>";
        if (colon != std::string::npos) {
            std::string rest = c.substr(colon + 1);
            // For "1,2" the pieces start at p = 0 and p = 2, and p = 4 ends the loop. For an empty
            // rest, p and comma are both 0, so no item is written and p = 1 ends it.
            for (std::size_t p = 0; p <= rest.size();) {
                // find gives npos when no comma is left, the largest size there is, so min turns
                // it into the end of the string and the last piece is cut correctly.
                const auto comma = std::min(rest.find(',', p), rest.size());
                if (comma > p) xml += "<item id=\"" + rest.substr(p, comma - p) + "\"/>";
                p = comma + 1;
            }
        }
        xml += "</items></collection>";
    }
    return xml + "</collections>";
}

} // namespace

TEST_F(CollectionsTest, FirstStartCreatesTheFoldersAndAnEmptyManifest) {
    start();
    // The manifest is on disk right after the first start, before a parent has added anything.
    EXPECT_EQ(read(manifest()), "<collections/>\n");
    // Built-in collections get folders in the storage too, since a parent's recordings for them go
    // there and not into the app's folder.
    for (const auto& id : BUILTIN) EXPECT_TRUE(fs::is_directory(base() / id)) << id;
    EXPECT_EQ(ids(CollectionDB::Collections), BUILTIN);
    EXPECT_EQ(ids(CollectionDB::SystemCollections), BUILTIN);
    EXPECT_TRUE(CollectionDB::UserCollections.empty());
    EXPECT_EQ(CollectionDB::getNumCollections(), 6u);
    EXPECT_TRUE(logged(infos, "Initializing new collection manifest"));
    EXPECT_TRUE(logged(infos, "Putting user content in file://" + base().string()));
    EXPECT_TRUE(errors.empty()) << errors.front();

    // The built-in manifest read for real: ten items each, in order, each with its drawing.
    const auto fruit = CollectionDB::getCollection("fruit");
    ASSERT_TRUE(fruit);
    EXPECT_EQ(ids(fruit->Items), (std::vector<std::string>{"apple", "banana", "cherries", "grapes", "lemon", "orange",
                                                           "peach", "pear", "strawberry", "watermelon"}));
    // The drawing's name need not equal the item's ID: cherries is drawn by cherry.
    EXPECT_EQ(fruit->Items[2]->BuiltinImageClass->Name, "cherry");
    EXPECT_EQ(fruit->Dir, fs::path(KIWABI_SOURCE_DIR) / "assets" / "collections" / "fruit");
    EXPECT_EQ(fruit->UserDir, base() / "fruit");
    for (const auto& c : CollectionDB::SystemCollections) {
        EXPECT_TRUE(c->Builtin);
        EXPECT_EQ(c->Items.size(), 10u) << c->ID;
        for (const auto& item : c->Items) {
            EXPECT_FALSE(item->isUserAdded()) << item->ID;
            // The two sound files differ in folder as well as in name: the app's apple.ogg lies in
            // Dir, the parent's apple_user.ogg in UserDir, so a recording cannot overwrite the
            // app's sound.
            EXPECT_EQ(item->builtinSoundFile(), c->Dir / (item->ID + ".ogg"));
            EXPECT_EQ(item->userSoundFile(), c->UserDir / (item->ID + "_user.ogg"));
        }
    }
    // Both collections hold a chicken, so the drawing has to depend on the collection as well; a
    // lookup by item ID alone would give the same class twice.
    EXPECT_NE(CollectionDB::getCollection("animals")->Items[2]->BuiltinImageClass,
              CollectionDB::getCollection("food")->Items[2]->BuiltinImageClass); // two chickens
    EXPECT_FALSE(CollectionDB::getCollection("nothing"));
}

TEST_F(CollectionsTest, OnIOSUserContentGoesToDocuments) {
    os = "iOS";
    start();
    EXPECT_EQ(CollectionDB::baseDir(), documents.path / "collections");
    EXPECT_TRUE(fs::is_regular_file(documents.path / "collections" / "collections.xml"));
    // The usual storage folder must stay untouched, or content would be split over two places.
    EXPECT_FALSE(fs::exists(base()));
}

TEST_F(CollectionsTest, ManifestIsWrittenIndentedWithoutDeclaration) {
    start();
    auto first = CollectionDB::makeNewCollection();
    ASSERT_TRUE(first->addItem({1, 2, 3}));
    ASSERT_TRUE(first->addItem({4}));
    auto second = CollectionDB::makeNewCollection();
    // Compared as exact text: two spaces a level, no XML declaration, and an items element without
    // children closed in one tag.
    EXPECT_EQ(read(manifest()), "<collections>\n"
                                "  <collection id=\"1\">\n"
                                "    <items>\n"
                                "      <item id=\"1\"/>\n"
                                "      <item id=\"2\"/>\n"
                                "    </items>\n"
                                "  </collection>\n"
                                "  <collection id=\"2\">\n"
                                "    <items/>\n"
                                "  </collection>\n"
                                "</collections>\n");
    // Atomic replacement leaves no temporary file behind.
    EXPECT_EQ(*Files::listDirectory(base()), (std::vector<std::string>{"1", "2", "animals", "collections.xml", "food",
                                                                       "fruit", "numbers", "vehicles", "winter"}));
    EXPECT_EQ(ids(CollectionDB::Collections).back(), "2");
    EXPECT_FALSE(second->Builtin);
    // For a parent's collection both folders are the same, unlike a built-in one, whose Dir is in
    // the app.
    EXPECT_EQ(second->Dir, base() / "2");
    EXPECT_EQ(second->UserDir, base() / "2");
}

TEST_F(CollectionsTest, EmptyUserCollectionIsDeletedAtNextStart) {
    // Collection 3 has no items and must go together with its folder, even though a file is left
    // in there; 4 has one item and stays.
    writeManifest(userManifest({"3", "4:1"}));
    fs::create_directories(base() / "3");
    ASSERT_TRUE(Files::writeText(base() / "3" / "leftover.jxr", "x"));
    start();
    EXPECT_EQ(ids(CollectionDB::UserCollections), std::vector<std::string>{"4"});
    EXPECT_FALSE(fs::exists(base() / "3"));
    EXPECT_TRUE(fs::is_directory(base() / "4"));
    EXPECT_FALSE(CollectionDB::getCollection("3"));
    // The entry is gone from the file too, so the cleanup at start is saved without waiting for
    // the parent's next change.
    EXPECT_EQ(read(manifest()), "<collections>\n  <collection id=\"4\">\n    <items>\n      <item id=\"1\"/>\n"
                                "    </items>\n  </collection>\n</collections>\n");
}

TEST_F(CollectionsTest, NewCollectionIDsFollowTheHighest) {
    writeManifest(userManifest({"1:1", "2:1", "5:1"}));
    start();
    // One above the highest number, not the first gap: with 1, 2 and 5 present the next is 6,
    // although 3 and 4 are free.
    auto six = CollectionDB::makeNewCollection();
    EXPECT_EQ(six->ID, "6");
    EXPECT_TRUE(six->Active);
    EXPECT_EQ(CollectionDB::getCollection("6"), six);
    EXPECT_EQ(ids(CollectionDB::Collections).back(), "6");
    start(); // "6" has no items and goes; the highest read before that stays
    EXPECT_EQ(ids(CollectionDB::UserCollections), (std::vector<std::string>{"1", "2", "5"}));
    // The 6 was still in the manifest when this start read it, so it counts towards the highest
    // number although the collection itself was dropped.
    EXPECT_EQ(CollectionDB::makeNewCollection()->ID, "7");
}

TEST_F(CollectionsTest, RemovedHighestIDIsHandedOutAgainAfterARestart) {
    writeManifest(userManifest({"1:1", "2:1", "3:1"}));
    // Switched off on purpose: the ID is handed out again below, and a setting that outlived the
    // removal would make the new collection come up inactive.
    switchedOff = {"3"};
    start();
    EXPECT_EQ(ids(CollectionDB::Collections),
              (std::vector<std::string>{"animals", "numbers", "fruit", "vehicles", "food", "winter", "1", "2"}));
    // A file the removal must take along; the new collection 3 would otherwise begin with the old
    // one's photo in its folder.
    ASSERT_TRUE(Files::writeText(base() / "3" / "1.jxr", "old photo"));
    CollectionDB::removeCollection(CollectionDB::getCollection("3"));
    // Removal also tells the settings side to forget the ID, once.
    EXPECT_EQ(forgotten, std::vector<std::string>{"3"});
    EXPECT_FALSE(fs::exists(base() / "3"));
    EXPECT_FALSE(CollectionDB::getCollection("3"));
    EXPECT_EQ(ids(CollectionDB::UserCollections), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(read(manifest()).find("id=\"3\""), std::string::npos);

    start();
    auto again = CollectionDB::makeNewCollection();
    // Differs from the case where an empty collection is dropped during the start: here 3 had left
    // the manifest before the restart, so the highest number read is 2.
    EXPECT_EQ(again->ID, "3");
    EXPECT_TRUE(again->Active);
    EXPECT_TRUE(fs::is_directory(base() / "3"));
    EXPECT_TRUE(fs::is_empty(base() / "3"));
    EXPECT_EQ(ids(CollectionDB::Collections).back(), "3");
}

TEST_F(CollectionsTest, HighestIDsReadNumbersOnly) {
    // The number is 0 unless the whole ID consists of digits and fits: leading zeros are accepted,
    // a sign or a letter is not, and the 23-digit one is past the range of a 64-bit integer.
    struct Case {
        std::string id;
        std::int64_t number;
    } cases[] = {{"7", 7},  {"007", 7}, {"12", 12},
                 {"a7", 0}, {"7a", 0},  {"-3", 0},
                 {"+3", 0}, {"", 0},    {"99999999999999999999999", 0}};
    for (const auto& c : cases) EXPECT_EQ(CollectionManifest::numericID(c.id), c.number) << c.id;

    writeManifest(userManifest({"x:9", "3:2,abc,7"}));
    start();
    // Collection x counts as 0, so 3 is the highest and 4 comes next.
    EXPECT_EQ(CollectionDB::makeNewCollection()->ID, "4");
    // Items follow the same rule inside each collection: of 2, abc and 7 the highest is 7.
    EXPECT_EQ(CollectionDB::getCollection("3")->HighestID, 7);
    EXPECT_EQ(CollectionDB::getCollection("x")->HighestID, 9);
}

TEST_F(CollectionsTest, SwitchingFruitOffAndOnMovesItToTheEnd) {
    start();
    auto fruit = CollectionDB::getCollection("fruit");
    // The flag is set by the caller; updateCollectionActiveness then brings the list of played
    // collections into line with it.
    fruit->Active = false;
    CollectionDB::updateCollectionActiveness(fruit);
    EXPECT_EQ(ids(CollectionDB::Collections),
              (std::vector<std::string>{"animals", "numbers", "vehicles", "food", "winter"}));
    fruit->Active = true;
    CollectionDB::updateCollectionActiveness(fruit);
    CollectionDB::updateCollectionActiveness(fruit); // already there: not twice
    EXPECT_EQ(ids(CollectionDB::Collections),
              (std::vector<std::string>{"animals", "numbers", "vehicles", "food", "winter", "fruit"}));
    // The list of system collections keeps its order, so the switching affects what is played and
    // not what is known.
    EXPECT_EQ(ids(CollectionDB::SystemCollections), BUILTIN);
}

TEST_F(CollectionsTest, SwitchedOffCollectionsAreKnownButNotPlayed) {
    writeManifest(userManifest({"1:1", "2:1"}));
    switchedOff = {"numbers", "2"};
    start();
    EXPECT_EQ(ids(CollectionDB::Collections),
              (std::vector<std::string>{"animals", "fruit", "vehicles", "food", "winter", "1"}));
    EXPECT_EQ(ids(CollectionDB::SystemCollections), BUILTIN);
    EXPECT_EQ(ids(CollectionDB::UserCollections), (std::vector<std::string>{"1", "2"}));
    EXPECT_FALSE(CollectionDB::getCollection("numbers")->Active);
    EXPECT_FALSE(CollectionDB::getCollection("2")->Active);
    // Counts the known collections, six built-in and two of the parent's, although just six of the
    // eight are played.
    EXPECT_EQ(CollectionDB::getNumCollections(), 8u);
}

TEST_F(CollectionsTest, UnparsableManifestIsKeptAside) {
    const std::string good = userManifest({"1:1,2", "2:1"});
    // The cases fail for different reasons: cut text, no text, no XML, and sound XML with the
    // wrong root. The last one starts with a zero byte, so its length of 16 is given explicitly; a
    // plain literal would end there and be the empty case again.
    const std::string cases[] = {
        good.substr(0, good.size() / 2),         // cut off while being written by something else
        good.substr(0, good.size() - 1),         // the last byte missing
        "",                                      // empty file
        "this is not XML",                       //
        "<other><collection id=\"1\"/></other>", // someone else's XML
        std::string("\x00\xff\xfe<collections>", 16),
    };
    for (const auto& damaged : cases) {
        SCOPED_TRACE(damaged);
        TempDir fresh;
        // The swap is undone at the end of the round, so that each TempDir ends up with its own
        // path again and the next case starts from the fixture's storage.
        storage.path.swap(fresh.path); // each case in a storage of its own
        errors.clear();
        writeManifest(damaged);
        fs::create_directories(base() / "1");
        ASSERT_TRUE(Files::writeText(base() / "1" / "1.jxr", "photo"));
        start();
        // Compared byte for byte, since the copy is all that is left of what the parent's manifest
        // said.
        EXPECT_EQ(read(base() / "collections.xml.corrupt-1"), damaged);
        EXPECT_EQ(read(manifest()), "<collections/>\n");
        EXPECT_TRUE(logged(errors, "Error reading collection manifest " + manifest().string())) << errors.size();
        EXPECT_EQ(ids(CollectionDB::Collections), BUILTIN);
        // The photo of the set-aside collection stays; a new collection does not take its folder.
        auto made = CollectionDB::makeNewCollection();
        // The fresh manifest holds no IDs, so going by it alone would give 1. The folder named 1
        // still on disk is what pushes the number to 2.
        EXPECT_EQ(made->ID, "2");
        ASSERT_TRUE(made->addItem({9}));
        EXPECT_EQ(read(base() / "1" / "1.jxr"), "photo");
        storage.path.swap(fresh.path);
    }
}

TEST_F(CollectionsTest, ASecondDamagedManifestGetsTheNextName) {
    writeManifest("<collections>");
    start();
    writeManifest("<broken");
    start();
    // Looked at again after the second start: a later damaged manifest must not replace an earlier
    // copy.
    EXPECT_EQ(read(base() / "collections.xml.corrupt-1"), "<collections>");
    EXPECT_EQ(read(base() / "collections.xml.corrupt-2"), "<broken");
}

TEST_F(CollectionsTest, ManifestThatCannotBeSetAsideIsNeverOverwritten) {
    writeManifest("<damaged");
    // Takes every name from 1 to 999, so that the damaged manifest has nowhere to go.
    for (int n = 1; n < 1000; ++n)
        ASSERT_TRUE(Files::writeText(base() / ("collections.xml.corrupt-" + std::to_string(n)), ""));
    start();
    EXPECT_EQ(read(manifest()), "<damaged");
    CollectionDB::makeNewCollection();
    // The save is refused as well, not just the start. The manifest would otherwise be lost at the
    // parent's first change, as no copy of it exists.
    EXPECT_EQ(read(manifest()), "<damaged");
    EXPECT_TRUE(logged(errors, "Error writing collection manifest: "));
}

TEST_F(CollectionsTest, IDsThatAreNotPlainAreSkipped) {
    TempDir outside;
    ASSERT_TRUE(Files::writeText(outside.path / "keep.txt", "keep"));
    // Joined to the content folder this ID would lead to the outside folder, so using it as a
    // folder name would reach files that are not the app's.
    const std::string escape = fs::relative(outside.path, base()).string(); // ../../kiwabi-test-…
    writeManifest("<collections>"
                  "<collection id=\"" +
                  escape +
                  "\"><items><item id=\"1\"/></items></collection>"
                  "<collection id=\"../evil\"><items><item id=\"1\"/></items></collection>"
                  "<collection id=\"a/b\"><items><item id=\"1\"/></items></collection>"
                  "<collection id=\"..\"><items><item id=\"1\"/></items></collection>"
                  "<collection><items><item id=\"1\"/></items></collection>"
                  "<collection id=\"animals\"><items><item id=\"1\"/></items></collection>"
                  "<collection id=\"1\"><items><item id=\"../../../x\"/><item id=\"2\"/><item id=\"2\"/>"
                  "<item id=\"a b\"/><item/></items></collection>"
                  "<collection id=\"1\"><items><item id=\"9\"/></items></collection>"
                  "</collections>");
    start();
    // Of the two entries with ID 1 the first is used, and the later one does not add its item 9.
    EXPECT_EQ(ids(CollectionDB::UserCollections), std::vector<std::string>{"1"});
    // Of five items one is left: the second 2 is a duplicate, and the others have a path, a space
    // or no ID at all.
    EXPECT_EQ(ids(CollectionDB::getCollection("1")->Items), std::vector<std::string>{"2"});
    // A parent's entry cannot take over a built-in ID: animals keeps its ten items instead of the
    // single one listed here.
    EXPECT_EQ(CollectionDB::getCollection("animals")->Items.size(), 10u);
    // Each skipped entry is one line, then one error for the manifest, without call stacks.
    EXPECT_GE(warnings.size(), 9u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(logged(errors, "Error reading collection manifest " + manifest().string()));
    EXPECT_EQ(errors[0].find("\tat "), std::string::npos) << errors[0];
    // Nothing was made or removed outside the content folder.
    EXPECT_EQ(*Files::listDirectory(outside.path), std::vector<std::string>{"keep.txt"});
    EXPECT_FALSE(fs::exists(base().parent_path() / "evil"));
    EXPECT_FALSE(fs::exists(base() / "a"));
    EXPECT_EQ(CollectionDB::makeNewCollection()->ID, "2");
}

TEST_F(CollectionsTest, RemovingACollectionNeverFollowsALinkOut) {
    TempDir outside;
    ASSERT_TRUE(Files::writeText(outside.path / "photo.jxr", "precious"));
    writeManifest(userManifest({"1:1", "2:1"}));
    fs::create_directories(base() / "1");
    fs::create_symlink(outside.path, base() / "1" / "linked"); // a link inside the folder
    // A link to a single file, beside the links to folders: deleting must take away the link and
    // leave the file it points to.
    fs::create_symlink(outside.path / "photo.jxr", base() / "1" / "1.jxr");
    fs::create_symlink(outside.path, base() / "2"); // the folder itself a link
    start();
    // A folder that leads out is not used at all: its entry is kept as it is.
    EXPECT_FALSE(CollectionDB::getCollection("2"));
    CollectionDB::removeCollection(CollectionDB::getCollection("1"));
    // symlink_status looks at the entry itself. Plain exists would follow a link and could report
    // nothing there while the link still lay in the folder.
    EXPECT_FALSE(fs::exists(fs::symlink_status(base() / "1")));
    EXPECT_TRUE(fs::is_symlink(base() / "2"));
    EXPECT_EQ(read(outside.path / "photo.jxr"), "precious");
    // Saving keeps the entry for 2 although that collection was not loaded, so the parent does not
    // lose it through removing another one.
    EXPECT_EQ(read(manifest()), CollectionManifest::format(userManifest({"2:1"})).value());
}

TEST_F(CollectionsTest, BuiltinCollectionsAreNeverRemoved) {
    start();
    auto animals = CollectionDB::getCollection("animals");
    ASSERT_TRUE(Files::writeText(animals->UserDir / "lion_user.ogg", "parent's voice"));
    CollectionDB::removeCollection(animals);
    // The same object is still there, so the removal was turned down and not followed by a reload.
    EXPECT_EQ(CollectionDB::getCollection("animals"), animals);
    EXPECT_EQ(read(animals->UserDir / "lion_user.ogg"), "parent's voice");
    EXPECT_EQ(ids(CollectionDB::Collections), BUILTIN);
}

TEST_F(CollectionsTest, DamagedBuiltinManifestLeavesTheParentsCollections) {
    TempDir app;
    fs::create_directories(app.path / "assets" / "collections");
    // The closing collections tag is missing, which makes the whole file unreadable: not even the
    // complete animals entry is taken from it.
    ASSERT_TRUE(Files::writeText(app.path / "assets" / "collections" / "collections.xml",
                                 "<collections><collection id=\"animals\"><items><item id=\"dragon\"/>"
                                 "<item id=\"lion\"/></items></collection>"));
    writeManifest(userManifest({"1:1"}));
    start(app.path);
    EXPECT_TRUE(logged(errors, "Error reading collection manifest "));
    EXPECT_TRUE(CollectionDB::SystemCollections.empty());
    // The parent's collections do not depend on the built-in manifest being readable.
    EXPECT_EQ(ids(CollectionDB::Collections), std::vector<std::string>{"1"});
    // The app's own files are never set aside or rewritten.
    EXPECT_FALSE(fs::exists(app.path / "assets" / "collections" / "collections.xml.corrupt-1"));

    // A readable built-in manifest with an item that has no drawing keeps the item.
    ASSERT_TRUE(Files::writeText(app.path / "assets" / "collections" / "collections.xml",
                                 "<collections><collection id=\"animals\"><items><item id=\"dragon\"/>"
                                 "<item id=\"lion\"/></items></collection></collections>"));
    errors.clear();
    start(app.path);
    EXPECT_TRUE(logged(errors, "No builtin class for dragon"));
    auto animals = CollectionDB::getCollection("animals");
    ASSERT_TRUE(animals);
    EXPECT_EQ(ids(animals->Items), (std::vector<std::string>{"dragon", "lion"}));
    // The drawing is null for such an item, so code that goes through Items has to check it before
    // use.
    EXPECT_FALSE(animals->Items[0]->BuiltinImageClass);
    EXPECT_TRUE(animals->Items[1]->BuiltinImageClass);

    // Without a built-in manifest nothing is written into the app's folder.
    fs::remove(app.path / "assets" / "collections" / "collections.xml");
    start(app.path);
    // A missing manifest is created in the parent's storage but not here.
    EXPECT_FALSE(fs::exists(app.path / "assets" / "collections" / "collections.xml"));
    EXPECT_EQ(ids(CollectionDB::Collections), std::vector<std::string>{"1"});
}

// The file-size limit stops the process (SIGXFSZ) in the middle of writing the manifest.
TEST_F(CollectionsTest, CrashWhileSavingLeavesTheOldManifestWhole) {
    writeManifest(userManifest({"1:1,2,3"}));
    start();
    const std::string before = read(manifest());
    // The limit below is 32 bytes, so a manifest longer than 64 makes sure the save runs into it
    // part of the way through.
    ASSERT_GT(before.size(), 64u);
    // Empties the stdio buffers first, so that the child does not start with a copy of the
    // parent's pending output.
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Both the soft and the hard limit. Writing past it raises SIGXFSZ, whose default action
        // ends the process, which stands for a crash in the middle of the save.
        rlimit limit{32, 32};
        setrlimit(RLIMIT_FSIZE, &limit);
        CollectionDB::makeNewCollection();
        // _exit runs no destructors or exit handlers, so the child cannot clear away the fixture's
        // folders under the parent. Getting here would fail the WIFSIGNALED check.
        _exit(0); // not reached: the write is past the limit
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    // The new text goes into a temporary file first, so a save that dies halfway has not touched
    // the manifest.
    EXPECT_EQ(read(manifest()), before);
    auto temporaries = [&] {
        int n = 0;
        const auto names = Files::listDirectory(base());
        for (const auto& name : *names) n += Files::isTemporaryName(name);
        return n;
    };
    EXPECT_EQ(temporaries(), 1); // what the killed write left
    start();
    EXPECT_EQ(temporaries(), 0); // cleaned up at the next start
    EXPECT_EQ(ids(CollectionDB::UserCollections), std::vector<std::string>{"1"});
    EXPECT_EQ(ids(CollectionDB::getCollection("1")->Items), (std::vector<std::string>{"1", "2", "3"}));
    // The child's collection never reached the manifest, so its number is still free.
    EXPECT_EQ(CollectionDB::makeNewCollection()->ID, "2");
}

// A full disk: the write fails, the error is logged and memory keeps the change.
TEST_F(CollectionsTest, FailedSaveIsLoggedAndKeepsTheOldManifest) {
    writeManifest(userManifest({"1:1,2,3"}));
    start();
    const std::string before = read(manifest());
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With the signal ignored the write past the limit returns an error instead of ending the
        // process, so the child lives on and the error path can be checked.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{32, 32};
        setrlimit(RLIMIT_FSIZE, &limit);
        errors.clear();
        auto made = CollectionDB::makeNewCollection();
        // Three things at once: the error is logged, the new collection can be found by its ID,
        // and it is listed beside collection 1.
        const bool ok = logged(errors, "Error writing collection manifest: ") &&
                        CollectionDB::getCollection("2") == made && CollectionDB::UserCollections.size() == 2;
        // Results of checks made in the child do not reach the parent's test, so the verdict
        // travels as the exit status.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read(manifest()), before);
}

// Damaged manifests of every sort: the reader never crashes, only plain IDs come through,
// and a manifest it cannot read is kept byte for byte.
TEST_F(CollectionsTest, MangledManifestsAreSurvivedAndKept) {
    const std::string good = userManifest({"1:1,2,3", "2:4", "7:1,9"});
    std::mt19937 rng(1234);
    auto mangle = [&](std::string text) {
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 5) {
            case 0:
                text[at] = char(rng() % 256);
                break;
            case 1:
                text.resize(at);
                break;
            case 2:
                text.insert(at, 1, "<>&\"'/=\0"[rng() % 8]);
                break;
            case 3:
                text.erase(at, rng() % 16);
                break;
            default:
                text.insert(at, text.substr(rng() % text.size(), rng() % 24));
            }
        }
        return text;
    };
    for (int round = 0; round < 3000; ++round) {
        const std::string text = mangle(good);
        auto parsed = CollectionManifest::parse(text);
        if (!parsed) continue;
        // What was read, written and read again, is the same, whatever the IDs hold.
        std::string xml = "<collections>";
        for (const auto& c : *parsed) {
            xml += "<collection id=\"" + CollectionManifest::escapeAttribute(c.ID) + "\"><items>";
            for (const auto& i : c.Items) xml += "<item id=\"" + CollectionManifest::escapeAttribute(i.ID) + "\"/>";
            xml += "</items></collection>";
        }
        auto written = CollectionManifest::format(xml + "</collections>");
        ASSERT_TRUE(written) << xml;
        auto again = CollectionManifest::parse(*written);
        ASSERT_TRUE(again) << *written;
        ASSERT_EQ(again->size(), parsed->size());
        for (std::size_t k = 0; k < parsed->size(); ++k) {
            EXPECT_EQ((*again)[k].ID, (*parsed)[k].ID);
            ASSERT_EQ((*again)[k].Items.size(), (*parsed)[k].Items.size());
            for (std::size_t i = 0; i < (*parsed)[k].Items.size(); ++i)
                EXPECT_EQ((*again)[k].Items[i].ID, (*parsed)[k].Items[i].ID);
        }
    }
    for (int round = 0; round < 150; ++round) {
        const std::string text = mangle(good);
        SCOPED_TRACE(text);
        TempDir fresh;
        storage.path.swap(fresh.path);
        writeManifest(text);
        start();
        const bool readable = bool(CollectionManifest::parse(text));
        // Unreadable, or with entries that could not be used: the bytes are kept aside.
        if (!readable) EXPECT_TRUE(fs::exists(base() / "collections.xml.corrupt-1"));
        if (fs::exists(base() / "collections.xml.corrupt-1")) {
            EXPECT_EQ(read(base() / "collections.xml.corrupt-1"), text);
        }
        for (const auto& c : CollectionDB::UserCollections) {
            EXPECT_TRUE(CollectionManifest::isPlainID(c->ID)) << c->ID;
            EXPECT_FALSE(c->Items.empty());
            for (const auto& i : c->Items) EXPECT_TRUE(CollectionManifest::isPlainID(i->ID)) << i->ID;
        }
        // Whatever was read is written back readable.
        EXPECT_TRUE(CollectionManifest::parse(read(manifest())));
        storage.path.swap(fresh.path);
    }
}

TEST_F(CollectionsTest, TheSettingsStoreDecidesWhatIsSwitchedOff) {
    writeManifest(userManifest({"3:1"}));
    // The value counts and not the mere presence of the key: winter is listed with false and so
    // stays in play.
    kiwabi::Settings::DisabledCollections = {{"fruit", true}, {"3", true}, {"winter", false}};
    // Nothing but folders and media is filled in, so the default hooks stay and ask Settings
    // instead of the fixture's switchedOff list.
    CollectionDB::Setup s; // the app's own hooks
    s.AppFolder = KIWABI_SOURCE_DIR;
    s.StorageFolder = storage.path;
    s.Media = media;
    CollectionDB::init(s);
    EXPECT_EQ(ids(CollectionDB::Collections),
              (std::vector<std::string>{"animals", "numbers", "vehicles", "food", "winter"}));
    CollectionDB::removeCollection(CollectionDB::getCollection("3"));
    // Removing a collection clears its own setting and leaves the one for fruit, so a later
    // collection numbered 3 would not start switched off.
    EXPECT_FALSE(kiwabi::Settings::DisabledCollections.count("3"));
    EXPECT_TRUE(kiwabi::Settings::isCollectionDisabled("fruit"));
    // Settings are static as well and would carry these switches into the tests that follow.
    kiwabi::Settings::reset();
}

// A manifest that parses but whose entries cannot all be used: nothing of the parent's is
// deleted, a copy of the manifest is kept before anything is written, and saves keep the
// entries as they were.
TEST_F(CollectionsTest, EntriesThatCannotBeUsedKeepTheirFilesAndACopy) {
    // Both texts are well-formed XML, so they pass the parser. To the database, collection 1 looks
    // as if it had no items, and treating it like an emptied one would delete the photo and the
    // recording.
    const std::string cases[] = {
        // one item whose ID is not plain
        "<collections><collection id=\"1\"><items><item id=\"a b\"/></items></collection></collections>",
        // items without their <items>
        "<collections><collection id=\"1\"><item id=\"1\"/><item id=\"2\"/></collection></collections>",
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        TempDir fresh;
        storage.path.swap(fresh.path);
        errors.clear();
        writeManifest(text);
        fs::create_directories(base() / "1");
        ASSERT_TRUE(Files::writeText(base() / "1" / "1.jxr", "photo"));
        ASSERT_TRUE(Files::writeText(base() / "1" / "1_user.ogg", "voice"));
        start();
        EXPECT_FALSE(CollectionDB::getCollection("1"));
        EXPECT_EQ(read(base() / "1" / "1.jxr"), "photo");
        EXPECT_EQ(read(base() / "1" / "1_user.ogg"), "voice");
        EXPECT_EQ(read(base() / "collections.xml.corrupt-1"), text);
        EXPECT_TRUE(logged(errors, "Error reading collection manifest " + manifest().string()));
        start(); // started again on the same manifest: still one copy
        // The manifest still has the same unusable entry at the second start, so it is judged
        // again; a further copy each time would fill the folder.
        EXPECT_FALSE(fs::exists(base() / "collections.xml.corrupt-2"));
        // A new collection takes another number, and the save keeps the entry.
        EXPECT_EQ(CollectionDB::makeNewCollection()->ID, "2");
        start();
        EXPECT_EQ(read(base() / "1" / "1.jxr"), "photo");
        EXPECT_TRUE(fs::exists(base() / "1" / "1_user.ogg"));
        EXPECT_NE(read(manifest()).find("<collection id=\"1\">"), std::string::npos) << read(manifest());
        storage.path.swap(fresh.path);
    }
    // Only an entry with no item at all (what a parent emptied) goes.
    writeManifest(userManifest({"1:", "2:1"}));
    fs::create_directories(base() / "1");
    start();
    EXPECT_FALSE(fs::exists(base() / "1"));
    // An emptied collection is read in full and nothing of it is lost, so it gives no reason for a
    // copy.
    EXPECT_FALSE(fs::exists(base() / "collections.xml.corrupt-1"));
    // ... and not even that when a second entry of its ID, kept as it is, has files there.
    writeManifest(userManifest({"1:", "1:5"}));
    fs::create_directories(base() / "1");
    ASSERT_TRUE(Files::writeText(base() / "1" / "5.jxr", "photo"));
    start();
    // The first entry for 1 is empty and would take folder 1 with it, but the second entry's photo
    // lies in the same folder.
    EXPECT_EQ(read(base() / "1" / "5.jxr"), "photo");
    EXPECT_NE(read(manifest()).find("<item id=\"5\"/>"), std::string::npos);
}

TEST_F(CollectionsTest, NewItemsTakeNoFileOfTheFolderAndSkippedEntriesStay) {
    // Three kinds of skipped entries: an ID ending in a space, a repeated item and a repeated
    // collection. Item 1 of the first collection is the one that can be used.
    writeManifest("<collections>"
                  "<collection id=\"1\"><items><item id=\"1\"/><item id=\"2 \"/><item id=\"1\"/></items></collection>"
                  "<collection id=\"1\"><items><item id=\"5\"/></items></collection>"
                  "</collections>");
    fs::create_directories(base() / "1");
    // Each file holds its own name, so reading it back shows whether a new item has overwritten
    // it.
    for (const char* f : {"1.jxr", "2.jxr", "3_user.ogg"}) ASSERT_TRUE(Files::writeText(base() / "1" / f, f));
    start();
    auto mine = CollectionDB::getCollection("1");
    ASSERT_TRUE(mine);
    EXPECT_EQ(ids(mine->Items), std::vector<std::string>{"1"});
    // "2" (skipped) and "3" (only a recording) have files: the new item is "4".
    auto added = mine->addItem({1, 2});
    ASSERT_TRUE(added);
    EXPECT_EQ(added->ID, "4");
    EXPECT_EQ(read(base() / "1" / "2.jxr"), "2.jxr");
    EXPECT_EQ(read(base() / "1" / "3_user.ogg"), "3_user.ogg");
    // The saved manifest still holds the skipped items and the second collection "1".
    const std::string saved = read(manifest());
    EXPECT_NE(saved.find("<item id=\"2 \"/>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<item id=\"5\"/>"), std::string::npos) << saved;
    start();
    EXPECT_EQ(ids(CollectionDB::getCollection("1")->Items), (std::vector<std::string>{"1", "4"}));
    // A further start leaves the text the same byte for byte, so keeping the skipped entries does
    // not make them pile up or shift.
    EXPECT_EQ(read(manifest()), saved);
}

// Content folders and files that links take outside the data folder are not read, moved or
// deleted.
TEST_F(CollectionsTest, LinksOutOfTheContentFolderAreRefused) {
    TempDir outside;
    ASSERT_TRUE(Files::writeText(outside.path / "1.jxr", "theirs"));
    ASSERT_TRUE(Files::writeText(outside.path / "1_user.ogg", "not a sound"));
    ASSERT_TRUE(Files::writeText(outside.path / "pig_user.ogg", "not a sound either"));
    writeManifest(userManifest({"1:1", "2:1"}));
    fs::create_directories(base() / "2");
    fs::create_symlink(outside.path, base() / "1");                               // a folder
    fs::create_symlink(outside.path / "1_user.ogg", base() / "2" / "1_user.ogg"); // a file
    fs::create_symlink(outside.path / "1.jxr", base() / "2" / "1.jxr");
    fs::create_symlink(outside.path, base() / "animals"); // a built-in collection's folder
    // The sound library has to be up before the loads below, so that a recording left unloaded is
    // not simply due to a missing decoder.
    ASSERT_GT(zuvo::Vorbis::init(), 0);
    start();
    EXPECT_FALSE(CollectionDB::getCollection("1"));
    auto two = CollectionDB::getCollection("2");
    ASSERT_TRUE(two);
    // Here the folder is a real one and the photo in it a link, so the check has to be made per
    // file too; the collection itself stays in use.
    EXPECT_FALSE(two->Items[0]->hasUserImage());
    two->Items[0]->loadSound();
    EXPECT_FALSE(two->Items[0]->Recording);
    auto animals = CollectionDB::getCollection("animals");
    ASSERT_TRUE(animals);
    // A built-in collection survives a folder that leads out, unlike the parent's collection 1: it
    // keeps its own items and just goes without a user folder.
    EXPECT_TRUE(animals->UserDir.empty());
    animals->Items[8]->loadSound();
    EXPECT_FALSE(animals->Items[8]->IsUserRecording);
    std::vector<std::string> left = {"1.jxr", "1_user.ogg", "pig_user.ogg"};
    // The complete listing is compared, so a file renamed, added or removed through one of the
    // links would show.
    EXPECT_EQ(*Files::listDirectory(outside.path), left);
    EXPECT_EQ(read(outside.path / "1_user.ogg"), "not a sound");
    EXPECT_TRUE(fs::is_symlink(base() / "2" / "1_user.ogg"));
}

// A FIFO or a link to a device in place of the manifest, or a huge file: refused at once,
// set aside, and start-up goes on.
TEST_F(CollectionsTest, ManifestsThatAreNotFilesOrTooLargeAreRefused) {
    // Each kind could hold up a plain read: opening a FIFO waits for a writer, /dev/zero has no
    // end, and the last file is one byte over the limit.
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        TempDir fresh;
        storage.path.swap(fresh.path);
        errors.clear();
        fs::create_directories(base());
        if (kind == 0) ASSERT_EQ(mkfifo(manifest().c_str(), 0600), 0);
        if (kind == 1) fs::create_symlink("/dev/zero", manifest());
        if (kind == 2) { // sparse: large without taking the disk
            // Begins as a valid empty manifest before it is stretched, so that its size is the
            // reason for refusing it and not its first bytes.
            ASSERT_TRUE(Files::writeText(manifest(), "<collections/>"));
            fs::resize_file(manifest(), Files::MANIFEST_MAX_BYTES + 1);
        }
        start();
        EXPECT_TRUE(logged(errors, "Error reading collection manifest " + manifest().string()));
        // Asks about the entry itself, since what was set aside may be a FIFO or a link and not a
        // regular file.
        EXPECT_TRUE(fs::exists(fs::symlink_status(base() / "collections.xml.corrupt-1")));
        EXPECT_EQ(read(manifest()), "<collections/>\n");
        EXPECT_EQ(ids(CollectionDB::Collections), BUILTIN);
        storage.path.swap(fresh.path);
    }
}

// One slip at every level of a parent's manifest: every file on disk stays, what the reader
// does not know is written back as it was, a copy of the damaged bytes is kept once, and a
// collection only goes when it has nothing at all under its <items>.
TEST_F(CollectionsTest, DamagedManifestsKeepEveryFileAndWhatTheyCouldNotRead) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> usable; // "id:item,item" of what the app shows
        std::vector<std::string> kept;   // what every later manifest still holds
    };
    auto manifestOf = [](const std::string& c1, const std::string& c2) {
        return "<collections>\n" + c1 + "\n" + c2 + "\n</collections>\n";
    };
    const std::string one = R"(<collection id="1"><items><item id="1"/><item id="2"/></items></collection>)";
    const std::string two = R"(<collection id="2"><items><item id="3"/></items></collection>)";
    const std::vector<Case> cases = {
        {"item name flipped",
         manifestOf(R"(<collection id="1"><items><iten id="1"/><item id="2"/></items></collection>)", two),
         {"1:2", "2:3"},
         {R"(<iten id="1"/>)"}},
        {"only item flipped",
         manifestOf(one, R"(<collection id="2"><items><iten id="3"/></items></collection>)"),
         {"1:1,2"},
         {R"(<collection id="2"><items><iten id="3"/></items></collection>)"}},
        {"item case flipped",
         manifestOf(one, R"(<collection id="2"><items><Item id="3"/></items></collection>)"),
         {"1:1,2"},
         {R"(<Item id="3"/>)"}},
        {"items name flipped",
         manifestOf(R"(<collection id="1"><itens><item id="1"/><item id="2"/></itens></collection>)", two),
         {"2:3"},
         {R"(<itens><item id="1"/><item id="2"/></itens>)"}},
        {"collection name flipped",
         manifestOf(R"(<collectiom id="1"><items><item id="1"/><item id="2"/></items></collectiom>)", two),
         {"2:3"},
         {R"(<collectiom id="1"><items><item id="1"/><item id="2"/></items></collectiom>)"}},
        {"unknown element in an item",
         manifestOf(
             R"(<collection id="1"><items><item id="1"><note>dog</note></item><item id="2"/></items></collection>)",
             two),
         {"1:1,2", "2:3"},
         {R"(<item id="1"><note>dog</note></item>)"}},
        {"unknown attributes",
         R"(<collections version="2"><collection id="1" colour="red"><items sort="name"><item id="1" name="Rex"/><item id="2"/></items></collection>)" +
             two + "</collections>",
         {"1:1,2", "2:3"},
         {R"(<collections version="2">)", R"(<collection id="1" colour="red">)", R"(<items sort="name">)",
          R"(<item id="1" name="Rex"/>)"}},
        {"text in odd places",
         "<collections>top<collection id=\"1\">in collection<items>in items<item id=\"1\">one &amp; only</item><item "
         "id=\"2\"/></items></collection>" +
             two + "</collections>",
         {"1:1,2", "2:3"},
         {"in collection", "in items", R"(<item id="1">one &amp; only</item>)", "top"}},
        // The root itself: the whole file is set aside (the copy keeps it) for a fresh one.
        {"root name flipped", "<collectionr>\n" + one + "\n" + two + "\n</collectionr>\n", {}, {}},
        {"emptied by a parent and slipped",
         manifestOf(one, R"(<collection id="2"><items/><junk/></collection>)"),
         {"1:1,2"},
         {R"(<collection id="2"><items/><junk/></collection>)"}},
    };
    const std::vector<std::pair<std::string, std::string>> files = {
        {"1/1.jxr", "photo 1"}, {"1/1_user.ogg", "voice 1"}, {"1/2.jxr", "photo 2"}, {"2/3.jxr", "photo 3"}};
    auto describe = [] {
        std::vector<std::string> out;
        for (const auto& c : CollectionDB::UserCollections) {
            std::string line = c->ID + ":";
            for (const auto& i : c->Items) line += (line.back() == ':' ? "" : ",") + i->ID;
            out.push_back(line);
        }
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir fresh;
        storage.path.swap(fresh.path);
        warnings.clear();
        errors.clear();
        writeManifest(c.text);
        for (const auto& [f, content] : files) {
            fs::create_directories((base() / f).parent_path());
            ASSERT_TRUE(Files::writeText(base() / f, content));
        }
        start();
        EXPECT_EQ(describe(), c.usable);
        EXPECT_EQ(read(base() / "collections.xml.corrupt-1"), c.text);
        EXPECT_TRUE(logged(errors, "Error reading collection manifest " + manifest().string()));
        if (!c.kept.empty()) EXPECT_FALSE(warnings.empty()) << "what is kept is named in the log";
        // A save, a new item and a restart: the files stay and the manifest keeps what it
        // could not read.
        CollectionDB::saveManifest();
        auto made = CollectionDB::makeNewCollection();
        EXPECT_NE(made->ID, "1");
        EXPECT_NE(made->ID, "2");
        ASSERT_TRUE(made->addItem({1, 2, 3}));
        start();
        start();
        for (const auto& [f, content] : files) EXPECT_EQ(read(base() / f), content) << f;
        auto usable = c.usable;
        usable.push_back(made->ID + ":1");
        EXPECT_EQ(describe(), usable);
        std::string now; // the manifest without its indentation
        {
            std::istringstream lines(read(manifest()));
            for (std::string line; std::getline(lines, line);) now += line.substr(line.find_first_not_of(' '));
        }
        for (const auto& k : c.kept) EXPECT_NE(now.find(k), std::string::npos) << k << " not in\n" << now;
        // The damage was copied once, not again at every save.
        EXPECT_FALSE(fs::exists(base() / "collections.xml.corrupt-2"));
        storage.path.swap(fresh.path);
    }
}

// A collection with an element the app does not know, emptied by the parent, keeps its
// folder and that element: it may name files the app cannot see.
TEST_F(CollectionsTest, EmptyingACollectionKeepsWhatTheAppDoesNotUnderstand) {
    writeManifest(
        R"(<collections><collection id="1"><items><item id="1"/><iten id="2"/></items></collection></collections>)");
    fs::create_directories(base() / "1");
    ASSERT_TRUE(Files::writeText(base() / "1" / "2.jxr", "photo 2"));
    start();
    auto c = CollectionDB::getCollection("1");
    ASSERT_TRUE(c);
    c->deleteItem(c->Items.at(0));
    CollectionDB::removeCollection(c);
    EXPECT_FALSE(CollectionDB::getCollection("1"));
    EXPECT_EQ(read(base() / "1" / "2.jxr"), "photo 2");
    EXPECT_NE(read(manifest()).find(R"(<iten id="2"/>)"), std::string::npos) << read(manifest());
    EXPECT_EQ(CollectionDB::makeNewCollection()->ID, "2");
}

namespace {

// A small file system of its own (tmpfs), so that a test can fill it. Mounting needs root:
// without it the test is skipped.
struct SmallDisk {
    TempDir dir;
    bool mounted = false;
    std::string why;
    explicit SmallDisk(const char* size) {
        const std::string options = std::string("size=") + size;
        if (::mount("tmpfs", dir.path.c_str(), "tmpfs", 0, options.c_str()) == 0)
            mounted = true;
        else
            why = std::string("cannot mount a small tmpfs here (") + std::strerror(errno) + ")";
    }
    ~SmallDisk() {
        if (mounted) ::umount2(dir.path.c_str(), MNT_DETACH);
    }
    std::uint64_t free() const {
        struct statvfs st {};
        return ::statvfs(dir.path.c_str(), &st) == 0 ? std::uint64_t(st.f_bavail) * st.f_frsize : 0;
    }
    // Fills the disk so that exactly bytes remain free (a multiple of the page size).
    void leave(std::uint64_t bytes) {
        unfill();
        const auto filler = dir.path / "filler";
        const std::uint64_t size = free() - bytes;
        std::ofstream(filler, std::ios::binary) << std::string(size, 'x');
        ASSERT_EQ(fs::file_size(filler), size);
        ASSERT_EQ(free(), bytes);
    }
    void unfill() { fs::remove(dir.path / "filler"); }
};

} // namespace

// A full disk: a new item whose manifest entry could not be written is undone (not listed,
// its picture removed, its number free again) and the failure says the disk is full; a
// recording that cannot be written says why.
TEST_F(CollectionsTest, FullDiskUndoesTheNewItemAndSaysWhy) {
    SmallDisk disk("256k");
    if (!disk.mounted) GTEST_SKIP() << disk.why;
    storage.path.swap(disk.dir.path);
    start();
    auto mine = CollectionDB::makeNewCollection();
    ASSERT_TRUE(mine->addItem(platform::Bytes(100, 1)));
    const std::string before = read(manifest());
    storage.path.swap(disk.dir.path);

    // Room for the picture (three pages) and nothing more.
    const platform::Bytes picture(3 * 4096, 7);
    disk.leave(picture.size());
    errors.clear();
    auto added = mine->saveNewItem(picture);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.code(), ENOSPC);
    EXPECT_NE(added.error().find(std::strerror(ENOSPC)), std::string::npos) << added.error();
    EXPECT_TRUE(logged(errors, "Error writing collection manifest: ")) << "with its cause";
    EXPECT_EQ(ids(mine->Items), std::vector<std::string>{"1"});
    EXPECT_FALSE(fs::exists(mine->UserDir / "2.jxr")) << "no file nothing reaches";
    EXPECT_EQ(read(disk.dir.path / "collections" / "collections.xml"), before);

    // A recording on the full disk: not written, and the log says why.
    disk.leave(0);
    errors.clear();
    auto item = mine->Items[0];
    auto pcm = tone(20000);
    item->Recording = platform::audio::Sound::fromPcm(pcm.data(), pcm.length());
    item->IsUserRecording = true;
    auto saved = item->saveUserSound();
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.code(), ENOSPC);
    bool told = false;
    for (const auto& e : errors)
        told |= e.rfind("Vorbis could not write " + item->userSoundFile().string() + ": ", 0) == 0 &&
                e.find(std::strerror(ENOSPC)) != std::string::npos;
    EXPECT_TRUE(told) << "the writer's log line names the cause";
    EXPECT_FALSE(fs::exists(item->userSoundFile()));

    // With room again the same picture gets the number the failed one had.
    disk.unfill();
    auto again = mine->saveNewItem(picture);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)->ID, "2");
    storage.path.swap(disk.dir.path);
    start();
    EXPECT_EQ(ids(CollectionDB::getCollection(mine->ID)->Items), (std::vector<std::string>{"1", "2"}));
    storage.path.swap(disk.dir.path);
}
