/*
 * Renders shots of the synthetic scene with known rotations, feeds them with their true motions to
 * a panorama object, and measures the resulting image. PhotoPano builds the alignment block in
 * memory and serves the frames through C callbacks that get the object itself as context, so it
 * has to stay at one address. Its output() fills out, which compare() and seamSteps() then read.
 * compare() sets the luma against truthLuma(), using the small FFT here to find block offsets,
 * while seamSteps() needs a second output and a reference at gain 1. Luma planes are stepped by
 * pitch0, but truth and reference vectors are packed at the image width.
 */
#include "output_photo_testutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>

#include "foundation/tav_status.h"

namespace otest {
namespace {

// Copies in the machine's byte order and does not grow the vector, so the block must already be at
// least at + 4 bytes long.
void putU32(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Lends a pointer into shots. The id is the list index that the constructor wrote into the
// alignment block, and other ids get TAV_E_NOT_FOUND with img left untouched.
uint32_t getFrame(void* c, tav_Image** img, int32_t id) {
  auto* p = static_cast<PhotoPano*>(c);
  if (id < 0 || (size_t)id >= p->shots.size()) return TAV_E_NOT_FOUND;
  *img = &p->shots[(size_t)id].image;
  return 0;
}
// Nothing to free: the shots stay owned by PhotoPano, and getFrame only lent them.
uint32_t releaseFrame(void*, tav_Image*, int32_t) { return 0; }
uint32_t recordProgress(void* c, int32_t v) {
  static_cast<PhotoPano*>(c)->progress.push_back(v);
  return 0;
}

using Cx = std::complex<double>;

// In-place radix-2 transform, so the length must be a power of two. The inverse is not divided by
// n, which phaseShift tolerates because it uses only the place of the peak and ratios of values
// around it.
void fft(std::vector<Cx>& a, bool inverse) {
  const size_t n = a.size();
  // Bit-reversal reordering: j counts upwards with its bits mirrored, and i < j makes each pair
  // swap once instead of being swapped back. With n = 8, element 1 (001) trades places with
  // element 4 (100).
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const double ang = 2 * tav_test::kPi / (double)len * (inverse ? 1 : -1);
    const Cx wl(std::cos(ang), std::sin(ang));
    for (size_t i = 0; i < n; i += len) {
      Cx w(1);
      for (size_t j = 0; j < len / 2; ++j, w *= wl) {
        const Cx u = a[i + j], v = a[i + j + len / 2] * w;
        a[i + j] = u + v;
        a[i + j + len / 2] = u - v;
      }
    }
  }
}

// Transforms rows, then columns, of an n by n array. Each goes through line because fft needs
// contiguous elements.
void fft2(std::vector<Cx>& a, int n, bool inverse) {
  std::vector<Cx> line((size_t)n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) line[(size_t)x] = a[(size_t)y * n + x];
    fft(line, inverse);
    for (int x = 0; x < n; ++x) a[(size_t)y * n + x] = line[(size_t)x];
  }
  for (int x = 0; x < n; ++x) {
    for (int y = 0; y < n; ++y) line[(size_t)y] = a[(size_t)y * n + x];
    fft(line, inverse);
    for (int y = 0; y < n; ++y) a[(size_t)y * n + x] = line[(size_t)y];
  }
}

// Offset of block b against block a by phase correlation (Hann window,
// parabolic peak refinement).
void phaseShift(const std::vector<double>& a, const std::vector<double>& b, int n, double* dx, double* dy) {
  std::vector<Cx> A((size_t)n * n), B((size_t)n * n);
  // Without its mean removed, a block's brightness would leak through the window into the low
  // frequencies and pull the peak towards zero offset.
  double ma = 0, mb = 0;
  for (size_t k = 0; k < a.size(); ++k) ma += a[k], mb += b[k];
  ma /= (double)a.size();
  mb /= (double)b.size();
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // The window falls to 0 at the block's edge, since the FFT treats the block as periodic and
      // would otherwise see a false edge where opposite sides meet.
      const double w = (0.5 - 0.5 * std::cos(2 * tav_test::kPi * x / n)) * (0.5 - 0.5 * std::cos(2 * tav_test::kPi * y / n));
      A[(size_t)y * n + x] = (a[(size_t)y * n + x] - ma) * w;
      B[(size_t)y * n + x] = (b[(size_t)y * n + x] - mb) * w;
    }
  fft2(A, n, false);
  fft2(B, n, false);
  // Keeps only the phase of the cross spectrum, so that gain and contrast do not matter. Nearly
  // empty bins become 0 rather than being divided by almost nothing. With B times conj(A), content
  // lying further right in b gives a positive dx.
  for (size_t k = 0; k < A.size(); ++k) {
    const Cx c = B[k] * std::conj(A[k]);
    const double m = std::abs(c);
    A[k] = m > 1e-12 ? c / m : Cx(0);
  }
  fft2(A, n, true);
  int px = 0, py = 0;
  double best = -1e30;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      if (A[(size_t)y * n + x].real() > best) best = A[(size_t)y * n + x].real(), px = x, py = y;
  // Wraps around, so a peak at column 0 takes column n - 1 as its left neighbour.
  auto at = [&](int x, int y) { return A[(size_t)((y + n) % n) * n + (size_t)((x + n) % n)].real(); };
  // Vertex of the parabola through three samples, as an offset from the middle one. For 0.2, 1.0,
  // 0.6 it is 0.5 * -0.4 / -1.2 = 0.17, towards the larger neighbour; a flat triple gives 0.
  auto refine = [](double l, double c, double r) {
    const double d = l - 2 * c + r;
    return std::fabs(d) > 1e-12 ? 0.5 * (l - r) / d : 0.0;
  };
  *dx = (px > n / 2 ? px - n : px) + refine(at(px - 1, py), best, at(px + 1, py));
  *dy = (py > n / 2 ? py - n : py) + refine(at(px, py - 1), best, at(px, py + 1));
}

}  // namespace

