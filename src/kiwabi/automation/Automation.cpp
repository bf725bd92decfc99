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
// Bounds the "frames" count and the frames of a held "key". Both are compared as doubles before
// they are cast, which keeps the value within an int.
constexpr int MAX_FRAMES_PER_COMMAND = 100000;

// A command name the table does not hold: the answer lists the ones it does.
struct UnknownCommand : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

// Code identifies the key and Char is the character it types, 0 for a key that types none.
struct Key {
    std::uint32_t Code = 0, Char = 0;
};

// A key by name, with the codes the window gives it: "back" (also "escape", the desktop's back
// key), "menu", "enter", "tab", "space", "backspace", "delete", the arrows, "tilde" (the
// backquote key), "f1" to "f12", and a single letter or digit. `field` names the command's
// field in the error.
Key keyNamed(const std::string& name, bool shift, const char* field) {
    using K = platform::KeyboardEvent;
    // Looked up by exact, lower-case name, so "Enter" is not found here and ends in the error
    // below.
    static const std::map<std::string, Key> named = {
        {"back", {K::BACK, 0}}, {"escape", {K::BACK, 0}},  {"menu", {K::MENU, 0}},           {"enter", {K::ENTER, 13}},
        {"tab", {K::TAB, 9}},   {"space", {K::SPACE, 32}}, {"backspace", {K::BACKSPACE, 8}}, {"delete", {K::DELETE, 0}},
        {"left", {K::LEFT, 0}}, {"up", {K::UP, 0}},        {"right", {K::RIGHT, 0}},         {"down", {K::DOWN, 0}},
        {"tilde", {K::BACKQUOTE, '`'}},
    };
    if (auto it = named.find(name); it != named.end()) return it->second;
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        // The case of the name is dropped, so only shift decides the character. "q" and "Q" both
        // give code 81 with character 113, or 81 with shift. A digit gives the same number twice,
        // shift or not: "7" is 55 and 55.
        char c = char(std::tolower(static_cast<unsigned char>(name[0])));
        if (std::isdigit(static_cast<unsigned char>(c))) return {std::uint32_t(c), std::uint32_t(c)};
        return {std::uint32_t(c - 'a' + 'A'), std::uint32_t(shift ? c - 'a' + 'A' : c)};
    }
    // The function keys keep the codes the window reports for keys it has no name for.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' && std::isdigit(static_cast<unsigned char>(name[1]))) {
        // atoi stops at the first non-digit, so the number is turned back into text and compared:
        // "f05" and "f1x" are refused there, and "f13" by the range. "f5" gives 0x40000000 + 62.
        int n = std::atoi(name.c_str() + 1);
        if (n >= 1 && n <= 12 && std::to_string(n) == name.substr(1)) return {0x40000000u + 57 + std::uint32_t(n), 0};
    }
    throw std::invalid_argument(std::string("\"") + field +
                                "\" must name a key: \"back\", \"escape\", \"menu\", \"enter\", \"tab\", "
                                "\"space\", \"backspace\", \"delete\", an arrow, \"tilde\", \"f1\" to \"f12\", "
                                "a letter or a digit");
}

// A missing field means false, but a present one must be a real boolean: 1 or "true" is an error,
// not a yes.
bool flag(const nlohmann::json& cmd, const char* key) {
    auto it = cmd.find(key);
    if (it == cmd.end()) return false;
    if (!it->is_boolean()) throw std::invalid_argument(std::string("\"") + key + "\" must be true or false");
    return it->get<bool>();
}

// Sums the CPU time of all threads of the process, so with several of them busy it can advance
// faster than the clock on the wall. Only differences between two calls are used.
double processCpuMs() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// The overlay's vector tree, for scripts: type, name, bounds in window pixels, visibility,
// the text of text fields, children.
nlohmann::json describeVector(const platform::vector::Node& n, const platform::vector::Node& top) {
    // The same top node is handed down through the whole recursion, so a deeply nested node's
    // bounds are in the root's coordinates and not its parent's.
    auto b = n.getBounds(&top);
    nlohmann::json j = {{"type", platform::className(typeid(n))},
                        {"name", n.name()},
                        {"bounds", {b.x, b.y, b.width, b.height}},
                        {"visible", n.visible()}};
    if (auto* t = dynamic_cast<const platform::vector::TextField*>(&n)) j["text"] = t->text();
    // A node that is not a group has no "children" field at all, while an empty group has an empty
    // array.
    if (auto* g = dynamic_cast<const platform::vector::Group*>(&n)) {
        j["children"] = nlohmann::json::array();
        for (auto& c : g->children()) j["children"].push_back(describeVector(*c, top));
    }
    return j;
}

