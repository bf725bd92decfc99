#include "platform/gpu/Context.h"

#include <string>

#include <GLES2/gl2.h>
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/Error.h"
#include "platform/gpu/IndexBuffer.h"
#include "platform/gpu/Program.h"
#include "platform/gpu/Texture.h"
#include "platform/gpu/VertexBuffer.h"

namespace platform::gpu {

namespace {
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
    return GL_ONE;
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
    std::shared_ptr<Context> c(new Context());
    c->window_ = window;
    c->gl_ = gl;
    c->life_ = std::make_shared<int>(0);
    currentContext = c.get();
    SDL_GL_SetSwapInterval(0);
    // Quads run clockwise on screen; with the y flip of the projection that is clockwise in
    // GL window coordinates too, so clockwise is the front.
    glFrontFace(GL_CW);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window, &w, &h);
    c->configureBackBuffer(w, h, 0, false);
    return c;
}

Context::~Context() {
    if (gl_) {
        onDisposed = nullptr;
        disposeNow();
    }
}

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
    program_.reset();
    texture0_.reset();
    life_.reset(); // every resource of this context is dead from here on
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(gl_));
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(gl_));
    gl_ = nullptr;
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

void Context::makeCurrent() const {
    if (!gl_) throw Error("GPU context is disposed");
    if (currentContext != this) {
        if (SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(gl_)) != 0)
            throw Error(std::string("Cannot make GPU context current: ") + SDL_GetError());
        currentContext = this;
    }
}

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

Rect Context::windowRect(Rect r) const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    // GL counts rows from the bottom of the window.
    return Rect{surfaceX_ + r.x, h - (surfaceY_ + r.y + r.height), r.width, r.height};
}

void Context::configureBackBuffer(int width, int height, int antiAlias, bool depthAndStencil) {
    makeCurrent();
    // The window's pixel format is fixed when it is made: anti-aliasing and depth are whatever
    // it was made with (the app asks for neither).
    flushRecording();
    bbWidth_ = width;
    bbHeight_ = height;
    lastKnown_ = false;
    Rect r = windowRect(Rect{0, 0, width, height});
    glViewport(r.x, r.y, r.width, r.height);
    check("glViewport");
}

void Context::setSurfacePosition(int x, int y) {
    surfaceX_ = x;
    surfaceY_ = y;
    configureBackBuffer(bbWidth_, bbHeight_, 0, false);
}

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
    recordedProgram_ = program_;
    flushed_ = false;
    frameDrawn_ = false;
    directDrawn_ = false; // the frame paints the whole picture anew
    // With error checking every call is made at once, so that an error names its caller.
    recording_ = !errorChecking_ && gl_;
}

bool Context::endFrame() {
    if (!recording_) return true; // drawn as it went (error checking, or an upload came mid-frame)
    recording_ = false;
    return !lastKnown_ || !current_.sameAs(last_);
}

void Context::drawFrame() {
    if (flushed_ || errorChecking_ || recording_) return;
    replay(current_);
    frameDrawn_ = true;
}

void Context::dropFrame() {
    recording_ = false;
    current_.clear();
    recordedProgram_.reset();
}

void Context::flushRecording() {
    if (!recording_ || replaying_) return;
    recording_ = false;
    flushed_ = true;
    replay(current_);
    directDrawn_ = true; // the rest of the frame is drawn at once, unrecorded
}

void Context::flushIfUsed(std::uint64_t stamp) {
    if (!recording_ || replaying_) return;
    for (const Command& c : current_.commands)
        if (c.stamp == stamp) return flushRecording();
}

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

void Context::replay(const Frame& frame) {
    replaying_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{replaying_};
    const float* pool = frame.floats.data();
    for (const Command& c : frame.commands) {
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
            samplerLinear_ = c.a != 0;
            break;
        case Command::Draw:
            drawTrianglesNow(std::static_pointer_cast<IndexBuffer>(ref), c.a, c.b);
            break;
        default:
            break;
        }
    }
}

// State and drawing: checked, then recorded or made at once -------------------------------

