// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/shell/AutomationHooks.h"


#include "glim/display/GlimStage.h"
#include "glim/input/GlimTouchInput.h"
#include "kiwabi/automation/Automation.h"
#include "kiwabi/capture/CaptureAutomation.h"
#include "kiwabi/app/ChildLock.h"
#include "kiwabi/shell/Kiwabi.h"
#include "platform/Files.h"
#include "platform/Window.h"
#include "platform/audio/SoundOutput.h"
#include "platform/codec/Png.h"

namespace kiwabi {

nlohmann::json describeStageTree() {
    auto stage = Kiwabi::GameStage;
    if (!stage) return nullptr;
    return stage->describeJson();
}

std::string writeStageShot(const std::string& path) {
    auto stage = Kiwabi::GameStage;
    // Singleton is tested before stageReady is called on it; a stage alone is not enough for a
    // shot.
    if (!stage || !Kiwabi::Singleton || !Kiwabi::Singleton->stageReady()) return "nothing drawn yet";
    platform::Bitmap shot = stage->screenCapture();
    if (shot.width() <= 0 || shot.height() <= 0) return "the stage gave an empty picture";
    auto png = platform::codec::Png::encode(shot);
    if (!png) return png.error();
    auto written = platform::Files::writeBytes(path, *png);
    return written.ok() ? "" : written.error();
}

nlohmann::json describeAppState() {
    std::string screen = "loading";
    if (Kiwabi::Singleton && Kiwabi::Singleton->stageReady()) {
        if (Kiwabi::CurrentGame)
            screen = "game";
        else if (Kiwabi::MainMenuContainer)
            screen = "menu";
        else
            screen = "empty";
    }
    return {{"screen", screen},
            {"CurrentGame", Kiwabi::CurrentGame ? nlohmann::json(Kiwabi::CurrentGameName)
                                                 : nlohmann::json(nullptr)},
            {"CollectionIndex", Kiwabi::CollectionIndex},
            {"childLock", ChildLock::enabled()},
            {"fullScreen", Kiwabi::Singleton && Kiwabi::Singleton->getStage().fullscreen()}};
}

void installAutomationHooks() {
    auto& h = Automation::hooks();
    h.tree = describeStageTree;
    h.shot = writeStageShot;
    h.state = describeAppState;
    h.stats = []() -> nlohmann::json {
        auto stage = Kiwabi::GameStage;
        if (!stage) return nlohmann::json::object();
        return {{"framesRun", stage->FramesRun}, {"framesPresented", stage->FramesPresented},
                {"alwaysDraw", stage->AlwaysDraw}};
    };
    h.sounds = [] {
        auto list = nlohmann::json::array();
        for (auto& p : platform::audio::SoundOutput::takePlayed())
            list.push_back({{"name", p.label}, {"frame", p.frame}, {"timeMs", p.timeMs}, {"volume", p.volume}});
        return list;
    };
    h.appCommand = [](const std::string& name) {
        if (!Kiwabi::Singleton) return false;
        for (auto& c : Kiwabi::Singleton->AppBaseCommands)
            if (c.Name == name) {
                c.Run();
                return true;
            }
        return false;
    };
    CaptureAutomation::install();
    h.pointer = [](const std::string& type, double x, double y) {
        auto stage = Kiwabi::GameStage;
        if (!stage) return;
        if (type == "pointerDown")
            glim::GlimTouchInput::press(*stage, x, y);
        else if (type == "pointerMove")
            glim::GlimTouchInput::move(*stage, x, y);
        else
            glim::GlimTouchInput::release(*stage, x, y);
    };
}

} // namespace kiwabi
