// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/ui/ConsoleWindow.h"

#include <SDL.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/Ascii.h"
#include "platform/Clipboard.h"
#include "platform/Clock.h"
#include "platform/Error.h"
#include "platform/Loop.h"
#include "platform/Window.h"
#include "platform/vector/Overlay.h"
#include "zuvo/app/AppBase.h"
#include "zuvo/graphic/GraphicUtil.h"
#include "zuvo/ui/StyleManager.h"
#include "zuvo/ui/UIEvent.h"

namespace zuvo {

namespace vec = platform::vector;

namespace {
// The window is never destroyed: it lives until the process ends, after the loop it listens to.
std::shared_ptr<ConsoleWindow>& TheWindow = *new std::shared_ptr<ConsoleWindow>();

// Runs of spaces count as one break and give no empty words: "  a  b " gives "a" and "b". Only the
// space splits, so a tab stays part of its word.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> out;
    std::string w;
    for (char c : line) {
        if (c == ' ') {
            if (!w.empty()) out.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    if (!w.empty()) out.push_back(w);
    return out;
}

std::string join(const std::vector<std::string>& list) {
    std::string out;
    for (auto& s : list) out += (out.empty() ? "" : " ") + s;
    return out;
}

// Resident set of the process in bytes (from /proc), 0 when it cannot be read.
long long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    // The first two numbers in statm are the total and the resident size, both in pages, hence the
    // multiplication by the page size.
    if (!(statm >> pages >> resident)) return 0;
    return resident * sysconf(_SC_PAGESIZE);
}

std::string systemCapabilities() {
    std::ostringstream s;
    s << "OS " << SDL_GetPlatform();
    s << ", " << std::thread::hardware_concurrency() << " CPUs";
    std::string gpu = AppBase::TheApp ? AppBase::TheApp->describeGraphics() : std::string();
    s << ", GL " << (gpu.empty() ? "none" : gpu);
    s << ", display " << AppBase::ScreenWidth << "x" << AppBase::ScreenHeight;
    if (auto* w = platform::Window::current()) s << " at " << w->dpi() << " dpi";
    // The driver is asked for only once SDL's audio part has been started; otherwise the text says
    // that output is silent.
    const char* audio = SDL_WasInit(SDL_INIT_AUDIO) ? SDL_GetCurrentAudioDriver() : nullptr;
    s << ", audio " << (audio ? audio : "none (silent output)");
    return s.str();
}
} // namespace

// --- the static side (Console) -------------------------------------------------------------

void Console::init(const ConsoleCommandSet& commands) {
    // A second call keeps the window with its log and history and only adds the commands.
    // TheConsole is a plain pointer to the window that TheWindow owns, so the two must be set and
    // cleared together.
    if (!TheWindow) {
        TheWindow = std::make_shared<ConsoleWindow>();
        TheConsole = TheWindow.get();
    }
    addCommands(commands);
}

void Console::addCommands(const ConsoleCommandSet& commands) {
    // Commands given before init() are dropped, as there is no window yet to hold them.
    if (TheWindow) TheWindow->addCommands(commands);
}

ConsoleWindow* Console::window() {
    return TheWindow.get();
}

void Console::show() {
    if (TheWindow) TheWindow->show();
}
void Console::hide() {
    if (TheWindow) TheWindow->hide();
}
void Console::toggle() {
    if (!TheWindow) return;
    if (TheWindow->Shown)
        TheWindow->hide();
    else
        TheWindow->show();
}

namespace {
void onTildeKey(platform::Event& e) {
    auto* k = dynamic_cast<platform::KeyboardEvent*>(&e);
    if (k && k->keyCode == platform::KeyboardEvent::BACKQUOTE) Console::toggle();
}
void onHotCornerRelease(platform::Event& e) {
    if (auto* p = dynamic_cast<platform::PointerEvent*>(&e)) Console::hotCornerTap(p->x, p->y);
}
// The listener is made once and kept, so setTildeTrigger() hands the same object to the loop for
// adding and for removing.
const platform::Listener& tildeListener() {
    static platform::Listener l(&onTildeKey);
    return l;
}
const platform::Listener& hotCornerListener() {
    static platform::Listener l(&onHotCornerRelease);
    return l;
}
} // namespace

void Console::setTildeTrigger(bool on) {
    // Without this check, switching on twice would add the listener twice, while switching off
    // removes it once.
    if (on == TildeTrigger) return;
    TildeTrigger = on;
    auto& loop = platform::Loop::main();
    if (on)
        loop.addEventListener(platform::KeyboardEvent::KEY_DOWN, tildeListener(), false, ConsoleWindow::TILDE_PRIORITY);
    else
        loop.removeEventListener(platform::KeyboardEvent::KEY_DOWN, tildeListener());
}

// The listener's priority is one more than that of the window's own pointer listener, which stops
// the events it takes from going further.
void Console::setHotCornerTrigger(bool on) {
    if (on == HotCornerTrigger) return;
    HotCornerTrigger = on;
    auto& loop = platform::Loop::main();
    if (on)
        loop.addEventListener(platform::PointerEvent::POINTER_UP, hotCornerListener(), false,
                              ConsoleWindow::POINTER_PRIORITY + 1);
    else
        loop.removeEventListener(platform::PointerEvent::POINTER_UP, hotCornerListener());
}

void Console::hotCornerTap(double x, double y) {
    std::int64_t now = platform::getTimer();
    // Releases at 1,000, 1,200 and 1,400 ms count 0, 1 and 2, and the third one acts. A gap of 300
    // ms or more starts the count again.
    if (now - LastHotCornerClick < 300)
        ++HotCornerClicks;
    else
        HotCornerClicks = 0;
    LastHotCornerClick = now;
    // A fourth quick tap makes the count 3 and does nothing, so a longer burst does not toggle the
    // window back.
    if (HotCornerClicks != 2) return;
    // An open console closes on three taps anywhere. Only opening looks at the place, and only at
    // that of the third tap.
    if (TheWindow && TheWindow->Shown)
        hide();
    else if (x <= HotCornerSize && y <= HotCornerSize)
        show();
}

void Console::reset() {
    setTildeTrigger(false);
    setHotCornerTrigger(false);
    if (TheWindow) {
        // Hiding comes before the reference is dropped, so that the pointer listeners, the focus
        // and the place in the overlay are given up while the window surely exists.
        TheWindow->hide();
        TheWindow.reset();
    }
    TheConsole = nullptr;
    LogHook = nullptr;
    DebugOutput = nullptr;
    InfoColor = 0x000000;
    WarningColor = 0x606000;
    ErrorColor = 0xFF0000;
    InputColor = 0x0000FF;
    StackColor = 0x000000;
    HotCornerSize = 10;
    HotCornerClicks = 0;
    LastHotCornerClick = 0;
}

// --- the window ------------------------------------------------------------------------------

ConsoleWindow::ConsoleWindow() {
    setName("Console");
    auto& loop = platform::Loop::main();
    // The loop is given a callback bound to this window, so each listener added here has its
    // removal in the destructor; a new one needs the same.
    loop.addEventListener(platform::Loop::UNCAUGHT_ERROR, platform::fn(this, &ConsoleWindow::onUncaught));
    Log = std::make_shared<ZuvoLog>(100, 100);
    Log->setName("log");
    Input = std::make_shared<ZuvoTextField>(100, 20, Value(Dict::fromObject(nlohmann::json{{"margin", 0}})));
    Input->setName("input");
    // The backquote key can toggle the console, so its character is not accepted as text in the
    // input line.
    Input->RefusedCharacters = "`";
    Input->EventPassthroughCodes = {96};
    Input->addEventListener(UIEvent::ENTER, platform::fn(this, &ConsoleWindow::onEnter));
    Input->addEventListener(UIEvent::TAB, platform::fn(this, &ConsoleWindow::onTab));
    Input->addEventListener(UIEvent::UP, platform::fn(this, &ConsoleWindow::onUp));
    Input->addEventListener(UIEvent::DOWN, platform::fn(this, &ConsoleWindow::onDown));
    addChild(Log);
    addChild(Input);
    double sw = AppBase::ScreenWidth, sh = AppBase::ScreenHeight;
    // The shell may have no screen size yet; the platform window's size, if there is one, then
    // stands in.
    if (sw <= 0 || sh <= 0) {
        if (auto* w = platform::Window::current()) sw = w->width(), sh = w->height();
    }
    // setSize() uses Log and Input, so both must have been created by now.
    setSize(sw, 0.2 * sh);
    // After every resize (once the shell has the new screen size) the window takes 30 %.
    loop.addEventListener("resize", platform::fn(this, &ConsoleWindow::onResize));
    // Runs in the constructor, before Console::init() adds the app's commands, so an app command
    // with a built-in's name replaces the built-in.
    registerBuiltIns();
}

ConsoleWindow::~ConsoleWindow() {
    auto& loop = platform::Loop::main();
    loop.removeEventListener(platform::Loop::UNCAUGHT_ERROR, platform::fn(this, &ConsoleWindow::onUncaught));
    loop.removeEventListener("resize", platform::fn(this, &ConsoleWindow::onResize));
    // show() adds these and hide() removes them; they are removed here as well in case the window
    // goes while still shown.
    for (const char* type : {platform::PointerEvent::POINTER_DOWN, platform::PointerEvent::POINTER_MOVE,
                             platform::PointerEvent::POINTER_UP})
        loop.removeEventListener(type, platform::fn(this, &ConsoleWindow::onPointer));
    // Compared with this, so that destroying one window does not clear a pointer that already
    // leads to another.
    if (Console::TheConsole == this) Console::TheConsole = nullptr;
}

void ConsoleWindow::setSize(double width, double height) {
    Width = width;
    Height = height;
    graphics().clear();
    graphics().beginFill(0x888888);
    graphics().drawRect(0, 0, Width, Height);
    graphics().endFill();
    // The log and the input line overlap by 2 units: at height 200 the log covers 0 to 182 and the
    // input starts at 180. A window lower than 18 gives the log height 0, not a negative one.
    Log->resize(Width, std::max(0.0, Height - 18));
    Input->resize(Width, 20);
    Input->setY(Height - 20);
    Input->setTextColor(Console::InputColor);
}

void ConsoleWindow::onResize(platform::Event&) {
    setSize(AppBase::ScreenWidth, 0.3 * AppBase::ScreenHeight);
}

void ConsoleWindow::onUncaught(platform::Event& e) {
    auto* err = dynamic_cast<platform::ErrorEvent*>(&e);
    // Something other than an ErrorEvent carries no error text, so its own description is logged.
    if (!err) {
        Console::error("Uncaught error: " + e.toString(), nullptr);
    } else if (err->type() == platform::Loop::UNCAUGHT_ERROR) {
        // The loop's report of an exception that escaped a listener, timer or posted call.
        Console::error("Uncaught error: ", platform::Error(err->text));
    } else {
        Console::error("Uncaught error event: " + err->text, nullptr);
    }
}

void ConsoleWindow::appendLog(const std::string& text, Level level) {
    // A level other than the three tested takes the colour for information. The colours are read
    // for each item, so a changed colour applies to later items only.
    uint32_t color = level == WARNING ? Console::WarningColor
                     : level == ERROR ? Console::ErrorColor
                     : level == STACK ? Console::StackColor
                                      : Console::InfoColor;
    Log->addItem(text, color);
}

void ConsoleWindow::show() {
    // Without this, a second call would add the pointer listeners again.
    if (Shown) return;
    // shared_from_this() needs a window owned by a shared_ptr, as the one made in Console::init()
    // is.
    vec::Overlay::main().container()->addChild(shared_from_this());
    Shown = true;
    // Only a window on screen listens to the pointer: hidden, it costs nothing and takes nothing.
    for (const char* type : {platform::PointerEvent::POINTER_DOWN, platform::PointerEvent::POINTER_MOVE,
                             platform::PointerEvent::POINTER_UP})
        platform::Loop::main().addEventListener(type, platform::fn(this, &ConsoleWindow::onPointer), false,
                                                POINTER_PRIORITY);
    Input->Active = true;
    Input->setFocus();
}

void ConsoleWindow::hide() {
    if (!Shown) return;
    Input->Active = false;
    Input->clearFocus();
    Log->Scrollbar->removedFromScreen();
    // Forgets a press still held, so that its later release is not taken as the window's own when
    // the console is shown again. -1 stands for no press.
    CapturedPointer = -1;
    for (const char* type : {platform::PointerEvent::POINTER_DOWN, platform::PointerEvent::POINTER_MOVE,
                             platform::PointerEvent::POINTER_UP})
        platform::Loop::main().removeEventListener(type, platform::fn(this, &ConsoleWindow::onPointer));
    if (parent()) parent()->removeChild(this);
    Shown = false;
}

bool ConsoleWindow::pointer(const std::string& type, int pointerId, double x, double y, bool buttonDown) {
    // The return value says whether the window took the event; onPointer() stops the event on
    // true. A press inside the window captures its pointer, and that pointer's moves and release
    // are then taken even outside the window's bounds.
    if (!Shown) return false;
    auto& bar = *Log->Scrollbar;
    // The bar's place is relative to the log, so both offsets are subtracted. The window itself is
    // taken to begin at 0, 0, as in the bounds test below.
    double bx = x - Log->x() - bar.x(), by = y - Log->y() - bar.y();
    if (type == platform::PointerEvent::POINTER_DOWN) {
        if (!(x >= 0 && y >= 0 && x < Width && y < Height)) return false;
        Input->setFocus();
        CapturedPointer = pointerId;
        bar.pointerDown(bx, by);
        return true;
    }
    // Pointers that did not press on the window are left to the listeners after this one.
    if (pointerId != CapturedPointer) {
        // A mouse passing over the scroll bar lights up the part under it.
        if (type == platform::PointerEvent::POINTER_MOVE) bar.hover(bx, by);
        return false;
    }
    if (type == platform::PointerEvent::POINTER_MOVE) {
        bar.pointerMove(bx, by, buttonDown);
    } else {
        // Whatever is neither a press nor a move ends up here as a release and frees the capture.
        bar.pointerUp(bx, by);
        CapturedPointer = -1;
    }
    return true;
}

void ConsoleWindow::onPointer(platform::Event& e) {
    auto* p = dynamic_cast<platform::PointerEvent*>(&e);
    // A press on the window, and what follows it, never reaches the game below.
    if (p && pointer(p->type(), p->pointerId, p->x, p->y, p->buttonDown)) e.stopImmediatePropagation();
}

// --- commands ----------------------------------------------------------------------------

std::pair<int, int> ConsoleWindow::paramLimits(const std::string& params) {
    // Works out the fewest and most arguments from the parameter text, with -1 for no upper limit.
    // "name [count]" has two words, one of them optional, and gives {1, 2}; "file ..." gives {1,
    // -1}; an empty text gives {0, 0}.
    auto list = words(params);
    if (list.empty()) return {0, 0};
    int max = int(list.size()), optional = 0, min = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string& w = list[i];
        if (w == "...") {
            // The words before "..." are the required ones, and their number is its index. Words
            // after it are not looked at.
            min = int(i);
            max = -1;
            break;
        }
        if (w.size() >= 2 && w.front() == '[' && w.back() == ']') ++optional;
    }
    if (max != -1) min = max - optional;
    return {min, max};
}

