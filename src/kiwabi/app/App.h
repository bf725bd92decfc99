// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The app as its screens see it: the GPU stage, the two root layers, the logical screen,
// the back-key handler, the game running and the collection rotation. The shell (the app
// object, kiwabi/shell) fills these in and wires the screens together; the screens read them
// here, below themselves, and never include the shell.
#include <functional>
#include <memory>
#include <string>

namespace platform {
class EventDispatcher;
}
namespace glim {
class GlimStage;
class GlimObjectContainer;
} // namespace glim

namespace kiwabi {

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

class App {
public:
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
    // Where the screens' notices go (the app object, once it exists): "SettingsReady",
    // "NoImageCaptured" and the like.
    static inline platform::EventDispatcher* Notices = nullptr;

    // Switches the texts to a language ("" follows the desktop's), the pictures with words
    // and the menu included: the shell's work, installed when the program starts (reset keeps it).
    static inline void (*UseLanguage)(const std::string& language) = nullptr;

    // A fresh main menu in the centred layer, unless one is there or there is nowhere to
    // put it.
    static void showMainMenu();
    // The back and menu keys' work: the handler of the screen that owns them, if one does and
    // the tutorial is not running. False when nobody took the key.
    static bool routeBackKey();
    // The statics above as they start: no stage, layers, menu or game, the design screen's
    // figures, no hooks.
    static void reset();
};

} // namespace kiwabi
