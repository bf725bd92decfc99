// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gpu/Context.h"

#include <string>

#include <GLES2/gl2.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Error.h"
#include "platform/LeakCheck.h"
#include "platform/Window.h"
#include "platform/gpu/IndexBuffer.h"
#include "platform/gpu/Program.h"
#include "platform/gpu/Texture.h"
#include "platform/gpu/VertexBuffer.h"

namespace platform::gpu {

namespace {
// Draws frames with OpenGL ES 2 in an SDL window and, where it can, only the part that changed.
// After beginFrame, state and draw calls are checked and recorded in current_; endFrame compares
// them with the last frame and tells whether drawing is needed; drawFrame replays them through the
// methods ending in Now; present swaps the buffers and keeps the frame for the next comparison.
// With error checking, or after flushRecording, calls go to GL at once. currentContext is shared
// by the contexts and spares needless switches.
const Context* currentContext = nullptr;

GLenum glFactor(BlendFactor f) {
    switch (f) {
    case BlendFactor::Zero:
        return GL_ZERO;
    case BlendFactor::One:
        return GL_ONE;
    case BlendFactor::SourceAlpha:
        return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSourceAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DestinationAlpha:
        return GL_DST_ALPHA;
    case BlendFactor::OneMinusDestinationAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    }
    // Reached only with a value outside the enumerators.
    return GL_ONE;
}
} // namespace

namespace {
// A bottom-up RGBA picture of sw x sh pixels sampled (bilinear, at pixel centres) to dw x dh.
std::vector<std::uint8_t> resampleRgba(const std::vector<std::uint8_t>& src, int sw, int sh, int dw, int dh) {
    std::vector<std::uint8_t> out(std::size_t(dw) * dh * 4);
    if (sw <= 0 || sh <= 0) return out;
    for (int y = 0; y < dh; ++y) {
        // Pixel centres are matched, not edges. Going from 4 rows to 2, output row 0 has its
        // centre at 0.5 * 4 / 2 - 0.5 = 0.5, halfway between source rows 0 and 1. The clamp keeps
        // the outermost samples on the edge rows.
        const double fy = std::clamp((y + 0.5) * sh / dh - 0.5, 0.0, sh - 1.0);
        const int y0 = int(fy), y1 = std::min(y0 + 1, sh - 1);
        const double ty = fy - y0;
        for (int x = 0; x < dw; ++x) {
            const double fx = std::clamp((x + 0.5) * sw / dw - 0.5, 0.0, sw - 1.0);
            const int x0 = int(fx), x1 = std::min(x0 + 1, sw - 1);
            const double tx = fx - x0;
            for (int c = 0; c < 4; ++c) {
                auto at = [&](int px, int py) { return double(src[(std::size_t(py) * sw + px) * 4 + c]); };
                const double top = at(x0, y0) * (1 - tx) + at(x1, y0) * tx;
                const double bottom = at(x0, y1) * (1 - tx) + at(x1, y1) * tx;
                // The weights add up to 1, so the result stays between 0 and 255 and fits the
                // byte.
                out[(std::size_t(y) * dw + x) * 4 + c] = std::uint8_t(std::lround(top * (1 - ty) + bottom * ty));
            }
        }
    }
    return out;
}
} // namespace

Result<std::shared_ptr<Context>> Context::create(SDL_Window* window) {
    using Created = Result<std::shared_ptr<Context>>;
    if (!window) return Created::failure("no window");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GLContext gl = SDL_GL_CreateContext(window);
    if (!gl) return Created::failure(SDL_GetError());
    LeakCheck::keepLoadedLibraries();
    std::shared_ptr<Context> c(new Context());
    c->window_ = window;
    c->gl_ = gl;
    c->life_ = std::make_shared<int>(0);
    // SDL_GL_CreateContext leaves the new context current, so this is noted without another
    // switch.
    currentContext = c.get();
    // Swaps do not wait for the screen's refresh, so present does not hold the caller up for it.
    SDL_GL_SetSwapInterval(0);
    // Quads run clockwise on screen; with the y flip of the projection that is clockwise in
    // GL window coordinates too, so clockwise is the front.
    glFrontFace(GL_CW);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    AppArea area = c->appArea();
    c->presentedArea_ = area;
    c->configureBackBuffer(area.ownWidth(), area.ownHeight(), 0, false);
    return c;
}

Context::~Context() {
    if (gl_) {
        // No notice is given from the destructor: the object is already going away, and a callback
        // could no longer take hold of it.
        onDisposed = nullptr;
        disposeNow();
    }
}

// Does nothing the second time, as gl_ is null by then. The callback is copied before it runs, so
// that it may replace or clear onDisposed without destroying itself in mid-call.
void Context::dispose() {
    if (!gl_) return;
    auto keepAlive = weak_from_this().lock(); // the notice may drop the last owner
    disposeNow();
    if (onDisposed) {
        auto cb = onDisposed;
        cb();
    }
}

void Context::disposeNow() {
    recording_ = false;
    current_.clear();
    last_.clear();
    lastKnown_ = false;
    backIsLast_ = false;
    program_.reset();
    texture0_.reset();
    clipBuffer_.reset();
    clipIndexBuffer_.reset();
    life_.reset(); // every resource of this context is dead from here on
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(gl_));
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(gl_));
    gl_ = nullptr;
    // A pointer left behind could equal the address of a later Context, whose makeCurrent would
    // then skip a switch it needs.
    if (currentContext == this) currentContext = nullptr;
}

std::string Context::driverInfo() const {
    if (!gl_) return "disposed";
    makeCurrent();
    auto s = [](GLenum e) {
        const GLubyte* v = glGetString(e);
        return v ? std::string(reinterpret_cast<const char*>(v)) : std::string("?");
    };
    return s(GL_VERSION) + " (" + s(GL_RENDERER) + ")";
}

// Throws once the context is disposed, which is how the methods calling it refuse to work after
// that. When SDL fails to switch, currentContext is not touched, so the next call tries again.
void Context::makeCurrent() const {
    if (!gl_) throw Error("GPU context is disposed");
    if (currentContext != this) {
        if (SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(gl_)) != 0)
            throw Error(std::string("Cannot make GPU context current: ") + SDL_GetError());
        currentContext = this;
    }
}

// Costs nothing unless error checking is on. GL may hold several error flags, so they are all read
// off: one left behind would be blamed on a later call. The message names the first.
void Context::check(const char* call) const {
    if (!errorChecking_) return;
    GLenum e = glGetError();
    if (e == GL_NO_ERROR) return;
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%04X", e);
    while (glGetError() != GL_NO_ERROR) {
    }
    throw Error(std::string("GL error ") + buf + " in " + call);
}

// A window without a Window object counts as one area filling its drawable size.
AppArea Context::appArea() const {
    if (const Window* w = Window::of(window_)) return w->appArea();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return AppArea::whole(w, h);
}

// Takes a rectangle in surface pixels, counted from the top, and gives window pixels counted from
// the bottom as glScissor and glViewport want them. In a window 800 high with no offsets, y 100
// and height 50 become y 800 - 150 = 650.
Rect Context::windowRect(Rect r) const {
    // Surfaces lie in the app's area of the window; GL counts rows from the bottom.
    AppArea area = appArea();
    if (!area.scaled())
        return Rect{area.x + surfaceX_ + r.x, area.windowHeight - (area.y + surfaceY_ + r.y + r.height), r.width,
                    r.height};
    // An app shown scaled: the rectangle's edges scaled, rounded outwards, so that a scissor
    // never cuts a pixel the rectangle touches.
    const double sx = area.scaleX(), sy = area.scaleY();
    // At a scale of 1.5, a rectangle at x 1 of width 1 runs from 1.5 to 3, so it takes window
    // pixels 1 to 3. The edges are rounded, not the width, so the far edge is covered too.
    const int left = area.x + int(std::floor((surfaceX_ + r.x) * sx));
    const int right = area.x + int(std::ceil((surfaceX_ + r.x + r.width) * sx));
    const int top = area.y + int(std::floor((surfaceY_ + r.y) * sy));
    const int bottom = area.y + int(std::ceil((surfaceY_ + r.y + r.height) * sy));
    return Rect{left, area.windowHeight - bottom, right - left, bottom - top};
}

// viewport_ remembers what GL was last given, so calling this for every clear costs little.
// configureBackBuffer empties it to force the call.
void Context::applyViewport() {
    Rect r = windowRect(Rect{0, 0, bbWidth_, bbHeight_});
    if (r == viewport_) return;
    viewport_ = r;
    glViewport(r.x, r.y, r.width, r.height);
    check("glViewport");
}

