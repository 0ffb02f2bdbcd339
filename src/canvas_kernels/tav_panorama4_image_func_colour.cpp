// Colour offsets for a whole image (slot 18) and the per-pixel offset field
// of three Q15 correction maps (slot 19).
#include "canvas_kernels/tav_panorama4_image_func_internal.h"
#include "image/tav_image_color.h"

namespace {

inline uint8_t clampByte(int32_t v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

// Adds offsets[c] to channel c of `count` pixels of `stride` bytes.
void addToPixels(uint8_t* p, int32_t count, int32_t stride, int channels, const int32_t* offsets) {
  for (int32_t i = 0; i < count; i++, p += stride)
    for (int c = 0; c < channels; c++) p[c] = clampByte(tav_p4_add(p[c], offsets[c]));
}

// The Q5 value of one map row at a column position: a single column at the
// right edge, else the blend of two columns.
inline int32_t mapAt(const int32_t* row, int32_t mx, int32_t fx, int32_t mw) {
  if (mx >= mw) return row[mw - 1] >> 10;
  if (mx >= mw - 2) return row[mx] >> 10;
  return tav_p4_add(tav_p4_mul(row[mx + 1] >> 10, fx), tav_p4_mul(row[mx] >> 10, 32768 - fx)) >> 15;
}

}  // namespace

extern "C" {

uint32_t tav_Panorama4ImageFuncYuv444Interleaved_addOffsets(tav_Image* im, const int32_t offsets[3]) {
  for (int32_t y = 0; y < im->height; y++) addToPixels(im->plane0 + y * im->pitch0, im->width, 3, 3, offsets);
  return 0;
}

uint32_t tav_Panorama4ImageFuncYuv420Semiplanar_addOffsets(tav_Image* im, const int32_t offsets[3]) {
  for (int32_t y = 0; y < im->height; y++) {
    addToPixels(im->plane0 + y * im->pitch0, im->width, 1, 1, offsets);
    // Each chroma pair once, from the pixels with even x and even y.
    if (!(y & 1)) addToPixels(im->plane1 + (y >> 1) * im->pitch1, (im->width + 1) >> 1, 2, 2, offsets + 1);
  }
  return 0;
}

// To luma and chroma, the offsets added there, and back (BT.601, Q15).
uint32_t tav_Panorama4ImageFuncUint8888_addOffsets(tav_Image* im, const int32_t offsets[3]) {
  int32_t ib = 0, ig = 1, ir = 2, ia = 3;
  tav_ImageUint8888_getUint8888Index(&ib, &ig, &ir, &ia, im->format);
  for (int32_t y = 0; y < im->height; y++) {
    uint8_t* p = im->plane0 + y * im->pitch0;
    for (int32_t x = 0; x < im->width; x++, p += 4) {
      const int32_t b = p[ib], g = p[ig], r = p[ir];
      const int32_t Y = clampByte(tav_p4_add((19235 * g + 9798 * r + 3735 * b) >> 15, offsets[0]));
      const int32_t U = clampByte(tav_p4_add(((-10846 * g - 5538 * r + 16384 * b) >> 15) + 128, offsets[1])) - 128;
      const int32_t V = clampByte(tav_p4_add(((-13730 * g + 16384 * r - 2654 * b) >> 15) + 128, offsets[2])) - 128;
      p[ir] = clampByte(Y + ((45941 * V) >> 15));
      p[ig] = clampByte(Y - ((23396 * V + 11272 * U) >> 15));
      p[ib] = clampByte(Y + ((58065 * U) >> 15));
    }
  }
  return 0;
}

// Every pixel takes the offsets of the three maps at its position: the maps
// are the image reduced by one ratio in both directions, interpolated
// between two columns and two rows (the last two columns and rows alone).
uint32_t tav_Panorama4ImageFuncYuv444Interleaved_applyColorCorrectMap(tav_Image* im, const tav_Image maps[3]) {
  const int32_t W = im->width, mw = maps[0].width, mh = maps[0].height;
  const int32_t ratio = W == 0 ? 0 : tav_p4_shl(mw, 15) / W;
  for (int32_t y = 0; y < im->height; y++) {
    const int32_t t = tav_p4_mul(y, ratio), fy = t & 0x7fff;
    int32_t my = t >> 15;
    my = my < 0 ? 0 : my > mh - 1 ? mh - 1 : my;
    const int32_t lower = my < mh - 2 ? my + 1 : my;
    const int32_t* up[3];
    const int32_t* lo[3];
    for (int c = 0; c < 3; c++) {
      up[c] = (const int32_t*)(maps[c].plane0 + my * maps[c].pitch0);
      lo[c] = (const int32_t*)(maps[c].plane0 + lower * maps[c].pitch0);
    }
    uint8_t* p = im->plane0 + y * im->pitch0;
    for (int32_t x = 0; x < W; x++, p += 3) {
      const int32_t u = tav_p4_mul(x, ratio), mx = u >> 15, fx = u & 0x7fff;
      for (int c = 0; c < 3; c++) {
        const int32_t a = mapAt(up[c], mx, fx, mw), b = mapAt(lo[c], mx, fx, mw);
        const int32_t offset = tav_p4_add(tav_p4_mul(fy, b), tav_p4_mul(32768 - fy, a)) >> 20;
        p[c] = clampByte(tav_p4_add(p[c], offset));
      }
    }
  }
  return 0;
}

// 4:2:0 canvases carry no correction map.
uint32_t tav_Panorama4ImageFuncYuv420Semiplanar_applyColorCorrectMap(tav_Image*, const tav_Image*) { return 0; }

}  // extern "C"
