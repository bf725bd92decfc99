// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/app/ChildLock.h"

#include <climits>
#include <set>

#include "glim/controls/GlimButton.h"
#include "glim/display/GlimStage.h"
#include "glim/events/TouchEvent.h"
#include "kiwabi/app/HoldRing.h"
#include "kiwabi/app/App.h"
#include "platform/Clock.h"
#include "platform/KeyboardEvent.h"
#include "platform/Loop.h"
#include "zuvo/Console.h"

namespace kiwabi {

namespace {
// Ahead of every other key listener, so nobody else sees a key the lock swallows.
constexpr int FIRST = INT_MAX;
// After the stage's input (which may start or end a press) and before the app draws.
constexpr int BEFORE_DRAW = 1;

// Times two kinds of hold, one to quit and one to press a guarded button, and swallows the
// keyboard meanwhile. Listeners on the loop and on the guarded buttons record key, close and touch
// events in one static Lock. update, run by those events and on every frame, turns the start times
// into progress, shows the rings and acts when a hold is complete: it quits the loop or runs the
// button's action. A hold whose cause has gone is dropped there too.
struct ButtonHold {
    std::weak_ptr<glim::GlimButton> Button;
    std::function<void()> Action;
    double Start = 0;
    std::shared_ptr<HoldRing> Ring;
};

// The state of the one lock. Loop doubles as the on switch, HeldNow tells whether Held describes a
// running hold, and Unlocked is the depth of nested runUnlocked calls.
struct Lock {
    platform::Loop* Loop = nullptr;
    std::set<std::uint32_t> KeysDown; // a key down while already down is the key repeating
    double QuitStart = -1;            // ms; -1 while nothing is held
    double LastClose = -1;            // ms of the last close request
    std::shared_ptr<HoldRing> QuitRing;
    ButtonHold Held;
    bool HeldNow = false;
    int Unlocked = 0;
    platform::Listener KeyDown, KeyUp, Close, Deactivate, Frame;
};

Lock& lock() {
    static Lock l;
    return l;
}

double now() {
    return platform::Clock::nowExact();
}

// Times compared with a little slack: a hold of exactly three seconds of stepped frames may
// come out a hair short in floating point.
double progressOf(double start, double seconds) {
    // Not capped here: 1.5 seconds into a 3-second hold gives 1500 / 3000 = 0.5, and a late frame
    // can give more than 1.
    return (now() - start) / (seconds * 1000) + 1e-9;
}

void dropQuitRing() {
    auto& l = lock();
    if (l.QuitRing) l.QuitRing->removeFromParent();
    l.QuitRing.reset();
}

void endQuitHold() {
    auto& l = lock();
    l.QuitStart = -1;
    // Forgetting the last request as well makes the next one log its notice again.
    l.LastClose = -1;
    dropQuitRing();
}

void endButtonHold() {
    auto& l = lock();
    if (l.Held.Ring) l.Held.Ring->removeFromParent();
    // This also clears the action, so a caller that still needs it must copy it first.
    l.Held = ButtonHold{};
    l.HeldNow = false;
}

void startQuitHold() {
    auto& l = lock();
    // A hold already running keeps its start; otherwise each repeated close request would put the
    // time back to zero.
    if (l.QuitStart < 0) l.QuitStart = now();
}

// The corner ring, on top of everything on the stage.
void showQuitRing(double progress) {
    auto& l = lock();
    auto stage = App::GameStage;
    if (!stage) return;
    if (!l.QuitRing) {
        HoldRing::Style s;
        s.Radius = ChildLock::QUIT_RING_RADIUS;
        s.Thickness = 9;
        s.Backdrop = true;
        s.Centre = HoldRing::Icon::Power;
        l.QuitRing = std::make_shared<HoldRing>(s);
        l.QuitRing->ID = "ChildLockQuitRing";
        l.QuitRing->Represents = "hold Escape to leave";
        // 16 + 34 + 14 = 64 units on both axes; the 14 leaves room for the half thickness and the
        // backdrop, which reach past the radius.
        double at = ChildLock::QUIT_RING_MARGIN + ChildLock::QUIT_RING_RADIUS + 14;
        l.QuitRing->setX(at);
        l.QuitRing->setY(at);
    }
    // Over every screen, even one opened during the hold; only the developer's layers (the
    // frame-rate box, the console's overlay), which the shell keeps last, stay above.
    auto top = stage->numChildren() > 0 ? stage->getChildAt(stage->numChildren() - 1) : nullptr;
    // Added when it is new or no longer on this stage; otherwise it is only moved up when
    // something else has come to lie above it.
    if (l.QuitRing->parent() != stage.get())
        stage->addChild(l.QuitRing);
    else if (top != l.QuitRing && top && top->ID != "FPSBox" && top->ID != "Overlay")
        stage->setChildIndex(l.QuitRing, stage->numChildren() - 1);
    l.QuitRing->setProgress(progress);
}
} // namespace

void ChildLock::enable() {
    enable(platform::Loop::main());
}

void ChildLock::enable(platform::Loop& loop) {
    auto& l = lock();
    // The old loop's listeners must go first, as the fields holding them are about to be
    // overwritten.
    if (l.Loop) disable();
    l.Loop = &loop;
    // The listeners are kept in the Lock because disable has to pass the same ones to
    // removeEventListener.
    l.KeyDown = platform::Listener(&ChildLock::onKeyDown);
    l.KeyUp = platform::Listener(&ChildLock::onKeyUp);
    l.Close = platform::Listener(&ChildLock::onCloseRequest);
    l.Deactivate = platform::Listener(&ChildLock::onDeactivate);
    l.Frame = platform::Listener(&ChildLock::onFrame);
    loop.addEventListener(platform::KeyboardEvent::KEY_DOWN, l.KeyDown, false, FIRST);
    loop.addEventListener(platform::KeyboardEvent::KEY_UP, l.KeyUp, false, FIRST);
    loop.addEventListener(platform::Loop::CLOSE_REQUEST, l.Close, false, FIRST);
    loop.addEventListener(platform::Loop::DEACTIVATE, l.Deactivate, false, FIRST);
    loop.addEventListener(platform::Loop::ENTER_FRAME, l.Frame, false, BEFORE_DRAW);
    zuvo::Console::info("Child lock on: hold Escape for 3 seconds to leave; hold the settings button for 2 seconds");
}

void ChildLock::disable() {
    auto& l = lock();
    if (!l.Loop) return;
    l.Loop->removeEventListener(platform::KeyboardEvent::KEY_DOWN, l.KeyDown);
    l.Loop->removeEventListener(platform::KeyboardEvent::KEY_UP, l.KeyUp);
    l.Loop->removeEventListener(platform::Loop::CLOSE_REQUEST, l.Close);
    l.Loop->removeEventListener(platform::Loop::DEACTIVATE, l.Deactivate);
    l.Loop->removeEventListener(platform::Loop::ENTER_FRAME, l.Frame);
    // Guarded buttons keep their touch listeners; with the lock off these start no hold.
    releaseScreens();
    l.KeysDown.clear();
    l.Unlocked = 0;
    l.Loop = nullptr;
}

bool ChildLock::enabled() {
    return lock().Loop != nullptr;
}

bool ChildLock::tapsPass() {
    return !enabled() || lock().Unlocked > 0;
}

void ChildLock::runUnlocked(const std::function<void()>& f) {
    if (!f) return;
    auto& l = lock();
    // A count and not a flag, so that the end of a nested call does not shut out taps for the
    // outer one. It is taken back on an exception too, or the lock would stay open.
    ++l.Unlocked;
    try {
        f();
    } catch (...) {
        --l.Unlocked;
        throw;
    }
    --l.Unlocked;
}

void ChildLock::holdToPress(const std::shared_ptr<glim::GlimButton>& button, std::function<void()> action) {
    if (!enabled() || !button) return;
    // Held weakly, since the button owns these listeners and a shared pointer inside them would
    // keep it alive for good.
    std::weak_ptr<glim::GlimButton> weak = button;
    auto shared = std::make_shared<std::function<void()>>(std::move(action));
    button->addEventListener(glim::TouchEvent::DOWN, platform::Listener([weak, shared](platform::Event&) {
                                 auto b = weak.lock();
                                 if (!b || !enabled()) return;
                                 // There is one hold at a time: a press on a second guarded button
                                 // replaces the first.
                                 endButtonHold();
                                 auto& l = lock();
                                 l.Held.Button = b;
                                 l.Held.Action = *shared;
                                 l.Held.Start = now();
                                 l.HeldNow = true;
                                 update();
                             }));
    auto let = platform::Listener([weak](platform::Event&) {
        auto& l = lock();
        // Only the button that owns the hold may end it; a release on another one changes nothing.
        if (l.HeldNow && l.Held.Button.lock() == weak.lock()) endButtonHold();
    });
    button->addEventListener(glim::TouchEvent::UP, let);
    button->addEventListener(glim::TouchEvent::OUT, let);
}

double ChildLock::quitHoldProgress() {
    auto& l = lock();
    return l.QuitStart < 0 ? 0 : std::min(1.0, progressOf(l.QuitStart, QUIT_HOLD));
}

double ChildLock::buttonHoldProgress() {
    auto& l = lock();
    return l.HeldNow ? std::min(1.0, progressOf(l.Held.Start, BUTTON_HOLD)) : 0;
}

// Ends the holds along with their rings. KeysDown is left alone, so repeats from an Escape still
// down do not start a new hold.
void ChildLock::releaseScreens() {
    endQuitHold();
    endButtonHold();
}

void ChildLock::onKeyDown(platform::Event& e) {
    // Swallowed before the type is looked at, so even an event that is not a KeyboardEvent goes no
    // further.
    e.preventDefault();
    e.stopImmediatePropagation();
    auto* k = dynamic_cast<platform::KeyboardEvent*>(&e);
    if (!k) return;
    auto& l = lock();
    bool repeat = !l.KeysDown.insert(k->keyCode).second;
    // Repeats stop here, so one long press reaches the screen's back handler once and not over and
    // over.
    if (repeat) return;
    if (k->keyCode == platform::KeyboardEvent::BACK) {
        startQuitHold();
        update();
    }
    // The screen that owns the back key still gets it (a game ends on back); the menu owns none.
    if (k->keyCode == platform::KeyboardEvent::BACK || k->keyCode == platform::KeyboardEvent::MENU)
        App::routeBackKey();
}

void ChildLock::onKeyUp(platform::Event& e) {
    e.preventDefault();
    e.stopImmediatePropagation();
    auto* k = dynamic_cast<platform::KeyboardEvent*>(&e);
    if (!k) return;
    auto& l = lock();
    l.KeysDown.erase(k->keyCode);
    // With the key out of the set, update drops the quit hold at once, unless a recent close
    // request still carries it.
    if (k->keyCode == platform::KeyboardEvent::BACK) update();
}

void ChildLock::onCloseRequest(platform::Event& e) {
    // Unlike the keys, the request still travels on to other listeners; only its default action is
    // stopped.
    e.preventDefault();
    auto& l = lock();
    if (l.LastClose < 0) zuvo::Console::info("Child lock: the close request waits for a 3-second hold");
    // Must be set before update runs: a hold with neither Escape down nor a recent request is
    // ended there.
    l.LastClose = now();
    startQuitHold();
    update();
}

// Key releases may be lost while the window is in the background: nothing counts as held.
void ChildLock::onDeactivate(platform::Event&) {
    lock().KeysDown.clear();
    update();
}

void ChildLock::onFrame(platform::Event&) {
    update();
}

void ChildLock::update() {
    auto& l = lock();
    if (!l.Loop) return;

    // The quit hold lives while Escape is down or the last close request is at most a second old.
    // A single request therefore shows the ring for one second, up to a third of the circle, while
    // requests every half second carry it to the full three.
    if (l.QuitStart >= 0) {
        bool escape = l.KeysDown.count(platform::KeyboardEvent::BACK) > 0;
        bool closing = l.LastClose >= 0 && now() - l.LastClose <= CLOSE_REPEAT_GAP * 1000;
        if (!escape && !closing) {
            endQuitHold();
        } else {
            double p = progressOf(l.QuitStart, QUIT_HOLD);
            showQuitRing(p);
            if (p >= 1) {
                zuvo::Console::info(escape ? "Child lock: Escape held, leaving" : "Child lock: close held, leaving");
                // Cleared before quitting, so that a further frame does not find a finished hold
                // and quit again.
                endQuitHold();
                l.Loop->quit(0);
                // Quitting wins over a button hold that completes in the same frame.
                return;
            }
        }
    }

    if (l.HeldNow) {
        // A button destroyed during the hold gives null here and ends it the same way as a hidden
        // one.
        auto button = l.Held.Button.lock();
        // The button left the screen (or was hidden) under the finger: the hold ends.
        bool shown = button && button->stage();
        // The button counts as shown only if it and all its parents are visible; the walk stops at
        // the first hidden one.
        for (glim::GlimObject* o = button.get(); shown && o; o = o->parent()) shown = o->visible;
        if (!shown) {
            endButtonHold();
            return;
        }
        double p = progressOf(l.Held.Start, BUTTON_HOLD);
        // Built on the first update of the hold and sized from the button's image. A face of 100
        // gives thickness 9 and radius 50 - 4.5 - 1 = 44.5, so the outer edge at 49 stays just
        // inside the face. Without an image the minimums apply: thickness 6, radius 10.
        if (!l.Held.Ring) {
            double w = button->ButtonImage ? button->ButtonImage->width() : 0;
            double h = button->ButtonImage ? button->ButtonImage->height() : 0;
            double face = std::min(w, h); // a round face, its shadow below it
            HoldRing::Style s;
            s.Thickness = std::max(6.0, face * 0.09);
            s.Radius = std::max(10.0, face / 2 - s.Thickness / 2 - 1);
            s.TrackAlpha = 0.6;
            l.Held.Ring = std::make_shared<HoldRing>(s);
            l.Held.Ring->ID = "ChildLockButtonRing";
            l.Held.Ring->Represents = "hold for parents";
            l.Held.Ring->setX(w / 2);
            // Half the face and not half the height: an image of 100 x 110 has its ring centred at
            // (50, 50), clear of the shadow.
            l.Held.Ring->setY(face / 2);
            button->addChild(l.Held.Ring);
        }
        l.Held.Ring->setProgress(p);
        if (p >= 1) {
            // Copied first, because endButtonHold wipes Held. The hold is over before the action
            // runs, so the action can safely lead back into the lock, and runUnlocked lets its
            // taps on guarded buttons through.
            auto action = l.Held.Action;
            zuvo::Console::info("Child lock: button held, opening");
            endButtonHold();
            if (action) runUnlocked(action);
        }
    }
}

} // namespace kiwabi
