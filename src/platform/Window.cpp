// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>

#include <cairo.h>

#include "platform/LeakCheck.h"
#include "platform/Loop.h"
#include "platform/vector/Bitmap.h"
#include "platform/vector/SvgDocument.h"

namespace platform {

namespace {
Window* currentWindow = nullptr;
constexpr const char* WINDOW_DATA = "platform::Window";

void addLanguage(std::vector<std::string>& list, const std::string& lang) {
    if (!lang.empty() && std::find(list.begin(), list.end(), lang) == list.end()) list.push_back(lang);
}
} // namespace

Result<std::shared_ptr<Window>> Window::create(const WindowOptions& options) {
    if (options.width <= 0 || options.height <= 0)
        return Result<std::shared_ptr<Window>>::failure("Bad window size: " + std::to_string(options.width) + "x" +
                                                        std::to_string(options.height));
    // A window's close is a close request only (Loop::requestClose); SDL's quit event is left
    // for the session ending.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        if (options.headless) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return Result<std::shared_ptr<Window>>::failure(std::string("Couldn't start the video system: ") +
                                                            SDL_GetError());
    }
    // An OpenGL ES 2.0 context is made on this window later; its attributes must be set now.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    // No depth or stencil buffer: the engine draws in list order and never tests either, and
    // with one attached Mesa's software rasteriser leaves its fast path for plain quads.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* w = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     options.width, options.height, flags);
    if (!w) return Result<std::shared_ptr<Window>>::failure(std::string("Couldn't open the window: ") + SDL_GetError());
    LeakCheck::keepLoadedLibraries(); // the GL driver is loaded by now

    std::shared_ptr<Window> window(new Window());
    window->window_ = w;
    window->headless_ = options.headless || std::string(SDL_GetCurrentVideoDriver()) == "offscreen";
    window->portraitApp_ = options.portraitApp;
    SDL_SetWindowData(w, WINDOW_DATA, window.get());
    if (options.scaleToFit) {
        AppArea first = window->appArea();
        window->ownWidth_ = first.width;
        window->ownHeight_ = first.height;
    }
    window->loop_ = options.loop ? options.loop : &Loop::main();
    window->loop_->attachWindow(window.get());
    window->loop_->setKnownArea(window->appArea());
    SDL_StopTextInput(); // SDL starts with text input on; screens turn it on when they want it
    currentWindow = window.get();
    return window;
}

Window* Window::current() { return currentWindow; }

const Window* Window::of(SDL_Window* window) {
    return window ? static_cast<const Window*>(SDL_GetWindowData(window, WINDOW_DATA)) : nullptr;
}

Window::~Window() {
    if (currentWindow == this) currentWindow = nullptr;
    if (loop_) loop_->detachWindow(this);
    if (window_) {
        SDL_SetWindowData(window_, WINDOW_DATA, nullptr);
        SDL_DestroyWindow(window_);
    }
}

std::uint32_t Window::sdlWindowId() const { return SDL_GetWindowID(window_); }

AppArea Window::appArea() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    if (w <= 0 || h <= 0) SDL_GetWindowSize(window_, &w, &h);
    if (ownWidth_ > 0) return AppArea::fit(ownWidth_, ownHeight_, w, h);
    return portraitApp_ ? AppArea::of(w, h) : AppArea::whole(w, h);
}

int Window::width() const { return appArea().ownWidth(); }
int Window::height() const { return appArea().ownHeight(); }

void Window::setSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    SDL_SetWindowSize(window_, width, height);
    // The offscreen driver sends no size event of its own.
    if (headless_) loop_->windowSizeChanged();
}

void Window::setFullscreen(bool fullscreen) {
    SDL_SetWindowFullscreen(window_, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

bool Window::fullscreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

Status Window::setIcon(const std::string& path, int size) {
    auto doc = vector::SvgDocument::fromFile(path);
    if (!doc) return Status::failure(doc.error());
    const vector::Rect& box = (*doc)->box();
    if (size <= 0 || box.width <= 0 || box.height <= 0) return Status::failure("The icon has no size: " + path);
    Bitmap picture(size, size);
    cairo_surface_t* surface = picture.cairoSurface();
    cairo_t* cr = cairo_create(surface);
    const double scale = size / std::max(box.width, box.height);
    cairo_translate(cr, (size - box.width * scale) / 2, (size - box.height * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -box.x, -box.y);
    (*doc)->renderDocument(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    // SDL takes straight alpha, the bitmap keeps it premultiplied.
    std::vector<std::uint32_t> pixels(std::size_t(size) * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) pixels[std::size_t(y) * size + x] = picture.getPixel(x, y);
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), size, size, 32, size * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return Status::failure(std::string("Cannot make the window icon: ") + SDL_GetError());
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
    return Status::success();
}

double Window::dpi() const {
    float ddpi = 0, hdpi = 0, vdpi = 0;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, &hdpi, &vdpi) == 0 && hdpi > 0) return hdpi;
    return 72;
}

int Window::touchDeviceCount() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    return std::max(0, SDL_GetNumTouchDevices());
}

void Window::setFrameRate(double fps) { loop_->setFrameRate(fps); }
double Window::frameRate() const { return loop_->frameRate(); }

void Window::startTextInput() { SDL_StartTextInput(); }

std::string Window::normalizeLanguage(const std::string& locale) {
    std::string s = locale.substr(0, locale.find_first_of(".@"));
    if (s.empty() || s == "C" || s == "POSIX") return {};
    std::string out;
    for (char c : s) {
        if (c == '_' || c == '-') {
            out += '-';
        } else if (std::isalnum(static_cast<unsigned char>(c))) {
            out += char(std::tolower(static_cast<unsigned char>(c)));
        } else {
            return {}; // not a locale name
        }
    }
    if (out.front() == '-' || out.back() == '-') return {};
    return out;
}

std::vector<std::string> Window::preferredLanguages() {
    std::vector<std::string> list;
    // The user's own choice first, in gettext's order: LANGUAGE is a colon-separated
    // preference list and outranks the single locales of LC_ALL, LC_MESSAGES and LANG.
    // SDL puts LANG ahead of LANGUAGE, so its list only adds what the variables lack
    // (and is all there is where the system keeps no such variables).
    for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(var);
        if (!value) continue;
        std::stringstream in(value);
        std::string part;
        while (std::getline(in, part, ':')) addLanguage(list, normalizeLanguage(part));
    }
    if (SDL_Locale* locales = SDL_GetPreferredLocales()) {
        for (SDL_Locale* l = locales; l->language; ++l) {
            std::string name = l->language;
            if (l->country) name += std::string("-") + l->country;
            addLanguage(list, normalizeLanguage(name));
        }
        SDL_free(locales);
    }
    if (list.empty()) list.push_back("en");
    return list;
}

} // namespace platform
