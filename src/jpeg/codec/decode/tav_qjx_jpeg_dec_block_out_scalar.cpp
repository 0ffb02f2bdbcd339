// Portable form of the vector block output kernels: the same 32-bit sums,
// offsets, noise draws and saturation, pixel by pixel.
#include "jpeg/codec/decode/tav_qjx_jpeg_dec_block_out.h"

namespace {

// Converts decoded luma and chroma samples into packed RGB or 4:4:4 pixels in the image's plane 0,
// one pixel at a time in integer arithmetic. The 8 x 8 block function applies the environment's
// tone table and, for the dithered kind, noise from caller-held states; the MCU, row and gray
// functions share one per-pixel helper that uses luma as it is. None of them clips to the image,
// so the caller must pass only areas that fit.
inline uint32_t sat8(uint32_t sum) {
  const int32_t v = static_cast<int32_t>(sum) >> 15;
  return v < 0 ? 0u : (v > 255 ? 255u : static_cast<uint32_t>(v));
}

// RGB888 and YUV444 both fall through to 3 bytes.
inline int32_t bytesPerPixel(int32_t kind) {
  return kind == TAV_QJX_BLOCK_RGB565 ? 2 : (kind == TAV_QJX_BLOCK_UINT8888 ? 4 : 3);
}

// One pixel of the group and row kernels (identity tone).
inline void groupPixel(uint8_t *dst, int32_t l, uint8_t cbSample, uint8_t crSample, int32_t kind, const int32_t *pos) {
  // Samples are stored untouched and pos is not read, so it may be null for this kind and for
  // RGB565.
  if (kind == TAV_QJX_BLOCK_YUV444) {
    dst[0] = static_cast<uint8_t>(l);
    dst[1] = cbSample;
    dst[2] = crSample;
    return;
  }
  auto sat = [](int32_t s) { return static_cast<uint32_t>(s < 0 ? 0 : (s > 255 ? 255 : s)); };
  const int32_t u = cbSample - 128, w = crSample - 128;
  // Adding l after the shift equals shifting (l << 15) plus the product, as l << 15 has no
  // fraction bits. With w = -10 the product -459410 shifts down to -15, so l = 100 gives 85.
  const uint32_t r = sat(l + ((45941 * w) >> 15));
  const uint32_t g = sat(l + ((-11272 * u - 23396 * w) >> 15));
  const uint32_t b = sat(l + ((58065 * u) >> 15));
  if (kind == TAV_QJX_BLOCK_RGB565) {
    const uint32_t px = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    dst[0] = static_cast<uint8_t>(px);
    dst[1] = static_cast<uint8_t>(px >> 8);
    return;
  }
  dst[pos[0]] = static_cast<uint8_t>(r);
  dst[pos[1]] = static_cast<uint8_t>(g);
  dst[pos[2]] = static_cast<uint8_t>(b);
  // Only this kind reads pos[3]; three entries are enough for RGB888.
  if (kind == TAV_QJX_BLOCK_UINT8888) dst[pos[3]] = 255;
}

}  // namespace

