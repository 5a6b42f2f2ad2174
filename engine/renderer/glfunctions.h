#pragma once
// OpenGL entry points of the GL device, each resolved by name through the
// platform layer (native::GetGlProcAddress) on its first call and kept for
// the rest of the run, a missing one included. A wrapper whose entry point
// is missing does nothing and returns the default written beside it.
//
// Every GL function the device uses is reached through these wrappers,
// including the OpenGL 1.1 ones, so the engine never links the system's
// OpenGL library itself. Render state is not set here directly: the state
// setters of glstatecache.h skip calls that would change nothing.
//
// Resolution waits until a GL library has been loaded by the creation of a
// first context; a wrapper called before that does nothing and resolves
// nothing, so the answer of a later call is not spoiled.

#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace dav::gl {

// One entry point: its name and the address found for it. Thread-safe: the
// lookup runs once, whichever thread calls first.
class EntryPoint {
 public:
  explicit EntryPoint(const char* name) : name_(name) {}
  EntryPoint(const EntryPoint&) = delete;
  EntryPoint& operator=(const EntryPoint&) = delete;

  const char* GetName() const { return name_; }
  // The address; null while no GL library is loaded and, once looked up,
  // null for good when the driver does not offer the function.
  void* Get();
  // Whether the lookup has run.
  bool IsResolved() const { return resolved_.load(std::memory_order_acquire); }

 private:
  const char* name_;
  std::once_flag once_;
  void* proc_ = nullptr;
  std::atomic<bool> resolved_{false};
};

// Called with the GL name of every call that is actually made (not for a
// missing entry point), on the calling thread, before the call. For call
// traces and counts in diagnostics; null (the default) turns it off.
using TraceHook = void (*)(const char* name);
void SetTraceHook(TraceHook hook);

namespace detail {
extern std::atomic<TraceHook> g_traceHook;
inline void Trace(const char* name) {
  if (TraceHook hook = g_traceHook.load(std::memory_order_relaxed)) hook(name);
}
}  // namespace detail

// The function of `entry` as type Fn, or null when it is missing. A found
// function is reported to the trace hook: call it right away, once. Used by
// the wrappers below; also usable for further entry points.
template <typename Fn>
Fn Lookup(EntryPoint& entry) {
  auto fn = reinterpret_cast<Fn>(entry.Get());
  if (fn) detail::Trace(entry.GetName());
  return fn;
}

// ---------------------------------------------------------------------------
// Wrappers. The name in quotes is the entry point looked up; the default
// answered when it is missing follows "->" (none: the wrapper returns void).

// Textures and samplers.
void ActiveTexture(GLenum texture);                            // "glActiveTexture"
void BindTexture(GLenum target, GLuint texture);               // "glBindTexture"
void GenTextures(GLsizei n, GLuint* textures);                 // "glGenTextures"
void DeleteTextures(GLsizei n, const GLuint* textures);        // "glDeleteTextures"
GLboolean IsTexture(GLuint texture);                           // "glIsTexture" -> GL_FALSE
void TexParameteri(GLenum target, GLenum pname, GLint param);  // "glTexParameteri"
void PixelStorei(GLenum pname, GLint param);                   // "glPixelStorei"
void TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                GLint border, GLenum format, GLenum type, const void* pixels);  // "glTexImage2D"
void TexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width, GLsizei height,
                   GLenum format, GLenum type, const void* pixels);  // "glTexSubImage2D"
void CompressedTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLsizei width,
                          GLsizei height, GLint border, GLsizei imageSize,
                          const void* data);  // "glCompressedTexImage2D"
void GetTexImage(GLenum target, GLint level, GLenum format, GLenum type,
                 void* pixels);  // "glGetTexImage"
void GetTexLevelParameteriv(GLenum target, GLint level, GLenum pname,
                            GLint* params);  // "glGetTexLevelParameteriv"
void CopyTexImage2D(GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                    GLsizei width, GLsizei height, GLint border);  // "glCopyTexImage2D"

// Buffers.
void BindBuffer(GLenum target, GLuint buffer);         // "glBindBuffer"
void GenBuffers(GLsizei n, GLuint* buffers);           // "glGenBuffers"
void DeleteBuffers(GLsizei n, const GLuint* buffers);  // "glDeleteBuffers"
GLboolean IsBuffer(GLuint buffer);                     // "glIsBuffer" -> GL_FALSE
void BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);  // "glBufferData"
void* MapBuffer(GLenum target, GLenum access);  // "glMapBuffer" -> null
GLboolean UnmapBuffer(GLenum target);           // "glUnmapBuffer" -> GL_FALSE
void GetBufferParameteriv(GLenum target, GLenum pname, GLint* params);  // "glGetBufferParameteriv"

