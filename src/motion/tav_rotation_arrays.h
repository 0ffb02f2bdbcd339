// The four arrays of the two rotation models (angles, image moments, pair
// moments, fixed-angle bytes), allocated, resized and copied together. Both
// records name them alike; they differ in the element type of the image
// moments (15 doubles per image, or one record per image).
#pragma once
#include <cstdint>
#include <type_traits>

#include "foundation/tav_heap2.h"
#include "foundation/tav_status.h"
#include "motion/tav_milsm8r.h"
#include "motion/tav_milsm_common.h"

namespace tav_motion {

// Pair blocks of the free images 1 <= i < j <= n-1 (at least one).
inline uint64_t rotationPairCount(int32_t n) {
  uint64_t f = (uint64_t)(n - 1);
  uint64_t c = f * (f - 1) / 2;
  return c < 1 ? 1 : c;
}

template <typename M>
struct RotationArrays {
  using Image = std::remove_pointer_t<decltype(M::imageMoments)>;
  using Pair = std::remove_pointer_t<decltype(M::pairMoments)>;
  static constexpr uint64_t kImageStride = std::is_same_v<Image, double> ? 15 : 1;

  double* angles = nullptr;
  Image* image = nullptr;
  Pair* pairs = nullptr;
  uint8_t* fixed = nullptr;

  bool allocate(tav_Heap2* arena, int32_t n) {
    uint64_t f = (uint64_t)(n - 1);
    angles = allocArray<double>(arena, 3 * f);
    image = allocArray<Image>(arena, kImageStride * f);
    pairs = allocArray<Pair>(arena, rotationPairCount(n));
    fixed = allocArray<uint8_t>(arena, 3 * (uint64_t)n);
    if (angles && image && pairs && fixed) {
      zeroArray(angles, 3 * f);
      zeroArray(image, kImageStride * f);
      zeroArray(pairs, rotationPairCount(n));
      zeroArray(fixed, 3 * (uint64_t)n);
      return true;
    }
    release(arena);
    return false;
  }
  void release(tav_Heap2* arena) {
    freeArray(arena, angles);
    freeArray(arena, image);
    freeArray(arena, pairs);
    freeArray(arena, fixed);
  }
  static RotationArrays of(M* m) { return {m->angles, m->imageMoments, m->pairMoments, m->fixedAngles}; }
  void adoptInto(M* m) const {
    m->angles = angles, m->imageMoments = image, m->pairMoments = pairs, m->fixedAngles = fixed;
  }
};

template <typename M>
bool rotationHasArrays(const M* m) {
  return m->angles && m->imageMoments && m->pairMoments && m->fixedAngles;
}

template <typename M>
void rotationReleaseArrays(M* m) {
  RotationArrays<M> a = RotationArrays<M>::of(m);
  a.release(m->arena);
  a.adoptInto(m);
}

// Fresh zeroed arrays for n images (n >= 2).
template <typename M>
uint32_t rotationInitArrays(M* m, int32_t n) {
  rotationReleaseArrays(m);
  if (n < 2) return TAV_E_INVALID_ARG;
  RotationArrays<M> a;
  if (!a.allocate(m->arena, n)) return TAV_E_NO_MEMORY;
  a.adoptInto(m);
  m->imageNum = n;
  return TAV_OK;
}

// Angles, image moments and pair moments back to zero (fixed angles kept).
template <typename M>
void rotationZeroData(M* m) {
  uint64_t f = (uint64_t)(m->imageNum - 1);
  zeroArray(m->angles, 3 * f);
  zeroArray(m->imageMoments, RotationArrays<M>::kImageStride * f);
  zeroArray(m->pairMoments, rotationPairCount(m->imageNum));
}

// New arrays for n images keeping the data of the first min(old, n) images;
// on an allocation failure the model is left as it was.
template <typename M>
uint32_t rotationResize(M* m, int32_t n) {
  RotationArrays<M> a;
  if (!a.allocate(m->arena, n)) return TAV_E_NO_MEMORY;
  const int32_t old = m->imageNum;
  const int32_t keep = n < old ? n : old;
  copyArray(a.angles, m->angles, 3 * (uint64_t)(keep - 1));
  copyArray(a.image, m->imageMoments, RotationArrays<M>::kImageStride * (uint64_t)(keep - 1));
  for (int32_t j = 2; j <= keep - 1; ++j)
    for (int32_t i = 1; i < j; ++i)
      a.pairs[tav_MILsm8R_pairIndex(n, i, j)] = m->pairMoments[tav_MILsm8R_pairIndex(old, i, j)];
  copyArray(a.fixed, m->fixedAngles, 3 * (uint64_t)keep);
  rotationReleaseArrays(m);
  a.adoptInto(m);
  m->imageNum = n;
  return TAV_OK;
}

// The camera and the contents of the four arrays (same image counts).
template <typename M>
void rotationCopyData(M* dst, const M* src) {
  const int32_t n = src->imageNum;
  dst->width = src->width, dst->height = src->height, dst->aov = src->aov;
  dst->focal = src->focal, dst->centerX = src->centerX, dst->centerY = src->centerY;
  copyArray(dst->angles, src->angles, 3 * (uint64_t)(n - 1));
  copyArray(dst->imageMoments, src->imageMoments, RotationArrays<M>::kImageStride * (uint64_t)(n - 1));
  copyArray(dst->pairMoments, src->pairMoments, rotationPairCount(n));
  copyArray(dst->fixedAngles, src->fixedAngles, 3 * (uint64_t)n);
}

}  // namespace tav_motion
