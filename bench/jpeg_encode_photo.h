// The encode benchmark's pictures and the two encoders it compares, shared
// by bench/jpeg_encode_bench.cpp and the ARM64 instruction-count program
// bench/arm64/jpeg_encode_count.cpp.
#pragma once
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/codec/encode/tav_qjx_jpeg_enc.h"
#include "jpeg/codec/io/tav_qjx_ostream_memory.h"
#include "jpeg_photo.h"

namespace encbench {

// Supplies the input pictures and runs either encoder on them. photo() builds a Picture once per
// size, in both layouts from the same pixels, and keeps it for the life of the program. TavEncoder
// sets up its image over that Picture and can encode it repeatedly, while turboEncode does set-up,
// encoding and clean-up in a single call. Both give back the number of bytes produced.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb, nv21;  // NV21: Y plane, then V/U pairs at half size
};

// The decode benchmark's photograph-like picture, as RGB888 and NV21.
inline const Picture &photo(int mp) {
  // Map entries do not move when others are added, so references returned earlier stay valid.
  static std::map<int, Picture> cache;
  auto it = cache.find(mp);
  if (it != cache.end()) return it->second;
  Picture &p = cache[mp];
  // Any mp other than 24 selects the smaller size. The choice must match the one in photoRgb,
  // whose pixels are indexed with this width.
  p.w = mp == 24 ? 6000 : 3264, p.h = mp == 24 ? 4000 : 2448;
  const int w = p.w, h = p.h;
  p.rgb = photoRgb(mp);
  p.nv21.resize(size_t(w) * h * 3 / 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t *q = &p.rgb[(size_t(y) * w + x) * 3];
      // The weights add up to 32768, so white stays 255 and no clamp is needed. Each chroma row
      // below adds up to 0, so grey gives 128, and the extremes come to 0 and 255.
      p.nv21[size_t(y) * w + x] = uint8_t((9798 * q[0] + 19235 * q[1] + 3735 * q[2]) >> 15);
      // Chroma comes from the top left pixel of each 2x2 group, not from an average. x is even
      // here, so it is also the byte offset of the pair: pixel (6, 4) writes bytes 6 and 7 of
      // chroma row 2.
      if ((x | y) & 1) continue;
      uint8_t *c = &p.nv21[size_t(w) * h + size_t(y / 2) * w + x];
      c[0] = uint8_t(((16384 * q[0] - 13730 * q[1] - 2654 * q[2]) >> 15) + 128);
      c[1] = uint8_t(((-5538 * q[0] - 10846 * q[1] + 16384 * q[2]) >> 15) + 128);
    }
  return p;
}

// Only 75 and 95 have a matched value; any other quality gets 192.
inline uint32_t tavQuality(int q) { return q == 95 ? 243 : 192; }

// This encoder over a memory stream, set up once, one picture per call.
struct TavEncoder {
  tav_qjx_Environment env;
  tav_qjx_OStreamMemory out;
  tav_qjx_JpegEnc enc;
  tav_qjx_Image img;
  std::vector<uint8_t> memory;
  int mcu;
  uint32_t quality;
  TavEncoder(const Picture &p, bool nv21, int sampling, int turboQuality)
      : memory(size_t(p.w) * p.h * 3), mcu(sampling == 420 ? 16 : 8), quality(tavQuality(turboQuality)) {
    tav_qjx_construct_Environment(&env, nullptr, 0);
    tav_qjx_construct_OStreamMemory(&out, &env);
    tav_qjx_OStreamMemory_setMemory(&out, memory.data(), memory.data() + memory.size());
    tav_qjx_construct_JpegEnc(&enc, &env);
    tav_qjx_JpegEnc_init(&enc);
    tav_qjx_construct_Image(&img, &env);
    if (nv21) {
      // The planes are the Picture's own memory, so the Picture has to outlive the encoder. The
      // chroma pitch equals the width, as w / 2 pairs take two bytes each.
      tav_qjx_PlanesSemiplanar planes = {const_cast<uint8_t *>(p.nv21.data()),
                                         const_cast<uint8_t *>(p.nv21.data()) + size_t(p.w) * p.h, uint32_t(p.w),
                                         uint32_t(p.w)};
      tav_qjx_Image_initWithPitch(&img, p.w, p.h, &planes, 28);
    } else {
      tav_qjx_PlanesPacked planes = {const_cast<uint8_t *>(p.rgb.data()), uint32_t(p.w * 3)};
      tav_qjx_Image_initWithPitch(&img, p.w, p.h, &planes, TAV_QJX_RGB888);
    }
  }
  ~TavEncoder() {
    tav_qjx_destruct_JpegEnc(&enc);
    tav_qjx_destruct_OStreamMemory(&out);
  }
  // A copy would keep stream pointers into the memory of the object it was copied from.
  TavEncoder(const TavEncoder &) = delete;
  TavEncoder &operator=(const TavEncoder &) = delete;
  // Bytes written.
  uint32_t encode() {
    // Rounds up so that a partial MCU at the edge is still written: 3264 / 16 gives 204 columns,
    // and a width of 3265 would give 205.
    const int cols = (img.width - 1) / mcu + 1, rows = (img.height - 1) / mcu + 1;
    // The stream is opened for each picture, then begin, header, the MCUs row by row from the top
    // left, and end; the size is read last.
    tav_qjx_OStreamMemory_open(&out, "dummy.tmp");
    tav_qjx_JpegEnc_begin(&enc, img.format, uint32_t(img.width), uint32_t(img.height), mcu, mcu, 3, quality, 0);
    tav_qjx_JpegEnc_header(&enc, &out.head, nullptr);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) tav_qjx_JpegEnc_writeMCU(&enc, &img, c * mcu, r * mcu);
    tav_qjx_JpegEnc_end(&enc);
    return tav_qjx_JpegEnc_getWriteSize(&enc);
  }
};