// Leaves its own scissor and clear colour in GL; clearNow, which calls it, sets both again
// straight after.
void Context::clearBars() {
    AppArea area = appArea();
    if (!area.hasBars()) return;
    std::uint32_t c = AppArea::BAR_COLOR;
    glClearColor(float((c >> 16) & 0xFF) / 255, float((c >> 8) & 0xFF) / 255, float(c & 0xFF) / 255, 1);
    glEnable(GL_SCISSOR_TEST);
    // Beside the area, then above and below it (GL counts rows from the bottom).
    const int right = area.x + area.width, bottom = area.y + area.height;
    // The side bars take the full height and the other two only the area's width, so none overlap.
    // In a window 1000 wide with the area at 100 and 800 wide, the side bars are 0 to 100 and 900
    // to 1000.
    const Rect bars[] = {{0, 0, area.x, area.windowHeight},
                         {right, 0, area.windowWidth - right, area.windowHeight},
                         {area.x, area.windowHeight - area.y, area.width, area.y},
                         {area.x, 0, area.width, area.windowHeight - bottom}};
    for (const Rect& bar : bars) {
        if (bar.width <= 0 || bar.height <= 0) continue;
        glScissor(bar.x, bar.y, bar.width, bar.height);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    check("glClear");
}

void Context::configureBackBuffer(int width, int height, int antiAlias, bool depthAndStencil) {
    makeCurrent();
    // The window's pixel format is fixed when it is made: anti-aliasing and depth are whatever
    // it was made with (the app asks for neither).
    flushRecording();
    // What was recorded has been drawn by the flush with the old size. From here the last frame is
    // no longer known, so the next one is neither skipped nor compared with it, and the viewport
    // is set again even if its rectangle comes out the same.
    bbWidth_ = width;
    bbHeight_ = height;
    lastKnown_ = false;
    viewport_.reset();
    applyViewport();
}

void Context::setSurfacePosition(int x, int y) {
    surfaceX_ = x;
    surfaceY_ = y;
    // The size stays; the call is made for its side effects: the last frame is forgotten and the
    // viewport moves to the new position.
    configureBackBuffer(bbWidth_, bbHeight_, 0, false);
}

// Like the other create methods, throws after dispose through makeCurrent, and gives the new
// object a reference to this context.
std::shared_ptr<Program> Context::createProgram(const std::string& vertexSource, const std::string& fragmentSource) {
    makeCurrent();
    return std::shared_ptr<Program>(new Program(*this, vertexSource, fragmentSource));
}

std::shared_ptr<VertexBuffer> Context::createVertexBuffer(int numVertices, int floatsPerVertex) {
    makeCurrent();
    return std::shared_ptr<VertexBuffer>(new VertexBuffer(*this, numVertices, floatsPerVertex));
}

std::shared_ptr<IndexBuffer> Context::createIndexBuffer(int numIndices) {
    makeCurrent();
    return std::shared_ptr<IndexBuffer>(new IndexBuffer(*this, numIndices));
}

std::shared_ptr<Texture> Context::createTexture(int width, int height) {
    makeCurrent();
    return std::shared_ptr<Texture>(new Texture(*this, width, height));
}

// Recording -----------------------------------------------------------------------------

void Context::beginFrame() {
    current_.clear();
    damage_.clear();
    drawnDamage_.clear();
    // Constants and draws are checked while recording against the program that will be set at that
    // point. Until the frame sets one, that is the program GL already has.
    recordedProgram_ = program_;
    flushed_ = false;
    frameDrawn_ = false;
    directDrawn_ = false; // the frame paints the whole picture anew
    // With error checking every call is made at once, so that an error names its caller.
    recording_ = !errorChecking_ && gl_;
}

// False means that the window already shows this picture, so the frame needs neither drawing nor
// presenting. On true, drawFrame and present follow.
bool Context::endFrame() {
    if (!recording_) return true; // drawn as it went (error checking, or an upload came mid-frame)
    recording_ = false;
    if (lastKnown_ && current_.sameAs(last_)) return false;
    // Where the window cannot be drawn in part, frames are not looked into at all.
    if (!partialAllowed_ || preserved_ == 0) {
        // Old analysis must not stay behind: with no entries, replay draws every command, and the
        // next frame finds nothing to compare with.
        currentDraws_.draws.clear();
        currentDraws_.subset.clear();
        return true;
    }
    analyse(current_, currentDraws_);
    // Drawing in part builds on the last frame's pixels, so the back buffer must still hold
    // exactly that frame. preserved_ tells whether the window keeps it after a swap: below 0 not
    // tried yet, 0 no, 1 yes.
    if (lastKnown_ && backIsLast_) {
        if (preserved_ < 0) {
            // Tried once, at the first chance; the trial draws into the back buffer, so this
            // frame is drawn whole.
            preserved_ = probePreserved() ? 1 : 0;
        } else if (!lastDraws_.draws.empty()) {
            samePicture_ = false;
            // The result is not needed: when damage_ stays empty, drawFrame draws the whole frame.
            findDamage();
            if (samePicture_) {
                // The window goes on showing the picture of this frame.
                std::swap(last_, current_);
                std::swap(lastDraws_, currentDraws_);
                // Nothing will be drawn from this frame, so its references are let go; its
                // commands and analysis stay for the next comparison.
                last_.refs.clear();
                current_.clear();
                return false;
            }
        }
    }
    return true;
}

void Context::drawFrame() {
    // Nothing to do when the frame has gone to GL already (flushed, or error checking), nor while
    // it is still being recorded.
    if (flushed_ || errorChecking_ || recording_) return;
    // Indices of the draws that lost some of their triangles to opaque draws above them. Each such
    // draw has its own range in this one buffer.
    subsetBuffer_.reset();
    if (const auto& subset = currentDraws_.subset; !subset.empty() && !currentDraws_.draws.empty()) {
        // Fresh every frame, like the clipped geometry below.
        subsetBuffer_ = createIndexBuffer(int(subset.size()));
        subsetBuffer_->upload(subset.data(), 0, int(subset.size()));
    }
    if (damage_.empty()) {
        replay(current_, &currentDraws_);
    } else {
        // One pass over the frame: each draw is made only where the frame changed.
        if (!clipIndices_.empty()) {
            // Fresh buffers every frame: the last frame's may still be read by the rasteriser.
            const int vertices = int(clipVertices_.size() / 4), indices = int(clipIndices_.size());
            // Four floats a vertex: x and y in back-buffer pixels, then u and v.
            clipBuffer_ = createVertexBuffer(vertices, 4);
            clipIndexBuffer_ = createIndexBuffer(indices);
            clipBuffer_->upload(clipVertices_.data(), 0, vertices);
            clipIndexBuffer_->upload(clipIndices_.data(), 0, indices);
        }
        replay(current_, &currentDraws_);
        // The last draw may have left a piece's scissor in GL. Without the clip, the frame's own
        // scissor is put back for whatever is drawn next.
        clip_.reset();
        setScissorNow(scissor_);
    }
    // Read before the move below, which takes the rectangles away. The clear after the move makes
    // sure that damage_ is empty, for a list left here would make the next frame be drawn in part.
    drawnStats_ = damage_.empty() ? PartStats{} : stats_;
    drawnDamage_ = std::move(damage_);
    damage_.clear();
    frameDrawn_ = true;
}

// Partial redraw -------------------------------------------------------------------------

namespace {
// Stands for state the frame has not set itself, so that such a draw is not mistaken for one with
// a known setting.
constexpr std::uint32_t UNSET = 0xFFFFFFFFu;

void push64(std::vector<std::uint32_t>& key, std::uint64_t v) {
    key.push_back(std::uint32_t(v));
    key.push_back(std::uint32_t(v >> 32));
}

// The bits are compared, not the numbers: 0 and -0 count as different, and a NaN equals itself. At
// worst something is drawn again for nothing.
void pushFloats(std::vector<std::uint32_t>& key, const float* v, int n) {
    for (int i = 0; i < n; ++i) key.push_back(std::bit_cast<std::uint32_t>(v[i]));
}

// In 64 bits, as sums and products of large surfaces are compared by it.
std::int64_t area(const Rect& r) { return std::int64_t(r.width) * r.height; }

// Edges are exclusive, so rectangles that merely touch do not intersect: 0 to 10 and 10 to 20 have
// no pixel in common.
bool intersect(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The smallest rectangle around both. An empty one at 0, 0 would still stretch it, so reachOf
// tests for that before calling.
Rect unite(const Rect& a, const Rect& b) {
    int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return Rect{x0, y0, x1 - x0, y1 - y0};
}
} // namespace

// Walks through the commands keeping the state GL would have, and makes one entry for each clear
// and draw. An entry's key gathers what its pixels depend on (state, stamps, constants, index
// range), so that findDamage can match draws by comparing keys. Where it can be worked out, the
// entry also tells which pixels the draw may touch. At the end, draws hidden by later opaque ones
// are marked.
void Context::analyse(const Frame& frame, Analysis& out) const {
    out.draws.clear();
    out.covers.clear();
    out.subset.clear();
    out.selfContained = true;
    std::vector<const IndexBuffer*> indexesOf; // by draw: the indices of one placed triangle by triangle
    const float* pool = frame.floats.data();
    // What the frame has set so far; UNSET where a draw would use what an earlier frame left.
    std::uint32_t blend[2] = {UNSET, UNSET}, cull = UNSET, sampler = UNSET;
    std::uint32_t scissor[5] = {UNSET, 0, 0, 0, 0};
    std::uint64_t texture = 0, programStamp = 0;
    const Texture* textureObject = nullptr;
    bool textureSet = false, programSet = false;
    const Program* program = nullptr;
    struct StreamState {
        const VertexBuffer* buffer = nullptr;
        std::uint64_t stamp = 0;
        int offset = 0, numFloats = 0;
        bool set = false;
    } streams[MAX_STREAMS];
    // Constants belong to a program and stay with it: kept per program.
    struct Constants {
        std::uint64_t stamp = 0;
        float vc[4 * MAX_VERTEX_CONSTANTS] = {};
        float fc[4 * MAX_FRAGMENT_CONSTANTS] = {};
        unsigned vcSet = 0, fcSet = 0;
    };
    std::vector<Constants> constants;
    // An index and not a pointer, because adding to constants may move its elements.
    int current = -1;
    bool first = true;
    for (const Command& c : frame.commands) {
        switch (c.op) {
        case Command::Clear: {
            DrawInfo d;
            d.key = {0xC0FFEEu};
            pushFloats(d.key, pool + c.e, 4);
            // The whole surface, whatever the scissor, because clearNow sets its own rectangle.
            // The key's first word and its length set a clear apart from a draw.
            d.reach = Rect{0, 0, bbWidth_, bbHeight_};
            d.parts.assign(1, *d.reach);
            out.draws.push_back(std::move(d));
            first = false;
            break;
        }
        case Command::Blend:
            blend[0] = std::uint32_t(c.a), blend[1] = std::uint32_t(c.b);
            break;
        case Command::Cull:
            cull = std::uint32_t(c.a);
            break;
        case Command::Scissor:
            // The first word tells the three cases apart: UNSET when the frame never set a
            // scissor, 0 when it switched it off, 1 when the rectangle follows.
            scissor[0] = std::uint32_t(c.a), scissor[1] = std::uint32_t(c.b), scissor[2] = std::uint32_t(c.c);
            scissor[3] = std::uint32_t(c.d), scissor[4] = std::uint32_t(c.e);
            break;
        case Command::UseProgram: {
            program = c.ref >= 0 ? static_cast<const Program*>(frame.refs[std::size_t(c.ref)].get()) : nullptr;
            programStamp = c.stamp;
            programSet = true;
            current = -1;
            // GL keeps uniforms with their program, so going back to a program used earlier in the
            // frame finds its constants as they were left.
            for (std::size_t i = 0; i < constants.size(); ++i)
                if (constants[i].stamp == c.stamp) current = int(i);
            if (current < 0) {
                constants.emplace_back().stamp = c.stamp;
                current = int(constants.size()) - 1;
            }
            break;
        }
        case Command::VertexConst:
        case Command::FragmentConst: {
            if (current < 0) { // for a program set by an earlier frame
                out.selfContained = false;
                break;
            }
            Constants& k = constants[std::size_t(current)];
            bool vertex = c.op == Command::VertexConst;
            std::copy(pool + c.e, pool + c.e + 4 * c.b, (vertex ? k.vc : k.fc) + 4 * c.a);
            // One bit for each constant: first 2 and count 3 set bits 2, 3 and 4. Draws use this
            // to see whether the constants they read were set in this frame.
            for (int i = c.a; i < c.a + c.b; ++i) (vertex ? k.vcSet : k.fcSet) |= 1u << i;
            break;
        }
        case Command::Stream:
            // Plain pointers will do, since frame.refs keeps the buffers alive while this runs.
            streams[c.a] = {c.ref >= 0 ? static_cast<const VertexBuffer*>(frame.refs[std::size_t(c.ref)].get()) : nullptr,
                            c.stamp, c.b, c.c, true};
            break;
        case Command::BindTexture:
            texture = c.stamp;
            textureSet = true;
            textureObject = c.ref >= 0 ? static_cast<const Texture*>(frame.refs[std::size_t(c.ref)].get()) : nullptr;
            break;
        case Command::Sampler:
            sampler = std::uint32_t(c.a);
            break;
        case Command::Cover: {
            // Within the frame's scissor, when it set one (one it did not set clips the draws
            // before just the same).
            if (out.draws.empty()) break;
            Rect r{c.a, c.b, c.c, c.d};
            if (scissor[0] != UNSET && scissor[0]) {
                const Rect s{int(scissor[1]), int(scissor[2]), int(scissor[3]), int(scissor[4])};
                const int x0 = std::max(r.x, s.x), y0 = std::max(r.y, s.y);
                const int x1 = std::min(r.x + r.width, s.x + s.width), y1 = std::min(r.y + r.height, s.y + s.height);
                r = Rect{x0, y0, x1 - x0, y1 - y0};
            }
            // The index is that of the draw that paints the rectangle, and coveredAfter uses it to
            // hide only the draws before that one.
            if (r.width > 0 && r.height > 0) out.covers.push_back({out.draws.size() - 1, r});
            break;
        }
        case Command::Draw: {
            if (first) out.selfContained = false; // drawn over what was there: no picture of its own
            first = false;
            DrawInfo d;
            auto& key = d.key;
            key.insert(key.end(), {blend[0], blend[1], cull, sampler});
            key.insert(key.end(), scissor, scissor + 5);
            push64(key, programStamp);
            push64(key, texture);
            // Only the streams the program reads enter the key, so a buffer left bound from an
            // earlier draw does not make two equal draws look different. Without a known program,
            // all of them count.
            unsigned reads = program ? program->streams_ : ~0u;
            for (int s = 0; s < MAX_STREAMS; ++s) {
                if (!(reads >> s & 1)) continue;
                const StreamState& st = streams[s];
                push64(key, st.set ? st.stamp : UNSET);
                key.insert(key.end(), {std::uint32_t(st.offset), std::uint32_t(st.numFloats)});
                if (!st.set) out.selfContained = false;
            }
            const Constants* k = current >= 0 ? &constants[std::size_t(current)] : nullptr;
            unsigned vcUsed = 0, fcUsed = 0;
            if (program) {
                // Constants with no location in the program are not read by it, so leaving them
                // unset does no harm.
                for (int i = 0; i < MAX_VERTEX_CONSTANTS; ++i)
                    if (program->vertexConstants_[i] >= 0) vcUsed |= 1u << i;
                for (int i = 0; i < MAX_FRAGMENT_CONSTANTS; ++i)
                    if (program->fragmentConstants_[i] >= 0) fcUsed |= 1u << i;
            }
            if (k) {
                // The masks go in beside the values, as a constant never set is held as 0 here and
                // would look like one set to 0.
                key.insert(key.end(), {k->vcSet, k->fcSet});
                pushFloats(key, k->vc, 4 * MAX_VERTEX_CONSTANTS);
                pushFloats(key, k->fc, 4 * MAX_FRAGMENT_CONSTANTS);
            }
            push64(key, c.stamp);
            key.insert(key.end(), {std::uint32_t(c.a), std::uint32_t(c.b)});
            // Without a known program, the draw is taken to read a texture.
            bool textured = !program || program->sampler_;
            if (!programSet || !k || blend[0] == UNSET || cull == UNSET || (textured && (!textureSet || sampler == UNSET)) ||
                (k->vcSet & vcUsed) != vcUsed || (k->fcSet & fcUsed) != fcUsed)
                out.selfContained = false;
            // The place on screen is worked out only when the program can tell it and the
            // constants it reads were set in this frame. Otherwise reach stays empty, which the
            // code after this takes as anywhere on the surface.
            if (program && program->placement_ && k && (k->vcSet & vcUsed) == vcUsed && c.ref >= 0) {
                const VertexBuffer* buffers[MAX_STREAMS] = {};
                int offsets[MAX_STREAMS] = {}, sizes[MAX_STREAMS] = {};
                bool known = true;
                for (int s = 0; s < MAX_STREAMS; ++s) {
                    if (!(program->streams_ >> s & 1)) continue;
                    if (!streams[s].set || !streams[s].buffer) known = false;
                    buffers[s] = streams[s].buffer;
                    offsets[s] = streams[s].offset;
                    sizes[s] = streams[s].numFloats;
                }
                const auto& indexes = *static_cast<const IndexBuffer*>(frame.refs[std::size_t(c.ref)].get());
                if (known) {
                    d.reach = reachOf(*program, k->vc, buffers, offsets, sizes, indexes, c.a, c.b, d.parts, d.runs);
                    // This draw is not in out.draws yet, so its place in the list is one past the
                    // end. Draws in between without a known reach get null.
                    if (d.reach) indexesOf.resize(out.draws.size() + 1), indexesOf.back() = &indexes;
                }
                // Sampled nearest, texel for pixel: drawn in pieces, the same texels land on the same pixels.
                if (known && d.reach && program->texturedQuads_ && c.b == 2 && sampler == 0 && textureObject &&
                    sizes[0] >= 2 && sizes[1] >= 2)
                    d.quad = quadOf(k->vc, *buffers[0], offsets[0], *buffers[1], offsets[1], indexes, c.a,
                                    textureObject->width_, textureObject->height_);
            }
            out.draws.push_back(std::move(d));
            break;
        }
        default:
            break;
        }
    }
    // Filled up with nulls so that the loop below can use a draw's index for it.
    indexesOf.resize(out.draws.size());
    // Draws that lie wholly under a later opaque one show nothing. Of one that lies under them
    // in part (stars behind their card), the triangles that show are drawn alone: those left
    // out would have been painted over.
    if (out.covers.empty()) return;
    for (std::size_t d = 0; d < out.draws.size(); ++d) {
        DrawInfo& info = out.draws[d];
        if (!info.reach || info.parts.empty()) continue;
        // Each part is tested by itself; the draw counts as hidden only when every part lies under
        // some later cover.
        std::vector<char> covered(info.parts.size());
        std::size_t hidden = 0;
        for (std::size_t p = 0; p < info.parts.size(); ++p)
            if ((covered[p] = coveredAfter(out, d, info.parts[p]))) ++hidden;
        info.hidden = hidden == info.parts.size();
        const IndexBuffer* indexes = indexesOf[d];
        // A subset is made only for a draw that shows in part. Quads are left out since findDamage
        // can cut them into pieces, and parts and runs must match one to one to know which indices
        // belong to which part.
        if (info.hidden || hidden == 0 || info.quad || !indexes || info.runs.size() != info.parts.size()) continue;
        info.subset = true;
        info.subsetFirst = std::uint32_t(out.subset.size());
        for (std::size_t p = 0; p < info.parts.size(); ++p) {
            if (covered[p]) continue;
            info.shown.push_back(info.parts[p]);
            const auto [first, count] = info.runs[p];
            // Only indices are copied; the vertices stay in the draw's own buffers. Of three parts
            // with 6 indices each, the middle one covered, 12 indices go into the subset, and
            // replay draws them as 4 triangles.
            out.subset.insert(out.subset.end(), indexes->data_.begin() + first, indexes->data_.begin() + first + count);
        }
        info.subsetCount = std::uint32_t(out.subset.size()) - info.subsetFirst;
    }
}

// Recognises two triangles that form an upright rectangle on whole pixels, with one texel for each
// pixel. Such a quad can be cut anywhere without changing a pixel, which lets findDamage draw just
// the pieces needed. Positions come from stream 0, texture coordinates from stream 1 and the
// matrix from constants 0 to 3. Anything in doubt gives nullopt, and the draw is then handled by
// the general way.
std::optional<Context::Quad> Context::quadOf(const float* vc, const VertexBuffer& positions, int positionOffset,
                                             const VertexBuffer& coordinates, int coordinateOffset,
                                             const IndexBuffer& indexes, int first, int textureWidth,
                                             int textureHeight) const {
    if (first < 0 || std::size_t(first) + 6 > indexes.data_.size() || textureWidth <= 0 || textureHeight <= 0)
        return std::nullopt;
    struct Corner {
        std::uint16_t id;
        double x, y;
        float u, v;
    };
    std::vector<Corner> corners;
    const std::uint16_t* tri = indexes.data_.data() + first;
    for (int i = 0; i < 6; ++i) {
        const std::uint16_t id = tri[i];
        // Corners are told apart by index, not by position. Indices 0, 1, 2, 0, 2, 3 give four
        // corners; a quad built from six separate vertices gives six and is refused below.
        if (std::any_of(corners.begin(), corners.end(), [&](const Corner& c) { return c.id == id; })) continue;
        const std::size_t p = std::size_t(id) * std::size_t(positions.floatsPerVertex_) + std::size_t(positionOffset);
        const std::size_t t =
            std::size_t(id) * std::size_t(coordinates.floatsPerVertex_) + std::size_t(coordinateOffset);
        if (id >= positions.numVertices_ || p + 2 > positions.data_.size() || id >= coordinates.numVertices_ ||
            t + 2 > coordinates.data_.size())
            return std::nullopt;
        // Only x and y are read. z counts as 0 and w as 1, so the matrix's third column plays no
        // part.
        const float x = positions.data_[p], y = positions.data_[p + 1];
        // As the vertex program computes it, in floats.
        const float cx = vc[0] * x + vc[1] * y + vc[3], cy = vc[4] * x + vc[5] * y + vc[7];
        const float cw = vc[12] * x + vc[13] * y + vc[15];
        // Written this way round so that a NaN is refused as well.
        if (!(cw > 0)) return std::nullopt;
        // From clip space to back-buffer pixels with y turned downwards: on a surface 800 wide, x
        // 0 lands at 400, and y 1 lands on row 0.
        corners.push_back({id, (double(cx) / cw + 1) * 0.5 * bbWidth_, (1 - double(cy) / cw) * 0.5 * bbHeight_,
                           coordinates.data_[t], coordinates.data_[t + 1]});
    }
    if (corners.size() != 4) return std::nullopt;
    // Its corners on whole pixels, two columns and two rows.
    constexpr double EDGE = 1e-3;
    double xs[2] = {corners[0].x, corners[0].x}, ys[2] = {corners[0].y, corners[0].y};
    for (const Corner& c : corners) {
        if (std::abs(c.x - std::round(c.x)) > EDGE || std::abs(c.y - std::round(c.y)) > EDGE) return std::nullopt;
        xs[0] = std::min(xs[0], c.x), xs[1] = std::max(xs[1], c.x);
        ys[0] = std::min(ys[0], c.y), ys[1] = std::max(ys[1], c.y);
    }
    const int x0 = int(std::round(xs[0])), x1 = int(std::round(xs[1]));
    const int y0 = int(std::round(ys[0])), y1 = int(std::round(ys[1]));
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    Quad q;
    q.rect = Rect{x0, y0, x1 - x0, y1 - y0};
    bool seen[4] = {};
    float us[2] = {}, vs[2] = {};
    for (const Corner& c : corners) {
        // cx is 1 in the right column and cy is 1 in the bottom row, so the four places are
        // numbered 0 top left, 1 top right, 2 bottom left, 3 bottom right. A place met twice means
        // the corners do not make a rectangle.
        const int cx = int(std::round(c.x)) == x1, cy = int(std::round(c.y)) == y1;
        if (seen[cy * 2 + cx]) return std::nullopt;
        seen[cy * 2 + cx] = true;
        // u may follow x only and v y only, the same at both ends of each edge.
        if (seen[(1 - cy) * 2 + cx] && us[cx] != c.u) return std::nullopt;
        if (seen[cy * 2 + 1 - cx] && vs[cy] != c.v) return std::nullopt;
        us[cx] = c.u, vs[cy] = c.v;
    }
    // The two triangles share a diagonal, so they cover the rectangle once.
    int shared = 0;
    std::uint16_t sharedIds[2] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 3; j < 6; ++j)
            if (tri[i] == tri[j] && shared < 2) sharedIds[shared++] = tri[i];
    if (shared != 2) return std::nullopt;
    const Corner *a = nullptr, *b = nullptr;
    for (const Corner& c : corners) {
        if (c.id == sharedIds[0]) a = &c;
        if (c.id == sharedIds[1]) b = &c;
    }
    // The two shared corners must differ in both x and y. If they shared a side instead, the
    // triangles would overlap and leave part of the rectangle empty.
    if (!a || !b || std::round(a->x) == std::round(b->x) || std::round(a->y) == std::round(b->y)) return std::nullopt;
    // Texel for pixel, pixel centres on texel centres.
    q.u0 = us[0], q.u1 = us[1], q.v0 = vs[0], q.v1 = vs[1];
    // Texels stepped for each pixel. A quad 64 pixels wide with u from 0 to 0.25 on a texture 256
    // wide gives 0.25 / 64 * 256 = 1. A step of -1 is a mirrored picture and passes too.
    const double du = (double(q.u1) - q.u0) / q.rect.width * textureWidth;
    const double dv = (double(q.v1) - q.v0) / q.rect.height * textureHeight;
    if (std::abs(std::abs(du) - 1) > 1e-4 || std::abs(std::abs(dv) - 1) > 1e-4) return std::nullopt;
    // The first pixel's centre must fall on the middle of a texel. On a border between two texels,
    // the least rounding would decide which one is taken, and a piece could decide otherwise than
    // the whole quad.
    auto centred = [](double t) { return std::abs(t - std::floor(t) - 0.5) < 0.01; };
    if (!centred((q.u0 + 0.5 * (double(q.u1) - q.u0) / q.rect.width) * textureWidth) ||
        !centred((q.v0 + 0.5 * (double(q.v1) - q.v0) / q.rect.height) * textureHeight))
        return std::nullopt;
    // How the first triangle turns on screen (y down): positive is clockwise.
    auto find = [&](std::uint16_t id) -> const Corner& {
        for (const Corner& c : corners)
            if (c.id == id) return c;
        return corners[0];
    };
    const Corner &p0 = find(tri[0]), &p1 = find(tri[1]), &p2 = find(tri[2]);
    // Twice the signed area of the triangle. Corners (0,0), (10,0), (10,10) give 10 * 10 - 0 * 10
    // = 100, so it is clockwise with y downwards.
    q.clockwise = (p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x) > 0;
    return q;
}

// One cover has to contain the whole rectangle; two that hide it only together are not recognised,
// which costs some drawing but no correctness. The comparison is strict, so a draw is not hidden
// by its own cover.
bool Context::coveredAfter(const Analysis& analysis, std::size_t draw, const Rect& r) {
    for (const Cover& c : analysis.covers)
        if (c.draw > draw && r.x >= c.rect.x && r.y >= c.rect.y && r.x + r.width <= c.rect.x + c.rect.width &&
            r.y + r.height <= c.rect.y + c.rect.height)
            return true;
    return false;
}

// Runs the program's placement_ over the vertices to find where the triangles can land. nullopt
// means that it cannot be known, an empty Rect that nothing is drawn. parts gets the bounds of the
// triangles and runs, entry for entry, the index ranges they came from.
std::optional<Rect> Context::reachOf(const Program& program, const float* constants,
                                     const VertexBuffer* const* buffers, const int* offsets, const int* sizes,
                                     const IndexBuffer& indexes, int first, int triangles,
                                     std::vector<Rect>& parts, std::vector<std::array<int, 2>>& runs) const {
    const int count = triangles * 3;
    if (first < 0 || count < 0 || std::size_t(first) + std::size_t(count) > indexes.data_.size()) return std::nullopt;
    if (count == 0 || bbWidth_ <= 0 || bbHeight_ <= 0) return Rect{};
    float values[MAX_STREAMS][4];
    const float* streams[MAX_STREAMS] = {};
    Rect all{};
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (int i = first; i < first + count; ++i) {
        const std::size_t v = indexes.data_[std::size_t(i)];
        for (int s = 0; s < MAX_STREAMS; ++s) {
            if (!buffers[s]) continue;
            const VertexBuffer& b = *buffers[s];
            const std::size_t at = v * std::size_t(b.floatsPerVertex_) + std::size_t(offsets[s]);
            if (v >= std::size_t(b.numVertices_) || at + std::size_t(sizes[s]) > b.data_.size()) return std::nullopt;
            float* out = values[s];
            // Components that a stream does not supply are 0, 0, 0, 1, as GL fills them in for a
            // shader.
            out[0] = out[1] = out[2] = 0, out[3] = 1;
            std::copy(b.data_.data() + at, b.data_.data() + at + sizes[s], out);
            streams[s] = out;
        }
        float clip[8];
        const int n = program.placement_(constants, streams, clip);
        // placement_ may give more than one position for a vertex; up to two are taken into the
        // bounds.
        for (int k = 0; k < n && k < 2; ++k) {
            const float* p = clip + 4 * k;
            if (!(p[3] > 1e-6f) || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[3]))
                return std::nullopt; // behind the eye or nowhere: the triangle may cover anything
            const double x = (double(p[0]) / p[3] + 1) * 0.5 * bbWidth_, y = (1 - double(p[1]) / p[3]) * 0.5 * bbHeight_;
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        // The bounds grow over three vertices and are used at the third.
        if ((i - first) % 3 != 2) continue;
        // One triangle done. A pixel is drawn when its centre is inside; two pixels spare absorb
        // the rasteriser's rounding.
        if (x0 <= x1) {
            // With x from 10.3 to 20.2, the part runs from 10 - 2 = 8 to 21 + 2 = 23. The clamp
            // cuts it to the surface.
            const int ix0 = int(std::clamp(std::floor(x0) - 2, 0.0, double(bbWidth_)));
            const int iy0 = int(std::clamp(std::floor(y0) - 2, 0.0, double(bbHeight_)));
            const int ix1 = int(std::clamp(std::ceil(x1) + 2, 0.0, double(bbWidth_)));
            const int iy1 = int(std::clamp(std::ceil(y1) + 2, 0.0, double(bbHeight_)));
            // A triangle wholly off the surface gets neither part nor run, so a subset leaves it
            // out as well.
            if (ix0 < ix1 && iy0 < iy1) {
                const Rect r{ix0, iy0, ix1 - ix0, iy1 - iy0};
                // The two halves of a quad make one part.
                const int start = i - 2;
                // Joined only when the indices follow on directly, the boxes overlap and their
                // union is no larger than the two together. The halves of a 100 x 100 quad have
                // the same box, so they pass; two distant triangles would claim too much empty
                // space and stay apart.
                if (!parts.empty() && runs.back()[0] + runs.back()[1] == start && intersect(parts.back(), r) &&
                    area(unite(parts.back(), r)) <= area(parts.back()) + area(r)) {
                    parts.back() = unite(parts.back(), r);
                    runs.back()[1] += 3;
                } else {
                    parts.push_back(r);
                    runs.push_back({start, 3});
                }
                all = all.width > 0 ? unite(all, r) : r;
            }
        }
        // Starts the next triangle with empty bounds: any first point replaces both ends.
        x0 = y0 = HUGE_VAL, x1 = y1 = -HUGE_VAL;
    }
    return all;
}

// Compares the analysed draws of the last frame and this one. When it returns true, damage_ holds
// rectangles without overlap that contain every change, and ways_ tells for each draw how to make
// it within them. When it returns false, damage_ is empty, and the frame is drawn whole unless
// samePicture_ says that nothing visible changed.
bool Context::findDamage() {
    damage_.clear();
    const auto& was = lastDraws_.draws;
    const auto& now = currentDraws_.draws;
    // The draws the two frames share, in order (longest common subsequence); every other draw
    // of either frame changed, and only where those reach can the pictures differ. Draws alike
    // at both ends are shared as they stand, and only the middle is matched, so the table stays
    // small; a frame whose middle is too long for it changed enough to be drawn whole.
    const std::size_t n = was.size(), m = now.size();
    std::size_t head = 0, tail = 0;
    while (head < n && head < m && was[head].key == now[head].key) ++head;
    while (tail < n - head && tail < m - head && was[n - 1 - tail].key == now[m - 1 - tail].key) ++tail;
    const std::size_t wn = n - head - tail, wm = m - head - tail;
    // For the draws A B C D, then A X C D, the head is 1 and the tail 2. Only B against X is left,
    // a table of 2 x 2 cells.
    if ((wn + 1) * (wm + 1) > MAX_MATCH_CELLS) return false;
    std::vector<std::uint16_t> table((wn + 1) * (wm + 1), 0);
    // at(i, j) is the length of the longest match between the middles from i and j onwards. The
    // last row and column stay 0, and filling from the end lets the walk below go forwards in
    // drawing order.
    auto at = [&](std::size_t i, std::size_t j) -> std::uint16_t& { return table[i * (wm + 1) + j]; };
    auto alike = [&](std::size_t i, std::size_t j) { return was[head + i].key == now[head + j].key; };
    for (std::size_t i = wn; i-- > 0;)
        for (std::size_t j = wm; j-- > 0;)
            at(i, j) = alike(i, j) ? std::uint16_t(at(i + 1, j + 1) + 1) : std::max(at(i + 1, j), at(i, j + 1));
    // Rounded up so that the last column and row also cover a remainder: with tiles of 32 pixels,
    // a width of 100 would take 4 columns.
    const int T = DAMAGE_TILE, cols = (bbWidth_ + T - 1) / T, rows = (bbHeight_ + T - 1) / T;
    std::vector<std::uint8_t> tiles(std::size_t(cols) * std::size_t(rows), 0);
    bool any = false;
    // A draw wholly under a later opaque draw of its own frame changes nothing. One that shows
    // in part counts whole: so it is drawn as it stands, in one call, rather than once in each
    // rectangle its hidden parts would leave it straddling.
    auto mark = [&](const Analysis& frame, std::size_t index) {
        const DrawInfo& d = frame.draws[index];
        // If the reach of a changed draw is unknown, the change may be anywhere, so the caller
        // gives up and the frame is drawn whole.
        if (!d.reach) return false;
        if (d.hidden) return true;
        for (const Rect& r : d.visible()) {
            // The right and bottom edges are exclusive, hence the -1: a part that ends on a tile
            // border does not mark the tile beyond it.
            const int tx1 = (r.x + r.width - 1) / T, ty1 = (r.y + r.height - 1) / T;
            for (int ty = r.y / T; ty <= ty1; ++ty)
                for (int tx = r.x / T; tx <= tx1; ++tx) tiles[std::size_t(ty) * std::size_t(cols) + std::size_t(tx)] = 1;
            any = true;
        }
        return true;
    };
    // Walks both middles together. Matched draws are passed over; one found only in the new frame
    // marks where it now paints, and one found only in the old frame marks where its pixels must
    // go.
    for (std::size_t i = 0, j = 0; i < wn || j < wm;) {
        if (i < wn && j < wm && alike(i, j)) {
            ++i, ++j;
        } else if (j < wm && (i == wn || at(i, j + 1) >= at(i + 1, j))) {
            if (!mark(currentDraws_, head + j++)) return false;
        } else {
            if (!mark(lastDraws_, head + i++)) return false;
        }
    }
    if (!any) {
        // What changed draws nothing that shows (hidden under opaque draws, or empty): the
        // picture is the same. Taken as shown when both frames set up all they use, so that
        // the state the next frame finds is the same too; else drawn whole.
        samePicture_ = currentDraws_.selfContained && lastDraws_.selfContained;
        return false;
    }
    // Changed tiles into rectangles: runs along each row, then runs alike in the rows below.
    std::vector<Rect> rects;
    {
        std::vector<int> open; // rects still growing downwards, by index
        for (int ty = 0; ty < rows; ++ty) {
            std::vector<int> next;
            for (int tx = 0; tx < cols;) {
                if (!tiles[std::size_t(ty) * std::size_t(cols) + std::size_t(tx)]) {
                    ++tx;
                    continue;
                }
                int end = tx;
                while (end < cols && tiles[std::size_t(ty) * std::size_t(cols) + std::size_t(end)]) ++end;
                const Rect run{tx * T, ty * T, (end - tx) * T, T};
                // A run joins a rectangle from the row above only when start and width agree.
                // Tiles 2 to 4 in two rows make one rectangle two tiles high; tiles 2 to 5 in the
                // next row start a new one. Each tile ends up in one rectangle, so a blended draw
                // repeated for each rectangle touches no pixel twice.
                auto same = std::find_if(open.begin(), open.end(), [&](int k) {
                    return rects[std::size_t(k)].x == run.x && rects[std::size_t(k)].width == run.width;
                });
                if (same != open.end()) {
                    rects[std::size_t(*same)].height += T;
                    next.push_back(*same);
                } else {
                    rects.push_back(run);
                    next.push_back(int(rects.size()) - 1);
                }
                tx = end;
            }
            open = std::move(next);
        }
    }
    // Tiles at the right and bottom may stick out over the surface; the rectangles are cut back to
    // it.
    for (Rect& r : rects) {
        r.width = std::min(r.width, bbWidth_ - r.x);
        r.height = std::min(r.height, bbHeight_ - r.y);
    }
    // How each draw is made in part, and what that costs by the estimate against drawing the
    // frame whole: a draw call costs DRAW_COST pixels besides the pixels it covers.
    //   - wholly inside the changed tiles: as it stands;
    //   - an upright textured quad drawn texel for pixel: as its pieces inside the rectangles,
    //     one draw of clipped geometry (the same texels land on the same pixels);
    //   - anything else: once in each rectangle it reaches, clipped by the scissor.
    auto inTiles = [&](const Rect& r) {
        const int tx1 = (r.x + r.width - 1) / T, ty1 = (r.y + r.height - 1) / T;
        for (int ty = std::max(0, r.y / T); ty <= ty1 && ty < rows; ++ty)
            for (int tx = std::max(0, r.x / T); tx <= tx1 && tx < cols; ++tx)
                if (!tiles[std::size_t(ty) * std::size_t(cols) + std::size_t(tx)]) return false;
        return true;
    };
    const Rect screen{0, 0, bbWidth_, bbHeight_};
    auto covered = [](const Rect& a, const Rect& b) -> std::int64_t {
        const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
        const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
        return x1 > x0 && y1 > y0 ? std::int64_t(x1 - x0) * (y1 - y0) : 0;
    };
    std::int64_t whole = 0, partial = 0;
    stats_ = PartStats{};
    // One entry for each draw and clear, in the order of the analysis; replay finds them by the
    // same count.
    ways_.assign(now.size(), Way{});
    partList_.clear();
    clipVertices_.clear();
    clipIndices_.clear();
    std::vector<Rect> pieces;
    for (std::size_t d = 0; d < now.size(); ++d) {
        const DrawInfo& info = now[d];
        Way& way = ways_[d];
        if (info.hidden) {
            ++stats_.hidden;
            continue;
        }
        // An unknown reach is counted as the whole surface.
        const Rect reach = info.reach ? *info.reach : screen;
        if (reach.width <= 0 || reach.height <= 0) continue;
        const std::vector<Rect>& parts = info.visible();
        std::int64_t pixels = 0;
        if (info.reach && !parts.empty())
            for (const Rect& p : parts) pixels += covered(p, screen);
        else
            pixels = covered(reach, screen);
        whole += DRAW_COST + pixels;
        if (info.subset) ++stats_.trimmed;
        // Drawing it without a clip is right only if it stays inside changed tiles, as everything
        // there is painted anew. Outside them, a blended draw would be laid a second time over the
        // pixels kept from the last frame.
        bool inside = info.reach && !parts.empty();
        for (std::size_t k = 0; inside && k < parts.size(); ++k) inside = inTiles(parts[k]);
        if (inside) {
            way.kind = Way::AsItIs;
            partial += DRAW_COST + pixels;
            continue;
        }
        // The quad's pieces inside the rectangles, less what opaque draws after it paint over
        // (the backdrop under a card).
        pieces.clear();
        if (info.quad) {
            const Quad& q = *info.quad;
            for (const Rect& r : rects) {
                const int x0 = std::max(q.rect.x, r.x), y0 = std::max(q.rect.y, r.y);
                const int x1 = std::min(q.rect.x + q.rect.width, r.x + r.width);
                const int y1 = std::min(q.rect.y + q.rect.height, r.y + r.height);
                if (x1 > x0 && y1 > y0) pieces.push_back(Rect{x0, y0, x1 - x0, y1 - y0});
            }
            // The area before the covers are taken off, less the area left afterwards, adds up to
            // the pixels saved.
            for (const Rect& p : pieces) stats_.paintedOver += area(p);
            for (const Cover& c : currentDraws_.covers) {
                if (c.draw <= d) continue;
                const Rect& k = c.rect;
                // Goes backwards because a piece is removed and its remains are added at the end.
                // Those lie outside this cover, so this round need not look at them.
                for (std::size_t i = pieces.size(); i-- > 0;) {
                    const Rect p = pieces[i];
                    if (!intersect(p, k)) continue;
                    pieces.erase(pieces.begin() + std::ptrdiff_t(i));
                    const int kx1 = k.x + k.width, ky1 = k.y + k.height, px1 = p.x + p.width, py1 = p.y + p.height;
                    const int top = std::max(p.y, k.y), bottom = std::min(py1, ky1);
                    // What remains around the cover is at most four pieces: above and below in
                    // full width, left and right only between them. For a piece of 100 x 100 at 0,
                    // 0 and a cover of 40 x 50 at 20, 30, these are 100 x 30, 100 x 20, 20 x 50
                    // and 40 x 50, or 8000 pixels of the 10000.
                    if (k.y > p.y) pieces.push_back(Rect{p.x, p.y, p.width, k.y - p.y});
                    if (ky1 < py1) pieces.push_back(Rect{p.x, ky1, p.width, py1 - ky1});
                    if (k.x > p.x) pieces.push_back(Rect{p.x, top, k.x - p.x, bottom - top});
                    if (kx1 < px1) pieces.push_back(Rect{kx1, top, px1 - kx1, bottom - top});
                }
            }
            for (const Rect& p : pieces) stats_.paintedOver -= area(p);
        }
        // The pieces' indices have 16 bits, so the shared buffer takes fewer than 65536 vertices.
        // A quad that would go over is drawn once in each rectangle instead.
        if (info.quad && clipVertices_.size() / 4 + 4 * pieces.size() < 65536) {
            const Quad& q = *info.quad;
            way.kind = Way::Clipped;
            way.first = std::uint32_t(clipIndices_.size());
            std::int64_t area = 0;
            for (const Rect& r : pieces) {
                const int x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
                area += std::int64_t(x1 - x0) * (y1 - y0);
                auto u = [&](int x) {
                    // Computed from the quad's own edges, so a cut edge gets just the coordinate
                    // the whole quad has there. For a quad at x 100, 64 wide, with u from 0 to
                    // 0.25, x 116 gives 0.0625.
                    return float(q.u0 + (double(q.u1) - q.u0) * (x - q.rect.x) / q.rect.width);
                };
                auto v = [&](int y) {
                    return float(q.v0 + (double(q.v1) - q.v0) * (y - q.rect.y) / q.rect.height);
                };
                // Each piece adds four vertices, from the top left corner round by the right, and
                // six indices that refer to them.
                const auto base = std::uint16_t(clipVertices_.size() / 4);
                clipVertices_.insert(clipVertices_.end(), {float(x0), float(y0), u(x0), v(y0), float(x1), float(y0),
                                                           u(x1), v(y0), float(x1), float(y1), u(x1), v(y1),
                                                           float(x0), float(y1), u(x0), v(y1)});
                // The pieces turn the way the quad did, so that culling treats them alike.
                if (q.clockwise)
                    clipIndices_.insert(clipIndices_.end(), {base, std::uint16_t(base + 1), std::uint16_t(base + 2), base,
                                                             std::uint16_t(base + 2), std::uint16_t(base + 3)});
                else
                    clipIndices_.insert(clipIndices_.end(), {base, std::uint16_t(base + 2), std::uint16_t(base + 1), base,
                                                             std::uint16_t(base + 3), std::uint16_t(base + 2)});
            }
            way.count = std::uint32_t(clipIndices_.size()) - way.first;
            // Later opaque draws paint over all of the quad that lies in the rectangles, so it is
            // left out.
            if (way.count == 0) {
                way.kind = Way::Skip;
            } else {
                partial += DRAW_COST + area;
                ++stats_.clipped;
            }
            continue;
        }
        // The rectangles this draw reaches are listed in partList_, which the draws share; first
        // and count mark this draw's stretch of it.
        way.kind = Way::PerRect;
        way.first = std::uint32_t(partList_.size());
        for (std::size_t r = 0; r < rects.size(); ++r) {
            const Rect& rect = rects[r];
            if (!intersect(reach, rect)) continue;
            // With an unknown reach, every rectangle counts as touched. Otherwise the parts are
            // tested one by one, since reach may span a gap that nothing is drawn in.
            bool touches = !info.reach;
            for (std::size_t k = 0; !touches && k < parts.size(); ++k) touches = intersect(parts[k], rect);
            if (!touches) continue;
            partList_.push_back(std::uint32_t(r));
            partial += DRAW_COST + covered(reach, rect);
        }
        way.count = std::uint32_t(partList_.size()) - way.first;
        if (way.count) ++stats_.perRect;
    }
    // Drawing in part would cost as much as drawing the whole. damage_ is still empty from the
    // start of the method, and that is what makes replay ignore the ways worked out here.
    if (partial >= whole) return false;
    damage_ = std::move(rects);
    return true;
}

// Tests whether the window still has its back buffer after a swap. It really swaps twice and
// leaves its colours in two pixels, so the caller must draw the whole frame next, and then
// present.
bool Context::probePreserved() {
    makeCurrent();
    if (bbWidth_ < 2 || bbHeight_ < 1) return false;
    // Two presents of two colours in two pixels of the corner; the window keeps its back buffer
    // when the second is still there afterwards. The whole picture is drawn right after.
    Rect r = windowRect(Rect{0, 0, 2, 1});
    r.y += r.height - 1; // two window pixels at the area's top-left corner, however it is scaled
    r.width = 2;
    r.height = 1;
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.x, r.y, r.width, r.height);
    const std::uint8_t colours[2][3] = {{3, 5, 7}, {11, 13, 17}};
    for (const auto& c : colours) {
        glClearColor(c[0] / 255.f, c[1] / 255.f, c[2] / 255.f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(window_);
    }
    std::uint8_t px[8] = {};
    // With two buffers taking turns, the one now at the back would hold the first colour, 3, 5, 7.
    // The second colour, 11, 13, 17, is found only if the swap left the back buffer as it was.
    glReadPixels(r.x, r.y, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    setScissorNow(scissor_);
    check("glReadPixels (back buffer kept)");
    // The corner now holds the test colours, so the back buffer is no longer the last frame.
    backIsLast_ = false;
    for (int i = 0; i < 2; ++i)
        if (px[4 * i] != 11 || px[4 * i + 1] != 13 || px[4 * i + 2] != 17) return false;
    return true;
}

// Throws away what was recorded without any of it reaching GL.
void Context::dropFrame() {
    recording_ = false;
    current_.clear();
    recordedProgram_.reset();
}

// Draws what has been recorded so far and lets the rest of the frame go straight to GL. No
// analysis is passed, so nothing is left out. During a replay it does nothing, as the commands are
// being drawn already.
void Context::flushRecording() {
    if (!recording_ || replaying_) return;
    recording_ = false;
    flushed_ = true;
    replay(current_);
    directDrawn_ = true; // the rest of the frame is drawn at once, unrecorded
}

// Draws the recorded part if a command in it carries this stamp, so that a change to that resource
// comes after the draws that read its old contents.
void Context::flushIfUsed(std::uint64_t stamp) {
    if (!recording_ || replaying_) return;
    for (const Command& c : current_.commands)
        if (c.stamp == stamp) return flushRecording();
}

// Resources and floats go into lists of the frame, and the command keeps their index in ref and e.
// The reference keeps the resource alive until the frame lets it go, and the floats are copied, so
// the caller may reuse its array. A command with data of its own in e, like the scissor's height,
// must pass no values.
void Context::record(Command c, const std::shared_ptr<void>& ref, std::uint64_t stamp, const float* values,
                     int numFloats) {
    if (ref) {
        c.ref = int(current_.refs.size());
        current_.refs.push_back(ref);
    }
    c.stamp = stamp;
    if (values) {
        c.e = int(current_.floats.size());
        current_.floats.insert(current_.floats.end(), values, values + numFloats);
    }
    current_.commands.push_back(c);
}

// Makes the recorded calls for real, in one of three ways. Without an analysis, everything is
// drawn. With one but no damage_, hidden draws are skipped and covered triangles left out. With
// damage_, each draw and clear follows its entry in ways_. State commands are carried out in every
// case.
void Context::replay(const Frame& frame, const Analysis* analysis) {
    replaying_ = true;
    // Clears replaying_ on the way out even when a call throws; left set, it would stop later
    // flushes and hide direct drawing from present.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{replaying_};
    const float* pool = frame.floats.data();
    const bool inPart = analysis && !damage_.empty();
    // Must go up once for each draw and each clear, just as analyse adds its entries, or the draws
    // after it would get the wrong entry.
    std::size_t drawn = 0; // draws (and clears) passed, as the analysis counts them
    // Drawing in part: the frame's streams 0 and 1 and each program's matrix, to set again
    // after a quad drawn in pieces.
    struct StreamShadow {
        std::shared_ptr<VertexBuffer> buffer;
        int offset = 0, numFloats = 0;
        bool set = false;
    } shadowStreams[2];
    // Kept by program, since each program holds its own matrix and the frame may switch between
    // them.
    std::vector<std::pair<const Program*, std::array<float, 16>>> shadowMatrices;
    for (const Command& c : frame.commands) {
        // A draw without its covered triangles: the rest, from the subset.
        const DrawInfo* info =
            analysis && c.op == Command::Draw && drawn < analysis->draws.size() ? &analysis->draws[drawn] : nullptr;
        const bool trimmed = info && info->subset && subsetBuffer_;
        auto drawIt = [&](const std::shared_ptr<void>& ref) {
            if (trimmed)
                drawTrianglesNow(subsetBuffer_, int(info->subsetFirst), int(info->subsetCount / 3));
            else
                drawTrianglesNow(std::static_pointer_cast<IndexBuffer>(ref), c.a, c.b);
        };
        // Only draws can be hidden or trimmed here; a clear, or a draw shown whole, goes on to the
        // switch below.
        if (!inPart && (c.op == Command::Draw || c.op == Command::Clear)) {
            ++drawn;
            if (info && info->hidden) continue; // under a later opaque draw
            if (trimmed) {
                drawIt(nullptr);
                continue;
            }
        }
        if (inPart && (c.op == Command::Draw || c.op == Command::Clear)) {
            const std::size_t d = drawn++;
            if (d >= ways_.size()) continue;
            const Way& way = ways_[d];
            const auto& ref = c.ref >= 0 ? frame.refs[std::size_t(c.ref)] : nullptr;
            // The clip of the draw before must not reach this one; a way that needs a clip sets
            // its own.
            clip_.reset();
            switch (way.kind) {
            case Way::Skip:
                break;
            case Way::AsItIs:
                setScissorNow(scissor_);
                if (c.op == Command::Clear)
                    clearNow(pool[c.e], pool[c.e + 1], pool[c.e + 2], pool[c.e + 3]);
                else
                    drawIt(ref);
                break;
            case Way::Clipped: {
                // The pieces, placed in back-buffer pixels; then the frame's own streams and
                // matrix again for what follows.
                setScissorNow(scissor_);
                setVertexBufferNow(0, clipBuffer_, 0, 2);
                setVertexBufferNow(1, clipBuffer_, 2, 2);
                const float w = float(bbWidth_), h = float(bbHeight_);
                // Takes pixels to clip space, a row to each constant: x becomes 2x / w - 1 and y
                // becomes 1 - 2y / h. On a surface 800 wide, x 400 lands at 0, and y 0 is the top
                // edge at 1. It undoes the conversion made in quadOf.
                const float pixels[16] = {2 / w, 0, 0, -1, 0, -2 / h, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
                setVertexConstantsNow(0, pixels, 4);
                drawTrianglesNow(clipIndexBuffer_, int(way.first), int(way.count / 3));
                // The draws after this one were recorded on the assumption that the frame's own
                // streams and matrix are still set.
                for (int i = 0; i < 2; ++i)
                    if (shadowStreams[i].set)
                        setVertexBufferNow(i, shadowStreams[i].buffer, shadowStreams[i].offset,
                                           shadowStreams[i].numFloats);
                for (const auto& [program, matrix] : shadowMatrices)
                    if (program == program_.get()) setVertexConstantsNow(0, matrix.data(), 4);
                break;
            }
            case Way::PerRect:
                for (std::uint32_t k = way.first; k < way.first + way.count; ++k) {
                    // clearNow and setScissorNow both keep to clip_, so the whole draw is issued
                    // each time and only this rectangle is painted.
                    clip_ = damage_[partList_[k]];
                    if (c.op == Command::Clear) {
                        clearNow(pool[c.e], pool[c.e + 1], pool[c.e + 2], pool[c.e + 3]);
                    } else {
                        setScissorNow(scissor_);
                        drawIt(ref);
                    }
                }
                clip_.reset();
                break;
            }
            continue;
        }
        // Only noted here; the command itself is still carried out by the switch below.
        if (inPart && c.op == Command::Stream && c.a < 2) {
            shadowStreams[c.a] = {c.ref >= 0 ? std::static_pointer_cast<VertexBuffer>(frame.refs[std::size_t(c.ref)])
                                             : nullptr,
                                  c.b, c.c, c.ref >= 0};
        } else if (inPart && c.op == Command::VertexConst && c.a < 4 && program_) {
            auto it = std::find_if(shadowMatrices.begin(), shadowMatrices.end(),
                                   [&](const auto& m) { return m.first == program_.get(); });
            if (it == shadowMatrices.end()) it = shadowMatrices.insert(shadowMatrices.end(), {program_.get(), {}});
            // Only constants 0 to 3 are overwritten by the pieces' matrix, so only those are kept:
            // a command with first 2 and count 4 adds 2 and 3.
            for (int i = c.a; i < std::min(4, c.a + c.b); ++i)
                std::copy(pool + c.e + 4 * (i - c.a), pool + c.e + 4 * (i - c.a + 1), it->second.data() + 4 * i);
        }
        const auto& ref = c.ref >= 0 ? frame.refs[std::size_t(c.ref)] : nullptr;
        switch (c.op) {
        case Command::Clear:
            clearNow(pool[c.e], pool[c.e + 1], pool[c.e + 2], pool[c.e + 3]);
            break;
        case Command::Blend:
            setBlendFactorsNow(BlendFactor(c.a), BlendFactor(c.b));
            break;
        case Command::Cull:
            setCullingNow(Face(c.a));
            break;
        case Command::Scissor:
            setScissorNow(c.a ? std::optional<Rect>(Rect{c.b, c.c, c.d, c.e}) : std::nullopt);
            break;
        case Command::UseProgram:
            setProgramNow(std::static_pointer_cast<Program>(ref));
            break;
        case Command::VertexConst:
            setVertexConstantsNow(c.a, pool + c.e, c.b);
            break;
        case Command::FragmentConst:
            setFragmentConstantsNow(c.a, pool + c.e, c.b);
            break;
        case Command::Stream:
            setVertexBufferNow(c.a, std::static_pointer_cast<VertexBuffer>(ref), c.b, c.c);
            break;
        case Command::BindTexture:
            setTextureNow(std::static_pointer_cast<Texture>(ref));
            break;
        case Command::Sampler:
            // Takes effect in applySampler, at the next draw.
            samplerLinear_ = c.a != 0;
            break;
        case Command::Draw:
            drawTrianglesNow(std::static_pointer_cast<IndexBuffer>(ref), c.a, c.b);
            break;
        // Cover commands end up here: they speak to analyse and mean nothing to GL.
        default:
            break;
        }
    }
}

// State and drawing: checked, then recorded or made at once -------------------------------

void Context::clear(double red, double green, double blue, double alpha) {
    if (recording_) {
        // Nothing is drawn yet, but on a disposed context this throws here, at the caller, and not
        // later during the replay. The other recording methods check for the same reason.
        makeCurrent();
        const float v[4] = {float(red), float(green), float(blue), float(alpha)};
        record(Command{Command::Clear}, nullptr, 0, v, 4);
        return;
    }
    clearNow(red, green, blue, alpha);
}

void Context::clearNow(double red, double green, double blue, double alpha) {
    makeCurrent();
    // A clear made outside a replay puts something into the back buffer that no recorded frame
    // describes, so present must not take the picture as known.
    if (!replaying_) directDrawn_ = true;
    if (!replaying_) backIsLast_ = false;
    // A frame starts here. The app's area moves when a landscape window is resized, and the
    // bars beside it are part of every whole frame (a frame drawn in part keeps them).
    applyViewport();
    if (!clip_) clearBars();
    // Only the surface's own rectangle is cleared (the part being drawn, when drawing part of a frame).
    Rect r = windowRect(clip_ ? *clip_ : Rect{0, 0, bbWidth_, bbHeight_});
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.x, r.y, r.width, r.height);
    glClearColor(float(red), float(green), float(blue), float(alpha));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    check("glClear");
    // The clear needed a scissor of its own; the one the app asked for comes back here.
    setScissorNow(scissor_);
}

void Context::setBlendFactors(BlendFactor source, BlendFactor destination) {
    if (recording_) {
        makeCurrent();
        record(Command{Command::Blend, std::int32_t(source), std::int32_t(destination)});
        return;
    }
    setBlendFactorsNow(source, destination);
}

void Context::setBlendFactorsNow(BlendFactor source, BlendFactor destination) {
    makeCurrent();
    // Source times one plus destination times zero is the source alone, so blending is switched
    // off instead.
    if (source == BlendFactor::One && destination == BlendFactor::Zero) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(glFactor(source), glFactor(destination));
    }
    check("glBlendFunc");
}

void Context::setCulling(Face face) {
    if (recording_) {
        makeCurrent();
        record(Command{Command::Cull, std::int32_t(face)});
        return;
    }
    setCullingNow(face);
}

void Context::setCullingNow(Face face) {
    makeCurrent();
    if (face == Face::None) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(face == Face::Back ? GL_BACK : face == Face::Front ? GL_FRONT : GL_FRONT_AND_BACK);
    }
    check("glCullFace");
}