void ConsoleWindow::addCommands(const ConsoleCommandSet& commands) {
    // Names are stored in lower case, which is why each lookup lowers what was typed. A command
    // added under an existing name replaces the older one.
    for (auto& [name, entry] : commands) {
        ConsoleCommand c;
        c.Name = platform::lowerAscii(name);
        c.Help = entry.help;
        c.Params = entry.params;
        c.Handler = entry.handler;
        std::tie(c.MinParams, c.MaxParams) = paramLimits(c.Params);
        Commands[c.Name] = std::move(c);
    }
}

void ConsoleWindow::registerBuiltIns() {
    ConsoleCommandSet builtIns;
    builtIns["help"] = {"[commandname]", "Lists commands, or describes the given command",
                        [this](const std::vector<std::string>& args) {
                            if (!args.empty()) {
                                showCommandHelp(args[0]);
                                return;
                            }
                            Console::info("All console commands:");
                            std::vector<std::string> names;
                            for (auto& [n, c] : Commands) names.push_back(n);
                            Console::info(join(names));
                        }};
    builtIns["clearconsole"] = {"", "Clears console text", [this](const std::vector<std::string>&) { Log->clear(); }};
    builtIns["systemcapabilities"] = {
        "", "Prints what this system offers: OS, processors, graphics, display, audio",
        [](const std::vector<std::string>&) { Console::info("System capabilities: " + systemCapabilities()); }};
    builtIns["memoryusage"] = {"", "Prints the memory the process holds (its resident bytes)",
                               [](const std::vector<std::string>&) {
                                   Console::info("Memory use in bytes: " + std::to_string(residentBytes()));
                               }};
    builtIns["collectgarbage"] = {"", "Forces immediate garbage collection", [](const std::vector<std::string>&) {
                                      malloc_trim(0); // hands freed memory back to the system
                                      Console::info("Garbage collected");
                                  }};
    builtIns["dumpdisplay"] = {"", "Puts a description of the entire stage display list in the clipboard",
                               [](const std::vector<std::string>&) {
                                   platform::Clipboard::setText(
                                       GraphicUtil::debugDisplayList(*vec::Overlay::main().container()));
                               }};
    addCommands(builtIns);
    // The shell's own commands, filled once its loading completed.
    if (AppBase::TheApp) {
        ConsoleCommandSet shell;
        for (auto& c : AppBase::TheApp->AppBaseCommands) {
            // The function is copied into the handler, so running the command later does not go
            // back to the shell's list.
            auto run = c.Run;
            // The empty parameter text gives the limits {0, 0}, so handleInput() refuses a shell
            // command typed with arguments and never reaches run().
            shell[c.Name] = {"", c.Help, [run](const std::vector<std::string>&) {
                                 if (run) run();
                             }};
        }
        // Added after the built-ins, so a shell command of the same name takes the place of a
        // built-in.
        addCommands(shell);
    }
}

