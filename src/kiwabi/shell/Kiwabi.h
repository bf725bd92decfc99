// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The app object: it creates the GPU stage, computes the logical screen once the stage has
// its context, starts every subsystem in a fixed order, builds the two root layers of the
// scene (the background and the centred 768 x 1024 design area) and opens the main menu.
// It also routes the back and menu keys and notices the return from the background.
//
// Screens reach it through its statics: the stage, the centred layer, the logical screen,
// the back-key handler and the collection rotation index.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/EventDispatcher.h"
#include "zuvo/app/AppBase.h"

namespace platform {
class KeyboardEvent;
}
namespace glim {
class GlimStage;
class GlimObject;
class GlimObjectContainer;
} // namespace glim

namespace kiwabi {

class MainMenu;
class Game;

// The layout every screen works in: always 768 units wide, as tall as the window's shape.
struct LogicalScreen {
    double AspectRatio = 0;
    int Width = 768;
    int Height = 1024;
    double Scale = 1;
    double CenterOffset = 0;
    double PixelDensity = 1;           // physical pixels per logical unit
    double BackgroundDensityAdjust = 1;

    static LogicalScreen of(int windowWidth, int windowHeight);
};

class Kiwabi : public zuvo::AppBase, public platform::EventDispatcher {
public:
    explicit Kiwabi(std::shared_ptr<platform::Window> window);
    ~Kiwabi() override;

    static inline Kiwabi* Singleton = nullptr;

    static inline std::shared_ptr<glim::GlimStage> GameStage;
    static inline std::shared_ptr<glim::GlimObjectContainer> Background;
    static inline std::shared_ptr<glim::GlimObjectContainer> CenterStage;
    static inline std::shared_ptr<glim::GlimObjectContainer> MainMenuContainer;
    static inline std::shared_ptr<Game> CurrentGame;
    static inline int CollectionIndex = 0;
    // The running game's name ("memory", "outline", "puzzle", "trace"), for the automation state.
    static inline std::string CurrentGameName;

    static inline double AspectRatio = 0;
    static inline int LogicalScreenWidth = 768;
    static inline int LogicalScreenHeight = 1024;
    static inline double LogicalScreenScale = 1;
    static inline double CenterScreenOffset = 0;
    static inline double ScreenDPI = 132;
    static inline double ScreenSizeFactor = 1;
    static inline double DebugScale = 1;
    static inline double BackgroundDensityAdjust = 1;
    static inline std::string OS;
    static inline std::function<void()> BackButtonHandler;
    static inline std::string Version;

    // The developer's debug console (--console): made at the end of start-up, both opening
    // gestures armed. The app itself never makes it.
    static inline bool DeveloperConsole = false;
    // The tutorial swallows every key while it runs; it tells the shell through this.
    static inline std::function<bool()> TutorialActive;
    // Asks the settings store for a configuration refresh when its period has passed.
    static inline std::function<void()> RefreshSettings;
    // Makes the main menu; the menu's own code installs it. With none, the design area stays empty.
    static inline std::function<std::shared_ptr<glim::GlimObjectContainer>()> MainMenuFactory;
    // The statics above as they start: no stage, layers, menu or game, the design screen's
    // figures, no hooks (Singleton stays with the app object that set it).
    static void reset();
    // The platform's density replaced by a known device's when it reports the 72 of "unknown".
    static double reportedDPI(double platformDPI, int windowWidth);
    // The "scale" option: a number, or 1 when it is missing or does not read as one.
    static double debugScaleFrom(const zuvo::Dict& args);

    // A new main menu in CenterStage through MainMenuFactory, unless one exists.
    static void showMainMenu();
    // The texts from now on in the language given ("" follows the desktop's), the built-in
    // pictures' words included; the main menu is made anew when it shows again.
    static void useLanguage(const std::string& language);
    // The back and menu keys' work: the handler of the screen that owns them, if one does and
    // the tutorial is not running. False when nobody took the key.
    static bool routeBackKey();
    bool active() const { return Active; }
    bool stageReady() const { return StageReady; }

    // Key and activation handling (the window's listeners call them); the last start-up step
    // installs the listeners.
    void installListeners();
    void onKeyDown(platform::KeyboardEvent& e);
    void onKey(platform::Event& e);
    void onActivate(platform::Event& e);
    void onDeactivate(platform::Event& e);

protected:
    void appInitialized(const std::vector<std::string>& args) override;
    void frameLoop() override;
    void fpsTextChanged(const std::string& text) override;
    void fpsOverlayShown(bool shown) override;
    std::string describeDisplay() override;
    void probeNextPress() override;
    std::string describeGraphics() override;
    void setAmbientAudio() override;

private:
    void onStageReady();
    void finishInit();
    void computeLogicalScreen();
    void buildRootLayers();
    void keepFPSBoxOnTop();
    void showLoadingPicture();

    std::shared_ptr<glim::GlimObjectContainer> FPSBox;
    std::shared_ptr<glim::GlimObject> LoadingPicture;
    std::shared_ptr<glim::GlimObject> OverlayObject;
    bool Active = true;
    bool StageReady = false;
    bool CreatingStage = false, ReadyWhileCreating = false;
    bool ListenersInstalled = false;
};

} // namespace kiwabi