void Context::setScissorRectangle(std::optional<Rect> rect) {
    if (recording_) {
        makeCurrent();
        // a tells whether there is a rectangle; b to e hold it.
        Command c{Command::Scissor, rect ? 1 : 0};
        if (rect) c.b = rect->x, c.c = rect->y, c.d = rect->width, c.e = rect->height;
        record(c);
        return;
    }
    setScissorNow(rect);
}

// scissor_ remembers what the app asked for, while GL gets its overlap with clip_ when part of a
// frame is drawn. A scissor from x 10 to 50 and a clip from 40 to 80 leave 40 to 50. That is why
// calling this again with scissor_ is enough after clip_ has changed.
void Context::setScissorNow(std::optional<Rect> rect) {
    makeCurrent();
    scissor_ = rect;
    if (clip_) {
        Rect want = rect ? *rect : *clip_;
        if (want.width < 0) want.width = 0;
        if (want.height < 0) want.height = 0;
        int x0 = std::max(want.x, clip_->x), y0 = std::max(want.y, clip_->y);
        int x1 = std::min(want.x + want.width, clip_->x + clip_->width);
        int y1 = std::min(want.y + want.height, clip_->y + clip_->height);
        // Without any overlap the size becomes 0, which lets nothing through. Switching the
        // scissor off would let everything through.
        Rect r = windowRect(Rect{x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)});
        glEnable(GL_SCISSOR_TEST);
        glScissor(r.x, r.y, r.width, r.height);
    } else if (!rect) {
        glDisable(GL_SCISSOR_TEST);
    } else {
        Rect r = windowRect(*rect);
        glEnable(GL_SCISSOR_TEST);
        // GL reports an error for a negative size and would keep the old scissor, so it is raised
        // to 0.
        glScissor(r.x, r.y, r.width < 0 ? 0 : r.width, r.height < 0 ? 0 : r.height);
    }
    check("glScissor");
}

