// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/camera/FileDrop.h"

#include <SDL.h>

#include "platform/Loop.h"

namespace platform::camera {

namespace {
// Puts a filter in front of SDL's event queue that takes out drop events and passes the rest to
// the filter that was there before. A dropped path goes through deliver() to the main loop, where
// a handler gets it. Once install() has run and SDL's events are up, inject() sends its path
// through that same filter.
SDL_EventFilter PreviousFilter = nullptr;
void* PreviousData = nullptr;
bool Installed = false;

void deliver(std::string path) {
    // The handlers are looked up when the posted call runs, so one set after the drop but before
    // then still gets the path.
    Loop::main().post([path = std::move(path)] {
        if (FileDrop::OnDrop)
            FileDrop::OnDrop(path);
        else if (FileDrop::OtherwiseDrop)
            FileDrop::OtherwiseDrop(path);
    });
}

int SDLCALL filter(void* data, SDL_Event* event) {
    if (event->type == SDL_DROPFILE) {
        if (event->drop.file) {
            deliver(event->drop.file);
            SDL_free(event->drop.file);
            event->drop.file = nullptr;
        }
        return 0;
    }
    if (event->type == SDL_DROPBEGIN || event->type == SDL_DROPCOMPLETE || event->type == SDL_DROPTEXT) {
        if (event->type == SDL_DROPTEXT && event->drop.file) SDL_free(event->drop.file);
        return 0;
    }
    // With no earlier filter, 1 lets SDL queue the event as usual.
    return PreviousFilter ? PreviousFilter(PreviousData, event) : 1;
}
} // namespace

void FileDrop::install() {
    if (Installed) return;
    Installed = true;
    SDL_GetEventFilter(&PreviousFilter, &PreviousData);
    SDL_SetEventFilter(filter, nullptr);
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
}

void FileDrop::inject(const std::string& path) {
    if (Installed && SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_Event e{};
        e.type = SDL_DROPFILE;
        e.drop.file = SDL_strdup(path.c_str());
        e.drop.windowID = 0;
        // The filter runs inside SDL_PushEvent and takes the event (and frees the name).
        if (SDL_PushEvent(&e) >= 0) return;
        // Refused before the filter saw it: the name is still ours.
        if (e.drop.file) SDL_free(e.drop.file);
        return;
    }
    deliver(path);
}

} // namespace platform::camera