// Frame buffers and renderbuffers. Binding uses the EXT forms, which also
// accept the read and draw targets.
void BindFramebufferEXT(GLenum target, GLuint framebuffer);    // "glBindFramebufferEXT"
void BindRenderbufferEXT(GLenum target, GLuint renderbuffer);  // "glBindRenderbufferEXT"
GLenum CheckFramebufferStatusEXT(
    GLenum target);  // "glCheckFramebufferStatusEXT" -> GL_FRAMEBUFFER_UNSUPPORTED
void GenFramebuffers(GLsizei n, GLuint* framebuffers);             // "glGenFramebuffers"
void DeleteFramebuffers(GLsizei n, const GLuint* framebuffers);    // "glDeleteFramebuffers"
void GenRenderbuffers(GLsizei n, GLuint* renderbuffers);           // "glGenRenderbuffers"
void DeleteRenderbuffers(GLsizei n, const GLuint* renderbuffers);  // "glDeleteRenderbuffers"
void RenderbufferStorage(GLenum target, GLenum internalFormat, GLsizei width,
                         GLsizei height);  // "glRenderbufferStorage"
void RenderbufferStorageMultisample(GLenum target, GLsizei samples, GLenum internalFormat,
                                    GLsizei width,
                                    GLsizei height);  // "glRenderbufferStorageMultisample"
void FramebufferRenderbuffer(GLenum target, GLenum attachment, GLenum renderbufferTarget,
                             GLuint renderbuffer);  // "glFramebufferRenderbuffer"
void FramebufferTexture2D(GLenum target, GLenum attachment, GLenum textureTarget, GLuint texture,
                          GLint level);  // "glFramebufferTexture2D"
void BlitFramebuffer(GLint srcX0, GLint srcY0, GLint srcX1, GLint srcY1, GLint dstX0, GLint dstY0,
                     GLint dstX1, GLint dstY1, GLbitfield mask,
                     GLenum filter);                 // "glBlitFramebuffer"
void DrawBuffers(GLsizei n, const GLenum* buffers);  // "glDrawBuffers"
void DrawBuffer(GLenum buffer);                      // "glDrawBuffer"
void ReadBuffer(GLenum buffer);                      // "glReadBuffer"
void ReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                void* pixels);  // "glReadPixels"
void GetFramebufferAttachmentParameteriv(GLenum target, GLenum attachment, GLenum pname,
                                         GLint* params);  // "glGetFramebufferAttachmentParameteriv"

// Separable programs and pipelines.
GLuint CreateShaderProgramv(GLenum type, GLsizei count,
                            const GLchar* const* strings);       // "glCreateShaderProgramv" -> 0
void DeleteProgram(GLuint program);                              // "glDeleteProgram"
GLboolean IsProgram(GLuint program);                             // "glIsProgram" -> GL_FALSE
void GetProgramiv(GLuint program, GLenum pname, GLint* params);  // "glGetProgramiv"
void GetProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei* length,
                       GLchar* infoLog);  // "glGetProgramInfoLog"
void GetActiveAttrib(GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size,
                     GLenum* type, GLchar* name);  // "glGetActiveAttrib"
void GetActiveUniform(GLuint program, GLuint index, GLsizei bufSize, GLsizei* length, GLint* size,
                      GLenum* type, GLchar* name);                // "glGetActiveUniform"
GLint GetAttribLocation(GLuint program, const GLchar* name);      // "glGetAttribLocation" -> -1
GLint GetUniformLocation(GLuint program, const GLchar* name);     // "glGetUniformLocation" -> -1
void GenProgramPipelines(GLsizei n, GLuint* pipelines);           // "glGenProgramPipelines"
void DeleteProgramPipelines(GLsizei n, const GLuint* pipelines);  // "glDeleteProgramPipelines"
void BindProgramPipeline(GLuint pipeline);                        // "glBindProgramPipeline"
void UseProgramStages(GLuint pipeline, GLbitfield stages, GLuint program);  // "glUseProgramStages"
void ValidateProgramPipeline(GLuint pipeline);  // "glValidateProgramPipeline"
void GetProgramPipelineiv(GLuint pipeline, GLenum pname,
                          GLint* params);  // "glGetProgramPipelineiv"
void GetProgramPipelineInfoLog(GLuint pipeline, GLsizei bufSize, GLsizei* length,
                               GLchar* infoLog);                    // "glGetProgramPipelineInfoLog"
void ProgramUniform1i(GLuint program, GLint location, GLint v0);    // "glProgramUniform1i"
void ProgramUniform1f(GLuint program, GLint location, GLfloat v0);  // "glProgramUniform1f"
void ProgramUniform2f(GLuint program, GLint location, GLfloat v0,
                      GLfloat v1);  // "glProgramUniform2f"
