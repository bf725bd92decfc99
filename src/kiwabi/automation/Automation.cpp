// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/automation/Automation.h"

#include <time.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <istream>
#include <map>
#include <ostream>
#include <typeinfo>

#include <functional>

#include "platform/Debug.h"
#include "platform/KeyboardEvent.h"
#include "platform/Loop.h"
#include "platform/vector/Group.h"
#include "platform/vector/Overlay.h"
#include "platform/vector/TextField.h"
#include "zuvo/Console.h"
#include "zuvo/graphic/GraphicUtil.h"
#include "zuvo/ui/ConsoleWindow.h"

namespace kiwabi {

namespace {
constexpr int MAX_FRAMES_PER_COMMAND = 100000;

struct Key {
    std::uint32_t Code = 0, Char = 0;
};

// A key by name, with the codes the window gives it: "back" (also "escape", the desktop's back
// key), "menu", "enter", "tab", "space", "backspace", "delete", the arrows, "f1" to "f12", and a
// single letter or digit.
Key keyNamed(const std::string& name, bool shift) {
    using K = platform::KeyboardEvent;
    static const std::map<std::string, Key> named = {
        {"back", {K::BACK, 0}}, {"escape", {K::BACK, 0}},  {"menu", {K::MENU, 0}},           {"enter", {K::ENTER, 13}},
        {"tab", {K::TAB, 9}},   {"space", {K::SPACE, 32}}, {"backspace", {K::BACKSPACE, 8}}, {"delete", {K::DELETE, 0}},
        {"left", {K::LEFT, 0}}, {"up", {K::UP, 0}},        {"right", {K::RIGHT, 0}},         {"down", {K::DOWN, 0}},
    };
    if (auto it = named.find(name); it != named.end()) return it->second;
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        char c = char(std::tolower(static_cast<unsigned char>(name[0])));
        if (std::isdigit(static_cast<unsigned char>(c))) return {std::uint32_t(c), std::uint32_t(c)};
        return {std::uint32_t(c - 'a' + 'A'), std::uint32_t(shift ? c - 'a' + 'A' : c)};
    }
    // The function keys keep the codes the window reports for keys it has no name for.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' && std::isdigit(static_cast<unsigned char>(name[1]))) {
        int n = std::atoi(name.c_str() + 1);
        if (n >= 1 && n <= 12 && std::to_string(n) == name.substr(1)) return {0x40000000u + 57 + std::uint32_t(n), 0};
    }
    throw std::invalid_argument(
        "\"code\" must name a key: \"back\", \"escape\", \"menu\", \"enter\", \"tab\", "
        "\"space\", \"backspace\", \"delete\", an arrow, \"f1\" to \"f12\", a letter or a digit");
}

bool flag(const nlohmann::json& cmd, const char* key) {
    auto it = cmd.find(key);
    if (it == cmd.end()) return false;
    if (!it->is_boolean()) throw std::invalid_argument(std::string("\"") + key + "\" must be true or false");
    return it->get<bool>();
}

double processCpuMs() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Keys for "keypress": key code and the character code the key types.
struct NamedKey {
    const char* name;
    std::uint32_t keyCode, charCode;
};
constexpr NamedKey NAMED_KEYS[] = {
    {"tilde", 192, 96}, {"enter", 13, 13}, {"tab", 9, 9},    {"backspace", 8, 8}, {"up", 38, 0},
    {"down", 40, 0},    {"left", 37, 0},   {"right", 39, 0}, {"delete", 46, 0},   {"space", 32, 32},
};

// The overlay's vector tree, for scripts: type, name, bounds in window pixels, visibility,
// the text of text fields, children.
nlohmann::json describeVector(const platform::vector::Node& n, const platform::vector::Node& top) {
    auto b = n.getBounds(&top);
    nlohmann::json j = {{"type", platform::className(typeid(n))},
                        {"name", n.name()},
                        {"bounds", {b.x, b.y, b.width, b.height}},
                        {"visible", n.visible()}};
    if (auto* t = dynamic_cast<const platform::vector::TextField*>(&n)) j["text"] = t->text();
    if (auto* g = dynamic_cast<const platform::vector::Group*>(&n)) {
        j["children"] = nlohmann::json::array();
        for (auto& c : g->children()) j["children"].push_back(describeVector(*c, top));
    }
    return j;
}

double number(const nlohmann::json& cmd, const char* key) {
    auto it = cmd.find(key);
    if (it == cmd.end() || !it->is_number())
        throw std::invalid_argument(std::string("\"") + key + "\" must be a number");
    return it->get<double>();
}
} // namespace