void Context::clear(double red, double green, double blue, double alpha) {
    if (recording_) {
        makeCurrent();
        const float v[4] = {float(red), float(green), float(blue), float(alpha)};
        record(Command{Command::Clear}, nullptr, 0, v, 4);
        return;
    }
    clearNow(red, green, blue, alpha);
}

void Context::clearNow(double red, double green, double blue, double alpha) {
    makeCurrent();
    if (!replaying_) directDrawn_ = true;
    // Only the surface's own rectangle is cleared.
    Rect r = windowRect(Rect{0, 0, bbWidth_, bbHeight_});
    glEnable(GL_SCISSOR_TEST);
    glScissor(r.x, r.y, r.width, r.height);
    glClearColor(float(red), float(green), float(blue), float(alpha));
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    check("glClear");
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
        Command c{Command::Scissor, rect ? 1 : 0};
        if (rect) c.b = rect->x, c.c = rect->y, c.d = rect->width, c.e = rect->height;
        record(c);
        return;
    }
    setScissorNow(rect);
}

void Context::setScissorNow(std::optional<Rect> rect) {
    makeCurrent();
    scissor_ = rect;
    if (!rect) {
        glDisable(GL_SCISSOR_TEST);
    } else {
        Rect r = windowRect(*rect);
        glEnable(GL_SCISSOR_TEST);
        glScissor(r.x, r.y, r.width < 0 ? 0 : r.width, r.height < 0 ? 0 : r.height);
    }
    check("glScissor");
}

void Context::setProgram(const std::shared_ptr<Program>& program) {
    if (recording_) {
        if (program) program->use("setProgram");
        makeCurrent();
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
    glBindBuffer(GL_ARRAY_BUFFER, buffer->glName());
    glEnableVertexAttribArray(index);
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
    if (!replaying_) directDrawn_ = true;
    applySampler();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexes->glName());
    glDrawElements(GL_TRIANGLES, numTriangles * 3, GL_UNSIGNED_SHORT,
                   reinterpret_cast<const void*>(std::intptr_t(firstIndex) * 2));
    check("glDrawElements");
}

void Context::present() {
    makeCurrent();
    // What the window shows from here is known when it is exactly a recorded frame.
    if (frameDrawn_ && !directDrawn_) {
        std::swap(last_, current_);
        last_.refs.clear();
        lastKnown_ = true;
    } else {
        lastKnown_ = false;
    }
    current_.clear();
    frameDrawn_ = directDrawn_ = false;
    ++presents_;
    SDL_GL_SwapWindow(window_);
    // An offscreen surface's swap shows nothing and so never makes the driver finish the
    // frame: without this its commands pile up, a megabyte or more every frame.
    static const bool offscreen = [] {
        const char* driver = SDL_GetCurrentVideoDriver();
        return driver && std::string(driver) == "offscreen";
    }();
    if (offscreen) glFinish();
}

void Context::readPixelsInto(std::uint8_t* out, int stride) const {
    makeCurrent();
    int w = bbWidth_, h = bbHeight_;
    if (w <= 0 || h <= 0) return;
    Rect r = windowRect(Rect{0, 0, w, h});
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    glReadPixels(r.x, r.y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    check("glReadPixels");
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = rgba.data() + std::size_t(h - 1 - y) * w * 4; // GL rows run bottom-up
        auto* dst = reinterpret_cast<std::uint32_t*>(out + std::size_t(y) * stride);
        for (int x = 0; x < w; ++x, src += 4)
            dst[x] = std::uint32_t(src[3]) << 24 | std::uint32_t(src[0]) << 16 | std::uint32_t(src[1]) << 8 | src[2];
    }
}

std::vector<std::uint32_t> Context::readPixels() const {
    std::vector<std::uint32_t> px(std::size_t(bbWidth_ > 0 ? bbWidth_ : 0) * (bbHeight_ > 0 ? bbHeight_ : 0));
    readPixelsInto(reinterpret_cast<std::uint8_t*>(px.data()), bbWidth_ * 4);
    return px;
}

} // namespace platform::gpu