// Serves both the help command and handleInput(), which calls it to show the syntax after a wrong
// number of arguments.
void ConsoleWindow::showCommandHelp(const std::string& name) {
    auto it = Commands.find(platform::lowerAscii(name));
    if (it == Commands.end()) {
        Console::error("Unknown command: " + platform::lowerAscii(name));
        return;
    }
    Console::info("Syntax: " + it->second.Name + " " + it->second.Params);
    Console::info(it->second.Help);
}

void ConsoleWindow::handleInput(const std::string& line) {
    if (line.empty()) return;
    auto list = words(line);
    // A line of spaces only has no words; it is neither logged nor kept in the history.
    if (list.empty()) return;
    Log->addItem("> " + line, Console::InputColor);
    // The same line entered several times in a row is kept once. Lines are stored before they are
    // checked, so a mistyped command can be recalled and corrected.
    if (CommandHistory.empty() || CommandHistory.back() != line) CommandHistory.push_back(line);
    // An index equal to the size means the line being typed, one past the newest entry; each
    // entered line puts the history back there.
    CommandHistoryCurrent = CommandHistory.size();
    std::string name = platform::lowerAscii(list[0]);
    std::vector<std::string> args(list.begin() + 1, list.end());
    auto it = Commands.find(name);
    if (it == Commands.end()) {
        Console::error("Unknown command: " + name);
        return;
    }
    const ConsoleCommand& c = it->second;
    int n = int(args.size());
    // For help, with the limits {0, 1}, two arguments are refused. With a MaxParams of -1 only the
    // lower limit counts.
    if (n < c.MinParams || (c.MaxParams != -1 && n > c.MaxParams)) {
        Console::error("Incorrect number of arguments");
        showCommandHelp(name);
        return;
    }
    auto handler = c.Handler; // a command may replace itself
    // An exception ends here as a log entry that names the console command, instead of escaping
    // into the loop's report of uncaught errors.
    try {
        if (handler) handler(args);
    } catch (const std::exception& e) {
        Console::error("Exception in console command: ", e);
    } catch (...) {
        Console::error("Exception in console command: ", std::current_exception());
    }
}

