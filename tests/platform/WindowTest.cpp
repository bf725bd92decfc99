// SPDX-License-Identifier: GPL-3.0-or-later
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "SdlEvents.h"
#include "platform/Loop.h"
#include "platform/Window.h"

using namespace platform;

namespace {
// A headless window of 300 by 400 on a loop of its own. Tests change the window directly, or queue
// SDL events with push and let loop.pumpEvents() turn them into the loop's events, which their
// listeners write down as strings.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        WindowOptions o;
        o.width = 300;
        o.height = 400;
        o.headless = true;
        o.loop = &loop;
        auto r = Window::create(o);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use window
        // without checking it.
        ASSERT_TRUE(r) << r.error();
        window = *r;
    }
    // The event is taken by value so that the window's id can be filled in without changing the
    // caller's copy, which one test reuses for its next key.
    void push(SDL_Event ev) {
        // SDL_Event is a union, and window and key events hold windowID at the same place, so
        // writing through ev.window serves both. Other types are queued as they are; a mouse event
        // has to bring its own id.
        if (ev.type == SDL_WINDOWEVENT || ev.type == SDL_KEYDOWN || ev.type == SDL_KEYUP)
            ev.window.windowID = window->sdlWindowId();
        ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
    }
    // Declared before window so that it is destroyed after it: the window was given a pointer to
    // this loop.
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
    // Of the three calls only the middle one gives a notice. The refused size leaves 500 by 250 in
    // place and does not take over the valid height on its own.
    window->setSize(300, 400); // unchanged: no notice
    window->setSize(500, 250);
    window->setSize(0, 10); // refused
    EXPECT_EQ(window->width(), 500);
    EXPECT_EQ(window->height(), 250);
    EXPECT_EQ(sizes, (std::vector<std::string>{"500x250"}));
    // The window keeps no rate apart from the loop's; setting it here changes the loop.
    window->setFrameRate(30);
    EXPECT_EQ(loop.frameRate(), 30);

    EXPECT_FALSE(Window::create(WindowOptions{0, 100}));
    // This is the only owner, so the window is destroyed here, and both Window::current() and the
    // loop must forget it rather than keep a dangling pointer.
    window.reset();
    EXPECT_EQ(Window::current(), nullptr);
    EXPECT_EQ(loop.window(), nullptr);
}

TEST_F(WindowTest, DensityFallsBackWhenTheSystemReportsNone) {
    float ddpi = 0, hdpi = 0, vdpi = 0;
    int display = SDL_GetWindowDisplayIndex(window->sdlWindow());
    // The answer depends on the machine, so the test asks SDL itself. A negative display index is
    // not passed on, and a density of 0 counts as not reported; both lead to the fallback of 72.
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
    // Escape arrives as the back key, with character code 0.
    ev.key.keysym.sym = SDLK_ESCAPE;
    push(ev);
    // SDL's code for this key is the lower-case 'q' (113). The key code is expected as the
    // capital's 81, and with shift held the character code is 81 too.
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
    // One call delivers the whole queue, in the order in which the events were pushed.
    loop.pumpEvents();
    std::vector<std::string> expect{"down " + std::to_string(KeyboardEvent::BACK) + " 0", "down 81 81 shift"};
    // Where a touch device exists the mouse gives no pointer events, so the click is expected only
    // without one.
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

// A locale name is cut at "." or "@", put in lower case and given "-" for "_", so pt_BR.UTF-8
// becomes pt-br. C and POSIX name no language and give an empty string, as do malformed names.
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

    // The list holds an empty entry and a repeated one; the first must be skipped and the second
    // kept only once, at its first place.
    setenv("LANGUAGE", "fr_CA:de::fr_CA", 1);
    setenv("LANG", "es_ES.UTF-8", 1);
    // LC_ALL and LC_MESSAGES take precedence over LANG by convention, so values from the machine
    // running the test could hide es_ES.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    auto langs = Window::preferredLanguages();
    // The system may add languages of its own, so only the first place is fixed and the others are
    // merely looked for.
    ASSERT_GE(langs.size(), 3u);
    EXPECT_EQ(langs[0], "fr-ca");
    EXPECT_NE(std::find(langs.begin(), langs.end(), "de"), langs.end());
    EXPECT_NE(std::find(langs.begin(), langs.end(), "es-es"), langs.end());
    EXPECT_EQ(std::count(langs.begin(), langs.end(), "fr-ca"), 1);

    unsetenv("LANGUAGE");
    // C yields no language, so if nothing else supplies one, the list must fall back to "en"
    // alone.
    setenv("LANG", "C", 1);
    langs = Window::preferredLanguages();
    EXPECT_FALSE(langs.empty()); // never empty
    if (langs.size() == 1) EXPECT_EQ(langs[0], "en");
}

