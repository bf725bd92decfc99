// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one event thread. Everything the app sees arrives here, one after another: frame
// notices, timers, work posted from other threads, window and input events.
//
// Events dispatched on the loop:
//   "enterFrame"  Event, once per frame; listener priority orders it (higher first)
//   "resize"      ResizeEvent, with the size of the window's app area (AppArea)
//   "keyDown"/"keyUp"  KeyboardEvent (cancelable; a prevented "keyDown" skips the default
//                 action: BACK quits the app)
//   "textInput"   TextInputEvent
//   "activate"/"deactivate"  Event, when the app gains or loses the foreground
//   "exposed"     Event, when the window must be shown again (it lost what it showed)
//   "invoke"      InvokeEvent, held until someone listens for it, then delivered once
//   "closeRequest"  Event (cancelable), when the window is asked to close (its close button,
//                 the window manager's Alt+F4); unprevented, it goes on to "exiting". The
//                 session ending (SIGTERM) skips it.
//   "exiting"     Event (cancelable), before the app quits because the user closed it
//   "pointerDown"/"pointerMove"/"pointerUp"  PointerEvent, in pixels of the app area (a
//                 mouse leaving the window sends a move to (-1, -1)). Beside an area with
//                 bars: a press on a bar goes nowhere, a mouse hovering there has left, and
//                 a pointer that is down goes on along the area's nearest edge)
//   "uncaughtError"  ErrorEvent, for an exception that escaped a listener, timer or post
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/AppArea.h"
#include "platform/Clock.h"
#include "platform/EventDispatcher.h"
#include "platform/InvokeEvent.h"
#include "platform/KeyboardEvent.h"
#include "platform/PointerEvent.h"
#include "platform/Random.h"
#include "platform/ResizeEvent.h"
#include "platform/TextInputEvent.h"

union SDL_Event;
struct SDL_WindowEvent;
struct SDL_KeyboardEvent;
struct SDL_TouchFingerEvent;

namespace platform {

class Window;

class Loop : public EventDispatcher {
public:
    static constexpr const char* ENTER_FRAME = "enterFrame";
    static constexpr const char* ACTIVATE = "activate";
    static constexpr const char* DEACTIVATE = "deactivate";
    static constexpr const char* CLOSE_REQUEST = "closeRequest";
    static constexpr const char* EXITING = "exiting";
    static constexpr const char* EXPOSED = "exposed";
    static constexpr const char* UNCAUGHT_ERROR = "uncaughtError";

    Loop();
    ~Loop() override;

    // The app's loop. Other instances exist for tests only.
    static Loop& main();
    // Back to how a new loop starts: no timers, posted work, headless mode, frame count,
    // quit request or invocation. Listeners stay: whoever added one removes it.
    void reset();

    void setFrameRate(double fps); // values <= 0 or not finite are ignored
    double frameRate() const { return fps_; }
    std::uint64_t frameCount() const { return frames_; }

    // One-shot timers on the millisecond clock; ids are never 0. Clearing an unknown or
    // finished id does nothing.
    int setTimeout(double ms, std::function<void()> f);
    void clearTimeout(int id);

    // Thread-safe; the function runs on the event thread before the next frame notice.
    void post(std::function<void()> f);
    // Work on another thread whose result will be posted here (a picture being decoded).
    // A headless run waits for it before each frame it steps, so a scripted run sees the
    // result at the same frame however busy the machine is. Thread-safe; pair each begin
    // with one end, after the result is posted.
    void beginBackgroundWork();
    void endBackgroundWork();
    // Waits for the background work and runs what it posts (and due timers), again, until no
    // work is left and nothing new was posted; false when that took more than maxMs of the
    // real clock. A test waits on it for a decode, not on sleeps.
    bool settle(double maxMs = 60000);

    // Real mode: paced frames until quit(). Returns the exit code. Between frames the thread
    // sleeps until the next frame is due, waking only for posted work and due timers.
    int run();
    // Real mode for a while: paced frames for `ms` milliseconds of the real clock (or until
    // quit()). A scripted run uses it to show the app as it runs (benchmarks).
    void runFor(double ms);
    // Headless: manual clock, the caller steps frames. Turning it on makes the clock manual.
    void setHeadless(bool headless);
    bool headless() const { return headless_; }
    // Headless: per frame the clock advances by 1000/fps ms, then window events are
    // pumped, posted work runs, due timers fire and the frame notice is dispatched.
    void stepFrames(int n = 1);
    // Runs posted work and due timers now, without a frame (also real mode).
    void runPending();

    void quit(int exitCode = 0);
    bool quitting() const { return quitting_; }
    int exitCode() const { return exitCode_.load(); }

