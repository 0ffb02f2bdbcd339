// Separable blur of float images through a transposed intermediate. The
// first pass filters every row of the source and writes it transposed into
// the intermediate (h rows become h columns); the second pass filters the
// rows of the intermediate and writes them transposed back, so both passes
// walk contiguous rows. Samples beyond an edge take the edge value. The
// whole source is read before the destination is written, so the
// destination may be the source itself.
#pragma once
#include <cstdint>

extern "C" {

// taps[0] is the centre tap, taps[1..radius] the taps of offsets +-1..radius.
// src and dst hold w x h floats with a row stride of w; tmp holds h x w.
void tav_FloatBlur_separable(float* dst, const float* src, float* tmp, int32_t w, int32_t h, const float* taps,
                             int32_t radius);

// Cuts a symmetric kernel at the first tap (walking out from the centre) that
// is not above limit: that tap and every one beyond it become 0. Returns the
// radius, the last offset whose tap was kept.
int32_t tav_FloatBlur_cutKernel(float* taps, int32_t half, float limit);

}  // extern "C"