// Reads a required number, whole or fractional. A missing field or a quoted "5" throws, and
// handle() turns that into the answer's error. Optional numbers are tested with contains() before
// this is called.
double number(const nlohmann::json& cmd, const char* key) {
    auto it = cmd.find(key);
    if (it == cmd.end() || !it->is_number())
        throw std::invalid_argument(std::string("\"") + key + "\" must be a number");
    return it->get<double>();
}

std::string text(const nlohmann::json& cmd, const char* key) {
    auto it = cmd.find(key);
    if (it == cmd.end() || !it->is_string()) throw std::invalid_argument(std::string("\"") + key + "\" must be a text");
    return it->get<std::string>();
}
} // namespace

// One set for the whole process, made at the first call. The app can therefore fill in hooks
// before an Automation exists, and commands must test each hook, as an unset one throws when
// called.
Automation::Hooks& Automation::hooks() {
    static Hooks h;
    return h;
}

Automation::Automation() {
    // The hook holds a plain pointer to this object, so the object has to stay at its address
    // until the destructor takes the hook away. The level is dropped and only the text is kept.
    zuvo::Console::LogHook = [this](int, const std::string& text) { logLines_.push_back(text); };
}

Automation::~Automation() {
    // Without this, the next log line would be written into a destroyed object.
    zuvo::Console::LogHook = nullptr;
}

int Automation::run(std::istream& in, std::ostream& out) {
    std::string line;
    while (!finished_ && std::getline(in, line)) {
        // Blank lines get no answer, so a script that pairs answers with lines must not count
        // them. "\r" is in the set for input with Windows line ends.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        out << handle(line) << '\n';
        // A script on the other end of a pipe may wait for this answer before it sends its next
        // command, so the answer must not stay in the buffer.
        out.flush();
        // The app closed itself (a back key it did not keep): the run ends, as on the desktop.
        if (platform::Loop::main().quitting()) finished_ = true;
    }
    return platform::Loop::main().exitCode();
}

