// Byte sums over runs of packed 3- and 4-byte pixels, for the block means of
// the shrink to YUV 4:4:4: a scalar row function, its NEON twin (native on
// ARM64, through SIMDe elsewhere) and the wrapper that takes the vector path
// for runs of at least eight pixels. The sums are exact, so both paths agree.
#include "canvas_kernels/tav_panorama4_image_func_image.h"
#include "simd/tav_neon.h"

extern "C" {

void tav_p4_sumPixelsRow_C(const uint8_t* row, int32_t count, int32_t bpp, uint32_t* sums) {
  for (int32_t i = 0; i < count; ++i, row += bpp)
    for (int32_t b = 0; b < bpp; ++b) sums[b] += row[b];
}

void tav_p4_sumPixelsRow_NEON(const uint8_t* row, int32_t count, int32_t bpp, uint32_t* sums) {
  const int32_t vec = count & ~7;
  if (bpp == 4) {
    uint32x4_t acc = vdupq_n_u32(0);
    for (int32_t i = 0; i < vec; i += 4, row += 16) {
      const uint8x16_t px = vld1q_u8(row);  // four pixels, lanes in byte order
      const uint16x8_t lo = vmovl_u8(vget_low_u8(px)), hi = vmovl_u8(vget_high_u8(px));
      acc = vaddw_u16(acc, vget_low_u16(lo));
      acc = vaddw_u16(acc, vget_high_u16(lo));
      acc = vaddw_u16(acc, vget_low_u16(hi));
      acc = vaddw_u16(acc, vget_high_u16(hi));
    }
    uint32_t lanes[4];
    vst1q_u32(lanes, acc);
    for (int b = 0; b < 4; ++b) sums[b] += lanes[b];
  } else {
    uint32x4_t acc[3] = {vdupq_n_u32(0), vdupq_n_u32(0), vdupq_n_u32(0)};
    for (int32_t i = 0; i < vec; i += 8, row += 24) {
      const uint8x8x3_t px = vld3_u8(row);  // eight pixels, one vector per byte position
      for (int b = 0; b < 3; ++b) acc[b] = vpadalq_u16(acc[b], vmovl_u8(px.val[b]));
    }
    for (int b = 0; b < 3; ++b) {
      uint32_t lanes[4];
      vst1q_u32(lanes, acc[b]);
      sums[b] += lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
  }
  tav_p4_sumPixelsRow_C(row, count - vec, bpp, sums);
}

void tav_p4_sumPixelsRow(const uint8_t* row, int32_t count, int32_t bpp, uint32_t* sums) {
  if (count >= 8)
    tav_p4_sumPixelsRow_NEON(row, count, bpp, sums);
  else
    tav_p4_sumPixelsRow_C(row, count, bpp, sums);
}

}  // extern "C"
