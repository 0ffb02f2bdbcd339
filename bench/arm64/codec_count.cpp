// Whole-picture encodes and conversions, this library or its peer
// (libjpeg-turbo, libyuv), on 12-megapixel plasma wallpapers with camera
// grain, for ARM64 instruction counts under qemu-user: count a run of 1 and
// of 2 repetitions and take the difference. bench/arm64/codec_compare.sh
// builds it statically against the ARM64 libraries and prints the tables.
//   codec_count enc  {v|f|a} PLASMA SAMPLING QUALITY REPS
//       v: this encoder (quality 1..256), f: libjpeg-turbo fast DCT,
//       a: libjpeg-turbo accurate DCT (quality 1..100); SAMPLING 420 or 444
//   codec_count match PLASMA SAMPLING QUALITY
//       this encoder's quality whose file is nearest in size to
//       libjpeg-turbo's accurate DCT at QUALITY; prints it and the sizes
//   codec_count conv {v|y} PLASMA CASE REPS
//       v: this converter, y: libyuv; CASE 0 NV21->RGBA8888, 1 NV21->RGB565,
//       2 RGB888->NV21, 3 NV12->NV21
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include <jpeglib.h>
#include <libyuv.h>

#include "jpeg/base/tav_qjx_image.h"
#include "jpeg/codec/encode/tav_qjx_jpeg_enc.h"
#include "jpeg/codec/io/tav_qjx_ostream_memory.h"
#include "jpeg/convert/tav_qjx_image_converter.h"

namespace {

constexpr int kW = 4000, kH = 3000;

// RGB888 plasma: four interfering sine waves (along x, y and both
// diagonals) through a cyclic palette, plus a little grain; `seed` picks the
// wavelengths and the palette. Table-driven so that making it stays cheap
// under qemu.
std::vector<uint8_t> plasma(int seed) {
  std::vector<uint8_t> rgb(size_t(kW) * kH * 3);
  const float s1 = seed ? 97.f : 211.f, s2 = seed ? 61.f : 143.f, s3 = seed ? 151.f : 89.f;
  const float s4 = seed ? 53.f : 317.f, ph = seed ? 1.1f : 0.3f;
  std::vector<int32_t> wx(kW), wy(kH), wd(kW + kH), wa(kW + kH);
  for (int i = 0; i < kW; ++i) wx[i] = int32_t(256.f * std::sin(float(i) / s1));
  for (int i = 0; i < kH; ++i) wy[i] = int32_t(256.f * std::sin(float(i) / s2));
  for (int i = 0; i < kW + kH; ++i)
    wd[i] = int32_t(256.f * std::sin(float(i) / s3)), wa[i] = int32_t(256.f * std::sin(float(i) / s4));
  uint8_t palette[2048][3];
  for (int i = 0; i < 2048; ++i) {
    const float t = 0.785f * float(i - 1024) / 256.f + ph;
    for (int c = 0; c < 3; ++c) palette[i][c] = uint8_t(128.f + 110.f * std::sin(t + 2.094f * float(c)));
  }
  uint32_t noise = 12345u + uint32_t(seed);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int32_t v = wx[x] + wy[y] + wd[x + y] + wa[x - y + kH - 1] + 1024;  // 0 .. 2047
      noise = noise * 1664525u + 1013904223u;
      const int32_t g = int32_t(noise >> 29) - 4;
      uint8_t *p = &rgb[(size_t(y) * kW + x) * 3];
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::clamp(palette[std::clamp(v, 0, 2047)][c] + g, 0, 255));
    }
  return rgb;
}

// This encoder over a memory stream; bytes written.
unsigned long tavEncode(const std::vector<uint8_t> &rgb, int sampling, uint32_t quality, int reps) {
  static std::vector<uint8_t> memory(size_t(kW) * kH * 3);
  tav_qjx_Environment env;
  tav_qjx_OStreamMemory out;
  tav_qjx_JpegEnc enc;
  tav_qjx_Image img;
  tav_qjx_construct_Environment(&env, nullptr, 0);
  tav_qjx_construct_OStreamMemory(&out, &env);
  tav_qjx_OStreamMemory_setMemory(&out, memory.data(), memory.data() + memory.size());
  tav_qjx_construct_JpegEnc(&enc, &env);
  tav_qjx_JpegEnc_init(&enc);
  tav_qjx_construct_Image(&img, &env);
  tav_qjx_PlanesPacked planes = {const_cast<uint8_t *>(rgb.data()), uint32_t(kW * 3)};
  tav_qjx_Image_initWithPitch(&img, kW, kH, &planes, TAV_QJX_RGB888);
  const int mcu = sampling == 420 ? 16 : 8, cols = (kW - 1) / mcu + 1, rows = (kH - 1) / mcu + 1;
  unsigned long bytes = 0;
  for (int i = 0; i < reps; ++i) {
    tav_qjx_OStreamMemory_open(&out, "dummy.tmp");
    tav_qjx_JpegEnc_begin(&enc, img.format, kW, kH, mcu, mcu, 3, quality, 0);
    tav_qjx_JpegEnc_header(&enc, &out.head, nullptr);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) tav_qjx_JpegEnc_writeMCU(&enc, &img, c * mcu, r * mcu);
    tav_qjx_JpegEnc_end(&enc);
    bytes = tav_qjx_JpegEnc_getWriteSize(&enc);
  }
  tav_qjx_destruct_JpegEnc(&enc);
  tav_qjx_destruct_OStreamMemory(&out);
  return bytes;
}

