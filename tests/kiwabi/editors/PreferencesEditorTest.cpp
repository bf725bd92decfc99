// SPDX-License-Identifier: GPL-3.0-or-later
// The parents' preferences on a real stage: opened from the settings screen, each control
// keeps its choice in the settings store, a language redraws the texts at once, the child
// lock ends when a parent switches it off, and every text fits in every language.
#include <gtest/gtest.h>

#include "FrameFixture.h"
#include "glim/controls/GlimButton.h"
#include "glim/controls/GlimTouchScroller.h"
#include "kiwabi/app/ChildLock.h"
#include "kiwabi/assets/Sounds.h"
#include "kiwabi/collections/GameItem.h"
#include "kiwabi/editors/PreferencesEditor.h"
#include "kiwabi/editors/SettingsEditor.h"
#include "kiwabi/game/Game.h"
#include "platform/audio/SoundOutput.h"
#include "platform/vector/Fonts.h"
#include "platform/vector/TextFormat.h"

using kiwabi::Kiwabi;
using kiwabi::MainMenu;
using kiwabi::PreferencesEditor;
using kiwabi::Settings;
using kiwabi::SettingsEditor;

namespace {

namespace fs = std::filesystem;

// Drives the page as a parent would: openFromMenu() taps its way in, control() finds what is drawn
// by its Represents text, and tapControl() taps that object's centre and runs a frame. The text
// ends in the present state, so "preferences mute off" is found only while mute is off and has to
// be looked up as "preferences mute on" after the tap. Hooks set in SetUp gather full screen
// requests and console lines in the two vectors, which the tests then compare or count. Settings,
// sounds and screens are static state, so TearDown has to undo them before the next test.
class PreferencesScreen : public kiwabitest::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // A fatal failure inside the base call only returns from that call, so it has to be asked
        // for here before its storage is used.
        if (HasFatalFailure()) return;
        Settings::setConfigUrl("");
        Settings::init("test", storage / "store");
        Settings::ShowedTutorial = true;
        MainMenu::HasMicrophone = [] { return true; };
        SettingsEditor::install();
        // Stands in for the window: the request is only recorded, so a test can check both how
        // often it came and with which value.
        PreferencesEditor::SetFullScreen = [this](bool on) { fullScreenCalls.push_back(on); };
        zuvo::Console::LogHook = [this](int, const std::string& t) { log.push_back(t); };
        // A fatal assertion leaves SetUp at once, so the sounds are not initialised without an
        // open output.
        ASSERT_TRUE(
            platform::audio::SoundOutput::open(platform::audio::SoundOutput::Kind::Null, platform::Loop::main()));
        kiwabi::Sounds::init();
    }
    void TearDown() override {
        // The hook writes into this fixture's log, so it is dropped first and nothing logged
        // during the teardown reaches it.
        zuvo::Console::LogHook = nullptr;
        // The local pointer keeps the page alive through close(), even when the singleton lets go
        // of it there.
        if (auto p = PreferencesEditor::Singleton) p->close();
        if (auto e = SettingsEditor::Singleton) e->removeFromParent();
        PreferencesEditor::reset();
        SettingsEditor::reset();
        // A test may stop at a failed assertion with the lock still on; the lock is static and
        // would otherwise reach the next test.
        kiwabi::ChildLock::disable();
        platform::audio::SoundOutput::close();
        FrameFixture::TearDown();
        // Comes after the base teardown, because that one forgets the parents' collections and the
        // settings hear of it.
        Settings::reset();
    }

    // The menu, its settings button, then the settings screen's preferences button.
    std::shared_ptr<PreferencesEditor> openFromMenu() {
        kiwabi::Kiwabi::showMainMenu();
        frames(70);
        auto m = menu();
        // An ASSERT returns void and cannot be used in a function with a result, so the failure is
        // recorded here and null is returned below for the caller to assert on.
        EXPECT_TRUE(m && m->SettingsButton);
        if (!m || !m->SettingsButton) return nullptr;
        auto [x, y] = centre(m->SettingsButton);
        tap(x, y);
        frames(1);
        auto settings = SettingsEditor::Singleton;
        EXPECT_TRUE(settings && settings->PreferencesButton);
        if (!settings || !settings->PreferencesButton) return nullptr;
        EXPECT_EQ(settings->PreferencesButton->Represents, "settings preferences");
        auto [px, py] = centre(settings->PreferencesButton);
        tap(px, py);
        frames(1);
        EXPECT_FALSE(settings->visible) << "the settings hide behind the preferences";
        return PreferencesEditor::Singleton;
    }

    // The drawn control that stands for `what` ("preferences mute off").
    static std::shared_ptr<glim::GlimObject> control(const std::string& what) {
        std::shared_ptr<glim::GlimObject> found;
        // Held in a std::function because a lambda cannot call itself by name; the reference
        // capture lets the walk reach its own variable.
        std::function<void(const std::shared_ptr<glim::GlimObject>&)> walk = [&](const auto& o) {
            // A hidden object ends the walk for its whole branch, so children that are visible in
            // themselves but lie in a hidden container are not found.
            if (!o->visible) return;
            // The walk does not stop at a match: with two objects of the same text, the later one
            // in child order is returned.
            if (o->Represents == what) found = o;
            if (auto c = std::dynamic_pointer_cast<glim::GlimObjectContainer>(o))
                for (auto& child : c->Children) walk(child);
        };
        if (PreferencesEditor::Singleton) walk(PreferencesEditor::Singleton);
        return found;
    }
    // Looks the control up afresh on each call, as a redraw may have replaced it. The state in the
    // text is a precondition: asking for "mute off" while mute is on gives false and taps nothing.
    bool tapControl(const std::string& what) {
        auto o = control(what);
        if (!o) return false;
        auto [x, y] = centre(o);
        tap(x, y);
        frames(1);
        return true;
    }
    // Counts whole lines that match exactly, over everything logged since SetUp hooked the console
    // in this test.
    int logged(const std::string& line) const { return int(std::count(log.begin(), log.end(), line)); }

    std::vector<bool> fullScreenCalls;
    std::vector<std::string> log;
};

