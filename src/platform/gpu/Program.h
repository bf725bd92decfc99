// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A linked GLSL ES 1.00 program. Vertex streams are the attributes va0..va5 (locations 0..5),
// vertex constants the uniform array vc[], fragment constants fc[], texture unit 0 the sampler fs0.
#include <string>

#include "platform/gpu/Resource.h"

namespace platform::gpu {

class Program : public Resource {
public:
    // Where the vertex program puts a vertex, so that a frame can redraw only the parts that
    // changed: from the vertex constants (registers of 4 floats) and the vertex's streams (4
    // floats each, filled out as GL fills a shorter attribute), writes the clip position(s) the
    // vertex may take (x, y, z, w each; at most two, where rounding could go either way) and
    // returns how many. A program without one may draw anywhere.
    using Placement = int (*)(const float* constants, const float* const* streams, float* clip);
    void setPlacement(Placement placement) { placement_ = placement; }
    Placement placement() const { return placement_; }
    // The program places stream 0 (x, y) by the matrix in vertex constants 0-3 and samples its
    // texture at stream 1 (u, v), both taken linearly across a triangle: a quad it draws may
    // be drawn in pieces instead, from geometry of the same layout.
    void setTexturedQuads(bool on) { texturedQuads_ = on; }

private:
    friend class Context;
    Program(Context& context, const std::string& vertexSource, const std::string& fragmentSource);
    // Uniform locations of vc[i] and fc[i] (-1 when the shader does not read that register).
    int vertexConstants_[8];
    int fragmentConstants_[4];
    unsigned streams_ = 0; // bit i: the program reads va<i>
    bool sampler_ = false; // the program reads fs0
    Placement placement_ = nullptr;
    bool texturedQuads_ = false;
};

} // namespace platform::gpu
