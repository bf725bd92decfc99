// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/ext/Harbix.h"

#include "native/ExtensionRegistry.h"
#include "platform/Loop.h"

namespace zuvo {

namespace {
// Opens the platform extension in init() and keeps its context and version in static members,
// which log() then relies on. A version may arrive as a number, a bool or a string, and any other
// type counts as 0. If asking for it throws, the context is dropped again, which leaves the same
// state as a missing extension.
int versionOf(const native::NativeValue& v) {
    if (auto* d = std::get_if<double>(&v)) return int(*d);
    if (auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    if (auto* s = std::get_if<std::string>(&v)) return std::atoi(s->c_str());
    return 0;
}
} // namespace

int Harbix::init() {
    // Only a successful opening is remembered; after a failure the next call tries again.
    if (Context) return Version;
    Context = native::ExtensionRegistry::createExtensionContext(EXTENSION_ID);
    Version = 0;
    if (Context) {
        try {
            Version = versionOf(Context->call("version"));
        } catch (...) {
            Context.reset();
            Version = 0;
        }
    }
    if (Console) Console("Harbix version " + std::to_string(Version) + " initted on " + VARIANT, {});
    // The same key every time, so the listener is registered once.
    platform::Loop::main().addEventListener(
        platform::Loop::ACTIVATE,
        platform::Listener(platform::fnKey(&CurrentCategory, "activate"), [](platform::Event&) { onActivate(); }));
    return Version;
}

void Harbix::onActivate() { setAudioCategory(CurrentCategory); }

void Harbix::log(int level, const std::string& text) {
    if (!Context) return;
    try {
        Context->call("log", {double(level), text});
    } catch (const std::exception& e) {
        ::zuvo::Console::error("Harbix log failed: ", e);
    }
}

// The activation listener stays registered.
void Harbix::reset() {
    Context.reset();
    Version = 0;
}

} // namespace zuvo
