// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shows one particle effect at its place in the tree. Each frame it only advances its clock and
// draws: slice k of the particles runs k spawn windows behind slice 0, so together they spawn
// evenly over the cycle. After stop() (or its lifetime) the cycle no longer repeats; once every
// particle is past its life the emitter removes itself from its parent.
#include <memory>

#include "glim/display/GlimObject.h"
#include "glim/display/GlimProgram.h"
#include "glim/particles/GlimParticles.h"
#include "zuvo/TimeEvent.h"

namespace glim {

class GlimTextureBinding;

class GlimEmitter : public GlimObject {
public:
    explicit GlimEmitter(std::shared_ptr<GlimParticles> particles, double lifetime = 0);
    ~GlimEmitter() override;

    std::shared_ptr<GlimParticles> Particles;
    double Lifetime = 0; // seconds; 0 = never winds down by itself
    double CurrTime = 0;
    double BaseTime = 0;
    bool WindingDown = false;
    std::shared_ptr<GlimTextureBinding> TextureBinding;
    std::shared_ptr<GlimParticlesBinding> ParticleBinding;
    GlimProgram::ProgramPtr Program;
    GlimProgram::Kind ProgramKind = GlimProgram::Particle; // the choice of the last draw
    int SlicesDrawn = 0;                                   // at the last draw

    // The vector (phase, 0, 1, 0) every emitter shares; only the phase changes.
    static inline float SharedPhase[4] = {0, 0, 1, 0};

    void update(zuvo::TimeEvent& event);
    void advance(double seconds); // what update does with the frame's delta
    void stop() { WindingDown = true; }
    void start(double lifetime = 0);
    // How many slices a draw now shows.
    int slicesToDraw() const;

    void addedToStage() override;
    void removedFromStage(GlimStage* stage) override;
    void bind() override;
    void dispose(bool rebind = false) override;
    void render(const Matrix3D& modelView, double orientation) override;

private:
    void removeSelf();
    void stopListening();
    bool Listening = false;
    bool RemovalPending = false;
};

} // namespace glim
