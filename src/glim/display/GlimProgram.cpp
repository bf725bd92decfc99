// SPDX-License-Identifier: GPL-3.0-or-later
#include "glim/display/GlimProgram.h"

#include <cmath>
#include <optional>

#include "glim/display/GlimStage.h"
#include "platform/Error.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/Program.h"

namespace glim {

int GlimProgram::ShaderSourcesMade = 0;
int GlimProgram::ProgramsBuilt = 0;

namespace {

bool initialised = false;
// Indexed by StageID, so IDs must be 0 to 3; at() throws for anything else.
std::array<std::optional<GlimProgram::ProgramBindings>, 4> bindings;

enum VertexShader { QuadVS, TexturedVS, ParticleVS, TumbleVS };
enum FragmentShader { SolidFS, TextureFS, TextureMultFS, TextureAddFS, TextureMultAddFS, ParticleFS, ParticleAddFS };

// vc[0] to vc[3] hold the rows of the matrix, one dot product for each clip component. mvp below
// relies on the same row order.
const char* MVP = "    gl_Position = vec4(dot(vc[0], p), dot(vc[1], p), dot(vc[2], p), dot(vc[3], p));\n";

std::string makeVertex(int which) {
    std::string s = "attribute vec4 va0;\n";
    switch (which) {
    case QuadVS:
        s += "uniform vec4 vc[4];\nvoid main() {\n    vec4 p = vec4(va0.xy, 0.0, 1.0);\n";
        s += MVP;
        break;
    case TexturedVS:
        s += "attribute vec4 va1;\nuniform vec4 vc[4];\nvarying vec2 v0;\nvoid main() {\n"
             "    vec4 p = vec4(va0.xy, 0.0, 1.0);\n";
        s += MVP;
        s += "    v0 = va1.xy;\n";
        break;
    case TumbleVS:
        // As below, with the corner turned about the particle's middle and its height squeezed
        // by the flutter's cosine; edge-on it is a little darker.
        s += "attribute vec4 va1;\nattribute vec4 va2;\nattribute vec4 va3;\nattribute vec4 va4;\n"
             "attribute vec4 va5;\nattribute vec4 va6;\nuniform vec4 vc[6];\nvarying vec2 v0;\nvarying vec4 v1;\n"
             "void main() {\n"
             "    float age = vc[4].x - va5.x;\n"
             "    vec2 corner = va1.xy + va1.zw * age;\n"
             "    float flip = cos(va6.z + va6.w * age);\n"
             "    float turn = va6.x + va6.y * age;\n"
             "    float c = cos(turn), s = sin(turn);\n"
             "    corner.y = corner.y * flip;\n"
             "    corner = vec2(corner.x * c - corner.y * s, corner.x * s + corner.y * c);\n"
             "    vec2 pos = va0.xy + va4.xy * age + va4.zw * (age * age) + corner;\n"
             "    if (age < 0.0 || age > 1.0) pos = pos * 0.0;\n"
             "    vec4 p = vec4(pos, vc[4].y, vc[4].z);\n";
        s += MVP;
        s += "    vec4 col = (va2 + va3 * age) * vc[5];\n"
             "    col.rgb = col.rgb * (0.7 + 0.3 * abs(flip));\n"
             "    v1 = col;\n    v0 = va0.zw;\n";
        break;
    default: // particles: everything moves on the GPU in units of the particle's life
        s += "attribute vec4 va1;\nattribute vec4 va2;\nattribute vec4 va3;\nattribute vec4 va4;\n"
             "attribute vec4 va5;\nuniform vec4 vc[6];\nvarying vec2 v0;\nvarying vec4 v1;\nvoid main() {\n"
             "    float age = vc[4].x - va5.x;\n"
             "    vec2 pos = va0.xy + va4.xy * age + va4.zw * (age * age) + va1.xy + va1.zw * age;\n"
             "    if (age < 0.0 || age > 1.0) pos = pos * 0.0;\n"
             "    vec4 p = vec4(pos, vc[4].y, vc[4].z);\n";
        s += MVP;
        s += "    v1 = (va2 + va3 * age) * vc[5];\n    v0 = va0.zw;\n";
        break;
    }
    s += "}\n";
    return s;
}

// What each vertex program computes for gl_Position, on the CPU, to know where a draw reaches.
void mvp(const float* vc, const float* p, float* clip) {
    for (int i = 0; i < 4; ++i)
        clip[i] = vc[4 * i] * p[0] + vc[4 * i + 1] * p[1] + vc[4 * i + 2] * p[2] + vc[4 * i + 3] * p[3];
}

// Serves the textured shader as well, because both take their position from va0.xy alone.
int placeQuad(const float* vc, const float* const* va, float* clip) {
    const float p[4] = {va[0][0], va[0][1], 0, 1};
    mvp(vc, p, clip);
    return 1;
}

// Where a particle of that age at (x, y) is drawn: there while it lives, folded to the origin
// once dead. Near the ends of its life the GPU's rounding may decide either way: both places count.
int lifePlaces(const float* vc, float age, float x, float y, float* clip) {
    const float* c4 = vc + 16;
    const float alive[4] = {x, y, c4[1], c4[2]}, dead[4] = {0, 0, c4[1], c4[2]};
    constexpr float EPS = 1e-3f;
    const bool in = age >= -EPS && age <= 1 + EPS, out = age < EPS || age > 1 - EPS;
    int n = 0;
    if (in) mvp(vc, alive, clip + 4 * n++);
    if (out) mvp(vc, dead, clip + 4 * n++);
    return n;
}

int placeParticle(const float* vc, const float* const* va, float* clip) {
    const float age = vc[16] - va[5][0];
    const float x = va[0][0] + va[4][0] * age + va[4][2] * (age * age) + va[1][0] + va[1][2] * age;
    const float y = va[0][1] + va[4][1] * age + va[4][3] * (age * age) + va[1][1] + va[1][3] * age;
    return lifePlaces(vc, age, x, y, clip);
}

int placeTumble(const float* vc, const float* const* va, float* clip) {
    const float age = vc[16] - va[5][0];
    float cx = va[1][0] + va[1][2] * age, cy = va[1][1] + va[1][3] * age;
    const float flip = std::cos(va[6][2] + va[6][3] * age), turn = va[6][0] + va[6][1] * age;
    const float c = std::cos(turn), s = std::sin(turn);
    cy *= flip;
    const float rx = cx * c - cy * s, ry = cx * s + cy * c;
    const float x = va[0][0] + va[4][0] * age + va[4][2] * (age * age) + rx;
    const float y = va[0][1] + va[4][1] * age + va[4][3] * (age * age) + ry;
    return lifePlaces(vc, age, x, y, clip);
}

constexpr platform::gpu::Program::Placement PLACEMENTS[] = {placeQuad, placeQuad, placeParticle, placeTumble};

// The .bgra swizzle exchanges red and blue in every sampled texel. The multiplier sits in fc[0]
// and the added colour in fc[1] in all textured variants, even those that use just one, so callers
// can keep the same slots.
std::string makeFragment(int which) {
    std::string s = "precision mediump float;\n";
    switch (which) {
    case SolidFS:
        return s + "uniform vec4 fc[1];\nvoid main() { gl_FragColor = fc[0]; }\n";
    case ParticleFS:
        return s + "uniform sampler2D fs0;\nvarying vec2 v0;\nvarying vec4 v1;\n"
                   "void main() { gl_FragColor = texture2D(fs0, v0).bgra * v1; }\n";
    case ParticleAddFS:
        return s + "uniform sampler2D fs0;\nuniform vec4 fc[2];\nvarying vec2 v0;\nvarying vec4 v1;\n"
                   "void main() { gl_FragColor = texture2D(fs0, v0).bgra * v1 + fc[1]; }\n";
    default:
        break;
    }
    s += "uniform sampler2D fs0;\nuniform vec4 fc[2];\nvarying vec2 v0;\nvoid main() {\n"
         "    vec4 s = texture2D(fs0, v0).bgra;\n";
    switch (which) {
    case TextureFS:
        s += "    gl_FragColor = s;\n";
        break;
    case TextureMultFS:
        s += "    gl_FragColor = s * fc[0];\n";
        break;
    case TextureAddFS:
        s += "    gl_FragColor = s + fc[1];\n";
        break;
    default:
        s += "    gl_FragColor = s * fc[0] + fc[1];\n";
        break;
    }
    return s + "}\n";
}

// Program kind -> (vertex shader, fragment shader)
constexpr int PAIRS[GlimProgram::COUNT][2] = {
    {QuadVS, SolidFS},           {TexturedVS, TextureFS},        {TexturedVS, TextureMultFS},
    {TexturedVS, TextureAddFS},  {TexturedVS, TextureMultAddFS}, {ParticleVS, ParticleFS},
    {ParticleVS, ParticleAddFS}, {TumbleVS, ParticleFS},         {TumbleVS, ParticleAddFS},
};

// The program each kind is drawn with. The particle kinds (plain and tumbling) differ only in the offset,
// which is (0, 0, 0, 0) where there is none, giving the very same colours: one GL program serves
// both. The textured kinds stay apart: a software rasteriser copies a texture that is at most
// multiplied by a constant several times faster than it runs a general shader (measured: the
// main menu costs a sixth more CPU with one program for all of them).
constexpr GlimProgram::Kind BUILT_AS[GlimProgram::COUNT] = {
    GlimProgram::SolidColor,   GlimProgram::Textured,        GlimProgram::TexturedMult, GlimProgram::TexturedAdd,
    GlimProgram::TexturedMultAdd, GlimProgram::ParticleAdd, GlimProgram::ParticleAdd,
    GlimProgram::ParticleTumbleAdd, GlimProgram::ParticleTumbleAdd,
};

} // namespace

void GlimProgram::init() {
    initialised = true;
}

const std::string& GlimProgram::vertexSource(int which) {
    static std::array<std::optional<std::string>, 4> made;
    if (!made[which]) {
        made[which] = makeVertex(which);
        ++ShaderSourcesMade;
    }
    return *made[which];
}

const std::string& GlimProgram::fragmentSource(int which) {
    static std::array<std::optional<std::string>, 7> made;
    if (!made[which]) {
        made[which] = makeFragment(which);
        ++ShaderSourcesMade;
    }
    return *made[which];
}

GlimProgram::ProgramPtr GlimProgram::get(GlimStage& stage, Kind kind) {
    if (!initialised) init();
    auto& slot = bindings.at(stage.StageID);
    if (!slot) slot.emplace();
    kind = BUILT_AS[kind];
    ProgramPtr& p = slot->Programs[kind];
    if (p && p->alive()) return p;
    if (!stage.Context) throw platform::Error("No GPU context for program");
    p = stage.Context->createProgram(vertexSource(PAIRS[kind][0]), fragmentSource(PAIRS[kind][1]));
    p->setPlacement(PLACEMENTS[PAIRS[kind][0]]);
    p->setTexturedQuads(PAIRS[kind][0] == TexturedVS);
    ++ProgramsBuilt;
    return p;
}

// The slot itself remains, so a later get for this stage can fill it again.
void GlimProgram::dispose(GlimStage& stage) {
    auto& slot = bindings.at(stage.StageID);
    if (!slot) return;
    for (auto& p : slot->Programs) platform::gpu::release(p);
}

// Picks the variant with the least work per pixel. Exact comparison suits this, as products of 1
// and sums of 0 stay exact: multipliers {1, 1, 1, 0.5} with nothing added give TexturedMult.
GlimProgram::Kind GlimProgram::chooseTextured(const std::array<double, 4>& m, const std::array<double, 4>& a) {
    bool unitMult = m[0] == 1 && m[1] == 1 && m[2] == 1 && m[3] == 1;
    bool zeroAdd = a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0;
    if (unitMult) return zeroAdd ? Textured : TexturedAdd;
    return zeroAdd ? TexturedMult : TexturedMultAdd;
}

} // namespace glim
