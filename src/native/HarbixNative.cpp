// SPDX-License-Identifier: GPL-3.0-or-later
#include "native/HarbixNative.h"

#include <cstdio>

namespace native {

void HarbixNative::define(ExtensionContext& ctx) {
    ctx.define("version", [](const NativeArgs&) -> NativeValue { return double(VERSION); });
    // ("log", level, text): one line on standard error, tagged with the level.
    ctx.define("log", [](const NativeArgs& args) -> NativeValue {
        int level = int(ExtensionContext::numberArg(args, 0, 0));
        const std::string& text = ExtensionContext::textArg(args, 1);
        static const char* const names[] = {"INFO", "WARN", "ERROR"};
        const char* name = level >= 0 && level <= 2 ? names[level] : "LOG";
        std::fprintf(stderr, "Harbix %s: %s\n", name, text.c_str());
        return {};
    });
}

} // namespace native