void Context::setProgram(const std::shared_ptr<Program>& program) {
    if (recording_) {
        if (program) program->use("setProgram");
        makeCurrent();
        // Later checks in this recording go by this program; program_ changes only when the
        // command is replayed.
        recordedProgram_ = program;
        record(Command{Command::UseProgram}, program, program ? program->stamp() : 0);
        return;
    }
    setProgramNow(program);
}

void Context::setProgramNow(const std::shared_ptr<Program>& program) {
    if (program) program->use("setProgram");
    makeCurrent();
    program_ = program;
    glUseProgram(program ? program->glName() : 0);
    check("glUseProgram");
}

// first and count are in constants of four floats each. While recording, the same checks are made
// as in setVertexConstantsNow, so that a mistake throws at the call that made it.
void Context::setVertexConstants(int first, const float* values, int count) {
    if (recording_) {
        makeCurrent();
        if (!recordedProgram_) throw Error("No program set for vertex constants");
        if (first < 0 || count < 0 || first + count > MAX_VERTEX_CONSTANTS) throw Error("Vertex constant out of range");
        record(Command{Command::VertexConst, first, count}, nullptr, 0, values, 4 * count);
        return;
    }
    setVertexConstantsNow(first, values, count);
}

void Context::setVertexConstantsNow(int first, const float* values, int count) {
    makeCurrent();
    if (!program_) throw Error("No program set for vertex constants");
    if (first < 0 || count < 0 || first + count > MAX_VERTEX_CONSTANTS) throw Error("Vertex constant out of range");
    for (int i = 0; i < count; ++i) {
        // A location below 0 means that the program does not have this constant; setting it is
        // passed over without an error.
        int loc = program_->vertexConstants_[first + i];
        if (loc >= 0) glUniform4fv(loc, 1, values + 4 * i);
    }
    check("glUniform4fv (vertex)");
}

