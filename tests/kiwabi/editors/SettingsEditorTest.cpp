// SPDX-License-Identifier: GPL-3.0-or-later
// The settings editor on a real stage: the grid of collection cards and its layout, the
// switches and their rules, what the switches leave in the settings store, the plus card,
// cards coming and going for the collection editor, and the way back to the main menu.
#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "FrameFixture.h"
#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTouchScroller.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/editors/CollectionEditor.h"
#include "kiwabi/editors/CollectionIcon.h"
#include "kiwabi/editors/SettingsEditor.h"
#include "kiwabi/game/Game.h"
#include "platform/EventDispatcher.h"
#include "platform/vector/Shape.h"

using kiwabi::CollectionDB;
using kiwabi::CollectionIcon;
using kiwabi::Kiwabi;
using kiwabi::MainMenu;
using kiwabi::Settings;
using kiwabi::SettingsEditor;

namespace {

namespace fs = std::filesystem;

// A parent's pictures arrive only when the test hands them over, as a slow decode would.
class SlowPictures : public kiwabitest::StageMedia {
public:
    using StageMedia::StageMedia;
    // Keeps the callback instead of calling it and ignores the path, so the file's content is
    // never read and the picture stays outstanding until deliver().
    void decodePicture(const fs::path&, std::function<void(Picture)> done) override {
        Waiting.push_back(std::move(done));
    }
    // Answers the oldest request with a red square of 512 units. At least one request has to be
    // waiting, as front() on an empty queue is undefined; the tests assert the size first.
    void deliver() {
        auto shape = platform::vector::Shape::create();
        shape->graphics().beginFill(0xFF0000);
        shape->graphics().drawRect(0, 0, 512, 512);
        shape->graphics().endFill();
        // The callback leaves the queue before it is called, so one that asks for another picture
        // at once finds the queue in order.
        auto done = std::move(Waiting.front());
        Waiting.pop_front();
        done(shape);
    }
    // Unanswered requests, oldest first. They outlive the screen that made them, which is what
    // lets a test answer one after closing it.
    std::deque<std::function<void(Picture)>> Waiting;
};

// Puts the settings screen on a stage with its own store and counts each ready notice. The cards
// are found by collection id through the editor's singleton, so iconOf() and switchOf() need an
// open editor. Switch states set straight in the store show up only after reloadCollections(),
// which reads the collections again.
class SettingsScreen : public kiwabitest::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        Settings::setConfigUrl("");
        Settings::init("test", store());
        SettingsEditor::Notices = &app;
        // Listens before a screen is opened, so no notice of the test is missed.
        app.addEventListener(SettingsEditor::SETTINGS_READY, readyFn);
        MainMenu::HasMicrophone = [] { return true; };
        Settings::ShowedTutorial = true; // no tutorial over the screens
        SettingsEditor::install();
    }
    void TearDown() override {
        // The collection editor is opened from the settings and hides them, so it is closed first,
        // while the screen below it still exists.
        if (auto p = kiwabi::CollectionEditor::Singleton) p->close();
        if (auto e = SettingsEditor::Singleton) e->removeFromParent();
        SettingsEditor::Singleton.reset();
        // This points at a member of the fixture and would dangle once the fixture is gone.
        SettingsEditor::Notices = nullptr;
        // One test sets a function that refers to its own local cases, so it must not outlast that
        // test.
        SettingsEditor::HasCamera = nullptr;
        SettingsEditor::OpenCollectionEditor = nullptr;
        FrameFixture::TearDown(); // forgets the parents' collections, which the settings hear of
        Settings::reset();
    }

    // One path for SetUp and for the tests that start the settings anew; a simulated restart only
    // means something on the same store.
    fs::path store() const { return storage / "store"; }

    // The collections read again, switched on or off as the settings store says.
    void reloadCollections(std::shared_ptr<kiwabi::CollectionMedia> media = nullptr) {
        // Without a media of its own the test gets the stage's; SlowPictures is passed in here
        // when pictures have to be held back.
        appsupport::openCollections(storage, media ? media : std::make_shared<kiwabitest::StageMedia>(*stage));
    }

    // The menu settled, then its settings button tapped.
    std::shared_ptr<SettingsEditor> openFromMenu() {
        kiwabi::Kiwabi::showMainMenu();
        // Lets the menu's bounce-in finish, so the button's centre is where it will be tapped.
        frames(70);
        auto m = menu();
        EXPECT_TRUE(m && m->SettingsButton);
        if (!m || !m->SettingsButton) return nullptr;
        auto [x, y] = centre(m->SettingsButton);
        tap(x, y);
        frames(1);
        return SettingsEditor::Singleton;
    }

    static std::shared_ptr<CollectionIcon> iconOf(const std::string& id) {
        // The plus card is in this list too but has no collection, hence the null check before the
        // id is read.
        for (auto& icon : SettingsEditor::Singleton->CollectionButtons)
            if (icon->IconCollection && icon->IconCollection->ID == id) return icon;
        return nullptr;
    }
    // Which switch the card shows: "on", "off" or "none".
    static std::string switchOf(const std::string& id) {
        // Both flags are read, so a card that showed the two switches at once gives "both", a
        // result no test expects, instead of passing as "on".
        auto icon = iconOf(id);
        if (!icon) return "no card";
        if (icon->ToggleOn->visible && !icon->ToggleOff->visible) return "on";
        if (icon->ToggleOff->visible && !icon->ToggleOn->visible) return "off";
        if (!icon->ToggleOn->visible && !icon->ToggleOff->visible) return "none";
        return "both";
    }
    // Taps the place of the object whether or not it is visible, which lets a test aim at a hidden
    // switch.
    void tapObject(const std::shared_ptr<glim::GlimObject>& o) {
        auto [x, y] = centre(o);
        tap(x, y);
    }

    platform::EventDispatcher app;
    // Counts over the whole test; tests that open more than one screen or change the cards compare
    // it with a value noted earlier.
    int readyCount = 0;
    platform::Listener readyFn{[this](platform::Event&) { ++readyCount; }};
};

