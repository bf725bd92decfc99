// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The GPU context of one surface: an OpenGL ES 2.0 context on an SDL window. This is the only
// code that calls GL. State is set explicitly before each draw; nothing is saved or restored.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AppArea.h"
#include "platform/Result.h"
#include "platform/gpu/GpuTypes.h"

struct SDL_Window;

namespace platform::gpu {

class Program;
class VertexBuffer;
class IndexBuffer;
class Texture;

class Context : public std::enable_shared_from_this<Context> {
public:
    static constexpr int MAX_STREAMS = 8;
    static constexpr int MAX_VERTEX_CONSTANTS = 8;
    static constexpr int MAX_FRAGMENT_CONSTANTS = 4;
    // Partial redraw: changes are gathered in tiles of this many pixels; runs of changed tiles
    // make the rectangles a frame is drawn in.
    static constexpr int DAMAGE_TILE = 8;
    // At most this many cells in the table that matches two frames' draws (64 KB).
    static constexpr std::size_t MAX_MATCH_CELLS = 1u << 15;
    // What one draw call costs beside its pixels, in pixels (about 20 us against 8 ns a pixel on
    // llvmpipe): a frame is drawn in part when that is estimated to cost less than drawing it whole.
    static constexpr std::int64_t DRAW_COST = 2500;

