// Alignment data exchange with the host, the crop rectangle on the camera's
// tangent plane and the tracker's reliability sum.
#include <cmath>
#include <cstring>

#include "foundation/tav_raw_double.h"
#include "foundation/tav_status.h"
#include "interface/tav_if_internal.h"
#include "interface/tav_if_metadata.h"
#include "softgyro/tav_softgyro.h"
#include "velti_scope/tav_panorama4_query.h"

using namespace tav_if;

namespace {

constexpr uint32_t kHeader = TAV_P4_ALIGNMENT_HEADER, kPerFrame = TAV_P4_ALIGNMENT_PER_SHOT;
constexpr uint32_t kMotionDoubles = 12;
constexpr double kPi = 3.141592653589793;

uint32_t paddedSize(uint64_t bytes) { return (uint32_t)((bytes + 7u) & ~uint64_t{7}); }

uint32_t getU32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

double getF64(const uint8_t* p) {
  const uint64_t v = (uint64_t)getU32(p) | (uint64_t)getU32(p + 4) << 32;
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

// A deciphered blob of size bytes: its frame count must account for every
// byte (the padding zero), its frames must be of the size whose host frames
// the image callbacks accept, its engine version and angle of view must be
// ones the loader takes, its ids must fit the per-frame tables once each and
// its motions must be numbers. Noise from a changed or foreign blob fails
// here, before the panorama object is touched.
bool plausible(const tavrel_VeltiScope* c, const uint8_t* blob, uint32_t size) {
  const uint32_t n = getU32(blob);
  const uint64_t bytes = kHeader + (uint64_t)kPerFrame * n;
  if (bytes > size || paddedSize(bytes) != size) return false;
  for (uint64_t i = bytes; i < size; ++i) {
    if (blob[i] != 0) return false;
  }
  const uint32_t w = getU32(blob + 4), h = getU32(blob + 8), version = getU32(blob + 12);
  const bool input = w == (uint32_t)c->input_width && h == (uint32_t)c->input_height;
  const bool still = c->use_still_capture == 1 && w == (uint32_t)c->still_width && h == (uint32_t)c->still_height;
  const double aov = getF64(blob + 16);
  if (!(input || still) || (version != 1 && version != 2) || !(aov > 0.0 && aov < 180.0)) return false;
  uint8_t seen[TAV_IF_MAX_FRAMES / 8] = {};
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t id = getU32(blob + kHeader + 4 * k);
    if (id >= (uint32_t)TAV_IF_MAX_FRAMES || (seen[id / 8] >> (id % 8) & 1u)) return false;
    seen[id / 8] = (uint8_t)(seen[id / 8] | 1u << (id % 8));
  }
  const uint8_t* motions = blob + kHeader + 4 * (uint64_t)n;
  for (uint64_t i = 0; i < (uint64_t)n * kMotionDoubles; ++i) {
    if (!std::isfinite(getF64(motions + 8 * i))) return false;
  }
  return true;
}

// Loads a deciphered, checked blob; the context learns the frame ids so that
// the image callbacks fetch those frames from the host again.
uint32_t load(tavrel_VeltiScope* c, const uint8_t* blob, uint32_t size) {
  const uint32_t n = getU32(blob);
  // Every record first, so that running out of memory leaves the object as it was.
  for (uint32_t k = 0; k < n; ++k) {
    if (!tav_IF_frameRecord(c, (int32_t)getU32(blob + kHeader + 4 * k))) return TAV_E_NO_MEMORY;
  }
  uint32_t st = tav_Panorama4_loadAlignmentData(&c->panorama, blob, size, c->format);
  if (!tav_failed(st)) st = tav_ArrayList_copy(&c->loaded_frame_ids, tav_Panorama4_imageIds(&c->panorama));
  if (tav_failed(st)) {
    // The object may have been re-initialised part way: what was loaded
    // before is gone.
    c->state &= ~TAV_IF_STATE_LOADED;
    tav_ArrayList_clear(&c->loaded_frame_ids);
    return st;
  }
  for (uint32_t k = 0; k < n; ++k) {
    const int32_t id = (int32_t)getU32(blob + kHeader + 4 * k);
    detach(c->frame_images[id]);
    c->host_frame_images[id] = nullptr;
    c->host_frame_lends[id] = 0;
  }
  // The output is centred as after the capture's end: on the base motion
  // searched from the loaded motions.
  tav_Panorama4_setFlag(&c->panorama, 0, TAV_P4_F0_SEARCH_BASE, !tav_Panorama4_hasBaseOrientation(&c->panorama));
  c->state |= TAV_IF_STATE_LOADED;
  return TAV_OK;
}

}  // namespace