void Context::setFragmentConstants(int first, const float* values, int count) {
    if (recording_) {
        makeCurrent();
        if (!recordedProgram_) throw Error("No program set for fragment constants");
        if (first < 0 || count < 0 || first + count > MAX_FRAGMENT_CONSTANTS)
            throw Error("Fragment constant out of range");
        record(Command{Command::FragmentConst, first, count}, nullptr, 0, values, 4 * count);
        return;
    }
    setFragmentConstantsNow(first, values, count);
}

void Context::setFragmentConstantsNow(int first, const float* values, int count) {
    makeCurrent();
    if (!program_) throw Error("No program set for fragment constants");
    if (first < 0 || count < 0 || first + count > MAX_FRAGMENT_CONSTANTS) throw Error("Fragment constant out of range");
    for (int i = 0; i < count; ++i) {
        int loc = program_->fragmentConstants_[first + i];
        if (loc >= 0) glUniform4fv(loc, 1, values + 4 * i);
    }
    check("glUniform4fv (fragment)");
}

void Context::setVertexBufferAt(int index, const std::shared_ptr<VertexBuffer>& buffer, int offset, int numFloats) {
    if (recording_) {
        if (index < 0 || index >= MAX_STREAMS) throw Error("Invalid vertex stream");
        if (buffer) {
            buffer->use("setVertexBufferAt");
            if (numFloats < 1 || numFloats > 4 || offset < 0 || offset + numFloats > buffer->floatsPerVertex_)
                throw Error("Invalid vertex stream layout");
        } else {
            makeCurrent();
            // Offset and size mean nothing without a buffer. Made 0, they keep two frames that
            // both switch the stream off from looking different.
            offset = numFloats = 0;
        }
        record(Command{Command::Stream, index, offset, numFloats}, buffer, buffer ? buffer->stamp() : 0);
        return;
    }
    setVertexBufferNow(index, buffer, offset, numFloats);
}

