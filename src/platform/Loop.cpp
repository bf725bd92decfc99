// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Loop.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <map>
#include <string_view>

#include "platform/Debug.h"
#include "platform/Window.h"

namespace platform {

namespace {
// SDL key codes to the codes the app's screens test (see KeyboardEvent).
std::uint32_t mapKeyCode(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        return KeyboardEvent::BACK;
    case SDLK_MENU:
    case SDLK_APPLICATION:
        return KeyboardEvent::MENU;
    case SDLK_LEFT:
        return KeyboardEvent::LEFT;
    case SDLK_UP:
        return KeyboardEvent::UP;
    case SDLK_RIGHT:
        return KeyboardEvent::RIGHT;
    case SDLK_DOWN:
        return KeyboardEvent::DOWN;
    case SDLK_DELETE:
        return KeyboardEvent::DELETE;
    case SDLK_BACKQUOTE:
        return KeyboardEvent::BACKQUOTE;
    default:
        break;
    }
    // Letters take the code of their capital whether or not Shift is down: SDLK_c is 99 and
    // becomes 99 - 97 + 65 = 67. What remains keeps SDL's own number, which for Enter, Tab,
    // Backspace and Space is already the constant in KeyboardEvent.
    if (sym >= SDLK_a && sym <= SDLK_z) return std::uint32_t(sym - SDLK_a + 'A');
    return std::uint32_t(sym);
}

// Unlike the key code, the character follows Shift for letters: the A key gives 97 alone and 65
// with Shift, while its key code is 65 both times. A key with no printable ASCII character gives
// 0.
std::uint32_t charCodeOf(SDL_Keycode sym, bool shift) {
    if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) return 13;
    if (sym == SDLK_TAB) return 9;
    if (sym == SDLK_BACKSPACE) return 8;
    if (sym >= 32 && sym < 127) {
        if (shift && sym >= 'a' && sym <= 'z') return std::uint32_t(sym - 'a' + 'A');
        return std::uint32_t(sym);
    }
    return 0;
}
} // namespace

Loop::Loop() = default;
Loop::~Loop() = default;

Loop& Loop::main() {
    static Loop loop;
    return loop;
}

void Loop::reset() {
    std::vector<std::function<void()>> posted;
    {
        // The lock covers just the swap. Destroying a posted function may call post(), which takes
        // this same non-recursive mutex and would deadlock if it were still held.
        std::lock_guard lock(postMutex_);
        posted.swap(posted_);
    }
    auto timers = std::move(timers_);
    timers_.clear();
    posted.clear(); // what they hold may post or set timers as it goes: after the lists are empty
    timers.clear();
    fps_ = 60;
    frames_ = 0;
    headless_ = false;
    stepAnchor_ = 0;
    // A stepFps_ of 0 cannot equal a valid rate, so the next stepFrames() takes a new anchor from
    // the clock as it then stands.
    lastStepTime_ = -1;
    stepFps_ = 0;
    stepsSinceAnchor_ = 0;
    quitting_ = false;
    exitCode_ = 0;
    active_ = true;
    lastWidth_ = lastHeight_ = -1;
    lastArea_ = {};
    // Ids start over, so an id kept from before the reset may name a different timer afterwards.
    nextTimerId_ = 1;
    timerOrder_ = 0;
    invokePending_ = false;
    invokeArgs_.clear();
    invokeDir_.clear();
}

void Loop::setFrameRate(double fps) {
    // The cap keeps a frame period at 1 ms or more, and a rejected rate leaves the previous one in
    // force. fps_ is a divisor in stepFrames() and runPaced(), so it must stay above 0.
    if (std::isfinite(fps) && fps > 0) fps_ = std::min(fps, 1000.0);
}

int Loop::setTimeout(double ms, std::function<void()> f) {
    // Negative, NaN and infinite delays become 0. The function still does not run inside this
    // call; it waits for the next runDueTimers().
    if (!std::isfinite(ms) || ms < 0) ms = 0;
    int id = nextTimerId_;
    // After the largest int the ids go back to 1, skipping 0. That is why timers due together are
    // ordered by timerOrder_ and not by id.
    nextTimerId_ = nextTimerId_ == std::numeric_limits<int>::max() ? 1 : nextTimerId_ + 1;
    timers_.push_back(Timer{id, Clock::nowExact() + ms, timerOrder_++, std::move(f)});
    return id;
}

