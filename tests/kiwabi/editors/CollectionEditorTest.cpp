// SPDX-License-Identifier: GPL-3.0-or-later
// The collection editor on a real stage, with the stand-in microphone hearing a tone: the
// rows and what they show, recording a name after the beep (stopped by time or by the
// parent), saving it, clearing it, one recording at a time, the add row's limit, deleting
// through the confirmation dialog and leaving.
#include <gtest/gtest.h>

#include <cmath>

#include "FrameFixture.h"
#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTouchScroller.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/editors/CollectionEditor.h"
#include "kiwabi/editors/ImageOutliner.h"
#include "kiwabi/editors/ItemEditor.h"
#include "kiwabi/editors/SettingsEditor.h"
#include "kiwabi/game/Game.h"
#include "kiwabi/ui/ConfirmDialog.h"
#include "kiwabi/ui/RatePrompt.h"
#include "kiwabi/ui/WaitSpinner.h"
#include "platform/audio/Microphone.h"
#include "platform/audio/SoundOutput.h"
#include "zuvo/ext/Vorbis.h"
#include "zuvo/strings/Localize.h"
#include "zuvo/sound/DynamicSound.h"
#include "zuvo/sound/MicCapture.h"

using kiwabi::CollectionDB;
using kiwabi::CollectionEditor;
using kiwabi::ItemEditor;
using platform::audio::Microphone;
using platform::audio::SoundOutput;

namespace {

namespace fs = std::filesystem;
using CollectionPtr = std::shared_ptr<kiwabi::Collection>;
using RowPtr = std::shared_ptr<ItemEditor>;

// Runs the editor frame by frame on a stage, with silent output that notes what was played and a
// microphone fed from memory. The editor's notices go to app, where two listeners count them.
class CollectionEditorTest : public kiwabitest::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // A failed ASSERT in the base SetUp ends only that function, so it has to be checked here
        // before going on.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(SoundOutput::open(SoundOutput::Kind::Null, loop));
        zuvo::Vorbis::init();
        kiwabi::Sounds::init();
        // One second at 44100 samples holds 440 whole waves, so its end joins its beginning
        // without a jump.
        std::vector<float> tone(44100);
        for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * float(std::sin(i * 2 * M_PI * 440 / 44100));
        Microphone::useStandIn(tone);
        // A plain pointer to a member of this fixture; TearDown sets it back to null before the
        // member goes.
        CollectionEditor::Notices = &app;
        app.addEventListener(CollectionEditor::COLLECTION_EDITOR_READY, readyFn);
        app.addEventListener(CollectionEditor::RECORDING_DONE, doneFn);
    }
    void TearDown() override {
        // The editor goes first, while the stage, the microphone and the sound output it uses are
        // still there.
        if (auto e = CollectionEditor::Singleton) e->close();
        if (auto s = kiwabi::SettingsEditor::Singleton) s->removeFromParent();
        kiwabi::SettingsEditor::Singleton.reset();
        kiwabi::WaitSpinner::clear();
        CollectionEditor::Notices = nullptr;
        zuvo::MicCapture::cleanup();
        Microphone::useDevice();
        // CollectionEditor::install() sets these static hooks in one of the tests; left in place
        // they would reach into the next.
        kiwabi::SettingsEditor::OpenCollectionEditor = nullptr;
        kiwabi::ImageOutliner::OpenCollectionEditor = nullptr;
        FrameFixture::TearDown();
        SoundOutput::close();
    }

    // A new parent's collection with n items (their pictures are a few bytes).
    static CollectionPtr userCollection(std::size_t n) {
        // A new collection starts without items, so the IDs run from "1" to n. With n = 0 it stays
        // empty.
        auto c = CollectionDB::makeNewCollection();
        for (std::size_t i = 0; i < n; ++i) c->addItem(platform::Bytes{1, 2, 3});
        return c;
    }
    std::shared_ptr<CollectionEditor> openReady(const CollectionPtr& c) {
        auto editor = CollectionEditor::open(c);
        // Waits at most 60 frames, one second. The check after it is an EXPECT because gtest's
        // ASSERT cannot be used in a function that returns a value.
        for (int i = 0; i < 60 && !editor->Ready; ++i) frames(1);
        EXPECT_TRUE(editor->Ready);
        return editor;
    }
    static RowPtr row(const std::string& id) {
        // Needs an open editor. The add row has no item and is passed over; an unknown ID gives
        // null.
        for (auto& r : CollectionEditor::Singleton->ItemEditors)
            if (r->Item && r->Item->ID == id) return r;
        return nullptr;
    }
    void tapObject(const std::shared_ptr<glim::GlimObject>& o) {
        auto [x, y] = centre(o);
        tap(x, y);
    }
    // Which of play, record, clear, delete and stop show: "PRC-S" style.
    static std::string shows(const RowPtr& r) {
        // Each button has a fixed place: "PR---" is play and record, "----S" the stop button
        // alone.
        std::string s;
        s += r->PlayButton->visible ? 'P' : '-';
        s += r->RecordButton->visible ? 'R' : '-';
        s += r->ClearButton->visible ? 'C' : '-';
        s += r->DeleteButton->visible ? 'D' : '-';
        s += r->Stop->visible ? 'S' : '-';
        return s;
    }
    static std::vector<std::string> played() {
        std::vector<std::string> names;
        // Taking the list also empties it, so a call gives the sounds since the last one. Tests
        // call played() without using the result just to start from nothing.
        for (auto& p : SoundOutput::takePlayed()) names.push_back(p.label);
        return names;
    }
    // Frames until the beep has ended and the stop button shows.
    void untilStopShows(const RowPtr& r) {
        // Gives up after 120 frames, two seconds, so a beep that does not end fails the test and
        // does not hang it.
        for (int i = 0; i < 120 && !r->Stop->visible; ++i) frames(1);
        ASSERT_TRUE(r->Stop->visible);
    }

    platform::EventDispatcher app;
    int readyCount = 0, doneCount = 0;
    platform::Listener readyFn{[this](platform::Event&) { ++readyCount; }};
    platform::Listener doneFn{[this](platform::Event&) { ++doneCount; }};
};

