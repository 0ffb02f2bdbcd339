// Feature data of the soft gyro: the tracked base points of every level (and
// of the full-resolution list), optionally with the coarsest base level, as
// little-endian words and packed blocks.
#include <cstring>

#include "softgyro/tav_softgyro.h"
#include "softgyro/tav_softgyro_bytes.h"

namespace {

uint32_t packedSizeOf(int32_t kind) {
  tav_SoftGyroBlock t;
  if (tav_failed(tav_SoftGyroBlock_getFuncTbl(&t, kind))) return 0;
  return (uint32_t)t.getPackedSize();
}

uint64_t listBytes(const tav_SoftGyroFPList* l) {
  uint32_t s = 0;
  tav_SoftGyroFPList_getDumpSize(l, &s);
  return s;
}

// Bounded reader over the data.
struct Reader {
  const uint8_t* p;
  uint64_t left;
  bool word(uint32_t* v) {
    if (left < 4) return false;
    *v = tav_sgGet32(p);
    p += 4;
    left -= 4;
    return true;
  }
  bool skip(uint64_t n) {
    if (left < n) return false;
    p += n;
    left -= n;
    return true;
  }
};

}  // namespace

extern "C" {

uint32_t tav_SoftGyro_getFeatDataSize(tav_SoftGyro* sg, uint32_t* size, int32_t withImage) {
  if (!sg || !size) return TAV_E_INVALID_ARG;
  if (sg->state != 2) return TAV_E_INVALID_STATE;
  const int32_t L = sg->levelNum;
  uint64_t n = 4 + 4 * (uint64_t)L;
  for (int32_t k = 0; k < L; ++k) n += listBytes(&sg->lists[k]);
  n += 4;
  if (sg->fullResFlag) n += 4 + listBytes(&sg->fullResList);
  n += 4;
  if (withImage) {
    const tav_Image* c = &sg->basePyramid[L - 1];
    n += ((uint64_t)c->width * (uint64_t)c->height + 3) & ~(uint64_t)3;
  }
  if (n > 0xffffffffu) return TAV_E_INVALID_ARG;
  *size = (uint32_t)n;
  return TAV_OK;
}

uint32_t tav_SoftGyro_dumpFeatData(tav_SoftGyro* sg, uint8_t* out, int32_t withImage) {
  if (!sg || !out) return TAV_E_INVALID_ARG;
  if (sg->state != 2) return TAV_E_INVALID_STATE;
  const int32_t L = sg->levelNum;
  uint32_t st = 0;
  tav_sgPut32(out, (uint32_t)L);
  out += 4;
  auto putList = [&](const tav_SoftGyroFPList* l) {
    tav_sgPut32(out, (uint32_t)l->count);
    out += 4;
    st |= tav_SoftGyroFPList_dumpPacked(l, out);
    out += listBytes(l);
  };
  for (int32_t k = 0; k < L; ++k) putList(&sg->lists[k]);
  tav_sgPut32(out, sg->fullResFlag ? 1u : 0u);
  out += 4;
  if (sg->fullResFlag) putList(&sg->fullResList);
  tav_sgPut32(out, withImage ? 1u : 0u);
  out += 4;
  if (withImage) {
    const tav_Image* c = &sg->basePyramid[L - 1];
    for (int32_t y = 0; y < c->height; ++y, out += c->width)
      std::memcpy(out, c->plane0 + (int64_t)y * c->pitch0, (size_t)c->width);
  }
  return st;
}

uint32_t tav_SoftGyro_loadFeatData(tav_SoftGyro* sg, const uint8_t* in, uint32_t size) {
  if (!sg || !in) return TAV_E_INVALID_ARG;
  if (sg->state < 1) return TAV_E_INVALID_STATE;
  const int32_t L = sg->levelNum;
  const uint64_t per = packedSizeOf(sg->blockKind);
  if (per == 0) return TAV_E_INVALID_ARG;
  // Check the whole layout before anything is changed: the level count must
  // be this soft gyro's, every point count must fit a level list, and every
  // block must lie inside the data.
  Reader r{in, size};
  uint32_t v;
  if (!r.word(&v) || v != (uint32_t)L) return TAV_E_INVALID_ARG;
  const uint64_t maxPoints = sg->pointsPerLevel > 0 ? (uint64_t)sg->pointsPerLevel : 0;
  for (int32_t k = 0; k < L; ++k)
    if (!r.word(&v) || v > maxPoints || !r.skip(v * per)) return TAV_E_INVALID_ARG;
  uint32_t fullRes;
  if (!r.word(&fullRes) || fullRes > 1) return TAV_E_INVALID_ARG;
  // Full-resolution points need the solver that init makes for them.
  if (fullRes && !sg->fullResSolver.modelRecord) return TAV_E_INVALID_ARG;
  if (fullRes && (!r.word(&v) || v > maxPoints || !r.skip(v * per))) return TAV_E_INVALID_ARG;
  uint32_t withImage;
  if (!r.word(&withImage) || withImage > 1) return TAV_E_INVALID_ARG;
  tav_Image* coarse = &sg->basePyramid[L - 1];
  const bool pixels = withImage && coarse->format == TAV_FMT_UINT8;
  if (pixels && !r.skip((uint64_t)coarse->width * (uint64_t)coarse->height)) return TAV_E_INVALID_ARG;

  uint32_t st = 0;
  const uint8_t* p = in + 4;
  for (int32_t k = 0; k < L; ++k) {
    const uint32_t n = tav_sgGet32(p);
    p += 4;
    st |= tav_SoftGyroFPList_loadPacked(&sg->lists[k], (int32_t)n, p, sg->blockKind);
    sg->lists[k].blockKind = sg->blockKind;
    p += n * per;
  }
  p += 4;
  sg->fullResFlag = (int32_t)fullRes;
  if (fullRes) {
    const uint32_t n = tav_sgGet32(p);
    p += 4;
    st |= tav_SoftGyroFPList_loadPacked(&sg->fullResList, (int32_t)n, p, sg->blockKind);
    sg->fullResList.blockKind = sg->blockKind;
    p += n * per;
  }
  p += 4;
  if (pixels) {
    for (int32_t y = 0; y < coarse->height; ++y, p += coarse->width)
      std::memcpy(coarse->plane0 + (int64_t)y * coarse->pitch0, p, (size_t)coarse->width);
  }
  // The coarse image stays: it is the previous frame's, which the next
  // incremental search compares with, while the owner gives the motion from
  // the loaded base to that frame with setState.
  if (tav_failed(st)) {
    // A block that could not be read leaves no half-loaded base behind.
    for (int32_t k = 0; k < L; ++k) tav_SoftGyroFPList_clear(&sg->lists[k]);
    tav_SoftGyroFPList_clear(&sg->fullResList);
    return st;
  }
  tav_Mvec8Real_setIdentity(&sg->currentMotion);
  sg->state = 2;
  return TAV_OK;
}

}  // extern "C"