// In the order of the grid: the index here is also the card's index, which puts the parents'
// collections at 6 and up.
const std::vector<std::string> BUILTIN = {"animals", "numbers", "fruit", "vehicles", "food", "winter"};

TEST_F(SettingsScreen, TheMenusButtonOpensTheGridAndTheBackKeyReturnsToTheSameMenu) {
    auto editor = openFromMenu();
    ASSERT_TRUE(editor);
    auto m = menu();
    EXPECT_FALSE(m->visible) << "the menu hides behind the settings";
    EXPECT_EQ(editor->parent(), stage.get());
    EXPECT_TRUE(editor->Ready);
    EXPECT_EQ(readyCount, 1);

    // Six built-in cards and the plus card.
    ASSERT_EQ(editor->CollectionButtons.size(), 7u);
    for (std::size_t i = 0; i < BUILTIN.size(); ++i) {
        auto& icon = editor->CollectionButtons[i];
        ASSERT_TRUE(icon->IconCollection);
        EXPECT_EQ(icon->IconCollection->ID, BUILTIN[i]);
        EXPECT_EQ(icon->CollectionButton->Represents, "settings card " + BUILTIN[i] + " on");
        EXPECT_EQ(icon->ToggleOn->Represents, "settings switch " + BUILTIN[i]);
        EXPECT_DOUBLE_EQ(icon->ToggleOn->x(), 50);
        EXPECT_DOUBLE_EQ(icon->ToggleOn->y(), 220);
    }
    auto plus = editor->findChild("NewCollectionButton");
    ASSERT_TRUE(plus) << "the tutorial finds the plus card by its id";
    EXPECT_EQ(plus->Represents, "settings new collection");
    EXPECT_EQ(editor->CollectionButtons.back()->CollectionButton, plus);
    EXPECT_DOUBLE_EQ(editor->Scroller->x(), 40);
    EXPECT_DOUBLE_EQ(editor->Scroller->y(), 40);
    EXPECT_EQ(editor->Scroller->ViewWidth, 748);
    EXPECT_EQ(editor->Scroller->ViewHeight, 1024 - 40);
    EXPECT_FALSE(editor->Scroller->ScrollHorizontal);
    EXPECT_DOUBLE_EQ(editor->BackButton->x(), 0);
    EXPECT_DOUBLE_EQ(editor->BackButton->y(), 10);
    shot("settings-top");

    // A copy of the list, not a reference: the editor empties its own on leaving, and the textures
    // have to stay reachable to see that they were released.
    const auto textures = editor->CollectionTextures;
    ASSERT_EQ(textures.size(), 7u);
    ASSERT_TRUE(Kiwabi::BackButtonHandler);
    Kiwabi::BackButtonHandler();
    frames(1);
    EXPECT_FALSE(SettingsEditor::Singleton);
    // The local pointer still holds the closed screen, so it can be asked whether it left the
    // stage.
    EXPECT_FALSE(editor->parent());
    EXPECT_FALSE(Kiwabi::BackButtonHandler);
    for (auto& t : textures)
        for (auto& b : t->Page->Bindings) EXPECT_FALSE(b) << "every card texture is released";
    // The pointer is compared, not the look: without a switched collection no new menu may be
    // built.
    EXPECT_EQ(menu(), m) << "nothing changed: the same menu shows again";
    EXPECT_TRUE(m->visible);
}