// Parses the line, has command() do the work, and turns a std::exception from any step into an
// answer with "ok" false. A failed command may already have run some frames or injected some
// input, and nothing is rolled back.
std::string Automation::handle(const std::string& line) {
    nlohmann::json answer;
    try {
        auto cmd = nlohmann::json::parse(line);
        if (!cmd.is_object() || !cmd.contains("cmd") || !cmd["cmd"].is_string())
            throw std::invalid_argument("a command is an object with a \"cmd\" text");
        answer = command(cmd);
        // Set after the command has run, because "capture" replaces the whole answer with what its
        // hook returned.
        answer["ok"] = true;
    } catch (const UnknownCommand& e) {
        // UnknownCommand is itself a std::exception, so its handler has to stand before the
        // general one or the command list would never be sent.
        answer = {{"ok", false}, {"error", e.what()}, {"commands", nlohmann::json::array()}};
        for (const auto& c : commands())
            answer["commands"].push_back({{"cmd", c.name}, {"fields", c.fields}, {"help", c.help}});
    } catch (const std::exception& e) {
        answer = {{"ok", false}, {"error", e.what()}};
    }
    // An indent of -1 keeps the answer on one line, as the protocol needs. Invalid UTF-8, say from
    // a log line, is replaced instead of throwing, which matters because this call is outside the
    // try block.
    return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Every command: its name, the fields it reads, a line of help, and what it does. An
// unknown name is answered with this list.
const std::vector<Automation::Command>& Automation::commands() {
    using J = nlohmann::json;
    // The entries are lambdas without captures, since run is a plain function pointer: whatever a
    // command needs must come through its three parameters. An error is reported by throwing.
    static const std::vector<Command> table = {
        {"frames", "n", "runs n frames (0 to 100000; default 1)",
         [](Automation&, const J& cmd, J& out) {
             // A fraction is allowed and cut off by the cast below: 2.9 runs 2 frames. With 0 no
             // frame runs and the answer just gives the frame count.
             double n = cmd.contains("n") ? number(cmd, "n") : 1;
             if (n < 0 || n > MAX_FRAMES_PER_COMMAND) throw std::invalid_argument("\"n\" must be 0 to 100000");
             platform::Loop::main().stepFrames(int(n));
             out["frame"] = platform::Loop::main().frameCount();
         }},
        {"run", "seconds, profile", "runs the app at its real pace for a number of seconds (0 to 600)",
         [](Automation&, const J& cmd, J& out) { runFor(cmd, out); }},
        {"press", "x, y", "pointer down", [](Automation&, const J& cmd, J&) { pointer(cmd, "pointerDown"); }},
        {"move", "x, y", "pointer moves", [](Automation&, const J& cmd, J&) { pointer(cmd, "pointerMove"); }},
        {"release", "x, y", "pointer up", [](Automation&, const J& cmd, J&) { pointer(cmd, "pointerUp"); }},
        {"tap", "x, y", "press, one frame, release, one frame",
         [](Automation&, const J& cmd, J&) {
             // The frame in between lets the app run with the pointer down before it goes up, and
             // the second lets it react before the answer is written.
             auto& loop = platform::Loop::main();
             pointer(cmd, "pointerDown");
             loop.stepFrames(1);
             pointer(cmd, "pointerUp");
             loop.stepFrames(1);
         }},
        {"key", "code, action, hold, shift, ctrl, alt", "presses and lets go of a key (or only one of the two)",
         [](Automation&, const J& cmd, J& out) { key(cmd, out); }},
        {"keypress", "key", "presses and releases a key, as \"key\" does with \"code\"",
         [](Automation&, const J& cmd, J& out) {
             if (!cmd.contains("key") || !cmd["key"].is_string()) throw std::invalid_argument("\"key\" must be a text");
             Key k = keyNamed(cmd["key"].get<std::string>(), false, "key");
             out["defaultPrevented"] = !platform::Loop::main().injectKey(k.Code, k.Char);
         }},
        {"text", "text", "types a text into the focused text input",
         [](Automation&, const J& cmd, J&) { platform::Loop::main().injectText(text(cmd, "text")); }},
        {"tree", "", "the GPU display tree",
         [](Automation&, const J&, J& out) {
             // No tree is an error here, whereas "sounds", "stats" and "state" answer with an
             // empty value while their hook is unset.
             if (!hooks().tree) throw std::runtime_error("no display tree yet");
             out["tree"] = hooks().tree();
         }},
        {"overlay", "", "the vector display drawn over the stage (the debug console)",
         [](Automation&, const J&, J& out) { overlay(out); }},
        {"shot", "path", "writes a PNG of what the next frame shows",
         [](Automation&, const J& cmd, J&) {
             std::string path = text(cmd, "path");
             if (!hooks().shot) throw std::runtime_error("nothing drawn yet");
             // The hook reports failure as a text, and throwing it puts that text into the
             // answer's "error".
             std::string err = hooks().shot(path);
             if (!err.empty()) throw std::runtime_error(err);
         }},
        {"log", "", "the log lines since the last call",
         [](Automation& a, const J&, J& out) {
             // Copied out before the clear. Lines already returned by a "console" command are
             // still in the list and appear here again.
             out["lines"] = a.logLines_;
             a.logLines_.clear();
         }},
        {"sounds", "", "the sounds started since the last call",
         [](Automation&, const J&, J& out) { out["sounds"] = hooks().sounds ? hooks().sounds() : J::array(); }},
        {"stats", "", "frames run, drawn and presented",
         [](Automation&, const J&, J& out) {
             out["stats"] = hooks().stats ? hooks().stats() : J::object();
             out["stats"]["frame"] = platform::Loop::main().frameCount();
         }},
        {"state", "", "the screen shown, the game and the collection",
         [](Automation&, const J&, J& out) { out["state"] = hooks().state ? hooks().state() : J::object(); }},
        {"console", "name | line", "runs one of the app's console commands, or a line through the debug console",
         [](Automation& a, const J& cmd, J& out) { a.console(cmd, out); }},
        {"capture", "collection", "adds an item to a parent's collection from a photo",
         [](Automation&, const J& cmd, J& out) {
             if (!hooks().capture) throw std::runtime_error("no photo capture yet");
             // Assigns the whole answer, so anything put into out before this would be lost.
             out = hooks().capture(cmd);
         }},
        {"drop", "path", "drops a file onto the window",
         [](Automation&, const J& cmd, J&) {
             std::string path = text(cmd, "path");
             if (!hooks().drop) throw std::runtime_error("no window to drop onto yet");
             hooks().drop(path);
         }},
        {"quit", "code", "ends the app (exit code 0, or code)",
         [](Automation& a, const J& cmd, J&) {
             platform::Loop::main().quit(cmd.contains("code") ? int(number(cmd, "code")) : 0);
             // run() tests this only before it reads the next line, so the answer to "quit" is
             // still written.
             a.finished_ = true;
         }},
    };
    return table;
}

// Shared by "press", "move", "release" and "tap", which differ only in the type they pass. The
// coordinates are checked before the hook, so a bad field is reported even when there is no stage
// yet.
void Automation::pointer(const nlohmann::json& cmd, const char* type) {
    double x = number(cmd, "x"), y = number(cmd, "y");
    if (!hooks().pointer) throw std::runtime_error("no stage to touch yet");
    hooks().pointer(type, x, y);
}

void Automation::runFor(const nlohmann::json& cmd, nlohmann::json& out) {
    auto& loop = platform::Loop::main();
    auto& h = hooks();
    double seconds = number(cmd, "seconds");
    // Written as a negation so that a NaN would be refused as well.
    if (!(seconds >= 0) || seconds > 600) throw std::invalid_argument("\"seconds\" must be 0 to 600");
    // With "profile", each frame's CPU time (the whole process, the rasteriser's threads
    // included, from one frame's start to the next one's) and whether it was presented.
    std::vector<double> cpu;
    std::vector<bool> presented;
    double lastCpu = 0;
    // -1 means no sample has been taken yet. The first call of the listener only sets the starting
    // values, so three sampled frame starts give two entries.
    std::int64_t lastPresented = -1;
    // Without a stats hook or its "framesPresented" field the count stays 0, and every frame is
    // then listed as not presented.
    auto presentedNow = [&h]() -> std::int64_t {
        if (!h.stats) return 0;
        auto s = h.stats();
        return s.contains("framesPresented") ? s["framesPresented"].get<std::int64_t>() : 0;
    };
    platform::Listener sample([&](platform::Event&) {
        double now = processCpuMs();
        std::int64_t p = presentedNow();
        // Each entry describes the frame that has just ended, not the one starting. Frame starts
        // at 100, 104 and 111 ms of CPU time give 4 and 7. Both lists grow together, so the same
        // index means the same frame in each.
        if (lastPresented >= 0) {
            cpu.push_back(now - lastCpu);
            presented.push_back(p != lastPresented);
        }
        lastCpu = now;
        lastPresented = p;
    });
    // A "profile" that is not a boolean makes value() throw, before the listener is attached or
    // any frame has run.
    bool profile = cmd.value("profile", false);
    // The highest priority puts the sample ahead of the frame's other listeners, so their work
    // counts towards the frame they belong to.
    if (profile) loop.addEventListener(platform::Loop::ENTER_FRAME, sample, false, INT_MAX);
    loop.runFor(seconds * 1000);
    if (profile) {
        // The listener refers to this function's local variables, so it must be off the loop
        // before they go out of scope.
        loop.removeEventListener(platform::Loop::ENTER_FRAME, sample);
        out["cpuMs"] = cpu;
        out["presented"] = presented;
    }
    out["frame"] = loop.frameCount();
}

// Serves the "key" command. All fields, the action included, are checked before anything is
// injected, so a refused command leaves no key down. With "down" the key stays down until a later
// "up".
void Automation::key(const nlohmann::json& cmd, nlohmann::json& out) {
    auto& loop = platform::Loop::main();
    if (!cmd.contains("code") || !cmd["code"].is_string()) throw std::invalid_argument("\"code\" must be a text");
    bool shift = flag(cmd, "shift"), ctrl = flag(cmd, "ctrl"), alt = flag(cmd, "alt");
    Key k = keyNamed(cmd["code"].get<std::string>(), shift, "code");
    std::string action = cmd.value("action", "tap");
    // Only "tap" uses the hold, though it is checked for every action. It is rounded to the
    // nearest frame: at 60 frames a second, 0.02 s is 1.2 frames and runs 1, and 0.005 s runs
    // none.
    double hold = cmd.contains("hold") ? number(cmd, "hold") : 0;
    if (hold < 0 || hold * loop.frameRate() > MAX_FRAMES_PER_COMMAND)
        throw std::invalid_argument("\"hold\" must be 0 or more seconds, up to 100000 frames");
    if (action == "down") {
        out["defaultPrevented"] = !loop.injectKeyDown(k.Code, k.Char, shift, ctrl, alt);
    } else if (action == "up") {
        loop.injectKeyUp(k.Code, k.Char);
    } else if (action == "tap") {
        // The answer reports what the press did; the release adds nothing to it.
        out["defaultPrevented"] = !loop.injectKeyDown(k.Code, k.Char, shift, ctrl, alt);
        // Held: the frames run with the key down, then it is let go.
        if (hold > 0) loop.stepFrames(int(hold * loop.frameRate() + 0.5));
        loop.injectKeyUp(k.Code, k.Char);
    } else {
        throw std::invalid_argument("\"action\" must be \"tap\", \"down\" or \"up\"");
    }
}

void Automation::overlay(nlohmann::json& out) {
    auto& overlay = *platform::vector::Overlay::main().container();
    // The container is both the node described and the reference for bounds, so the positions are
    // in its own coordinates.
    out["tree"] = describeVector(overlay, overlay);
    out["text"] = zuvo::GraphicUtil::debugDisplayList(overlay);
    auto* console = zuvo::Console::window();
    // null tells the script that there is no debug console, as distinct from one that is there but
    // not shown.
    out["console"] = console ? nlohmann::json{{"shown", console->Shown},
                                              {"input", console->Input->getInput()},
                                              {"caret", console->Input->Text->caretIndex()}}
                             : nlohmann::json(nullptr);
}

// "line": a command line typed into the debug console, the answer holding what it logged;
// "name": one of the app's own console commands.
void Automation::console(const nlohmann::json& cmd, nlohmann::json& out) {
    // "line" wins when both fields are given, and "name" is then not read.
    if (cmd.contains("line")) {
        std::string line = text(cmd, "line");
        auto* console = zuvo::Console::window();
        if (!console) throw std::runtime_error("the debug console is off: start the app with --console");
        // The log hook appends to logLines_ while the input is handled, so whatever lies past this
        // index was logged by the command. Lines logged in later frames are not in the answer and
        // have to be fetched with "log".
        std::size_t before = logLines_.size();
        console->handleInput(line);
        out["lines"] = std::vector<std::string>(logLines_.begin() + long(before), logLines_.end());
        return;
    }
    std::string name = text(cmd, "name");
    // An unset hook and a name the app does not know give the same error.
    if (!hooks().appCommand || !hooks().appCommand(name))
        throw std::invalid_argument("unknown console command \"" + name + "\"");
}

// Runs the first table entry with the given name on a fresh, empty answer. It relies on handle()
// having checked that "cmd" is there and is a text.
nlohmann::json Automation::command(const nlohmann::json& cmd) {
    const std::string name = cmd["cmd"];
    for (const auto& c : commands()) {
        if (name != c.name) continue;
        nlohmann::json out = nlohmann::json::object();
        c.run(*this, cmd, out);
        return out;
    }
    std::string known;
    // Joins the names for the error text, as in "frames, run, press"; handle() adds the full table
    // with fields and help.
    for (const auto& c : commands()) known += std::string(known.empty() ? "" : ", ") + c.name;
    throw UnknownCommand("unknown command \"" + name + "\"; the commands are " + known);
}

} // namespace kiwabi