// Multiplication wraps modulo 2^64 by design. Passing an earlier result as h continues that digest
// over further bytes.
uint64_t fnv1a(const uint8_t* p, size_t n, uint64_t h) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

PhotoPano::PhotoPano(ptest::Arena& a, const std::vector<double>& yaws, const std::vector<double>& gains, bool colour)
    : arena(a) {
  const tav_test::PhotoScene& scene = tav_test::PhotoScene::get();
  tav_test::Camera cam;
  cam.width = kW;
  cam.height = kH;
  cam.aovDeg = kAov;
  // Sized once before the loop, because getFrame hands out pointers to the elements and a later
  // growth would move them.
  shots.resize(yaws.size());
  const size_t n = yaws.size();
  // Layout: a 24-byte header, then n ids of 4 bytes, then n motions of 96 bytes. For four shots
  // the ids start at 24, the motions at 40, and the block is 424 bytes long.
  std::vector<uint8_t> block(24 + 100 * n);
  putU32(block, 0, (uint32_t)n);
  putU32(block, 4, kW);
  putU32(block, 8, kH);
  putU32(block, 12, 1);
  const double aov = kAov;
  std::memcpy(block.data() + 16, &aov, 8);
  for (size_t k = 0; k < n; ++k) {
    Shot& s = shots[k];
    s.r = tav_test::makeRotation(tav_test::deg2rad(yaws[k]), 0, 0);
    s.frame = scene.render(cam, s.r, gains.empty() ? 1.0 : gains[k]);
    // The chroma plane follows directly after the kW * kH = 307200 luma bytes in the same buffer,
    // which s.frame keeps alive.
    uint8_t* planes[2] = {s.frame.yuv.data(), s.frame.yuv.data() + kW * kH};
    tav_construct_Image(&s.image, &a.env);
    tav_Image_init(&s.image, kW, kH, planes, kFormat);
    tav_Mvec8Real m;
    tav_Mvec8Real_setRotationMatrix(&m, s.r.data(), kW, kH, 0, kAov);
    putU32(block, 24 + 4 * k, (uint32_t)k);
    // Copied bytewise because the motions start at 24 + 4 * n, which is not a multiple of 8 when n
    // is odd.
    std::memcpy(block.data() + 24 + 4 * n + 96 * k, &m, 96);
  }
  tav_construct_Panorama4(&obj, &a.env);
  const tav_Panorama4ImageCallback cb = {this, getFrame, nullptr, releaseFrame};
  tav_Panorama4_setCallback(&obj, &cb);
  EXPECT_EQ(tav_Panorama4_loadAlignmentData(&obj, block.data(), (uint32_t)block.size(), kFormat), 0u);
  if (colour)
    obj.flags[1] |= TAV_P4_F1_COLOR_CORRECTION;
  else
    obj.flags[1] &= (uint8_t)~TAV_P4_F1_COLOR_CORRECTION;
  obj.progressContext = this;
  obj.progressFunction = recordProgress;
  tav_construct_Image(&out, &a.env);
}