TEST_F(CollectionEditorTest, RowStateFollowsTheItemsRecordings) {
    auto parents = userCollection(1);
    auto recording = platform::audio::Sound::fromSamples(std::vector<float>(4096, 0.1f));
    // Play follows whether there is a sound, clear whether it is the parent's, delete whether the
    // item is. Record shows in all five cases.
    struct Case {
        const char* what;
        CollectionPtr collection;
        bool hasRecording, isUser;
        const char* shows;
    } cases[] = {
        {"built-in item, parent's recording", builtin("animals"), true, true, "PRC--"},
        {"built-in item, built-in name only", builtin("animals"), true, false, "PR---"},
        {"built-in item, no name", builtin("animals"), false, false, "-R---"},
        {"parent's item, parent's recording", parents, true, true, "PRCD-"},
        {"parent's item, no name", parents, false, false, "-R-D-"},
    };
    for (const auto& c : cases) {
        auto item = c.collection->Items.front();
        item->Recording = c.hasRecording ? recording : nullptr;
        item->IsUserRecording = c.isUser;
        // The row is created after the two fields are set, since its buttons are checked straight
        // away with no frame in between.
        auto r = ItemEditor::create(item, {});
        EXPECT_EQ(shows(r), c.shows) << c.what;
        EXPECT_FALSE(r->AddButton->visible) << c.what;
        EXPECT_EQ(r->RecordButton->ID, "RecordButton");
        // The built-in cases share one item and so do the parent's, so the fields are put back
        // before the next case.
        item->Recording = nullptr;
        item->IsUserRecording = false;
    }
    // A row without an item is the add row: its five other buttons are hidden.
    auto add = ItemEditor::create(nullptr, {});
    EXPECT_EQ(shows(add), "-----");
    EXPECT_TRUE(add->AddButton->visible);
    EXPECT_EQ(add->AddButton->ID, "AddNewItemButton");
}