void Context::setVertexBufferNow(int index, const std::shared_ptr<VertexBuffer>& buffer, int offset, int numFloats) {
    if (index < 0 || index >= MAX_STREAMS) throw Error("Invalid vertex stream");
    if (!buffer) {
        makeCurrent();
        glDisableVertexAttribArray(index);
        check("glDisableVertexAttribArray");
        return;
    }
    buffer->use("setVertexBufferAt");
    if (numFloats < 1 || numFloats > 4 || offset < 0 || offset + numFloats > buffer->floatsPerVertex_)
        throw Error("Invalid vertex stream layout");
    // glVertexAttribPointer takes the buffer bound at that moment, so the binding must come first.
    glBindBuffer(GL_ARRAY_BUFFER, buffer->glName());
    glEnableVertexAttribArray(index);
    // GL counts in bytes, 4 for each float. With 4 floats a vertex and offset 2, the stride is 16
    // and the first value lies 8 bytes in.
    glVertexAttribPointer(index, numFloats, GL_FLOAT, GL_FALSE, buffer->floatsPerVertex_ * 4,
                          reinterpret_cast<const void*>(std::intptr_t(offset) * 4));
    check("glVertexAttribPointer");
}

void Context::setTextureAt(int unit, const std::shared_ptr<Texture>& texture) {
    if (unit != 0) throw Error("Only texture unit 0 is used");
    if (recording_) {
        if (texture) texture->use("setTextureAt");
        makeCurrent();
        record(Command{Command::BindTexture}, texture, texture ? texture->stamp() : 0);
        return;
    }
    setTextureNow(texture);
}

