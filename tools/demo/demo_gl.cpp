// The demo's window on OpenGL ES 2 without a display: a pbuffer of Mesa's
// surfaceless EGL platform made current on the calling Java thread, cleared
// and read back for the demo to save what the library drew.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <jni.h>

namespace {
EGLDisplay g_display = EGL_NO_DISPLAY;
EGLConfig g_config;
EGLContext g_context = EGL_NO_CONTEXT;
EGLSurface g_surface = EGL_NO_SURFACE;
}  // namespace

// Makes a w x h pbuffer current (a new one on each call, the context kept);
// false where the machine has no EGL with OpenGL ES 2.
extern "C" JNIEXPORT jboolean JNICALL Java_Demo_glOpen(JNIEnv*, jclass, jint w, jint h) {
  if (g_display == EGL_NO_DISPLAY) {
    auto getDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getDisplay == nullptr) return JNI_FALSE;
    EGLDisplay d = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) return JNI_FALSE;
    const EGLint attrs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                            EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                            EGL_DEPTH_SIZE, 16, EGL_STENCIL_SIZE, 8, EGL_NONE};
    EGLint n = 0;
    if (!eglChooseConfig(d, attrs, &g_config, 1, &n) || n < 1) return JNI_FALSE;
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint ctx[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    g_context = eglCreateContext(d, g_config, EGL_NO_CONTEXT, ctx);
    if (g_context == EGL_NO_CONTEXT) return JNI_FALSE;
    g_display = d;
  }
  const EGLint pb[] = {EGL_WIDTH, w, EGL_HEIGHT, h, EGL_NONE};
  EGLSurface s = eglCreatePbufferSurface(g_display, g_config, pb);
  if (s == EGL_NO_SURFACE || !eglMakeCurrent(g_display, s, s, g_context)) return JNI_FALSE;
  if (g_surface != EGL_NO_SURFACE) eglDestroySurface(g_display, g_surface);
  g_surface = s;
  glViewport(0, 0, w, h);
  return JNI_TRUE;
}

extern "C" JNIEXPORT void JNICALL Java_Demo_glClear(JNIEnv*, jclass) {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// The pbuffer's pixels as RGBA rows, bottom row first (GL's order).
extern "C" JNIEXPORT jbyteArray JNICALL Java_Demo_glRead(JNIEnv* env, jclass, jint w, jint h) {
  jbyteArray a = env->NewByteArray(w * h * 4);
  if (a == nullptr) return nullptr;
  jbyte* p = env->GetByteArrayElements(a, nullptr);
  glFinish();
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p);
  env->ReleaseByteArrayElements(a, p, 0);
  return a;
}
