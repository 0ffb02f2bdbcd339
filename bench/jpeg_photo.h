// A photograph-like picture (smooth shading, edges, noise) of 8 or 24
// megapixels, encoded by libjpeg-turbo once per setting, for the JPEG
// benchmarks.
#pragma once
#include <jpeglib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

namespace {

// The picture itself, RGB888, made once per size.
inline const std::vector<uint8_t> &photoRgb(int mp) {
  // The unnamed namespace gives each source file that includes this header its own cache.
  // References into the map stay valid as entries are added.
  static std::map<int, std::vector<uint8_t>> cache;
  auto it = cache.find(mp);
  if (it != cache.end()) return it->second;
  const int w = mp == 24 ? 6000 : 3264, h = mp == 24 ? 4000 : 2448;
  std::vector<uint8_t> &rgb = cache[mp];
  rgb.resize(size_t(w) * h * 3);
  // The tables repeat every 4096 entries, so the shading restarts at x = 4096 in the 6000 wide
  // picture.
  float sx[4096], sy[4096];
  for (int i = 0; i < 4096; ++i) sx[i] = 40.f * std::sin(i * 0.031f), sy[i] = 30.f * std::cos(i * 0.043f);
  uint32_t noise = 1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // One sequence runs through all pixels in row order, so the picture is the same each time.
      noise = noise * 1664525u + 1013904223u;
      // Adds a checkerboard of 64x32 cells. At (0, 0), v = 0 + 30 - 25 = 5 and the noise adds 1 to
      // red and 0 to green, giving (134, 117, 114).
      const float v = sx[x & 4095] + sy[y & 4095] + ((((x >> 6) + (y >> 5)) & 1) ? 25.f : -25.f);
      uint8_t *p = &rgb[(size_t(y) * w + x) * 3];
      p[0] = uint8_t(std::fmin(255.f, std::fmax(0.f, 128.f + v + float(noise >> 29))));
      p[1] = uint8_t(std::fmin(255.f, std::fmax(0.f, 120.f - 0.6f * v + float(noise >> 30))));
      p[2] = uint8_t(std::fmin(255.f, std::fmax(0.f, 110.f + 0.8f * v)));
    }
  return rgb;
}

// A photograph-like picture encoded by libjpeg-turbo, made once per setting.
inline const std::vector<uint8_t> &photo(int mp, int quality, int sampling) {
  static std::map<std::tuple<int, int, int>, std::vector<uint8_t>> cache;
  auto key = std::make_tuple(mp, quality, sampling);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  const int w = mp == 24 ? 6000 : 3264, h = mp == 24 ? 4000 : 2448;
  const std::vector<uint8_t> &rgb = photoRgb(mp);
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // Errors end the process, so a returned picture is a completed one.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char *buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  // Any sampling other than 420 encodes 4:4:4.
  c.comp_info[0].h_samp_factor = c.comp_info[0].v_samp_factor = sampling == 420 ? 2 : 1;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[size_t(c.next_scanline) * w * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  // Copied only after jpeg_finish_compress, which sets the final buf and size, and before the
  // buffer is freed.
  std::vector<uint8_t> out(buf, buf + size);
  free(buf);
  return cache[key] = out;
}

}  // namespace
