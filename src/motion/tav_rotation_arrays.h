// The four arrays of the two rotation models (angles, image moments, pair
// moments, fixed-angle bytes), allocated, resized and copied together. Both
// records name them alike; they differ in the element type of the image
// moments (15 doubles per image, or one record per image).
//
// Behind the pair blocks, in the same arena block, every pair (i, j) also
// keeps its side: the symmetric moments that its rays of image i added to
// image i's block. Removing image j takes them back out, so that a shrunk
// model holds what a model of the remaining images alone would hold.
#pragma once
#include <cstdint>
#include <type_traits>

#include "foundation/tav_heap2.h"
#include "foundation/tav_status.h"
#include "motion/tav_milsm8r.h"
#include "motion/tav_milsm8r_fixed_point.h"
#include "motion/tav_milsm_common.h"
#include "motion/tav_motion_util.h"

namespace tav_motion {

// Pair blocks of the free images 1 <= i < j <= n-1 (at least one).
inline uint64_t rotationPairCount(int32_t n) {
  uint64_t f = (uint64_t)(n - 1);
  uint64_t c = f * (f - 1) / 2;
  return c < 1 ? 1 : c;
}

// The side of a pair, in the accumulator kinds of the model's image moments.
struct RotationPairSideReal {
  double real[6];
};
struct RotationPairSideMixed {
  double real[6];
  int32_t fixed[6];
};

// Image block -= side.
inline void takeBackSide(double* imageBlock, const RotationPairSideReal& s) {
  for (int k = 0; k < 6; ++k) imageBlock[k] -= s.real[k];
}
inline void takeBackSide(tav_MILsm8RFixedPointImageMoments* imageBlock, const RotationPairSideMixed& s) {
  for (int k = 0; k < 6; ++k) {
    imageBlock->real[k] -= s.real[k];
    imageBlock->fixed[k] = wsub(imageBlock->fixed[k], s.fixed[k]);
  }
}

template <typename M>
struct RotationArrays {
  using Image = std::remove_pointer_t<decltype(M::imageMoments)>;
  using Pair = std::remove_pointer_t<decltype(M::pairMoments)>;
  static constexpr bool kRealImage = std::is_same_v<Image, double>;
  static constexpr uint64_t kImageStride = kRealImage ? 15 : 1;
  using Side = std::conditional_t<kRealImage, RotationPairSideReal, RotationPairSideMixed>;
  static_assert(sizeof(Pair) % alignof(Side) == 0, "pair sides follow the pair blocks");

  double* angles = nullptr;
  Image* image = nullptr;
  Pair* pairs = nullptr;
  uint8_t* fixed = nullptr;

  // The sides behind the pair blocks of a model of n images.
  static Side* sides(Pair* pairs, int32_t n) { return reinterpret_cast<Side*>(pairs + rotationPairCount(n)); }
  static const Side* sides(const Pair* pairs, int32_t n) {
    return reinterpret_cast<const Side*>(pairs + rotationPairCount(n));
  }

  bool allocate(tav_Heap2* arena, int32_t n) {
    uint64_t f = (uint64_t)(n - 1);
    const uint64_t pairCount = rotationPairCount(n);
    angles = allocArray<double>(arena, 3 * f);
    image = allocArray<Image>(arena, kImageStride * f);
    void* pairBlock = allocArray<uint8_t>(arena, pairCount * (sizeof(Pair) + sizeof(Side)));
    pairs = static_cast<Pair*>(pairBlock);
    fixed = allocArray<uint8_t>(arena, 3 * (uint64_t)n);
    if (angles && image && pairs && fixed) {
      zeroArray(angles, 3 * f);
      zeroArray(image, kImageStride * f);
      zeroArray(pairs, pairCount);
      zeroArray(sides(pairs, n), pairCount);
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

// The side of the pair (i, j), 1 <= i < j <= n-1.
template <typename M>
typename RotationArrays<M>::Side& rotationPairSide(M* m, int32_t i, int32_t j) {
  return RotationArrays<M>::sides(m->pairMoments, m->imageNum)[tav_MILsm8R_pairIndex(m->imageNum, i, j)];
}

// Angles, image moments and pair moments back to zero (fixed angles kept).
template <typename M>
void rotationZeroData(M* m) {
  uint64_t f = (uint64_t)(m->imageNum - 1);
  zeroArray(m->angles, 3 * f);
  zeroArray(m->imageMoments, RotationArrays<M>::kImageStride * f);
  zeroArray(m->pairMoments, rotationPairCount(m->imageNum));
  zeroArray(RotationArrays<M>::sides(m->pairMoments, m->imageNum), rotationPairCount(m->imageNum));
}

// New arrays for n images keeping the data of the first min(old, n) images;
// on an allocation failure the model is left as it was. The pairs of a
// remaining image with a removed one are taken back out of its moments.
template <typename M>
uint32_t rotationResize(M* m, int32_t n) {
  using Arrays = RotationArrays<M>;
  Arrays a;
  if (!a.allocate(m->arena, n)) return TAV_E_NO_MEMORY;
  const int32_t old = m->imageNum;
  const int32_t keep = n < old ? n : old;
  copyArray(a.angles, m->angles, 3 * (uint64_t)(keep - 1));
  copyArray(a.image, m->imageMoments, Arrays::kImageStride * (uint64_t)(keep - 1));
  typename Arrays::Side* newSides = Arrays::sides(a.pairs, n);
  const typename Arrays::Side* oldSides = Arrays::sides(m->pairMoments, old);
  for (int32_t j = 2; j <= keep - 1; ++j)
    for (int32_t i = 1; i < j; ++i) {
      const int32_t from = tav_MILsm8R_pairIndex(old, i, j), to = tav_MILsm8R_pairIndex(n, i, j);
      a.pairs[to] = m->pairMoments[from];
      newSides[to] = oldSides[from];
    }
  for (int32_t j = keep; j < old; ++j)
    for (int32_t i = 1; i < keep; ++i)
      takeBackSide(a.image + Arrays::kImageStride * (uint64_t)(i - 1), oldSides[tav_MILsm8R_pairIndex(old, i, j)]);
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
  copyArray(RotationArrays<M>::sides(dst->pairMoments, n), RotationArrays<M>::sides(src->pairMoments, n),
            rotationPairCount(n));
  copyArray(dst->fixedAngles, src->fixedAngles, 3 * (uint64_t)n);
}

}  // namespace tav_motion
