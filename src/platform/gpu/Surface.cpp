/*
 * Hands out a fixed set of surfaces and keeps each one supplied with a context. A first request
 * and a later loss both go through make(), which stores the new context, hooks its disposal so
 * that make() runs again, and announces the outcome through the poster, or directly when none is
 * set.
 */
#include "platform/gpu/Surface.h"

#include <array>

#include "platform/Error.h"
#include "platform/gpu/Context.h"

namespace platform::gpu {

namespace {
std::function<void(std::function<void()>)>& poster() {
    static std::function<void(std::function<void()>)> p;
    return p;
}
} // namespace

Surface& Surface::get(int index) {
    static std::array<Surface*, COUNT> surfaces{};
    if (index < 0 || index >= COUNT) throw RangeError("Invalid GPU surface index");
    if (!surfaces[index]) surfaces[index] = new Surface(); // lives for the process, like the window
    return *surfaces[index];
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
    context_ = created;
    created->setSurfacePosition(x, y);
    // A disposed context is a lost one: make a new one and announce it like the first.
    created->onDisposed = [this, weak = std::weak_ptr<Context>(created)] {
        // reset() disposes on purpose; without this check its disposal would bring up a
        // replacement at once.
        if (resetting_) return;
        // A context that a newer one has already replaced no longer matches, so its disposal makes
        // nothing.
        if (context_ == weak.lock()) make();
    };
    auto announce = [this, weak = std::weak_ptr<Context>(created)] {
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
    // Raised before dispose() so that an onDisposed call made during it sees the flag.
    resetting_ = true;
    if (context_) context_->dispose();
    context_.reset();
    resetting_ = false;
}

} // namespace platform::gpu