// The panorama is torn down in the body, before the members go, so the shots behind its callbacks
// still exist at that point.
PhotoPano::~PhotoPano() {
  tav_Image_init(&out, 0, 0, nullptr, 255);
  tav_destruct_Panorama4(&obj);
}

// The output size is taken from rect before the call overwrites it, so a caller that needs the
// canvas left and top has to save them first. {-384, -320, 1280, 320} gives 1664 by 640 pixels.
// The luma is zeroed so that pixels left unwritten read as black.
uint32_t PhotoPano::output(int32_t rect[4]) {
  EXPECT_EQ(tav_Image_init(&out, rect[2] - rect[0], rect[3] - rect[1], nullptr, kFormat), 0u);
  std::memset(out.plane0, 0, (size_t)out.pitch0 * out.height);
  return tav_Panorama4_outputImage2(&obj, &out, rect);
}

std::vector<double> truthLuma(const tav_Mvec8Real& base, int32_t left, int32_t top, int32_t w, int32_t h,
                              int32_t frameWidth, int32_t frameHeight) {
  const tav_test::PhotoScene& scene = tav_test::PhotoScene::get();
  tav_test::Camera cam;
  cam.width = frameWidth;
  cam.height = frameHeight;
  cam.aovDeg = kAov;
  const double f = cam.focal();
  tav_Mvec8Real rb;
  tav_Mvec8Real_estimateRotationMatrix(&rb, &base, frameWidth, frameHeight, kAov);
  // Packed w values to a row. Both axes are linear in angle, f pixels to the radian.
  std::vector<double> t((size_t)w * h);
  for (int32_t v = 0; v < h; ++v)
    for (int32_t u = 0; u < w; ++u) {
      // The frames' pixel (i, j) shows the ray through (i + 0.5, j + 0.5), where
      // the motions put frame point (i, j): the canvas sees the scene half a
      // pixel further on.
      const double lon = (left + u + 0.5) / f, lat = (top + v + 0.5) / f;
      const double c[3] = {std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon)};
      // The camera of the canvas sees base-rotated world directions.
      double d[3];
      for (int i = 0; i < 3; ++i) d[i] = rb.m[3 * i] * c[0] + rb.m[3 * i + 1] * c[1] + rb.m[3 * i + 2] * c[2];
      double yaw, pitch, rgb[3];
      tav_test::PhotoScene::rayAngles(d, &yaw, &pitch);
      scene.sampleRGB(yaw, pitch, rgb);
      // The weights add up to 1, so the result is on the same 0 to 255 scale as plane0.
      t[(size_t)v * w + u] = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
    }
  return t;
}

Compare compare(const tav_Image& out, const std::vector<double>& truth, const int32_t r[4]) {
  Compare c{0, 0, 0};
  double sq = 0;
  int64_t count = 0;
  for (int32_t y = r[1]; y < r[3]; ++y)
    for (int32_t x = r[0]; x < r[2]; ++x) {
      const double e = out.plane0[(size_t)y * out.pitch0 + x] - truth[(size_t)y * out.width + x];
      sq += e * e;
      ++count;
    }
  // A mean squared error of about 20.6 gives 35 dB. An empty rectangle gives 0, and identical
  // images give infinity.
  c.psnr = count ? 10 * std::log10(255.0 * 255.0 / (sq / (double)count)) : 0;
  const int n = 64;
  // Whole blocks only; a remainder at the right or bottom is left out. A rectangle of 800 by 240
  // yields 12 * 3 = 36 blocks. With no block at all worstShift stays 0, so callers should look at
  // blocks too.
  for (int32_t by = r[1]; by + n <= r[3]; by += n)
    for (int32_t bx = r[0]; bx + n <= r[2]; bx += n) {
      std::vector<double> a((size_t)n * n), b((size_t)n * n);
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          a[(size_t)y * n + x] = truth[(size_t)(by + y) * out.width + bx + x];
          b[(size_t)y * n + x] = out.plane0[(size_t)(by + y) * out.pitch0 + bx + x];
        }
      double dx = 0, dy = 0;
      phaseShift(a, b, n, &dx, &dy);
      c.worstShift = std::fmax(c.worstShift, std::fmax(std::fabs(dx), std::fabs(dy)));
      ++c.blocks;
    }
  return c;
}

