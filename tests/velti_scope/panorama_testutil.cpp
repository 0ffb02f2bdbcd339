/*
 * Replays a prepared list of steps through the panorama object's engine interface, so a test
 * decides what each frame appears to contain. useScript parks the script in a global and registers
 * the engine; sInit later moves that pointer into the engine's own state, so useScript has to run
 * before the object's init. From then on each detect call loads one step into that state and into
 * the shared parameter block, and the output and id calls read it back.
 */
#include "panorama_testutil.h"

#include <cstring>

#include "foundation/tav_status.h"

namespace ptest {
namespace {

Script* g_script = nullptr;

// The registered size is sizeof(Scripted) and sConstruct writes nothing, so sInit has to set all
// four fields.
struct Scripted {
  tav_Panorama4EngineParam* param;
  Script* script;
  int32_t frame;
  tav_Mvec8Real current;
};

uint32_t sDestruct(void*) { return 0; }
uint32_t sInit(void* impl, tav_Panorama4EngineParam* p) {
  auto* e = static_cast<Scripted*>(impl);
  e->param = p;
  e->script = g_script;
  // sDetect increments before it indexes, so starting at -1 makes the first frame read step 0.
  e->frame = -1;
  tav_Mvec8Real_setIdentity(&e->current);
  p->decision = 1;
  p->refineGeneration = 0;
  p->engineStatus = 0;
  return 0;
}
uint32_t sDetect(void* impl, const tav_Image*) {
  auto* e = static_cast<Scripted*>(impl);
  ++e->frame;
  if (!e->script || e->script->steps.empty()) return 0;
  ++e->script->detects;
  const size_t n = e->script->steps.size();
  // Past the end the last index is held: with 3 steps, frames 0 to 4 read steps 0, 1, 2, 2, 2.
  const Step& s = e->script->steps[(size_t)e->frame < n ? (size_t)e->frame : n - 1];
  e->current = s.motion;
  e->param->decision = s.decision;
  e->param->engineStatus = s.engineStatus;
  // Added, not assigned: the generation accumulates over frames, and a step with refine 0 leaves
  // it unchanged.
  e->param->refineGeneration += s.refine;
  return 0;
}
uint32_t sOutput(void* impl, tav_Mvec8Real* out) {
  *out = static_cast<Scripted*>(impl)->current;
  return 0;
}
uint32_t sCurId(void* impl, tav_Panorama4MotionId* id) {
  auto* e = static_cast<Scripted*>(impl);
  id->keyframe = e->frame;
  id->motion = e->current;
  return 0;
}
// The id carries the motion itself, so an id taken earlier still resolves after later detects.
uint32_t sGetMotion(void*, tav_Mvec8Real* out, const tav_Panorama4MotionId* id) {
  *out = id->motion;
  return 0;
}
uint32_t sEnd(void* impl) {
  auto* e = static_cast<Scripted*>(impl);
  if (e->script) ++e->script->ends;
  return 0;
}
uint32_t sConstruct(void*, tav_Environment*) { return 0; }

const tav_Panorama4EngineOps kOps = {
    sDestruct, nullptr, sInit,   sDetect, sOutput, sCurId,  sGetMotion, sEnd,    nullptr, nullptr,
    nullptr,   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,    nullptr, nullptr,
};
const tav_Panorama4EngineVersion kVersion = {sizeof(Scripted), sConstruct, &kOps};

}  // namespace

void useScript(Script* script) {
  g_script = script;
  useVersion2(&kVersion);
}



tav_Mvec8Real rotation(double yaw, double pitch, double roll, int32_t w, int32_t h, double aov) {
  tav_Mvec8Real m;
  tav_Mvec8Real_setRotationAngle(&m, w, h, 0, yaw, pitch, roll, aov);
  m.yaw = yaw;
  m.pitch = pitch;
  m.roll = roll;
  return m;
}

// The environment is told of bytes only; the 64 extra bytes keep the 0xA5 pattern unless something
// writes past the end.
Arena::Arena(uint32_t bytes) : buffer(bytes + 64, 0xA5), size(bytes) {
  tav_construct_Environment(&env, buffer.data(), bytes);
}
Arena::~Arena() { tav_destruct_Environment(&env); }
bool Arena::guardIntact() const {
  for (size_t i = size; i < buffer.size(); ++i)
    if (buffer[i] != 0xA5) return false;
  return true;
}

Frame::Frame(Arena& a, uint32_t seed, int32_t w, int32_t h) : pixels((size_t)w * h * 3 / 2) {
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) pixels[(size_t)y * w + x] = (uint8_t)(seed * 37 + x + 2 * y);
  for (size_t i = (size_t)w * h; i < pixels.size(); ++i) pixels[i] = (uint8_t)(100 + seed);
  uint8_t* planes[2] = {pixels.data(), pixels.data() + (size_t)w * h};
  tav_construct_Image(&image, &a.env);
  tav_Image_init(&image, w, h, planes, kFormat);
}

Pano::Pano(Arena& a, Script& s, bool doInit) : arena(a), script(s) {
  // Must precede init, whose engine setup picks the script up from the global.
  useScript(&s);
  tav_construct_Panorama4(&obj, &a.env);
  if (doInit) init();
}
Pano::~Pano() { tav_destruct_Panorama4(&obj); }
uint32_t Pano::init() { return tav_Panorama4_init(&obj, kW, kH, kFormat, 2, kAov); }
uint32_t Pano::add(Frame& f, int32_t* id) { return tav_Panorama4_addImage(&obj, &f.image, id); }
bool Pano::listsEqual() const {
  const int32_t n = obj.imageIdList.size;
  return obj.motionIdList.size == n && obj.imageStateList.size == n && obj.imageUseList.size == n;
}

}  // namespace ptest