    // Makes a GL ES 2.0 context on the window (which must have been made with SDL_WINDOW_OPENGL);
    // a failure names the platform's reason when it refuses one.
    static Result<std::shared_ptr<Context>> create(SDL_Window* window);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Destroys the GL context and everything made with it. `onDisposed` runs afterwards (the
    // surface uses it to make a new context and announce it).
    void dispose();
    bool disposed() const { return !gl_; }
    std::function<void()> onDisposed;
    std::string driverInfo() const;

    // Checks glGetError after every call and throws platform::Error naming the call.
    void enableErrorChecking(bool on) { errorChecking_ = on; }
    bool errorChecking() const { return errorChecking_; }

    // The back buffer is the part of the window's app area (AppArea) at the surface origin
    // with this size. Beside the area every frame clears the bars in their colour.
    void configureBackBuffer(int width, int height, int antiAlias, bool depthAndStencil);
    void setSurfacePosition(int x, int y);
    int backBufferWidth() const { return bbWidth_; }
    int backBufferHeight() const { return bbHeight_; }

    std::shared_ptr<Program> createProgram(const std::string& vertexSource, const std::string& fragmentSource);
    std::shared_ptr<VertexBuffer> createVertexBuffer(int numVertices, int floatsPerVertex);
    std::shared_ptr<IndexBuffer> createIndexBuffer(int numIndices);
    std::shared_ptr<Texture> createTexture(int width, int height);

    void clear(double red, double green, double blue, double alpha);
    // (One, Zero) turns blending off.
    void setBlendFactors(BlendFactor source, BlendFactor destination);
    void setCulling(Face face);
    // In back-buffer pixels, y down; none turns the scissor test off.
    void setScissorRectangle(std::optional<Rect> rect);
    void setProgram(const std::shared_ptr<Program>& program);
    // `count` registers of 4 floats from `first`, into the current program.
    void setVertexConstants(int first, const float* values, int count);
    void setFragmentConstants(int first, const float* values, int count);
    // Stream `index` reads `numFloats` floats (1..4) from float `offset` of each vertex; a null
    // buffer turns the stream off.
    void setVertexBufferAt(int index, const std::shared_ptr<VertexBuffer>& buffer, int offset = 0, int numFloats = 4);
    void setTextureAt(int unit, const std::shared_ptr<Texture>& texture);
    // Clamped coordinates, no mip-maps; linear or nearest filtering. Applies to unit 0's texture.
    void setSamplerLinear(bool linear);
    void drawTriangles(const std::shared_ptr<IndexBuffer>& indexes, int firstIndex = 0, int numTriangles = -1);
    // The draw just made painted every pixel of this rectangle (back-buffer pixels, y down)
    // opaque, whatever lay beneath: draws before it that reach no further change nothing there
    // and are left out, also from what a frame changed.
    void markCovered(const Rect& rect);
    void present();

    // Frames drawn only when they differ. Between beginFrame and endFrame the state and draw
    // calls are checked as usual (they throw where they would have) but only recorded; uploads
    // and releases of resources still happen at once (a recorded frame is drawn first when an
    // upload comes in the middle of it). A recorded frame is one whole picture: it starts
    // with clear. endFrame tells whether it differs from the picture last presented (or
    // whether that picture is unknown: a new back buffer, a direct draw presented, invalidate);
    // then drawFrame draws it, or dropFrame forgets it.
    void beginFrame();
    bool endFrame();
    void drawFrame();
    void dropFrame();
    bool recording() const { return recording_; }
    // Draws what has been recorded so far and goes on drawing the rest of the frame at once.
    void flushRecording();
    // The same, when the frame recorded so far uses the resource with this stamp (its contents
    // are changing).
    void flushIfUsed(std::uint64_t stamp);
    // The window lost what it showed (exposed, resized): the next frame is drawn.
    void invalidate() { lastKnown_ = false; }
    std::uint64_t presentCount() const { return presents_; }
    // A frame that differs from the last one only in a few places is drawn only there, over
    // what the back buffer still holds, when the window keeps its back buffer across a present
    // (tried once, on the first chance). Off: every drawn frame is drawn whole.
    void enablePartialRedraw(bool on) { partialAllowed_ = on; }
    // The rectangles (back-buffer pixels, y down) the last drawn frame was drawn in; empty when
    // it was drawn whole.
    const std::vector<Rect>& lastDamage() const { return drawnDamage_; }
    // Of the last frame drawn in part: the draws left out (hidden under opaque ones), the
    // quads drawn as pieces of clipped geometry, the draws made once per rectangle, the draws
    // made without those of their triangles that are hidden, the pixels of pieces left out
    // under later opaque draws.
    struct PartStats {
        int hidden = 0, clipped = 0, perRect = 0, trimmed = 0;
        std::int64_t paintedOver = 0;
    };
    PartStats lastPartStats() const { return drawnStats_; }

    // The back buffer, top row first, as 32-bit words 0xAARRGGBB (premultiplied, Cairo's ARGB32);
    // the app's area only, never the bars.
    std::vector<std::uint32_t> readPixels() const;
    // Writes the same words into caller memory rows `stride` bytes apart.
    void readPixelsInto(std::uint8_t* out, int stride) const;

    // Engine objects call these; they make this context current and check errors.
    void makeCurrent() const;
    void check(const char* call) const;
    const std::shared_ptr<int>& life() const { return life_; }

private:
    // One recorded call; floats live in the frame's pool, resources in its list of references.
    struct Command {
        enum Op : std::int32_t {
            Clear,
            Blend,
            Cull,
            Scissor,
            UseProgram,
            VertexConst,
            FragmentConst,
            Stream,
            BindTexture,
            Sampler,
            Draw,
            Cover
        };
        std::int32_t op = 0, a = 0, b = 0, c = 0, d = 0, e = 0, ref = -1;
        std::uint64_t stamp = 0; // of the resource used (0: none)
        bool operator==(const Command&) const = default;
    };
    struct Frame {
        std::vector<Command> commands;
        std::vector<float> floats;
        std::vector<std::shared_ptr<void>> refs; // keeps what the commands use alive until drawn
        void clear() {
            commands.clear();
            floats.clear();
            refs.clear();
        }
        bool sameAs(const Frame& o) const { return commands == o.commands && floats == o.floats; }
    };
    // An upright textured quad whose texels fall one on each pixel, at the pixel's centre: its
    // back-buffer rectangle (whole pixels) and the texture coordinates at its edges.
    struct Quad {
        Rect rect;
        float u0 = 0, u1 = 0, v0 = 0, v1 = 0; // u at the left and right edges, v at the top and bottom
        bool clockwise = true;                 // as its triangles turn on screen
    };
    // How a draw is made when its frame is drawn in part.
    struct Way {
        enum Kind { Skip, AsItIs, Clipped, PerRect } kind = Skip;
        std::uint32_t first = 0, count = 0; // Clipped: indices in clipIndices_; PerRect: entries of partList_
    };
    // What one draw of a recorded frame depends on, and the part of the back buffer it can
    // reach (none: anywhere). A clear counts as a draw reaching everything.
    struct DrawInfo {
        std::vector<std::uint32_t> key;
        std::optional<Rect> reach;
        std::vector<Rect> parts; // within reach: where each of its triangles can draw
        // Of each part: the first index and the count of indices of the triangles that make it.
        std::vector<std::array<int, 2>> runs;
        bool hidden = false;     // covered by opaque draws after it: it changes no pixel
        // Some parts, not all, are covered: the triangles of the others are drawn alone, from
        // indices [subsetFirst, subsetFirst + subsetCount) of the frame's subset; `shown` are
        // their parts.
        bool subset = false;
        std::uint32_t subsetFirst = 0, subsetCount = 0;
        std::vector<Rect> shown;
        const std::vector<Rect>& visible() const { return subset ? shown : parts; }
        std::optional<Quad> quad;
    };
    struct Cover {
        std::size_t draw; // index of the covering draw
        Rect rect;
    };
    struct Analysis {
        std::vector<DrawInfo> draws;
        std::vector<Cover> covers;
        bool selfContained = true; // every draw sets all the state it reads within the frame
        std::vector<std::uint16_t> subset; // indices of the draws drawn without their covered parts
    };
    void analyse(const Frame& frame, Analysis& out) const;
    std::optional<Rect> reachOf(const Program& program, const float* constants, const VertexBuffer* const* buffers,
                                const int* offsets, const int* sizes, const IndexBuffer& indexes, int first,
                                int triangles, std::vector<Rect>& parts,
                                std::vector<std::array<int, 2>>& runs) const;
    bool findDamage();
    static bool coveredAfter(const Analysis& analysis, std::size_t draw, const Rect& r);
    bool probePreserved();
    void record(Command c, const std::shared_ptr<void>& ref = nullptr, std::uint64_t stamp = 0,
                const float* values = nullptr, int numFloats = 0);
    void replay(const Frame& frame, const Analysis* analysis = nullptr);
    void clearNow(double red, double green, double blue, double alpha);
    void setBlendFactorsNow(BlendFactor source, BlendFactor destination);
    void setCullingNow(Face face);
    void setScissorNow(std::optional<Rect> rect);
    void setProgramNow(const std::shared_ptr<Program>& program);
    void setVertexConstantsNow(int first, const float* values, int count);
    void setFragmentConstantsNow(int first, const float* values, int count);
    void setVertexBufferNow(int index, const std::shared_ptr<VertexBuffer>& buffer, int offset, int numFloats);
    void setTextureNow(const std::shared_ptr<Texture>& texture);
    void drawTrianglesNow(const std::shared_ptr<IndexBuffer>& indexes, int firstIndex, int numTriangles);

    bool recording_ = false, replaying_ = false;
    Frame current_, last_;
    bool lastKnown_ = false;                   // last_ is what the window shows
    bool frameDrawn_ = false;                  // the recorded frame was drawn (and not by a direct call in between)
    bool directDrawn_ = false;                 // something was drawn outside a recorded frame since the last present
    bool flushed_ = false;                     // the frame being recorded was drawn part way (an upload came)
    std::shared_ptr<Program> recordedProgram_; // the program set so far in the recording
    std::uint64_t presents_ = 0;
    Analysis currentDraws_, lastDraws_;
    bool partialAllowed_ = true;
    bool backIsLast_ = false;         // the back buffer holds last_ (nothing drawn into it since)
    AppArea presentedArea_;           // the window's area at the last present
    int wholeFramesAfterResize_ = 0;  // frames still drawn whole after the window changed size
    int preserved_ = -1;              // the back buffer survives a present: -1 not known yet, 0 no, 1 yes
    std::vector<Rect> damage_;        // where the frame being drawn differs; empty: everywhere
    std::vector<Rect> drawnDamage_;
    bool samePicture_ = false; // findDamage: only draws that show nothing changed
    PartStats stats_, drawnStats_;
    // Drawing in part: each draw's way, the rectangles of damage_ for those drawn once in each,
    // and the clipped geometry (x, y in back-buffer pixels, u, v) of the quads drawn in pieces.
    std::vector<Way> ways_;
    std::vector<std::uint32_t> partList_;
    std::vector<float> clipVertices_;
    std::vector<std::uint16_t> clipIndices_;
    std::shared_ptr<VertexBuffer> clipBuffer_;
    std::shared_ptr<IndexBuffer> clipIndexBuffer_;
    std::shared_ptr<IndexBuffer> subsetBuffer_; // the drawn frame's subset of indices
    std::optional<Quad> quadOf(const float* constants, const VertexBuffer& positions, int positionOffset,
                               const VertexBuffer& coordinates, int coordinateOffset, const IndexBuffer& indexes,
                               int first, int textureWidth, int textureHeight) const;
    std::optional<Rect> clip_;        // while drawing part of a frame: nothing is drawn outside it

    Context() = default;
    void applySampler();
    AppArea appArea() const;
    Rect windowRect(Rect r) const;
    void applyViewport();
    void clearBars();
    void disposeNow();

    SDL_Window* window_ = nullptr;
    void* gl_ = nullptr;
    std::shared_ptr<int> life_;
    bool errorChecking_ = false;
    int bbWidth_ = 0, bbHeight_ = 0, surfaceX_ = 0, surfaceY_ = 0;
    std::optional<Rect> scissor_;
    std::optional<Rect> viewport_; // as last given to GL
    std::shared_ptr<Program> program_;
    std::shared_ptr<Texture> texture0_;
    bool samplerLinear_ = true;
};

} // namespace platform::gpu
