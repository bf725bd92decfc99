// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One of the four GPU surfaces of the window. It owns the surface's context: it makes it on
// request, and when the context is disposed (lost) it makes a new one and announces it again.
// Events: CONTEXT_CREATE every time a context exists (first time and after each loss),
// ErrorEvent "error" when the platform refuses a context.
#include <functional>
#include <memory>

#include "platform/EventDispatcher.h"

struct SDL_Window;

namespace platform::gpu {

class Context;

class Surface : public EventDispatcher {
public:
    static constexpr const char* CONTEXT_CREATE = "contextCreate";
    static constexpr int COUNT = 4;

    static Surface& get(int index);
    // How announcements are delivered: by default at once; the app hands in its loop's post so
    // they arrive as events of their own.
    static void setPoster(std::function<void(std::function<void()>)> poster);

    void requestContext(SDL_Window* window);
    std::shared_ptr<Context> context() const { return context_; }
    int x = 0, y = 0;
    // Disposes the context without making a new one (tests and shutdown).
    void reset();
    // Every surface as at start: no context, listener, window or place; the poster as by default.
    static void resetAll();

private:
    Surface() = default;
    void make();
    SDL_Window* window_ = nullptr;
    std::shared_ptr<Context> context_;
    bool resetting_ = false;
};

} // namespace platform::gpu
