#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Loop.h"
#include "platform/Window.h"

using namespace platform;

// SDL's video layer and the GL driver it loads keep allocations that LeakSanitizer reports
// at exit; this binary checks windows, not those libraries' exit paths.
extern "C" const char* __lsan_default_options() {
    return "detect_leaks=0";
}

namespace {
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        WindowOptions o;
        o.width = 300;
        o.height = 400;
        o.headless = true;
        o.loop = &loop;
        auto r = Window::create(o);
        ASSERT_TRUE(r) << r.error();
        window = *r;
    }
    void push(SDL_Event ev) {
        if (ev.type == SDL_WINDOWEVENT || ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP)
            ev.window.windowID = window->sdlWindowId();
        ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
    }
    Loop loop;
    std::shared_ptr<Window> window;
};
} // namespace

TEST_F(WindowTest, OpensOffscreenWithItsSizeAndResizes) {
    EXPECT_TRUE(window->headless());
    EXPECT_EQ(std::string(SDL_GetCurrentVideoDriver()), "offscreen");
    EXPECT_EQ(window->width(), 300);
    EXPECT_EQ(window->height(), 400);
    EXPECT_EQ(Window::current(), window.get());
    EXPECT_EQ(&window->loop(), &loop);
    std::vector<std::string> sizes;
    loop.addEventListener(ResizeEvent::RESIZE, Listener([&](Event& e) {
                              auto& r = static_cast<ResizeEvent&>(e);
                              sizes.push_back(std::to_string(r.width) + "x" + std::to_string(r.height));
                          }));
    window->setSize(300, 400); // unchanged: no notice
    window->setSize(500, 250);
    window->setSize(0, 10); // refused
    EXPECT_EQ(window->width(), 500);
    EXPECT_EQ(window->height(), 250);
    EXPECT_EQ(sizes, (std::vector<std::string>{"500x250"}));
    window->setFrameRate(30);
    EXPECT_EQ(loop.frameRate(), 30);

    EXPECT_FALSE(Window::create(WindowOptions{0, 100}));
    window.reset();
    EXPECT_EQ(Window::current(), nullptr);
    EXPECT_EQ(loop.window(), nullptr);
}

TEST_F(WindowTest, DensityFallsBackWhenTheSystemReportsNone) {
    float ddpi = 0, hdpi = 0, vdpi = 0;
    int display = SDL_GetWindowDisplayIndex(window->sdlWindow());
    bool reported = display >= 0 && SDL_GetDisplayDPI(display, &ddpi, &hdpi, &vdpi) == 0 && hdpi > 0;
    EXPECT_EQ(window->dpi(), reported ? double(hdpi) : 72.0);
}

TEST_F(WindowTest, SystemEventsBecomeLoopEvents) {
    std::vector<std::string> got;
    bool prevent = true;
    loop.addEventListener(KeyboardEvent::KEY_DOWN, Listener([&](Event& e) {
                              auto& k = static_cast<KeyboardEvent&>(e);
                              got.push_back("down " + std::to_string(k.keyCode) + " " + std::to_string(k.charCode) +
                                            (k.shiftKey ? " shift" : ""));
                              if (prevent) e.preventDefault();
                          }));
    loop.addEventListener(PointerEvent::POINTER_DOWN, Listener([&](Event& e) {
                              auto& p = static_cast<PointerEvent&>(e);
                              got.push_back("pointer " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
                          }));
    loop.addEventListener(Loop::DEACTIVATE, Listener([&](Event&) { got.push_back("deactivate"); }));

    SDL_Event ev{};
    ev.type = SDL_KEYDOWN;
    ev.key.keysym.sym = SDLK_ESCAPE;
    push(ev);
    ev.key.keysym.sym = SDLK_q;
    ev.key.keysym.mod = KMOD_LSHIFT;
    push(ev);
    SDL_Event m{};
    m.type = SDL_MOUSEBUTTONDOWN;
    m.button.button = SDL_BUTTON_LEFT;
    m.button.x = 12;
    m.button.y = 34;
    m.button.windowID = window->sdlWindowId();
    push(m);
    SDL_Event w{};
    w.type = SDL_WINDOWEVENT;
    w.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    push(w);
    loop.pumpEvents();
    std::vector<std::string> expect{"down " + std::to_string(KeyboardEvent::BACK) + " 0", "down 81 81 shift"};
    if (Window::touchDeviceCount() == 0) expect.push_back("pointer 12,34");
    expect.push_back("deactivate");
    EXPECT_EQ(got, expect);
    EXPECT_FALSE(loop.quitting()); // the back key was prevented

    // An unprevented back key, or the system's quit request, closes the app.
    prevent = false;
    push(ev = SDL_Event{});
    SDL_Event q{};
    q.type = SDL_QUIT;
    push(q);
    loop.pumpEvents();
    EXPECT_TRUE(loop.quitting());
}

TEST(Window, PreferredLanguagesFollowTheEnvironment) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"pt_BR.UTF-8", "pt-br"},
        {"de_DE@euro", "de-de"},
        {"en", "en"},
        {"C", ""},
        {"POSIX", ""},
        {"C.UTF-8", ""},
        {"", ""},
        {"-en", ""},
        {"e n", ""},
        {"zh-Hant-TW", "zh-hant-tw"},
    };
    for (const auto& c : cases) EXPECT_EQ(Window::normalizeLanguage(c.in), c.out) << c.in;

    setenv("LANGUAGE", "fr_CA:de::fr_CA", 1);
    setenv("LANG", "es_ES.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    auto langs = Window::preferredLanguages();
    ASSERT_GE(langs.size(), 3u);
    EXPECT_EQ(langs[0], "fr-ca");
    EXPECT_NE(std::find(langs.begin(), langs.end(), "de"), langs.end());
    EXPECT_NE(std::find(langs.begin(), langs.end(), "es-es"), langs.end());
    EXPECT_EQ(std::count(langs.begin(), langs.end(), "fr-ca"), 1);

    unsetenv("LANGUAGE");
    setenv("LANG", "C", 1);
    langs = Window::preferredLanguages();
    EXPECT_FALSE(langs.empty()); // never empty
    if (langs.size() == 1) EXPECT_EQ(langs[0], "en");
}
