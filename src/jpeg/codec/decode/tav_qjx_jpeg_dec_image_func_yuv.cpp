// Decoder output classes of the YUV families. Luma goes through the 8-bit tone
// table for the semi-planar and 4:4:4 layouts and is copied unchanged for the
// 4:2:2 interleaved and the planar layouts. The layouts with one chroma pair
// per two pixels place pixel x in pair x >> 1; a pair's chroma comes from its
// first written pixel (or, in the single-row path, the mean of its two).
#include <cstring>
#include "jpeg/base/tav_qjx_image_helpers.h"
#include "jpeg/base/tav_qjx_util.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec_block_out.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec_image_func.h"
#include "jpeg/codec/decode/tav_qjx_jpeg_dec_image_paths.h"

namespace {

using tav_qjx_dec_out::Chroma;

struct YuvCtx {
  tav_qjx_Image *img;
  const uint32_t *tone;
  YuvCtx(tav_qjx_Image *image, const uint8_t *) : img(image), tone(image->env->toneTable) {}
  uint8_t *row(int plane, int y) const {
    uint8_t *p = plane == 0 ? img->plane0 : (plane == 1 ? img->plane1 : img->plane2);
    const uint32_t pitch = plane == 0 ? img->pitch0 : (plane == 1 ? img->pitch1 : img->pitch2);
    return p + static_cast<size_t>(y) * pitch;
  }
  uint8_t toned(uint8_t y) const { return static_cast<uint8_t>(tone[y]); }
};

// The chroma of the pair that starts at written pixel k (x = xs + k).
inline void pairChroma(int k, int x, int n, const uint8_t *Cb, const uint8_t *Cr, Chroma mode, uint8_t *u,
                       uint8_t *v) {
  if (mode == Chroma::kMean && (x & 1) == 0 && k + 1 < n) {
    *u = static_cast<uint8_t>((Cb[k] + Cb[k + 1]) >> 1);
    *v = static_cast<uint8_t>((Cr[k] + Cr[k + 1]) >> 1);
  } else {
    *u = Cb[k];
    *v = Cr[k];
  }
}
inline bool pairStart(int k, int x) { return (x & 1) == 0 || k == 0; }

// A run of at most one block row; the whole-row widths of full scale are
// copied with fixed sizes, which the compiler turns into single moves.
inline void copyRun(uint8_t *dst, const uint8_t *src, int n) {
  if (n == 8)
    std::memcpy(dst, src, 8);
  else if (n == 4)
    std::memcpy(dst, src, 4);
  else if (n == 2)
    std::memcpy(dst, src, 2);
  else
    for (int k = 0; k < n; ++k) dst[k] = src[k];
}

template <class Self>
struct Base {
  typedef YuvCtx Ctx;
  static constexpr int kBlockRoom = 0;
  static constexpr bool kIs420 = false, kAllRowsChroma = true, kPairedRows = true;
  static bool block(Ctx &, const uint8_t *, const uint8_t *, const uint8_t *, int, int, int, int) { return false; }
  static bool mcu(Ctx &, uint8_t *const *, const uint8_t *, const uint8_t *, int, int, int, int) { return false; }
  static bool mcuScaled(Ctx &, uint8_t *const *, const uint8_t *, const uint8_t *, int, int, int, int, int) {
    return false;
  }
  static bool pixelRow(Ctx &, int, int, int, const uint8_t *, const uint8_t *, const uint8_t *) { return false; }
  static bool grayBlock(Ctx &, const uint8_t *, int, int, int) { return false; }
  static void rowPair(Ctx &c, int y, int xs, int n, const uint8_t *y0, const uint8_t *cb0, const uint8_t *cr0,
                      const uint8_t *y1, const uint8_t *cb1, const uint8_t *cr1, bool chromaRow2) {
    tav_qjx_dec_out::rowPairDefault<Self>(c, y, xs, n, y0, cb0, cr0, y1, cb1, cr1, chromaRow2);
  }
  static void copyLumaRow(Ctx &c, int from, int to, int xs, int n) {
    tav_qjx_custom_memcpy(c.row(0, to) + xs, c.row(0, from) + xs, static_cast<uint32_t>(n));
  }
};

struct Yuv422Interleaved : Base<Yuv422Interleaved> {
  struct Slots {
    uint32_t y0 = 0, y1 = 2, u = 1, v = 3;
    explicit Slots(uint32_t format) { tav_qjx_ImageYuv422Interleaved_getYuvIndex(&y0, &y1, &u, &v, format); }
  };
  static void row(Ctx &c, int y, int xs, int n, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr,
                  Chroma mode, bool) {
    const Slots s(c.img->format);
    uint8_t *r = c.row(0, y);
    for (int k = 0; k < n; ++k) {
      const int x = xs + k;
      uint8_t *g = r + 4 * static_cast<size_t>(x >> 1);
      g[(x & 1) ? s.y1 : s.y0] = Y[k];
      if (pairStart(k, x)) pairChroma(k, x, n, Cb, Cr, mode, &g[s.u], &g[s.v]);
    }
  }
  static void rowPairPaired(Ctx &c, int y, int xs, int n, const uint8_t *Y0, const uint8_t *Y1, const uint8_t *Cb0,
                            const uint8_t *Cr0, const uint8_t *Cb1, const uint8_t *Cr1, bool) {
    const Slots s(c.img->format);
    const uint8_t *Y[2] = {Y0, Y1}, *Cb[2] = {Cb0, Cb1}, *Cr[2] = {Cr0, Cr1};
    for (int i = 0; i < 2; ++i) {
      uint8_t *g = c.row(0, y + i) + 2 * static_cast<size_t>(xs);
      for (int j = 0; j < n / 2; ++j, g += 4) {
        g[s.y0] = Y[i][2 * j];
        g[s.y1] = Y[i][2 * j + 1];
        g[s.u] = Cb[i][j];
        g[s.v] = Cr[i][j];
      }
    }
  }
  static void eighth(Ctx &c, int x, int y, uint8_t Y, uint8_t Cb, uint8_t Cr) {
    const Slots s(c.img->format);
    uint8_t *g = c.row(0, y) + 4 * static_cast<size_t>(x >> 1);
    if ((x & 1) == 0) {
      g[s.y0] = Y;
      g[s.u] = Cb;
    } else {
      g[s.y1] = Y;
      g[s.v] = Cr;
    }
  }
  static void clear(tav_qjx_Image *image, const tav_qjx_Rect *r) {
    if (r->x1 <= r->x0) return;
    const Slots s(image->format);
    uint8_t group[4];
    group[s.y0] = group[s.y1] = 0;
    group[s.u] = group[s.v] = 128;
    const int bytes = 2 * (r->x1 - r->x0);
    for (int32_t y = r->y0; y < r->y1; ++y) {
      uint8_t *p = image->plane0 + static_cast<size_t>(y) * image->pitch0 + 4 * static_cast<size_t>(r->x0 >> 1);
      for (int i = 0; i < bytes; ++i) p[i] = group[i & 3];
    }
  }
};

// Planar 4:2:2 and 4:2:0: luma copied, U and V one per pixel pair in planes 1
// and 2; 4:2:0 writes chroma row y >> 1 only where told.
template <bool k420>
struct Planar : Base<Planar<k420>> {
  typedef YuvCtx Ctx;
  static constexpr bool kIs420 = k420, kAllRowsChroma = !k420;
  static constexpr int kBlockRoom = 8;
  // The picture's own layout on the even grid (4:2:0 into 4:2:0, 4:2:2 into
  // 4:2:2): its chroma samples are the plane's, copied as they are.
  static bool ownLayout(int x, int y, int h, int v) {
    return h == 2 && v == (k420 ? 2 : 1) && ((x | (k420 ? y : 0)) & 1) == 0;
  }
  // Rows of N chroma samples (rows of the given stride) from plane row cy on.
  template <int N>
  static void chromaRows(Ctx &c, const uint8_t *cb, const uint8_t *cr, int stride, int x, int cy, int rows) {
    const tav_qjx_Image &im = *c.img;
    uint8_t *u = im.plane1 + static_cast<size_t>(cy) * im.pitch1 + static_cast<size_t>(x >> 1);
    uint8_t *w = im.plane2 + static_cast<size_t>(cy) * im.pitch2 + static_cast<size_t>(x >> 1);
    for (int r = 0; r < rows; ++r, u += im.pitch1, w += im.pitch2) {
      copyRun(u, cb + stride * r, N);
      copyRun(w, cr + stride * r, N);
    }
  }
  // A whole block in the picture's own layout: its luma rows and the part of
  // the chroma blocks that covers it (what the row pairs write for it).
  static bool block(Ctx &c, const uint8_t *l, const uint8_t *cb, const uint8_t *cr, int x, int y, int h, int v) {
    if (!ownLayout(x, y, h, v)) return false;
    for (int r = 0; r < 8; ++r) std::memcpy(c.row(0, y + r) + x, l + 8 * r, 8);
    chromaRows<4>(c, cb, cr, 8, x, k420 ? y >> 1 : y, 8 / v);
    return true;
  }
  // A whole MCU (16 x 16 of 4:2:0, 16 x 8 of 4:2:2) in the picture's own
  // layout at 1/1, 1/2 or 1/4 (N samples a block side): luma rows of both
  // block columns at once and the chroma block's N x N samples as they are;
  // the bytes of its blocks.
  template <int N>
  static void mcuRows(Ctx &c, uint8_t *const *l, const uint8_t *cb, const uint8_t *cr, int x, int y) {
    constexpr int kV = k420 ? 2 : 1;
    const tav_qjx_Image &im = *c.img;
    uint8_t *d = im.plane0 + static_cast<size_t>(y) * im.pitch0 + static_cast<size_t>(x);
    for (int r = 0; r < kV * N; ++r, d += im.pitch0) {
      const int b = (r / N) * 2, o = 8 * (r % N);
      copyRun(d, l[b] + o, N);
      copyRun(d + N, l[b + 1] + o, N);
    }
    chromaRows<N>(c, cb, cr, 8, x, k420 ? y >> 1 : y, N);
  }
  static bool mcu(Ctx &c, uint8_t *const *l, const uint8_t *cb, const uint8_t *cr, int x, int y, int h, int v) {
    if (!ownLayout(x, y, h, v)) return false;
    mcuRows<8>(c, l, cb, cr, x, y);
    return true;
  }
  static bool mcuScaled(Ctx &c, uint8_t *const *l, const uint8_t *cb, const uint8_t *cr, int x, int y, int h, int v,
                        int n) {
    if (!ownLayout(x, y, h, v)) return false;
    if (n == 4)
      mcuRows<4>(c, l, cb, cr, x, y);
    else if (n == 2)
      mcuRows<2>(c, l, cb, cr, x, y);
    else
      return false;
    return true;
  }
  // An n x n grayscale block on the even grid: luma rows copied, chroma 128
  // over the pairs it covers (on its even rows for 4:2:0).
  static bool grayBlock(Ctx &c, const uint8_t *l, int x, int y, int n) {
    if (((x | y) & 1) != 0) return false;
    const tav_qjx_Image &im = *c.img;
    uint8_t *d = im.plane0 + static_cast<size_t>(y) * im.pitch0 + static_cast<size_t>(x);
    for (int r = 0; r < n; ++r, d += im.pitch0) copyRun(d, l + 8 * r, n);
    static const uint8_t kGray[8] = {128, 128, 128, 128, 128, 128, 128, 128};
    const int cy = k420 ? y >> 1 : y, rows = k420 ? n / 2 : n;
    if (n == 8)
      chromaRows<4>(c, kGray, kGray, 0, x, cy, rows);
    else if (n == 4)
      chromaRows<2>(c, kGray, kGray, 0, x, cy, rows);
    else
      chromaRows<1>(c, kGray, kGray, 0, x, cy, rows);
    return true;
  }
  static void row(Ctx &c, int y, int xs, int n, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr,
                  Chroma mode, bool chromaRow) {
    tav_qjx_custom_memcpy(c.row(0, y) + xs, Y, static_cast<uint32_t>(n));
    if (!chromaRow) return;
    const int cy = k420 ? y >> 1 : y;
    uint8_t *u = c.row(1, cy), *v = c.row(2, cy);
    for (int k = 0; k < n; ++k) {
      const int x = xs + k;
      if (pairStart(k, x)) pairChroma(k, x, n, Cb, Cr, mode == Chroma::kPerPixel ? Chroma::kFirst : mode,
                                      &u[x >> 1], &v[x >> 1]);
    }
  }
  static void rowPairPaired(Ctx &c, int y, int xs, int n, const uint8_t *Y0, const uint8_t *Y1, const uint8_t *Cb0,
                            const uint8_t *Cr0, const uint8_t *Cb1, const uint8_t *Cr1, bool chromaRow2) {
    copyRun(c.row(0, y) + xs, Y0, n);
    copyRun(c.row(0, y + 1) + xs, Y1, n);
    const int cy = k420 ? y >> 1 : y;
    copyRun(c.row(1, cy) + (xs >> 1), Cb0, n / 2);
    copyRun(c.row(2, cy) + (xs >> 1), Cr0, n / 2);
    if (!chromaRow2) return;
    copyRun(c.row(1, y + 1) + (xs >> 1), Cb1, n / 2);
    copyRun(c.row(2, y + 1) + (xs >> 1), Cr1, n / 2);
  }
  static void eighth(Ctx &c, int x, int y, uint8_t Y, uint8_t Cb, uint8_t Cr) {
    c.row(0, y)[x] = Y;
    if (k420 && (y & 1) != 0) return;
    const int cy = k420 ? y >> 1 : y;
    if ((x & 1) == 0)
      c.row(1, cy)[x >> 1] = Cb;
    else
      c.row(2, cy)[x >> 1] = Cr;
  }
  static void clear(tav_qjx_Image *image, const tav_qjx_Rect *r) {
    if (r->x1 <= r->x0) return;
    YuvCtx c(image, nullptr);
    const uint32_t n = static_cast<uint32_t>(r->x1 - r->x0);
    for (int32_t y = r->y0; y < r->y1; ++y) {
      tav_qjx_custom_memset(c.row(0, y) + r->x0, 0, n);
      const int cy = k420 ? y >> 1 : y;
      tav_qjx_custom_memset(c.row(1, cy) + (r->x0 >> 1), 128, n >> 1);
      tav_qjx_custom_memset(c.row(2, cy) + (r->x0 >> 1), 128, n >> 1);
    }
  }
};

// Semi-planar 4:2:2 and 4:2:0: luma toned, interleaved chroma pairs in plane 1
// (U first for codes 24 and 26, V first for 27 and 28).
template <bool k420>
struct Semiplanar : Base<Semiplanar<k420>> {
  typedef YuvCtx Ctx;
  static constexpr bool kIs420 = k420, kAllRowsChroma = true;
  static bool vFirst(const tav_qjx_Image *img) {
    return img->format == TAV_QJX_YVU422_SEMIPLANAR || img->format == TAV_QJX_YVU420_SEMIPLANAR;
  }
  static void row(Ctx &c, int y, int xs, int n, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr,
                  Chroma mode, bool chromaRow) {
    uint8_t *l = c.row(0, y);
    for (int k = 0; k < n; ++k) l[xs + k] = c.toned(Y[k]);
    if (!chromaRow) return;
    const bool vf = vFirst(c.img);
    uint8_t *ch = c.row(1, k420 ? y >> 1 : y);
    for (int k = 0; k < n; ++k) {
      const int x = xs + k;
      if (mode == Chroma::kPerPixel) {  // each pixel its own byte of the pair
        ch[x] = ((x & 1) == 0) != vf ? Cb[k] : Cr[k];
      } else if (pairStart(k, x)) {
        uint8_t *pair = ch + (x & ~1);
        pairChroma(k, x, n, Cb, Cr, mode, &pair[vf ? 1 : 0], &pair[vf ? 0 : 1]);
      }
    }
  }
  static void rowPairPaired(Ctx &c, int y, int xs, int n, const uint8_t *Y0, const uint8_t *Y1, const uint8_t *Cb0,
                            const uint8_t *Cr0, const uint8_t *Cb1, const uint8_t *Cr1, bool chromaRow2) {
    uint8_t *l0 = c.row(0, y) + xs, *l1 = c.row(0, y + 1) + xs;
    for (int k = 0; k < n; ++k) {
      l0[k] = c.toned(Y0[k]);
      l1[k] = c.toned(Y1[k]);
    }
    const int iu = vFirst(c.img) ? 1 : 0;
    const int rows = chromaRow2 ? 2 : 1;
    const uint8_t *Cb[2] = {Cb0, Cb1}, *Cr[2] = {Cr0, Cr1};
    for (int i = 0; i < rows; ++i) {
      uint8_t *ch = c.row(1, k420 ? y >> 1 : y + i) + xs;
      for (int j = 0; j < n / 2; ++j) {
        ch[2 * j + iu] = Cb[i][j];
        ch[2 * j + 1 - iu] = Cr[i][j];
      }
    }
  }
  static void eighth(Ctx &c, int x, int y, uint8_t Y, uint8_t Cb, uint8_t Cr) {
    c.row(0, y)[x] = c.toned(Y);
    if (k420 && (y & 1) != 0) return;
    c.row(1, k420 ? y >> 1 : y)[x] = (((x & 1) == 0) != vFirst(c.img)) ? Cb : Cr;
  }
  static void clear(tav_qjx_Image *image, const tav_qjx_Rect *r) {
    if (r->x1 <= r->x0) return;
    YuvCtx c(image, nullptr);
    const uint32_t n = static_cast<uint32_t>(r->x1 - r->x0);
    for (int32_t y = r->y0; y < r->y1; ++y) {
      tav_qjx_custom_memset(c.row(0, y) + r->x0, 0, n);
      if (!k420 || (y & 1) == 0) tav_qjx_custom_memset(c.row(1, k420 ? y >> 1 : y) + (r->x0 & ~1), 128, n);
    }
  }
};

struct Yuv444 : Base<Yuv444> {
  // Whole MCUs through the group kernel where the luma tone is the identity.
  static bool mcuScaled(Ctx &c, uint8_t *const *l, const uint8_t *cb, const uint8_t *cr, int x, int y, int h, int v,
                        int n) {
    if (c.img->env->toneIdentity != TAV_QJX_TONE_IDENTITY) return false;
    tav_qjx_JpegDecFunc_mcuToImage_NEON(c.img, l, cb, cr, x, y, h, v, n, TAV_QJX_BLOCK_YUV444, nullptr);
    return true;
  }
  static bool pixelRow(Ctx &c, int x, int y, int n, const uint8_t *l, const uint8_t *cb, const uint8_t *cr) {
    if (c.img->env->toneIdentity != TAV_QJX_TONE_IDENTITY) return false;
    tav_qjx_JpegDecFunc_rowToImage_NEON(c.img, l, cb, cr, x, y, n, TAV_QJX_BLOCK_YUV444, nullptr);
    return true;
  }
  static bool grayBlock(Ctx &c, const uint8_t *l, int x, int y, int n) {
    if (c.img->env->toneIdentity != TAV_QJX_TONE_IDENTITY) return false;
    tav_qjx_JpegDecFunc_grayToImage_NEON(c.img, l, 8, x, y, n, n, TAV_QJX_BLOCK_YUV444, nullptr);
    return true;
  }
  static void row(Ctx &c, int y, int xs, int n, const uint8_t *Y, const uint8_t *Cb, const uint8_t *Cr, Chroma,
                  bool) {
    uint8_t *p = c.row(0, y) + 3 * static_cast<size_t>(xs);
    for (int k = 0; k < n; ++k, p += 3) {
      p[0] = c.toned(Y[k]);
      p[1] = Cb[k];
      p[2] = Cr[k];
    }
  }
  static void rowPairPaired(Ctx &c, int y, int xs, int n, const uint8_t *Y0, const uint8_t *Y1, const uint8_t *Cb0,
                            const uint8_t *Cr0, const uint8_t *Cb1, const uint8_t *Cr1, bool) {
    const uint8_t *Y[2] = {Y0, Y1}, *Cb[2] = {Cb0, Cb1}, *Cr[2] = {Cr0, Cr1};
    for (int i = 0; i < 2; ++i) {
      uint8_t *p = c.row(0, y + i) + 3 * static_cast<size_t>(xs);
      for (int k = 0; k < n; ++k, p += 3) {
        p[0] = c.toned(Y[i][k]);
        p[1] = Cb[i][k >> 1];
        p[2] = Cr[i][k >> 1];
      }
    }
  }
  static void eighth(Ctx &c, int x, int y, uint8_t Y, uint8_t Cb, uint8_t Cr) { row(c, y, x, 1, &Y, &Cb, &Cr, Chroma::kFirst, true); }
  static void clear(tav_qjx_Image *image, const tav_qjx_Rect *r) {
    for (int32_t y = r->y0; y < r->y1; ++y) {
      uint8_t *p = image->plane0 + static_cast<size_t>(y) * image->pitch0 + 3 * static_cast<size_t>(r->x0);
      for (int32_t x = r->x0; x < r->x1; ++x, p += 3) p[0] = 0, p[1] = 128, p[2] = 128;
    }
  }
};

typedef Planar<false> Yuv422Planar;
typedef Planar<true> Yuv420Planar;
typedef Semiplanar<false> Yuv422Semiplanar;
typedef Semiplanar<true> Yuv420Semiplanar;

}  // namespace

extern "C" {

TAV_QJX_DEC_IMAGE_FUNC_DEFINE(tav_qjx_JpegDecImageFuncYuv422Interleaved, Yuv422Interleaved)
TAV_QJX_DEC_IMAGE_FUNC_DEFINE(tav_qjx_JpegDecImageFuncYuv422Planar, Yuv422Planar)
TAV_QJX_DEC_IMAGE_FUNC_DEFINE(tav_qjx_JpegDecImageFuncYuv422Semiplanar, Yuv422Semiplanar)
TAV_QJX_DEC_IMAGE_FUNC_DEFINE(tav_qjx_JpegDecImageFuncYuv420Planar, Yuv420Planar)
TAV_QJX_DEC_IMAGE_FUNC_DEFINE(tav_qjx_JpegDecImageFuncYuv420Semiplanar, Yuv420Semiplanar)
TAV_QJX_DEC_IMAGE_FUNC_DEFINE(tav_qjx_JpegDecImageFuncYuv444Yuv, Yuv444)

}  // extern "C"
