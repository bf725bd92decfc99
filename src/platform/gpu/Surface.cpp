// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gpu/Surface.h"

#include <array>

#include "platform/Error.h"
#include "platform/gpu/Context.h"

namespace platform::gpu {

namespace {
// Keeps each surface, made on first get(), supplied with a context. requestContext() stores the
// window and make() creates the context, whose onDisposed leads back to make() after a loss.
// Success and refusal are both dispatched as events, through the one poster all surfaces share
// when it is set, otherwise directly.
std::function<void(std::function<void()>)>& poster() {
    static std::function<void(std::function<void()>)> p;
    return p;
}
std::array<Surface*, Surface::COUNT>& surfaces() {
    static std::array<Surface*, Surface::COUNT> all{};
    return all;
}
} // namespace

Surface& Surface::get(int index) {
    if (index < 0 || index >= COUNT) throw RangeError("Invalid GPU surface index");
    auto& s = surfaces()[index];
    if (!s) s = new Surface(); // lives for the process, like the window
    return *s;
}

void Surface::resetAll() {
    for (Surface* s : surfaces()) {
        if (!s) continue;
        s->reset();
        s->removeAllListeners();
        s->window_ = nullptr;
        s->x = s->y = 0;
    }
    poster() = nullptr;
}

void Surface::setPoster(std::function<void(std::function<void()>)> p) {
    poster() = std::move(p);
}

void Surface::requestContext(SDL_Window* window) {
    window_ = window;
    make();
}

void Surface::make() {
    auto result = Context::create(window_);
    if (!result) {
        // The error text is copied into the closure, since a posted call may run after result is
        // gone.
        auto announce = [this, error = result.error()] {
            ErrorEvent e(ErrorEvent::ERROR, "GPU context refused: " + error);
            dispatchEvent(e);
        };
        if (poster())
            poster()(announce);
        else
            announce();
        return;
    }
    std::shared_ptr<Context> created = *result;
    // Stored before the announcement, so a CONTEXT_CREATE listener already finds it through
    // context().
    context_ = created;
    created->setSurfacePosition(x, y);
    // A disposed context is a lost one: make a new one and announce it like the first.
    created->onDisposed = [this, weak = std::weak_ptr<Context>(created)] {
        // reset() disposes on purpose, so no replacement is made while its flag is up.
        if (resetting_) return;
        // A context that has since been replaced in context_ does not match, and its disposal
        // leaves the newer one alone.
        if (context_ == weak.lock()) make();
    };
    auto announce = [this, weak = std::weak_ptr<Context>(created)] {
        // The expired() test is needed as well: after reset() a dead weak pointer and context_
        // would both be null and compare equal.
        if (weak.expired() || weak.lock() != context_) return; // lost again before the notice arrived
        Event e(CONTEXT_CREATE);
        dispatchEvent(e);
    };
    if (poster())
        poster()(announce);
    else
        announce();
}

void Surface::reset() {
    resetting_ = true;
    if (context_) context_->dispose();
    context_.reset();
    resetting_ = false;
}

} // namespace platform::gpu
