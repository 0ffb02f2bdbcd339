// Cases of the 4:2:0 render kernels that the rendering rules single out.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "canvas_kernels/canvas_kernels_testutil.h"
#include "canvas_kernels/tav_panorama4_image_func.h"

namespace {

constexpr int kN = 16;
constexpr int32_t kQ = 32768;

// A 64 x 48 semi-planar frame and a 16 x 16 cell, both random.
struct Drawing {
  explicit Drawing(uint32_t seed) : rng(seed) {
    for (auto& b : src) b = (uint8_t)rng();
    for (auto& b : px) b = (uint8_t)rng();
    canvas.cellSide = kN, canvas.shift = 4, canvas.cellPixels = kN * kN, canvas.format = 26;
    canvas.heap = tck::arena();
    cell.validRect[2] = cell.validRect[3] = kN;
    cell.planes[0] = px, cell.planes[1] = px + kN * kN;
    cell.pitches[0] = cell.pitches[1] = kN;
    cell.coverage = cov;
    ri.srcPlanes[0] = src, ri.srcPlanes[1] = src + 64 * 48;
    ri.srcPitches[0] = ri.srcPitches[1] = 64;
    ri.srcRect[2] = 64, ri.srcRect[3] = 48;
    for (int32_t& w : ri.weights) w = 64;
  }
  // Corners of an axis-aligned square of side kN at frame position (x, y), Q15.
  void square(int32_t x, int32_t y) {
    const int32_t c[8] = {x, y, x + kN * kQ, y, x, y + kN * kQ, x + kN * kQ, y + kN * kQ};
    std::memcpy(ri.corners, c, sizeof c);
  }
  uint8_t luma(int x, int y) const { return src[y * 64 + x]; }
  uint8_t chroma(int byte, int row) const { return src[64 * 48 + row * 64 + byte]; }
  Panorama4ImageFuncTable table(int mode) {
    Panorama4ImageFuncTable t;
    tav_Panorama4ImageFunc_getFuncTable(&t, 26, mode);
    return t;
  }
  std::mt19937 rng;
  uint8_t src[64 * 48 * 3 / 2];
  uint8_t px[kN * kN * 3 / 2];
  uint8_t cov[kN * kN] = {};
  tav_Panorama4Image canvas{};
  tav_Panorama4ImageCell cell{};
  tav_Panorama4ImageCellRenderInfo ri{};
};

TEST(Yuv420RenderCases, WholePixelTranslationCopiesLumaAndTopLeftChroma) {
  for (int mode : {0, 1}) {
    Drawing s(1);
    s.square(11 * kQ, 7 * kQ);
    ASSERT_EQ(s.table(mode).renderOpaque(&s.cell, &s.canvas, &s.ri), 0u);
    for (int y = 0; y < kN; y++)
      for (int x = 0; x < kN; x++) ASSERT_EQ(s.px[y * kN + x], s.luma(11 + x, 7 + y));
    // Block (x, y) takes the pair of the source block holding its top-left pixel (11 + x, 7 + y).
    for (int y = 0; y < kN; y += 2)
      for (int x = 0; x < kN; x += 2)
        for (int c = 0; c < 2; c++)
          ASSERT_EQ(s.px[kN * kN + (y / 2) * kN + x + c], s.chroma(((11 + x) & ~1) + c, (7 + y) >> 1));
  }
}

TEST(Yuv420RenderCases, NearestTruncatesPositions) {
  Drawing s(2);
  s.square(10 * kQ + 32440, 3 * kQ + 32767);  // 10.99 and 3.99999
  ASSERT_EQ(s.table(1).renderOpaque(&s.cell, &s.canvas, &s.ri), 0u);
  EXPECT_EQ(s.px[0], s.luma(10, 3));
  EXPECT_EQ(s.px[kN + 1], s.luma(11, 4));
}

TEST(Yuv420RenderCases, FrameEdgeThroughTheCell) {
  // Source columns 0 .. 30 only: cell column x samples frame column x + 21
  // (odd x0 of the inside part), so pixel 9 is the last inside one.
  for (int mode : {0, 1}) {
    Drawing s(3);
    s.ri.srcRect[2] = 32;
    s.square(21 * kQ, 4 * kQ);
    const std::vector<uint8_t> before(s.px, s.px + sizeof s.px);
    ASSERT_EQ(s.table(mode).renderOpaqueClipped(&s.cell, &s.canvas, &s.ri), 0u);
    EXPECT_EQ(s.cell.coveredCount, 10 * kN);
    EXPECT_EQ(s.cov[9], 1);
    EXPECT_EQ(s.cov[10], 0);
    EXPECT_EQ(s.px[10], before[10]);
    // Left edge outside: frame column -1 for cell column 0 gives the first
    // block's chroma from its right pixel.
    Drawing t(4);
    t.square(-1 * kQ, 4 * kQ);
    ASSERT_EQ(t.table(mode).renderOpaqueClipped(&t.cell, &t.canvas, &t.ri), 0u);
    EXPECT_EQ(t.cov[0], 0);
    EXPECT_EQ(t.cov[1], 1);
    // Pixel 1 (x odd, owed, y even) samples pair A + 2 from its source column 0: pair 2.
    EXPECT_EQ(t.px[kN * kN], t.chroma(2, 2));
    EXPECT_EQ(t.px[kN * kN + 1], t.chroma(3, 2));
  }
}

TEST(Yuv420RenderCases, SecondClippedDrawDoesNotCountAgain) {
  Drawing s(5);
  s.ri.srcRect[2] = 20;
  s.square(2 * kQ, 2 * kQ);
  const Panorama4ImageFuncTable t = s.table(0);
  ASSERT_EQ(t.renderAlphaClipped(&s.cell, &s.canvas, &s.ri), 0u);
  const int once = s.cell.coveredCount;
  EXPECT_EQ(once, 16 * kN);
  ASSERT_EQ(t.renderAlphaClipped(&s.cell, &s.canvas, &s.ri), 0u);
  EXPECT_EQ(s.cell.coveredCount, once);
}

TEST(Yuv420RenderCases, NoScratchRowNoDrawing) {
  std::vector<uint8_t> buf(256);
  tav_Environment tiny;
  ASSERT_EQ(tav_construct_Environment(&tiny, buf.data(), (uint32_t)buf.size()), 0u);
  while (tav_Heap2_malloc(&tiny, 16)) {
  }
  for (int mode : {0, 1})
    for (int planar : {0, 1}) {
      Drawing s(6);
      s.canvas.heap = &tiny;
      s.square(4 * kQ, 4 * kQ);
      Panorama4ImageFuncTable t;
      tav_Panorama4ImageFunc_getFuncTable(&t, planar ? 25 : 26, mode);
      if (planar) s.cell.planes[2] = s.px + kN * kN + 64, s.cell.pitches[1] = s.cell.pitches[2] = 8;
      const std::vector<uint8_t> before(s.px, s.px + sizeof s.px);
      EXPECT_EQ(t.renderOpaqueClipped(&s.cell, &s.canvas, &s.ri), 0x80000004u);
      EXPECT_EQ(t.renderAlphaClipped(&s.cell, &s.canvas, &s.ri), 0x80000004u);
      EXPECT_EQ(t.renderOpaqueClippedCorrected(&s.cell, &s.canvas, &s.ri), 0x80000004u);
      EXPECT_EQ(t.renderAlphaClippedCorrected(&s.cell, &s.canvas, &s.ri), 0x80000004u);
      EXPECT_EQ(std::vector<uint8_t>(s.px, s.px + sizeof s.px), before);
      EXPECT_EQ(s.cell.coveredCount, 0);
      EXPECT_EQ(s.cov[17], 0);
    }
}

}  // namespace
