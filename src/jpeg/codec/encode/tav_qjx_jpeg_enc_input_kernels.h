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

// One whole 8x8 block of a semiplanar source: y and c point at the block's
// first luma sample and its first chroma pair (of image row rowStart);
// chroma rows at half height for 4:2:0 sources; uFirst: U leads each pair.
// The same samples as the copying family's per-sample code.
void tav_qjx_JpegEncFunc_semiplanarBlock_NEON(const uint8_t *y, uint32_t pitchY, const uint8_t *c, uint32_t pitchC,
                                              uint32_t halfHeight, uint32_t uFirst, uint8_t *luma, uint8_t *cb,
                                              uint8_t *cr, uint32_t h, uint32_t v, int32_t i, int32_t j);

}  // extern "C"