TEST(AppArea, APortraitAppFillsTallWindowsAndIsCentredInWideOnes) {
    // An area is written as x, y, width and height, then the window's width and height. The app's
    // shape is 768 to 1024, or 3 to 4: a window of 1920x1080 gives a width of 1080 * 3 / 4 = 810
    // and a left bar of (1920 - 810) / 2 = 555.
    struct Case {
        int w, h;
        AppArea area;
    } cases[] = {
        {1024, 768, {224, 0, 576, 768, 1024, 768}},
        {1920, 1080, {555, 0, 810, 1080, 1920, 1080}},
        {1280, 720, {370, 0, 540, 720, 1280, 720}},
        {1366, 768, {395, 0, 576, 768, 1366, 768}},
        {1001, 1000, {125, 0, 750, 1000, 1001, 1000}}, // 749.8 rounds to 750; the odd pixel goes right
        {769, 1024, {0, 0, 768, 1024, 769, 1024}},     // a pixel wider than the design: a one-pixel bar
        {768, 1024, AppArea::whole(768, 1024)},        // the design's own shape
        {600, 1200, AppArea::whole(600, 1200)},        // taller: the logical screen grows instead
        {0, 0, AppArea::whole(0, 0)},
    };
    for (const auto& c : cases) {
        AppArea a = AppArea::of(c.w, c.h);
        EXPECT_EQ(a, c.area) << c.w << "x" << c.h << " gave " << a.x << "," << a.y << " " << a.width << "x" << a.height;
        // Bars are expected exactly when the area is not the whole window. This includes 769x1024,
        // where x is 0 and the single bar lies on the right, so looking at x alone would not do.
        EXPECT_EQ(a.hasBars(), !(c.area == AppArea::whole(c.w, c.h))) << c.w << "x" << c.h;
    }
}

TEST(AppArea, AnAppLaidOutOnceFitsAnyWindowAtItsOwnShape) {
    // The last two numbers are the app's own size, given when it differs from the area's; 0, 0
    // means that the area is shown at its own size. For 3840x2160 the height decides: the scale is
    // 2160 / 1024, the width 768 * 2160 / 1024 = 1620, and the left bar (3840 - 1620) / 2 = 1110.
    struct Case {
        int w, h;
        AppArea area;
    } cases[] = {
        {1536, 2048, {0, 0, 1536, 2048, 1536, 2048, 768, 1024}},   // twice the size: scaled, no bars
        {3840, 2160, {1110, 0, 1620, 2160, 3840, 2160, 768, 1024}}, // a 4K screen
        {768, 2000, {0, 488, 768, 1024, 768, 2000, 0, 0}},          // taller: bars above and below
        {1, 1000, {0, 499, 1, 1, 1, 1000, 768, 1024}},              // never less than a pixel
        {0, 0, AppArea::whole(768, 1024)},                          // minimised: left as it was
    };
    for (const auto& c : cases) {
        AppArea a = AppArea::fit(768, 1024, c.w, c.h);
        EXPECT_EQ(a, c.area) << c.w << "x" << c.h << " gave " << a.x << "," << a.y << " " << a.width << "x" << a.height;
        // The layout size must not depend on the window, not even on one of size 0.
        EXPECT_EQ(a.ownWidth(), 768);
        EXPECT_EQ(a.ownHeight(), 1024);
    }
}

namespace {
// A window of 1024 by 768 that holds a portrait app: the app gets 576 by 768 pixels in the middle,
// with a bar of 224 on either side. The tests compare what the app is told with what happens in
// the window.
class LandscapeWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        WindowOptions o;
        o.width = 1024;
        o.height = 768;
        o.headless = true;
        o.portraitApp = true;
        o.loop = &loop;
        auto r = Window::create(o);
        ASSERT_TRUE(r) << r.error();
        window = *r;
    }
    // Positions are in the window's pixels, bars included; the listeners see them in the area's.
    void mouse(Uint32 type, int x, int y) {
        sdltest::pushMouse(window->sdlWindowId(), type, x, y);
    }
    Loop loop;
    std::shared_ptr<Window> window;
};
} // namespace

