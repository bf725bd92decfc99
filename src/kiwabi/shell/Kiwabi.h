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

#include "kiwabi/app/App.h"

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

// It is the App its screens see (kiwabi/app/App.h): it fills in the stage, the layers and
// the logical screen, and wires the screens together.
class Kiwabi : public App, public zuvo::AppBase, public platform::EventDispatcher {
public:
    explicit Kiwabi(std::shared_ptr<platform::Window> window);
    ~Kiwabi() override;

    static inline Kiwabi* Singleton = nullptr;

    // The shared statics as they start (App::reset); Singleton stays with the app object
    // that set it, and so do the notices.
    static void reset();
    // The platform's density replaced by a known device's when it reports the 72 of "unknown".
    static double reportedDPI(double platformDPI, int windowWidth);
    // The "scale" option: a number, or 1 when it is missing or does not read as one.
    static double debugScaleFrom(const zuvo::Dict& args);

    // The texts from now on in the language given ("" follows the desktop's), the built-in
    // pictures' words included; the main menu is made anew when it shows again.
    static void useLanguage(const std::string& language);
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
