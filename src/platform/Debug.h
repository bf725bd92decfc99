#pragma once
// Debug output (standard error) and call-stack capture.
#include <string>
#include <vector>

namespace platform {

// One line on standard error (a newline is added); safe from any thread.
void debugOutput(const std::string& line);
// The calling thread's stack, innermost first, one line per frame ("function + offset"
// with demangled C++ names, or the module and address when no symbol is known).
// `skip` drops that many innermost frames besides captureStack itself.
std::vector<std::string> captureStack(int skip = 0, int maxFrames = 64);

} // namespace platform
