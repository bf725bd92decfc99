// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The home screen: the title, four card buttons (memory, outline, puzzle, trace), each
// decorated with a picture from the collection its game will play, stars rising behind
// them, the copyright line and, where there is a microphone, the parents' settings button.
//
// Game k plays the active collection at (CollectionIndex + k) modulo their number, so the
// four buttons show four neighbouring collections of the rotation, which moves on each
// time a game ends. A game starts on the press itself: the menu zooms away round the
// finger, the collection loads and the game turns in.
//
// The whole menu waits a third of a second, with the shared clock paused, before the title
// and the buttons bounce in together from below the screen.
//
// A menu nobody touches rests: after REST_AFTER seconds without a touch, a pointer move or a
// key its stars stop emitting, those in the air finish their lives and nothing is drawn any
// more. The next input brings the stars back at once.
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "glim/display/GlimObjectContainer.h"

namespace glim {
class GlimButton;
class GlimEmitter;
class GlimImage;
class TouchEvent;
} // namespace glim
namespace platform::vector {
class Node;
}
namespace zuvo {
class Time;
}

namespace kiwabi {

class Collection;

class MainMenu : public glim::GlimObjectContainer {
public:
    using CollectionPtr = std::shared_ptr<Collection>;

    // Set by the settings editor when the active collections changed: the next show()
    // builds a new menu.
    static inline bool CollectionsUpdated = false;
    static constexpr double BounceInTime = 0.6;
    static constexpr double PAUSED_START = 1.0 / 3;
    static constexpr double TUTORIAL_DELAY = 0.6;
    static constexpr double REST_AFTER = 60;
    // The quiet time a menu waits before it rests (REST_AFTER; tests make it shorter).
    static inline double RestAfter = REST_AFTER;

    // Whether the device has a microphone (the settings button and the tutorial need one).
    static inline std::function<bool()> HasMicrophone;
    // The settings button without a microphone too: on the desktop a parent may have none but
    // always has photos, so collections can still be switched and made (without recorded
    // names). The tutorial, which records a name, still needs a microphone.
    static inline bool SettingsWithoutMicrophone = false;
    // Starts the parents' tutorial (when the settings store says it has not been shown).
    static inline std::function<void()> StartTutorial;
    // Opens the settings editor; it calls show() on the menu when it closes.
    static inline std::function<void()> OpenSettings;
    // The statics above as they start.
    static void reset() {
        CollectionsUpdated = false;
        HasMicrophone = nullptr;
        SettingsWithoutMicrophone = false;
        StartTutorial = nullptr;
        OpenSettings = nullptr;
        RestAfter = REST_AFTER;
    }

    // Makes the shell build this menu (App::MainMenuFactory).
    static void install();
    static std::shared_ptr<MainMenu> create();

    // The index into the active collections that game button k plays with; -1 when there
    // are none.
    static int collectionIndexFor(int k, int rotationIndex, int count);
    // The collection game button k plays: the one at its rotation place; when that one has
    // no items, the next active one with items; when no active collection has any, the
    // first built-in one with items. None when there is nothing to play at all.
    static CollectionPtr collectionFor(int k);
    // The footer's copyright line: 16 units high, made smaller when a long translation
    // would not fit across the screen with FOOTER_MARGIN to spare at each side.
    static std::shared_ptr<glim::GlimImage> footerLine(const std::string& text);
    static constexpr double FOOTER_MARGIN = 12;

    void show();
    void hide();

    // Touch-down on game button k.
    void startGame(int k, double stageX, double stageY);
    bool isZooming() const { return Zooming; }

    // Resting: the stars wind down (rest) or come back (wake); any input wakes the menu and
    // starts the quiet time anew.
    bool isResting() const { return Resting; }
    void rest();
    void wake();

    std::shared_ptr<glim::GlimButton> SettingsButton;
    // One of each per game of the games table, in its order.
    std::vector<std::shared_ptr<glim::GlimObjectContainer>> GameButtons;
    std::vector<CollectionPtr> ButtonCollections;
    // The stars of each button, kept while they are wound down and gone from the button.
    std::vector<std::shared_ptr<glim::GlimEmitter>> ButtonStars;

    MainMenu();
    ~MainMenu() override;

    // A menu that leaves the stage stops at once whatever it still had running: its bounce-in,
    // its hold on the shared clock and the tutorial it would have started.
    void removedFromStage(glim::GlimStage* stage) override;
    void addedToStage() override;

private:
    void resumeSharedClockAfter(double seconds);
    void endPausedStart();
    void build();
    void addGameButton(int k);
    void decorate(int k, const std::shared_ptr<platform::vector::Node>& picture);
    void removeButtonListeners();
    void settingsClicked();
    void onInput(platform::Event& event);
    void restCheck();
    void listenForInput(bool on);

    std::vector<std::pair<std::shared_ptr<glim::GlimObjectContainer>, platform::Listener>> ButtonListeners;
    bool Zooming = false;
    // Runs the paused first third of a second; gone once the shared clock runs again.
    std::shared_ptr<zuvo::Time> StartClock;
    bool Resting = false;
    bool ListeningForInput = false;
    double LastInput = 0; // shared clock time of the last input (or of the menu's start)
};

} // namespace kiwabi
