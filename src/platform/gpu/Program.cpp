// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/gpu/Program.h"

#include <GLES2/gl2.h>

#include <vector>

#include "platform/Error.h"
#include "platform/gpu/Context.h"

namespace platform::gpu {

namespace {
// Compiles a vertex and a fragment source, links them and records which inputs the linked program
// reads. The constructor fixes attribute locations before the link, then asks the result for its
// constants, streams and sampler. compile() hands its caller a shader to delete, and failures in
// either step carry infoLog's text in the Error thrown.
std::string infoLog(GLuint object, bool isProgram) {
    GLint len = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &len);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &len);
    // At least one zeroed byte is allocated, so a reported length of 0 still gives a terminated,
    // empty string.
    std::vector<char> buf(std::size_t(len > 1 ? len : 1));
    if (isProgram)
        glGetProgramInfoLog(object, GLsizei(buf.size()), nullptr, buf.data());
    else
        glGetShaderInfoLog(object, GLsizei(buf.size()), nullptr, buf.data());
    return std::string(buf.data());
}

GLuint compile(GLenum kind, const std::string& source) {
    GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // The log is read first, because it belongs to the shader deleted on the next line.
        std::string log = infoLog(shader, false);
        glDeleteShader(shader);
        throw Error(std::string(kind == GL_VERTEX_SHADER ? "Vertex" : "Fragment") + " shader failed: " + log);
    }
    return shader;
}
} // namespace

Program::Program(Context& context, const std::string& vertexSource, const std::string& fragmentSource)
    : Resource(context, Kind::Program) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertexSource);
    GLuint fs = 0;
    // compile() deletes only the shader that failed, and the Resource base knows only name_, so vs
    // has to be released here before the error goes on.
    try {
        fs = compile(GL_FRAGMENT_SHADER, fragmentSource);
    } catch (...) {
        glDeleteShader(vs);
        throw;
    }
    name_ = glCreateProgram();
    glAttachShader(name_, vs);
    glAttachShader(name_, fs);
    // GL applies these bindings at the next link, so they must come before glLinkProgram; they
    // make stream i and attribute location i the same number.
    for (int i = 0; i < Context::MAX_STREAMS; ++i) glBindAttribLocation(name_, i, ("va" + std::to_string(i)).c_str());
    glLinkProgram(name_);
    glDeleteShader(vs); // flagged for deletion; they live as long as the program
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(name_, GL_LINK_STATUS, &ok);
    if (!ok) {
        throw Error("Program link failed: " + infoLog(name_, true)); // the program goes with the Resource
    }
    for (int i = 0; i < Context::MAX_VERTEX_CONSTANTS; ++i)
        vertexConstants_[i] = glGetUniformLocation(name_, ("vc[" + std::to_string(i) + "]").c_str());
    for (int i = 0; i < Context::MAX_FRAGMENT_CONSTANTS; ++i)
        fragmentConstants_[i] = glGetUniformLocation(name_, ("fc[" + std::to_string(i) + "]").c_str());
    // An attribute that the link dropped has location -1 and leaves its bit clear: a program
    // reading va0 and va2 ends with streams_ = 5.
    for (int i = 0; i < Context::MAX_STREAMS; ++i)
        if (glGetAttribLocation(name_, ("va" + std::to_string(i)).c_str()) >= 0) streams_ |= 1u << i;
    GLint sampler = glGetUniformLocation(name_, "fs0");
    sampler_ = sampler >= 0;
    if (sampler >= 0) {
        // glUniform1i writes to the current program, so this one is made current for the call and
        // the earlier one is then put back.
        GLint previous = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
        glUseProgram(name_);
        glUniform1i(sampler, 0);
        glUseProgram(GLuint(previous));
    }
    context.check("glLinkProgram");
}

} // namespace platform::gpu
