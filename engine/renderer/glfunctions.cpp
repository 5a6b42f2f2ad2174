#include "engine/renderer/glfunctions.h"

#include "native/glcontext.h"

namespace dav::gl {

namespace detail {
std::atomic<TraceHook> g_traceHook{nullptr};
}  // namespace detail

void SetTraceHook(TraceHook hook) { detail::g_traceHook.store(hook, std::memory_order_relaxed); }

void* EntryPoint::Get() {
  if (resolved_.load(std::memory_order_acquire)) return proc_;
  // Looking up before a GL library is loaded would answer null for good.
  if (!native::IsGlLibraryLoaded()) return nullptr;
  std::call_once(once_, [this] {
    proc_ = native::GetGlProcAddress(name_);
    resolved_.store(true, std::memory_order_release);
  });
  return proc_;
}

// Each wrapper holds its entry point in a function-local static (made once,
// thread-safe) and calls through it, or answers its default when missing.
#define DAV_GL_VOID(Name, GlName, Params, Args)                   \
  void Name Params {                                              \
    static EntryPoint entry(GlName);                              \
    if (auto fn = Lookup<void(APIENTRY*) Params>(entry)) fn Args; \
  }
#define DAV_GL_RET(Ret, Name, GlName, Default, Params, Args) \
  Ret Name Params {                                          \
    static EntryPoint entry(GlName);                         \
    auto fn = Lookup<Ret(APIENTRY*) Params>(entry);          \
    return fn ? fn Args : Default;                           \
  }

DAV_GL_VOID(ActiveTexture, "glActiveTexture", (GLenum texture), (texture))
DAV_GL_VOID(BindTexture, "glBindTexture", (GLenum target, GLuint texture), (target, texture))
DAV_GL_VOID(GenTextures, "glGenTextures", (GLsizei n, GLuint* textures), (n, textures))
DAV_GL_VOID(DeleteTextures, "glDeleteTextures", (GLsizei n, const GLuint* textures), (n, textures))
DAV_GL_RET(GLboolean, IsTexture, "glIsTexture", GL_FALSE, (GLuint texture), (texture))
DAV_GL_VOID(TexParameteri, "glTexParameteri", (GLenum target, GLenum pname, GLint param),
            (target, pname, param))
DAV_GL_VOID(PixelStorei, "glPixelStorei", (GLenum pname, GLint param), (pname, param))
DAV_GL_VOID(TexImage2D, "glTexImage2D",
            (GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
             GLint border, GLenum format, GLenum type, const void* pixels),
            (target, level, internalFormat, width, height, border, format, type, pixels))
DAV_GL_VOID(TexSubImage2D, "glTexSubImage2D",
            (GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
             GLenum format, GLenum type, const void* pixels),
            (target, level, x, y, width, height, format, type, pixels))
DAV_GL_VOID(CompressedTexImage2D, "glCompressedTexImage2D",
            (GLenum target, GLint level, GLenum internalFormat, GLsizei width, GLsizei height,
             GLint border, GLsizei imageSize, const void* data),
            (target, level, internalFormat, width, height, border, imageSize, data))
DAV_GL_VOID(GetTexImage, "glGetTexImage",
            (GLenum target, GLint level, GLenum format, GLenum type, void* pixels),
            (target, level, format, type, pixels))
DAV_GL_VOID(GetTexLevelParameteriv, "glGetTexLevelParameteriv",
            (GLenum target, GLint level, GLenum pname, GLint* params),
            (target, level, pname, params))
DAV_GL_VOID(CopyTexImage2D, "glCopyTexImage2D",
            (GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y, GLsizei width,
             GLsizei height, GLint border),
            (target, level, internalFormat, x, y, width, height, border))
DAV_GL_VOID(BindBuffer, "glBindBuffer", (GLenum target, GLuint buffer), (target, buffer))
DAV_GL_VOID(GenBuffers, "glGenBuffers", (GLsizei n, GLuint* buffers), (n, buffers))
DAV_GL_VOID(DeleteBuffers, "glDeleteBuffers", (GLsizei n, const GLuint* buffers), (n, buffers))
DAV_GL_RET(GLboolean, IsBuffer, "glIsBuffer", GL_FALSE, (GLuint buffer), (buffer))
DAV_GL_VOID(BufferData, "glBufferData",
            (GLenum target, GLsizeiptr size, const void* data, GLenum usage),
            (target, size, data, usage))
DAV_GL_RET(void*, MapBuffer, "glMapBuffer", nullptr, (GLenum target, GLenum access),
           (target, access))
DAV_GL_RET(GLboolean, UnmapBuffer, "glUnmapBuffer", GL_FALSE, (GLenum target), (target))
DAV_GL_VOID(GetBufferParameteriv, "glGetBufferParameteriv",
            (GLenum target, GLenum pname, GLint* params), (target, pname, params))
DAV_GL_VOID(BindFramebufferEXT, "glBindFramebufferEXT", (GLenum target, GLuint framebuffer),
            (target, framebuffer))
DAV_GL_VOID(BindRenderbufferEXT, "glBindRenderbufferEXT", (GLenum target, GLuint renderbuffer),
            (target, renderbuffer))
DAV_GL_RET(GLenum, CheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT",
           GL_FRAMEBUFFER_UNSUPPORTED, (GLenum target), (target))
DAV_GL_VOID(GenFramebuffers, "glGenFramebuffers", (GLsizei n, GLuint* framebuffers),
            (n, framebuffers))
DAV_GL_VOID(DeleteFramebuffers, "glDeleteFramebuffers", (GLsizei n, const GLuint* framebuffers),
            (n, framebuffers))
DAV_GL_VOID(GenRenderbuffers, "glGenRenderbuffers", (GLsizei n, GLuint* renderbuffers),
            (n, renderbuffers))
DAV_GL_VOID(DeleteRenderbuffers, "glDeleteRenderbuffers", (GLsizei n, const GLuint* renderbuffers),
            (n, renderbuffers))
DAV_GL_VOID(RenderbufferStorage, "glRenderbufferStorage",
            (GLenum target, GLenum internalFormat, GLsizei width, GLsizei height),
            (target, internalFormat, width, height))
DAV_GL_VOID(RenderbufferStorageMultisample, "glRenderbufferStorageMultisample",
            (GLenum target, GLsizei samples, GLenum internalFormat, GLsizei width, GLsizei height),
            (target, samples, internalFormat, width, height))
DAV_GL_VOID(FramebufferRenderbuffer, "glFramebufferRenderbuffer",
            (GLenum target, GLenum attachment, GLenum renderbufferTarget, GLuint renderbuffer),
            (target, attachment, renderbufferTarget, renderbuffer))
DAV_GL_VOID(FramebufferTexture2D, "glFramebufferTexture2D",
            (GLenum target, GLenum attachment, GLenum textureTarget, GLuint texture, GLint level),
            (target, attachment, textureTarget, texture, level))
DAV_GL_VOID(BlitFramebuffer, "glBlitFramebuffer",
            (GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0,
             GLint dstX1, GLint dstY1, GLbitfield mask, GLenum filter),
            (srcX0, srcY0, srcX1, srcY1, dstX0, dstY0, dstX1, dstY1, mask, filter))
DAV_GL_VOID(DrawBuffers, "glDrawBuffers", (GLsizei n, const GLenum* buffers), (n, buffers))
DAV_GL_VOID(DrawBuffer, "glDrawBuffer", (GLenum buffer), (buffer))
DAV_GL_VOID(ReadBuffer, "glReadBuffer", (GLenum buffer), (buffer))
DAV_GL_VOID(ReadPixels, "glReadPixels",
            (GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
             void* pixels),
            (x, y, width, height, format, type, pixels))
DAV_GL_RET(GLuint, CreateShaderProgramv, "glCreateShaderProgramv", 0,
           (GLenum type, GLsizei count, const GLchar* const* strings), (type, count, strings))
DAV_GL_VOID(DeleteProgram, "glDeleteProgram", (GLuint program), (program))
DAV_GL_RET(GLboolean, IsProgram, "glIsProgram", GL_FALSE, (GLuint program), (program))
DAV_GL_VOID(GetProgramiv, "glGetProgramiv", (GLuint program, GLenum pname, GLint* params),
            (program, pname, params))
DAV_GL_VOID(GetProgramInfoLog, "glGetProgramInfoLog",
            (GLuint program, GLsizei bufSize, GLsizei* length, GLchar* infoLog),
            (program, bufSize, length, infoLog))
DAV_GL_VOID(GetActiveAttrib, "glGetActiveAttrib",
            (GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size,
             GLenum* type, GLchar* name),
            (program, index, bufSize, length, size, type, name))
DAV_GL_VOID(GetActiveUniform, "glGetActiveUniform",
            (GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size,
             GLenum* type, GLchar* name),
            (program, index, bufSize, length, size, type, name))
DAV_GL_RET(GLint, GetAttribLocation, "glGetAttribLocation", -1,
           (GLuint program, const GLchar* name), (program, name))
DAV_GL_RET(GLint, GetUniformLocation, "glGetUniformLocation", -1,
           (GLuint program, const GLchar* name), (program, name))
DAV_GL_VOID(GenProgramPipelines, "glGenProgramPipelines", (GLsizei n, GLuint* pipelines),
            (n, pipelines))
DAV_GL_VOID(DeleteProgramPipelines, "glDeleteProgramPipelines",
            (GLsizei n, const GLuint* pipelines), (n, pipelines))
DAV_GL_VOID(BindProgramPipeline, "glBindProgramPipeline", (GLuint pipeline), (pipeline))
DAV_GL_VOID(UseProgramStages, "glUseProgramStages",
            (GLuint pipeline, GLbitfield stages, GLuint program), (pipeline, stages, program))
DAV_GL_VOID(ValidateProgramPipeline, "glValidateProgramPipeline", (GLuint pipeline), (pipeline))
DAV_GL_VOID(GetProgramPipelineiv, "glGetProgramPipelineiv",
            (GLuint pipeline, GLenum pname, GLint* params), (pipeline, pname, params))
DAV_GL_VOID(GetProgramPipelineInfoLog, "glGetProgramPipelineInfoLog",
            (GLuint pipeline, GLsizei bufSize, GLsizei* length, GLchar* infoLog),
            (pipeline, bufSize, length, infoLog))
DAV_GL_VOID(ProgramUniform1i, "glProgramUniform1i", (GLuint program, GLint location, GLint v0),
            (program, location, v0))
DAV_GL_VOID(ProgramUniform1f, "glProgramUniform1f", (GLuint program, GLint location, GLfloat v0),
            (program, location, v0))
DAV_GL_VOID(ProgramUniform2f, "glProgramUniform2f",
            (GLuint program, GLint location, GLfloat v0, GLfloat v1), (program, location, v0, v1))
DAV_GL_VOID(ProgramUniform3f, "glProgramUniform3f",
            (GLuint program, GLint location, GLfloat v0, GLfloat v1, GLfloat v2),
            (program, location, v0, v1, v2))
DAV_GL_VOID(ProgramUniform4f, "glProgramUniform4f",
            (GLuint program, GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3),
            (program, location, v0, v1, v2, v3))
DAV_GL_VOID(ProgramUniformMatrix3fv, "glProgramUniformMatrix3fv",
            (GLuint program, GLint location, GLsizei count, GLboolean transpose,
             const GLfloat* value),
            (program, location, count, transpose, value))
DAV_GL_VOID(ProgramUniformMatrix4fv, "glProgramUniformMatrix4fv",
            (GLuint program, GLint location, GLsizei count, GLboolean transpose,
             const GLfloat* value),
            (program, location, count, transpose, value))
DAV_GL_VOID(EnableVertexAttribArray, "glEnableVertexAttribArray", (GLuint index), (index))
DAV_GL_VOID(DisableVertexAttribArray, "glDisableVertexAttribArray", (GLuint index), (index))
DAV_GL_VOID(VertexAttribPointer, "glVertexAttribPointer",
            (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
             const void* pointer),
            (index, size, type, normalized, stride, pointer))
DAV_GL_VOID(DrawArrays, "glDrawArrays", (GLenum mode, GLint first, GLsizei count),
            (mode, first, count))
DAV_GL_VOID(DrawElements, "glDrawElements",
            (GLenum mode, GLsizei count, GLenum type, const void* indices),
            (mode, count, type, indices))
DAV_GL_VOID(Clear, "glClear", (GLbitfield mask), (mask))
DAV_GL_VOID(ClearStencil, "glClearStencil", (GLint s), (s))
DAV_GL_VOID(ClearDepth, "glClearDepth", (GLdouble depth), (depth))
DAV_GL_VOID(Flush, "glFlush", (), ())
DAV_GL_VOID(Finish, "glFinish", (), ())
DAV_GL_VOID(GenQueries, "glGenQueries", (GLsizei n, GLuint* ids), (n, ids))
DAV_GL_VOID(DeleteQueries, "glDeleteQueries", (GLsizei n, const GLuint* ids), (n, ids))
DAV_GL_VOID(QueryCounter, "glQueryCounter", (GLuint id, GLenum target), (id, target))
DAV_GL_VOID(GetQueryObjectui64v, "glGetQueryObjectui64v",
            (GLuint id, GLenum pname, GLuint64* params), (id, pname, params))
DAV_GL_VOID(Enable, "glEnable", (GLenum cap), (cap))
DAV_GL_VOID(Disable, "glDisable", (GLenum cap), (cap))
DAV_GL_VOID(Enablei, "glEnablei", (GLenum target, GLuint index), (target, index))
DAV_GL_VOID(Disablei, "glDisablei", (GLenum target, GLuint index), (target, index))
DAV_GL_VOID(AlphaFunc, "glAlphaFunc", (GLenum func, GLfloat ref), (func, ref))
DAV_GL_VOID(PolygonMode, "glPolygonMode", (GLenum face, GLenum mode), (face, mode))
DAV_GL_VOID(BlendEquationSeparatei, "glBlendEquationSeparatei",
            (GLuint buf, GLenum modeRGB, GLenum modeAlpha), (buf, modeRGB, modeAlpha))
DAV_GL_VOID(BlendFuncSeparatei, "glBlendFuncSeparatei",
            (GLuint buf, GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha, GLenum dstAlpha),
            (buf, srcRGB, dstRGB, srcAlpha, dstAlpha))
DAV_GL_VOID(ClearColor, "glClearColor", (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))
DAV_GL_VOID(ColorMask, "glColorMask", (GLboolean r, GLboolean g, GLboolean b, GLboolean a),
            (r, g, b, a))
DAV_GL_VOID(CullFace, "glCullFace", (GLenum mode), (mode))
DAV_GL_VOID(DepthFunc, "glDepthFunc", (GLenum func), (func))
DAV_GL_VOID(DepthMask, "glDepthMask", (GLboolean flag), (flag))
DAV_GL_VOID(FrontFace, "glFrontFace", (GLenum mode), (mode))
DAV_GL_VOID(LineStipple, "glLineStipple", (GLint factor, GLushort pattern), (factor, pattern))
DAV_GL_VOID(LineWidth, "glLineWidth", (GLfloat width), (width))
DAV_GL_VOID(StencilFunc, "glStencilFunc", (GLenum func, GLint ref, GLuint mask), (func, ref, mask))
DAV_GL_VOID(StencilMask, "glStencilMask", (GLuint mask), (mask))
DAV_GL_VOID(StencilOp, "glStencilOp", (GLenum fail, GLenum zfail, GLenum zpass),
            (fail, zfail, zpass))
DAV_GL_VOID(Viewport, "glViewport", (GLint x, GLint y, GLsizei width, GLsizei height),
            (x, y, width, height))
DAV_GL_VOID(Scissor, "glScissor", (GLint x, GLint y, GLsizei width, GLsizei height),
            (x, y, width, height))
DAV_GL_RET(GLenum, GetError, "glGetError", GL_NO_ERROR, (), ())
DAV_GL_RET(const GLubyte*, GetString, "glGetString", nullptr, (GLenum name), (name))
DAV_GL_VOID(GetIntegerv, "glGetIntegerv", (GLenum pname, GLint* data), (pname, data))
DAV_GL_VOID(GetFramebufferAttachmentParameteriv, "glGetFramebufferAttachmentParameteriv",
            (GLenum target, GLenum attachment, GLenum pname, GLint* params),
            (target, attachment, pname, params))
DAV_GL_VOID(GetFloatv, "glGetFloatv", (GLenum pname, GLfloat* data), (pname, data))
DAV_GL_VOID(GetBooleanv, "glGetBooleanv", (GLenum pname, GLboolean* data), (pname, data))
DAV_GL_VOID(GetIntegeri_v, "glGetIntegeri_v", (GLenum target, GLuint index, GLint* data),
            (target, index, data))
DAV_GL_VOID(GetBooleani_v, "glGetBooleani_v", (GLenum target, GLuint index, GLboolean* data),
            (target, index, data))
DAV_GL_RET(GLboolean, IsEnabled, "glIsEnabled", GL_FALSE, (GLenum cap), (cap))
DAV_GL_RET(GLboolean, IsEnabledi, "glIsEnabledi", GL_FALSE, (GLenum target, GLuint index),
           (target, index))

#undef DAV_GL_VOID
#undef DAV_GL_RET

}  // namespace dav::gl