TEST_F(CollectionEditorTest, ABuiltInItemsRecordingAndItsClear) {
    auto animals = builtin("animals");
    auto editor = openReady(animals);
    EXPECT_EQ(readyCount, 1);
    EXPECT_FALSE(kiwabi::WaitSpinner::isShown());
    ASSERT_EQ(editor->ItemEditors.size(), 10u) << "no add row for a built-in collection";
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(editor->ItemEditors[i]->y(), 80 + 300.0 * double(i)) << "clear of the back button";
        EXPECT_EQ(shows(editor->ItemEditors[i]), "PR---") << "no delete for a built-in item";
    }
    // The first row starts at 80 and ten rows of 300 follow: 80 + 3000.
    EXPECT_EQ(editor->Scroller->ContentHeight, 3080);
    // The variable called lion holds the alligator's row, the first one on the screen; the names
    // checked below are the alligator's.
    auto lion = row("alligator"), bunny = row("bunny");
    ASSERT_TRUE(lion && bunny);
    // Kept to recognise the built-in name by its length once the parent's recording has been
    // cleared.
    const auto builtinName = lion->Item->Recording;
    // Throws away what was played while the editor opened, so that the beep is the only sound in
    // the next check.
    played();

    tapObject(lion->RecordButton);
    EXPECT_EQ(ItemEditor::CurrRecording, lion);
    EXPECT_EQ(shows(lion), "-----") << "the beep first";
    EXPECT_EQ(played(), std::vector<std::string>{"beep"});
    untilStopShows(lion);
    EXPECT_EQ(shows(lion), "----S");

    // Meanwhile play, record and clear do nothing on any row.
    tapObject(bunny->PlayButton);
    tapObject(bunny->RecordButton);
    EXPECT_EQ(ItemEditor::CurrRecording, lion);
    EXPECT_TRUE(played().empty());

    // The stop comes by itself 2 seconds after the beep ended (four frames went on taps).
    frames(int(2 * 60) - 4 - 2);
    EXPECT_EQ(ItemEditor::CurrRecording, lion);
    frames(3);
    EXPECT_FALSE(ItemEditor::CurrRecording);
    EXPECT_FALSE(lion->Stop->visible);
    // A recording made here is a DynamicSound and a built-in name is not, so the cast tells them
    // apart.
    auto sound = std::dynamic_pointer_cast<zuvo::DynamicSound>(lion->Item->Recording);
    ASSERT_TRUE(sound);
    EXPECT_TRUE(lion->Item->IsUserRecording);
    // 1.7 s of sound, give or take the frame the stop fell in.
    EXPECT_NEAR(double(sound->getData()->length()) / 8, 1.7 * 44100, 800);
    frames(1); // saved on the next frame
    const auto file = lion->Item->userSoundFile();
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(doneCount, 1);
    EXPECT_EQ(shows(lion), "PRC--");
    auto bytes = platform::Files::readBytes(file);
    ASSERT_TRUE(bytes);
    auto decoded = zuvo::Vorbis::decodeBytesToPCM(*bytes);
    ASSERT_TRUE(decoded);
    // Read back from the file, to show that the saved recording has the length of the one in
    // memory.
    EXPECT_NEAR(double(decoded->length()) / 8, 1.7 * 44100, 2000);

    tapObject(lion->PlayButton);
    EXPECT_EQ(played(), std::vector<std::string>{"alligator"});

    // While another row records, the lion's clear does nothing.
    tapObject(bunny->RecordButton);
    untilStopShows(bunny);
    tapObject(lion->ClearButton);
    EXPECT_TRUE(fs::is_regular_file(file));
    // The very same object, so the sound was neither removed nor loaded again.
    EXPECT_EQ(lion->Item->Recording, sound);
    tapObject(bunny->Stop);
    // Time for the save, which waits for a frame after the stop.
    frames(2);
    EXPECT_EQ(doneCount, 2);

    // Clear brings the built-in name back.
    tapObject(lion->ClearButton);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(lion->Item->IsUserRecording);
    ASSERT_TRUE(lion->Item->Recording);
    EXPECT_FALSE(std::dynamic_pointer_cast<zuvo::DynamicSound>(lion->Item->Recording));
    // The name was loaded anew and is another object, so the lengths are compared and not the
    // pointers.
    EXPECT_EQ(lion->Item->Recording->frames(), builtinName->frames());
    EXPECT_EQ(shows(lion), "PR---");
}

