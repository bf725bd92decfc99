// SPDX-License-Identifier: GPL-3.0-or-later
#include "native/HarbixNative.h"

#include "platform/Debug.h"

namespace native {

void HarbixNative::define(ExtensionContext& ctx) {
    ctx.define("version", [](const NativeArgs&) -> NativeValue { return double(VERSION); });
    // ("log", level, text): one line of the app's log at that level (0 info, 1 warning,
    // 2 error), tagged with it.
    ctx.define("log", [](const NativeArgs& args) -> NativeValue {
        int level = int(ExtensionContext::numberArg(args, 0, 0));
        const std::string& text = ExtensionContext::textArg(args, 1);
        static const char* const names[] = {"INFO", "WARN", "ERROR"};
        const char* name = level >= 0 && level <= 2 ? names[level] : "LOG";
        auto logLevel = level == 2 ? platform::LogLevel::Error : level == 1 ? platform::LogLevel::Warning
                                                                            : platform::LogLevel::Info;
        platform::logLine(logLevel, std::string("Harbix ") + name + ": " + text);
        return {};
    });
}

} // namespace native
