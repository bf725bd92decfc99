// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and unloading collections, items' pictures and spoken names, and the changes a
// parent makes to items (adding, deleting, recording).
#include <cmath>

#include "CollectionsTestSupport.h"
#include "platform/audio/Sound.h"

using namespace collections_test;
using platform::Files;
using platform::audio::PcmFormat;

namespace {

// Keeps the last report and counts the reports, so a test can tell a load still pending (0) from
// one that reported twice.
struct Loaded {
    int calls = 0;
    bool ok = false;
    std::shared_ptr<Collection> collection;
};

// The callback holds l by reference, so the Loaded must outlive the load. A later report
// overwrites ok and collection while calls goes on counting.
Collection::Done recordInto(Loaded& l) {
    return [&l](const std::shared_ptr<Collection>& c, bool ok) {
        ++l.calls;
        l.ok = ok;
        l.collection = c;
    };
}

} // namespace

class LoadingTest : public CollectionsTest {
protected:
    void SetUp() override {
        CollectionsTest::SetUp();
        // Comes after the base SetUp, which resets the codec. A result of 0 or less fails here,
        // and gtest then skips the test's body.
        ASSERT_GT(zuvo::Vorbis::init(), 0);
    }
};

TEST_F(LoadingTest, LoadingCallsBackWhenEveryPictureHasBound) {
    start(voicedApp({"animals"}));
    // The database holds this same media object, so switching it after start() still affects the
    // load below.
    media->DeferBinds = true;
    // Matched against the name describe() gives, which for a built-in picture is its Name in the
    // table.
    media->FailingBinds = {"lion"};
    auto animals = CollectionDB::getCollection("animals");
    Loaded first;
    animals->load(recordInto(first));
    EXPECT_EQ(first.calls, 0);
    // Ten textures have been asked for while the callback count is still 0: the load requests its
    // pictures together and does not wait for one bind before the next request.
    ASSERT_EQ(media->Made.size(), 10u);
    EXPECT_EQ(media->Made.front(), "alligator");
    // The collection already counts as the loaded one while its binds are pending.
    EXPECT_EQ(Collection::LoadedCollection, animals);
    for (const auto& item : animals->Items) {
        EXPECT_TRUE(item->Image) << item->ID;
        EXPECT_TRUE(item->Recording) << item->ID; // the built-in spoken name, decoded for real
        EXPECT_FALSE(item->IsUserRecording);
    }
    // Runs the ten held binds, nine reporting true and the lion's false. Only then may the
    // collection's single report come.
    media->flushBinds();
    EXPECT_EQ(first.calls, 1);
    EXPECT_TRUE(first.ok); // a picture that failed to bind does not fail the collection
    EXPECT_EQ(first.collection, animals);

    // Already loaded: at once, nothing made again.
    Loaded again;
    animals->load(recordInto(again));
    EXPECT_EQ(again.calls, 1);
    EXPECT_EQ(media->Made.size(), 10u);
    // gtest evaluates the streamed message only when the check fails, so front() is not reached on
    // an empty list.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// Only one collection holds its pictures and sounds at a time. Binds report at once here, so the
// callbacks have run by the time load() returns.
TEST_F(LoadingTest, LoadingAnotherCollectionFreesThePrevious) {
    start();
    auto animals = CollectionDB::getCollection("animals");
    auto fruit = CollectionDB::getCollection("fruit");
    Loaded a, f;
    animals->load(recordInto(a));
    ASSERT_EQ(a.calls, 1);
    fruit->load(recordInto(f));
    ASSERT_EQ(f.calls, 1);
    // The names come in the order of the items, which pins both that ten textures were given back
    // and that none was given back twice.
    EXPECT_EQ(media->Disposed, (std::vector<std::string>{"alligator", "bunny", "chicken", "elephant", "giraffe",
                                                         "horse", "lion", "penguin", "pig", "sheep"}));
    for (const auto& item : animals->Items) {
        EXPECT_FALSE(item->Image);
        EXPECT_FALSE(item->Recording);
    }
    EXPECT_EQ(FakeMedia::sourceOf(fruit->Items[2]->Image), "cherry");
    EXPECT_EQ(Collection::LoadedCollection, fruit);

    Collection::unloadCurrent();
    EXPECT_FALSE(Collection::LoadedCollection);
    // Ten from the animals and ten from the fruit.
    EXPECT_EQ(media->Disposed.size(), 20u);
    Loaded f2;
    fruit->load(recordInto(f2)); // loads again after unloadCurrent
    EXPECT_EQ(f2.calls, 1);
    // Ten animals, ten fruit and the fruit's ten made again: unloading keeps no texture for a
    // later load.
    EXPECT_EQ(media->Made.size(), 30u);
}

TEST_F(LoadingTest, EmptyCollectionAndMissingPictures) {
    // The manifest names two items but only "2" gets a picture file below, so the two cases stand
    // side by side in one collection.
    writeManifest("<collections><collection id=\"1\"><items><item id=\"1\"/><item id=\"2\"/></items>"
                  "</collection></collections>");
    fs::create_directories(base() / "1");
    ASSERT_TRUE(Files::writeText(base() / "1" / "2.jxr", "jxr bytes"));
    start();
    auto empty = CollectionDB::makeNewCollection();
    Loaded e;
    empty->load(recordInto(e));
    EXPECT_EQ(e.calls, 1);
    // Without items there is nothing to wait for: the report comes, but the collection does not
    // take the place of the loaded one.
    EXPECT_NE(Collection::LoadedCollection, empty);

    auto mine = CollectionDB::getCollection("1");
    std::vector<std::pair<std::string, bool>> itemsDone;
    mine->Items[0]->load([&](const std::shared_ptr<GameItem>& i, bool ok) { itemsDone.emplace_back(i->ID, ok); });
    // With such an early bind the item has no texture yet when the bind reports. The item must
    // hold its Image before passing the report on, or the callback would see none.
    bool imageWhenDone = false; // the fake media binds at once, inside the call that makes the texture
    mine->Items[1]->load([&](const std::shared_ptr<GameItem>& i, bool ok) {
        itemsDone.emplace_back(i->ID, ok);
        imageWhenDone = bool(i->Image);
    });
    EXPECT_TRUE(imageWhenDone);
    // A missing photo still reports true, so one lost file does not hold up or fail the rest.
    EXPECT_EQ(itemsDone, (std::vector<std::pair<std::string, bool>>{{"1", true}, {"2", true}}));
    EXPECT_FALSE(mine->Items[0]->Image); // its photo is missing
    EXPECT_EQ(FakeMedia::sourceOf(mine->Items[1]->Image), "2.jxr");
    EXPECT_FALSE(mine->Items[0]->Recording);

    // Without a photo the callback still runs, once and with null, and the media is not asked to
    // decode anything.
    int pictures = 0;
    mine->Items[0]->getDisplayObject([&](auto picture) {
        ++pictures;
        EXPECT_FALSE(picture);
    });
    EXPECT_EQ(pictures, 1);
    EXPECT_TRUE(media->Decoded.empty());
    mine->Items[1]->getDisplayObject([&](auto) { ++pictures; });
    EXPECT_EQ(media->Decoded, std::vector<std::string>{"2.jxr"});
    // The fake decoder answers null too, so the count shows that the item hands a null result on
    // instead of dropping the call.
    EXPECT_EQ(pictures, 2);
}

TEST_F(LoadingTest, ParentsRecordingReplacesTheBuiltinName) {
    start(voicedApp({"animals"}));
    auto lion = CollectionDB::getCollection("animals")->Items[6];
    ASSERT_EQ(lion->ID, "lion");
    lion->loadSound();
    ASSERT_TRUE(lion->Recording);
    EXPECT_FALSE(lion->IsUserRecording);
    const auto builtinFrames = lion->Recording->frames();
    // The lion is item 6 of its collection, so voicedApp() gave it 1000 + 100 * 6 = 1600 frames.
    EXPECT_EQ(builtinFrames, 1600u);
    lion->unload();

    // The length differs from the built-in 1600 frames, so the frame count alone tells which file
    // was chosen.
    ASSERT_GT(zuvo::Vorbis::encodePCMToFile(tone(3000), lion->userSoundFile().string()), 0);
    lion->loadSound();
    ASSERT_TRUE(lion->Recording);
    EXPECT_TRUE(lion->IsUserRecording);
    EXPECT_EQ(lion->Recording->frames(), 3000u);
    EXPECT_EQ(lion->Recording->label(), "lion");

    // Deletes the file and loads the built-in name again in the same call; no loadSound() is
    // needed in between.
    lion->clearUserSound();
    EXPECT_FALSE(fs::exists(lion->userSoundFile()));
    ASSERT_TRUE(lion->Recording);
    EXPECT_FALSE(lion->IsUserRecording);
    EXPECT_EQ(lion->Recording->frames(), builtinFrames);
    lion->clearUserSound(); // not a parent's recording: nothing happens
    EXPECT_TRUE(lion->Recording);
}

TEST_F(LoadingTest, SavingARecordingWritesTheFile) {
    start();
    auto bus = CollectionDB::getCollection("vehicles")->Items[3];
    ASSERT_EQ(bus->ID, "bus");
    auto pcm = tone(5000);
    bus->Recording = platform::audio::Sound::fromPcm(pcm.data(), pcm.length());
    bus->saveUserSound(); // not marked as a parent's: nothing written
    EXPECT_FALSE(fs::exists(bus->userSoundFile()));
    // The flag, not the presence of a sound, decides whether saving writes a file.
    bus->IsUserRecording = true;
    bus->saveUserSound();
    auto back = zuvo::Vorbis::decodeFileToPCM(bus->userSoundFile().string());
    ASSERT_TRUE(back);
    // Vorbis is lossy, so the samples would not compare equal. The number of frames survives, here
    // 5000 frames or 40000 bytes.
    EXPECT_EQ(back->length(), pcm.length());

    // The flag is still set, so saving now means that the parent's recording is gone, and the file
    // has to go as well.
    bus->Recording = nullptr;
    bus->saveUserSound();
    EXPECT_FALSE(fs::exists(bus->userSoundFile()));
}

TEST_F(LoadingTest, DamagedRecordingIsSetAsideOnlyWhenTheCodecWorks) {
    start(voicedApp({"animals"}));
    auto pig = CollectionDB::getCollection("animals")->Items[8];
    ASSERT_EQ(pig->ID, "pig");
    // Thirty bytes of a real recording end inside the first Ogg page, so the file begins correctly
    // but cannot be decoded.
    const std::string truncated = Files::readText(app.path / "assets/collections/animals/pig.ogg")->substr(0, 30);

    // Without the codec nothing can be judged: the parent's file stays.
    native::ExtensionRegistry::setAvailable(zuvo::Vorbis::EXTENSION_ID, false);
    // SetUp had already started the codec. The reset drops that state so that the changed
    // availability takes effect.
    zuvo::Vorbis::reset();
    ASSERT_TRUE(Files::writeText(pig->userSoundFile(), truncated));
    pig->loadSound();
    EXPECT_FALSE(pig->Recording);
    EXPECT_TRUE(fs::exists(pig->userSoundFile()));

    native::ExtensionRegistry::setAvailable(zuvo::Vorbis::EXTENSION_ID, true);
    zuvo::Vorbis::reset();
    ASSERT_GT(zuvo::Vorbis::init(), 0);
    // Emptied so that the message found below can only come from the decoding that follows.
    errors.clear();
    pig->loadSound();
    // The load that finds the damage leaves the item silent; it does not fall back to the built-in
    // name in the same call.
    EXPECT_FALSE(pig->Recording);
    EXPECT_FALSE(fs::exists(pig->userSoundFile()));
    EXPECT_TRUE(logged(errors, "Error decoding file " + pig->userSoundFile().string()));
    // Moved aside, byte for byte: a recording cut short may still be rescued.
    auto aside = [&](int n) { return read(pig->userSoundFile().string() + ".corrupt-" + std::to_string(n)); };
    EXPECT_EQ(aside(1), truncated);
    pig->loadSound(); // loaded again: the built-in name
    ASSERT_TRUE(pig->Recording);
    EXPECT_FALSE(pig->IsUserRecording);
    // A second damaged recording takes the next name.
    pig->Recording = nullptr;
    // One byte, different from the first damaged file, so the two files set aside can be told
    // apart.
    ASSERT_TRUE(Files::writeText(pig->userSoundFile(), "x"));
    pig->loadSound();
    EXPECT_EQ(aside(1), truncated);
    // The number 1 is taken, so this one gets 2 and the earlier file is not overwritten.
    EXPECT_EQ(aside(2), "x");

    // A damaged built-in file is only logged.
    ASSERT_TRUE(Files::writeText(app.path / "assets/collections/animals/pig.ogg", truncated));
    // Starts on the folder as it stands. Calling voicedApp() again would encode a whole pig.ogg
    // over the damaged one.
    start(app.path);
    auto damaged = CollectionDB::getCollection("animals")->Items[8];
    errors.clear();
    damaged->loadSound();
    EXPECT_FALSE(damaged->Recording);
    EXPECT_TRUE(logged(errors, "Error decoding file "));
    EXPECT_TRUE(fs::exists(app.path / "assets/collections/animals/pig.ogg"));
}

TEST_F(LoadingTest, RandomSelection) {
    writeManifest("<collections><collection id=\"1\"><items><item id=\"1\"/><item id=\"2\"/><item id=\"3\"/>"
                  "<item id=\"4\"/></items></collection><collection id=\"2\"><items>"
                  "<item id=\"1\"/><item id=\"2\"/><item id=\"3\"/><item id=\"4\"/><item id=\"5\"/><item id=\"6\"/>"
                  "<item id=\"7\"/><item id=\"8\"/><item id=\"9\"/><item id=\"10\"/><item id=\"11\"/>"
                  "<item id=\"12\"/></items></collection></collections>");
    start();
    auto four = CollectionDB::getCollection("1");
    const auto before = four->Items;
    // Asking for more than there is gives the whole collection, here 4 for a request of 10.
    auto all = four->getRandomSelection(10);
    EXPECT_EQ(all.size(), 4u);
    EXPECT_NE(all, before); // the list shuffle moves every element
    std::set<std::shared_ptr<GameItem>> distinct(all.begin(), all.end());
    // Equal sets with a size of 4 mean that each item came exactly once.
    EXPECT_EQ(distinct, std::set<std::shared_ptr<GameItem>>(before.begin(), before.end()));
    // The shuffle works on a copy; the order shown elsewhere stays.
    EXPECT_EQ(four->Items, before);

    auto twelve = CollectionDB::getCollection("2");
    auto ten = twelve->getRandomSelection(10);
    EXPECT_EQ(ten.size(), 10u);
    // A set drops duplicates, so a size of 10 shows that no item was drawn twice from the twelve.
    EXPECT_EQ(std::set<std::shared_ptr<GameItem>>(ten.begin(), ten.end()).size(), 10u);
    EXPECT_TRUE(four->getRandomSelection(0).empty());
}

TEST_F(LoadingTest, BuiltinCollectionsCannotBeChanged) {
    start();
    auto food = CollectionDB::getCollection("food");
    const auto items = food->Items;
    // The refusal is a null item, not an exception, and deleteItem() below simply returns without
    // a change.
    EXPECT_FALSE(food->addItem({1, 2, 3}));
    food->deleteItem(items[0]);
    EXPECT_EQ(food->Items, items);
    // is_empty() throws on a missing path, so this also checks that the collection's folder
    // exists.
    EXPECT_TRUE(fs::is_empty(food->UserDir));
    EXPECT_EQ(read(manifest()), "<collections/>\n");
}

TEST_F(LoadingTest, AddedItemsFollowTheHighestItemID) {
    writeManifest("<collections><collection id=\"1\"><items><item id=\"2\"/><item id=\"7\"/></items>"
                  "</collection></collections>");
    start();
    auto mine = CollectionDB::getCollection("1");
    const platform::Bytes photo = {0x49, 0x49, 0xBC, 0x01, 0x00, 0xFF};
    auto eight = mine->addItem(photo);
    auto nine = mine->addItem({7});
    ASSERT_TRUE(eight && nine);
    // The next ID is the highest number plus one: 7 gives 8, then 9. The free numbers between 2
    // and 7 are not filled.
    EXPECT_EQ(ids(mine->Items), (std::vector<std::string>{"2", "7", "8", "9"}));
    // The picture is stored byte for byte, including the zero byte; adding does not decode it.
    EXPECT_EQ(*Files::readBytes(base() / "1" / "8.jxr"), photo);
    EXPECT_TRUE(eight->isUserAdded());
    EXPECT_TRUE(eight->hasUserImage());
    EXPECT_FALSE(eight->Image); // not loaded by adding
    EXPECT_NE(read(manifest()).find("<item id=\"9\"/>"), std::string::npos);

    // Deleting takes the picture and the recording; the ID is not handed out again this run.
    ASSERT_TRUE(Files::writeText(nine->userSoundFile(), "voice"));
    mine->deleteItem(nine);
    EXPECT_FALSE(fs::exists(base() / "1" / "9.jxr"));
    EXPECT_FALSE(fs::exists(base() / "1" / "9_user.ogg"));
    EXPECT_EQ(read(manifest()).find("<item id=\"9\"/>"), std::string::npos);
    EXPECT_EQ(mine->addItem({1})->ID, "10");

    // After a restart the next one follows the highest left.
    mine->deleteItem(mine->Items.back());
    start();
    mine = CollectionDB::getCollection("1");
    auto next = mine->addItem({1});
    EXPECT_EQ(next->ID, "9");
    next->loadSound();
    EXPECT_FALSE(next->Recording); // nothing inherited from the deleted "9"
}

TEST_F(LoadingTest, PictureThatCannotBeWrittenAddsNothing) {
    writeManifest("<collections><collection id=\"1\"><items><item id=\"1\"/></items></collection></collections>");
    start();
    auto mine = CollectionDB::getCollection("1");
    // A plain file under the folder's name makes it impossible to create the picture inside it.
    fs::remove_all(mine->UserDir);
    ASSERT_TRUE(Files::writeText(mine->UserDir, "a file in the way"));
    EXPECT_FALSE(mine->addItem({1, 2}));
    // The picture is written before the item joins the list, so a failed write leaves no entry
    // without a picture.
    EXPECT_EQ(ids(mine->Items), std::vector<std::string>{"1"});
    EXPECT_TRUE(logged(errors, "Error writing item picture: "));
}
