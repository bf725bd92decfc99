// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/app/AppBase.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Loop.h"
#include "platform/Window.h"
#include "platform/vector/Group.h"
#include "platform/vector/Overlay.h"
#include "zuvo/ConfigProperties.h"
#include "zuvo/Console.h"
#include "zuvo/Time.h"
#include "zuvo/graphic/GraphicUtil.h"

namespace zuvo {

namespace {
// The resize listener that keeps the screen size runs ahead of every other one.
constexpr int FIRST_PRIORITY = INT_MAX;

// Gives -1 for anything that is not a hex digit, so urlDecode can test both digits with one
// comparison. Either case works: 'b' and 'B' both give 11.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// application/x-www-form-urlencoded: "+" is a space, "%XX" a byte; a broken escape stays as written.
std::string urlDecode(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%') {
            // A "%" within the last two characters has no full pair after it. The missing digit
            // counts as -1, so "50%" and "%4" come out unchanged.
            int hi = i + 1 < s.size() ? hexDigit(s[i + 1]) : -1;
            int lo = i + 2 < s.size() ? hexDigit(s[i + 2]) : -1;
            if (hi >= 0 && lo >= 0) {
                // "%41" gives 4 * 16 + 1 = 65, the letter A. The index skips the two digits here
                // and the loop's own step passes the "%".
                out += char(hi * 16 + lo);
                i += 2;
            } else {
                // Only the "%" is copied; the characters after it take their own turns, so "%4+"
                // becomes "%4" and a space.
                out += '%';
            }
        } else {
            out += s[i];
        }
    }
    return out;
}
} // namespace

// Start-up waits for a frame also because loadComplete calls virtual hooks, and a call made during
// this constructor would not reach a derived class's override.
AppBase::AppBase(std::shared_ptr<platform::Window> window) : window_(std::move(window)) {
    TheApp = this;
    // The app is loaded as soon as it exists: the next step runs at the first frame.
    platform::Loop::main().addEventListener(platform::Loop::ENTER_FRAME, platform::fn(this, &AppBase::onFirstFrame));
}

// The listeners are bound to this object, so they all have to go before it does, whichever
// start-up step it had reached. TheApp is cleared only while it still points here, which keeps the
// pointer of an app created later.
AppBase::~AppBase() {
    auto& loop = platform::Loop::main();
    loop.removeEventListener(platform::Loop::ENTER_FRAME, platform::fn(this, &AppBase::onFirstFrame));
    loop.removeEventListener(platform::Loop::ENTER_FRAME, platform::fn(this, &AppBase::onFrame));
    loop.removeEventListener("invoke", platform::fn(this, &AppBase::onInvoke));
    loop.removeEventListener("resize", platform::fn(this, &AppBase::onResize));
    if (TheApp == this) TheApp = nullptr;
}

// Touches the static values only; an existing app object keeps its stage, frame counter and
// listeners.
void AppBase::reset() {
    Args = nullptr;
    IdealFPS = FPS = 60;
    IdealFrameDelta = FrameDelta = 1.0 / 60;
    ScreenWidth = ScreenHeight = HalfScreenWidth = HalfScreenHeight = 0;
    ServerHost.clear();
    CurrentDir.clear();
    AppVersion.clear();
    DeclaredFrameRate = 60;
    DeclaredVersion = "1.0.0";
    HostDomain.clear();
}

// Compound takes everything after the first dot, otherwise after the last: "a.tar.gz" gives
// "tar.gz" or "gz". Without a dot the result is empty.
std::string AppBase::getFileExtension(const std::string& file, bool compound) {
    auto dot = compound ? file.find('.') : file.rfind('.');
    return dot == std::string::npos ? std::string() : file.substr(dot + 1);
}

// Cuts at the same dot as getFileExtension, so "a.tar.gz" gives "a" when compound and "a.tar"
// otherwise. A name without a dot is returned whole.
std::string AppBase::getFileWithoutExtension(const std::string& file, bool compound) {
    auto dot = compound ? file.find('.') : file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

// The next argument is taken even when it starts with a dash: "-x -5 map" sets x to "-5" and puts
// "map" in rest. A dash argument at the very end gets an empty Value.
void AppBase::parseArgs(const std::vector<std::string>& args, Dict& options, std::vector<std::string>& rest) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!a.empty() && a[0] == '-') {
            if (i + 1 < args.size()) {
                options.set(a.substr(1), args[i + 1]);
                ++i;
            } else {
                options.set(a.substr(1), Value());
            }
        } else {
            rest.push_back(a);
        }
    }
}

