// SPDX-License-Identifier: GPL-3.0-or-later
#include "glim/particles/GlimEmitter.h"

#include <algorithm>
#include <cmath>

#include "glim/display/GlimObjectContainer.h"
#include "glim/display/GlimStage.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimTexturePage.h"
#include "platform/gpu/Context.h"
#include "zuvo/Time.h"

namespace glim {

GlimEmitter::GlimEmitter(std::shared_ptr<GlimParticles> particles, double lifetime)
    : Particles(std::move(particles)), Lifetime(lifetime) {
    // The touch walk skips objects that are not interactive, so an effect does not block what lies
    // under it.
    interactive = false;
}

// The frame listener is bound to this object's address, so it must be gone before the object is.
GlimEmitter::~GlimEmitter() {
    stopListening();
}

// Only the clocks restart. The particle buffers do not depend on time and stay as they are.
void GlimEmitter::start(double lifetime) {
    WindingDown = false;
    Lifetime = lifetime;
    CurrTime = 0;
    BaseTime = 0;
}

void GlimEmitter::update(zuvo::TimeEvent& event) {
    advance(event.UpdateDelta);
}

void GlimEmitter::advance(double d) {
    if (!Particles) return;
    // CurrTime counts on from the start and decides the lifetime and the number of slices.
    // BaseTime wraps at the period while the effect repeats, and the loop below also handles a
    // delta longer than a period.
    CurrTime += d;
    BaseTime += d;
    double P = Particles->TotalPeriod;
    while (BaseTime >= P && !WindingDown) BaseTime -= P;
    if (Lifetime > 0 && CurrTime >= Lifetime) stop();
}

int GlimEmitter::slicesToDraw() const {
    if (!Particles) return 0;
    // One more slice joins per spawn window. With a duration of 2 s and 4 slices the window is 2/3
    // s, so 1 s gives floor(1.5) + 1 = 2 slices. A slice drawn too early would wrap to the end of
    // the cycle and show particles not yet born.
    double n = std::floor(CurrTime / Particles->SpawnWindow) + 1;
    return int(std::min(n, double(Particles->Granularity)));
}

void GlimEmitter::addedToStage() {
    // The flag keeps the emitter from being registered twice, which would advance its clock twice
    // per frame.
    if (Listening) return;
    Listening = true;
    zuvo::Time::frameListen(platform::fn(this, &GlimEmitter::update));
}

void GlimEmitter::removedFromStage(GlimStage*) {
    stopListening();
}

void GlimEmitter::stopListening() {
    if (!Listening) return;
    Listening = false;
    if (zuvo::Time::Singleton) zuvo::Time::stopFrameListen(platform::fn(this, &GlimEmitter::update));
}

void GlimEmitter::bind() {
    // Dropped first, so that a bind that cannot finish leaves nothing stale; render draws only
    // with both bindings present.
    TextureBinding.reset();
    ParticleBinding.reset();
    if (!_stage || !Particles) return;
    if (Particles->Texture && Particles->Texture->Page) TextureBinding = Particles->Texture->Page->bind(*_stage);
    ParticleBinding = Particles->bind(*_stage);
}

// Only this emitter's references go. The vertex and index buffers belong to the particles'
// binding, which other emitters may share.
void GlimEmitter::dispose(bool rebind) {
    TextureBinding.reset();
    ParticleBinding.reset();
    Program.reset();
}

void GlimEmitter::removeSelf() {
    RemovalPending = false;
    WindingDown = false;
    if (_parent) _parent->removeChild(this);
}

void GlimEmitter::render(const Matrix3D& modelView, double orientation) {
    if (!_stage || !Particles || !TextureBinding || !TextureBinding->MyTexture || !ParticleBinding) return;
    GlimStage& stage = *_stage;
    auto& ctx = *stage.Context;
    GlimParticles& ps = *Particles;
    // Must come before the buffers are read, since it may replace them inside the same binding.
    ps.refit(stage); // the texture's outline came or changed
    const int n = slicesToDraw();
    SlicesDrawn = 0;
    // Without particles there are no buffers to draw, but the removal check below still runs, so
    // an empty effect can also end.
    if (ParticleBinding->Vertexes && ParticleBinding->Indexes && ps.ParticlesPerSlice > 0) {
        GlimTexturePage& page = *ps.Texture->Page;
        auto& m = ColorMultVector;
        auto& c = ColorAddVector;
        double alpha = m[3] + c[3];
        if (page.SourceTransparent || alpha != 1)
            ctx.setBlendFactors(page.BlendSource, platform::gpu::BlendFactor::OneMinusSourceAlpha);
        else
            ctx.setBlendFactors(platform::gpu::BlendFactor::One, platform::gpu::BlendFactor::Zero);
        ctx.setCulling(orientation * _scaleX * _scaleY > 0 ? platform::gpu::Face::Back : platform::gpu::Face::Front);
        // Brings both colours to premultiplied form: at alpha 0.5 a red factor of 0.8 becomes 0.4.
        for (int i = 0; i < 3; ++i) {
            m[i] *= alpha;
            c[i] *= alpha;
        }
        c[3] = 0;
        const bool add = c[0] != 0 || c[1] != 0 || c[2] != 0;
        if (ps.tumbles())
            ProgramKind = add ? GlimProgram::ParticleTumbleAdd : GlimProgram::ParticleTumble;
        else
            ProgramKind = add ? GlimProgram::ParticleAdd : GlimProgram::Particle;
        Program = GlimProgram::get(stage, ProgramKind);
        ctx.setSamplerLinear(true);
        ctx.setTextureAt(0, TextureBinding->MyTexture);
        ctx.setProgram(Program);
        auto& vb = ParticleBinding->Vertexes;
        // Matches the order in which generate writes a vertex: place and texture coordinates,
        // corner offset and its growth, birth colour, colour change, velocity and acceleration.
        // Float 20 is the spawn phase, and the tumble values follow it.
        for (int s = 0; s < 5; ++s) ctx.setVertexBufferAt(s, vb, 4 * s, 4);
        ctx.setVertexBufferAt(5, vb, 20, 1);
        if (ps.tumbles()) ctx.setVertexBufferAt(6, vb, GlimParticles::FLOATS_PER_VERTEX, 4);
        // Elements 16 to 19 are not filled or uploaded: constant 4 is the phase, set for each
        // slice in the loop below.
        float vc[24];
        for (int i = 0; i < 16; ++i) vc[i] = float(modelView.m[i]);
        for (int i = 0; i < 4; ++i) vc[20 + i] = float(m[i]);
        ctx.setVertexConstants(0, vc, 4);
        ctx.setVertexConstants(5, vc + 20, 1);
        float fc[4] = {float(c[0]), float(c[1]), float(c[2]), float(c[3])};
        ctx.setFragmentConstants(1, fc, 1);

        const double D = ps.ParticleDuration, W = ps.SpawnWindow, P = ps.TotalPeriod;
        double t = BaseTime;
        const int per = int(ps.ParticlesPerSlice), triangles = ParticleBinding->trianglesPerParticle();
        for (int k = 0; k < n; ++k) {
            // The phase is the slice's age in particle lives. With D = 2, W = 2/3, P = 8/3 and
            // BaseTime = 1, slices 0 to 3 get about 0.5, 0.17, 1.17 and 0.83; slice 2 went
            // negative and was wrapped by P.
            SharedPhase[0] = float(t / D);
            // A slice whose particles are all unborn or past their life would draw nothing.
            if (ps.sliceLive(unsigned(k), SharedPhase[0])) {
                ctx.setVertexConstants(4, SharedPhase, 1);
                // The start counts indices, the length triangles. With 5 quads per slice, slice 2
                // starts at 3 * 2 * 5 * 2 = 60 and draws 10 triangles.
                ctx.drawTriangles(ParticleBinding->Indexes, 3 * triangles * per * k, triangles * per);
            }
            t -= W;
            if (t < 0) t += P;
        }
        SlicesDrawn = n;
        // The quad programs read streams 0 and 1 only.
        for (int s = 2; s <= (ps.tumbles() ? 6 : 5); ++s) ctx.setVertexBufferAt(s, nullptr);
    }
    // BaseTime no longer wraps once the effect winds down, so it can pass this limit.
    // RemovalPending keeps later frames from queueing the removal again.
    if (WindingDown && BaseTime > ps.TotalPeriod * n && !RemovalPending) {
        RemovalPending = true;
        // Removal waits for the next frame because the display tree is being drawn now. The weak
        // pointer lets the emitter be destroyed before then.
        std::weak_ptr<GlimObject> self = weak_from_this();
        zuvo::Time::callInNextFrame(zuvo::TimeCallback([self] {
            if (auto me = std::static_pointer_cast<GlimEmitter>(self.lock())) me->removeSelf();
        }));
    }
}

} // namespace glim