void Loop::clearTimeout(int id) {
    std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
}

void Loop::post(std::function<void()> f) {
    // An empty function is dropped here, so runPosted() can call what it finds without testing it.
    if (!f) return;
    {
        std::lock_guard lock(postMutex_);
        posted_.push_back(std::move(f));
    }
    // settle(), stepFrames() and runPaced() wait on this one condition variable for different
    // conditions, so every waiter is woken to test its own.
    postCv_.notify_all();
}

void Loop::setHeadless(bool headless) {
    headless_ = headless;
    Clock::setManual(headless);
}

template <class F> void Loop::guarded(const char* where, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        reportUncaught(where, e.what());
    } catch (...) {
        reportUncaught(where, "unknown exception");
    }
}

void Loop::reportUncaught(const std::string& where, const std::string& what) {
    std::string text = where + ": " + what;
    // An error raised while the handler is still running, for instance from a timer it runs
    // through runPending(), goes to the log instead of calling the handler again.
    if (!reporting_ && hasEventListener(UNCAUGHT_ERROR)) {
        reporting_ = true;
        ErrorEvent e(UNCAUGHT_ERROR, text);
        try {
            // This is dispatchEvent() and not safeDispatch(), which would send an exception from
            // the handler back into this method.
            dispatchEvent(e);
        } catch (...) {
            logLine(LogLevel::Error, "Uncaught error in the uncaught-error handler: " + text);
        }
        reporting_ = false;
    } else {
        logLine(LogLevel::Error, "Uncaught error in " + text);
    }
}

bool Loop::safeDispatch(Event& event) {
    // A listener that throws counts as not having prevented the event: the result stays true, so a
    // failing "exiting" listener does not keep the app open.
    bool result = true;
    guarded(event.type().c_str(), [&] { result = dispatchEvent(event); });
    return result;
}

void Loop::runPosted() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(postMutex_);
        // The batch is taken out under the lock and run without it, so a posted function may
        // itself call post().
        work.swap(posted_);
    }
    // Work posted while these run waits for the next round, so a chain cannot starve frames.
    for (auto& f : work) guarded("posted call", f);
}

void Loop::runDueTimers() {
    // The time is read once, so a timer set by another timer of this round, even with a delay of
    // 0, normally waits for the next round unless the clock reads the same at both; the list below
    // is fixed before the first one runs in either case.
    double now = Clock::nowExact();
    std::vector<Timer> due;
    // Only id, due time and order are copied. The function stays in timers_, where clearTimeout()
    // can still remove it before its turn.
    for (const auto& t : timers_)
        if (t.due <= now) due.push_back(Timer{t.id, t.due, t.order, nullptr});
    // Earliest due first, then in the order they were set: of delays 20, 10 and 10 set at the same
    // moment, the second runs first, then the third, then the first.
    std::sort(due.begin(), due.end(),
              [](const Timer& a, const Timer& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    for (const auto& d : due) {
        // An earlier timer of this round may have cleared this one.
        auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == d.id; });
        if (it == timers_.end()) continue;
        // The function is moved out and its entry erased before the call, because the function may
        // set or clear timers. That changes timers_ and would invalidate the iterator, or destroy
        // the function while it runs.
        auto f = std::move(it->f);
        timers_.erase(it);
        if (f) guarded("timer", f);
    }
}

void Loop::runPending() {
    runPosted();
    runDueTimers();
}

void Loop::deliverInvoke() {
    if (!invokePending_ || !hasEventListener(InvokeEvent::INVOKE)) return;
    // Cleared before the dispatch, so a listener that steps frames does not get the notice twice,
    // and one that calls setInvocation() leaves the new one pending.
    invokePending_ = false;
    InvokeEvent e(invokeArgs_, invokeDir_);
    safeDispatch(e);
}

