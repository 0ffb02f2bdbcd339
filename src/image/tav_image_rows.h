// Row kernels of the image conversions. Each conversion has one scalar row
// function; where a vector variant exists it sits beside it (suffix _NEON) and
// gives the same bytes. The exported conversions walk rows and call these.
#pragma once
#include <cstdint>

// Where the channels of one output pixel go: R, G, B and A byte positions
// (a < 0: no alpha byte) and the pixel's size in bytes.
struct tav_RgbOut {
  int8_t r, g, b, a;
  int32_t bpp;
};

// n pixels from a row of Y samples whose chroma is halved horizontally: pixel
// i takes u[(i >> 1) * step] and v[(i >> 1) * step] (step 2: interleaved
// chroma pairs, step 1: separate planes). Row starts at an even column.
void tav_row_yuvHalfToRgb_C(const uint8_t* y, const uint8_t* u, const uint8_t* v, int step,
                            uint8_t* dst, int n, const tav_RgbOut* out);
void tav_row_yuvHalfToRgb_NEON(const uint8_t* y, const uint8_t* u, const uint8_t* v, int step,
                               uint8_t* dst, int n, const tav_RgbOut* out);

// RGB888 row (bytes R, G, B) to RGB565 words in machine byte order (dst
// need not be 2-byte aligned).
void tav_row_rgb888ToRgb565_C(const uint8_t* src, uint8_t* dst, int n);
void tav_row_rgb888ToRgb565_NEON(const uint8_t* src, uint8_t* dst, int n);

// RGB888 row (bytes R, G, B) to a Y row; with chroma (u, v non-null) also the
// pair chroma of every whole pixel pair and the one-pixel chroma of an odd
// last pixel, written at u[k * step], v[k * step] for pair k.
void tav_row_rgb888ToYuvHalf_C(const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v, int step, int n);
void tav_row_rgb888ToYuvHalf_NEON(const uint8_t* src, uint8_t* y, uint8_t* u, uint8_t* v, int step,
                                  int n);

// Luminance shrink rows of one-byte samples (f = 1..4): out[x] by the rules of
// the luminance extraction from rows r0 (cell row 0), r1 (cell row 1, f = 2)
// or r2 (cell row 2, f = 3, 4).
void tav_row_shrink8_C(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f);
void tav_row_shrink8_NEON(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f);

// The row kernel the conversions use. On ARM every conversion takes the vector
// kernel. Elsewhere the vector kernels run through an emulation layer: the
// colour kernels still gain from it, while the shrink kernels, which are
// mostly de-interleaving loads, are faster as plain loops the compiler
// vectorises itself. The tests compare both variants on every platform.
#if defined(__aarch64__) || defined(__ARM_NEON)
#define TAV_ROW(name) name##_NEON
#define TAV_ROW_SHRINK(name) name##_NEON
#else
#define TAV_ROW(name) name##_NEON
#define TAV_ROW_SHRINK(name) name##_C
#endif

// Luminance shrink rows of three- and four-byte pixels (bpp 3 or 4), f = 1..4,
// by the rules of tav_row_shrink8; r0 and rk point at the luminance byte of
// the row's first pixel. Scalar, four outputs per step.
void tav_row_shrinkPixelByte_C(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f, int bpp);

// 4:2:2 interleaved luminance shrink rows (f = 1..4). r0 and rk start at a
// 4-byte group boundary; y0 and y1 are the Y offsets within a group.
void tav_row_shrink422_C(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f, int y0, int y1);
void tav_row_shrink422_NEON(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f, int y0, int y1);

// RGB565 luminance shrink rows (f = 1..4): four times the green field, by the
// same rules. Rows start at the rectangle's left word.
void tav_row_shrink565_C(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f);
void tav_row_shrink565_NEON(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f);

// Bayer green rows of 8-bit (bytes 1) or 16-bit (bytes 2) samples scaled by
// >> s, for f = 1, 2 and 4. ph0 is the column offset (0 or 1) of the first
// green in row r0 relative to the rectangle's left; rk is the cell's row 1
// (f = 2) or row 2 (f = 4), whose first green lies at 1 - ph0 (f = 2) or ph0
// (f = 4). Factor 1 writes each green to both outputs of its pair.
void tav_row_shrinkGreen_C(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f, int ph0,
                           int bytes, int s);
void tav_row_shrinkGreen_NEON(const uint8_t* r0, const uint8_t* rk, uint8_t* out, int w, int f, int ph0,
                              int bytes, int s);

// Bayer green rows at factor 3 from the cell's rows 0, 1 and 2: a cell whose
// corner is green averages its four corners, any other cell its four edge
// centres. corner0 is 1 when the first cell's corner is green; the pattern
// alternates from cell to cell. Two cells per step in the scalar form.
void tav_row_shrinkGreen3_C(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* out, int w,
                            int corner0, int bytes, int s);
void tav_row_shrinkGreen3_NEON(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint8_t* out, int w,
                               int corner0, int bytes, int s);

// 8-bit Bayer green rows at factor 5 from the cell's rows 1 and 3: a cell
// whose pixel (1, 1) is green averages columns 1 and 3 of both rows, any
// other cell columns 0 and 2 of row 1 and 2 and 4 of row 3. green0 is 1 when
// the first cell's (1, 1) is green; the pattern alternates from cell to cell.
void tav_row_shrinkGreen5_C(const uint8_t* r1, const uint8_t* r3, uint8_t* out, int w, int green0);
void tav_row_shrinkGreen5_NEON(const uint8_t* r1, const uint8_t* r3, uint8_t* out, int w, int green0);

// Column sums of the general green rule: acc[k] += sample 2k of the row, for
// every 2k < n (the caller starts the row at its first green, so every second
// sample is green). Samples are bytes (1) or 16-bit words (2).
void tav_row_addGreens_C(const uint8_t* row, uint32_t* acc, int n, int bytes);
void tav_row_addGreens_NEON(const uint8_t* row, uint32_t* acc, int n, int bytes);
