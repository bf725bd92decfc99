#pragma once
// A linked GLSL ES 1.00 program. Vertex streams are the attributes va0..va5 (locations 0..5),
// vertex constants the uniform array vc[], fragment constants fc[], texture unit 0 the sampler fs0.
#include <string>

#include "platform/gpu/Resource.h"

namespace platform::gpu {

class Program : public Resource {
private:
    friend class Context;
    Program(Context& context, const std::string& vertexSource, const std::string& fragmentSource);
    // Uniform locations of vc[i] and fc[i] (-1 when the shader does not read that register).
    int vertexConstants_[8];
    int fragmentConstants_[4];
};

} // namespace platform::gpu
