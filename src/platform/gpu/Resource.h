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
    virtual ~Resource() = default;

    // Releases the GL object now; later use throws. Safe to call twice or after a loss.
    virtual void dispose() = 0;
    bool disposed() const { return disposed_; }
    // The resource belongs to a context that still exists.
    bool alive() const { return !disposed_ && !life_.expired(); }
    // Changes whenever what the resource holds may have changed (made, uploaded to, released);
    // unique across every resource of the process, so a recorded frame can tell two apart.
    std::uint64_t stamp() const { return stamp_; }

protected:
    Resource(Context& context);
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
};

} // namespace platform::gpu
