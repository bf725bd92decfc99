// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The desktop's command line: how the window opens and how a headless, scripted run is set
// up. The app itself sees every argument too (through the invocation notice), so its own
// options such as "-scale 0.5" pass through untouched. An unknown option is an error that
// names the nearest known one.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kiwabi {

struct DesktopOptions {
    int windowWidth = 0, windowHeight = 0; // 0: a 3:4 portrait window that fits the display
    bool fullscreen = false;
    bool childLock = false; // full screen, keys swallowed, the parents' ways out held (ChildLock)
    bool headless = false;
    bool automation = false;
    std::optional<unsigned> seed;
    std::string dataDir;
    std::optional<std::string> configUrl; // empty text turns the configuration refresh off
    bool mic = false;
    bool console = false; // the developer's debug console, opened with the tilde key
    std::string photosDir;
    // GStreamer source descriptions that stand in for cameras (tests, machines without one).
    std::vector<std::string> cameraPipelines;
    std::string micFile;
    // --export COLLECTION FILE: the collection (its ID or its name) written as FILE, no window.
    std::string exportCollection, exportFile;
    std::string exportDir; // where the editor's export goes (default: the documents folder)
    // Collection files (.kiwabi) named on the command line, to be added once the app is up.
    std::vector<std::string> files;
    bool help = false;
    bool version = false;
    std::vector<std::string> arguments; // everything after the program name
    std::string error;                  // set when the command line cannot be used

    static DesktopOptions parse(const std::vector<std::string>& args);
    static const char* usage();
    // The known option nearest to a mistyped one ("--fulscreen": "--fullscreen"), or "" when
    // none is near.
    static std::string closestOption(const std::string& given);

    // The machine-wide settings of the app, key=value lines with "#" comments.
    static constexpr const char* SYSTEM_CONFIG = "/etc/kiwabi/config";
    // Its "config-url", when the file is there and names one.
    static std::optional<std::string> systemConfigUrl(const std::filesystem::path& file);
    // The configuration server to ask: --config-url, else the machine's setting, else none ("").
    std::string configServer(const std::filesystem::path& systemConfig = SYSTEM_CONFIG) const;

    // Whether the machine has a microphone, which recording names and the tutorial need. A headless run
    // has one only with --mic, so scripted runs never depend on the machine; a windowed run
    // asks the sound layer (find; the machine's first microphone when none is given), and --mic
    // vouches for one it does not see. Found and logged on the first call, then remembered.
    std::function<bool()> microphoneCheck(std::function<std::optional<std::string>()> find = {}) const;
};

} // namespace kiwabi
