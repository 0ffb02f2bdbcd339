/*
 * Offers fixed-function style drawing calls on top of a single OpenGL ES 2 shader program.
 * tav_construct_GL compiles and links the program and stores its attribute and uniform locations;
 * later calls keep matrix, colour, flags and offset in tav_GL and send changes to the program. The
 * four flags are shared by both shaders and choose texture, point colours, circle mask and
 * lighting. Calls that set uniforms select the program first, because glUniform acts on whichever
 * program is current. Matrix calls build a column-major 4x4 matrix and end in tav_GLLoadMatrix,
 * while push and pop keep copies in a linked list. Calls that reach GL need the right context to
 * be current.
 */
#include "interface/gl/tav_gl.h"

#include <cstdlib>

#include "foundation/tav_memory.h"
#include "foundation/tav_raw_double.h"
#include "interface/gl/tav_gles.h"
#include <android/log.h>

#define TAV_GL_LOG(...) __android_log_print(ANDROID_LOG_ERROR, "TAVREL", __VA_ARGS__)

extern "C" {

// The offset is multiplied by t.w so that it survives the perspective division: the shift on
// screen is the same at any depth. The lighting normal is derived from the vertex position,
// pointing towards the origin, and not from vNormal. With lighting on, gvFlag.y equal to 2 keeps
// the plain light colour, while another non-zero value multiplies in the point colours.
const char* const tav_GL_vertexShaderText =
    "attribute vec3 vPosition; attribute vec3 vNormal; attribute vec2 vTexCoord; attribute vec4 "
    "vColorPoint; varying vec2 vTexCoord2; varying vec4 vColorPoint2; uniform mat4 mMatrix; "
    "uniform ivec4 gvFlag; uniform vec4 gOffset; struct directional_light { vec3 direction; vec3 "
    "halfplane; vec4 ambient_color; vec4 diffuse_color; vec4 specular_color; }; struct "
    "material_properties { vec4 ambient_color; vec4 diffuse_color; vec4 specular_color; float "
    "specular_exponent; }; const float c_zero = 0.0; const float c_one = 1.0; uniform "
    "material_properties material; uniform directional_light light; vec4 calc_light(vec3 "
    "normal){ vec4 computed_color = vec4(c_zero,c_zero,c_zero,c_zero); float ndotl; float ndoth; "
    "ndotl = dot(normal, light.direction); computed_color += light.ambient_color * "
    "material.ambient_color; computed_color += (ndotl * light.diffuse_color * "
    "material.diffuse_color); return computed_color; } void main() { vec3 d = normalize(-1.0 * "
    "(vPosition - vec3(0.0, 0.0, 0.0))); vec4 t = mMatrix * vec4(vPosition,1.0); gl_Position = t "
    "+ t.w * gOffset; if( bool(gvFlag.x) ){ vTexCoord2 = vTexCoord; } if( bool(gvFlag.w) ){ "
    "vColorPoint2 = calc_light(d); if( gvFlag.y == 2 ){ }else if( bool(gvFlag.y) ){ vec4 tmp = "
    "vColorPoint2; vColorPoint2 = tmp * (vColorPoint + vec4(0.3)); vColorPoint2.a = 1.0; } }else "
    "if( bool(gvFlag.y) ){ vColorPoint2 = vColorPoint; } }";

// The circle mask compares squared window distances, which pass 65504 (the
// largest half-precision value) for radii above 255 pixels: the mask works in
// high precision wherever the fragment stage has it.
const char* const tav_GL_fragmentShaderText =
    "#ifdef GL_FRAGMENT_PRECISION_HIGH\n#define MASK_PRECISION highp\n#else\n"
    "#define MASK_PRECISION mediump\n#endif\n"
    "precision mediump float; uniform sampler2D texture; varying vec2 vTexCoord2; varying vec4 "
    "vColorPoint2; uniform vec4 gColor; uniform ivec4 gfFlag; uniform MASK_PRECISION vec2 "
    "gMaskCenter; uniform MASK_PRECISION float gMaskRadius2; void main( void ){ MASK_PRECISION "
    "vec2 v = gl_FragCoord.xy - gMaskCenter; if( bool(gfFlag.z) && (dot(v,v) > gMaskRadius2) ){ "
    "discard; }else{ if( bool(gfFlag.x) ){ if( bool(gfFlag.y) ){ gl_FragColor = vColorPoint2 * "
    "texture2D( texture, vTexCoord2 ); }else{ gl_FragColor = texture2D( texture, vTexCoord2 ); } "
    "}else{ if( bool(gfFlag.y) ){ gl_FragColor = vColorPoint2; }else{ gl_FragColor = gColor; } } "
    "} }";

}  // extern "C"

