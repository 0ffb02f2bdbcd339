// The fixed-function drawing vocabulary of the preview and viewer renderers
// (current matrix with a stack, current colour, texturing and client arrays,
// look-at and perspective) over one OpenGL ES 2 program of the layer's own.
//
// The object is built on the thread that owns the caller's GL context and used
// only there. Every operation takes the object first and does nothing when it
// is null. Enumeration arguments are the OpenGL ES values, plus the layer's
// own codes below for fixed-function names that OpenGL ES 2 lacks.
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"

extern "C" {

enum : int32_t {
  TAV_GL_VERTEX_ARRAY = -4,         // client state: accepted, no effect
  TAV_GL_TEXTURE_COORD_ARRAY = -3,  // client state: accepted, follows texturing
  TAV_GL_COLOR_ARRAY = -2,          // client state: colour flag and vColorPoint array
  TAV_GL_CURRENT_COLOR = -1,        // tav_GLGetFloatv: the current colour
  TAV_GL_MODELVIEW = -5,            // tav_GLMatrixMode: no effect
  TAV_GL_TEXTURE_ENV = -6,          // tav_GLTexEnvf: no effect
  TAV_GL_TEXTURE_ENV_MODE = -7,
};

// The GL capability of texturing that OpenGL ES 2 emulates through the program.
enum : uint32_t { TAV_GL_TEXTURE_2D = 0x0DE1, TAV_GL_LIGHTING = 0x0B50 };

struct tav_GLMatrixNode {
  float m[16];
  tav_GLMatrixNode* next;  // next older node
};

struct tav_GL {
  float matrix[16];  // column-major (4 * column + row), uploaded to mMatrix
  float color[4];    // gColor
  int32_t flag[4];   // x texture, y colour array, z circle mask, w lighting; gvFlag and gfFlag
  uint32_t program;  // 0 when building failed
  int32_t locPosition;
  int32_t locTexCoord;
  int32_t locMatrix;
  int32_t locColor;
  int32_t locColorPoint;
  int32_t locOffset;
  int32_t locMaskCenter;
  int32_t locMaskRadius2;
  int32_t locVFlag;
  int32_t locFFlag;
  float lineWidth;
  tav_GLMatrixNode* stackTop;
  float shift[4];  // gOffset
  tav_Environment* heap;
  int32_t lostPushes;  // pushes that got no node from the arena (their pops are skipped)
};

// Builds the program and the object; returns 0, also when a shader or the
// program failed to build (program 0: drawing then has no effect).
uint32_t tav_construct_GL(tav_GL* gl, tav_Environment* heap);
// Deletes the program and frees the nodes of an unbalanced matrix stack; names
// are zeroed so that a second call does nothing. A null gl is ignored.
uint32_t tav_destruct_GL(tav_GL* gl);
// The GL context that held the program is gone: frees the stack nodes and
// zeroes the names without any GL call (a name of the old context may
// already stand for another object of a new one).
void tav_GL_forget(tav_GL* gl);
// Whether drawing through the object can reach the screen: every OpenGL ES 2
// function resolved and the program built. The renderers report a call that
// cannot draw instead of answering success with nothing drawn.
int32_t tav_GL_canDraw(const tav_GL* gl);

// The shader texts of the program.
extern const char* const tav_GL_vertexShaderText;
extern const char* const tav_GL_fragmentShaderText;

// State emulation.
void tav_GLEnable(tav_GL* gl, uint32_t cap);
void tav_GLDisable(tav_GL* gl, uint32_t cap);
void tav_GLEnableClientState(tav_GL* gl, int32_t code);
void tav_GLDisableClientState(tav_GL* gl, int32_t code);
void tav_GLColor4f(tav_GL* gl, float r, float g, float b, float a);
void tav_GLGetFloatv(tav_GL* gl, int32_t pname, float* out);
void tav_GLLineWidth(tav_GL* gl, float width);
void tav_GLVertexPointer(tav_GL* gl, int32_t size, uint32_t type, int32_t stride, const void* p);
void tav_GLTexCoordPointer(tav_GL* gl, int32_t size, uint32_t type, int32_t stride, const void* p);
void tav_GLColorPointer(tav_GL* gl, int32_t size, uint32_t type, int32_t stride, const void* p);
void tav_GLDrawArrays(tav_GL* gl, uint32_t mode, int32_t first, int32_t count);
void tav_GLTexImage2D(tav_GL* gl, uint32_t target, int32_t level, int32_t internalformat,
                      int32_t width, int32_t height, int32_t border, uint32_t format, uint32_t type,
                      const void* pixels);
void tav_GLPixelStorei(tav_GL* gl, uint32_t pname, int32_t param);
// Uploads the flag vector to gvFlag and gfFlag (for renderers that write the
// colour-array and lighting flags directly).
void tav_GL_uploadFlags(tav_GL* gl);

// Plain forwards to the OpenGL ES function of the same name.
void tav_GLBlendFunc(tav_GL* gl, uint32_t sfactor, uint32_t dfactor);
void tav_GLClear(tav_GL* gl, uint32_t mask);
void tav_GLClearColor(tav_GL* gl, float r, float g, float b, float a);
void tav_GLColorMask(tav_GL* gl, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
void tav_GLCullFace(tav_GL* gl, uint32_t mode);
void tav_GLDeleteTextures(tav_GL* gl, int32_t n, const uint32_t* names);
void tav_GLDepthMask(tav_GL* gl, uint8_t flag);
void tav_GLGenTextures(tav_GL* gl, int32_t n, uint32_t* names);
void tav_GLGetIntegerv(tav_GL* gl, uint32_t pname, int32_t* out);
void tav_GLStencilFunc(tav_GL* gl, uint32_t func, int32_t ref, uint32_t mask);
void tav_GLStencilOp(tav_GL* gl, uint32_t fail, uint32_t zfail, uint32_t zpass);
void tav_GLTexParameteri(tav_GL* gl, uint32_t target, uint32_t pname, int32_t param);
void tav_GLTexSubImage2D(tav_GL* gl, uint32_t target, int32_t level, int32_t x, int32_t y,
                         int32_t width, int32_t height, uint32_t format, uint32_t type,
                         const void* pixels);
void tav_GLViewport(tav_GL* gl, int32_t x, int32_t y, int32_t width, int32_t height);
uint8_t tav_GLIsTexture(tav_GL* gl, uint32_t name);
void tav_GLDrawElements(tav_GL* gl, uint32_t mode, int32_t count, uint32_t type, const void* idx);
void tav_GLBindTexture(tav_GL* gl, uint32_t target, uint32_t name);
// glGetIntegerv without a GL object (the object is not consulted).
void taw_GLGetIntegerv(tav_GL* gl, uint32_t pname, int32_t* out);

// No effect at all.
void tav_GLMatrixMode(tav_GL* gl, int32_t mode);
void tav_GLTexEnvf(tav_GL* gl, int32_t pname, float param);
void tav_GLAlphaFunc(tav_GL* gl, uint32_t func);

// Matrices; every change of the current matrix ends with an upload.
void tav_GLLoadMatrix(tav_GL* gl, const float* m);
void tav_GLLoadIdentity(tav_GL* gl);
void tav_GLMultMatrix(tav_GL* gl, const float* m);
// A push that the arena cannot serve is counted instead; the pop that matches
// it leaves the current matrix as it is, so later pops stay balanced.
void tav_GLPushMatrix(tav_GL* gl);
void tav_GLPopMatrix(tav_GL* gl);
void tav_GLScalef(tav_GL* gl, float x, float y, float z);
void tav_GLRotatef(tav_GL* gl, float angle, float x, float y, float z);
void tav_GLOrthof(tav_GL* gl, float left, float right, float bottom, float top, float near,
                  float far);
void tav_GLLookAt(tav_GL* gl, double ex, double ey, double ez, double cx, double cy, double cz,
                  double ux, double uy, double uz);
// Replaces the current matrix by the projection.
void tav_GLPerspective(tav_GL* gl, double fovy, double aspect, double near, double far);

// Matrix builders of the operations above (column-major), for callers that
// need the same numbers without a GL object.
void tav_GL_perspectiveMatrix(float* out, double fovy, double aspect, double near, double far);
void tav_GL_lookAtMatrix(float* out, double ex, double ey, double ez, double cx, double cy,
                         double cz, double ux, double uy, double uz);
void tav_GL_rotationMatrix(float* out, float angle, float x, float y, float z);
void tav_GL_multiply(float* out, const float* a, const float* b);

// Panorama additions.
void tav_GLPanoEnableCircleMask(tav_GL* gl, double cx, double cy, double radius);
void tav_GLPanoDisableCircleMask(tav_GL* gl);
void tav_GLPanoSetShiftAmmount(tav_GL* gl, double a, double b, double c, double d);

}  // extern "C"
