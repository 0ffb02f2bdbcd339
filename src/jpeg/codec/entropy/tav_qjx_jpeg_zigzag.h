// Zig-zag order of the codec's column-major blocks: position k of the
// standard zig-zag scan holds the coefficient at index 8u + v (horizontal
// frequency u, vertical frequency v). Positions 64 to 79 repeat 63, so that a
// run carried past the end of a block by damaged data stays inside it.
#pragma once
#include <cstdint>

extern "C" {

enum { TAV_QJX_ZIGZAG_SIZE = 80 };
extern const uint8_t tav_qjx_JpegZigzag[TAV_QJX_ZIGZAG_SIZE];

// AAN scale factors in Q14, index 8u + v: the decoder folds them into its
// dequantisation table, the encoder into its quantisation reciprocals.
extern const uint16_t tav_qjx_JpegAanScale[64];

}  // extern "C"
