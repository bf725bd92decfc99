// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/shell/DesktopOptions.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/Ascii.h"
#include "platform/audio/CaptureDevices.h"
#include "zuvo/ConfigProperties.h"
#include "zuvo/Console.h"

namespace kiwabi {

const char* DesktopOptions::usage() {
    return "Usage: kiwabi [options] [FILE.kiwabi ...]\n"
           "A picture-and-word learning app for young children.\n"
           "\n"
           "Options:\n"
           "  --window WxH      open a window of W x H pixels (default: 3:4 portrait, as large as the\n"
           "                    display allows); the window can then be resized and maximized freely\n"
           "  --fullscreen      fill the screen\n"
           "  --child-lock      for a small child at the keyboard: full screen, every key does nothing,\n"
           "                    and the parents' screens and the way out need a held press (below)\n"
           "  --data-dir DIR    keep collections and settings in DIR (default $XDG_DATA_HOME/kiwabi)\n"
           "  --config-url URL  configuration server to ask for the remote settings (default: the\n"
           "                    config-url of /etc/kiwabi/config, or none); an empty URL asks none\n"
           "  --photos DIR      the folder whose photos (and its subfolders') the photo picker offers\n"
           "                    (default: the pictures folder)\n"
           "  --camera-pipeline DESC\n"
           "                    a camera made of a GStreamer source description, in place of the\n"
           "                    computer's own, e.g. \"videotestsrc pattern=ball\"; given twice, two\n"
           "                    cameras (a headless run has a camera only through this option)\n"
           "  --mic             report a microphone: headless runs have none without it; a window\n"
           "                    looks for the machine's own and takes this as one when it finds none\n"
           "  --export COLLECTION FILE\n"
           "                    write a parent's collection (its number or its name) as the collection\n"
           "                    file FILE, without opening a window\n"
           "  --export-dir DIR  where a collection saved as a file from the collection editor goes\n"
           "                    (default: the documents folder)\n"
           "  FILE.kiwabi       add the collection in a collection file as a new collection\n"
           "  --version         print the version and exit\n"
           "  --help            show this text\n"
           "\n"
           "Developer options:\n"
           "  --headless        run without showing a window (manual clock, silent sound)\n"
           "  --automation      read one JSON command per line on standard input and answer each with\n"
           "                    one JSON line (the protocol the end-to-end tests play the app through)\n"
           "  --seed N          make random choices reproducible\n"
           "  --always-draw     draw every frame, even when nothing on screen changed\n"
           "  --mic-file WAV    what the headless microphone hears\n"
           "  --console         a developer's debug console: the tilde key (or three quick taps in the\n"
           "                    top-left corner) opens and closes it; type help for its commands\n"
           "  -scale X          draw everything X times as large (a debugging aid)\n"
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

namespace {
// Every option the command line knows, the app's own among them ("-scale" and
// "--always-draw" are read by the app from the invocation's arguments).
const std::vector<std::string>& knownOptions() {
    static const std::vector<std::string> names = {
        "--window",   "--fullscreen", "--child-lock", "--data-dir",    "--config-url", "--photos",
        "--mic",      "--version",    "--help",       "-h",            "--headless",   "--automation",
        "--seed",     "--always-draw", "--mic-file",  "--console",     "-scale",       "--export",
        "--export-dir", "--camera-pipeline"};
    return names;
}

std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}
} // namespace

std::string DesktopOptions::closestOption(const std::string& given) {
    // Dashes do not count: "-fullscreen" and "fullscreen" are the same slip.
    auto bare = [](const std::string& s) { return s.substr(std::min(s.find_first_not_of('-'), s.size())); };
    std::string word = bare(given.substr(0, given.find('=')));
    std::string best;
    std::size_t bestDistance = std::string::npos;
    for (const std::string& name : knownOptions()) {
        if (name == "-h") continue;
        std::size_t d = editDistance(word, bare(name));
        if (d < bestDistance) {
            bestDistance = d;
            best = name;
        }
    }
    // Only a near miss is a suggestion: a third of the word may be wrong.
    return bestDistance <= std::max<std::size_t>(1, word.size() / 3) ? best : std::string();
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
        } else if (a == "--camera-pipeline") {
            auto v = value(i, a);
            if (!v) break;
            if (v->find_first_not_of(" \t") == std::string::npos) {
                o.error = "--camera-pipeline needs a GStreamer source description";
                break;
            }
            o.cameraPipelines.push_back(*v);
        } else if (a == "--export") {
            if (i + 2 >= args.size()) {
                o.error = "--export needs a collection and a file: --export COLLECTION FILE";
                break;
            }
            o.exportCollection = args[++i];
            o.exportFile = args[++i];
        } else if (a == "--export-dir") {
            auto v = value(i, a);
            if (!v) break;
            o.exportDir = *v;
        } else if (a == "--photos") {
            auto v = value(i, a);
            if (!v) break;
            o.photosDir = *v;
        } else if (a == "-scale") {
            // The app reads it (with its value, when the next word is not an option) from the
            // invocation's arguments; a value that is not a number leaves the scale at 1.
            if (i + 1 < args.size() && (args[i + 1].empty() || args[i + 1][0] != '-')) ++i;
        } else if (a == "--always-draw") {
            // Read by the app from the invocation's arguments.
        } else if (!a.empty() && a[0] == '-') {
            std::string near = closestOption(a);
            o.error = "unknown option " + a + (near.empty() ? std::string() : "; did you mean " + near + "?");
            break;
        } else if (a.size() > 7 && platform::lowerAscii(a.substr(a.size() - 7)) == ".kiwabi") {
            o.files.push_back(a);
        }
        // Any other bare word is the app's own and reaches it unchanged.
    }
    return o;
}

std::optional<std::string> DesktopOptions::systemConfigUrl(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    auto config = zuvo::ConfigProperties::parseConfig(text.str());
    zuvo::Value url = config->get(zuvo::Value(std::string("config-url")));
    if (!url.isText()) return std::nullopt;
    return url.asText();
}

std::string DesktopOptions::configServer(const std::filesystem::path& systemConfig) const {
    if (configUrl) return *configUrl;
    return systemConfigUrl(systemConfig).value_or("");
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
