// The same known-motion capture of the photographed scene stitched with the
// canvas in each format family gives the panorama of the 4:2:0 run. Every
// family's frames carry the 4:2:0 frames' luma and chroma (chroma repeated
// where a family samples it more densely), and the families differ only in
// how chroma is sampled, so the luma of the YUV families must equal the
// 4:2:0 luma exactly. The four-byte family keeps RGB: its luma (0.299 R +
// 0.587 G + 0.114 B of the output) differs from the 4:2:0 luma by the
// rounding of each channel to a byte before and after drawing and by the
// clamping of colours outside RGB (bound: at most 3 levels, PSNR >= 50 dB).
// Alpha stays 255.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "output_photo_testutil.h"
#include "velti_scope/output/tav_panorama4_image_maker.h"

using namespace otest;

namespace {

// Limits come before the rounding, so lround only sees values from 0 to 255 and the cast to a byte
// cannot wrap: -3.2 gives 0, 254.6 gives 255, 300 gives 255.
uint8_t clamp8(double v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : std::lround(v)); }

struct Layout {
  uint32_t format;
  const char* name;
};

// Writes one pixel in the image's own layout. Where pixels share a chroma sample, each one writes
// it again and the last write stands, so the caller has to pass equal U and V for the whole group.
// In YUYV, x = 5 puts its luma at byte 10 and the pair's U and V at bytes 9 and 11.
void put(tav_Image& im, int32_t x, int32_t y, uint8_t Y, uint8_t U, uint8_t V) {
  uint8_t* p0 = im.plane0 + (size_t)y * im.pitch0;
  switch (im.format) {
    case TAV_FMT_YUV444_YUV: p0[3 * x] = Y, p0[3 * x + 1] = U, p0[3 * x + 2] = V; break;
    case TAV_FMT_YUV422_YUYV:
      p0[2 * x] = Y;
      p0[(x & ~1) * 2 + 1] = U, p0[(x & ~1) * 2 + 3] = V;
      break;
    case TAV_FMT_YUV422_PLANAR:
      p0[x] = Y;
      im.plane1[(size_t)y * im.pitch1 + x / 2] = U, im.plane2[(size_t)y * im.pitch2 + x / 2] = V;
      break;
    case TAV_FMT_YUV422_SEMIPLANAR:
      p0[x] = Y;
      im.plane1[(size_t)y * im.pitch1 + (x & ~1)] = U, im.plane1[(size_t)y * im.pitch1 + (x & ~1) + 1] = V;
      break;
    case TAV_FMT_YUV420_PLANAR:
      p0[x] = Y;
      im.plane1[(size_t)(y / 2) * im.pitch1 + x / 2] = U, im.plane2[(size_t)(y / 2) * im.pitch2 + x / 2] = V;
      break;
    // Bytes go in the order B, G, R, alpha. Y = 100, U = 128, V = 228 gives B 100, G 28.59 stored
    // as 29 and R 240.2 stored as 240; luma() reads that back as 100.18, the kind of rounding
    // error the looser RGB bounds allow for.
    case TAV_FMT_BGRA8888: {
      const double cb = U - 128.0, cr = V - 128.0;
      p0[4 * x] = clamp8(Y + 1.772 * cb);
      p0[4 * x + 1] = clamp8(Y - 0.344136 * cb - 0.714136 * cr);
      p0[4 * x + 2] = clamp8(Y + 1.402 * cr);
      p0[4 * x + 3] = 255;
      break;
    }
    default: p0[x] = Y; break;
  }
}

// Returned as a double so that the weighted BGRA sum keeps its fraction, while a stored luma byte
// converts exactly and can be tested for a difference of zero.
double luma(const tav_Image& im, int32_t x, int32_t y) {
  const uint8_t* p0 = im.plane0 + (size_t)y * im.pitch0;
  switch (im.format) {
    case TAV_FMT_YUV444_YUV: return p0[3 * x];
    case TAV_FMT_YUV422_YUYV: return p0[2 * x];
    case TAV_FMT_BGRA8888: return 0.114 * p0[4 * x] + 0.587 * p0[4 * x + 1] + 0.299 * p0[4 * x + 2];
    default: return p0[x];
  }
}

