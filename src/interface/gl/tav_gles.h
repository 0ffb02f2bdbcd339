// The OpenGL ES 2 functions that the GL layer and the preview drawers call, as
// one table of pointers resolved at run time.
//
// The library never links against libGLESv2: on a device the application has
// loaded it (its GL context exists before the first draw) and the table picks
// the functions out of the process; elsewhere the loader opens the library by
// name. This keeps every build, the cross build included, linkable without a
// GL library for the target processor. Entries that cannot be resolved point
// to stubs that do nothing and return zero, so a missing library never
// crashes; tav_GLES_isComplete tells the renderers, which then report the
// call instead of answering success with nothing drawn.
#pragma once
#define GL_GLES_PROTOTYPES 0
#include <GLES2/gl2.h>
#include <cstdint>

// X(return type, name, parameters, argument names)
#define TAV_GLES_FUNCTIONS(X)                                                                       \
  X(void, glActiveTexture, (GLenum t), (t))                                                        \
  X(void, glAttachShader, (GLuint p, GLuint s), (p, s))                                            \
  X(void, glBindTexture, (GLenum t, GLuint n), (t, n))                                             \
  X(void, glBlendFunc, (GLenum s, GLenum d), (s, d))                                               \
  X(void, glClear, (GLbitfield m), (m))                                                            \
  X(void, glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                \
  X(void, glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))         \
  X(void, glCompileShader, (GLuint s), (s))                                                        \
  X(GLuint, glCreateProgram, (void), ())                                                           \
  X(GLuint, glCreateShader, (GLenum t), (t))                                                       \
  X(void, glCullFace, (GLenum m), (m))                                                             \
  X(void, glDeleteProgram, (GLuint p), (p))                                                        \
  X(void, glDeleteShader, (GLuint s), (s))                                                         \
  X(void, glDeleteTextures, (GLsizei n, const GLuint* t), (n, t))                                  \
  X(void, glDepthMask, (GLboolean f), (f))                                                         \
  X(void, glDisable, (GLenum c), (c))                                                              \
  X(void, glDisableVertexAttribArray, (GLuint i), (i))                                             \
  X(void, glDrawArrays, (GLenum m, GLint f, GLsizei c), (m, f, c))                                 \
  X(void, glDrawElements, (GLenum m, GLsizei c, GLenum t, const void* i), (m, c, t, i))            \
  X(void, glEnable, (GLenum c), (c))                                                               \
  X(void, glEnableVertexAttribArray, (GLuint i), (i))                                              \
  X(void, glGenTextures, (GLsizei n, GLuint* t), (n, t))                                           \
  X(GLint, glGetAttribLocation, (GLuint p, const GLchar* n), (p, n))                               \
  X(void, glGetIntegerv, (GLenum p, GLint* d), (p, d))                                             \
  X(void, glGetProgramInfoLog, (GLuint p, GLsizei b, GLsizei* l, GLchar* s), (p, b, l, s))         \
  X(void, glGetProgramiv, (GLuint p, GLenum n, GLint* v), (p, n, v))                               \
  X(void, glGetShaderInfoLog, (GLuint s, GLsizei b, GLsizei* l, GLchar* t), (s, b, l, t))          \
  X(void, glGetShaderiv, (GLuint s, GLenum n, GLint* v), (s, n, v))                                \
  X(GLint, glGetUniformLocation, (GLuint p, const GLchar* n), (p, n))                              \
  X(GLboolean, glIsTexture, (GLuint t), (t))                                                       \
  X(void, glLineWidth, (GLfloat w), (w))                                                           \
  X(void, glLinkProgram, (GLuint p), (p))                                                          \
  X(void, glPixelStorei, (GLenum p, GLint v), (p, v))                                              \
  X(void, glShaderSource, (GLuint s, GLsizei c, const GLchar* const* t, const GLint* l),           \
    (s, c, t, l))                                                                                  \
  X(void, glStencilFunc, (GLenum f, GLint r, GLuint m), (f, r, m))                                 \
  X(void, glStencilOp, (GLenum f, GLenum zf, GLenum zp), (f, zf, zp))                              \
  X(void, glTexImage2D,                                                                            \
    (GLenum t, GLint l, GLint i, GLsizei w, GLsizei h, GLint b, GLenum f, GLenum y, const void* p), \
    (t, l, i, w, h, b, f, y, p))                                                                   \
  X(void, glTexParameteri, (GLenum t, GLenum p, GLint v), (t, p, v))                               \
  X(void, glTexSubImage2D,                                                                         \
    (GLenum t, GLint l, GLint x, GLint y, GLsizei w, GLsizei h, GLenum f, GLenum y2, const void* p), \
    (t, l, x, y, w, h, f, y2, p))                                                                  \
  X(void, glUniform1f, (GLint l, GLfloat a), (l, a))                                               \
  X(void, glUniform1i, (GLint l, GLint a), (l, a))                                                 \
  X(void, glUniform2f, (GLint l, GLfloat a, GLfloat b), (l, a, b))                                 \
  X(void, glUniform3f, (GLint l, GLfloat a, GLfloat b, GLfloat c), (l, a, b, c))                   \
  X(void, glUniform4f, (GLint l, GLfloat a, GLfloat b, GLfloat c, GLfloat d), (l, a, b, c, d))     \
  X(void, glUniform4iv, (GLint l, GLsizei c, const GLint* v), (l, c, v))                           \
  X(void, glUniformMatrix4fv, (GLint l, GLsizei c, GLboolean t, const GLfloat* v), (l, c, t, v))   \
  X(void, glUseProgram, (GLuint p), (p))                                                           \
  X(void, glVertexAttribPointer,                                                                   \
    (GLuint i, GLint s, GLenum t, GLboolean n, GLsizei st, const void* p), (i, s, t, n, st, p))    \
  X(void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))

struct tav_GLESApi {
#define TAV_GLES_MEMBER(ret, name, params, args) ret(GL_APIENTRY* name) params;
  TAV_GLES_FUNCTIONS(TAV_GLES_MEMBER)
#undef TAV_GLES_MEMBER
};

// The table, resolved on first use. Every entry is callable: a function that
// could not be found is a stub. Thread-safe.
const tav_GLESApi* tav_GLES_api();
// 1 when every entry was resolved to a real function.
int32_t tav_GLES_isComplete();