namespace {

const tav_GLESApi& api() { return *tav_GLES_api(); }

// Fetches a shader's or program's info log into a heap buffer and logs it.
template <class GetLog>
void logInfo(GLint length, const char* format, int32_t type, bool withType, GetLog getLog) {
  if (length <= 0) return;
  char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length)));
  if (!text) return;
  getLog(length, text);
  // The terminator is forced so that printing with %s stops inside the buffer.
  text[length - 1] = '\0';
  // The argument list has to match the format: one form takes a number and the text, the other the
  // text alone.
  if (withType) {
    TAV_GL_LOG(format, type, text);
  } else {
    TAV_GL_LOG(format, text);
  }
  std::free(text);
}

// Returns a shader the caller must delete, or 0 after logging, in which case nothing is left to
// release.
GLuint compileShader(GLenum type, const char* source) {
  const tav_GLESApi& gl = api();
  GLuint shader = gl.glCreateShader(type);
  if (shader == 0) {
    TAV_GL_LOG("could not create shader program!!!!!\n");
    return 0;
  }
  // The null length array tells GL that the source is zero-terminated.
  gl.glShaderSource(shader, 1, &source, nullptr);
  gl.glCompileShader(shader);
  GLint ok = 0;
  gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  GLint length = 0;
  gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // The log belongs to the shader object, so it is fetched before the shader is deleted.
  logInfo(length, "Could not compile shader %d:\n%s\n", static_cast<int32_t>(type), true,
          [&](GLint n, char* t) { gl.glGetShaderInfoLog(shader, n, nullptr, t); });
  gl.glDeleteShader(shader);
  TAV_GL_LOG("could not compile shader program!!!!!\n");
  return 0;
}

GLuint buildProgram() {
  const tav_GLESApi& gl = api();
  // Both stages are compiled before either result is tested, so one run logs the errors of both.
  GLuint vs = compileShader(GL_VERTEX_SHADER, tav_GL_vertexShaderText);
  GLuint fs = compileShader(GL_FRAGMENT_SHADER, tav_GL_fragmentShaderText);
  if (vs == 0) TAV_GL_LOG("fail to create vertexShader!!!!!\n");
  if (fs == 0) TAV_GL_LOG("fail to create pixelShader!!!!!\n");
  if (vs == 0 || fs == 0) {
    // One stage may have compiled although the other failed, and that one still has to be
    // released.
    if (vs) gl.glDeleteShader(vs);
    if (fs) gl.glDeleteShader(fs);
    return 0;
  }
  GLuint program = gl.glCreateProgram();
  if (program == 0) {
    TAV_GL_LOG("could not create program!!!!!\n");
  } else {
    gl.glAttachShader(program, vs);
    gl.glAttachShader(program, fs);
    gl.glLinkProgram(program);
    GLint ok = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
      GLint length = 0;
      gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
      logInfo(length, "Could not link program:\n%s\n", 0, false,
              [&](GLint n, char* t) { gl.glGetProgramInfoLog(program, n, nullptr, t); });
      TAV_GL_LOG("could not link!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n");
      gl.glDeleteProgram(program);
      // Zero is the failure result; control goes on to the common shader cleanup below.
      program = 0;
    }
  }
  // A shader attached to a live program is only marked here and goes away with the program. If no
  // program exists, it is deleted at once.
  gl.glDeleteShader(vs);
  gl.glDeleteShader(fs);
  return program;
}

// Other code sharing the context may have selected its own program, so it is set again before
// uniforms are written.
void use(const tav_GL* g) { api().glUseProgram(g->program); }

// Both stages receive the same four integers through separate uniforms. The circle mask matters
// only to the fragment stage, so its callers skip the vertex upload.
void uploadFlagsTo(const tav_GL* g, bool vertex, bool fragment) {
  if (vertex) api().glUniform4iv(g->locVFlag, 1, g->flag);
  if (fragment) api().glUniform4iv(g->locFFlag, 1, g->flag);
}

// The matrix is already stored column by column, and ES 2 accepts only GL_FALSE for the transpose
// argument.
void uploadMatrix(const tav_GL* g) {
  api().glUniformMatrix4fv(g->locMatrix, 1, GL_FALSE, g->matrix);
}

