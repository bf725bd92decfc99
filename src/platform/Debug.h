// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Debug output (standard error), call-stack capture and readable C++ names.
#include <string>
#include <typeinfo>
#include <vector>

namespace platform {

// One line on standard error (a newline is added); safe from any thread. This is the raw
// output under the log: messages go through logLine.
void debugOutput(const std::string& line);

// The app's one log, as the platform layer reaches it. A line goes to the sink that the
// framework above installs (which writes it once to standard error, the debug console and the
// automation log), or to standard error alone while none is installed (the platform's own
// tests). Called on the main thread, like the log it feeds.
enum class LogLevel { Info = 0, Warning = 1, Error = 2 };
void logLine(LogLevel level, const std::string& text);
using LogSink = void (*)(LogLevel level, const std::string& text);
// Replaces the sink; nullptr goes back to standard error.
void setLogSink(LogSink sink);

// A mangled C++ name as the source spells it ("glim::GlimImage"); the text itself when it
// is not a mangled name.
std::string demangle(const char* mangled);
// The class name of a type without its namespaces ("GlimImage"), for dumps and messages.
std::string className(const std::type_info& type);

// One frame of a captured stack.
struct StackFrame {
    std::string function; // demangled where it can be; empty when the frame has no symbol
    std::string offset;   // into the function ("+0x1f"), with the function
    std::string module;   // the program or library the code lies in
    std::string raw;      // the whole line the system gives for the frame
};
// The calling thread's stack, innermost first. `skip` drops that many innermost frames
// besides captureFrames itself.
std::vector<StackFrame> captureFrames(int skip = 0, int maxFrames = 64);
// The same, one line per frame: "function +offset", or the raw line when no symbol is known.
std::vector<std::string> captureStack(int skip = 0, int maxFrames = 64);

} // namespace platform
