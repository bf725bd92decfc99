// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/Console.h"

#include "platform/Debug.h"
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

namespace {
// The platform layer's lines, at their levels, with no stack added.
void fromPlatform(platform::LogLevel level, const std::string& text) {
    Console::logLine(int(level), text);
}
const bool platformSinkInstalled = (platform::setLogSink(&fromPlatform), true);
} // namespace

void Console::logLine(int level, const std::string& text) {
    log(level, text, {}, false);
}

void Console::writeDebug(const std::string& text) {
    if (DebugOutput)
        DebugOutput(text);
    else
        platform::debugOutput(text); // one write per entry: a multi-line message is never split
}

__attribute__((noinline)) std::vector<std::string> Console::captureStack() {
    std::vector<std::string> lines;
    auto frames = platform::captureFrames(1, 127); // from the caller of this function
    if (frames.empty()) return lines;
    lines.push_back("Error");
    for (auto& f : frames)
        lines.push_back(f.function.empty() ? "\tat " + f.raw : "\tat " + f.function + " [" + f.module + "]");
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
