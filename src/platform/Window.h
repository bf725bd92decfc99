// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The app's window over SDL2. It carries an SDL_Window made for OpenGL ES 2.0 (the
// attributes are set before creation; the GL context itself is made by platform::gpu on
// sdlWindow()). Its SDL events are pumped by the Loop it is attached to and become that
// loop's events. Headless windows use SDL's "offscreen" video driver.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/AppArea.h"
#include "platform/Result.h"

struct SDL_Window;

namespace platform {

class Loop;

struct WindowOptions {
    int width = 768;  // pixels
    int height = 1024;
    bool fullscreen = false;
    bool headless = false; // the "offscreen" video driver; nothing is shown
    bool resizable = true;
    // The app is laid out for portrait screens: a window relatively wider than 768 x 1024
    // shows it in a centred area with bars at the sides (AppArea).
    bool portraitApp = false;
    // The app is laid out once, at the window's first size: any later size the window manager
    // gives (maximized, full screen, tiled, dragged) shows it scaled to fit, centred, with
    // bars (AppArea::fit); the app never sees the window change size.
    bool scaleToFit = false;
    std::string title = "Kiwabi";
    Loop* loop = nullptr;  // the loop that pumps its events; Loop::main() when none
};

class Window {
public:
    // Initialises SDL's video (once) and opens the window. Fails with SDL's message.
    static Result<std::shared_ptr<Window>> create(const WindowOptions& options = {});
    // The most recently created window that is still open, or none.
    static Window* current();
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdlWindow() const { return window_; }
    std::uint32_t sdlWindowId() const;
    Loop& loop() const { return *loop_; }
    bool headless() const { return headless_; }

    // The app's own size in pixels: the GL drawable size, unless a portrait app's window is
    // relatively wider than 768 x 1024, or the app keeps the size it was laid out at.
    int width() const;
    int height() const;
    // Where the app's area lies in the GL drawable.
    AppArea appArea() const;
    // The open window made on this SDL window, or none.
    static const Window* of(SDL_Window* window);
    // Headless: changes the size and dispatches "resize" (or "exposed" when only the area's
    // place changed). Real windows ask the window manager.
    void setSize(int width, int height);
    void setFullscreen(bool fullscreen);
    bool fullscreen() const;
    // The picture the window manager shows for the window (its task bar entry, its
    // switcher); drawn from the SVG at `path`, `size` pixels square. Fails with the reason.
    Status setIcon(const std::string& path, int size = 256);

    // The screen density the system reports (horizontal dots per inch); 72 when it reports none.
    double dpi() const;
    // Touch devices the system reports (0 on a desktop without a touch screen).
    static int touchDeviceCount();
    // Frame rate of the loop that drives this window.
    void setFrameRate(double fps);
    double frameRate() const;

    // Keyboard text input (on-screen keyboards open while it is on).
    void startTextInput();

    // The user's preferred languages, most preferred first, lower case "xx" or "xx-yy"
    // (from SDL's locale list, then LANGUAGE and LANG), without duplicates; never empty
    // ("en" when nothing is known).
    static std::vector<std::string> preferredLanguages();
    // The same normalisation for one locale name: "pt_BR.UTF-8" -> "pt-br"; "" for none.
    static std::string normalizeLanguage(const std::string& locale);

private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    Loop* loop_ = nullptr;
    bool headless_ = false;
    bool portraitApp_ = false;
    int ownWidth_ = 0, ownHeight_ = 0; // with scaleToFit: the app's size, fixed at creation
    int headlessWidth_ = 0, headlessHeight_ = 0;
};

} // namespace platform
