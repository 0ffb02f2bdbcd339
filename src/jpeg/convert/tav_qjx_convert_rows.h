// Row functions of the converter's common case: a semiplanar picture read at
// one source column per destination pixel, written into contiguous RGB
// pixels. Pixels 2j and 2j + 1 take chroma pair j; pixel j's luma is y[j].
// The colour is the converter's: R = clamp(Y + ((45941 V') >> 15)),
// G = clamp(Y + ((-11272 U' - 23396 V') >> 15)), B = clamp(Y + ((58065 U') >> 15)),
// exactly the Q15 equations with Y << 15 taken out of the floor.
// A scalar row function and a NEON twin behind one wrapper.
#pragma once
#include <cstdint>

namespace tav_qjx_convert {

enum RowLayout { kRowBgra, kRowRgba, kRowAbgr, kRowRgb, kRowBgr, kRowRgb565, kRowNone };

// Layout of a destination from its component offsets (alpha -1 for 3 bytes),
// or kRowNone.
RowLayout rowLayoutOf(int32_t oR, int32_t oG, int32_t oB, int32_t oA, int bytes);

// n pixels; uOffset is 0 when U comes first in a pair, 1 when V does. Alpha 0.
void yuvRow(RowLayout layout, const uint8_t *y, const uint8_t *pairs, int32_t uOffset,
            uint8_t *out, int32_t n);

}  // namespace tav_qjx_convert