TEST_F(PreferencesScreen, EveryChoiceIsShownKeptInTheStoreAndReadBackAfterARestart) {
    auto page = openFromMenu();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->parent(), stage.get());
    // As a first run starts: full volumes, sound on, the desktop's language, a window.
    for (const char* shown :
         {"preferences effects volume 100 on", "preferences effects volume 50 off", "preferences names volume 100 on",
          "preferences mute off", "preferences language desktop on", "preferences language de off",
          "preferences full screen off", "preferences child lock off"})
        EXPECT_TRUE(control(shown)) << shown;

    // Empties the record of the sounds that opening the screens made, so what is taken next
    // belongs to the tap.
    platform::audio::SoundOutput::takePlayed();
    ASSERT_TRUE(tapControl("preferences effects volume 50 off"));
    const auto heard = platform::audio::SoundOutput::takePlayed();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back().label, "click");
    EXPECT_DOUBLE_EQ(heard.back().volume, 0.5) << "the click is heard at the volume chosen";
    ASSERT_TRUE(tapControl("preferences names volume 25 off"));
    const auto name = platform::audio::SoundOutput::takePlayed();
    // Exactly one sound: the spoken name comes without a click beside it.
    ASSERT_EQ(name.size(), 1u);
    EXPECT_EQ(name[0].label, kiwabi::CollectionDB::Collections.front()->Items.front()->ID)
        << "the first item's spoken name";
    EXPECT_DOUBLE_EQ(name[0].volume, 0.25);
    ASSERT_TRUE(tapControl("preferences mute off"));
    ASSERT_TRUE(tapControl("preferences full screen off"));
    ASSERT_TRUE(tapControl("preferences child lock off"));
    for (const char* shown :
         {"preferences effects volume 50 on", "preferences effects volume 100 off", "preferences names volume 25 on",
          "preferences mute on", "preferences full screen on", "preferences child lock on"})
        EXPECT_TRUE(control(shown)) << shown;
    // Comparing the whole vector proves one single call, with true.
    EXPECT_EQ(fullScreenCalls, std::vector<bool>{true}) << "the window goes full screen now";
    EXPECT_FALSE(kiwabi::ChildLock::enabled()) << "the lock starts with the next run";
    EXPECT_DOUBLE_EQ(kiwabi::Sounds::EffectsVolume, 0.5);
    EXPECT_DOUBLE_EQ(kiwabi::Sounds::NamesVolume, 0.25);
    EXPECT_TRUE(kiwabi::Sounds::Muted);

    // Starts from the defaults and sets only what was tapped, so the comparison also fails if a
    // tap changed a preference it should not touch, such as the language.
    kiwabi::Preferences expected;
    expected.EffectsVolume = 0.5;
    expected.NamesVolume = 0.25;
    expected.Muted = true;
    expected.StartFullScreen = true;
    expected.StartChildLock = true;
    EXPECT_EQ(Settings::Prefs, expected);

    // Back to the settings screen, which takes the back key again.
    ASSERT_TRUE(Kiwabi::BackButtonHandler);
    Kiwabi::BackButtonHandler();
    frames(1);
    EXPECT_FALSE(PreferencesEditor::Singleton);
    ASSERT_TRUE(SettingsEditor::Singleton);
    EXPECT_TRUE(SettingsEditor::Singleton->visible);
    ASSERT_TRUE(Kiwabi::BackButtonHandler);

    // A new run reads them from the store.
    Settings::reset();
    // Loading the preferences alone has to be enough, before init() runs; init() on the same store
    // must then leave them equal.
    Settings::loadPreferences(storage / "store");
    EXPECT_EQ(Settings::Prefs, expected);
    Settings::init("test", storage / "store");
    EXPECT_EQ(Settings::Prefs, expected);
    // Tapping the chosen step again changes nothing; un-muting keeps the volumes.
    auto again = PreferencesEditor::open();
    // That this text is found at all shows the new page opened with the stored step marked as
    // chosen.
    ASSERT_TRUE(tapControl("preferences effects volume 50 on"));
    ASSERT_TRUE(tapControl("preferences mute on"));
    expected.Muted = false;
    EXPECT_EQ(Settings::Prefs, expected);
}