TEST_F(LandscapeWindowTest, ThePortraitAppIsAllThatIsAboveTheWindow) {
    // The size reported is the app's area and not the 1024 by 768 asked for.
    EXPECT_EQ(window->width(), 576);
    EXPECT_EQ(window->height(), 768);
    EXPECT_EQ(window->appArea().x, 224);

    std::vector<std::string> got;
    loop.addEventListener(ResizeEvent::RESIZE, Listener([&](Event& e) {
                              auto& r = static_cast<ResizeEvent&>(e);
                              got.push_back("resize " + std::to_string(r.width) + "x" + std::to_string(r.height));
                          }));
    // A change that moves the area without changing its size is reported as EXPOSED and not as a
    // resize. At 1280x768 the app is still 576x768, but x goes from 224 to (1280 - 576) / 2 = 352.
    loop.addEventListener(Loop::EXPOSED, Listener([&](Event&) { got.push_back("exposed"); }));
    window->setSize(1280, 768); // the area stays as it is, the bars widen: shown again
    window->setSize(1280, 720);
    // 720x1280 is narrower than 3 to 4, so the app takes the whole window; the repeated call gives
    // no notice.
    window->setSize(720, 1280); // portrait: all app
    window->setSize(720, 1280);
    window->setSize(1024, 768);
    EXPECT_EQ(got, (std::vector<std::string>{"exposed", "resize 540x720", "resize 720x1280", "resize 576x768"}));
    EXPECT_EQ(window->appArea(), (AppArea{224, 0, 576, 768, 1024, 768}));

    // The mouse, in the area's pixels.
    if (Window::touchDeviceCount() > 0) GTEST_SKIP() << "fingers are the pointer family here";
    got.clear();
    for (const char* type : {PointerEvent::POINTER_DOWN, PointerEvent::POINTER_MOVE, PointerEvent::POINTER_UP})
        loop.addEventListener(type, Listener([&](Event& e) {
                                  auto& p = static_cast<PointerEvent&>(e);
                                  // Cutting seven characters off the type's name leaves "Down",
                                  // "Move" or "Up".
                                  got.push_back(e.type().substr(7) + " " + std::to_string(int(p.x)) + "," +
                                                std::to_string(int(p.y)) + (p.buttonDown ? " down" : ""));
                              }));
    mouse(SDL_MOUSEBUTTONDOWN, 100, 300); // on the left bar: nowhere
    mouse(SDL_MOUSEMOTION, 300, 310);     // into the area with the button still held: a hover
    mouse(SDL_MOUSEBUTTONUP, 310, 320);   // the release of a press that went nowhere
    mouse(SDL_MOUSEMOTION, 50, 50);       // hovering over a bar is leaving the app
    // This press lands in the area, at 512 - 224 = 288. From here to the release positions are
    // held to the area's edges, 0 to 575 and 0 to 767, where a hover outside would give -1,-1.
    mouse(SDL_MOUSEBUTTONDOWN, 512, 384);
    mouse(SDL_MOUSEMOTION, 1000, 10); // dragged over the right bar: along the area's edge
    mouse(SDL_MOUSEMOTION, -40, 900); // and past the window's corner, as a captured mouse reports
    mouse(SDL_MOUSEBUTTONUP, 1010, 20);
    mouse(SDL_MOUSEBUTTONUP, 1010, 20); // a second release is nobody's
    loop.pumpEvents();
    // The first move is 300 - 224 = 76 and carries no "down", as its press fell on a bar. While
    // dragging, 1000 - 224 = 776 is held to 575, and -40,900 becomes 0,767.
    EXPECT_EQ(got, (std::vector<std::string>{"Move 76,310", "Move -1,-1", "Down 288,384 down", "Move 575,10 down",
                                             "Move 0,767 down", "Up 575,20"}));
}

TEST_F(LandscapeWindowTest, AWindowWithoutAPortraitAppIsAllApp) {
    WindowOptions o;
    o.width = 1024;
    o.height = 768;
    o.headless = true;
    o.loop = &loop;
    // The fixture's window goes before the new one is made, so that two windows never share the
    // loop.
    window.reset();
    auto r = Window::create(o);
    ASSERT_TRUE(r) << r.error();
    window = *r;
    EXPECT_EQ(window->width(), 1024);
    EXPECT_FALSE(window->appArea().hasBars());
    if (Window::touchDeviceCount() > 0) GTEST_SKIP() << "fingers are the pointer family here";
    std::vector<std::string> got;
    loop.addEventListener(PointerEvent::POINTER_DOWN, Listener([&](Event& e) {
                              auto& p = static_cast<PointerEvent&>(e);
                              got.push_back(std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
                          }));
    mouse(SDL_MOUSEBUTTONDOWN, 100, 300);
    loop.pumpEvents();
    // Without bars nothing is subtracted: the same point that lies on the left bar in the test
    // above reaches the app unchanged.
    EXPECT_EQ(got, (std::vector<std::string>{"100,300"}));
}
