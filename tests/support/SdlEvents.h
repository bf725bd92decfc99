// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Desktop input handed to SDL's queue, as the window system would send it.
#include <SDL.h>
#include <gtest/gtest.h>

namespace sdltest {

// A left-button press, release or motion (by `type`) at window pixel (x, y).
inline void pushMouse(Uint32 windowId, Uint32 type, int x, int y) {
    SDL_Event ev{};
    ev.type = type;
    if (type == SDL_MOUSEMOTION) {
        ev.motion.windowID = windowId;
        ev.motion.x = x;
        ev.motion.y = y;
    } else {
        ev.button.windowID = windowId;
        ev.button.button = SDL_BUTTON_LEFT;
        ev.button.x = x;
        ev.button.y = y;
    }
    ASSERT_EQ(SDL_PushEvent(&ev), 1) << SDL_GetError();
}

} // namespace sdltest
