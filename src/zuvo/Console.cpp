#include "zuvo/Console.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>

#include "platform/Error.h"
#include "platform/Event.h"

namespace zuvo {

void LogCause::fromException(const std::exception& e) {
    kind_ = EXCEPTION;
    if (auto* traced = dynamic_cast<const StackTraced*>(&e)) {
        std::string trace = traced->getStackTrace();
        if (!trace.empty()) {
            suffix_ = "\n" + trace;
            return;
        }
    }
    std::string description;
    if (auto* err = dynamic_cast<const platform::Error*>(&e))
        description = err->toString();
    else
        description = e.what();
    suffix_ = "\nCaused by: " + description;
}

LogCause::LogCause(const std::exception& e) {
    fromException(e);
}

LogCause::LogCause(std::exception_ptr e) {
    if (!e) return;
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        fromException(ex);
    } catch (...) {
        kind_ = EXCEPTION;
        suffix_ = "\nCaused by: unknown exception";
    }
}

LogCause::LogCause(const platform::Event& e) {
    if (auto* err = dynamic_cast<const platform::ErrorEvent*>(&e)) {
        kind_ = ERROR_EVENT;
        suffix_ = "\nCaused by: " + err->toString();
    } else {
        kind_ = IGNORED;
    }
}

LogCause::LogCause(const std::shared_ptr<platform::Event>& e) {
    if (e) *this = LogCause(*e);
}

void Console::writeDebug(const std::string& text) {
    if (DebugOutput) {
        DebugOutput(text);
        return;
    }
    // One write per entry, so a multi-line message is never split by other output.
    std::string line = text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

namespace {
std::string demangleFrame(const char* symbol) {
    // backtrace_symbols gives "module(mangled+0xoff) [0xaddr]".
    std::string s = symbol;
    auto open = s.find('('), plus = s.find('+', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
        std::string mangled = s.substr(open + 1, plus - open - 1);
        int status = 0;
        char* name = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
        if (status == 0 && name) {
            std::string out = std::string("\tat ") + name + " [" + s.substr(0, open) + "]";
            std::free(name);
            return out;
        }
        std::free(name);
        return "\tat " + mangled + " [" + s.substr(0, open) + "]";
    }
    return "\tat " + s;
}
} // namespace

__attribute__((noinline)) std::vector<std::string> Console::captureStack() {
    void* frames[128];
    int n = backtrace(frames, 128);
    std::vector<std::string> lines;
    if (n <= 1) return lines;
    char** symbols = backtrace_symbols(frames, n);
    if (!symbols) return lines;
    lines.push_back("Error");
    // Frame 0 is normally captureStack itself, but an interposed backtrace (the sanitizers')
    // may add frames in front: start after the frame that names captureStack when there is one.
    int first = 1;
    for (int i = 0; i < n && i < 4; ++i)
        if (std::string(symbols[i]).find("captureStack") != std::string::npos) {
            first = i + 1;
            break;
        }
    for (int i = first; i < n; ++i) lines.push_back(demangleFrame(symbols[i]));
    std::free(symbols);
    return lines;
}

__attribute__((noinline)) void Console::log(int level, std::string text, const LogCause& cause, bool withStack) {
    if (cause.given()) {
        text += cause.suffix();
    } else if (withStack) {
        // Header and the frame of log() are dropped; error() is the next frame, also dropped.
        std::vector<std::string> stack = captureStack();
        if (stack.size() > 3) {
            for (std::size_t i = 3; i < stack.size(); ++i) text += "\n" + stack[i];
        }
    }
    writeDebug(text);
    if (LogHook) {
        try {
            LogHook(level, text);
        } catch (...) {
            // A failing hook must not stop the message.
        }
    }
    if (TheConsole) {
        TheConsole->appendLog(text, static_cast<ConsoleLogView::Level>(level));
        if (level == 2 && TheConsole->isHidden()) TheConsole->show();
    }
}

__attribute__((noinline)) void Console::info(const std::string& text, const LogCause& cause) {
    log(0, text, cause, false);
    asm volatile(""); // keeps this frame on the stack (no tail call)
}
__attribute__((noinline)) void Console::warning(const std::string& text, const LogCause& cause) {
    log(1, text, cause, false);
    asm volatile(""); // keeps this frame on the stack (no tail call)
}
__attribute__((noinline)) void Console::error(const std::string& text, const LogCause& cause) {
    log(2, text, cause, true);
    asm volatile(""); // keeps this frame on the stack (no tail call)
}

__attribute__((noinline)) void Console::stackTrace(int maxLines) {
    std::vector<std::string> stack = captureStack(); // header, stackTrace, its caller, ...
    if (!stack.empty()) stack.erase(stack.begin());
    // The count includes the frame of stackTrace, which is dropped afterwards.
    if (maxLines > 0 && stack.size() > static_cast<std::size_t>(maxLines)) stack.resize(maxLines);
    std::string text;
    for (std::size_t i = 1; i < stack.size(); ++i) {
        if (!text.empty()) text += "\n";
        text += stack[i];
    }
    writeDebug(text);
    if (TheConsole) TheConsole->appendLog(text, ConsoleLogView::STACK);
}

} // namespace zuvo