TEST_F(PreferencesScreen, ALanguageRedrawsEveryTextAtOnceAndTheDesktopsComesBack) {
    auto page = openFromMenu();
    ASSERT_TRUE(page);
    // Noted before the first tap, since choosing a language overwrites it.
    const std::string desktop = zuvo::Localize::ChosenLocale;
    auto title = control("preferences title");
    ASSERT_TRUE(title);
    ASSERT_TRUE(tapControl("preferences language de off"));
    EXPECT_EQ(logged("Locale: de"), 1);
    EXPECT_EQ(zuvo::L["PrefLanguage"], "Sprache");
    EXPECT_EQ(Settings::Prefs.Language, "de");
    frames(2); // the page is drawn anew after the tap
    auto german = control("preferences title");
    ASSERT_TRUE(german);
    // The old title is still held by its pointer, so a new object cannot share its address and the
    // comparison is a real one.
    EXPECT_NE(german, title);
    EXPECT_TRUE(control("preferences language de on"));
    EXPECT_TRUE(control("preferences language desktop off"));
    EXPECT_TRUE(MainMenu::CollectionsUpdated) << "the menu is made anew in German";

    // The settings screen's names and button are German too.
    page->close();
    frames(3);
    auto settings = SettingsEditor::Singleton;
    ASSERT_TRUE(settings);
    std::vector<std::string> names;
    std::function<void(const std::shared_ptr<glim::GlimObject>&)> walk = [&](const auto& o) {
        // rfind with position 0 matches only a prefix. Unlike control(), this walk also enters
        // hidden containers and checks just the object's own flag.
        if (o->Represents.rfind("settings name ", 0) == 0 && o->visible) names.push_back(o->Represents);
        if (auto c = std::dynamic_pointer_cast<glim::GlimObjectContainer>(o))
            for (auto& child : c->Children) walk(child);
    };
    walk(settings);
    EXPECT_NE(std::find(names.begin(), names.end(), "settings name animals Tiere"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "settings name animals Animals"), names.end());

    // The desktop's language again.
    settings->openPreferences();
    frames(1);
    ASSERT_TRUE(tapControl("preferences language desktop off"));
    EXPECT_EQ(Settings::Prefs.Language, "");
    EXPECT_EQ(zuvo::Localize::ChosenLocale, desktop);
    EXPECT_EQ(logged("Locale: " + desktop), 1);
}

TEST_F(PreferencesScreen, SwitchingTheChildLockOffEndsTheLockOfThisRun) {
    // The lock and the stored preference are separate: this locks the present run, while
    // StartChildLock below makes the page show its switch as on.
    kiwabi::ChildLock::enable(platform::Loop::main());
    auto p = Settings::Prefs;
    p.StartChildLock = true;
    Settings::setPreferences(p);
    int ended = 0;
    // Takes the app's part by counting the request and ending the lock itself. It refers to the
    // local count, so it must not be called once the test body is over.
    PreferencesEditor::EndChildLock = [&] {
        ++ended;
        kiwabi::ChildLock::disable();
    };
    auto page = PreferencesEditor::open();
    ASSERT_TRUE(page);
    // Under the lock the window keeps its full screen.
    ASSERT_TRUE(tapControl("preferences full screen off"));
    EXPECT_TRUE(fullScreenCalls.empty());
    EXPECT_TRUE(Settings::Prefs.StartFullScreen);

    ASSERT_TRUE(tapControl("preferences child lock on"));
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(kiwabi::ChildLock::enabled());
    EXPECT_FALSE(Settings::Prefs.StartChildLock);
    EXPECT_EQ(logged("Child lock ended by a parent"), 1);
    // On again: kept for the next start, nothing locks now.
    ASSERT_TRUE(tapControl("preferences child lock off"));
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(kiwabi::ChildLock::enabled());
    EXPECT_TRUE(Settings::Prefs.StartChildLock);
}

