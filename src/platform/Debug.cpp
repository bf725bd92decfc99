// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Debug.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

void debugOutput(const std::string& line) {
    // One write per line (standard error is unbuffered): other output never splits it.
    std::string text = line + "\n";
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

namespace {
LogSink theSink = nullptr;
}

void logLine(LogLevel level, const std::string& text) {
    if (theSink)
        theSink(level, text);
    else
        debugOutput(text);
}

void setLogSink(LogSink sink) {
    theSink = sink;
}

std::string demangle(const char* mangled) {
    if (!mangled) return {};
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : mangled;
    std::free(name);
    return out;
}

std::string className(const std::type_info& type) {
    std::string name = demangle(type.name());
    // After the last "::" outside template arguments: "a::Box<b::C>" is "Box<b::C>".
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '<')
            ++depth;
        else if (name[i] == '>')
            --depth;
        else if (depth == 0 && name.compare(i, 2, "::") == 0)
            start = i + 2;
    }
    return name.substr(start);
}

namespace {
// backtrace_symbols gives "module(mangled+0x1f) [0xaddr]"; a frame without a symbol keeps
// only its raw line.
StackFrame parseFrame(const char* raw) {
    StackFrame f;
    f.raw = raw;
    const std::string& line = f.raw;
    auto open = line.find('(');
    if (open == std::string::npos) return f;
    auto plus = line.find('+', open), close = line.find(')', open);
    if (close == std::string::npos || plus == std::string::npos || plus > close || plus == open + 1) return f;
    f.function = demangle(line.substr(open + 1, plus - open - 1).c_str());
    f.offset = line.substr(plus, close - plus);
    f.module = line.substr(0, open);
    return f;
}
} // namespace

[[gnu::noinline]] std::vector<StackFrame> captureFrames(int skip, int maxFrames) {
    std::vector<StackFrame> out;
    if (maxFrames <= 0) return out;
    if (skip < 0) skip = 0;
    std::vector<void*> frames(static_cast<std::size_t>(maxFrames) + skip + 5);
    int n = backtrace(frames.data(), static_cast<int>(frames.size()));
    char** symbols = backtrace_symbols(frames.data(), n);
    if (!symbols) return out;
    std::vector<StackFrame> all;
    all.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) all.push_back(parseFrame(symbols[i]));
    std::free(symbols);
    // backtrace() itself (or a sanitizer's wrapper of it) may show up before this function:
    // start after the last of the first few frames that is this function.
    int first = 1;
    for (int i = 0; i < n && i < 4; ++i)
        if (all[std::size_t(i)].function.find("platform::captureFrames") != std::string::npos) first = i + 1;
    for (int i = first + skip; i < n && static_cast<int>(out.size()) < maxFrames; ++i)
        out.push_back(std::move(all[std::size_t(i)]));
    return out;
}

[[gnu::noinline]] std::vector<std::string> captureStack(int skip, int maxFrames) {
    std::vector<std::string> out;
    for (auto& f : captureFrames(skip + 1, maxFrames)) // + 1: this function's own frame
        out.push_back(f.function.empty() ? f.raw : f.function + " " + f.offset);
    return out;
}

} // namespace platform
