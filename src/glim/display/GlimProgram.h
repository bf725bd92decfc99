// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The engine's GPU programs (the seven of the display engine and the two of tumbling particles), built per stage on first use and shared by every object of
// that stage. Shader text is made once per process; programs are made again after a context loss.
//
// Registers: vertex constants vc[0..3] hold the rows of the model-view-projection matrix, vc[4]
// (t, 0, 1, 0) and vc[5] the colour multiplier of particles; fragment constants fc[0] the colour
// multiplier (the colour itself for solid colour) and fc[1] the colour offset; fs0 is texture
// unit 0. Page textures hold B, G, R, A bytes and every shader reads them through .bgra.
#include <array>
#include <memory>
#include <string>

namespace platform::gpu {
class Program;
}

namespace glim {

class GlimStage;

class GlimProgram {
public:
    enum Kind {
        SolidColor,
        Textured,
        TexturedMult,
        TexturedAdd,
        TexturedMultAdd,
        Particle,
        ParticleAdd,
        ParticleTumble,    // particles that also turn and flutter (a seventh stream, va6)
        ParticleTumbleAdd,
        COUNT
    };
    using ProgramPtr = std::shared_ptr<platform::gpu::Program>;

    struct ProgramBindings {
        std::array<ProgramPtr, COUNT> Programs;
    };

    static void init();
    static ProgramPtr getSolidColor(GlimStage& stage) { return get(stage, SolidColor); }
    static ProgramPtr getTextured(GlimStage& stage) { return get(stage, Textured); }
    static ProgramPtr getTexturedMult(GlimStage& stage) { return get(stage, TexturedMult); }
    static ProgramPtr getTexturedAdd(GlimStage& stage) { return get(stage, TexturedAdd); }
    static ProgramPtr getTexturedMultAdd(GlimStage& stage) { return get(stage, TexturedMultAdd); }
    static ProgramPtr getParticle(GlimStage& stage) { return get(stage, Particle); }
    static ProgramPtr getParticleAdd(GlimStage& stage) { return get(stage, ParticleAdd); }
    // The stage's program for that kind. The particle kinds share one program (emitters always
    // set the colour offset).
    static ProgramPtr get(GlimStage& stage, Kind kind);
    // Releases the stage's programs; the next request builds them on the stage's new context.
    static void dispose(GlimStage& stage);

    // The textured program for colour vectors already premultiplied by the effective alpha.
    static Kind chooseTextured(const std::array<double, 4>& mult, const std::array<double, 4>& add);

    // How many times shader text was made (once per shader per process) and programs were built.
    static int ShaderSourcesMade;
    static int ProgramsBuilt;

    GlimProgram() = delete;

private:
    static const std::string& vertexSource(int which);
    static const std::string& fragmentSource(int which);
};

} // namespace glim