void Loop::setInvocation(std::vector<std::string> arguments, std::string currentDirectory) {
    invokeArgs_ = std::move(arguments);
    invokeDir_ = std::move(currentDirectory);
    invokePending_ = true;
}

void Loop::frame() {
    pumpEvents();
    deliverInvoke();
    runPosted();
    runDueTimers();
    // A quit during any of the steps above ends the frame here, with no frame notice and no count.
    if (quitting_) return;
    Event e(ENTER_FRAME);
    safeDispatch(e);
    // Counted after the dispatch: during the first "enterFrame" frameCount() is still 0.
    ++frames_;
}

void Loop::beginBackgroundWork() {
    std::lock_guard lock(postMutex_);
    ++backgroundWork_;
}

void Loop::endBackgroundWork() {
    {
        std::lock_guard lock(postMutex_);
        // The count changes under the mutex so that a waiter cannot test it, miss the change and
        // then sleep through the notification.
        --backgroundWork_;
    }
    postCv_.notify_all();
}

bool Loop::settle(double maxMs) {
    // Measured on the steady clock because the platform's Clock stands still in headless mode.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double, std::milli>(maxMs);
    for (;;) {
        {
            std::unique_lock lock(postMutex_);
            if (!postCv_.wait_until(lock, deadline, [this] { return backgroundWork_ <= 0; })) return false;
        }
        // Runs with the lock released, since posted functions may post again or begin more work.
        // The test below then looks at both under one lock.
        runPending();
        std::lock_guard lock(postMutex_);
        if (backgroundWork_ <= 0 && posted_.empty()) return true;
    }
}

void Loop::stepFrames(int n) {
    for (int i = 0; i < n && !quitting_; ++i) {
        {
            // What other threads are still working on arrives before this frame; a result
            // that takes longer than a minute is left to a later one.
            std::unique_lock lock(postMutex_);
            postCv_.wait_for(lock, std::chrono::seconds(60), [this] { return backgroundWork_ <= 0; });
        }
        // Someone else moved the clock, or the rate changed: count steps from here.
        if (Clock::nowExact() != lastStepTime_ || fps_ != stepFps_) {
            stepAnchor_ = Clock::nowExact();
            stepsSinceAnchor_ = 0;
            stepFps_ = fps_;
        }
        ++stepsSinceAnchor_;
        // With an anchor of 500 and 60 fps the third step sets 500 + 3 * 1000 / 60 = 550. If the
        // rate then becomes 50, 550 is the new anchor and the next step sets 570.
        Clock::setTime(stepAnchor_ + double(stepsSinceAnchor_) * 1000.0 / fps_);
        // Read back from the clock rather than taken from the formula, so the comparison at the
        // next step is between two readings of the same kind.
        lastStepTime_ = Clock::nowExact();
        frame();
    }
}

int Loop::run() {
    if (headless_) {
        while (!quitting_) stepFrames(1);
        return exitCode_;
    }
    runPaced(std::numeric_limits<double>::infinity());
    return exitCode_;
}

void Loop::runFor(double ms) {
    if (headless_) {
        // Rounded to the nearest whole frame: at 60 fps, 40 ms is 2.4 and gives 2 frames, 45 ms is
        // 2.7 and gives 3. A negative time gives none.
        stepFrames(int(std::max(0.0, ms) * fps_ / 1000 + 0.5));
        return;
    }
    runPaced(Clock::nowExact() + ms);
}

void Loop::runPaced(double untilMs) {
    double next = Clock::nowExact();
    // The end time is tested before a frame, not during the wait after it, so the run may last up
    // to about one period longer than asked.
    while (!quitting_ && Clock::nowExact() < untilMs) {
        frame();
        double period = 1000.0 / fps_;
        next += period;
        double now = Clock::nowExact();
        // At 50 fps, take a frame due at 100. If it ends at 125, the next is due at 120 and starts
        // at once, keeping the schedule. If it ends at 145, 120 is more than a period behind, so
        // the schedule restarts at 145.
        if (next < now - period) next = now; // frames were dropped: pace from here, do not catch up
        // Between frames: sleep until the next frame, waking for posted work and due timers.
        while (!quitting_) {
            now = Clock::nowExact();
            if (now >= next) break;
            double until = next;
            for (const auto& t : timers_) until = std::min(until, t.due);
            // A timer already due makes this false, and the loop goes straight to running it.
            // timers_ is read without the lock because it belongs to the event thread.
            if (until > now) {
                std::unique_lock lock(postMutex_);
                postCv_.wait_for(lock, std::chrono::duration<double, std::milli>(until - now),
                                 [this] { return !posted_.empty() || quitting_; });
            }
            // SDL events are not read here; input that arrives during the wait is dispatched at
            // the start of the next frame.
            runPending();
        }
    }
}

