#include "platform/gpu/Resource.h"

#include "platform/Error.h"
#include "platform/gpu/Context.h"

namespace platform::gpu {

namespace {
std::uint64_t nextStamp() {
    static std::uint64_t counter = 0;
    return ++counter;
}
} // namespace

Resource::Resource(Context& context) : context_(&context), life_(context.life()), stamp_(nextStamp()) {}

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