void Context::setTextureNow(const std::shared_ptr<Texture>& texture) {
    if (texture) texture->use("setTextureAt");
    makeCurrent();
    // Kept so that applySampler can bind it again before each draw, and so that it stays alive
    // while it is set.
    texture0_ = texture;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture ? texture->glName() : 0);
    check("glBindTexture");
}

void Context::setSamplerLinear(bool linear) {
    if (recording_) {
        record(Command{Command::Sampler, linear ? 1 : 0});
        return;
    }
    samplerLinear_ = linear;
}

// In GL the filter belongs to the texture, not to the unit. filter_ remembers what this texture
// was last given, so the parameters are set only when it is drawn with the other filter. Without a
// texture there is nothing to do.
void Context::applySampler() {
    if (!texture0_) return;
    texture0_->use("draw (texture)");
    // Uploads bind their own texture on unit 0, so bind ours again right before the draw.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture0_->glName());
    int filter = samplerLinear_ ? GL_LINEAR : GL_NEAREST;
    if (texture0_->filter_ == filter) return;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    texture0_->filter_ = filter;
    check("glTexParameteri");
}

void Context::drawTriangles(const std::shared_ptr<IndexBuffer>& indexes, int firstIndex, int numTriangles) {
    if (!indexes) throw Error("drawTriangles without index buffer");
    if (recording_) {
        indexes->use("drawTriangles");
        if (!recordedProgram_) throw Error("drawTriangles without program");
        recordedProgram_->use("drawTriangles");
        // A negative count means all triangles from firstIndex on: with 36 indices and firstIndex
        // 6, that is 10. It is settled before recording, so the command carries the real number
        // for analyse.
        if (numTriangles < 0) numTriangles = (indexes->numIndices_ - firstIndex) / 3;
        if (firstIndex < 0 || firstIndex + numTriangles * 3 > indexes->numIndices_)
            throw Error("drawTriangles past the end of the index buffer");
        record(Command{Command::Draw, firstIndex, numTriangles}, indexes, indexes->stamp());
        return;
    }
    drawTrianglesNow(indexes, firstIndex, numTriangles);
}