void Loop::quit(int exitCode) {
    // Stored before the flag, so whoever sees quitting() also sees the code. A later call replaces
    // the code of an earlier one.
    exitCode_ = exitCode;
    quitting_ = true;
    postCv_.notify_all();
}

void Loop::requestExit() {
    if (quitting_) return;
    Event e(EXITING, false, true);
    if (safeDispatch(e)) quit(0);
}

void Loop::requestClose() {
    if (quitting_) return;
    Event e(CLOSE_REQUEST, false, true);
    // If the listener already called quit(), requestExit() returns at once and no "exiting" is
    // sent.
    if (safeDispatch(e)) requestExit();
}

void Loop::setActive(bool active) {
    // Gaining focus and being restored both report true, so without this test one return to the
    // app could send "activate" twice.
    if (active == active_) return;
    active_ = active;
    Event e(active ? ACTIVATE : DEACTIVATE);
    safeDispatch(e);
}

void Loop::windowSizeChanged() {
    if (!window_) return;
    AppArea area = window_->appArea();
    if (area == lastArea_) return;
    lastArea_ = area;
    if (area.ownWidth() != lastWidth_ || area.ownHeight() != lastHeight_) {
        notifyResize(area.ownWidth(), area.ownHeight());
    } else {
        // notifyResize() would drop this case because the app's own size is the same, yet the
        // window has to be drawn again.
        Event e(EXPOSED);
        safeDispatch(e);
    }
}

void Loop::notifyResize(int width, int height) {
    if (width == lastWidth_ && height == lastHeight_) return;
    // Recorded before the dispatch, so a listener that reports the same size again does not start
    // another "resize".
    lastWidth_ = width;
    lastHeight_ = height;
    ResizeEvent e(width, height);
    safeDispatch(e);
}

void Loop::injectPointer(const std::string& type, int pointerId, double x, double y, bool isTouch) {
    bool down;
    if (type == PointerEvent::POINTER_DOWN) {
        pressed_[pointerId] = true;
        down = true;
    } else if (type == PointerEvent::POINTER_UP) {
        // Removed before the event is built, so a release carries down = false. deliverPointer()
        // reads pressed_ to tell a drag from a hover.
        pressed_.erase(pointerId);
        down = false;
    } else {
        down = pressed_.count(pointerId) > 0;
    }
    PointerEvent e(type, pointerId, x, y, isTouch, down);
    safeDispatch(e);
}

bool Loop::injectKeyDown(std::uint32_t keyCode, std::uint32_t charCode, bool shift, bool ctrl, bool alt) {
    KeyboardEvent e(KeyboardEvent::KEY_DOWN, keyCode, charCode, shift, ctrl, alt);
    bool notPrevented = safeDispatch(e);
    // The back key's default, as on a phone: it closes the app.
    if (notPrevented && keyCode == KeyboardEvent::BACK) quit(0);
    return notPrevented;
}

void Loop::injectKeyUp(std::uint32_t keyCode, std::uint32_t charCode) {
    KeyboardEvent e(KeyboardEvent::KEY_UP, keyCode, charCode);
    safeDispatch(e);
}

bool Loop::injectKey(std::uint32_t keyCode, std::uint32_t charCode) {
    bool r = injectKeyDown(keyCode, charCode);
    // The key up follows even when the key down was prevented or has made the loop quit.
    injectKeyUp(keyCode, charCode);
    return r;
}