TEST_F(CollectionEditorTest, AnEarlyStopEndsAtOnceAndOneInsideTheLeadInKeepsTheEarlierName) {
    auto editor = openReady(builtin("animals"));
    auto lion = row("alligator");
    tapObject(lion->RecordButton);
    untilStopShows(lion);
    frames(30); // half a second: 0.2 s after the lead-in
    tapObject(lion->Stop);
    EXPECT_FALSE(ItemEditor::CurrRecording) << "at once, with the touch";
    auto sound = std::dynamic_pointer_cast<zuvo::DynamicSound>(lion->Item->Recording);
    ASSERT_TRUE(sound);
    // 30 frames are 0.5 s; without the 0.3 s lead-in 0.2 s remain, 8820 frames.
    EXPECT_NEAR(double(sound->getData()->length()) / 8, 0.2 * 44100, 800);
    // The stop takes effect with the touch, the file only with the next frame.
    frames(1);
    const auto file = lion->Item->userSoundFile();
    ASSERT_TRUE(fs::is_regular_file(file));
    // Remembered to show that the empty second attempt does not write over this file.
    const auto size = fs::file_size(file);
    EXPECT_EQ(doneCount, 1);

    tapObject(lion->RecordButton);
    untilStopShows(lion);
    tapObject(lion->Stop); // within the lead-in: nothing to keep
    EXPECT_FALSE(ItemEditor::CurrRecording);
    // The earlier recording is replaced only when there is something new to put in its place.
    EXPECT_EQ(lion->Item->Recording, sound);
    EXPECT_TRUE(lion->Item->IsUserRecording);
    frames(2);
    EXPECT_EQ(fs::file_size(file), size);
    // The notice marks the end of a recording, whether or not anything was kept. A listener cannot
    // take it as a sign of a new file.
    EXPECT_EQ(doneCount, 2);
    EXPECT_EQ(shows(lion), "PRC--");
}

// A disk that takes no recordings.
class NoRecordingsMedia : public kiwabitest::StageMedia {
public:
    using StageMedia::StageMedia;
    // Writes nothing and reports the error number for a full disk; the editor's message about
    // missing space depends on it.
    platform::Status encodeSound(const zuvo::ByteArray&, const std::filesystem::path& file) override {
        return platform::Status::failure("Couldn't write " + file.string() + ": No space left on device", ENOSPC);
    }
};