TEST_F(SettingsScreen, SwitchRules) {
    struct Case {
        std::set<std::string> on;
        const char* why;
    };
    const Case cases[] = {
        {{"animals", "numbers", "fruit", "vehicles", "food", "winter"}, "all on: every card has its on switch"},
        {{"fruit"}, "the last one on has no switch; the others show off"},
        {{"fruit", "numbers"}, "two on: both have their switch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Both branches write to the store, so a case does not inherit switches from the one
        // before.
        for (auto& id : BUILTIN) {
            if (c.on.count(id))
                Settings::setCollectionEnabled(id);
            else
                Settings::setCollectionDisabled(id);
        }
        reloadCollections();
        auto editor = SettingsEditor::open();
        frames(1);
        for (auto& id : BUILTIN) {
            SCOPED_TRACE(id);
            auto icon = iconOf(id);
            ASSERT_TRUE(icon);
            bool on = c.on.count(id) > 0;
            // With only fruit on, fruit gives "none" and the other five "off"; with fruit and
            // numbers on, those two give "on".
            EXPECT_EQ(switchOf(id), !on ? "off" : c.on.size() == 1 ? "none" : "on");
            // 0.6 of 255 is 153, or 0x99, in each colour channel.
            EXPECT_EQ(icon->CollectionButton->tint(), on ? 0xFFFFFFu : 0x999999u) << "off cards are dimmed (0.6)";
            EXPECT_EQ(icon->CollectionButton->Represents, "settings card " + id + (on ? " on" : " off"));
            EXPECT_EQ(icon->LastOnHint && icon->LastOnHint->visible, switchOf(id) == "none")
                << "the card without a switch says why";
        }
        // Leaves the screen, so the next case builds its cards from the reloaded collections.
        editor->backToMain();
    }
}

TEST_F(SettingsScreen, TogglingRestoresTheSwitchesAndPersistsThroughANewSettingsOnTheSameStore) {
    for (auto& id : BUILTIN)
        if (id != "fruit") Settings::setCollectionDisabled(id);
    reloadCollections();
    // Only the collections that are switched on are in this list, though the screen still shows a
    // card for each one.
    ASSERT_EQ(CollectionDB::Collections.size(), 1u);
    auto editor = SettingsEditor::open();
    frames(1);
    ASSERT_EQ(switchOf("fruit"), "none");

    tapObject(iconOf("numbers")->ToggleOff);
    EXPECT_EQ(switchOf("numbers"), "on");
    EXPECT_EQ(switchOf("fruit"), "on") << "a second one on brings the first one's switch back";
    EXPECT_EQ(iconOf("numbers")->CollectionButton->tint(), 0xFFFFFFu);
    EXPECT_TRUE(MainMenu::CollectionsUpdated);

    // Allowed now because numbers is on as well; that makes numbers the last one and takes its
    // switch away.
    tapObject(iconOf("fruit")->ToggleOn);
    EXPECT_EQ(switchOf("fruit"), "off");
    EXPECT_EQ(switchOf("numbers"), "none");
    ASSERT_EQ(CollectionDB::Collections.size(), 1u);
    EXPECT_EQ(CollectionDB::Collections[0]->ID, "numbers");

    // The hidden switch cannot be reached: a tap where it would be finds the card below it.
    tapObject(iconOf("numbers")->ToggleOn);
    // The tap did not switch off the last collection, so the game keeps one to play.
    EXPECT_EQ(CollectionDB::Collections.size(), 1u);
    ASSERT_TRUE(kiwabi::CollectionEditor::Singleton);
    EXPECT_EQ(kiwabi::CollectionEditor::Singleton->CollectionToEdit->ID, "numbers");
    kiwabi::CollectionEditor::Singleton->backToMain();
    EXPECT_TRUE(editor->visible);
    EXPECT_EQ(switchOf("numbers"), "none");

    // What a new run reads from the same store.
    Settings::reset();
    Settings::setConfigUrl("");
    Settings::init("test", store());
    // Just one of the six may read as enabled, so both the switching on of numbers and the
    // switching off of fruit must have reached the store.
    for (auto& id : BUILTIN) EXPECT_EQ(Settings::isCollectionDisabled(id), id != "numbers") << id;
    reloadCollections();
    ASSERT_EQ(CollectionDB::Collections.size(), 1u);
    EXPECT_EQ(CollectionDB::Collections[0]->ID, "numbers");
}

TEST_F(SettingsScreen, SwitchingOffWrapsTheRotationAndTheMenuIsRebuilt) {
    // The last of six collections, an index that is out of range as soon as one is switched off.
    Kiwabi::CollectionIndex = 5;
    auto editor = openFromMenu();
    ASSERT_TRUE(editor);
    // Held on purpose: while the old menu is alive, the new one cannot have its address.
    auto before = menu();
    tapObject(iconOf("animals")->ToggleOn);
    EXPECT_EQ(CollectionDB::Collections.size(), 5u);
    EXPECT_EQ(Kiwabi::CollectionIndex, 0) << "5 modulo the five left";
    tapObject(editor->BackButton);
    frames(1);
    EXPECT_FALSE(SettingsEditor::Singleton);
    ASSERT_TRUE(menu());
    EXPECT_NE(menu(), before) << "a new menu, with a new bounce-in";
    EXPECT_FALSE(before->parent());
    // The new menu bounces in too and is given the same time to settle before its buttons are
    // read.
    frames(70);
    for (auto& c : menu()->ButtonCollections) EXPECT_NE(c->ID, "animals");
}

TEST_F(SettingsScreen, SixBuiltInsOneOfTheParentsAndThePlusCardMakeFourRows) {
    auto own = CollectionDB::makeNewCollection(); // no items: the blank card
    auto editor = SettingsEditor::open();
    frames(1);
    ASSERT_EQ(editor->CollectionButtons.size(), 8u);
    auto& seventh = editor->CollectionButtons[6];
    EXPECT_EQ(seventh->IconCollection, own);
    // Two columns, at 60 and 360, and rows 360 apart from 80 down. Index 6 is row 3, column 0, so
    // y is 80 + 3 * 360 = 1160.
    EXPECT_DOUBLE_EQ(seventh->x(), 60);
    EXPECT_DOUBLE_EQ(seventh->y(), 80 + 1080) << "the grid starts clear of the back button";
    auto& plus = editor->CollectionButtons[7];
    EXPECT_FALSE(plus->IconCollection);
    EXPECT_DOUBLE_EQ(plus->x(), 360);
    EXPECT_DOUBLE_EQ(plus->y(), 80 + 1080);
    // Four rows take 3 * 360 + 300 = 1380; with 80 above and 40 below that makes 1500.
    EXPECT_EQ(editor->Scroller->ContentHeight, 80 + 1380 + 40) << "room for the last row's names";
    EXPECT_DOUBLE_EQ(editor->CollectionButtons[1]->x(), 360);
    EXPECT_DOUBLE_EQ(editor->CollectionButtons[2]->y(), 80 + 360);

    // Every card carries its collection's name.
    auto nameOf = [](const std::shared_ptr<CollectionIcon>& icon) {
        auto name = icon->findChild("CollectionName");
        // The plus card has no name object, and this gives the comparison below a text to meet.
        return name ? name->Represents : std::string("none");
    };
    EXPECT_EQ(nameOf(editor->CollectionButtons[0]), "settings name animals Animals");
    EXPECT_EQ(nameOf(seventh), "settings name " + own->ID + " My collection " + own->ID);
    EXPECT_EQ(nameOf(plus), "none");

    // The seventh card starts at 1160, below the 984 units that the view shows, so it has to be
    // scrolled in before the picture is taken.
    editor->Scroller->scrollTo(0, 1500);
    frames(1);
    auto bitmap = shot("settings-end");
    // The blank card is the card art alone: white in its middle. Window pixels = units here.
    auto [x, y] = centre(seventh->CollectionButton);
    // The mask drops the alpha byte, so only the colour is compared.
    EXPECT_EQ(bitmap.getPixel(int(x), int(y)) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(SettingsScreen, ThePlusCardNeedsACameraAndFewerThanTwentyCollectionsOfTheParents) {
    struct Case {
        int users;
        bool camera, plus;
    };
    // The numbers of collections must not fall from row to row: the loop below only adds what is
    // missing, and the collections stay from case to case.
    const Case cases[] = {{0, false, false}, {0, true, true}, {19, true, true}, {20, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.users) + (c.camera ? " with" : " without") + " a camera");
        while (int(CollectionDB::UserCollections.size()) < c.users) CollectionDB::makeNewCollection();
        // Set before the screen is opened, since opening it decides on the plus card.
        SettingsEditor::HasCamera = [&c] { return c.camera; };
        int readyBefore = readyCount;
        auto editor = SettingsEditor::open();
        frames(1);
        EXPECT_EQ(editor->HasAddButton, c.plus);
        EXPECT_EQ(bool(editor->findChild("NewCollectionButton")), c.plus);
        // For 19 collections this is 25, and the plus card makes 26 entries; for 20 it is 26 with
        // no plus card.
        const std::size_t cards = 6 + std::size_t(c.users);
        ASSERT_EQ(editor->CollectionButtons.size(), cards + (c.plus ? 1 : 0));
        EXPECT_EQ(readyCount, readyBefore + 1) << "laid out with every card all the same";
        EXPECT_EQ(editor->Scroller->ContentHeight, SettingsEditor::contentHeightFor(editor->CollectionButtons.size()));
        // 26 cards are 13 rows: twelve steps of 360, then the last row's 300, with 80 above and 40
        // below.
        if (c.users == 20) EXPECT_EQ(editor->Scroller->ContentHeight, 80 + 12 * 360 + 300 + 40);
        editor->backToMain();
    }
}

TEST_F(SettingsScreen, ThePlusCardMakesACollectionThatLeavesNoCardWhenLeftEmpty) {
    auto editor = SettingsEditor::open();
    frames(1);
    // The notice of the first layout is counted already, so later ones are measured from here.
    int ready = readyCount;
    editor->Scroller->scrollTo(0, 1500); // the plus card is below the view at first
    frames(1);
    tapObject(editor->findChild("NewCollectionButton"));
    ASSERT_EQ(CollectionDB::UserCollections.size(), 1u);
    // Keeps the collection object after the database drops it, so that its directory can still be
    // looked up at the end.
    auto made = CollectionDB::UserCollections[0];
    EXPECT_TRUE(fs::is_directory(made->UserDir));
    auto collectionEditor = kiwabi::CollectionEditor::Singleton;
    ASSERT_TRUE(collectionEditor);
    EXPECT_EQ(collectionEditor->CollectionToEdit, made);
    EXPECT_FALSE(editor->visible) << "hidden, not closed";
    EXPECT_EQ(SettingsEditor::Singleton, editor);

    ASSERT_TRUE(Kiwabi::BackButtonHandler);
    Kiwabi::BackButtonHandler(); // the collection editor leaves an empty collection
    EXPECT_TRUE(CollectionDB::UserCollections.empty());
    EXPECT_FALSE(fs::exists(made->UserDir));
    EXPECT_TRUE(editor->visible);
    EXPECT_EQ(editor->CollectionButtons.size(), 7u) << "no card for it";
    // One more notice by the time the parent is back, although the number of cards is what it was.
    EXPECT_EQ(readyCount, ready + 1);

    Kiwabi::BackButtonHandler(); // the back key is the settings' own again
    EXPECT_FALSE(SettingsEditor::Singleton);
}

TEST_F(SettingsScreen, CardsComeAndGoForTheCollectionEditor) {
    Settings::setCollectionDisabled("food"); // whether or not some are off
    reloadCollections();
    auto editor = SettingsEditor::open();
    frames(1);
    int ready = readyCount;

    // The database knows the collection from here on, but the open screen gets no card until
    // addCollection() is called.
    auto own = CollectionDB::makeNewCollection();
    own->Items.push_back(std::make_shared<kiwabi::GameItem>("1", own)); // its picture file is missing
    editor->addCollection(own);
    ASSERT_EQ(editor->CollectionButtons.size(), 8u);
    EXPECT_EQ(editor->CollectionButtons[6]->IconCollection, own) << "after the last card, before the plus card";
    EXPECT_DOUBLE_EQ(editor->CollectionButtons[6]->x(), 60);
    EXPECT_DOUBLE_EQ(editor->CollectionButtons[7]->x(), 360);
    EXPECT_DOUBLE_EQ(editor->CollectionButtons[7]->y(), 80 + 1080);
    // The notice comes without a frame in between: a picture file that is missing must not hold up
    // the grid.
    EXPECT_EQ(readyCount, ready + 1);
    EXPECT_EQ(switchOf(own->ID), "on");
    EXPECT_EQ(switchOf("food"), "off");

    // The second call must leave the cards alone and send no second notice.
    editor->addCollection(own);
    EXPECT_EQ(editor->CollectionButtons.size(), 8u) << "a card shown already is not added again";
    EXPECT_EQ(readyCount, ready + 1);

    // Takes away the card only; the collection itself stays in the database.
    editor->removeCollection(own);
    ASSERT_EQ(editor->CollectionButtons.size(), 7u);
    EXPECT_FALSE(iconOf(own->ID));
    EXPECT_FALSE(editor->Displayed.count(own));
    EXPECT_DOUBLE_EQ(editor->CollectionButtons[6]->x(), 60) << "the plus card moves up";
    // Seven and eight cards both fill four rows, so the height is the same 1500 with and without
    // the seventh collection.
    EXPECT_EQ(editor->Scroller->ContentHeight, 80 + 1380 + 40);
    EXPECT_EQ(readyCount, ready + 2);
}

TEST_F(SettingsScreen, TheGridWaitsForSlowPicturesAndAClosedScreenTakesNoneOfThem) {
    auto media = std::make_shared<SlowPictures>(*stage);
    reloadCollections(media);
    auto own = CollectionDB::makeNewCollection();
    auto item = std::make_shared<kiwabi::GameItem>("1", own);
    own->Items.push_back(item);
    // Three bytes that are no picture will do: the file has to exist to be asked for, and
    // SlowPictures never opens it.
    ASSERT_TRUE(platform::Files::writeBytes(item->userImageFile(), {1, 2, 3}));

    auto editor = SettingsEditor::open();
    frames(2);
    // Only the parents' picture goes through decodePicture(); the six built-in cards leave nothing
    // waiting.
    ASSERT_EQ(media->Waiting.size(), 1u);
    EXPECT_FALSE(editor->Ready);
    EXPECT_EQ(editor->IconsToLoad, 1);
    EXPECT_EQ(readyCount, 0);
    media->deliver();
    // The last outstanding picture completes the grid inside its own callback, with no frame
    // needed.
    EXPECT_TRUE(editor->Ready);
    EXPECT_EQ(readyCount, 1);
    ASSERT_EQ(editor->CollectionButtons.size(), 8u);
    EXPECT_EQ(editor->CollectionButtons[6]->IconCollection, own) << "in its place, whatever the order of arrival";

    // Open again and leave before the picture arrives.
    editor->backToMain();
    editor = SettingsEditor::open();
    frames(1);
    ASSERT_EQ(media->Waiting.size(), 1u);
    // Noted before leaving, so the zero checked below is known to come from the closing and not
    // from a screen that never had textures.
    const std::size_t made = editor->CollectionTextures.size();
    editor->backToMain();
    // The callback of the closed screen still runs here; it must add no texture, send no notice
    // and bring no screen back.
    media->deliver();
    frames(1);
    EXPECT_EQ(editor->CollectionTextures.size(), 0u);
    EXPECT_GT(made, 0u);
    EXPECT_FALSE(SettingsEditor::Singleton);
    // Still the one notice of the first opening, as the second was left before its grid was
    // complete.
    EXPECT_EQ(readyCount, 1);
}

TEST_F(SettingsScreen, ThePlusCardGoesTheMomentTheTwentiethIsKeptAndComesBackWhenOneGoes) {
    while (CollectionDB::UserCollections.size() < 19) CollectionDB::makeNewCollection();
    auto editor = SettingsEditor::open();
    frames(1);
    ASSERT_TRUE(editor->HasAddButton);
    // The plus card makes the 20th; the parent leaves its editor with an item in it.
    editor->Scroller->scrollTo(0, editor->Scroller->ContentHeight);
    frames(1);
    tapObject(editor->findChild("NewCollectionButton"));
    ASSERT_EQ(CollectionDB::UserCollections.size(), 20u);
    auto twentieth = CollectionDB::UserCollections.back();
    // An item is what makes the collection stay: one left empty is removed on the way back, and
    // the plus card would then remain.
    twentieth->Items.push_back(std::make_shared<kiwabi::GameItem>("1", twentieth));
    kiwabi::CollectionEditor::Singleton->backToMain();
    EXPECT_FALSE(editor->HasAddButton);
    EXPECT_FALSE(editor->findChild("NewCollectionButton")) << "no way to a 21st";
    // 6 + 19 + 1 entries before and 6 + 20 now, 26 both times, so the count alone would not show
    // the change; the last card's collection does.
    ASSERT_EQ(editor->CollectionButtons.size(), 26u);
    EXPECT_EQ(editor->CollectionButtons.back()->IconCollection, twentieth);
    EXPECT_EQ(editor->Scroller->ContentHeight, SettingsEditor::contentHeightFor(26));

    // One of them goes (left empty in its editor): the plus card is back, last.
    auto first = CollectionDB::UserCollections.front();
    // Taken from the database first, so there are 19 left by the time the screen drops the card
    // and the plus card is allowed again.
    CollectionDB::removeCollection(first);
    editor->removeCollection(first);
    EXPECT_TRUE(editor->HasAddButton);
    ASSERT_EQ(editor->CollectionButtons.size(), 26u);
    EXPECT_FALSE(editor->CollectionButtons.back()->IconCollection);
    EXPECT_TRUE(editor->findChild("NewCollectionButton"));
}

TEST_F(SettingsScreen, ACardIsDrawnAgainFromTheCollectionsItemsAsTheyAreNow) {
    auto editor = SettingsEditor::open();
    frames(1);
    auto animals = builtin("animals");
    auto before = iconOf("animals");
    ASSERT_TRUE(before);
    const std::size_t textures = editor->CollectionTextures.size();
    auto [x, y] = centre(before->CollectionButton);
    // The centre is copied by name, since a structured binding cannot be captured like a plain
    // variable before C++20. It stays the old card's centre, so both samples come from the same
    // spot.
    auto cardPixels = [&, x = x, y = y] {
        auto bitmap = capture();
        std::vector<std::uint32_t> out;
        // From -60 to 60 in steps of 6 is 21 values each way, so 441 pixels from the middle of the
        // card are compared.
        for (int dy = -60; dy <= 60; dy += 6)
            for (int dx = -60; dx <= 60; dx += 6) out.push_back(bitmap.getPixel(int(x) + dx, int(y) + dy));
        return out;
    };
    const auto shown = cardPixels();

    // Its first item went (as deleting it in the collection editor does).
    auto gone = animals->Items.front();
    animals->Items.erase(animals->Items.begin());
    editor->refreshCollection(animals);
    // Gives the new card time to be made and drawn before its pixels are read.
    frames(2);
    auto after = iconOf("animals");
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_FALSE(before->parent()) << "the old card left the grid";
    EXPECT_DOUBLE_EQ(after->y(), before->y());
    // One texture is added and one is released, so an unchanged count shows that redrawing does
    // not pile them up.
    EXPECT_EQ(editor->CollectionTextures.size(), textures) << "the old card's texture went with it";
    EXPECT_NE(cardPixels(), shown) << "the card shows the new first picture";
    // Puts the item back in first place, so the collection is left as it was found.
    animals->Items.insert(animals->Items.begin(), gone);
}

} // namespace