std::vector<double> seamSteps(const tav_Image& plain, const tav_Image& corrected, const std::vector<double>& ref,
                              const std::vector<double>& gains, const int32_t r[4]) {
  const int32_t w = plain.width;
  auto luma = [&](const tav_Image& im, int32_t x, int32_t y) { return (double)im.plane0[(size_t)y * im.pitch0 + x]; };
  // Which shot shows at a pixel: without correction the output is the
  // reference times that shot's gain.
  auto label = [&](int32_t x, int32_t y) {
    // Dark pixels are skipped because rounding to whole levels makes their ratio too coarse: half
    // a level at 24 is already 0.02. Where tolerances overlap the earlier shot wins, so with gains
    // 0.9 and 0.92 a ratio of 0.91 counts as 0.9.
    const double q = ref[(size_t)y * w + x];
    if (q < 24) return -1;
    const double g = luma(plain, x, y) / q;
    for (size_t k = 0; k < gains.size(); ++k)
      if (std::fabs(g - gains[k]) < 0.012) return (int32_t)k;
    return -1;
  };
  std::vector<double> steps;
  for (size_t k = 0; k + 1 < gains.size(); ++k) {
    double sum[2] = {0, 0};
    int64_t rows = 0;
    for (int32_t y = r[1]; y < r[3]; ++y) {
      // last is the final pixel of shot k before the first one of shot k + 1; unlabelled pixels
      // between them, such as blended ones, are passed over.
      int32_t last = -1, first = -1;
      for (int32_t x = r[0]; x < r[2] && first < 0; ++x) {
        const int32_t l = label(x, y);
        if (l == (int32_t)k) last = x;
        if (l == (int32_t)k + 1 && last >= 0) first = x;
      }
      // Drops rows without a seam, rows whose strips would leave the rectangle, and rows where
      // more than 40 pixels separate the two shots.
      if (last < r[0] + 6 || first < 0 || first + 6 > r[2] || first - last > 40) continue;
      for (int i = 0; i < 2; ++i) {
        const tav_Image& im = i == 0 ? plain : corrected;
        // Strips of four pixels, starting two away from the seam: last = 500 and first = 510 give
        // 495 to 498 and 512 to 515. Subtracting the reference removes the scene's own contrast,
        // so gains 0.9 and 1.1 on a level of 100 give 10 - (-10) = 20.
        double d = 0;
        for (int32_t t = 2; t < 6; ++t)
          d += (luma(im, first + t, y) - ref[(size_t)y * w + first + t]) -
               (luma(im, last - t, y) - ref[(size_t)y * w + last - t]);
        sum[i] += d / 4;
      }
      ++rows;
    }
    // The sign is dropped only after averaging, so that noise of either sign cancels across rows.
    // No rows gives a step of 0, which is why the count is returned as well.
    steps.push_back(rows ? std::fabs(sum[0] / rows) : 0);
    steps.push_back(rows ? std::fabs(sum[1] / rows) : 0);
    steps.push_back((double)rows);
  }
  return steps;
}

void writePpm(const std::string& path, const tav_Image& im) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", im.width, im.height);
  std::vector<uint8_t> row((size_t)im.width * 3);
  for (int32_t y = 0; y < im.height; ++y) {
    for (int32_t x = 0; x < im.width; ++x) {
      const double Y = im.plane0[(size_t)y * im.pitch0 + x];
      // One chroma pair, Cr first, serves a 2 by 2 group of pixels; x / 2 * 2 steps to the start
      // of the pair.
      const uint8_t* vu = im.plane1 + (size_t)(y / 2) * im.pitch1 + (size_t)(x / 2) * 2;
      const double cr = vu[0] - 128.0, cb = vu[1] - 128.0;
      const double rgb[3] = {Y + 1.402 * cr, Y - 0.344136 * cb - 0.714136 * cr, Y + 1.772 * cb};
      for (int c = 0; c < 3; ++c) row[(size_t)x * 3 + c] = tav_test::PhotoScene::clamp8(rgb[c]);
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
}

}  // namespace otest