TEST_F(CollectionEditorTest, ARecordingThatCannotBeWrittenLeavesTheItemAsItsFilesSay) {
    // Sets up the database again with the failing media. This has to come before the editor and
    // its items are fetched.
    appsupport::openCollections(storage, std::make_shared<NoRecordingsMedia>(*stage));
    auto editor = openReady(builtin("animals"));
    auto alligator = row("alligator");
    const auto builtinName = alligator->Item->Recording;
    tapObject(alligator->RecordButton);
    untilStopShows(alligator);
    // 40 frames are about 0.67 s, well past the lead-in, so there is a sound to save and the save
    // is really tried.
    frames(40);
    tapObject(alligator->Stop);
    EXPECT_EQ(doneCount, 1);
    EXPECT_FALSE(fs::exists(alligator->Item->userSoundFile()));
    // The failed save takes the mark and the sound back, so the row does not offer to clear a file
    // that was not written.
    EXPECT_FALSE(alligator->Item->IsUserRecording);
    ASSERT_TRUE(alligator->Item->Recording);
    EXPECT_FALSE(std::dynamic_pointer_cast<zuvo::DynamicSound>(alligator->Item->Recording));
    EXPECT_EQ(alligator->Item->Recording->frames(), builtinName->frames());
    EXPECT_EQ(shows(alligator), "PR---") << "no clear for a recording that is not there";
    // The parent is told, in the table's words, and the message goes with its button.
    auto message =
        std::dynamic_pointer_cast<kiwabi::ConfirmDialog>(kiwabi::Kiwabi::GameStage->findChild("ConfirmDialog"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->Message, zuvo::L["NoSpaceForRecording"]);
    EXPECT_NE(message->Message, "NoSpaceForRecording") << "the strings table has the text";
    tapObject(message->ConfirmButton);
    EXPECT_FALSE(kiwabi::Kiwabi::GameStage->findChild("ConfirmDialog"));
    EXPECT_EQ(shows(alligator), "PR---");
}

TEST_F(CollectionEditorTest, TheAddRowAndTheMicrophoneFollowTheNumberOfItems) {
    struct Case {
        std::size_t items;
        bool addRow;
    } cases[] = {{0, true}, {20, true}, {21, false}};
    // Up to 20 items the add row follows them; with 21 it is gone. 20 items plus the add row and
    // 21 items alone both make 21 rows.
    for (const auto& c : cases) {
        auto collection = userCollection(c.items);
        auto editor = openReady(collection);
        // With no items there is nothing to record, so the microphone is not opened.
        EXPECT_EQ(bool(zuvo::MicCapture::Mic), c.items > 0) << c.items << " items";
        ASSERT_EQ(editor->ItemEditors.size(), c.items + (c.addRow ? 1 : 0)) << c.items << " items";
        auto last = editor->ItemEditors.back();
        EXPECT_EQ(last->Item == nullptr, c.addRow) << c.items << " items";
        // The add row counts like the others: 380 with no items, and 80 + 300 * 21 = 6380 in both
        // other cases.
        EXPECT_EQ(editor->Scroller->ContentHeight, int(80 + 300 * editor->ItemEditors.size()));
        if (c.addRow) EXPECT_EQ(last->findChild("AddNewItemButton"), last->AddButton);
        editor->backToMain();
        // Leaving decides the fate of the collection: with an item it stays in the database,
        // without one it is dropped.
        EXPECT_EQ(bool(CollectionDB::getCollection(collection->ID)), c.items > 0)
            << "an empty collection left is deleted";
        EXPECT_FALSE(zuvo::MicCapture::Mic) << "released on leaving";
    }
}

// A deletion whose manifest cannot be written changes nothing: the item, its files and its
// row stay, and the parent is told.
TEST_F(CollectionEditorTest, ADeletionThatCannotBeSavedKeepsTheItemAndSaysSo) {
    auto collection = userCollection(2);
    auto editor = openReady(collection);
    auto first = row("1");
    ASSERT_TRUE(first);
    const fs::path manifestFile = CollectionDB::manifestFile();
    // Kept so that the manifest can be put back for the second half of the test.
    const std::string before = *platform::Files::readText(manifestFile);
    fs::remove(manifestFile);
    // A folder with something in it now stands under the manifest's name, so the file can be
    // neither opened for writing nor moved over it.
    fs::create_directories(manifestFile / "in the way");
    tapObject(first->DeleteButton);
    std::shared_ptr<kiwabi::ConfirmDialog> dialog;
    // Goes from the last child down, so it finds the topmost dialog.
    for (int i = stage->numChildren() - 1; i >= 0 && !dialog; --i)
        dialog = std::dynamic_pointer_cast<kiwabi::ConfirmDialog>(stage->getChildAt(i));
    ASSERT_TRUE(dialog);
    tapObject(dialog->ConfirmButton);
    EXPECT_EQ(collection->Items.size(), 2u);
    EXPECT_EQ(collection->Items[0], first->Item);
    EXPECT_TRUE(fs::exists(collection->UserDir / "1.jxr"));
    // The two items' rows and the add row.
    EXPECT_EQ(editor->ItemEditors.size(), 3u);
    EXPECT_TRUE(first->parent());
    auto message = std::dynamic_pointer_cast<kiwabi::ConfirmDialog>(stage->findChild("ConfirmDialog"));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->Message, zuvo::L["ItemNotDeleted"]);
    // The message has to go first; the next tap is meant for the row behind it.
    tapObject(message->ConfirmButton);
    // With the manifest back, the same row deletes.
    fs::remove_all(manifestFile);
    ASSERT_TRUE(platform::Files::writeText(manifestFile, before));
    tapObject(first->DeleteButton);
    // The loop below stops as soon as dialog is set, so the old one has to be let go or the search
    // would not start.
    dialog = nullptr;
    for (int i = stage->numChildren() - 1; i >= 0 && !dialog; --i)
        dialog = std::dynamic_pointer_cast<kiwabi::ConfirmDialog>(stage->getChildAt(i));
    ASSERT_TRUE(dialog);
    tapObject(dialog->ConfirmButton);
    EXPECT_EQ(collection->Items.size(), 1u);
    EXPECT_FALSE(fs::exists(collection->UserDir / "1.jxr"));
    EXPECT_FALSE(first->parent());
}

