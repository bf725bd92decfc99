#pragma once
// The desktop's command line: how the window opens and how a headless, scripted run is set
// up. The app itself sees every argument too (through the invocation notice), so its own
// options such as "-scale 0.5" pass through untouched.
#include <optional>
#include <string>
#include <vector>

namespace kiwabi {

struct DesktopOptions {
    int windowWidth = 0, windowHeight = 0; // 0: a 3:4 portrait window that fits the display
    bool fullscreen = false;
    bool headless = false;
    bool automation = false;
    std::optional<unsigned> seed;
    std::string dataDir;
    std::optional<std::string> configUrl; // empty text turns the configuration refresh off
    bool mic = false;
    std::string photosDir;
    std::string micFile;
    bool help = false;
    bool version = false;
    std::vector<std::string> arguments; // everything after the program name
    std::string error;                  // set when the command line cannot be used

    static DesktopOptions parse(const std::vector<std::string>& args);
    static const char* usage();
};

} // namespace kiwabi