void ConsoleWindow::onEnter(platform::Event&) {
    std::string line = Input->getInput();
    // The field is emptied before the command runs, so text that a command puts into it is not
    // wiped afterwards.
    Input->clear();
    handleInput(line);
}

void ConsoleWindow::onTab(platform::Event&) {
    complete();
}

void ConsoleWindow::complete() {
    std::string input = Input->getInput();
    auto list = words(input);
    // Only the command's name is completed; once a second word is there, Tab does nothing.
    if (input.empty() || list.size() != 1) return;
    std::string prefix = platform::lowerAscii(list[0]);
    std::vector<std::string> matches;
    // compare() looks at no more characters than the name has, so a name shorter than the prefix
    // does not match.
    for (auto& [n, c] : Commands)
        if (n.compare(0, prefix.size(), prefix) == 0) matches.push_back(n);
    if (matches.empty()) {
        Console::info("No matches");
        return;
    }
    if (matches.size() == 1) {
        // The space lets the first argument be typed straight away.
        Input->setInput(matches[0] + " ");
        Input->setCaretIndex(Input->getInputLength());
        return;
    }
    std::sort(matches.begin(), matches.end());
    // Counts the leading characters that all matches share: "showfps" and "showgrid" share 4, so
    // typing "sh" and Tab gives "show". The first match's length is the upper bound, as no common
    // part can be longer.
    std::size_t common = 0;
    const std::string& first = matches.front();
    for (; common < first.size(); ++common) {
        bool same = true;
        for (auto& m : matches)
            if (common >= m.size() || m[common] != first[common]) same = false;
        if (!same) break;
    }
    // Replaces the typed text, so capitals and leading spaces give way to the stored lower-case
    // spelling.
    Input->setInput(first.substr(0, common));
    Input->setCaretIndex(Input->getInputLength());
    Console::info(join(matches));
}