// Uploads v as a float, vec3 or vec4 according to n; other counts do nothing. The program must be
// current. A uniform the shaders don't use may have location -1, which GL ignores without an
// error.
void setUniform(GLuint program, const char* name, const float* v, int32_t n) {
  GLint loc = api().glGetUniformLocation(program, name);
  if (n == 1) api().glUniform1f(loc, v[0]);
  if (n == 3) api().glUniform3f(loc, v[0], v[1], v[2]);
  if (n == 4) api().glUniform4f(loc, v[0], v[1], v[2], v[3]);
}

// The light direction has unit length (0.64 + 0.36), so the shader's dot product is a cosine. A
// lit channel is 0.5 ambient plus 0.25 times that cosine, and so lies between 0.25 and 0.75.
void uploadLighting(GLuint program) {
  static const float kDirection[3] = {0.8f, -0.6f, 0.0f};
  static const float kHalfplane[3] = {0.8f, -0.6f, 0.0f};
  static const float kLightAmbient[4] = {1, 1, 1, 1};
  static const float kLightDiffuse[4] = {0.5f, 0.5f, 0.5f, 0};
  static const float kLightSpecular[4] = {1, 1, 1, 1};
  static const float kMaterialAmbient[4] = {0.5f, 0.5f, 0.5f, 0};
  static const float kMaterialDiffuse[4] = {0.5f, 0.5f, 0.5f, 0};
  static const float kMaterialSpecular[4] = {0.3f, 0.3f, 0.3f, 1};
  static const float kExponent = 1.0f;
  setUniform(program, "light.direction", kDirection, 3);
  setUniform(program, "light.halfplane", kHalfplane, 3);
  setUniform(program, "light.ambient_color", kLightAmbient, 4);
  setUniform(program, "light.diffuse_color", kLightDiffuse, 4);
  setUniform(program, "light.specular_color", kLightSpecular, 4);
  setUniform(program, "material.ambient_color", kMaterialAmbient, 4);
  setUniform(program, "material.diffuse_color", kMaterialDiffuse, 4);
  setUniform(program, "material.specular_color", kMaterialSpecular, 4);
  setUniform(program, "material.specular_exponent", &kExponent, 1);
}

