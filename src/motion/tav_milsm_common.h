// Helpers shared by the multi-image models: arena arrays whose byte size is
// checked against the 32-bit allocator, and index checks of correspondences.
#pragma once
#include <cstdint>

#include "foundation/tav_heap2.h"

namespace tav_motion {

// An array of count elements from the arena, or null when it is exhausted or
// the byte size does not fit the allocator's 32-bit request.
template <typename T>
T* allocArray(tav_Heap2* arena, uint64_t count) {
  uint64_t bytes = count * sizeof(T);
  if (count != 0 && bytes / count != sizeof(T)) return nullptr;
  if (bytes > 0xFFFFFF00ull) return nullptr;
  return static_cast<T*>(tav_Heap2_malloc(arena, (uint32_t)bytes));
}

template <typename T>
void freeArray(tav_Heap2* arena, T*& p) {
  if (p) tav_Heap2_free(arena, p);
  p = nullptr;
}

template <typename T>
void zeroArray(T* p, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) p[i] = T{};
}

template <typename T>
void copyArray(T* dst, const T* src, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) dst[i] = src[i];
}

// Arrays taken from the arena for one solve. Every array taken is given back,
// in the order it was taken, when the holder goes out of scope.
class ScratchArrays {
 public:
  explicit ScratchArrays(tav_Heap2* arena) : arena_(arena) {}
  ~ScratchArrays() {
    for (int i = 0; i < held_; ++i) freeArray(arena_, arrays_[i]);
  }
  ScratchArrays(const ScratchArrays&) = delete;
  ScratchArrays& operator=(const ScratchArrays&) = delete;

  // count elements, or null (and complete() false) when the arena has none.
  template <typename T>
  T* take(uint64_t count) {
    if (held_ == kCapacity) {
      complete_ = false;
      return nullptr;
    }
    T* p = allocArray<T>(arena_, count);
    if (!p) complete_ = false;
    arrays_[held_++] = p;
    return p;
  }

  // True when every take returned an array.
  bool complete() const { return complete_; }

 private:
  static constexpr int kCapacity = 8;
  tav_Heap2* arena_;
  void* arrays_[kCapacity] = {};
  int held_ = 0;
  bool complete_ = true;
};

// Two different images of a model of n images.
inline bool validPair(int32_t i, int32_t j, int32_t n) {
  return i >= 0 && j >= 0 && i < n && j < n && i != j;
}

inline bool validImage(int32_t k, int32_t n) { return k >= 0 && k < n; }

// A model record zeroed over its arena, with the failure word of "not
// solved yet".
template <typename M>
uint32_t constructModel(M* m, tav_Heap2* arena) {
  *m = M{};
  m->arena = arena;
  m->failureCode = 4;
  return 0;
}

template <typename M>
uint32_t reportFailureCode(const M* m, uint32_t* code) {
  if (!code) return 0x80000001u;
  *code = (uint32_t)m->failureCode;
  return 0;
}

// Orders a correspondence so that i < j: an add with i > j is the add with
// the two images (indices and points) exchanged.
template <typename T>
inline void orderPair(int32_t& i, int32_t& j, T& xi, T& yi, T& xj, T& yj) {
  if (i <= j) return;
  int32_t t = i;
  i = j, j = t;
  T v = xi;
  xi = xj, xj = v;
  v = yi;
  yi = yj, yj = v;
}

constexpr double kQ15ToReal = 3.0517578125e-05;  // 2^-15

}  // namespace tav_motion
