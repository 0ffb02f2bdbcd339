// The velti_scope test programs link this choice of engine versions in place
// of the library's own, so that a test can put a scripted engine (or none) in
// place of version 2.
#include "velti_scope/engine/tav_panorama4_engine.h"
#include "velti_scope/engine/v1/tav_panorama4_engine_v1.h"
#include "velti_scope/engine/v2/tav_panorama4_engine_v2.h"
#include "velti_scope/panorama_testutil.h"

namespace {
bool g_replaced = false;
const tav_Panorama4EngineVersion* g_version2 = nullptr;
}  // namespace

namespace ptest {
void useVersion2(const tav_Panorama4EngineVersion* v) {
  g_replaced = true;
  g_version2 = v;
}
void useRealVersion2() { g_replaced = false; }
}  // namespace ptest

const tav_Panorama4EngineVersion* tav_Panorama4Engine_findVersion(uint32_t version) {
  if (version == 2 && g_replaced) return g_version2;
  switch (version) {
    case 1: return &tav_Panorama4EngineV1_version;
    case 2: return &tav_Panorama4EngineV2_version;
    default: return nullptr;
  }
}
