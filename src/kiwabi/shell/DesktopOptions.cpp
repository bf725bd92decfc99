#include "kiwabi/shell/DesktopOptions.h"

#include <cstdlib>
#include <memory>

#include "platform/audio/CaptureDevices.h"
#include "zuvo/Console.h"

namespace kiwabi {

const char* DesktopOptions::usage() {
    return "Usage: kiwabi [options]\n"
           "A picture-and-word learning app for young children.\n"
           "\n"
           "  --window WxH      open a window of W x H pixels (default: 3:4 portrait fitting the display)\n"
           "  --fullscreen      fill the screen\n"
           "  --child-lock      for a small child at the keyboard: full screen, every key does nothing,\n"
           "                    and the parents' screens and the way out need a held press (below)\n"
           "  -scale X          draw everything X times as large (a debugging aid)\n"
           "  --data-dir DIR    keep collections and settings in DIR (default $XDG_DATA_HOME/kiwabi)\n"
           "  --config-url URL  configuration server to ask; an empty URL turns the refresh off\n"
           "  --headless        run without showing a window (manual clock, silent sound)\n"
           "  --automation      read one JSON command per line on standard input (see tests/e2e/README.md)\n"
           "  --seed N          make random choices reproducible\n"
           "  --always-draw     draw every frame, even when nothing on screen changed\n"
           "  --mic             report a microphone: headless runs have none without it; a window\n"
           "                    looks for the machine's own and takes this as one when it finds none\n"
           "  --mic-file WAV    what the headless microphone hears\n"
           "  --photos DIR      the folder whose photos (and its subfolders') the photo picker offers\n"
           "                    (default: the pictures folder)\n"
           "  --console         a developer's debug console: the tilde key (or three quick taps in the\n"
           "                    top-left corner) opens and closes it; type help for its commands\n"
           "  --version         print the version and exit\n"
           "  --help            show this text\n"
           "\n"
           "Parents reach the settings (which collections the games play, and their own collections)\n"
           "through the settings button at the top right of the main menu. Parents record the names of\n"
           "their pictures with a microphone (see --mic); without one, collections are still made from\n"
           "photos and switched, only names cannot be recorded, and the first-run tutorial waits.\n"
           "\n"
           "With --child-lock, a child mashing keys or tapping cannot leave the app or open the\n"
           "settings: keys do nothing (in a game, Escape still goes back to the menu), and the window's\n"
           "close (Alt+F4) counts only when it keeps coming for 3 seconds. To leave, hold Escape for\n"
           "3 seconds while a ring fills in the top-left corner. To open the settings, press and hold\n"
           "the settings button for 2 seconds while a ring fills round it; a tap does nothing.\n";
}

DesktopOptions DesktopOptions::parse(const std::vector<std::string>& args) {
    DesktopOptions o;
    o.arguments = args;
    auto value = [&](std::size_t& i, const std::string& name) -> std::optional<std::string> {
        if (i + 1 >= args.size()) {
            o.error = name + " needs a value";
            return std::nullopt;
        }
        return args[++i];
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--window") {
            auto v = value(i, a);
            if (!v) break;
            auto x = v->find('x');
            char* end1 = nullptr;
            char* end2 = nullptr;
            long w = x == std::string::npos ? 0 : std::strtol(v->c_str(), &end1, 10);
            long h = x == std::string::npos ? 0 : std::strtol(v->c_str() + x + 1, &end2, 10);
            if (x == std::string::npos || end1 != v->c_str() + x || *end2 != '\0' || w < 64 || h < 64 ||
                w > 16384 || h > 16384) {
                o.error = "--window wants WIDTHxHEIGHT in pixels, for example 768x1024";
                break;
            }
            o.windowWidth = int(w);
            o.windowHeight = int(h);
        } else if (a == "--fullscreen") {
            o.fullscreen = true;
        } else if (a == "--child-lock") {
            o.childLock = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--automation") {
            o.automation = true;
        } else if (a == "--seed") {
            auto v = value(i, a);
            if (!v) break;
            char* end = nullptr;
            unsigned long n = std::strtoul(v->c_str(), &end, 10);
            if (v->empty() || *end != '\0') {
                o.error = "--seed wants a whole number";
                break;
            }
            o.seed = unsigned(n);
        } else if (a == "--data-dir") {
            auto v = value(i, a);
            if (!v) break;
            o.dataDir = *v;
        } else if (a == "--config-url") {
            auto v = value(i, a);
            if (!v) break;
            o.configUrl = *v;
        } else if (a == "--console") {
            o.console = true;
        } else if (a == "--mic") {
            o.mic = true;
        } else if (a == "--mic-file") {
            auto v = value(i, a);
            if (!v) break;
            o.micFile = *v;
            o.mic = true;
        } else if (a == "--photos") {
            auto v = value(i, a);
            if (!v) break;
            o.photosDir = *v;
        }
        // Anything else is the app's own (such as "-scale 0.5") and reaches it unchanged.
    }
    return o;
}

std::function<bool()> DesktopOptions::microphoneCheck(std::function<std::optional<std::string>()> find) const {
    if (!find) find = [] { return platform::audio::CaptureDevices::first(); };
    auto known = std::make_shared<std::optional<bool>>();
    return [known, find = std::move(find), headless = headless, mic = mic, micFile = micFile] {
        if (*known) return **known;
        std::optional<std::string> found = headless ? std::nullopt : find();
        if (found)
            zuvo::Console::info("Microphone: " + *found);
        else if (mic && headless)
            zuvo::Console::info(micFile.empty() ? std::string("Microphone: the headless one (--mic)")
                                                : "Microphone: the headless one, hearing " + micFile);
        else if (mic)
            zuvo::Console::info("No microphone found; --mic reports one anyway");
        else
            zuvo::Console::info(headless ? "No microphone in a headless run without --mic: names cannot be recorded"
                                         : "No microphone found: names cannot be recorded");
        *known = found.has_value() || mic;
        return **known;
    };
}

} // namespace kiwabi