    // The invocation notice: set once by main(); delivered as "invoke" at the first frame
    // that has a listener for it.
    void setInvocation(std::vector<std::string> arguments, std::string currentDirectory);
    const std::vector<std::string>& invocationArguments() const { return invokeArgs_; }
    const std::string& invocationDirectory() const { return invokeDir_; }

    // Input as the window would deliver it (automation and tests). injectKey dispatches
    // "keyDown" then "keyUp" and applies the default action of an unprevented key down;
    // it returns false when a listener prevented the default.
    void injectPointer(const std::string& type, int pointerId, double x, double y, bool isTouch = false);
    bool injectKey(std::uint32_t keyCode, std::uint32_t charCode = 0);
    bool injectKeyDown(std::uint32_t keyCode, std::uint32_t charCode = 0, bool shift = false, bool ctrl = false,
                       bool alt = false);
    void injectKeyUp(std::uint32_t keyCode, std::uint32_t charCode = 0);
    void injectText(const std::string& text);
    void setActive(bool active); // dispatches "activate"/"deactivate" on a change only
    bool active() const { return active_; }
    void notifyResize(int width, int height); // dispatches "resize" on a change only
    // Records the size the window opened with (no event).
    void setKnownSize(int width, int height) {
        lastWidth_ = width;
        lastHeight_ = height;
    }
    void setKnownArea(const AppArea& area) {
        lastArea_ = area;
        setKnownSize(area.ownWidth(), area.ownHeight());
    }
    // The attached window changed size: "resize" with its app area's size, or "exposed" when
    // only the bars beside the area or its scale changed (what the window showed is gone).
    void windowSizeChanged();
    // The user asked to close the app: "exiting", then quit unless it was prevented.
    void requestExit();
    // The window was asked to close: "closeRequest", then requestExit() unless it was prevented.
    void requestClose();

    // Dispatch guarded by the loop's top-level catch: an exception from a listener is
    // reported as "uncaughtError" (or on standard error when nobody listens).
    bool safeDispatch(Event& event);

    // The window whose SDL events this loop pumps (set by Window itself).
    void attachWindow(Window* window) { window_ = window; }
    void detachWindow(Window* window) {
        if (window_ == window) window_ = nullptr;
    }
    Window* window() const { return window_; }

    // Reads and dispatches pending SDL events (only when SDL's video is running).
    void pumpEvents();

private:
    // One per family of SDL events that pumpEvents reads.
    void handleAppEvent(const SDL_Event& ev); // quit, background, foreground
    void handleWindowEvent(const SDL_WindowEvent& ev);
    void handleKeyEvent(const SDL_KeyboardEvent& ev);
    void handleMouseEvent(const SDL_Event& ev); // buttons and motion
    void handleFingerEvent(const SDL_TouchFingerEvent& ev);
    // A pointer event at drawable pixel (x, y), moved into the window's app area. Returns
    // whether it was delivered.
    bool deliverPointer(const char* type, int pointerId, double x, double y, bool isTouch);

    void frame();
    void runPaced(double untilMs);
    void runPosted();
    void runDueTimers();
    void deliverInvoke();
    void reportUncaught(const std::string& where, const std::string& what);
    template <class F> void guarded(const char* where, F&& f);

    struct Timer {
        int id;
        double due;
        std::uint64_t order;
        std::function<void()> f;
    };
    double fps_ = 60;
    std::uint64_t frames_ = 0;
    bool headless_ = false;
    // Headless stepping: the clock is set to anchor + steps * 1000 / fps rather than advanced
    // by repeated sums, which drift (sixty sums of 1000/60 fall short of 1000).
    double stepAnchor_ = 0, lastStepTime_ = -1, stepFps_ = 0;
    std::uint64_t stepsSinceAnchor_ = 0;
    std::atomic<bool> quitting_{false};
    int backgroundWork_ = 0; // guarded by postMutex_
    std::atomic<int> exitCode_{0};
    bool active_ = true;
    int lastWidth_ = -1, lastHeight_ = -1;
    AppArea lastArea_;
    int nextTimerId_ = 1;
    std::uint64_t timerOrder_ = 0;
    std::vector<Timer> timers_;
    std::mutex postMutex_;
    std::condition_variable postCv_;
    std::vector<std::function<void()>> posted_;
    bool invokePending_ = false;
    std::vector<std::string> invokeArgs_;
    std::string invokeDir_;
    Window* window_ = nullptr;
    bool reporting_ = false;
    std::map<int, bool> pressed_;         // pointers that are down
    std::map<std::int64_t, int> fingers_; // SDL finger id -> pointer id
};

} // namespace platform