void ProgramUniform3f(GLuint program, GLint location, GLfloat v0, GLfloat v1,
                      GLfloat v2);  // "glProgramUniform3f"
void ProgramUniform4f(GLuint program, GLint location, GLfloat v0, GLfloat v1, GLfloat v2,
                      GLfloat v3);  // "glProgramUniform4f"
void ProgramUniformMatrix3fv(GLuint program, GLint location, GLsizei count, GLboolean transpose,
                             const GLfloat* value);  // "glProgramUniformMatrix3fv"
void ProgramUniformMatrix4fv(GLuint program, GLint location, GLsizei count, GLboolean transpose,
                             const GLfloat* value);  // "glProgramUniformMatrix4fv"

// Vertex attributes and drawing.
void EnableVertexAttribArray(GLuint index);   // "glEnableVertexAttribArray"
void DisableVertexAttribArray(GLuint index);  // "glDisableVertexAttribArray"
void VertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized,
                         GLsizei stride, const void* pointer);  // "glVertexAttribPointer"
void DrawArrays(GLenum mode, GLint first, GLsizei count);       // "glDrawArrays"
void DrawElements(GLenum mode, GLsizei count, GLenum type,
                  const void* indices);  // "glDrawElements"
void Clear(GLbitfield mask);             // "glClear"
void ClearStencil(GLint s);              // "glClearStencil"
void ClearDepth(GLdouble depth);         // "glClearDepth"
void Flush();                            // "glFlush"
void Finish();                           // "glFinish"

// Timer queries.
void GenQueries(GLsizei n, GLuint* ids);                              // "glGenQueries"
void DeleteQueries(GLsizei n, const GLuint* ids);                     // "glDeleteQueries"
void QueryCounter(GLuint id, GLenum target);                          // "glQueryCounter"
void GetQueryObjectui64v(GLuint id, GLenum pname, GLuint64* params);  // "glGetQueryObjectui64v"

// Fixed-function and per-draw-buffer state (reached through the state
// cache of glstatecache.h, never directly by other code).
void Enable(GLenum cap);                     // "glEnable"
void Disable(GLenum cap);                    // "glDisable"
void Enablei(GLenum target, GLuint index);   // "glEnablei"
void Disablei(GLenum target, GLuint index);  // "glDisablei"
void AlphaFunc(GLenum func, GLfloat ref);    // "glAlphaFunc"
void PolygonMode(GLenum face, GLenum mode);  // "glPolygonMode"
void BlendEquationSeparatei(GLuint buf, GLenum modeRGB,
                            GLenum modeAlpha);  // "glBlendEquationSeparatei"
void BlendFuncSeparatei(GLuint buf, GLenum srcRGB, GLenum dstRGB, GLenum srcAlpha,
                        GLenum dstAlpha);                            // "glBlendFuncSeparatei"
void ClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);         // "glClearColor"
void ColorMask(GLboolean r, GLboolean g, GLboolean b, GLboolean a);  // "glColorMask"
void CullFace(GLenum mode);                                          // "glCullFace"
void DepthFunc(GLenum func);                                         // "glDepthFunc"
void DepthMask(GLboolean flag);                                      // "glDepthMask"
void FrontFace(GLenum mode);                                         // "glFrontFace"
void LineStipple(GLint factor, GLushort pattern);                    // "glLineStipple"
void LineWidth(GLfloat width);                                       // "glLineWidth"
void StencilFunc(GLenum func, GLint ref, GLuint mask);               // "glStencilFunc"
void StencilMask(GLuint mask);                                       // "glStencilMask"
void StencilOp(GLenum fail, GLenum zfail, GLenum zpass);             // "glStencilOp"
void Viewport(GLint x, GLint y, GLsizei width, GLsizei height);      // "glViewport"
void Scissor(GLint x, GLint y, GLsizei width, GLsizei height);       // "glScissor"

// Queries.
GLenum GetError();                                                 // "glGetError" -> GL_NO_ERROR
const GLubyte* GetString(GLenum name);                             // "glGetString" -> null
void GetIntegerv(GLenum pname, GLint* data);                       // "glGetIntegerv"
void GetFloatv(GLenum pname, GLfloat* data);                       // "glGetFloatv"
void GetBooleanv(GLenum pname, GLboolean* data);                   // "glGetBooleanv"
void GetIntegeri_v(GLenum target, GLuint index, GLint* data);      // "glGetIntegeri_v"
void GetBooleani_v(GLenum target, GLuint index, GLboolean* data);  // "glGetBooleani_v"
GLboolean IsEnabled(GLenum cap);                                   // "glIsEnabled" -> GL_FALSE
GLboolean IsEnabledi(GLenum target, GLuint index);                 // "glIsEnabledi" -> GL_FALSE

}  // namespace dav::gl
