// Vector kernels behind the encoder input functions.
#pragma once
#include <cstdint>

extern "C" {

// One whole 8x8 block (block row i, column j of the MCU) of a 3- or 4-byte RGB
// source at src, channel byte positions order = {R, G, B}: luminance into the
// block, the chroma of each 2x2 group (rounded channel averages) into every
// Cb and Cr position its pixels map to. The same samples as the per-pixel
// group path.
void tav_qjx_JpegEncFunc_rgbGroupBlock_NEON(const uint8_t *src, uint32_t pitch, uint32_t bpp, const uint32_t order[3],
                                            uint8_t *luma, uint8_t *cb, uint8_t *cr, uint32_t h, uint32_t v, int32_t i,
                                            int32_t j);

}  // extern "C"
