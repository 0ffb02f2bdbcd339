// The tests' choice of the bridge's panorama table, linked into the tests'
// build of libtavrel.so in place of the library's own: the default table
// unless a test installs its recording stand-in.
#include "jni/tav_jni_panorama_api.h"

namespace {
const tav_JniPanoramaApi* g_api = nullptr;
}  // namespace

extern "C" {

const tav_JniPanoramaApi* tav_jni_panoramaApi(void) { return g_api != nullptr ? g_api : tav_jni_defaultPanoramaApi(); }

// Installs a table (null: the default one again).
__attribute__((visibility("default"))) void tav_jni_setPanoramaApi(const tav_JniPanoramaApi* api) { g_api = api; }

}  // extern "C"
