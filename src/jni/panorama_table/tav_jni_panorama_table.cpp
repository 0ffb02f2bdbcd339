// The panorama table the bridge calls: the default one. This library holds
// nothing else, so that the tests' build of the bridge links its own choice
// (a recording stand-in) in its place.
#include "jni/tav_jni_panorama_api.h"

extern "C" const tav_JniPanoramaApi* tav_jni_panoramaApi(void) { return tav_jni_defaultPanoramaApi(); }