extern "C" {

uint32_t tavrel_VeltiScope_getAlignmentDataSize(tavrel_VeltiScopeHandle handle, uint32_t* size) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !size) return TAV_E_INVALID_ARG;
  uint32_t bytes = 0;
  const uint32_t st = tav_Panorama4_getAlignmentDataSize(&c->panorama, &bytes);
  if (tav_failed(st)) return st;
  *size = paddedSize(bytes);
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_getAlignmentData(tavrel_VeltiScopeHandle handle, uint8_t* buffer, uint32_t size) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !buffer) return TAV_E_INVALID_ARG;
  uint32_t expected = 0;
  uint32_t st = tavrel_VeltiScope_getAlignmentDataSize(handle, &expected);
  if (tav_failed(st)) return st;
  if (size != expected) return TAV_E_INVALID_ARG;
  std::memset(buffer, 0, size);
  st = tav_Panorama4_getAlignmentData(&c->panorama, buffer);
  if (!tav_failed(st)) st = tav_Panorama4_cipherAlignmentData(&c->panorama, buffer, size, 1);
  return st;
}

uint32_t tavrel_VeltiScope_setAlignmentData(tavrel_VeltiScopeHandle handle, const uint8_t* data, uint32_t size,
                                            uint32_t colourCorrection) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !data || size % 8 != 0 || size < kHeader) return TAV_E_INVALID_ARG;
  // A capture in progress owns the panorama object: loading would drop it.
  if (const uint32_t s = checkCall(c, TAV_IF_CALL_NOT_RUNNING)) return s;
  auto* blob = static_cast<uint8_t*>(tav_Heap2_malloc(&c->env, size));
  if (!blob) return TAV_E_NO_MEMORY;
  std::memcpy(blob, data, size);
  uint32_t st = tav_Panorama4_cipherAlignmentData(&c->panorama, blob, size, 0);
  if (!tav_failed(st)) st = plausible(c, blob, size) ? load(c, blob, size) : TAV_E_INVALID_ARG;
  tav_Heap2_free(&c->env, blob);
  if (tav_failed(st)) return st;
  if (colourCorrection) tav_Panorama4_setFlag(&c->panorama, 1, TAV_P4_F1_COLOR_CORRECTION, true);
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_setAlignmentKey(tavrel_VeltiScopeHandle handle, const uint8_t* key, uint32_t length) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c) return TAV_E_INVALID_ARG;
  return tav_Panorama4_setAlignmentKey(&c->panorama, key, length);
}

uint32_t tavrel_VeltiScope_getRectLocation(tavrel_VeltiScopeHandle handle, const int32_t rect[4],
                                           double corners[8]) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !rect || !corners) return TAV_E_INVALID_ARG;
  const uint32_t both = TAV_IF_STATE_ATTACHED | TAV_IF_STATE_ENDED;
  if ((c->state & both) != both && !(c->state & TAV_IF_STATE_LOADED)) return TAV_E_INVALID_STATE;
  int32_t w, h;
  tav_IF_outputFrameSize(c, &w, &h);
  double aov = 0.0;
  tav_Panorama4_getAngleOfViewDegree(&c->panorama, &aov);
  if (w <= 0 || h <= 0 || !(aov > 0.0 && aov < 180.0)) return TAV_E_INVALID_ARG;
  const double dw = w, dh = h;
  const double k = 2.0 * tav_RawDouble_tan(aov * kPi / 360.0) / tav_RawDouble_sqrt(dw * dw + dh * dh);
  const double x[2] = {rect[0] * k, rect[2] * k}, y[2] = {rect[1] * k, rect[3] * k};
  for (int i = 0; i < 4; ++i) {
    corners[2 * i] = x[i % 2];
    corners[2 * i + 1] = y[i / 2];
  }
  return TAV_OK;
}

uint32_t tavrel_VeltiScope_getAlignmentReliability(tavrel_VeltiScopeHandle handle, uint32_t* value) {
  tavrel_VeltiScope* c = contextOf(handle);
  if (!c || !value) return TAV_E_INVALID_ARG;
  tav_SoftGyro* gyro = nullptr;
  tav_Panorama4Engine_getSoftGyro(tav_Panorama4_engine(&c->panorama), &gyro);
  // The points of the finest level that the last model fit took.
  uint32_t sum = 0;
  if (gyro && gyro->lists && gyro->levelNum > 0) {
    const tav_SoftGyroFPList& list = gyro->lists[0];
    for (int32_t i = 0; list.used && i < list.count; ++i) sum += (uint32_t)list.used[i];
  }
  *value = sum;
  return TAV_OK;
}

}  // extern "C"