TEST(OutputFormats, EveryFamilyGivesThePanoramaOfThe420Run) {
  ptest::Arena a(256u << 20);
  PhotoPano pano(a, {0.0, 25.0, 50.0}, {}, false);
  tav_Mvec8Real base;
  ASSERT_EQ(tav_Panorama4_computeBaseMvec(&pano.obj, &base), 0u);
  const int32_t rect[4] = {-384, -320, 1024, 320};
  const int32_t ow = rect[2] - rect[0], oh = rect[3] - rect[1];
  // The 4:2:0 entry has to stay first: the first pass fills the reference and the clip rectangle
  // that the later passes are measured against.
  const Layout layouts[] = {{TAV_FMT_YVU420_SEMIPLANAR, "YVU 4:2:0 semi-planar"},
                            {TAV_FMT_YUV420_PLANAR, "YUV 4:2:0 planar"},
                            {TAV_FMT_YUV422_SEMIPLANAR, "YUV 4:2:2 semi-planar"},
                            {TAV_FMT_YUV422_PLANAR, "YUV 4:2:2 planar"},
                            {TAV_FMT_YUV422_YUYV, "YUYV 4:2:2 interleaved"},
                            {TAV_FMT_YUV444_YUV, "YUV 4:4:4 interleaved"},
                            {TAV_FMT_BGRA8888, "BGRA 8888"}};
  std::vector<double> ref;
  int32_t clip[4] = {0, 0, 0, 0};
  for (const Layout& l : layouts) {
    std::vector<tav_Image> frames(pano.shots.size());
    for (size_t k = 0; k < frames.size(); ++k) {
      const tav_Image& src = pano.shots[k].image;
      tav_construct_Image(&frames[k], &a.env);
      ASSERT_EQ(tav_Image_init(&frames[k], kW, kH, nullptr, l.format), 0u) << l.name;
      for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
          // The source stores V before U, one pair for each 2 x 2 block: x = 5, y = 3 reads bytes
          // 4 and 5 of chroma row 1. All four pixels of a block thus hand put() the same chroma.
          const uint8_t* vu = src.plane1 + (size_t)(y / 2) * src.pitch1 + (x & ~1);
          put(frames[k], x, y, src.plane0[(size_t)y * src.pitch0 + x], vu[1], vu[0]);
        }
    }
    tav_Panorama4ImageMaker m;
    tav_construct_Panorama4ImageMaker(&m, &a.env);
    // Every layout gets the same base motion, shot rotations and output rectangle, so pixel (x, y)
    // shows the same scene point in each run and can be compared directly.
    tav_Panorama4ImageMaker_setInitialMvec(&m, &base);
    ASSERT_EQ(tav_Panorama4ImageMaker_init(&m, kW, kH, l.format, 5, kAov), 0u) << l.name;
    for (size_t k = 0; k < frames.size(); ++k) {
      tav_Mvec8Real mv;
      tav_Mvec8Real_setRotationMatrix(&mv, pano.shots[k].r.data(), kW, kH, 0, kAov);
      ASSERT_EQ(tav_Panorama4ImageMaker_attach(&m, &frames[k], &mv), 0u) << l.name;
    }
    tav_Image out;
    tav_construct_Image(&out, &a.env);
    ASSERT_EQ(tav_Image_init(&out, ow, oh, nullptr, l.format), 0u);
    tav_Panorama4ImageMaker_setOutputImage(&m, &out);
    tav_Panorama4ImageMaker_setOutputParam(&m, nullptr, rect);
    ASSERT_EQ(tav_Panorama4ImageMaker_output(&m), 0u) << l.name;
    if (ref.empty()) {
      ASSERT_EQ(tav_Panorama4ImageMaker_getClippingRect(&m, clip), 0u);
      ASSERT_GT(clip[2] - clip[0], 800);
      ASSERT_GT(clip[3] - clip[1], 300);
      ref.resize((size_t)ow * oh);
      for (int32_t y = 0; y < oh; ++y)
        for (int32_t x = 0; x < ow; ++x) ref[(size_t)y * ow + x] = luma(out, x, y);
    }
    double sq = 0, worst = 0;
    int64_t count = 0, alphaOff = 0;
    // Only the first run's clip rectangle is compared, for every layout; its coordinates serve
    // directly as pixel positions in the output.
    for (int32_t y = clip[1]; y < clip[3]; ++y)
      for (int32_t x = clip[0]; x < clip[2]; ++x) {
        const double d = std::fabs(luma(out, x, y) - ref[(size_t)y * ow + x]);
        sq += d * d;
        worst = std::fmax(worst, d);
        ++count;
        if (l.format == TAV_FMT_BGRA8888) alphaOff += out.plane0[(size_t)y * out.pitch0 + 4 * x + 3] != 255;
      }
    // An exact match would divide by zero, so it is reported as 99 dB. The 50 dB asked of BGRA
    // means a mean squared error of at most about 0.65, since 65025 / 10^5 = 0.65; a difference of
    // 1 at every pixel would give 48.1 dB and fail.
    const double psnr = sq > 0 ? 10 * std::log10(255.0 * 255.0 * (double)count / sq) : 99.0;
    std::printf("%-24s luma vs 4:2:0: PSNR %.2f dB, max difference %.1f\n", l.name, psnr, worst);
    if (l.format == TAV_FMT_BGRA8888) {
      EXPECT_GE(psnr, 50.0);
      EXPECT_LE(worst, 3.0);
      EXPECT_EQ(alphaOff, 0);
    } else {
      EXPECT_EQ(worst, 0.0) << l.name;
    }
    // The maker was given the addresses of out and the frames, so it is destroyed while they still
    // exist.
    tav_destruct_Panorama4ImageMaker(&m);
    tav_Image_init(&out, 0, 0, nullptr, 255);
    for (tav_Image& f : frames) tav_Image_init(&f, 0, 0, nullptr, 255);
  }
  EXPECT_TRUE(a.guardIntact());
}

}  // namespace
