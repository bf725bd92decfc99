#include "platform/gpu/Resource.h"

#include "platform/Error.h"
#include "platform/gpu/Context.h"

namespace platform::gpu {

Resource::Resource(Context& context) : context_(&context), life_(context.life()) {}

Context& Resource::use(const char* what) const {
    if (disposed_) throw Error(std::string("GPU resource used after dispose: ") + what);
    if (life_.expired()) throw Error(std::string("GPU resource of a lost context: ") + what);
    context_->makeCurrent();
    return *context_;
}

} // namespace platform::gpu
