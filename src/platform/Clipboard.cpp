// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Clipboard.h"

#include <SDL.h>

#include <mutex>

namespace platform {

namespace {
std::mutex mutex;
std::string memory; // used while SDL's video is not running (headless, tests)

bool systemClipboard() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    // The offscreen and dummy drivers keep no clipboard of their own.
    return driver && std::string(driver) != "offscreen" && std::string(driver) != "dummy";
}
} // namespace

void Clipboard::setText(const std::string& text) {
    std::lock_guard lock(mutex);
    memory = text;
    if (systemClipboard()) SDL_SetClipboardText(text.c_str());
}

std::string Clipboard::getText() {
    std::lock_guard lock(mutex);
    if (systemClipboard()) {
        char* t = SDL_GetClipboardText();
        std::string s = t ? t : "";
        SDL_free(t);
        return s;
    }
    return memory;
}

bool Clipboard::hasText() { return !getText().empty(); }

} // namespace platform
