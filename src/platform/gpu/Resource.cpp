// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gpu/Resource.h"

#include <GLES2/gl2.h>

#include "platform/Error.h"
#include "platform/gpu/Context.h"

namespace platform::gpu {

namespace {
std::uint64_t nextStamp() {
    static std::uint64_t counter = 0;
    return ++counter;
}
} // namespace

Resource::Resource(Context& context, Kind kind)
    : context_(&context), life_(context.life()), stamp_(nextStamp()), kind_(kind) {}

// A subclass whose constructor threw after making its GL object gets it released here too.
Resource::~Resource() {
    dispose();
}

void Resource::dispose() {
    if (disposed_) return;
    contentChanging(); // a recorded frame that uses it is drawn while it still exists
    disposed_ = true;
    if (!life_.expired() && name_) {
        context_->makeCurrent();
        switch (kind_) {
        case Kind::Buffer:
            glDeleteBuffers(1, &name_);
            break;
        case Kind::Texture:
            glDeleteTextures(1, &name_);
            break;
        case Kind::Program:
            glDeleteProgram(name_);
            break;
        }
    }
    name_ = 0;
}

void Resource::contentChanging() {
    if (!life_.expired()) context_->flushIfUsed(stamp_);
    stamp_ = nextStamp();
}

Context& Resource::use(const char* what) const {
    if (disposed_) throw Error(std::string("GPU resource used after dispose: ") + what);
    if (life_.expired()) throw Error(std::string("GPU resource of a lost context: ") + what);
    context_->makeCurrent();
    return *context_;
}

} // namespace platform::gpu
