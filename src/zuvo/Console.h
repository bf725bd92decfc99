// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The single logging facility. Every message goes to the debug output (standard error,
// one entry per message), to LogHook when set, and to the debug console window's log
// view once that window exists. The text is logged exactly as the caller composed it.
// The layers below log through platform::logLine, which this facility receives (its sink is
// installed when the program starts), so their lines take the same three ways.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class Event;
}

namespace zuvo {

class Value;

// An exception that carries the stack of where it was raised (first line: its own
// description); Console logs that trace in place of "Caused by: ...".
class StackTraced {
public:
    virtual ~StackTraced() = default;
    virtual std::string getStackTrace() const = 0;
};

// What the debug console window offers to the log (it implements this when it exists).
class ConsoleLogView {
public:
    enum Level { INFO = 0, WARNING = 1, ERROR = 2, STACK = 3 };
    virtual ~ConsoleLogView() = default;
    // Appends text in the colour of the level (InfoColor ... StackColor).
    virtual void appendLog(const std::string& text, Level level) = 0;
    virtual bool isHidden() const = 0;
    virtual void show() = 0;
};

// The cause passed with a message: an exception, an error event, or nothing. Any other
// kind of value given as a cause is accepted and ignored.
class LogCause {
public:
    LogCause() = default;
    LogCause(std::nullptr_t) {}
    LogCause(const std::exception& e);
    LogCause(std::exception_ptr e);
    LogCause(const platform::Event& e);
    LogCause(const std::shared_ptr<platform::Event>& e);
    LogCause(const Value&) {}
    LogCause(const std::string&) {}
    LogCause(const char*) {}
    LogCause(double) {}

    bool given() const { return kind_ != NONE; }
    // The text appended to the message ("" when the cause is ignored).
    const std::string& suffix() const { return suffix_; }

private:
    enum Kind { NONE, IGNORED, EXCEPTION, ERROR_EVENT };
    void fromException(const std::exception& e);
    Kind kind_ = NONE;
    std::string suffix_;
};

class ConsoleWindow;

// One command offered to the debug console: its parameter description ("name [optional]
// ..."), a line of help, and the handler, which takes the typed arguments (missing optional
// ones are simply absent).
struct ConsoleCommandEntry {
    std::string params;
    std::string help;
    std::function<void(const std::vector<std::string>& args)> handler;
};
// Commands keyed by name.
using ConsoleCommandSet = std::map<std::string, ConsoleCommandEntry>;

class Console {
public:
    using Hook = std::function<void(int level, const std::string& text)>;

    // Receives every info (0), warning (1) and error (2) message; its exceptions are swallowed.
    static inline Hook LogHook;
    // The debug console window's log; none until that window is created.
    static inline ConsoleLogView* TheConsole = nullptr;

    static void info(const std::string& text, const LogCause& cause = {});
    static void warning(const std::string& text, const LogCause& cause = {});
    // Without a cause, the caller's stack is appended when it can be captured.
    static void error(const std::string& text, const LogCause& cause = {});
    // A line at a level (0 info, 1 warning, 2 error) as it stands: no cause, no stack.
    static void logLine(int level, const std::string& text);
    // Logs the current call stack (at most maxLines lines when above 0); no hook call.
    static void stackTrace(int maxLines = 0);

    // Where debug output goes (standard error unless replaced, e.g. by a test).
    static inline std::function<void(const std::string&)> DebugOutput;

    // The current call stack: a header line, then one line per frame from the caller of
    // captureStack outward. Empty when no stack can be captured.
    static std::vector<std::string> captureStack();

    // The debug console window (its code lives with the widgets it is made of).
    static inline uint32_t InfoColor = 0x000000;
    static inline uint32_t WarningColor = 0x606000;
    static inline uint32_t ErrorColor = 0xFF0000;
    static inline uint32_t InputColor = 0x0000FF;
    static inline uint32_t StackColor = 0x000000;
    // Side of the top-left square, in screen pixels, where the third quick tap opens the window.
    static inline double HotCornerSize = 10;
    static inline bool TildeTrigger = false;
    static inline bool HotCornerTrigger = false;
    static inline int HotCornerClicks = 0;
    static inline std::int64_t LastHotCornerClick = 0;

    // Creates the window (once) and registers the built-in commands, the shell's commands
    // and then the given ones.
    static void init(const ConsoleCommandSet& commands = {});
    // Ignored before init.
    static void addCommands(const ConsoleCommandSet& commands);
    static void show();
    static void hide();
    static void toggle();
    // The backquote/tilde key toggles the window.
    static void setTildeTrigger(bool on = true);
    // Three quick taps (each within 300 ms of the one before), the third in the top-left
    // corner, open the window; three quick taps anywhere close it.
    static void setHotCornerTrigger(bool on = true);
    // One release of the pointer at (x, y) screen pixels, as the hot-corner gesture counts it.
    static void hotCornerTap(double x, double y);
    // The window, or none before init.
    static ConsoleWindow* window();
    // One entry on the debug output alone (no log view, no hook): DebugOutput, else standard error.
    static void writeDebug(const std::string& text);
    // As before init: no window (its history and log go with it), no gestures armed, no hook,
    // debug output on standard error, the colours and the corner's size as they start.
    static void reset();

private:
    static void log(int level, std::string text, const LogCause& cause, bool withStack);
};

} // namespace zuvo