TEST_F(CollectionEditorTest, DeletingAsksFirstAndTakesTheFilesAndTheRow) {
    auto collection = userCollection(2);
    auto editor = openReady(collection);
    auto first = row("1");
    ASSERT_TRUE(first);
    // Searches the stage from the top down and gives null when no dialog is open, so it also
    // serves to check that one has gone.
    auto findDialog = [&]() -> std::shared_ptr<kiwabi::ConfirmDialog> {
        for (int i = stage->numChildren() - 1; i >= 0; --i)
            if (auto d = std::dynamic_pointer_cast<kiwabi::ConfirmDialog>(stage->getChildAt(i))) return d;
        return nullptr;
    };
    tapObject(first->DeleteButton);
    auto dialog = findDialog();
    ASSERT_TRUE(dialog);
    tapObject(dialog->CancelButton);
    // Cancelling leaves the item and its row, and the same button can ask again.
    EXPECT_EQ(collection->Items.size(), 2u);
    EXPECT_EQ(editor->ItemEditors.size(), 3u);

    tapObject(first->DeleteButton);
    dialog = findDialog();
    ASSERT_TRUE(dialog);
    tapObject(dialog->ConfirmButton);
    ASSERT_EQ(collection->Items.size(), 1u);
    EXPECT_EQ(collection->Items[0]->ID, "2");
    EXPECT_FALSE(fs::exists(collection->UserDir / "1.jxr"));
    EXPECT_TRUE(fs::exists(collection->UserDir / "2.jxr"));
    std::string manifest = *platform::Files::readText(CollectionDB::manifestFile());
    EXPECT_EQ(manifest.find("<item id=\"1\"/>"), std::string::npos);
    EXPECT_NE(manifest.find("<item id=\"2\"/>"), std::string::npos);
    ASSERT_EQ(editor->ItemEditors.size(), 2u);
    // The rows close up after the deletion: "2" moves from 380 to 80 and the add row from 680 to
    // 380.
    EXPECT_EQ(editor->ItemEditors[0], row("2"));
    EXPECT_EQ(editor->ItemEditors[0]->y(), 80);
    EXPECT_EQ(editor->ItemEditors[1]->y(), 380);
    EXPECT_FALSE(first->parent());

    // A dialog still open when the editor goes is taken away with it, unanswered.
    tapObject(row("2")->DeleteButton);
    ASSERT_TRUE(findDialog());
    ASSERT_TRUE(kiwabi::Kiwabi::BackButtonHandler);
    // Leaves the editor in the way the back button does, with the question still on the stage.
    kiwabi::Kiwabi::BackButtonHandler();
    EXPECT_FALSE(findDialog());
    EXPECT_EQ(collection->Items.size(), 1u);
}

TEST_F(CollectionEditorTest, LeavingGivesACollectionWithItemsItsCard) {
    kiwabi::Settings::ShowedTutorial = true;
    auto settings = kiwabi::SettingsEditor::open();
    frames(1);
    // Counted before the collection is made, so its card is the one more expected at the end.
    const std::size_t cards = settings->CollectionButtons.size();
    auto collection = userCollection(1); // made as the plus card would, after the grid
    settings->visible = false;
    auto editor = openReady(collection);
    // A copy of the running count, which other tests may already have raised; only the step of one
    // is checked.
    const int events = kiwabi::RatePrompt::Events;
    played();
    tapObject(editor->BackButton);
    EXPECT_FALSE(CollectionEditor::Singleton);
    EXPECT_FALSE(editor->parent());
    EXPECT_TRUE(settings->visible);
    // The new card is looked for one frame after leaving, not right after the tap.
    frames(1);
    EXPECT_EQ(settings->CollectionButtons.size(), cards + 1);
    EXPECT_TRUE(settings->Displayed.count(collection));
    EXPECT_EQ(kiwabi::RatePrompt::Events, events + 1);
    EXPECT_EQ(played(), std::vector<std::string>{"click"});
}

