// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Debug output (standard error), call-stack capture and readable C++ names.
#include <string>
#include <typeinfo>
#include <vector>

namespace platform {

// One line on standard error (a newline is added); safe from any thread.
void debugOutput(const std::string& line);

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
