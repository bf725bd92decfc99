// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Base of every object made by a Context: it knows whether its context is still alive, so a
// buffer or texture kept past a context loss fails loudly instead of touching a foreign GL name.
#include <cstdint>
#include <memory>

namespace platform::gpu {

class Context;

class Resource {
public:
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;
    // Releases the GL object, if that has not been done.
    virtual ~Resource();

    // Releases the GL object now; later use throws. Safe to call twice or after a loss. Every
    // buffer, texture and program is given back here, and nowhere else.
    void dispose();
    bool disposed() const { return disposed_; }
    // The GL object's name; 0 once released.
    unsigned glName() const { return name_; }
    // The resource belongs to a context that still exists.
    bool alive() const { return !disposed_ && !life_.expired(); }
    // Changes whenever what the resource holds may have changed (made, uploaded to, released);
    // unique across every resource of the process, so a recorded frame can tell two apart.
    std::uint64_t stamp() const { return stamp_; }

protected:
    enum class Kind { Buffer, Texture, Program };
    Resource(Context& context, Kind kind);
    // Makes the owning context current; throws platform::Error when the resource is unusable.
    Context& use(const char* what) const;
    // An upload or a release: a frame being recorded on the context that uses this resource is
    // drawn as it stands first (its earlier draws must see the old contents), and the stamp
    // moves on.
    void contentChanging();

    Context* context_;
    std::weak_ptr<int> life_;
    bool disposed_ = false;
    std::uint64_t stamp_;
    Kind kind_;
    unsigned name_ = 0; // made by the subclass; released by dispose
};

// Releases what `resource` holds, if anything, and lets go of it.
template <class R> void release(std::shared_ptr<R>& resource) {
    if (resource) resource->dispose();
    resource.reset();
}

} // namespace platform::gpu
