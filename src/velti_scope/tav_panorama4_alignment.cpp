// Alignment data: u32 count, width, height, engine version; f64 angle of
// view; count u32 ids; count motions of 12 f64 (the homography, then yaw,
// pitch and roll). Little-endian, no gaps, motions unaligned for odd counts.
#include <cmath>
#include <cstring>

#include "foundation/tav_status.h"
#include "velti_scope/tav_panorama4_internal.h"

using namespace tav_p4obj;

namespace {

constexpr uint32_t kMotionBytes = 96;

// The default alignment key, kept masked: the plain bytes are made only at run
// time (the mask's seed is read through a volatile, so the compiler cannot
// fold them back into the image), and never stand in the library as a string.
constexpr uint8_t kMaskedDefaultKey[TAV_P4_CIPHER_KEY_BYTES] = {0xCA, 0xB8, 0x62, 0x1D, 0xEF, 0xA9, 0x50, 0x0F,
                                                                0x37, 0xDD, 0x85, 0x40, 0x0C, 0xD6, 0xBD, 0x6A};
volatile uint8_t g_keyMaskSeed = 0x9E;
constexpr uint8_t kKeyMaskStep = 0x3B;
constexpr int32_t kMaxSide = 32767;  // frame sides the Q15 frame arithmetic can hold

void putU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
uint32_t getU32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
void putF64(uint8_t* p, double d) {
  uint64_t v;
  std::memcpy(&v, &d, 8);
  for (int i = 0; i < 8; ++i) p[i] = (uint8_t)(v >> (8 * i));
}
double getF64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= (uint64_t)p[i] << (8 * i);
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}
void putMotion(uint8_t* p, const tav_Mvec8Real& m) {
  for (int i = 0; i < 9; ++i) putF64(p + 8 * i, m.m[i]);
  putF64(p + 72, m.yaw);
  putF64(p + 80, m.pitch);
  putF64(p + 88, m.roll);
}
void getMotion(const uint8_t* p, tav_Mvec8Real* m) {
  for (int i = 0; i < 9; ++i) m->m[i] = getF64(p + 8 * i);
  m->yaw = getF64(p + 72);
  m->pitch = getF64(p + 80);
  m->roll = getF64(p + 88);
}

}  // namespace

extern "C" {

uint32_t tav_Panorama4_getAlignmentDataSize(tav_Panorama4* o, uint32_t* size) {
  if (!o || !size) return TAV_E_INVALID_ARG;
  *size = TAV_P4_ALIGNMENT_HEADER + TAV_P4_ALIGNMENT_PER_SHOT * (uint32_t)shotCount(o);
  return TAV_OK;
}

uint32_t tav_Panorama4_getAlignmentData(tav_Panorama4* o, uint8_t* block) {
  if (!o || !block) return TAV_E_INVALID_ARG;
  const uint32_t n = (uint32_t)shotCount(o);
  putU32(block, n);
  putU32(block + 4, (uint32_t)o->width);
  putU32(block + 8, (uint32_t)o->height);
  putU32(block + 12, o->engine.version);
  putF64(block + 16, o->engine.param.angleOfView);
  uint8_t* motions = block + TAV_P4_ALIGNMENT_HEADER + 4 * n;
  uint32_t st = TAV_OK;
  for (uint32_t k = 0; k < n; ++k) {
    putU32(block + TAV_P4_ALIGNMENT_HEADER + 4 * k, (uint32_t)ids(o)[k]);
    tav_Mvec8Real m;
    std::memset(&m, 0, sizeof m);
    st |= tav_Panorama4_getShotMotion(o, (int32_t)k, &m);
    putMotion(motions + kMotionBytes * k, m);
  }
  return st;
}

uint32_t tav_Panorama4_loadAlignmentData(tav_Panorama4* o, const uint8_t* block, uint32_t size, uint32_t format) {
  if (!o || !block || size < TAV_P4_ALIGNMENT_HEADER) return TAV_E_INVALID_ARG;
  // Every count is checked against the block before anything changes.
  const uint32_t n = getU32(block);
  const uint32_t w = getU32(block + 4), h = getU32(block + 8), version = getU32(block + 12);
  const double aov = getF64(block + 16);
  if ((uint64_t)n * TAV_P4_ALIGNMENT_PER_SHOT > (uint64_t)(size - TAV_P4_ALIGNMENT_HEADER)) return TAV_E_INVALID_ARG;
  if (w < 1 || h < 1 || w > (uint32_t)kMaxSide || h > (uint32_t)kMaxSide) return TAV_E_INVALID_ARG;
  if (version != 1 && version != 2) return TAV_E_INVALID_ARG;
  if (!(aov > 0 && aov < 180)) return TAV_E_INVALID_ARG;  // also refuses NaN
  auto* motions = static_cast<tav_Mvec8Real*>(
      tav_Heap2_malloc(o->heap, (uint32_t)sizeof(tav_Mvec8Real) * (n > 0 ? n : 1)));
  if (!motions) return TAV_E_NO_MEMORY;
  const uint8_t* mb = block + TAV_P4_ALIGNMENT_HEADER + 4 * n;
  for (uint32_t k = 0; k < n; ++k) getMotion(mb + kMotionBytes * k, &motions[k]);

  uint32_t st = tav_Panorama4_init(o, (int32_t)w, (int32_t)h, format, version, aov);
  // Every list the shots live in is restored: ids, motion records (holding
  // the loaded motion), states and uses.
  uint32_t add = TAV_OK;
  for (uint32_t k = 0; k < n && !tav_failed(add); ++k) {
    const int32_t id = (int32_t)getU32(block + TAV_P4_ALIGNMENT_HEADER + 4 * k);
    tav_Panorama4MotionId mid;
    std::memset(&mid, 0, sizeof mid);
    mid.keyframe = -1;
    mid.motion = motions[k];
    const int32_t state = TAV_P4_SHOT_NORMAL, use = 1;
    add |= tav_ArrayList_add(&o->imageIdList, &id);
    add |= tav_ArrayList_add(&o->motionIdList, &mid);
    add |= tav_ArrayList_add(&o->imageStateList, &state);
    add |= tav_ArrayList_add(&o->imageUseList, &use);
  }
  if (tav_failed(add)) {
    tav_ArrayList_clear(&o->imageIdList);
    tav_ArrayList_clear(&o->motionIdList);
    tav_ArrayList_clear(&o->imageStateList);
    tav_ArrayList_clear(&o->imageUseList);
    tav_Heap2_free(o->heap, motions);
    return st | TAV_E_NO_MEMORY;
  }
  o->loadedMotions = motions;
  return st;
}

void tav_Panorama4_defaultAlignmentKey(uint8_t key[TAV_P4_CIPHER_KEY_BYTES]) {
  uint8_t mask = g_keyMaskSeed;
  for (uint32_t i = 0; i < TAV_P4_CIPHER_KEY_BYTES; ++i) {
    key[i] = static_cast<uint8_t>(kMaskedDefaultKey[i] ^ mask);
    mask = static_cast<uint8_t>(mask + kKeyMaskStep);
  }
}

uint32_t tav_Panorama4_setAlignmentKey(tav_Panorama4* o, const uint8_t* key, uint32_t length) {
  if (!o || !key || length < TAV_P4_CIPHER_KEY_MIN || length > TAV_P4_CIPHER_KEY_BYTES) return TAV_E_INVALID_ARG;
  std::memset(o->alignmentKey, 0, sizeof o->alignmentKey);
  std::memcpy(o->alignmentKey, key, length);
  o->alignmentKeyLength = length;
  return TAV_OK;
}

}  // extern "C"