extern "C" {

tav_qjx_Status tav_qjx_JpegDecFunc_blockToImageScalar(tav_qjx_Image *image, const uint8_t *luma, const uint8_t *cb,
                                                      const uint8_t *cr, int32_t x, int32_t y, int32_t h, int32_t v,
                                                      int32_t kind, const int32_t *pos, int32_t amplitude,
                                                      uint32_t *states) {
  const uint32_t *tone = image->env->toneTable;
  const int32_t bpp = kind == TAV_QJX_BLOCK_RGB888 ? 3 : (kind == TAV_QJX_BLOCK_UINT8888 ? 4 : 2);
  const uint32_t amp = static_cast<uint32_t>(amplitude);
  for (int i = 0; i < 8; ++i) {
    // Stays zero for the other kinds, which neither read nor advance states.
    uint32_t noise[8] = {};
    if (kind == TAV_QJX_BLOCK_RGB565_DITHER) {
      // Four generators serve eight columns: each is drawn for column k, then again for k + 4, so
      // it advances 16 times per block.
      for (int half = 0; half < 2; ++half)
        for (int k = 0; k < 4; ++k) {
          noise[4 * half + k] = (states[k] >> 24) * amp;
          states[k] = states[k] * 69069u + 1u;
        }
    }
    uint8_t *dst = image->plane0 + static_cast<size_t>(y + i) * image->pitch0 + static_cast<size_t>(x) * bpp;
    for (int j = 0; j < 8; ++j, dst += bpp) {
      const uint32_t t = tone[luma[8 * i + j]];
      // Chroma rows lie 8 samples apart even when each is used twice. For h = v = 2, i = 5, j = 6
      // the index is 8 * 2 + 3 = 19.
      const int c = 8 * (v == 2 ? i / 2 : i) + (h == 2 ? j / 2 : j);
      const uint32_t u = cb[c], w = cr[c], n = noise[j];
      // The constants fold in the 128 chroma bias: 45941 * 128 - 5880414 leaves 34, a tiny part of
      // 32768. Sums wrap as unsigned and are read back as signed; t = w = 0 without noise gives
      // -180, which saturates to 0.
      const uint32_t r = sat8(t + 45941u * w - 5880414u + n);
      const uint32_t g = sat8(t - 11272u * u - 23396u * w + 4437574u + n);
      const uint32_t b = sat8(t + 58065u * u - 7432307u + n);
      if (kind == TAV_QJX_BLOCK_RGB888 || kind == TAV_QJX_BLOCK_UINT8888) {
        dst[pos[0]] = static_cast<uint8_t>(r);
        dst[pos[1]] = static_cast<uint8_t>(g);
        dst[pos[2]] = static_cast<uint8_t>(b);
        if (kind == TAV_QJX_BLOCK_UINT8888) dst[pos[3]] = 255;
      } else {
        const uint32_t px = (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
        dst[0] = static_cast<uint8_t>(px);
        dst[1] = static_cast<uint8_t>(px >> 8);
      }
    }
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDecFunc_mcuToImageScalar(tav_qjx_Image *image, uint8_t *const *luma, const uint8_t *cb,
                                                    const uint8_t *cr, int32_t x, int32_t y, int32_t h, int32_t v,
                                                    int32_t n, int32_t kind, const int32_t *pos) {
  const int32_t bpp = bytesPerPixel(kind);
  for (int32_t i = 0; i < v * n; ++i) {
    uint8_t *dst = image->plane0 + static_cast<size_t>(y + i) * image->pitch0 + static_cast<size_t>(x) * bpp;
    for (int32_t j = 0; j < h * n; ++j, dst += bpp) {
      // Only the top-left n x n samples of a luma block are used, at a row step of 8. For n = 4, h
      // = v = 2, i = 5, j = 6 this reads luma block 3, entry 10, and chroma entry 19.
      const int32_t c = 8 * (i / v) + j / h;
      groupPixel(dst, luma[(i / n) * h + j / n][8 * (i % n) + j % n], cb[c], cr[c], kind, pos);
    }
  }
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDecFunc_rowToImageScalar(tav_qjx_Image *image, const uint8_t *luma, const uint8_t *cb,
                                                    const uint8_t *cr, int32_t x, int32_t y, int32_t n, int32_t kind,
                                                    const int32_t *pos) {
  const int32_t bpp = bytesPerPixel(kind);
  uint8_t *dst = image->plane0 + static_cast<size_t>(y) * image->pitch0 + static_cast<size_t>(x) * bpp;
  for (int32_t k = 0; k < n; ++k, dst += bpp) groupPixel(dst, luma[k], cb[k], cr[k], kind, pos);
  return TAV_QJX_OK;
}

tav_qjx_Status tav_qjx_JpegDecFunc_grayToImageScalar(tav_qjx_Image *image, const uint8_t *luma, int32_t stride,
                                                     int32_t x, int32_t y, int32_t n, int32_t rows, int32_t kind,
                                                     const int32_t *pos) {
  const int32_t bpp = bytesPerPixel(kind);
  for (int32_t i = 0; i < rows; ++i) {
    uint8_t *dst = image->plane0 + static_cast<size_t>(y + i) * image->pitch0 + static_cast<size_t>(x) * bpp;
    // Chroma 128 makes both colour differences zero, so each RGB channel equals the luma sample.
    for (int32_t k = 0; k < n; ++k, dst += bpp) groupPixel(dst, luma[i * stride + k], 128, 128, kind, pos);
  }
  return TAV_QJX_OK;
}

}  // extern "C"
