#include "kiwabi/shell/AutomationHooks.h"

#include <cairo.h>
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <vector>

#include "glim/display/GlimStage.h"
#include "glim/input/GlimTouchInput.h"
#include "kiwabi/automation/Automation.h"
#include "kiwabi/shell/Kiwabi.h"
#include "platform/audio/SoundOutput.h"

namespace kiwabi {

namespace {
std::string typeName(const glim::GlimObject& o) {
    const char* mangled = typeid(o).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

nlohmann::json node(glim::GlimObject& o, glim::GlimStage& stage) {
    nlohmann::json n = {{"type", typeName(o)},
                        {"id", o.ID},
                        {"visible", o.visible},
                        {"alpha", o.alpha},
                        {"interactive", o.interactive}};
    if (auto b = o.getBounds(&stage))
        n["bounds"] = {b->x, b->y, b->width, b->height};
    else
        n["bounds"] = nullptr;
    return n;
}
} // namespace

nlohmann::json describeStageTree() {
    auto stage = Kiwabi::GameStage;
    if (!stage) return nullptr;
    // The walk is depth first with depths; a stack of open nodes turns it into nesting.
    nlohmann::json root;
    std::vector<nlohmann::json*> open;
    stage->walkTree([&](glim::GlimObject& o, int depth) {
        auto n = node(o, *stage);
        n["children"] = nlohmann::json::array();
        if (open.empty() || depth == 0) {
            root = std::move(n);
            open.assign(1, &root);
            return;
        }
        while (int(open.size()) > depth) open.pop_back();
        auto& kids = (*open.back())["children"];
        kids.push_back(std::move(n));
        open.push_back(&kids.back());
    });
    return root;
}

std::string writeStageShot(const std::string& path) {
    auto stage = Kiwabi::GameStage;
    if (!stage || !Kiwabi::Singleton || !Kiwabi::Singleton->stageReady()) return "nothing drawn yet";
    platform::Bitmap shot = stage->screenCapture();
    if (shot.width() <= 0 || shot.height() <= 0) return "the stage gave an empty picture";
    cairo_surface_t* surface = shot.cairoSurface();
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) return std::string("couldn't write ") + path + ": " +
                                               cairo_status_to_string(status);
    return "";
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
            {"CollectionIndex", Kiwabi::CollectionIndex}};
}

void installAutomationHooks() {
    auto& h = Automation::hooks();
    h.tree = describeStageTree;
    h.shot = writeStageShot;
    h.state = describeAppState;
    h.sounds = [] {
        auto list = nlohmann::json::array();
        for (auto& p : platform::audio::SoundOutput::takePlayed())
            list.push_back({{"name", p.label}, {"frame", p.frame}, {"timeMs", p.timeMs}});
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
    h.pixelsPerUnit = [] { return Kiwabi::GameStage ? Kiwabi::GameStage->scaleX() : 1.0; };
}

} // namespace kiwabi