Automation::Hooks& Automation::hooks() {
    static Hooks h;
    return h;
}

Automation::Automation() {
    zuvo::Console::LogHook = [this](int, const std::string& text) { logLines_.push_back(text); };
}

Automation::~Automation() {
    zuvo::Console::LogHook = nullptr;
}

int Automation::run(std::istream& in, std::ostream& out) {
    std::string line;
    while (!finished_ && std::getline(in, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        out << handle(line) << '\n';
        out.flush();
        // The app closed itself (a back key it did not keep): the run ends, as on the desktop.
        if (platform::Loop::main().quitting()) finished_ = true;
    }
    return platform::Loop::main().exitCode();
}

std::string Automation::handle(const std::string& line) {
    nlohmann::json answer;
    try {
        auto cmd = nlohmann::json::parse(line);
        if (!cmd.is_object() || !cmd.contains("cmd") || !cmd["cmd"].is_string())
            throw std::invalid_argument("a command is an object with a \"cmd\" text");
        answer = command(cmd);
        answer["ok"] = true;
    } catch (const std::exception& e) {
        answer = {{"ok", false}, {"error", e.what()}};
    }
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json Automation::command(const nlohmann::json& cmd) {
    auto& loop = platform::Loop::main();
    auto& h = hooks();
    const std::string name = cmd["cmd"];
    auto pointer = [&](const char* type) {
        double x = number(cmd, "x"), y = number(cmd, "y");
        if (!h.pointer) throw std::runtime_error("no stage to touch yet");
        h.pointer(type, x, y);
    };
    nlohmann::json out = nlohmann::json::object();

    if (name == "frames") {
        double n = cmd.contains("n") ? number(cmd, "n") : 1;
        if (n < 0 || n > MAX_FRAMES_PER_COMMAND) throw std::invalid_argument("\"n\" must be 0 to 100000");
        loop.stepFrames(int(n));
        out["frame"] = loop.frameCount();
    } else if (name == "run") {
        double seconds = number(cmd, "seconds");
        if (!(seconds >= 0) || seconds > 600) throw std::invalid_argument("\"seconds\" must be 0 to 600");
        // With "profile", each frame's CPU time (the whole process, the rasteriser's threads
        // included, from one frame's start to the next one's) and whether it was presented.
        std::vector<double> cpu;
        std::vector<bool> presented;
        double lastCpu = 0;
        std::int64_t lastPresented = -1;
        auto presentedNow = [&h]() -> std::int64_t {
            if (!h.stats) return 0;
            auto s = h.stats();
            return s.contains("framesPresented") ? s["framesPresented"].get<std::int64_t>() : 0;
        };
        platform::Listener sample([&](platform::Event&) {
            double now = processCpuMs();
            std::int64_t p = presentedNow();
            if (lastPresented >= 0) {
                cpu.push_back(now - lastCpu);
                presented.push_back(p != lastPresented);
            }
            lastCpu = now;
            lastPresented = p;
        });
        bool profile = cmd.value("profile", false);
        if (profile) loop.addEventListener(platform::Loop::ENTER_FRAME, sample, false, INT_MAX);
        loop.runFor(seconds * 1000);
        if (profile) {
            loop.removeEventListener(platform::Loop::ENTER_FRAME, sample);
            out["cpuMs"] = cpu;
            out["presented"] = presented;
        }
        out["frame"] = loop.frameCount();
    } else if (name == "press") {
        pointer("pointerDown");
    } else if (name == "move") {
        pointer("pointerMove");
    } else if (name == "release") {
        pointer("pointerUp");
    } else if (name == "tap") {
        pointer("pointerDown");
        loop.stepFrames(1);
        pointer("pointerUp");
        loop.stepFrames(1);
    } else if (name == "key") {
        if (!cmd.contains("code") || !cmd["code"].is_string()) throw std::invalid_argument("\"code\" must be a text");
        bool shift = flag(cmd, "shift"), ctrl = flag(cmd, "ctrl"), alt = flag(cmd, "alt");
        Key key = keyNamed(cmd["code"].get<std::string>(), shift);
        std::string action = cmd.value("action", "tap");
        double hold = cmd.contains("hold") ? number(cmd, "hold") : 0;
        if (hold < 0 || hold * loop.frameRate() > MAX_FRAMES_PER_COMMAND)
            throw std::invalid_argument("\"hold\" must be 0 or more seconds, up to 100000 frames");
        if (action == "down") {
            out["defaultPrevented"] = !loop.injectKeyDown(key.Code, key.Char, shift, ctrl, alt);
        } else if (action == "up") {
            loop.injectKeyUp(key.Code, key.Char);
        } else if (action == "tap") {
            out["defaultPrevented"] = !loop.injectKeyDown(key.Code, key.Char, shift, ctrl, alt);
            // Held: the frames run with the key down, then it is let go.
            if (hold > 0) loop.stepFrames(int(hold * loop.frameRate() + 0.5));
            loop.injectKeyUp(key.Code, key.Char);
        } else {
            throw std::invalid_argument("\"action\" must be \"tap\", \"down\" or \"up\"");
        }
    } else if (name == "tree") {
        if (!h.tree) throw std::runtime_error("no display tree yet");
        out["tree"] = h.tree();
    } else if (name == "shot") {
        if (!cmd.contains("path") || !cmd["path"].is_string()) throw std::invalid_argument("\"path\" must be a text");
        if (!h.shot) throw std::runtime_error("nothing drawn yet");
        std::string err = h.shot(cmd["path"].get<std::string>());
        if (!err.empty()) throw std::runtime_error(err);
    } else if (name == "log") {
        out["lines"] = logLines_;
        logLines_.clear();
    } else if (name == "sounds") {
        out["sounds"] = h.sounds ? h.sounds() : nlohmann::json::array();
    } else if (name == "stats") {
        out["stats"] = h.stats ? h.stats() : nlohmann::json::object();
        out["stats"]["frame"] = loop.frameCount();
    } else if (name == "state") {
        out["state"] = h.state ? h.state() : nlohmann::json::object();
    } else if (name == "console" && cmd.contains("line")) {
        // A command line typed into the debug console: the answer holds what it logged.
        if (!cmd["line"].is_string()) throw std::invalid_argument("\"line\" must be a text");
        auto* console = zuvo::Console::window();
        if (!console) throw std::runtime_error("the debug console is off: start the app with --console");
        std::size_t before = logLines_.size();
        console->handleInput(cmd["line"].get<std::string>());
        out["lines"] = std::vector<std::string>(logLines_.begin() + long(before), logLines_.end());
    } else if (name == "text") {
        if (!cmd.contains("text") || !cmd["text"].is_string()) throw std::invalid_argument("\"text\" must be a text");
        loop.injectText(cmd["text"].get<std::string>());
    } else if (name == "keypress") {
        std::string key = cmd.value("key", "");
        const NamedKey* found = nullptr;
        for (auto& k : NAMED_KEYS)
            if (key == k.name) found = &k;
        if (!found)
            throw std::invalid_argument("\"key\" must be one of tilde, enter, tab, backspace, up, down, left, right, "
                                        "delete, space");
        out["defaultPrevented"] = !loop.injectKey(found->keyCode, found->charCode);
    } else if (name == "overlay") {
        auto& overlay = *platform::vector::Overlay::main().container();
        out["tree"] = describeVector(overlay, overlay);
        out["text"] = zuvo::GraphicUtil::debugDisplayList(overlay);
        auto* console = zuvo::Console::window();
        out["console"] = console ? nlohmann::json{{"shown", console->Shown},
                                                  {"input", console->Input->getInput()},
                                                  {"caret", console->Input->Text->caretIndex()}}
                                 : nlohmann::json(nullptr);
    } else if (name == "console") {
        if (!cmd.contains("name") || !cmd["name"].is_string()) throw std::invalid_argument("\"name\" must be a text");
        if (!h.appCommand || !h.appCommand(cmd["name"].get<std::string>()))
            throw std::invalid_argument("unknown console command \"" + cmd["name"].get<std::string>() + "\"");
    } else if (name == "capture") {
        if (!h.capture) throw std::runtime_error("no photo capture yet");
        out = h.capture(cmd);
    } else if (name == "drop") {
        if (!cmd.contains("path") || !cmd["path"].is_string()) throw std::invalid_argument("\"path\" must be a text");
        if (!h.drop) throw std::runtime_error("no window to drop onto yet");
        h.drop(cmd["path"].get<std::string>());
    } else if (name == "quit") {
        loop.quit(cmd.contains("code") ? int(number(cmd, "code")) : 0);
        finished_ = true;
    } else {
        throw std::invalid_argument("unknown command \"" + name + "\"");
    }
    return out;
}

} // namespace kiwabi