TEST_F(CollectionEditorTest, TheOutlinerComesBackToANewEditorOnTheCollection) {
    // Connects the settings' and the outliner's hooks to the editor; without it the calls below
    // would have nothing to call.
    CollectionEditor::install();
    auto collection = userCollection(1);
    // A capture without the parents' screens behind it goes back to the menu.
    kiwabi::Kiwabi::showMainMenu();
    frames(2);
    // Only the main menu is open here, so the hook opens no editor, although the collection is a
    // valid one.
    kiwabi::ImageOutliner::OpenCollectionEditor(collection, nullptr);
    EXPECT_FALSE(CollectionEditor::Singleton);

    kiwabi::Settings::ShowedTutorial = true;
    auto settings = kiwabi::SettingsEditor::open();
    frames(1);
    kiwabi::SettingsEditor::OpenCollectionEditor(collection);
    // Held here so that the first editor can still be examined after the second has taken its
    // place as Singleton.
    auto first = CollectionEditor::Singleton;
    ASSERT_TRUE(first);
    // The first editor is let to get ready, so the second one replaces an editor in full use.
    for (int i = 0; i < 60 && !first->Ready; ++i) frames(1);
    kiwabi::ImageOutliner::OpenCollectionEditor(collection, nullptr);
    auto second = CollectionEditor::Singleton;
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_FALSE(first->parent()) << "one editor at a time";
    // The new editor works on the same collection, so a picture added in between would show there.
    EXPECT_EQ(second->CollectionToEdit, collection);
    EXPECT_EQ(second->parent(), stage.get());
}

} // namespace

TEST_F(CollectionEditorTest, RecordingSaysWhenToSpeakAndShowsTheLevelAndTheTimeLeft) {
    auto editor = openReady(builtin("animals"));
    auto lion = row("alligator"), bunny = row("bunny");
    ASSERT_TRUE(lion && bunny);
    tapObject(lion->RecordButton);
    ASSERT_TRUE(lion->Cue->visible);
    EXPECT_TRUE(lion->GetReadyText->visible) << "during the beep";
    EXPECT_FALSE(lion->speaking());
    EXPECT_DOUBLE_EQ(lion->alpha, 1);
    EXPECT_DOUBLE_EQ(bunny->alpha, CollectionEditor::DIMMED) << "the other rows look as unusable as they are";

    // Through the lead-in it still says "Get ready"; "Speak now!" comes with the first sound kept.
    untilStopShows(lion);
    // Declared outside the loop because the number of frames is checked after it.
    int frame = 0;
    for (; frame < 60 && !lion->speaking(); ++frame) {
        // The microphone's block of a frame may land just after the frame's drawing: the cue
        // then shows on the next one, with that block kept. Nothing after the cue is lost.
        EXPECT_LE(zuvo::MicCapture::keptSeconds(), 1.0 / 60 + 1e-9) << "the cue follows the first sound kept";
        frames(1);
    }
    ASSERT_TRUE(lion->speaking());
    // 0.3 s are 18 frames; 15 leaves room for those already gone when the stop button was seen.
    EXPECT_GE(frame, 15) << "the 0.3 s lead-in passes first";
    EXPECT_GT(zuvo::MicCapture::keptSeconds(), 0);
    EXPECT_FALSE(lion->GetReadyText->visible);

    // The tone is loud (RMS -9 dB): the meter stands high; the time left shrinks with the clock.
    frames(2);
    // A sine with a peak of 0.5 has an RMS of 0.5 / sqrt(2), about 0.354, which is the -9 dB named
    // above.
    EXPECT_NEAR(lion->LevelBar->scaleX(), 0.85, 0.05);
    const double left = lion->TimeBar->scaleX();
    EXPECT_GT(left, 0.8);
    frames(30);
    // 30 frames are 0.5 s of the 1.7 s that can be kept, so the bar loses about 0.29 of its full
    // length.
    EXPECT_NEAR(lion->TimeBar->scaleX(), left - 0.5 / 1.7, 0.03);

    // What was heard after the cue is what the recording keeps.
    const double kept = zuvo::MicCapture::keptSeconds();
    tapObject(lion->Stop);
    auto sound = std::dynamic_pointer_cast<zuvo::DynamicSound>(lion->Item->Recording);
    ASSERT_TRUE(sound);
    EXPECT_NEAR(double(sound->getData()->length()) / 8 / 44100, kept, 2.0 / 60);
    EXPECT_FALSE(lion->Cue->visible);
    // The other rows stay dimmed until the recording has been saved, not just until it has
    // stopped.
    frames(2); // saved
    EXPECT_DOUBLE_EQ(bunny->alpha, 1);
    EXPECT_DOUBLE_EQ(lion->alpha, 1);
}

