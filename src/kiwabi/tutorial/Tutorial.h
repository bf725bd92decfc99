// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parents' tutorial: once, on first use, it walks a parent through making a collection
// over the real screens: open the settings, add a collection, add an item with a photo,
// record its name, go back, and what the switches do.
//
// Each step slides in a speech bubble with its text and, for most steps, flies in an arrow
// that points at the control to press and then bobs. The whole screen is blocked except a
// tap area (FauxButton) lying exactly over that control: a tap on it takes the bubble and
// the arrow away and, FORWARD_DELAY seconds later, hands the tap on to the real control,
// which then does its normal work. The next step waits for the app-wide notice that the
// resulting screen is ready ("SettingsReady", "CollectionEditorReady", "NoImageCaptured",
// "RecordingDone"). Three taps on the hidden square in the bottom-right corner skip the
// rest. At the end the settings store records that it has been shown.
//
// A step whose control cannot be found ends the tutorial (logged) rather than leaving the
// screen blocked. Under the child lock the first step adds a line about holding the
// settings button, and its forwarded tap opens the settings without the hold.
//
// Everything is static: there is one tutorial for the run.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Fn.h"

namespace glim {
class GlimImage;
class GlimTexture;
class GlimObject;
class GlimTapTarget;
} // namespace glim
namespace platform {
class Event;
class EventDispatcher;
} // namespace platform
namespace platform::vector {
class Group;
class SvgSheet;
class TextField;
} // namespace platform::vector

namespace kiwabi {

class Tutorial {
public:
    // What a step waits for before it shows.
    enum class Wait { None, SettingsReady, CollectionEditorReady, NextCollectionEditor, RecordingDone };
    // The screen whose control a step points at.
    enum class Screen { Stage, SettingsEditor, CollectionEditor };

    struct Step {
        const char* Text;   // string key
        double DialogY;     // where the bubble stops
        const char* Target; // ID of the control, or none: the whole screen
        Screen In;
        double ArrowAngle; // degrees
        Wait ShownWhen;
    };
    static const std::array<Step, 7> STEPS;

    static constexpr const char* CHILD_LOCK_LINE = "TutorialChildLock";
    static constexpr double SLIDE_TIME = 0.5;
    static constexpr double FORWARD_DELAY = 0.51;
    static constexpr double BOB_TIME = 1, BOB_DISTANCE = 20;
    static constexpr double SKIP_SIZE = 100;
    static constexpr unsigned SKIP_TAPS = 3;

    // The tutorial is running: the shell swallows every key and the outliner offers no back.
    static inline bool Active = false;
    // Whether the device can take photos; none: the settings editor's own answer (the
    // desktop's photo picker is always there).
    static inline std::function<bool()> HasCamera;
    // Where the screens' notices arrive; none: the app object (App::Notices).
    static inline platform::EventDispatcher* Notices = nullptr;

    static inline std::shared_ptr<glim::GlimImage> CurrDialog;
    static inline std::shared_ptr<glim::GlimImage> Arrow;
    static inline std::shared_ptr<glim::GlimTapTarget> TapBlocker;
    static inline std::shared_ptr<glim::GlimTapTarget> FauxButton;
    static inline std::shared_ptr<glim::GlimTapTarget> SkipButton;
    static inline unsigned SkipClickedTimes = 0;

    // Makes the main menu start the tutorial and the shell ask whether it runs.
    static void install();
    // Starts it when the main menu has its settings button (there is a microphone) and the
    // device can take photos; otherwise nothing happens (the next main menu tries again).
    static void start();
    // Takes everything away, records that the tutorial has been shown and clears Active.
    static void end();
    // The step on the screen (1 to 7), or 0 while waiting for a screen or not running.
    static int shownStep();
    // The step that waits for its screen (1 to 7), or 0.
    static int waitingStep();
    // The text step index (0 to 6) shows: under the child lock the first step's has a line more.
    static std::string textOf(std::size_t index);
    // Drops everything without recording anything (tests; the stage is going).
    static void reset();

    // The bubble: drawn round its text, with the same margin above and below it.
    static constexpr double BUBBLE_X = 6, BUBBLE_WIDTH = 608, BUBBLE_RADIUS = 44, BUBBLE_SHADOW = 8;
    static constexpr double BUBBLE_PADDING = 28, BUBBLE_MIN_HEIGHT = 110, BUBBLE_LINE = 8;
    static constexpr std::uint32_t BUBBLE_LINE_COLOR = 0x4AA3DF;
    // The first line's letters start this far below the field's top (the font's leading): the
    // field goes up by as much, so the letters sit in the middle.
    static constexpr double TEXT_RAISE = 10;
    // The star's middle: on the bubble's top-left corner, up and out of the text's way.
    static constexpr double STAR_X = 16, STAR_Y = 14;

private:
    static void begin(std::size_t index);
    static void show(std::size_t index);
    static std::shared_ptr<glim::GlimObject> findTarget(const Step& step);
    static std::shared_ptr<glim::GlimImage> makeDialog(const std::string& text);
    // The bubble round a text field whose text is set: sized to the text, the star on its corner.
    static std::shared_ptr<platform::vector::Group> makeBubble(const std::shared_ptr<platform::vector::TextField>& field,
                                                              const std::shared_ptr<platform::vector::Group>& star);
    static void flyArrow(const std::shared_ptr<glim::GlimObject>& target, double angle);
    static void onFauxClick(platform::Event& e);
    static void onSkipClick(platform::Event& e);
    static const platform::Fn<void(platform::Event&)>& fauxListener();
    static void finishStep(unsigned run, std::size_t index, std::shared_ptr<platform::Event> click);
    static void listen(bool on);
    static void onNotice(platform::Event& e);
    static platform::EventDispatcher* notices();

    static inline std::shared_ptr<platform::vector::SvgSheet> DialogSource;
    static inline std::shared_ptr<glim::GlimTexture> ArrowTexture;
    static inline std::size_t CurrStep = 0;
    static inline bool Showing = false, Waiting = false, Listening = false;
    static inline unsigned Run = 0; // counts starts and ends, so a pending finish knows its run
    static inline std::weak_ptr<glim::GlimObject> CurrTarget;
};

} // namespace kiwabi
