// Decoder output classes of the packed RGB families: RGB565, dithered RGB565,
// RGB888/BGR888 and the twelve 32-bit orders. Per pixel, with u = Cb - 128,
// v = Cr - 128, t = T[Y] (Q15 tone table):
//   R = (t + 45941 v) >> 15, G = (t - 11272 u - 23396 v) >> 15, B = (t + 58065 u) >> 15
// looked up in the clamp table. Whole 8 x 8 blocks at full scale go to the
// vector block kernels.
#include <cstring>
#include "jpeg/base/tav_qjx_image_helpers.h"
#include "jpeg/base/tav_qjx_util.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec_block_out.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec_image_func.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec_image_paths.h"

namespace {

using tav_qjx_dec_out::Chroma;

// Turns YCbCr samples into packed RGB pixels, with one context and one class of static functions
// per pixel format. A context gathers the image, clamp table, tone table and any channel positions
// or dither state; the class functions take it and write through it into plane 0. Whole blocks,
// MCUs and rows are offered to vector kernels first by functions that return false when they wrote
// nothing, while the per-pixel store covers any tone curve. The dither state in the environment is
// shared by all dithered output, so there the order of pixels affects the result.
struct RgbCtx {
  tav_qjx_Image *img;
  const uint8_t *clamp;
  const uint32_t *tone;
  RgbCtx(tav_qjx_Image *image, const uint8_t *c) : img(image), clamp(c), tone(image->env->toneTable) {}
  // The row offset is formed in size_t, so a tall image with a wide pitch does not overflow int.
  uint8_t *at(int x, int y, int bpp) const {
    return img->plane0 + static_cast<size_t>(y) * img->pitch0 + static_cast<size_t>(x) * bpp;
  }
  void rgb(uint8_t y, uint8_t cb, uint8_t cr, uint8_t out[3]) const {
    const int32_t t = static_cast<int32_t>(tone[y]), u = int32_t(cb) - 128, v = int32_t(cr) - 128;
    // No range check is needed while tone values stay within 0 to 255 << 15: red then indexes from
    // -180 to 433 and blue, the widest, from -227 to 480, inside the table's -512 to 511.
    out[0] = clamp[(t + 45941 * v) >> 15];
    out[1] = clamp[(t - 11272 * u - 23396 * v) >> 15];
    out[2] = clamp[(t + 58065 * u) >> 15];
  }
};

inline void store565(uint8_t *p, const uint8_t c[3]) {
  // Low bits are cut off, not rounded, and the low byte is stored first whatever the host's byte
  // order. For 100, 150, 200 the parts are 0x6000, 0x04A0 and 0x19, so px is 0x64B9 and the bytes
  // are B9, 64.
  const uint32_t px = uint32_t(c[0] & 0xF8) << 8 | uint32_t(c[1] & 0xFC) << 3 | uint32_t(c[2]) >> 3;
  p[0] = static_cast<uint8_t>(px);
  p[1] = static_cast<uint8_t>(px >> 8);
}

// Common shape of the packed classes: a per-pixel store over the row runs.
template <class Self, class C>
struct Packed {
  // Each packed pixel carries its own colour, so chroma is needed on all rows. kPairedRows is
  // false because these classes have no rowPairPaired.
  static constexpr bool kIs420 = false, kAllRowsChroma = true, kPairedRows = false;
  static void row(C &c, int y, int xs, int n, const uint8_t *Y, const uint8_t *Cb,
                  const uint8_t *Cr, Chroma, bool) {
    for (int k = 0; k < n; ++k) Self::pixel(c, xs + k, y, Y[k], Cb[k], Cr[k]);
  }
  static void rowPair(C &c, int y, int xs, int n, const uint8_t *y0, const uint8_t *cb0,
                      const uint8_t *cr0, const uint8_t *y1, const uint8_t *cb1, const uint8_t *cr1, bool) {
    // The caller's chroma flag is replaced by true: the second row cannot be written without its
    // chroma.
    tav_qjx_dec_out::rowPairDefault<Self>(c, y, xs, n, y0, cb0, cr0, y1, cb1, cr1, true);
  }
  static void eighth(C &c, int x, int y, uint8_t Y, uint8_t Cb, uint8_t Cr) {
    Self::pixel(c, x, y, Y, Cb, Cr);
  }
  // This and the other defaults returning false write nothing and decline the work. A derived
  // class replaces one by declaring a static function of the same name; there is no virtual
  // dispatch, so the signature has to match what callers pass.
  static bool pixelRow(C &, int, int, int, const uint8_t *, const uint8_t *, const uint8_t *) { return false; }
  // Luma is mixed into every packed pixel, so there is no luma row that could be copied by itself.
  static void copyLumaRow(C &, int, int, int, int) {}
  static bool mcu(C &, uint8_t *const *, const uint8_t *, const uint8_t *, int, int, int, int) { return false; }
  static bool mcuScaled(C &, uint8_t *const *, const uint8_t *, const uint8_t *, int, int, int, int, int) {
    return false;
  }
  static bool grayBlock(C &, const uint8_t *, int, int, int) { return false; }
};

// Whole MCUs at reduced scale through the group kernels, which follow the
// per-pixel arithmetic exactly for the identity tone curve only.
inline bool mcuKernel(const tav_qjx_Image *img, uint8_t *const *l, const uint8_t *cb, const uint8_t *cr, int x,
                      int y, int h, int v, int n, int32_t kind, const int32_t *pos) {
  // Checked before anything is written, so after false the caller can still produce the same
  // pixels another way. The group kernels add luma directly and never look at the tone table.
  if (img->env->toneIdentity != TAV_QJX_TONE_IDENTITY_Q15) return false;
  tav_qjx_JpegDecFunc_mcuToImage_NEON(const_cast<tav_qjx_Image *>(img), l, cb, cr, x, y, h, v, n, kind, pos);
  return true;
}

// A row at 1/8 through the row kernel, on the same condition.
inline bool rowKernel(const tav_qjx_Image *img, int x, int y, int n, const uint8_t *l, const uint8_t *cb,
                      const uint8_t *cr, int32_t kind, const int32_t *pos) {
  if (img->env->toneIdentity != TAV_QJX_TONE_IDENTITY_Q15) return false;
  // The kernel takes the samples before the coordinates, the reverse of this function's own order.
  tav_qjx_JpegDecFunc_rowToImage_NEON(const_cast<tav_qjx_Image *>(img), l, cb, cr, x, y, n, kind, pos);
  return true;
}

// An n x n grayscale block through the gray kernel, on the same condition
// (the luma alone gives every channel).
inline bool grayKernel(const tav_qjx_Image *img, const uint8_t *l, int x, int y, int n, int32_t kind,
                       const int32_t *pos) {
  if (img->env->toneIdentity != TAV_QJX_TONE_IDENTITY_Q15) return false;
  // The 8 is the step between luma rows, which stays 8 for a smaller n; the two n are width and
  // row count.
  tav_qjx_JpegDecFunc_grayToImage_NEON(const_cast<tav_qjx_Image *>(img), l, 8, x, y, n, n, kind, pos);
  return true;
}

struct Rgb565 : Packed<Rgb565, RgbCtx> {
  typedef RgbCtx Ctx;
  static constexpr int kBlockRoom = 8;
  static void pixel(Ctx &c, int x, int y, uint8_t Y, uint8_t Cb, uint8_t Cr) {
    uint8_t v[3];
    c.rgb(Y, Cb, Cr, v);
    store565(c.at(x, y, 2), v);
  }
  static bool block(Ctx &c, const uint8_t *l, const uint8_t *cb, const uint8_t *cr, int x, int y, int h, int v) {
    static const decltype(&tav_qjx_JpegDecFunc_Yuv444toImageRgb565_NEON) k[2][2] = {
        {tav_qjx_JpegDecFunc_Yuv444toImageRgb565_NEON, tav_qjx_JpegDecFunc_Yuv422VtoImageRgb565_NEON},
        {tav_qjx_JpegDecFunc_Yuv422HtoImageRgb565_NEON, tav_qjx_JpegDecFunc_Yuv420toImageRgb565_NEON}};
    // h and v must each be 1 or 2, as they index the table directly: h = 2, v = 1 picks k[1][0],
    // the horizontal 4:2:2 kernel. No identity check guards this path, unlike the group, row and
    // gray kernels.
    k[h - 1][v - 1](c.img, l, cb, cr, x, y);
    return true;
  }
  static bool mcuScaled(Ctx &c, uint8_t *const *l, const uint8_t *cb, const uint8_t *cr, int x, int y, int h, int v,
                        int n) {
    // RGB565 has a fixed channel layout, so no position array is passed.
    return mcuKernel(c.img, l, cb, cr, x, y, h, v, n, TAV_QJX_BLOCK_RGB565, nullptr);
  }
  static bool pixelRow(Ctx &c, int x, int y, int n, const uint8_t *l, const uint8_t *cb, const uint8_t *cr) {
    return rowKernel(c.img, x, y, n, l, cb, cr, TAV_QJX_BLOCK_RGB565, nullptr);
  }
  static bool grayBlock(Ctx &c, const uint8_t *l, int x, int y, int n) {
    return grayKernel(c.img, l, x, y, n, TAV_QJX_BLOCK_RGB565, nullptr);
  }
  static void clear(tav_qjx_Image *image, const tav_qjx_Rect *r) { tav_qjx_JpegDecFunc_clearImageRgb565_NEON(image, r); }
};

// Dithered RGB565: noise n = (state >> 24) x A per pixel, A = (amplitude << 10) >> 8;
// red and blue get n, green n >> 1. The state word lives in the environment.
struct DitherCtx : RgbCtx {
  // Points into the environment instead of holding a copy, so the noise sequence runs on from one
  // context to the next.
  uint32_t *state;
  // Noise step in the Q15 scale of the sums. An amplitude of 16 gives 16384 >> 8 = 64, so the
  // largest noise is 255 * 64 = 16320, just under half an output level of 32768.
  int32_t scale;
  DitherCtx(tav_qjx_Image *image, const uint8_t *c)
      : RgbCtx(image, c),
        state(&image->env->ditherState),
        scale(static_cast<int32_t>(static_cast<uint32_t>(image->env->ditherAmplitude) << 10) >> 8) {}
};

// The scaled MCU, row and gray hooks stay at their declining defaults, since those kernels take
// neither amplitude nor state and would write undithered pixels.
struct Rgb565Dither : Packed<Rgb565Dither, DitherCtx> {
  typedef DitherCtx Ctx;
  static constexpr int kBlockRoom = 8;
  static uint8_t channel(const Ctx &c, uint32_t sum) {
    int32_t v = static_cast<int32_t>(sum) >> 15;
    // Noise can lift a sum beyond what plain conversion reaches, so the index is limited before
    // the lookup. Values from -512 to -1 are left to the clamp table, whose valid range starts at
    // -512.
    v = v > 255 ? 255 : (v < -512 ? -512 : v);
    return c.clamp[v];
  }
  static void pixel(Ctx &c, int x, int y, uint8_t Y, uint8_t Cb, uint8_t Cr) {
    // The draw uses the state before it advances, and each pixel takes exactly one draw shared by
    // its three channels. Skipping or reordering pixels changes the noise of those that follow.
    const uint32_t n = (*c.state >> 24) * static_cast<uint32_t>(c.scale);
    *c.state = *c.state * 69069u + 1u;
    const uint32_t t = c.tone[Y];
    // Unsigned operands let the products and sums wrap without undefined behaviour; channel()
    // reads the result back as signed.
    const uint32_t u = static_cast<uint32_t>(int32_t(Cb) - 128), v = static_cast<uint32_t>(int32_t(Cr) - 128);
    const uint32_t half = static_cast<uint32_t>(static_cast<int32_t>(n) >> 1);
    const uint8_t px[3] = {channel(c, t + 45941u * v + n), channel(c, t - 11272u * u - 23396u * v + half),
                           channel(c, t + 58065u * u + n)};
    store565(c.at(x, y, 2), px);
  }
  // Per pixel pair: its two pixels of row y, then its two of row y + 1.
  static void rowPair(Ctx &c, int y, int xs, int n, const uint8_t *y0, const uint8_t *cb0, const uint8_t *cr0,
                      const uint8_t *y1, const uint8_t *cb1, const uint8_t *cr1, bool) {
    // n must be even, since each step reads entries k and k + 1. With n = 4 the first four draws
    // cover columns 0 and 1 of both rows, and the next four cover columns 2 and 3.
    for (int k = 0; k < n; k += 2) {
      pixel(c, xs + k, y, y0[k], cb0[k], cr0[k]);
      pixel(c, xs + k + 1, y, y0[k + 1], cb0[k + 1], cr0[k + 1]);
      pixel(c, xs + k, y + 1, y1[k], cb1[k], cr1[k]);
      pixel(c, xs + k + 1, y + 1, y1[k + 1], cb1[k + 1], cr1[k + 1]);
    }
  }
  static bool block(Ctx &c, const uint8_t *l, const uint8_t *cb, const uint8_t *cr, int x, int y, int h, int v) {
    static const decltype(&tav_qjx_JpegDecFunc_Yuv444toImageRgb565WithDither_NEON) k[2][2] = {
        {tav_qjx_JpegDecFunc_Yuv444toImageRgb565WithDither_NEON,
         tav_qjx_JpegDecFunc_Yuv422VtoImageRgb565WithDither_NEON},
        {tav_qjx_JpegDecFunc_Yuv422HtoImageRgb565WithDither_NEON,
         tav_qjx_JpegDecFunc_Yuv420toImageRgb565WithDither_NEON}};
    // Passes the state by pointer, so block and per-pixel output work on the same word.
    k[h - 1][v - 1](c.img, l, cb, cr, x, y, c.scale, c.state);
    return true;
  }
  static void clear(tav_qjx_Image *image, const tav_qjx_Rect *r) {
    // Zero bytes are black in RGB565, and the dither state is not touched. The width test matters
    // because an empty or reversed rectangle would otherwise turn into a huge unsigned byte count:
    // a width of -1 becomes 4294967294.
    for (int32_t y = r->y0; y < r->y1; ++y)
      if (r->x1 > r->x0)
        tav_qjx_custom_memset(image->plane0 + static_cast<size_t>(y) * image->pitch0 + 2 * static_cast<size_t>(r->x0), 0,
                    2 * static_cast<uint32_t>(r->x1 - r->x0));
  }
};

// The class also serves RGB565 requests that a resizer dithers later; it then
// writes the caller's RGB888 strip. An image of any other layout is left alone
// rather than overrun with 3-byte pixels.
struct Rgb888Ctx : RgbCtx {
  uint32_t pos[3];
  // False when the image has no known 3-byte layout; every write through this context must test it
  // first.
  bool ok;
  Rgb888Ctx(tav_qjx_Image *image, const uint8_t *c) : RgbCtx(image, c) {
    // Through locals: the record's address does not escape, so its fields
    // stay in registers in the pixel loops.
    uint32_t r = 0, g = 1, b = 2;
    // RGB888 keeps the preset order 0, 1, 2 without a lookup. For other formats the lookup both
    // supplies the positions and decides whether the image may be written.
    ok = image->format == TAV_QJX_RGB888 || tav_qjx_ImageRgb888_getRgbIndex(image, &r, &g, &b) == TAV_QJX_OK;
    pos[0] = r;
    pos[1] = g;
    pos[2] = b;
  }
};

struct Rgb888 : Packed<Rgb888, Rgb888Ctx> {
  typedef Rgb888Ctx Ctx;
  static constexpr int kBlockRoom = 11;
  static void pixel(Ctx &c, int x, int y, uint8_t Y, uint8_t Cb, uint8_t Cr) {
    if (!c.ok) return;
    uint8_t v[3];
    c.rgb(Y, Cb, Cr, v);
    uint8_t *p = c.at(x, y, 3);
    p[c.pos[0]] = v[0];
    p[c.pos[1]] = v[1];
    p[c.pos[2]] = v[2];
  }
  static bool block(Ctx &c, const uint8_t *l, const uint8_t *cb, const uint8_t *cr, int x, int y, int h, int v) {
    static const decltype(&tav_qjx_JpegDecFunc_Yuv444toImageRgb888_NEON) k[2][2] = {
        {tav_qjx_JpegDecFunc_Yuv444toImageRgb888_NEON, tav_qjx_JpegDecFunc_Yuv422VtoImageRgb888_NEON},
        {tav_qjx_JpegDecFunc_Yuv422HtoImageRgb888_NEON, tav_qjx_JpegDecFunc_Yuv420toImageRgb888_NEON}};
    // Returns true although nothing was written: the block counts as handled, and the per-pixel
    // store would skip it as well. The other hooks of this class do the same.
    if (!c.ok) return true;
    k[h - 1][v - 1](c.img, l, cb, cr, x, y, int32_t(c.pos[0]), int32_t(c.pos[1]), int32_t(c.pos[2]));
    return true;
  }
  static bool mcuScaled(Ctx &c, uint8_t *const *l, const uint8_t *cb, const uint8_t *cr, int x, int y, int h, int v,
                        int n) {
    if (!c.ok) return true;
    const int32_t pos[3] = {int32_t(c.pos[0]), int32_t(c.pos[1]), int32_t(c.pos[2])};
    return mcuKernel(c.img, l, cb, cr, x, y, h, v, n, TAV_QJX_BLOCK_RGB888, pos);
  }
  static bool pixelRow(Ctx &c, int x, int y, int n, const uint8_t *l, const uint8_t *cb, const uint8_t *cr) {
    if (!c.ok) return true;
    const int32_t pos[3] = {int32_t(c.pos[0]), int32_t(c.pos[1]), int32_t(c.pos[2])};
    return rowKernel(c.img, x, y, n, l, cb, cr, TAV_QJX_BLOCK_RGB888, pos);
  }
  static bool grayBlock(Ctx &c, const uint8_t *l, int x, int y, int n) {
    if (!c.ok) return true;
    const int32_t pos[3] = {int32_t(c.pos[0]), int32_t(c.pos[1]), int32_t(c.pos[2])};
    return grayKernel(c.img, l, x, y, n, TAV_QJX_BLOCK_RGB888, pos);
  }
  static bool mcu(Ctx &c, uint8_t *const *l, const uint8_t *cb, const uint8_t *cr, int x, int y, int h, int v) {
    // There is a whole-MCU kernel for 2 x 2 luma only; other samplings are declined before any
    // write.
    if (h != 2 || v != 2) return false;
    if (c.ok)
      tav_qjx_JpegDecFunc_Yuv420McuToImageRgb888_NEON(c.img, l, cb, cr, x, y, int32_t(c.pos[0]), int32_t(c.pos[1]),
                                                      int32_t(c.pos[2]));
    return true;
  }
  static void clear(tav_qjx_Image *image, const tav_qjx_Rect *r) {
    // Tested on the format directly, as no context exists here. Without it, 3-byte pixels could
    // run past the rows of a narrower layout.
    if (image->format != TAV_QJX_RGB888 && image->format != TAV_QJX_BGR888) return;
    for (int32_t y = r->y0; y < r->y1; ++y)
      if (r->x1 > r->x0)
        tav_qjx_custom_memset(image->plane0 + static_cast<size_t>(y) * image->pitch0 + 3 * static_cast<size_t>(r->x0), 0,
                    3 * static_cast<uint32_t>(r->x1 - r->x0));
  }
};

struct Uint8888Ctx : RgbCtx {
  // Byte offsets within a pixel, preset to blue, green, red, alpha; a channel the lookup leaves
  // alone keeps its preset.
  uint32_t b = 0, g = 1, r = 2, a = 3;
  Uint8888Ctx(tav_qjx_Image *image, const uint8_t *c) : RgbCtx(image, c) {
    uint32_t bi = b, gi = g, ri = r, ai = a;  // locals, as in Rgb888Ctx
    // Arguments go in blue, green, red, alpha order, whereas the kernels below take red first.
    // Swapping them would exchange red and blue without any error.
    tav_qjx_ImageUint8888_getUint8888Index(&bi, &gi, &ri, &ai, image->format);
    b = bi;
    g = gi;
    r = ri;
    a = ai;
  }
};

struct Uint8888 : Packed<Uint8888, Uint8888Ctx> {
  typedef Uint8888Ctx Ctx;
  static constexpr int kBlockRoom = 8;
  static void pixel(Ctx &c, int x, int y, uint8_t Y, uint8_t Cb, uint8_t Cr) {
    uint8_t v[3];
    c.rgb(Y, Cb, Cr, v);
    uint8_t *p = c.at(x, y, 4);
    p[c.r] = v[0];
    p[c.g] = v[1];
    p[c.b] = v[2];
    // JPEG samples carry no alpha here, so each pixel is made opaque.
    p[c.a] = 255;
  }
  static bool block(Ctx &c, const uint8_t *l, const uint8_t *cb, const uint8_t *cr, int x, int y, int h, int v) {
    static const decltype(&tav_qjx_JpegDecFunc_Yuv444toImageUint8888_NEON) k[2][2] = {
        {tav_qjx_JpegDecFunc_Yuv444toImageUint8888_NEON, tav_qjx_JpegDecFunc_Yuv422VtoImageUint8888_NEON},
        {tav_qjx_JpegDecFunc_Yuv422HtoImageUint8888_NEON, tav_qjx_JpegDecFunc_Yuv420toImageUint8888_NEON}};
    k[h - 1][v - 1](c.img, l, cb, cr, x, y, int32_t(c.r), int32_t(c.g), int32_t(c.b), int32_t(c.a));
    return true;
  }
  static bool mcuScaled(Ctx &c, uint8_t *const *l, const uint8_t *cb, const uint8_t *cr, int x, int y, int h, int v,
                        int n) {
    // Four entries, red first: the kernel reads pos[3] to place the opaque alpha byte.
    const int32_t pos[4] = {int32_t(c.r), int32_t(c.g), int32_t(c.b), int32_t(c.a)};
    return mcuKernel(c.img, l, cb, cr, x, y, h, v, n, TAV_QJX_BLOCK_UINT8888, pos);
  }
  static bool pixelRow(Ctx &c, int x, int y, int n, const uint8_t *l, const uint8_t *cb, const uint8_t *cr) {
    const int32_t pos[4] = {int32_t(c.r), int32_t(c.g), int32_t(c.b), int32_t(c.a)};
    return rowKernel(c.img, x, y, n, l, cb, cr, TAV_QJX_BLOCK_UINT8888, pos);
  }
  static bool grayBlock(Ctx &c, const uint8_t *l, int x, int y, int n) {
    const int32_t pos[4] = {int32_t(c.r), int32_t(c.g), int32_t(c.b), int32_t(c.a)};
    return grayKernel(c.img, l, x, y, n, TAV_QJX_BLOCK_UINT8888, pos);
  }
  static void clear(tav_qjx_Image *image, const tav_qjx_Rect *r) {
    tav_qjx_JpegDecFunc_clearImageUint8888_NEON(image, r);
  }
};

}  // namespace

extern "C" {

// Ties each exported name prefix to its class. The prefixes must match those declared in the
// header, or the decoder's references will not link.
TAV_QJX_DEC_IMAGE_FUNC_DEFINE(tav_qjx_JpegDecImageFuncRgb565, Rgb565)
TAV_QJX_DEC_IMAGE_FUNC_DEFINE(tav_qjx_JpegDecImageFuncRgb565WithDither, Rgb565Dither)
TAV_QJX_DEC_IMAGE_FUNC_DEFINE(tav_qjx_JpegDecImageFuncRgb888, Rgb888)
TAV_QJX_DEC_IMAGE_FUNC_DEFINE(tav_qjx_JpegDecImageFuncUint8888, Uint8888)

}  // extern "C"