void Loop::injectText(const std::string& text) {
    if (text.empty()) return;
    TextInputEvent e(text);
    safeDispatch(e);
}

void Loop::pumpEvents() {
    // Without SDL's video there is nothing to poll, so a loop with no window still steps frames,
    // timers and injected input.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
        case SDL_QUIT:
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERFOREGROUND:
            handleAppEvent(ev);
            break;
        case SDL_WINDOWEVENT:
            handleWindowEvent(ev.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            handleKeyEvent(ev.key);
            break;
        case SDL_TEXTINPUT:
            injectText(ev.text.text);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
            handleMouseEvent(ev);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            handleFingerEvent(ev.tfinger);
            break;
        default:
            break;
        }
    }
}

void Loop::handleAppEvent(const SDL_Event& ev) {
    if (ev.type == SDL_QUIT)
        requestExit();
    else
        setActive(ev.type == SDL_APP_DIDENTERFOREGROUND);
}

void Loop::handleWindowEvent(const SDL_WindowEvent& ev) {
    // Events of another window are skipped; with no window attached they are let through.
    if (window_ && ev.windowID != window_->sdlWindowId()) return;
    switch (ev.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        windowSizeChanged();
        break;
    case SDL_WINDOWEVENT_EXPOSED: {
        Event e(EXPOSED);
        safeDispatch(e);
        break;
    }
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_RESTORED: {
        Event e(EXPOSED);
        safeDispatch(e);
        setActive(true);
        break;
    }
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_MINIMIZED:
        setActive(false);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        // The pointer left: a move outside the window ends hovering. With the button held the
        // move goes where the pointer is now, past the edge it crossed, where the press lets go.
        if (Window::touchDeviceCount() != 0) break;
        if (pressed_.count(0) && window_) {
            int gx = 0, gy = 0, wx = 0, wy = 0, ww = 0, wh = 0;
            // The leave event carries no position, so it is worked out from the desktop position
            // of the mouse minus that of the window.
            SDL_GetGlobalMouseState(&gx, &gy);
            SDL_GetWindowPosition(window_->sdlWindow(), &wx, &wy);
            SDL_GetWindowSize(window_->sdlWindow(), &ww, &wh);
            AppArea area = window_->appArea();
            double sx = ww > 0 ? double(area.windowWidth) / ww : 1, sy = wh > 0 ? double(area.windowHeight) / wh : 1;
            double x = (gx - wx) * sx, y = (gy - wy) * sy;
            // For a window at 100, 500 points and 1000 pixels wide, a mouse at 620 gives (620 -
            // 100) * 2 = 1040, which is past the edge and is delivered as a drag.
            if (x < 0 || y < 0 || x >= area.windowWidth || y >= area.windowHeight) {
                deliverPointer(PointerEvent::POINTER_MOVE, 0, x, y, false);
                break;
            }
        }
        // Goes directly to injectPointer(), since deliverPointer() would shift and scale the (-1,
        // -1) that stands for having left.
        injectPointer(PointerEvent::POINTER_MOVE, 0, -1, -1, false);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        requestClose();
        break;
    default:
        break;
    }
}

void Loop::handleKeyEvent(const SDL_KeyboardEvent& ev) {
    bool shift = (ev.keysym.mod & KMOD_SHIFT) != 0;
    std::uint32_t keyCode = mapKeyCode(ev.keysym.sym), charCode = charCodeOf(ev.keysym.sym, shift);
    // Repeats of a held key are not filtered out, so listeners get a "keyDown" for each.
    if (ev.type == SDL_KEYDOWN)
        injectKeyDown(keyCode, charCode, shift, (ev.keysym.mod & KMOD_CTRL) != 0, (ev.keysym.mod & KMOD_ALT) != 0);
    else
        injectKeyUp(keyCode, charCode);
}