Dict::Ptr AppBase::parseArgs(const std::vector<std::string>& args) const {
    auto map = Dict::create();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!a.empty() && a[0] == '-') {
            std::string name = a.substr(1);
            // Unlike the static overload, a following dash argument is not taken as a value:
            // "-full -w 80" gives full = true and w = "80". An empty argument does count as a
            // value.
            if (i + 1 < args.size() && (args[i + 1].empty() || args[i + 1][0] != '-')) {
                map->set(name, args[i + 1]);
                ++i;
            } else {
                map->set(name, true);
            }
        } else {
            map->set(a, true);
        }
    }
    return map;
}

// Never returns null: an unreadable file is reported and yields a default ConfigProperties. The
// name is resolved against CurrentDir, which onInvoke fills in, so call this from appInitialized
// or later.
std::shared_ptr<ConfigProperties> AppBase::parseConfigFile(const std::string& name) const {
    auto text = platform::Files::readText(platform::Files::Path(CurrentDir) / name, platform::Files::TEXT_MAX_BYTES);
    if (!text) {
        Console::warning("Couldn't open config file " + name);
        return std::make_shared<ConfigProperties>();
    }
    return ConfigProperties::parseConfig(*text);
}

void AppBase::parseLocalParams(const std::string& text, Dict& into) {
    std::size_t start = 0;
    // The last piece sets end to the text's size and start to one past it, which ends the loop. An
    // empty text makes one pass with an empty pair, which is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        std::string pair = text.substr(start, end - start);
        // Line ends in the file are not part of any value.
        while (!pair.empty() && (pair.back() == '\n' || pair.back() == '\r')) pair.pop_back();
        auto eq = pair.find('=');
        // Splitting comes before decoding, so an encoded "%26" or "%3D" can stand inside a name or
        // value. Only the first "=" separates: "a=b=c" gives a the value "b=c". A pair with an
        // empty name is dropped, an empty value is kept.
        if (eq != std::string::npos && eq > 0) into.set(urlDecode(pair.substr(0, eq)), urlDecode(pair.substr(eq + 1)));
        start = end + 1;
    }
}

void AppBase::exit(int code) {
    platform::Loop::main().quit(code);
}

// Sends the current rate at once; otherwise the overlay would have no text until onFrame finishes
// its next measurement.
void AppBase::showFPS(bool show) {
    fpsShowing_ = show;
    fpsOverlayShown(show);
    if (show) fpsTextChanged(std::to_string(FPS));
}

void AppBase::onFirstFrame(platform::Event&) {
    platform::Loop::main().removeEventListener(platform::Loop::ENTER_FRAME, platform::fn(this, &AppBase::onFirstFrame));
    loadComplete();
}

// Args must exist before localOrNot, since readLocalParams writes into it.
void AppBase::loadComplete() {
    stage_ = Stage::Parameters;
    Args = Dict::create();
    // The commands capture this object, so copies of them must not be run after it is destroyed.
    AppBaseCommands = {
        {"showfps", "Shows/hides an onscreen FPS display", [this] { showFPS(!isFPSShowing()); }},
        {"dumpdisplay", "Puts a description of the entire stage display list in the clipboard",
         [this] {
             // The vector display (the overlay: console, pictures drawn over the stage), then the GPU tree.
             auto& overlay = *platform::vector::Overlay::main().container();
             platform::Clipboard::setText(GraphicUtil::debugDisplayList(overlay) + describeDisplay());
         }},
        {"probedisplay", "Prints a path from the clicked object to the stage", [this] { probeNextPress(); }},
    };
    Time::init();
    setAmbientAudio();
    ScreenWidth = window_ ? window_->width() : 0;
    ScreenHeight = window_ ? window_->height() : 0;
    HalfScreenWidth = ScreenWidth / 2;
    HalfScreenHeight = ScreenHeight / 2;
    // The desktop has no host parameters to copy.
    platform::Loop::main().setFrameRate(DeclaredFrameRate);
    // The fraction is cut off and the ideal delta follows the whole number: 29.97 gives 29 and
    // 1/29 s. The declared rate must be at least 1, because IdealFPS is a divisor here and in
    // onFrame.
    IdealFPS = int(DeclaredFrameRate);
    FPS = IdealFPS;
    IdealFrameDelta = 1.0 / IdealFPS;
    FrameDelta = IdealFrameDelta;
    lastMeasure_ = platform::getTimer();
    localOrNot();
}