TEST_F(CollectionEditorTest, ANewItemsRowComesIntoViewWithItsRecordButtonPulsingAFewTimes) {
    // The eighth row starts at 80 + 7 * 300 = 2180, far below the 1024 checked here, so the list
    // has to scroll to show it.
    auto collection = userCollection(8);
    auto added = collection->Items.back();
    // Opened directly because openReady() does not pass on a new item.
    auto editor = CollectionEditor::open(collection, added);
    for (int i = 0; i < 60 && !editor->Ready; ++i) frames(1);
    ASSERT_TRUE(editor->Ready);
    auto r = row(added->ID);
    ASSERT_TRUE(r);
    // Bounds in the stage's coordinates, so the scrolling is included.
    auto b = r->RecordButton->getBounds(stage.get());
    EXPECT_GE(b->y, 40);
    EXPECT_LE(b->y + b->height, 1024) << "its record button in view";
    EXPECT_TRUE(r->invited());
    for (auto& other : editor->ItemEditors)
        if (other != r) EXPECT_FALSE(other->invited());
    // Starts from the resting scale. The largest value of 60 frames is kept, since a single look
    // might fall between two pulses.
    double biggest = 1;
    for (int i = 0; i < 60; ++i) {
        frames(1);
        biggest = std::max(biggest, r->RecordButton->scaleX());
    }
    EXPECT_GT(biggest, 1.1) << "it pulses";
    // The time of all the pulses on top of the second already passed, so the last one has surely
    // ended.
    seconds(ItemEditor::PULSES * ItemEditor::PULSE_TIME);
    EXPECT_DOUBLE_EQ(r->RecordButton->scaleX(), 1) << "a few pulses, then it rests";
    EXPECT_TRUE(r->invited()) << "the words stay";
    auto c = centre(r->RecordButton);
    tap(c.first, c.second);
    EXPECT_EQ(ItemEditor::CurrRecording, r);
    // Starting to record is the answer to the invitation, so its words go as well.
    EXPECT_FALSE(r->invited());
    untilStopShows(r); // the beep over

    // Opened from the settings (no new item): the list at its top, nothing pulsing.
    editor = openReady(collection);
    // An unmoved list has its content at 0, although the collection has more rows than fit.
    EXPECT_DOUBLE_EQ(editor->Scroller->Content->y(), 0);
    for (auto& row : editor->ItemEditors) EXPECT_FALSE(row->invited());
}

TEST_F(CollectionEditorTest, WithoutAMicrophoneNamesPlayButCannotBeRecorded) {
    Microphone::useNone();
    auto editor = openReady(builtin("animals"));
    EXPECT_FALSE(kiwabi::WaitSpinner::isShown()) << "no wait for a microphone that is not there";
    // The editor still gets ready, with this flag set and the hint shown in place of a wait.
    EXPECT_TRUE(editor->NoMicrophone);
    ASSERT_TRUE(editor->MicrophoneHint);
    EXPECT_TRUE(editor->MicrophoneHint->visible);
    auto lion = row("alligator");
    EXPECT_EQ(shows(lion), "P----");
    // The button is hidden, so the method is called directly: it has to refuse by itself.
    lion->record();
    EXPECT_FALSE(ItemEditor::CurrRecording);
    played();
    tapObject(lion->PlayButton);
    EXPECT_EQ(played(), std::vector<std::string>{"alligator"});

    // A parent's collection still takes pictures: the add row is there.
    editor = openReady(userCollection(1));
    // The parent's item has no name to play and cannot get one, so only delete is left.
    EXPECT_EQ(shows(editor->ItemEditors[0]), "---D-");
    EXPECT_FALSE(editor->ItemEditors.back()->Item) << "the add row";
}