// In every language the page fits the screen without scrolling and no text is shrunk to
// less than three quarters of its size to fit its row.
TEST_F(PreferencesScreen, EveryTextFitsInEveryLanguage) {
    // Heights are measured with the project's own font configuration, so the limits do not depend
    // on the fonts of the machine.
    ASSERT_TRUE(
        platform::vector::Fonts::useConfiguration(fs::path(KIWABI_SOURCE_DIR) / "assets/fonts/fonts.conf").ok());
    // Measures an unshrunk line through the same text drawing, with a capital and a descender. The
    // sizes passed below have to follow the page's, or the three-quarter limits lose their
    // meaning.
    auto lineHeight = [](double size, bool bold) {
        platform::vector::TextFormat f("Arial", size, 0, bold, false, platform::vector::TextAlign::Left);
        return glim::GlimImage::fromText("Ag", f, true)->height();
    };
    const double label = lineHeight(28, true), hint = lineHeight(22, false), pill = lineHeight(26, true);
    std::vector<std::string> locales;
    for (const auto& n : zuvo::Localize::Named) locales.push_back(n.Locale);
    ASSERT_EQ(locales.size(), 7u);
    for (const auto& locale : locales) {
        SCOPED_TRACE(locale);
        // Set before the page is opened, so its texts are made in this language from the start.
        Kiwabi::useLanguage(locale);
        auto page = PreferencesEditor::open();
        ASSERT_TRUE(page && page->Scroller);
        EXPECT_LE(page->Scroller->ContentHeight, Kiwabi::LogicalScreenHeight - 40) << "no scrolling needed";
        int labels = 0, hints = 0, pills = 0;
        for (auto& o : page->Scroller->Content->Children) {
            // Measured in the scroller content's coordinates, the ones the panel's right edge is
            // compared in; the half unit allows for rounding.
            auto b = o->getBounds(page->Scroller->Content.get());
            ASSERT_TRUE(b);
            EXPECT_LE(b->x + b->width, PreferencesEditor::PANEL_X + PreferencesEditor::PANEL_WIDTH + 0.5)
                << o->Represents;
            if (o->Represents.rfind("preferences label ", 0) == 0) {
                ++labels;
                // If a full line were 32 high, this one could shrink to 24 but no further.
                EXPECT_GE(b->height, 0.75 * label) << o->Represents << " shrunk too far";
            } else if (o->Represents.rfind("preferences hint ", 0) == 0) {
                ++hints;
                EXPECT_GE(b->height, 0.75 * hint) << o->Represents;
            } else if (o->ID == "LanguageChoice") {
                ++pills;
                auto c = std::dynamic_pointer_cast<glim::GlimObjectContainer>(o);
                ASSERT_TRUE(c && !c->Children.empty());
                auto text = c->Children.back()->getBounds(c.get());
                EXPECT_GE(text->height, 0.75 * pill) << o->Represents;
                // Keeps 16 units free across the pill: one 120 wide leaves 104 for its text.
                EXPECT_LE(text->width, b->width - 16) << o->Represents;
            }
        }
        EXPECT_EQ(labels, 6);
        EXPECT_GE(hints, 1);
        // Seven named languages and the desktop's own. The counts also keep the loop from passing
        // with nothing measured if the texts it looks for change.
        EXPECT_EQ(pills, 8);
        page->close();
        // The settings screen's button keeps clear of its back button.
        auto settings = SettingsEditor::open();
        ASSERT_TRUE(settings->PreferencesButton);
        auto b = settings->PreferencesButton->getBounds(settings.get());
        auto back = settings->BackButton->getBounds(settings.get());
        EXPECT_GT(b->x, back->x + back->width + 40) << "the button's word is short enough";
        EXPECT_LE(b->x + b->width, Kiwabi::LogicalScreenWidth);
        // Closes the screen, so the next language gets a newly made one.
        settings->backToMain();
        frames(1);
    }
}

} // namespace