unsigned long turboEncode(const std::vector<uint8_t> &rgb, int sampling, int quality, bool accurate, int reps) {
  unsigned long size = 0;
  for (int i = 0; i < reps; ++i) {
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char *buf = nullptr;
    size = 0;
    jpeg_mem_dest(&c, &buf, &size);
    c.image_width = kW, c.image_height = kH, c.input_components = 3, c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    c.dct_method = accurate ? JDCT_ISLOW : JDCT_IFAST;
    c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = sampling == 420 ? 2 : 1;
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(c.next_scanline) * kW * 3]);
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::free(buf);
  }
  return size;
}

struct Img {
  tav_qjx_Image im;
  Img(uint32_t f) {
    tav_qjx_construct_Image(&im, nullptr);
    tav_qjx_Image_init(&im, kW, kH, nullptr, f);
  }
  ~Img() { tav_qjx_Image_init(&im, 0, 0, nullptr, 255); }
};

int convert(bool tav, int which, const std::vector<uint8_t> &rgb, int reps) {
  static const uint32_t kDst[4] = {TAV_QJX_RGBA8888, TAV_QJX_RGB565, 28, 28};
  static const uint32_t kSrc[4] = {28, 28, TAV_QJX_RGB888, 26};
  Img src(kSrc[which]), dst(kDst[which]);
  if (kSrc[which] == TAV_QJX_RGB888) {
    for (int y = 0; y < kH; ++y) std::memcpy(src.im.plane0 + size_t(y) * src.im.pitch0, &rgb[size_t(y) * kW * 3], kW * 3);
  } else {  // the plasma as full-range 4:2:0, chroma pairs in the source's order
    libyuv::RAWToJNV21(rgb.data(), kW * 3, src.im.plane0, int(src.im.pitch0), src.im.plane1, int(src.im.pitch1), kW, kH);
    if (kSrc[which] == 26)
      for (int y = 0; y < kH / 2; ++y) {
        uint8_t *p = src.im.plane1 + size_t(y) * src.im.pitch1;
        for (int x = 0; x < kW; x += 2) std::swap(p[x], p[x + 1]);
      }
  }
  tav_qjx_ImageConverter c;
  tav_qjx_construct_ImageConverter(&c, nullptr);
  tav_qjx_ImageConverter_init(&c, kDst[which], kSrc[which], 0, 0, 0, nullptr);
  c.srcWidth = kW, c.srcHeight = kH;
  const int32_t rect[4] = {};
  const tav_qjx_Image &s = src.im, &d = dst.im;
  for (int i = 0; i < reps; ++i) {
    if (tav) {
      tav_qjx_ImageConverter_convert(&c, &dst.im, &src.im, rect, 32768, 32768, 0, 0);
      continue;
    }
    // libyuv's full-range conversions; its NV12 entries with the mirrored
    // matrix serve the NV21 sources (red and blue exchanged, the same work).
    switch (which) {
      case 0:
        libyuv::NV12ToARGBMatrix(s.plane0, int(s.pitch0), s.plane1, int(s.pitch1), d.plane0, int(d.pitch0),
                                 &libyuv::kYvuJPEGConstants, kW, kH);
        break;
      case 1:
        libyuv::NV12ToRGB565Matrix(s.plane0, int(s.pitch0), s.plane1, int(s.pitch1), d.plane0, int(d.pitch0),
                                   &libyuv::kYvuJPEGConstants, kW, kH);
        break;
      case 2:
        libyuv::RAWToJNV21(s.plane0, int(s.pitch0), d.plane0, int(d.pitch0), d.plane1, int(d.pitch1), kW, kH);
        break;
      default:
        libyuv::NV21ToNV12(s.plane0, int(s.pitch0), s.plane1, int(s.pitch1), d.plane0, int(d.pitch0), d.plane1,
                           int(d.pitch1), kW, kH);
    }
  }
  return int(d.plane0[12345]);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 5) return 1;
  const char *mode = argv[1];
  if (!std::strcmp(mode, "match")) {
    const std::vector<uint8_t> rgb = plasma(std::atoi(argv[2]));
    const int sampling = std::atoi(argv[3]), q = std::atoi(argv[4]);
    const long target = long(turboEncode(rgb, sampling, q, true, 1));
    const long fast = long(turboEncode(rgb, sampling, q, false, 1));
    uint32_t lo = 1, hi = 256;  // file size grows with the quality
    while (lo < hi) {
      const uint32_t mid = (lo + hi) / 2;
      if (long(tavEncode(rgb, sampling, mid, 1)) < target) lo = mid + 1; else hi = mid;
    }
    uint32_t best = lo;
    long bestSize = long(tavEncode(rgb, sampling, lo, 1));
    if (lo > 1) {
      const long below = long(tavEncode(rgb, sampling, lo - 1, 1));
      if (std::labs(below - target) < std::labs(bestSize - target)) best = lo - 1, bestSize = below;
    }
    std::printf("%u %ld %ld %ld\n", best, bestSize, target, fast);
    return 0;
  }
  if (argc < 6) return 1;
  const std::vector<uint8_t> rgb = plasma(std::atoi(argv[3]));
  if (!std::strcmp(mode, "enc")) {
    if (argc < 7) return 1;
    const int sampling = std::atoi(argv[4]), q = std::atoi(argv[5]), reps = std::atoi(argv[6]);
    const unsigned long bytes = argv[2][0] == 'v' ? tavEncode(rgb, sampling, uint32_t(q), reps)
                                                  : turboEncode(rgb, sampling, q, argv[2][0] == 'a', reps);
    std::printf("%lu bytes\n", bytes);
    return 0;
  }
  std::printf("%d\n", convert(argv[2][0] == 'v', std::atoi(argv[4]), rgb, std::atoi(argv[5])));
  return 0;
}
