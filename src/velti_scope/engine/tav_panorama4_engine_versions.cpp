// The engine versions the dispatcher builds. This function stands alone in
// its source so that a test program can link its own in its place (a
// scripted engine for version 2) without a hook in the library.
#include "velti_scope/engine/tav_panorama4_engine.h"
#include "velti_scope/engine/v1/tav_panorama4_engine_v1.h"
#include "velti_scope/engine/v2/tav_panorama4_engine_v2.h"

const tav_Panorama4EngineVersion* tav_Panorama4Engine_findVersion(uint32_t version) {
  switch (version) {
    case 1: return &tav_Panorama4EngineV1_version;
    case 2: return &tav_Panorama4EngineV2_version;
    default: return nullptr;
  }
}
