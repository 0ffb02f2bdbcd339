// Shared pieces of the kernel families inside the canvas kernel library.
#pragma once
#include <cstdint>

#include "canvas_kernels/tav_panorama4_image_func.h"

// The seven format families.
enum tav_P4Family : int32_t {
  TAV_P4FAM_YUV422_SEMIPLANAR = 0,
  TAV_P4FAM_YUV420_SEMIPLANAR = 1,
  TAV_P4FAM_YUV420_PLANAR = 2,
  TAV_P4FAM_UINT8888 = 3,
  TAV_P4FAM_YUV444_INTERLEAVED = 4,
  TAV_P4FAM_YUV422_INTERLEAVED = 5,
  TAV_P4FAM_YUV422_PLANAR = 6,
};

// Slots 0 to 3, 12 and 13 of a family.
void tav_p4_installLayoutSlots(Panorama4ImageFuncTable* table, tav_P4Family family);

// 32-bit two's-complement arithmetic with wrap-around.
static inline int32_t tav_p4_add(int32_t a, int32_t b) { return (int32_t)((uint32_t)a + (uint32_t)b); }
static inline int32_t tav_p4_sub(int32_t a, int32_t b) { return (int32_t)((uint32_t)a - (uint32_t)b); }
static inline int32_t tav_p4_mul(int32_t a, int32_t b) { return (int32_t)((uint32_t)a * (uint32_t)b); }
static inline int32_t tav_p4_shl(int32_t a, int32_t s) { return (int32_t)((uint32_t)a << s); }