void Loop::handleMouseEvent(const SDL_Event& ev) {
    if (Window::touchDeviceCount() > 0) return; // fingers are the pointer family here
    bool motion = ev.type == SDL_MOUSEMOTION;
    // SDL can make mouse events out of touches; they are marked with this id and skipped.
    if ((motion ? ev.motion.which : ev.button.which) == SDL_TOUCH_MOUSEID) return;
    if (!motion && ev.button.button != SDL_BUTTON_LEFT) return;
    // Window points to drawable pixels (they differ on high-density screens).
    double sx = 1, sy = 1;
    if (window_) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window_->sdlWindow(), &ww, &wh);
        AppArea area = window_->appArea();
        if (ww > 0 && wh > 0) {
            sx = double(area.windowWidth) / ww;
            sy = double(area.windowHeight) / wh;
        }
    }
    double x = (motion ? ev.motion.x : ev.button.x) * sx;
    double y = (motion ? ev.motion.y : ev.button.y) * sy;
    const char* type = motion                           ? PointerEvent::POINTER_MOVE
                       : ev.type == SDL_MOUSEBUTTONDOWN ? PointerEvent::POINTER_DOWN
                                                        : PointerEvent::POINTER_UP;
    deliverPointer(type, 0, x, y, false);
}

void Loop::handleFingerEvent(const SDL_TouchFingerEvent& ev) {
    if (Window::touchDeviceCount() == 0) return;
    // Finger ids become small pointer ids: the lowest free one at touch begin.
    auto found = fingers_.find(ev.fingerId);
    int id;
    if (found != fingers_.end()) {
        id = found->second;
    } else {
        // A move or release of a finger not in the map belongs to one that was put down beside the
        // app.
        if (ev.type != SDL_FINGERDOWN) return;
        id = 0;
        // The map is ordered by SDL's finger id, not by pointer id, so the scan restarts after
        // each match. With pointer ids 1 and 0 in map order, 0 is taken, then 1 is taken on the
        // second scan, and the new finger gets 2.
        for (bool taken = true; taken;) {
            taken = false;
            for (const auto& [f, p] : fingers_)
                if (p == id) {
                    taken = true;
                    ++id;
                    break;
                }
        }
        fingers_[ev.fingerId] = id;
    }
    AppArea area = window_ ? window_->appArea() : AppArea{};
    const char* type = ev.type == SDL_FINGERDOWN ? PointerEvent::POINTER_DOWN
                       : ev.type == SDL_FINGERUP ? PointerEvent::POINTER_UP
                                                 : PointerEvent::POINTER_MOVE;
    // SDL gives finger positions as fractions of the window: 0.5 across 1080 pixels is 540.
    bool delivered = deliverPointer(type, id, ev.x * area.windowWidth, ev.y * area.windowHeight, true);
    // A finger put down beside the app is not followed.
    if (ev.type == SDL_FINGERUP || (ev.type == SDL_FINGERDOWN && !delivered)) fingers_.erase(ev.fingerId);
}

bool Loop::deliverPointer(const char* type, int pointerId, double x, double y, bool isTouch) {
    AppArea area = window_ ? window_->appArea() : AppArea{};
    // Into the app's own pixels: the area's place, then its scale.
    x = (x - area.x) / area.scaleX();
    y = (y - area.y) / area.scaleY();
    if (area.hasBars()) {
        std::string_view kind = type;
        bool down = pressed_.count(pointerId) > 0, inside = area.contains(x, y);
        // Returning before injectPointer() leaves the pointer out of pressed_, which is how the
        // next line recognises the matching release.
        if (kind == PointerEvent::POINTER_DOWN && !inside) return false; // a press on a bar goes nowhere
        if (kind == PointerEvent::POINTER_UP && !down) return false;     // nor does the release of one
        if (!inside) {
            if (down) {
                // A finger that slides off the app while dragging keeps dragging along its edge,
                // and lifting it there lets go of what it held, as at the edge of a tablet.
                x = std::clamp(x, 0.0, area.ownWidth() - 1.0);
                y = std::clamp(y, 0.0, area.ownHeight() - 1.0);
            } else if (isTouch) {
                // A finger that is not down cannot hover, so there is no leaving to report.
                return false;
            } else {
                x = y = -1; // a mouse hovering over a bar has left the app
            }
        }
    }
    injectPointer(type, pointerId, x, y, isTouch);
    return true;
}

} // namespace platform
