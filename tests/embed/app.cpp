// The app's own program: linked with libtavrel.so, it calls the exported C
// interface, and loads the library again by path as the Java side does,
// finding a JNI entry point and no internal symbol.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>

extern "C" const char* tavrel_VeltiScope_getVersion(void);

int main() {
  const char* version = tavrel_VeltiScope_getVersion();
  if (version == nullptr || std::strlen(version) == 0) {
    std::printf("no version from the linked library\n");
    return 1;
  }
  void* lib = dlopen(TAVREL_SO, RTLD_NOW);
  if (lib == nullptr) {
    std::printf("dlopen: %s\n", dlerror());
    return 1;
  }
  const char* entry = "Java_com_dvx_android_korvellix_ostrivex_core_TavrelImageStitcher_createNativeObject";
  if (dlsym(lib, entry) == nullptr || dlsym(lib, "tavrel_JpegEngine_getVersion") == nullptr) {
    std::printf("an exported symbol is missing\n");
    return 1;
  }
  if (dlsym(lib, "tav_IF_clamp") != nullptr) {
    std::printf("the library exports an internal symbol\n");
    return 1;
  }
  std::printf("embedded libtavrel.so loaded, version %s\n", version);
  return 0;
}
