#include "platform/Debug.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

void debugOutput(const std::string& line) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

namespace {
// backtrace_symbols gives "module(mangled+0x1f) [0xaddr]"; keep the demangled function
// and offset when there is a symbol, else the whole line.
std::string describeFrame(const char* raw) {
    std::string line(raw);
    auto open = line.find('(');
    auto plus = line.find('+', open == std::string::npos ? 0 : open);
    auto close = line.find(')', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || close == std::string::npos || plus == std::string::npos || plus > close ||
        plus == open + 1)
        return line;
    std::string mangled = line.substr(open + 1, plus - open - 1);
    std::string offset = line.substr(plus, close - plus);
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    return name + " " + offset;
}
} // namespace

std::vector<std::string> captureStack(int skip, int maxFrames) {
    if (maxFrames <= 0) return {};
    if (skip < 0) skip = 0;
    std::vector<void*> frames(static_cast<std::size_t>(maxFrames) + skip + 5);
    int n = backtrace(frames.data(), static_cast<int>(frames.size()));
    std::vector<std::string> out;
    char** symbols = backtrace_symbols(frames.data(), n);
    if (!symbols) return out;
    // backtrace() itself (or a sanitizer's wrapper of it) may show up before this function:
    // start after the last of the first few frames that is this function.
    int first = 1;
    for (int i = 0; i < n && i < 4; ++i)
        if (describeFrame(symbols[i]).find("platform::captureStack") != std::string::npos) first = i + 1;
    for (int i = first + skip; i < n && static_cast<int>(out.size()) < maxFrames; ++i)
        out.push_back(describeFrame(symbols[i]));
    std::free(symbols);
    return out;
}

} // namespace platform