void setIdentity(float* m) {
  // Multiples of 5 are the diagonal entries 0, 5, 10 and 15.
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Scales v to unit length in place. v must not be the zero vector, as its length is the divisor.
void normalise(double* v) {
  double k = 1.0 / tav_RawDouble_sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  v[0] *= k;
  v[1] *= k;
  v[2] *= k;
}

// out must be a different array from a and b, because its first elements are written while the
// inputs are still being read.
void cross(double* out, const double* a, const double* b) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

extern "C" {

// Needs a current GL context. TAV_OK is returned even when the program could not be built, so
// callers find out through tav_GL_canDraw.
uint32_t tav_construct_GL(tav_GL* gl, tav_Environment* heap) {
  if (!gl) return TAV_E_INVALID_ARG;
  // This also leaves the matrix all zero. Load an identity or a perspective matrix before
  // multiplying, since any product with zero stays zero.
  tav_custom_memset(gl, 0, sizeof *gl);
  gl->heap = heap;
  const tav_GLESApi& f = api();
  if (!tav_GLES_isComplete()) TAV_GL_LOG("could not load the OpenGL ES 2 functions\n");
  GLuint program = buildProgram();
  gl->program = program;
  gl->locPosition = f.glGetAttribLocation(program, "vPosition");
  gl->locTexCoord = f.glGetAttribLocation(program, "vTexCoord");
  gl->locColorPoint = f.glGetAttribLocation(program, "vColorPoint");
  gl->locMatrix = f.glGetUniformLocation(program, "mMatrix");
  gl->locColor = f.glGetUniformLocation(program, "gColor");
  gl->locVFlag = f.glGetUniformLocation(program, "gvFlag");
  gl->locFFlag = f.glGetUniformLocation(program, "gfFlag");
  gl->locMaskCenter = f.glGetUniformLocation(program, "gMaskCenter");
  gl->locMaskRadius2 = f.glGetUniformLocation(program, "gMaskRadius2");
  gl->locOffset = f.glGetUniformLocation(program, "gOffset");
  // The lighting and offset uploads below write to the current program.
  use(gl);
  // Positions are needed by every draw, so this array is turned on here and the client-state calls
  // leave it alone.
  f.glEnableVertexAttribArray(static_cast<GLuint>(gl->locPosition));
  // Matches GL's own initial line width, so tav_GLGetFloatv is right before the first
  // tav_GLLineWidth.
  gl->lineWidth = 1.0f;
  uploadLighting(program);
  tav_GLPanoSetShiftAmmount(gl, 0, 0, 0, 0);
  return TAV_OK;
}

// Deletes the program and frees the saved matrices, but not gl itself. The program handle is
// cleared, so a second call deletes nothing twice.
uint32_t tav_destruct_GL(tav_GL* gl) {
  if (!gl) return TAV_OK;
  if (gl->program) api().glDeleteProgram(gl->program);
  tav_GL_forget(gl);
  return TAV_OK;
}

int32_t tav_GL_canDraw(const tav_GL* gl) { return gl && gl->program != 0 && tav_GLES_isComplete(); }

// Drops all handles and saved matrices without making a GL call, so it needs no current context. A
// program that still exists in GL is not deleted by it.
void tav_GL_forget(tav_GL* gl) {
  if (!gl) return;
  gl->program = 0;
  while (gl->stackTop) {
    tav_GLMatrixNode* node = gl->stackTop;
    // The link is read before the node is freed.
    gl->stackTop = node->next;
    tav_Heap2_free(gl->heap, node);
  }
  gl->lostPushes = 0;
  // -1 is what GL reports for an unknown name, and uniform uploads to it are ignored.
  gl->locPosition = gl->locTexCoord = gl->locColorPoint = -1;
  gl->locMatrix = gl->locColor = gl->locVFlag = gl->locFFlag = -1;
  gl->locMaskCenter = gl->locMaskRadius2 = gl->locOffset = -1;
}

}  // extern "C"

namespace {

// Enable (on) or disable of a capability; name and line identify the caller
// in the log.
void setCapability(tav_GL* gl, uint32_t cap, bool on, const char* name, int line) {
  if (!gl) return;
  const tav_GLESApi& f = api();
  auto pass = [&] { on ? f.glEnable(cap) : f.glDisable(cap); };
  switch (cap) {
    case GL_CULL_FACE:
    case GL_DEPTH_TEST:
    case GL_STENCIL_TEST:
    case GL_BLEND:
      pass();
      return;
    case TAV_GL_TEXTURE_2D:
      // Texturing is no glEnable capability in ES 2, so it is turned into a shader flag and the
      // state of the texture coordinate array.
      use(gl);
      if (on) {
        // The sampler is tied to unit 0, and that unit is left active, so a following
        // tav_GLBindTexture binds where the shader reads.
        f.glActiveTexture(GL_TEXTURE0);
        f.glUniform1i(f.glGetUniformLocation(gl->program, "texture"), 0);
      }
      // The vertex stage passes the coordinates on and the fragment stage samples only when this
      // flag is set, so both need the new value.
      gl->flag[0] = on ? 1 : 0;
      uploadFlagsTo(gl, true, true);
      // A coordinate array left on without texturing would still be fetched at each draw, perhaps
      // through a pointer that is no longer valid.
      on ? f.glEnableVertexAttribArray(static_cast<GLuint>(gl->locTexCoord))
         : f.glDisableVertexAttribArray(static_cast<GLuint>(gl->locTexCoord));
      return;
    default:
      // The log line doesn't stop the call: the capability is still handed to GL.
      TAV_GL_LOG("%s:%d error unknown param:%d\n", name, line, static_cast<int>(cap));
      pass();
  }
}

}  // namespace

extern "C" {

void tav_GLEnable(tav_GL* gl, uint32_t cap) {
  setCapability(gl, cap, true, "tav_GLEnable", __LINE__);
}

void tav_GLDisable(tav_GL* gl, uint32_t cap) {
  setCapability(gl, cap, false, "tav_GLDisable", __LINE__);
}

void tav_GLEnableClientState(tav_GL* gl, int32_t code) {
  if (!gl) return;
  if (code == TAV_GL_COLOR_ARRAY) {
    use(gl);
    // Drawing now takes interpolated vertex colours instead of gColor, or multiplies them with the
    // texture if that is on too.
    gl->flag[1] = 1;
    uploadFlagsTo(gl, true, true);
    api().glEnableVertexAttribArray(static_cast<GLuint>(gl->locColorPoint));
  } else if (code != TAV_GL_VERTEX_ARRAY && code != TAV_GL_TEXTURE_COORD_ARRAY) {
    TAV_GL_LOG("%s:%d unknown param : %d\n", "tav_GLEnableClientState", __LINE__, code);
  }
}

void tav_GLDisableClientState(tav_GL* gl, int32_t code) {
  if (!gl) return;
  use(gl);
  if (code == TAV_GL_COLOR_ARRAY) {
    gl->flag[1] = 0;
    uploadFlagsTo(gl, true, true);
    // Without this, draws would go on reading the last colour pointer.
    api().glDisableVertexAttribArray(static_cast<GLuint>(gl->locColorPoint));
  } else if (code != TAV_GL_VERTEX_ARRAY && code != TAV_GL_TEXTURE_COORD_ARRAY) {
    TAV_GL_LOG("%s:%d unknown param : %d\n", "tav_GLDisableClientState", __LINE__, code);
  }
}

// Sends the flags as they stand, for code that changes gl->flag directly. No setter here writes
// flag[3], which turns the lighting on.
void tav_GL_uploadFlags(tav_GL* gl) {
  if (!gl) return;
  use(gl);
  uploadFlagsTo(gl, true, true);
}

// The colour shows only while both texturing and the colour array are off. The copy in gl answers
// tav_GLGetFloatv.
void tav_GLColor4f(tav_GL* gl, float r, float g, float b, float a) {
  if (!gl) return;
  use(gl);
  gl->color[0] = r;
  gl->color[1] = g;
  gl->color[2] = b;
  gl->color[3] = a;
  api().glUniform4f(gl->locColor, r, g, b, a);
}

// Answers from the copies in gl without asking GL. The colour needs room for four floats; for an
// unknown pname out is left unwritten.
void tav_GLGetFloatv(tav_GL* gl, int32_t pname, float* out) {
  if (!gl) return;
  if (pname == GL_LINE_WIDTH) {
    out[0] = gl->lineWidth;
  } else if (pname == TAV_GL_CURRENT_COLOR) {
    for (int i = 0; i < 4; ++i) out[i] = gl->color[i];
  } else {
    TAV_GL_LOG("ERROR , tav_GLGetFloatv pname:%d\n", pname);
  }
}

void tav_GLLineWidth(tav_GL* gl, float width) {
  if (!gl) return;
  use(gl);
  api().glLineWidth(width);
  // Keeps the requested width, which GL may limit to its supported range when drawing.
  gl->lineWidth = width;
}

// GL stores only the address, so with no array buffer bound the data at p must stay valid until
// the draw that uses it.
void tav_GLVertexPointer(tav_GL* gl, int32_t size, uint32_t type, int32_t stride, const void* p) {
  if (!gl) return;
  use(gl);
  api().glVertexAttribPointer(static_cast<GLuint>(gl->locPosition), size, type, GL_FALSE, stride,
                              p);
}

void tav_GLTexCoordPointer(tav_GL* gl, int32_t size, uint32_t type, int32_t stride, const void* p) {
  if (!gl) return;
  use(gl);
  api().glVertexAttribPointer(static_cast<GLuint>(gl->locTexCoord), size, type, GL_FALSE, stride,
                              p);
}

void tav_GLColorPointer(tav_GL* gl, int32_t size, uint32_t type, int32_t stride, const void* p) {
  if (!gl) return;
  use(gl);
  // Integer colours are normalised, so an unsigned byte of 255 reaches the shader as 1.0; floats
  // are passed as they are.
  api().glVertexAttribPointer(static_cast<GLuint>(gl->locColorPoint), size, type,
                              type != GL_FLOAT ? GL_TRUE : GL_FALSE, stride, p);
}

void tav_GLDrawArrays(tav_GL* gl, uint32_t mode, int32_t first, int32_t count) {
  if (!gl) return;
  use(gl);
  // Array enables belong to the context and not to the program, so other code may have turned this
  // one off.
  api().glEnableVertexAttribArray(static_cast<GLuint>(gl->locPosition));
  api().glDrawArrays(mode, first, count);
}

// GL leaves a texture created with null pixels undefined, so this uploads zeros instead. Calls
// with data, or with an empty size, go straight through.
void tav_GLTexImage2D(tav_GL* gl, uint32_t target, int32_t level, int32_t internalformat,
                      int32_t width, int32_t height, int32_t border, uint32_t format, uint32_t type,
                      const void* pixels) {
  if (!gl) return;
  const tav_GLESApi& f = api();
  if (pixels || width <= 0 || height <= 0) {
    f.glTexImage2D(target, level, internalformat, width, height, border, format, type, pixels);
    return;
  }
  // Four bytes a pixel whatever the format: enough for every format the
  // renderers define.
  uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
  // If the size is too large or the allocation fails, zeros is null and the texture is still
  // created, but with undefined contents.
  void* zeros =
      bytes <= 0xFFFFFFF0u ? tav_Heap2_malloc(gl->heap, static_cast<uint32_t>(bytes)) : nullptr;
  if (zeros) tav_custom_memset(zeros, 0, static_cast<uint32_t>(bytes));
  f.glTexImage2D(target, level, internalformat, width, height, border, format, type, zeros);
  // glTexImage2D has copied the pixels by the time it returns, so the buffer can go.
  tav_Heap2_free(gl->heap, zeros);
}

void tav_GLPixelStorei(tav_GL* gl, uint32_t pname, int32_t param) {
  if (!gl) return;
  use(gl);
  api().glPixelStorei(pname, param);
}

// This and the state setters below change context state that doesn't depend on the current
// program, so they skip use(gl). With a null gl they do nothing.
void tav_GLBlendFunc(tav_GL* gl, uint32_t s, uint32_t d) {
  if (gl) api().glBlendFunc(s, d);
}
void tav_GLClear(tav_GL* gl, uint32_t mask) {
  if (gl) api().glClear(mask);
}
void tav_GLClearColor(tav_GL* gl, float r, float g, float b, float a) {
  if (gl) api().glClearColor(r, g, b, a);
}
void tav_GLColorMask(tav_GL* gl, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (gl) api().glColorMask(r, g, b, a);
}
void tav_GLCullFace(tav_GL* gl, uint32_t mode) {
  if (gl) api().glCullFace(mode);
}
void tav_GLDeleteTextures(tav_GL* gl, int32_t n, const uint32_t* names) {
  if (gl) api().glDeleteTextures(n, names);
}
void tav_GLDepthMask(tav_GL* gl, uint8_t flag) {
  if (gl) api().glDepthMask(flag);
}
void tav_GLGenTextures(tav_GL* gl, int32_t n, uint32_t* names) {
  if (gl) api().glGenTextures(n, names);
}
// A null gl leaves out unwritten.
void tav_GLGetIntegerv(tav_GL* gl, uint32_t pname, int32_t* out) {
  if (gl) api().glGetIntegerv(pname, out);
}
void tav_GLStencilFunc(tav_GL* gl, uint32_t func, int32_t ref, uint32_t mask) {
  if (gl) api().glStencilFunc(func, ref, mask);
}
void tav_GLStencilOp(tav_GL* gl, uint32_t fail, uint32_t zfail, uint32_t zpass) {
  if (gl) api().glStencilOp(fail, zfail, zpass);
}
void tav_GLTexParameteri(tav_GL* gl, uint32_t target, uint32_t pname, int32_t param) {
  if (gl) api().glTexParameteri(target, pname, param);
}
void tav_GLTexSubImage2D(tav_GL* gl, uint32_t target, int32_t level, int32_t x, int32_t y,
                         int32_t width, int32_t height, uint32_t format, uint32_t type,
                         const void* pixels) {
  if (gl) api().glTexSubImage2D(target, level, x, y, width, height, format, type, pixels);
}
void tav_GLViewport(tav_GL* gl, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (gl) api().glViewport(x, y, width, height);
}
uint8_t tav_GLIsTexture(tav_GL* gl, uint32_t name) { return gl ? api().glIsTexture(name) : 0; }
// Unlike tav_GLDrawArrays, this neither selects the program nor enables the position array; both
// must already be in place.
void tav_GLDrawElements(tav_GL* gl, uint32_t mode, int32_t count, uint32_t type, const void* idx) {
  if (gl) api().glDrawElements(mode, count, type, idx);
}
void tav_GLBindTexture(tav_GL* gl, uint32_t target, uint32_t name) {
  if (gl) api().glBindTexture(target, name);
}
// gl is ignored, so the query reaches GL even when it is null.
void taw_GLGetIntegerv(tav_GL*, uint32_t pname, int32_t* out) { api().glGetIntegerv(pname, out); }

// There is one matrix and no mode: projection and view calls all act on gl->matrix, so their order
// matters.
void tav_GLMatrixMode(tav_GL*, int32_t) {}
void tav_GLTexEnvf(tav_GL*, int32_t, float) {}
void tav_GLAlphaFunc(tav_GL*, uint32_t) {}

void tav_GLLoadMatrix(tav_GL* gl, const float* m) {
  if (!gl) return;
  // tav_GLMultMatrix passes gl->matrix itself, in which case only the upload is needed.
  if (m != gl->matrix) tav_custom_memcpy(gl->matrix, m, sizeof gl->matrix);
  use(gl);
  uploadMatrix(gl);
}

void tav_GLLoadIdentity(tav_GL* gl) {
  if (!gl) return;
  float m[16];
  setIdentity(m);
  tav_GLLoadMatrix(gl, m);
}

// Computes a * b, with row i of column j at index 4 * j + i. The result is gathered in r first, so
// out may be the same array as a or b.
void tav_GL_multiply(float* out, const float* a, const float* b) {
  float r[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += static_cast<double>(a[4 * k + i] * b[4 * j + k]);
      r[4 * j + i] = static_cast<float>(sum);
    }
  }
  tav_custom_memcpy(out, r, sizeof r);
}

void tav_GLMultMatrix(tav_GL* gl, const float* m) {
  if (!gl) return;
  // The new matrix goes on the right, so it acts on vertices before the earlier ones: a scale
  // after tav_GLOrthof scales the vertices and then projects them.
  tav_GL_multiply(gl->matrix, gl->matrix, m);
  tav_GLLoadMatrix(gl, gl->matrix);
}

void tav_GLPushMatrix(tav_GL* gl) {
  if (!gl) return;
  auto* node = static_cast<tav_GLMatrixNode*>(tav_Heap2_malloc(gl->heap, sizeof(tav_GLMatrixNode)));
  if (!node) {
    // The failed push is counted so that a later pop can be skipped; otherwise that pop would take
    // a matrix saved by another push.
    ++gl->lostPushes;
    return;
  }
  tav_custom_memcpy(node->m, gl->matrix, sizeof node->m);
  node->next = gl->stackTop;
  gl->stackTop = node;
}

void tav_GLPopMatrix(tav_GL* gl) {
  if (!gl) return;
  // After one stored and one lost push, the first pop leaves the matrix alone and the second
  // restores the stored one.
  if (gl->lostPushes > 0) {
    --gl->lostPushes;
    return;
  }
  tav_GLMatrixNode* node = gl->stackTop;
  // A pop on an empty stack keeps the current matrix.
  if (!node) return;
  // The node is freed only after its matrix has been copied and uploaded.
  tav_GLLoadMatrix(gl, node->m);
  gl->stackTop = node->next;
  tav_Heap2_free(gl->heap, node);
}

void tav_GLScalef(tav_GL* gl, float x, float y, float z) {
  if (!gl) return;
  float m[16] = {};
  m[0] = x;
  m[5] = y;
  m[10] = z;
  m[15] = 1.0f;
  tav_GLMultMatrix(gl, m);
}

// The angle is in degrees. The axis is used as given and not normalised, so it must have unit
// length to yield a pure rotation.
void tav_GL_rotationMatrix(float* m, float angle, float x, float y, float z) {
  double theta = static_cast<double>(angle) * 3.141592653589793 / 180.0;
  double c = tav_RawDouble_cos(theta), s = tav_RawDouble_sin(theta), t = 1.0 - c;
  double X = x, Y = y, Z = z;
  // Listed column by column. For 90 degrees about z, c is 0 and s is 1, so the first column is
  // about (0, 1, 0): the x axis turns to y.
  const double cols[16] = {X * X * t + c,
                           Y * X * t + Z * s,
                           X * Z * t - Y * s,
                           0,
                           X * Y * t - Z * s,
                           Y * Y * t + c,
                           Y * Z * t + X * s,
                           0,
                           X * Z * t + Y * s,
                           Y * Z * t - X * s,
                           Z * Z * t + c,
                           0,
                           0,
                           0,
                           0,
                           1};
  for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(cols[i]);
}

void tav_GLRotatef(tav_GL* gl, float angle, float x, float y, float z) {
  if (!gl) return;
  float m[16];
  tav_GL_rotationMatrix(m, angle, x, y, z);
  tav_GLMultMatrix(gl, m);
}

void tav_GLOrthof(tav_GL* gl, float left, float right, float bottom, float top, float near,
                  float far) {
  if (!gl) return;
  float m[16] = {};
  float w = right - left, h = top - bottom, d = far - near;
  // For left 0 and right 800 the scale is 0.0025 and the offset -1, so x runs from -1 to 1. The
  // two bounds of each pair must differ, as the scale divides by their difference.
  m[0] = 2.0f / w;
  m[5] = 2.0f / h;
  m[10] = -2.0f / d;
  m[15] = 1.0f;
  m[12] = w != 0.0f ? -(right + left) / w : 0.0f;
  m[13] = h != 0.0f ? -(top + bottom) / h : 0.0f;
  m[14] = d != 0.0f ? -(far + near) / d : 0.0f;
  tav_GLMultMatrix(gl, m);
}

void tav_GL_lookAtMatrix(float* m, double ex, double ey, double ez, double cx, double cy, double cz,
                         double ux, double uy, double uz) {
  double f[3] = {cx - ex, cy - ey, cz - ez};
  normalise(f);
  const double up[3] = {ux, uy, uz};
  double s[3], u[3];
  // The side vector is perpendicular to the view direction and to up, and u is then rebuilt from s
  // and f. So up needs neither unit length nor a right angle to the view, but it must not be
  // parallel to it.
  cross(s, f, up);
  normalise(s);
  cross(u, s, f);
  const double* rows[3] = {s, u, f};
  // The view direction is negated because the camera looks along negative z.
  const double sign[3] = {1.0, 1.0, -1.0};
  for (int r = 0; r < 3; ++r) {
    double t = 0.0;
    for (int c = 0; c < 3; ++c) {
      double e = sign[r] * rows[r][c];
      m[4 * c + r] = static_cast<float>(e);
      // Adds up minus the dot product of the row and the eye, which moves the eye to the origin.
      // With the eye at (0, 0, 5) looking at the origin, the third row is (0, 0, 1) and t is -5.
      t += e * -(c == 0 ? ex : c == 1 ? ey : ez);
    }
    // Adding 0.0f turns a negative zero into a positive one.
    m[12 + r] = 0.0f + static_cast<float>(t);
    m[4 * r + 3] = 0.0f;
  }
  m[15] = 1.0f;
}

void tav_GLLookAt(tav_GL* gl, double ex, double ey, double ez, double cx, double cy, double cz,
                  double ux, double uy, double uz) {
  if (!gl) return;
  float m[16];
  tav_GL_lookAtMatrix(m, ex, ey, ez, cx, cy, cz, ux, uy, uz);
  tav_GLMultMatrix(gl, m);
}

void tav_GL_perspectiveMatrix(float* m, double fovy, double aspect, double near, double far) {
  // fovy is the full vertical angle in degrees, and the factors turn it into half the angle in
  // radians: 90 gives a tangent of 1 and so g = 1.
  double g = 1.0 / tav_RawDouble_tan(fovy * 2.0 * 3.141592653589793 / 360.0 * 0.5);
  for (int i = 0; i < 16; ++i) m[i] = 0.0f;
  m[0] = static_cast<float>(g / aspect);
  m[5] = static_cast<float>(g);
  // With near 1 and far 3 this is -2 and m[14] is -3, so z = -1 maps to depth -1 and z = -3 to 3 /
  // 3 = 1.
  m[10] = static_cast<float>((far + near) / (near - far));
  // Puts -z into w, so the division by w shrinks distant points.
  m[11] = -1.0f;
  m[14] = static_cast<float>(2.0 * far * near / (near - far));
}

void tav_GLPerspective(tav_GL* gl, double fovy, double aspect, double near, double far) {
  if (!gl) return;
  float m[16];
  tav_GL_perspectiveMatrix(m, fovy, aspect, near, far);
  // Replaces the current matrix, unlike tav_GLOrthof, which multiplies. Set the perspective first
  // and apply tav_GLLookAt and the model transforms after it.
  tav_GLLoadMatrix(gl, m);
}

// The centre is in window pixels as in gl_FragCoord, whose origin is at the bottom left by
// default. Fragments farther away than radius are discarded; those exactly on it are kept.
void tav_GLPanoEnableCircleMask(tav_GL* gl, double cx, double cy, double radius) {
  if (!gl) return;
  gl->flag[2] = 1;
  use(gl);
  uploadFlagsTo(gl, false, true);
  api().glUniform2f(gl->locMaskCenter, static_cast<float>(cx), static_cast<float>(cy));
  // The shader compares squared distances and so needs no square root: a radius of 300 is sent as
  // 90000.
  api().glUniform1f(gl->locMaskRadius2, static_cast<float>(radius * radius));
}

void tav_GLPanoDisableCircleMask(tav_GL* gl) {
  if (!gl) return;
  // Centre and radius stay in the program but have no effect while this flag is 0.
  gl->flag[2] = 0;
  use(gl);
  uploadFlagsTo(gl, false, true);
}

void tav_GLPanoSetShiftAmmount(tav_GL* gl, double a, double b, double c, double d) {
  if (!gl) return;
  gl->shift[0] = static_cast<float>(a);
  gl->shift[1] = static_cast<float>(b);
  gl->shift[2] = static_cast<float>(c);
  gl->shift[3] = static_cast<float>(d);
  use(gl);
  // The shift is in normalised device units, where the viewport is 2 wide: 0.5 in x moves the
  // picture by a quarter of its width. It lasts until it is set again.
  api().glUniform4f(gl->locOffset, gl->shift[0], gl->shift[1], gl->shift[2], gl->shift[3]);
}

}  // extern "C"