void ConsoleWindow::showHistoryEntry(const std::string& text) {
    Input->setInput(text);
    // The caret goes to the end at the start of the next frame: the key's own handling
    // would otherwise move it again.
    MoveCaretPos = Input->getInputLength();
    // The posted call may run after the window is gone, for instance after Console::reset(); a
    // weak pointer lets it notice that and does not keep the window alive.
    std::weak_ptr<ConsoleWindow> self = std::static_pointer_cast<ConsoleWindow>(shared_from_this());
    platform::Loop::main().post([self] {
        auto w = self.lock();
        // When two history keys come before the posted calls run, the first call uses the newest
        // position and sets -1, and the second then has nothing to do.
        if (!w || w->MoveCaretPos < 0) return;
        w->Input->setCaretIndex(w->MoveCaretPos);
        w->MoveCaretPos = -1;
    });
}

void ConsoleWindow::onUp(platform::Event&) {
    historyUp();
}
void ConsoleWindow::onDown(platform::Event&) {
    historyDown();
}

void ConsoleWindow::historyUp() {
    if (CommandHistory.empty()) return;
    // Leaving the line being typed saves it, so that historyDown() can bring it back.
    if (CommandHistoryCurrent == CommandHistory.size()) CurrentCommand = Input->getInput();
    // At the oldest entry the text stays as it is; the index is unsigned or compared with a size,
    // so it must not go below 0.
    if (CommandHistoryCurrent == 0) return;
    --CommandHistoryCurrent;
    showHistoryEntry(CommandHistory[CommandHistoryCurrent]);
}

void ConsoleWindow::historyDown() {
    if (CommandHistory.empty()) return;
    ++CommandHistoryCurrent;
    // With three entries the indices 0 to 2 are history and 3 is the typed line: going down from 2
    // reaches 3 and puts back what historyUp() saved. Setting the index to the size keeps it from
    // running further.
    if (CommandHistoryCurrent >= CommandHistory.size()) {
        CommandHistoryCurrent = CommandHistory.size();
        showHistoryEntry(CurrentCommand.value_or(""));
    } else {
        showHistoryEntry(CommandHistory[CommandHistoryCurrent]);
    }
}

} // namespace zuvo
