// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/audio/CaptureDevices.h"

#include <SDL.h>

#include <cstring>

namespace platform::audio {

// Lists the sound inputs by holding SDL's audio subsystem for the length of one call, and gives
// the first of that list, or nullopt, to callers that want just one.
std::vector<std::string> CaptureDevices::names() {
    std::vector<std::string> out;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return out;
    const char* driver = SDL_GetCurrentAudioDriver();
    if (!driver || std::strcmp(driver, "dummy") != 0) {
        int count = SDL_GetNumAudioDevices(1);
        for (int i = 0; i < count; ++i) {
            // SDL owns this string, so the line below copies it while the subsystem is still up.
            const char* name = SDL_GetAudioDeviceName(i, 1);
            out.emplace_back(name && *name ? name : "unnamed input");
        }
        if (count < 0) {
            // -1: the driver cannot list its inputs; its default one may still exist.
            char* name = nullptr;
            SDL_AudioSpec format{};
            if (SDL_GetDefaultAudioInfo(&name, &format, 1) == 0) {
                out.emplace_back(name && *name ? name : "default input");
                SDL_free(name);
            }
        }
    }
    // SDL counts its starts, so this undoes just the one above and leaves running any audio the
    // app already had.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return out;
}

std::optional<std::string> CaptureDevices::first() {
    auto all = names();
    if (all.empty()) return std::nullopt;
    return all.front();
}

} // namespace platform::audio