void Context::drawTrianglesNow(const std::shared_ptr<IndexBuffer>& indexes, int firstIndex, int numTriangles) {
    if (!indexes) throw Error("drawTriangles without index buffer");
    indexes->use("drawTriangles");
    if (!program_) throw Error("drawTriangles without program");
    program_->use("drawTriangles");
    if (numTriangles < 0) numTriangles = (indexes->numIndices_ - firstIndex) / 3;
    if (firstIndex < 0 || firstIndex + numTriangles * 3 > indexes->numIndices_)
        throw Error("drawTriangles past the end of the index buffer");
    // As with a direct clear: the back buffer now holds something that no recorded frame
    // describes.
    if (!replaying_) directDrawn_ = true, backIsLast_ = false;
    applySampler();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexes->glName());
    // Indices have 16 bits, so the offset in bytes is twice the index.
    glDrawElements(GL_TRIANGLES, numTriangles * 3, GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(std::intptr_t(firstIndex) * 2));
    check("glDrawElements");
}

// The caller's promise that the draw just recorded paints this rectangle, in surface pixels, fully
// opaque. analyse relies on it to leave out what lies beneath, so a false promise leaves holes. It
// must come straight after its draw. Calls drawn at once have no use for it.
void Context::markCovered(const Rect& rect) {
    if (!recording_ || rect.width <= 0 || rect.height <= 0) return;
    record(Command{Command::Cover, rect.x, rect.y, rect.width, rect.height});
}

void Context::present() {
    makeCurrent();
    // What the window shows from here is known when it is exactly a recorded frame.
    if (frameDrawn_ && !directDrawn_) {
        std::swap(last_, current_);
        std::swap(lastDraws_, currentDraws_);
        // The commands stay for comparison, but the frame no longer keeps its buffers and textures
        // alive.
        last_.refs.clear();
        lastKnown_ = true;
        backIsLast_ = true;
    } else {
        lastKnown_ = false;
        backIsLast_ = false;
    }
    // The window's size changed: the driver may give the window a new back buffer at the
    // first present or the one after, so the next two frames are drawn whole.
    const AppArea area = appArea();
    if (area != presentedArea_) {
        presentedArea_ = area;
        wholeFramesAfterResize_ = 2;
    }
    // Set to 2 and lowered in the same call, it clears backIsLast_ in this present and in the
    // next. lastKnown_ is not touched, so a frame that is the same as the last can still be
    // skipped.
    if (wholeFramesAfterResize_ > 0) {
        --wholeFramesAfterResize_;
        backIsLast_ = false;
    }
    current_.clear();
    frameDrawn_ = directDrawn_ = false;
    ++presents_;
    SDL_GL_SwapWindow(window_);
    // An offscreen surface's swap shows nothing and so never makes the driver finish the
    // frame: without this its commands pile up, a megabyte or more every frame.
    static const bool offscreen = [] {
        // Looked up once, at the first present, and kept for the life of the program.
        const char* driver = SDL_GetCurrentVideoDriver();
        return driver && std::string(driver) == "offscreen";
    }();
    if (offscreen) glFinish();
}

// Writes rows from the top as 0xAARRGGBB words, stride bytes apart; out must be aligned for 32-bit
// words. It reads what GL has drawn into the back buffer, so commands that are only recorded do
// not show in it, and it belongs before present, as a swap may change that buffer.
void Context::readPixelsInto(std::uint8_t* out, int stride) const {
    makeCurrent();
    int w = bbWidth_, h = bbHeight_;
    if (w <= 0 || h <= 0) return;
    Rect r = windowRect(Rect{0, 0, w, h});
    std::vector<std::uint8_t> rgba(std::size_t(r.width) * r.height * 4);
    glReadPixels(r.x, r.y, r.width, r.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    check("glReadPixels");
    if (r.width != w || r.height != h) {
        // Shown scaled: what the window shows, brought back to the app's own size.
        rgba = resampleRgba(rgba, r.width, r.height, w, h);
    }
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = rgba.data() + std::size_t(h - 1 - y) * w * 4; // GL rows run bottom-up
        auto* dst = reinterpret_cast<std::uint32_t*>(out + std::size_t(y) * stride);
        for (int x = 0; x < w; ++x, src += 4)
            dst[x] = std::uint32_t(src[3]) << 24 | std::uint32_t(src[0]) << 16 | std::uint32_t(src[1]) << 8 | src[2];
    }
}

std::vector<std::uint32_t> Context::readPixels() const {
    // A surface without a size gives an empty vector, and readPixelsInto then returns before
    // writing anything.
    std::vector<std::uint32_t> px(std::size_t(bbWidth_ > 0 ? bbWidth_ : 0) * (bbHeight_ > 0 ? bbHeight_ : 0));
    readPixelsInto(reinterpret_cast<std::uint8_t*>(px.data()), bbWidth_ * 4);
    return px;
}

} // namespace platform::gpu