// Settles ServerHost and picks the next step. An empty HostDomain becomes "localhost" but goes on
// without reading localParams.cfg; a domain that is "localhost" or starts with "app#" reads it
// first. Every route ends in waitForInvocation.
void AppBase::localOrNot() {
    ServerHost = HostDomain;
    if (ServerHost.empty()) {
        ServerHost = "localhost";
        waitForInvocation();
        return;
    }
    if (ServerHost.rfind("app#", 0) == 0) ServerHost = "localhost";
    if (ServerHost == "localhost")
        readLocalParams();
    else
        waitForInvocation();
}

void AppBase::readLocalParams() {
    auto text =
        platform::Files::readText(platform::Files::appFolder() / "localParams.cfg", platform::Files::TEXT_MAX_BYTES);
    // The file is optional: without it Args stays as it was and start-up continues.
    if (text) parseLocalParams(*text, *Args);
    // Reading completes on a later turn of the loop, like any file load.
    platform::Loop::main().post([this] { waitForInvocation(); });
}

void AppBase::waitForInvocation() {
    stage_ = Stage::Invocation;
    platform::Loop::main().addEventListener("invoke", platform::fn(this, &AppBase::onInvoke));
}

void AppBase::onInvoke(platform::Event& e) {
    auto& loop = platform::Loop::main();
    // Removed first so that a later invoke event cannot run finalInit again, which would call
    // appInitialized a second time.
    loop.removeEventListener("invoke", platform::fn(this, &AppBase::onInvoke));
    std::vector<std::string> args;
    // An InvokeEvent brings its own directory and arguments; for any other event type the loop's
    // stored ones are used.
    if (auto* inv = dynamic_cast<platform::InvokeEvent*>(&e)) {
        CurrentDir = inv->currentDirectory;
        args = inv->arguments;
    } else {
        CurrentDir = loop.invocationDirectory();
        args = loop.invocationArguments();
    }
    finalInit(args);
}

void AppBase::finalInit(const std::vector<std::string>& args) {
    auto& loop = platform::Loop::main();
    // Registered before appInitialized and at top priority, so resize listeners added by the app
    // find the new sizes already stored.
    loop.addEventListener("resize", platform::fn(this, &AppBase::onResize), false, FIRST_PRIORITY);
    AppVersion = DeclaredVersion + " r514";
    stage_ = Stage::Running;
    // The stage is already Running while appInitialized executes. An exception from it is logged
    // and the frame listener is still added, so frameLoop must cope with an app that is only
    // partly set up.
    try {
        appInitialized(args);
    } catch (const std::exception& ex) {
        Console::error("Error in appInitialized:", ex);
    } catch (...) {
        Console::error("Error in appInitialized:", std::current_exception());
    }
    loop.addEventListener(platform::Loop::ENTER_FRAME, platform::fn(this, &AppBase::onFrame));
}

void AppBase::onResize(platform::Event& e) {
    if (auto* r = dynamic_cast<platform::ResizeEvent*>(&e)) {
        ScreenWidth = r->width;
        ScreenHeight = r->height;
    } else if (window_) {
        ScreenWidth = window_->width();
        ScreenHeight = window_->height();
    }
    // With neither a ResizeEvent nor a window the old size stays. The halves are whole numbers, so
    // a width of 1081 gives 540, and they are current before onResized runs.
    HalfScreenWidth = ScreenWidth / 2;
    HalfScreenHeight = ScreenHeight / 2;
    onResized();
}

void AppBase::onFrame(platform::Event&) {
    // Measures once per IdealFPS frames, so FrameDelta is the average over that batch and not the
    // length of the latest frame. At 60 ideal, 60 frames in 1200 ms give 1200 / 60000 = 0.02 s and
    // an FPS of 50.
    if (++frameCounter_ >= IdealFPS) {
        frameCounter_ = 0;
        std::int64_t now = platform::getTimer();
        FrameDelta = double(now - lastMeasure_) / (IdealFPS * 1000.0);
        // If the timer has not advanced, the ideal rate stands in, which avoids dividing by zero.
        FPS = FrameDelta > 0 ? int(1 / FrameDelta) : IdealFPS;
        lastMeasure_ = now;
        if (fpsShowing_) fpsTextChanged(std::to_string(FPS));
    }
    // Runs ahead of frameLoop, so the app's code sees the clock already updated for this frame.
    if (Time::Singleton) Time::Singleton->frameUpdate();
    // An exception costs the app the rest of this frame only: it is logged, and the listener stays
    // registered for the next one.
    try {
        frameLoop();
    } catch (const std::exception& ex) {
        Console::error("Error in frame loop.", ex);
    } catch (...) {
        Console::error("Error in frame loop.", std::current_exception());
    }
}

} // namespace zuvo
