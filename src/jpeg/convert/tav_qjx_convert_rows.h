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
// Pixel j takes pair j >> 1, or (j + 1) >> 1 when the first pixel is alone;
// pixels past the last of the nPairs pairs take the last one.
void yuvRow(RowLayout layout, const uint8_t *y, const uint8_t *pairs, int32_t uOffset,
            uint8_t *out, int32_t n, bool firstAlone, int32_t nPairs);

// nPairs pairs of 3- or 4-byte RGB pixels (R, G, B at oR, oG, oB) into luma
// and, when pairs is not null, one chroma pair per two pixels from their
// mean, U first when uFirst: Y = min((9798 R + 19235 G + 3735 B) >> 15, 255),
// U = ((-5538 R - 10846 G + 16384 B) >> 15) + 128, V = ((16384 R - 13730 G
// - 2654 B) >> 15) + 128. Returns false for a layout it has no row for.
bool rgbToYuvRow(const uint8_t *src, int32_t bpp, int32_t oR, int32_t oG, int32_t oB,
                 uint8_t *luma, uint8_t *pairs, bool uFirst, int32_t nPairs);

// n two-byte pairs with their bytes exchanged.
void swapPairs(const uint8_t *from, uint8_t *to, int32_t n);

}  // namespace tav_qjx_convert