// libjpeg-turbo (fast integer DCT, or its default accurate one); NV21 as raw
// 4:2:0 planes, the chroma split out of the pairs here. Bytes written.
inline unsigned long turboEncode(const Picture &p, bool nv21, bool sub, int quality, bool accurate = false) {
  std::vector<uint8_t> cb(size_t(p.w / 2) * 8), cr(cb.size());
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // Starting from null, libjpeg allocates and grows the buffer itself. buf and size are final only
  // after jpeg_finish_compress, and the caller frees buf.
  unsigned char *buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = JDIMENSION(p.w), c.image_height = JDIMENSION(p.h), c.input_components = 3;
  c.in_color_space = nv21 ? JCS_YCbCr : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  c.dct_method = accurate ? JDCT_ISLOW : JDCT_IFAST;
  // Chroma keeps the default factor of 1. NV21 input needs sub set, because the raw loop below
  // supplies chroma at half size.
  c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = sub ? 2 : 1;
  if (nv21) c.raw_data_in = TRUE;
  jpeg_start_compress(&c, TRUE);
  if (!nv21) {
    while (c.next_scanline < c.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(&p.rgb[size_t(c.next_scanline) * p.w * 3]);
      jpeg_write_scanlines(&c, &row, 1);
    }
  } else {
    // 16 luma rows and 8 chroma rows per call, chroma split from the pairs.
    JSAMPROW yr[16], ur[8], vr[8];
    // Plane order is Y, Cb, Cr. Raw input is read in whole blocks, so the width must be a multiple
    // of 16, as 3264 and 6000 are.
    JSAMPARRAY planes[3] = {yr, ur, vr};
    const uint8_t *vu = p.nv21.data() + size_t(p.w) * p.h;
    while (c.next_scanline < c.image_height) {
      const int y0 = int(c.next_scanline);
      // Rows past the bottom repeat the last one: at a height of 2450 the call from row 2448 would
      // use row 2449 for its last 15 rows.
      for (int r = 0; r < 16; ++r) yr[r] = const_cast<JSAMPROW>(&p.nv21[size_t(std::min(y0 + r, p.h - 1)) * p.w]);
      for (int r = 0; r < 8; ++r) {
        const uint8_t *src = vu + size_t(std::min(y0 / 2 + r, p.h / 2 - 1)) * p.w;
        uint8_t *u = &cb[size_t(r) * (p.w / 2)], *v = &cr[size_t(r) * (p.w / 2)];
        // V comes first in each pair, so even bytes go to Cr and odd ones to Cb.
        for (int x = 0; x < p.w / 2; ++x) v[x] = src[2 * x], u[x] = src[2 * x + 1];
        ur[r] = u, vr[r] = v;
      }
      jpeg_write_raw_data(&c, planes, 16);
    }
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::free(buf);
  return size;
}

}  // namespace encbench
