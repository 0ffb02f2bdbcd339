#include "interface/gl/tav_gles.h"

#include <dlfcn.h>

namespace {

// A stub of any signature: does nothing, returns a zero value.
template <class R, class... A>
R GL_APIENTRY stub(A...) {
  return R();
}
template <class R, class... A>
constexpr auto stubFor(R(GL_APIENTRY*)(A...)) {
  return &stub<R, A...>;
}

struct Loaded {
  tav_GLESApi api;
  int32_t complete;
};

void* findSymbol(void* library, const char* name) {
  void* p = dlsym(RTLD_DEFAULT, name);
  if (!p && library) p = dlsym(library, name);
  return p;
}

Loaded load() {
  Loaded out{};
  out.complete = 1;
  // The process normally holds the library already; otherwise open it by its
  // usual names (the device's, then the desktop's versioned one). The handle
  // stays open for the life of the process.
  void* library = nullptr;
  if (!dlsym(RTLD_DEFAULT, "glCreateProgram")) {
    library = dlopen("libGLESv2.so", RTLD_NOW | RTLD_LOCAL);
    if (!library) library = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_LOCAL);
  }
#define TAV_GLES_RESOLVE(ret, name, params, args)               \
  if (void* p = findSymbol(library, #name)) {                   \
    out.api.name = reinterpret_cast<decltype(out.api.name)>(p); \
  } else {                                                      \
    out.api.name = stubFor(out.api.name);                       \
    out.complete = 0;                                           \
  }
  TAV_GLES_FUNCTIONS(TAV_GLES_RESOLVE)
#undef TAV_GLES_RESOLVE
  return out;
}

const Loaded& loaded() {
  static const Loaded table = load();  // thread-safe one-time initialisation
  return table;
}

}  // namespace

const tav_GLESApi* tav_GLES_api() { return &loaded().api; }

int32_t tav_GLES_isComplete() { return loaded().complete; }
