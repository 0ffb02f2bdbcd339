// Which coefficients of a block are nonzero, in coding order: the vector form
// and its portable twin.
#include "jpeg/codec/entropy/tav_qjx_jpeg_huffman_dec.h"
#include "jpeg/codec/entropy/tav_qjx_jpeg_nonzero_mask_neon.h"

extern "C" {

uint64_t tav_qjx_JpegDecFunc_nonzeroMask(const int16_t *block, const uint8_t *zz) {
  return tav_qjx_JpegDecFunc_nonzeroMaskInline(block, zz);
}

uint64_t tav_qjx_JpegDecFunc_nonzeroMask_C(const int16_t *block, const uint8_t *zz) {
  uint64_t mask = 0;
  for (int k = 0; k < 64; ++k) mask |= uint64_t(block[zz[k]] != 0) << k;
  return mask;
}

}  // extern "C"
