// Whole-picture encodes and conversions, this library or its peer
// (libjpeg-turbo, libyuv), on 12-megapixel plasma wallpapers with camera
// grain (conversions also at other sizes), for ARM64 instruction counts
// under qemu-user: count a run of 1 and of 2 repetitions and take the
// difference. bench/arm64/codec_compare.sh
// builds it statically against the ARM64 libraries and prints the tables.
//   codec_count enc  {v|f|a} PLASMA SAMPLING QUALITY REPS
//       v: this encoder (quality 1..256), f: libjpeg-turbo fast DCT,
//       a: libjpeg-turbo accurate DCT (quality 1..100); SAMPLING 420 or 444
//   codec_count match PLASMA SAMPLING QUALITY
//       this encoder's quality whose file is nearest in size to
//       libjpeg-turbo's accurate DCT at QUALITY; prints it and the sizes
//   codec_count conv {v|y} PLASMA CASE [WIDTH HEIGHT] REPS
//       v: this converter, y: libyuv; CASE 0 NV21->RGBA8888, 1 NV21->RGB565,
//       2 RGB888->NV21, 3 NV12->NV21; the plasma at WIDTH x HEIGHT (default
//       4000 x 3000)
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

#include "jpeg/convert/tav_qjx_image_converter.h"
#include "jpeg_encode_photo.h"

namespace {

int kW = 4000, kH = 3000;  // the picture's size: 12 MP unless a conversion asks for another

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

encbench::Picture picture(int seed) {
  encbench::Picture p;
  p.w = kW, p.h = kH, p.rgb = plasma(seed);
  return p;
}

// This encoder at a quality of its own scale (1 .. 256); bytes written.
unsigned long tavEncode(const encbench::Picture &p, int sampling, uint32_t quality, int reps) {
  encbench::TavEncoder enc(p, false, sampling, 75);
  enc.quality = quality;
  unsigned long bytes = 0;
  for (int i = 0; i < reps; ++i) bytes = enc.encode();
  return bytes;
}

unsigned long turboEncode(const encbench::Picture &p, int sampling, int quality, bool accurate, int reps) {
  unsigned long bytes = 0;
  for (int i = 0; i < reps; ++i) bytes = encbench::turboEncode(p, false, sampling == 420, quality, accurate);
  return bytes;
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
    const encbench::Picture rgb = picture(std::atoi(argv[2]));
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
  const bool sized = !std::strcmp(mode, "conv") && argc >= 8;
  if (sized) kW = std::atoi(argv[5]), kH = std::atoi(argv[6]);
  if (kW < 2 || kH < 2 || kW > 16384 || kH > 16384) return 1;
  const encbench::Picture rgb = picture(std::atoi(argv[3]));
  if (!std::strcmp(mode, "enc")) {
    if (argc < 7) return 1;
    const int sampling = std::atoi(argv[4]), q = std::atoi(argv[5]), reps = std::atoi(argv[6]);
    const unsigned long bytes = argv[2][0] == 'v' ? tavEncode(rgb, sampling, uint32_t(q), reps)
                                                  : turboEncode(rgb, sampling, q, argv[2][0] == 'a', reps);
    std::printf("%lu bytes\n", bytes);
    return 0;
  }
  std::printf("%d\n", convert(argv[2][0] == 'v', std::atoi(argv[4]), rgb.rgb, std::atoi(argv[sized ? 7 : 5])));
  return 0;
}
