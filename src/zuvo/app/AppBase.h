// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The framework's application base: it waits until the app is loaded, gathers the start-up
// parameters (host parameters, "localParams.cfg", the command line), creates the frame
// clock, measures the frame rate and runs the one frame loop of the whole app.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Fn.h"
#include "zuvo/Dict.h"

namespace platform {
class Window;
class Event;
} // namespace platform

namespace zuvo {

class ConfigProperties;

struct AppCommand {
    std::string Name;
    std::string Help;
    std::function<void()> Run;
};

class AppBase {
public:
    explicit AppBase(std::shared_ptr<platform::Window> window);
    virtual ~AppBase();
    AppBase(const AppBase&) = delete;
    AppBase& operator=(const AppBase&) = delete;

    static inline AppBase* TheApp = nullptr;
    static inline Dict::Ptr Args;
    static inline int IdealFPS = 60;
    static inline int FPS = 60;
    static inline double IdealFrameDelta = 1.0 / 60;
    static inline double FrameDelta = 1.0 / 60;
    static inline int ScreenWidth = 0, ScreenHeight = 0;
    static inline int HalfScreenWidth = 0, HalfScreenHeight = 0;
    static inline std::string ServerHost;
    static inline std::string CurrentDir;
    static inline std::string AppVersion;
    // The app's nominal frame rate and version, as its build declares them.
    static inline double DeclaredFrameRate = 60;
    static inline std::string DeclaredVersion = "1.0.0";
    // The host domain the platform reports for the app; none on the desktop.
    static inline std::string HostDomain;
    // Every value above back to its start (TheApp stays with the app object that set it).
    static void reset();

    std::vector<AppCommand> AppBaseCommands;

    platform::Window& getStage() const { return *window_; }
    std::shared_ptr<platform::Window> window() const { return window_; }

    static std::string getFileExtension(const std::string& file, bool compound = false);
    static std::string getFileWithoutExtension(const std::string& file, bool compound = false);
    // Each dash argument takes the next argument as its value; the rest go to `rest`.
    static void parseArgs(const std::vector<std::string>& args, Dict& options, std::vector<std::string>& rest);
    // "-name value" pairs, "-flag" alone is true, a bare word is a key with value true.
    Dict::Ptr parseArgs(const std::vector<std::string>& args) const;
    std::shared_ptr<ConfigProperties> parseConfigFile(const std::string& name) const;
    // Reads "name=value&name=value" (URL-encoded) into the map; malformed pairs are skipped.
    static void parseLocalParams(const std::string& text, Dict& into);

    void exit(int code = 0);

    // The GPU's driver, version and renderer, for the console's capabilities line ("" when none).
    virtual std::string describeGraphics() { return {}; }

    void showFPS(bool show);
    bool isFPSShowing() const { return fpsShowing_; }

    // Which start-up step has run (for tests and the automation mode's state).
    enum class Stage { Loading, Parameters, Invocation, Running };
    Stage startupStage() const { return stage_; }

protected:
    virtual void appInitialized(const std::vector<std::string>& args) {}
    virtual void frameLoop() {}
    virtual void onResized() {}
    // The overlay's frame-rate text changed (the overlay is the app's ordinary display layer).
    virtual void fpsTextChanged(const std::string& text) {}
    virtual void fpsOverlayShown(bool shown) {}
    // The console commands' effects that need the display engine, which this layer cannot see.
    virtual std::string describeDisplay() { return {}; }
    virtual void probeNextPress() {}
    // Ambient playback and the global volume control (volume 1).
    virtual void setAmbientAudio() {}

private:
    void onFirstFrame(platform::Event&);
    void loadComplete();
    void localOrNot();
    void readLocalParams();
    void waitForInvocation();
    void onInvoke(platform::Event& e);
    void finalInit(const std::vector<std::string>& args);
    void onResize(platform::Event& e);
    void onFrame(platform::Event&);

    std::shared_ptr<platform::Window> window_;
    Stage stage_ = Stage::Loading;
    int frameCounter_ = 0;
    std::int64_t lastMeasure_ = 0;
    bool fpsShowing_ = false;
};

} // namespace zuvo
