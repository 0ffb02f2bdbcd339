/*
 * Gives the GL tests one shared arena, one off-screen OpenGL ES 2 context, pixel read-back and a
 * log recorder. The arena and the context are function-local statics, built on first use and kept
 * for the life of the program, so GL state left by one test is seen by the next. A pixel test
 * therefore calls makeCurrent first, then clear, draws, and judges the result with pixel and near.
 */
#include "interface/gl/gl_testutil.h"

#include <vector>

#include <android/log.h>

#include "platform/standin/tav_log_sink.h"

#if TAV_HAVE_EGL
#include <EGL/egl.h>
#include <EGL/eglext.h>
#endif

namespace tgl {

tav_Environment* arena() {
  static std::vector<uint8_t> buf(64u << 20);
  static tav_Environment env;
  // The comma expression turns the constructor call into a static initialiser, so the arena is
  // built once and later calls just return the same pointer.
  static bool made =
      (tav_construct_Environment(&env, buf.data(), static_cast<uint32_t>(buf.size())), true);
  (void)made;
  return &env;
}

bool makeCurrent(std::string* why) {
#if TAV_HAVE_EGL
  struct Context {
    bool ok = false;
    std::string why;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
  };
  // The set-up runs once. A failure is kept as well, so later calls report the same reason without
  // trying again.
  static Context c = [] {
    Context k;
    k.display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (k.display == EGL_NO_DISPLAY || !eglInitialize(k.display, &major, &minor)) {
      k.why = "no EGL display (surfaceless Mesa platform) could be opened";
      return k;
    }
    const EGLint attrs[] = {EGL_SURFACE_TYPE,
                            EGL_PBUFFER_BIT,
                            EGL_RENDERABLE_TYPE,
                            EGL_OPENGL_ES2_BIT,
                            EGL_RED_SIZE,
                            8,
                            EGL_GREEN_SIZE,
                            8,
                            EGL_BLUE_SIZE,
                            8,
                            EGL_ALPHA_SIZE,
                            8,
                            EGL_DEPTH_SIZE,
                            16,
                            EGL_STENCIL_SIZE,
                            8,
                            EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(k.display, attrs, &config, 1, &count) || count < 1) {
      k.why = "the EGL display has no RGBA8 pbuffer configuration with depth 16 and stencil 8";
      return k;
    }
    const EGLint size[] = {EGL_WIDTH, kSide, EGL_HEIGHT, kSide, EGL_NONE};
    k.surface = eglCreatePbufferSurface(k.display, config, size);
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    k.context = eglCreateContext(k.display, config, EGL_NO_CONTEXT, version);
    if (k.surface == EGL_NO_SURFACE || k.context == EGL_NO_CONTEXT) {
      k.why = "no OpenGL ES 2 context or pbuffer could be created";
      return k;
    }
    k.ok = true;
    return k;
  }();
  if (!c.ok) {
    *why = c.why;
    return false;
  }
  // Done on each call, because a context is current per thread while the handles are shared by the
  // whole program.
  if (!eglMakeCurrent(c.display, c.surface, c.surface, c.context)) {
    *why = "the OpenGL ES 2 context could not be made current";
    return false;
  }
  return true;
#else
  *why = "no EGL in this build (cross build: no OpenGL ES to run); the GL test is skipped";
  return false;
#endif
}

Rgba pixel(int x, int y) {
  uint8_t p[4] = {0, 0, 0, 0};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2], p[3]};
}

// Compares red, green and blue only; alpha is ignored. With tol 8 and a wanted 255, 247 passes and
// 246 fails.
bool near(const Rgba& p, int r, int g, int b, int tol) {
  auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  return d(p.r, r) <= tol && d(p.g, g) <= tol && d(p.b, b) <= tol;
}

void clear() {
  // A test may have left a smaller viewport, such as 128 x 256. glClear ignores the viewport, but
  // later drawing depends on it.
  glViewport(0, 0, kSide, kSide);
  glClearColor(0, 0, 0, 1);
  glClearDepthf(1.0f);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

namespace {
void collect(void* context, int prio, const char* tag, const char* text) {
  static_cast<LogCapture*>(context)->entries.push_back({prio, tag, text});
}
}  // namespace

// The sink is given this object's address, so the capture must stay where it is until the
// destructor clears the sink.
LogCapture::LogCapture() { tav_Log_setSink(collect, this); }
LogCapture::~LogCapture() { tav_Log_setSink(nullptr, nullptr); }

bool LogCapture::contains(int prio, const std::string& tag, const std::string& part) const {
  for (const Entry& e : entries) {
    if (e.prio == prio && e.tag == tag && e.text.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace tgl
