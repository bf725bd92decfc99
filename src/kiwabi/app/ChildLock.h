// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's child lock (--child-lock): a small child mashing the keyboard can neither
// leave the app nor wander into the parents' screens.
//
// - Every key is swallowed ahead of every other listener. The back and menu keys still do
//   what the screen that owns them says (a game still ends on back), but where no screen
//   owns them (the main menu) they are kept instead of closing the app.
// - The parent's way out: Escape (the desktop's back key) held for QUIT_HOLD seconds, while
//   a ring fills in the top-left corner. Let go sooner and nothing happens.
// - The window's close request (the window manager's close button or Alt+F4) counts as the
//   same hold: requests that keep coming, as a held Alt+F4 repeats, quit after QUIT_HOLD
//   seconds; a single one only shows the ring for a moment. The session ending (SIGTERM) is
//   no close request and quits as usual.
// - A button guarded with holdToPress (the main menu's settings button) works only when
//   pressed and held for BUTTON_HOLD seconds, while a ring fills round it; a tap does nothing.
//
// The lock is static, as it exists once for the run. Hold times run on the millisecond clock,
// so a hold takes the same time however fast frames come.
#include <functional>
#include <memory>

namespace platform {
class Loop;
class Event;
} // namespace platform
namespace glim {
class GlimButton;
}

namespace kiwabi {

class ChildLock {
public:
    static constexpr double QUIT_HOLD = 3;         // seconds of Escape, or of close requests
    static constexpr double BUTTON_HOLD = 2;       // seconds on a guarded button
    static constexpr double CLOSE_REPEAT_GAP = 1;  // close requests closer than this make one hold
    static constexpr double QUIT_RING_RADIUS = 34; // the corner ring, in logical units
    static constexpr double QUIT_RING_MARGIN = 16;

    // Turns the lock on for the run, on the app's loop (tests give their own).
    static void enable();
    static void enable(platform::Loop& loop);
    // Turns it off again and drops its rings (tests; the app keeps it for the whole run).
    static void disable();
    static bool enabled();

    // Whether a tap on a guarded button may do its work: always without the lock; under it
    // only inside runUnlocked.
    static bool tapsPass();
    // Runs f as a parent's own action: taps on guarded buttons during it work without the
    // hold. The parents' tutorial hands its forwarded tap to the settings button through it.
    static void runUnlocked(const std::function<void()>& f);
    // Under the lock, a press held BUTTON_HOLD seconds on the button calls action, with a
    // ring filling round the button's face; releasing or sliding off before cancels. Without
    // the lock it does nothing.
    static void holdToPress(const std::shared_ptr<glim::GlimButton>& button, std::function<void()> action);

    // How far the holds have come, 0 to 1 (0 when nothing is held).
    static double quitHoldProgress();
    static double buttonHoldProgress();
    // Drops the rings it shows (the stage is going).
    static void releaseScreens();

private:
    static void onKeyDown(platform::Event& e);
    static void onKeyUp(platform::Event& e);
    static void onCloseRequest(platform::Event& e);
    static void onDeactivate(platform::Event& e);
    static void onFrame(platform::Event& e);
    static void update();
};

} // namespace kiwabi
