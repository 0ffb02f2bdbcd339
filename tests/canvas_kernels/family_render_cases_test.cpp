// Cases of the other families' render kernels and of the corrected kernels
// that the rendering rules single out, with values worked out by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "canvas_kernels/canvas_kernels_testutil.h"
#include "canvas_kernels/tav_panorama4_image_func.h"

namespace {

constexpr int32_t kQ = 32768;

// A frame of one plane group and a cell of side n of one format, both random.
struct Drawing {
  Drawing(int format, int n, int W, int H, uint32_t seed) : n(n), W(W), H(H), rng(seed) {
    tav_Panorama4ImageFunc_getFuncTable(&table, format, 0);
    uint32_t total = 0, bytes[3], pitch[3];
    table.getCellLayout(&total, bytes, pitch, n);
    px.resize(total);
    for (auto& b : px) b = (uint8_t)rng();
    uint8_t* at = px.data();
    for (int p = 0; p < 3; p++) {
      cell.planes[p] = bytes[p] ? at : nullptr;
      cell.pitches[p] = (int32_t)pitch[p];
      at += bytes[p];
    }
    canvas.cellSide = n, canvas.shift = tck::log2Side(n), canvas.cellPixels = n * n, canvas.format = (uint32_t)format;
    canvas.heap = tck::arena();
    cov.assign((size_t)n * n, 0);
    cell.coverage = cov.data();
    cell.validRect[2] = cell.validRect[3] = n;
    ri.srcRect[2] = W, ri.srcRect[3] = H;
    for (int32_t& w : ri.weights) w = 64;
  }
  void source(int p, int pitch, int rows) {
    src[p].resize((size_t)pitch * rows);
    for (auto& b : src[p]) b = (uint8_t)rng();
    ri.srcPlanes[p] = src[p].data(), ri.srcPitches[p] = pitch;
  }
  // Corners of an axis-aligned square of side n at frame position (x, y), Q15.
  void square(int32_t x, int32_t y) {
    const int32_t c[8] = {x, y, x + n * kQ, y, x, y + n * kQ, x + n * kQ, y + n * kQ};
    std::memcpy(ri.corners, c, sizeof c);
  }
  void offsets(int32_t c0, int32_t c1, int32_t c2) {
    for (int k = 0; k < 4; k++) ri.colorOffsets[3 * k] = c0, ri.colorOffsets[3 * k + 1] = c1, ri.colorOffsets[3 * k + 2] = c2;
  }
  int n, W, H;
  std::mt19937 rng;
  Panorama4ImageFuncTable table;
  std::vector<uint8_t> px, cov, src[3];
  tav_Panorama4Image canvas{};
  tav_Panorama4ImageCell cell{};
  tav_Panorama4ImageCellRenderInfo ri{};
};

// Slots 4 to 11 of a table.
tav_P4RenderFunc slot(const Panorama4ImageFuncTable& t, int s) {
  const tav_P4RenderFunc k[8] = {t.renderOpaque,          t.renderOpaqueClipped,          t.renderAlpha,
                                 t.renderAlphaClipped,    t.renderOpaqueCorrected,        t.renderOpaqueClippedCorrected,
                                 t.renderAlphaCorrected,  t.renderAlphaClippedCorrected};
  return k[s - 4];
}

TEST(FamilyRenderCases, Rgb888AndYuv444GiveIdenticalCells) {
  for (int mode : {0, 1})
    for (int s = 4; s < 12; s++) {
      Drawing a(TAV_FMT_RGB888, 16, 40, 30, 7), b(TAV_FMT_YUV444_YUV, 16, 40, 30, 7);
      for (Drawing* d : {&a, &b}) {
        d->source(0, 3 * 40, 30);
        tav_Panorama4ImageFunc_getFuncTable(&d->table, (int)d->canvas.format, mode);
        d->ri.corners[0] = 3 * kQ + 100, d->ri.corners[1] = 2 * kQ + 7;      // TL
        d->ri.corners[2] = 20 * kQ + 999, d->ri.corners[3] = 5 * kQ;         // TR
        d->ri.corners[4] = -2 * kQ, d->ri.corners[5] = 22 * kQ + 3;          // BL, partly outside
        d->ri.corners[6] = 23 * kQ, d->ri.corners[7] = 25 * kQ + 4000;       // BR
        const int32_t w[4] = {0, 64, 32, 90};
        std::memcpy(d->ri.weights, w, sizeof w);
        d->offsets(5 * kQ, -7 * kQ, 100 * kQ);
        if (s % 2 == 0) d->ri.corners[4] = 2 * kQ;  // unclipped: inside the frame
        ASSERT_EQ(slot(d->table, s)(&d->cell, &d->canvas, &d->ri), 0u);
      }
      EXPECT_EQ(a.px, b.px) << "slot " << s << " mode " << mode;
      EXPECT_EQ(a.cov, b.cov);
    }
}

TEST(FamilyRenderCases, FourByteAlphaIs255AndOffsetsGoToBlueGreenRed) {
  // RGBA8888: red 0, green 1, blue 2, alpha 3.
  for (int s : {6, 7, 10, 11}) {
    Drawing d(TAV_FMT_RGBA8888, 8, 20, 20, 3);
    d.source(0, 80, 20);
    for (auto& b : d.src[0]) b = 100;
    d.square(4 * kQ, 4 * kQ);
    for (int32_t& w : d.ri.weights) w = 0;
    d.offsets(10 * kQ, 0, -20 * kQ);
    const std::vector<uint8_t> before = d.px;
    ASSERT_EQ(slot(d.table, s)(&d.cell, &d.canvas, &d.ri), 0u);
    for (int i = 0; i < 64; i++) {
      EXPECT_EQ(d.px[4 * i + 3], 255) << s;
      if (s == 7 || s == 11) {
        // First covers are opaque: blue (byte 2) 100 + 10, red (byte 0) 100 - 20 in the corrected slot.
        EXPECT_EQ(d.px[4 * i + 2], s == 11 ? 110 : 100);
        EXPECT_EQ(d.px[4 * i + 0], s == 11 ? 80 : 100);
        EXPECT_EQ(d.px[4 * i + 1], 100);
      } else {
        for (int b = 0; b < 3; b++) EXPECT_EQ(d.px[4 * i + b], before[4 * i + b]);  // weight 0 keeps the colour
      }
    }
  }
}

TEST(FamilyRenderCases, Yuv422SemiplanarLowerRowLimitReadsTheLastBytes) {
  // An 8 x 4 frame with exact pitches: the lower row of the last pair's
  // neighbourhood would read 2 bytes past the chroma plane.
  Drawing d(TAV_FMT_YUV422_SEMIPLANAR, 8, 8, 4, 5);
  d.source(0, 8, 4);
  d.source(1, 8, 4);
  d.cell.validRect[2] = d.cell.validRect[3] = 1;
  // Pixel (0, 0) from (6.5, 2.25): pair A = 6 of rows 2 and 3.
  const int32_t fx = kQ / 2, fy = kQ / 4;
  d.square(6 * kQ + fx, 2 * kQ + fy);
  ASSERT_EQ(d.table.renderOpaqueClipped(&d.cell, &d.canvas, &d.ri), 0u);
  const uint8_t* c = d.src[1].data();
  for (int k = 0; k < 2; k++) {
    // Upper row 2: pairs 6 and 8 (byte 8 + k is row 3's first pair); lower row:
    // the last 4 bytes of the plane, pairs 4 and 6 of row 3.
    const int top = tck::lerp(c[16 + 6 + k], c[16 + 8 + k], fx);
    const int bottom = tck::lerp(c[24 + 4 + k], c[24 + 6 + k], fx);
    EXPECT_EQ(d.px[64 + k], ((kQ - fy) * top + fy * bottom) >> 15) << k;
  }
}

TEST(FamilyRenderCases, Yuv422OddPixelStandsInForItsOutsideNeighbour) {
  // Cell column x samples frame column x - 1: pixel 0 is outside, pixel 1
  // (odd, inside) writes the pair's U and V from the column right of its
  // own, K + 1 = 1, in every row.
  for (int mode : {0, 1}) {
    Drawing d(TAV_FMT_YUV422_PLANAR, 8, 20, 20, 17);
    tav_Panorama4ImageFunc_getFuncTable(&d.table, TAV_FMT_YUV422_PLANAR, mode);
    d.source(0, 20, 20);
    d.source(1, 10, 20);
    d.source(2, 10, 20);
    d.square(-1 * kQ, 4 * kQ);
    ASSERT_EQ(d.table.renderOpaqueClipped(&d.cell, &d.canvas, &d.ri), 0u);
    for (int y = 0; y < 8; y++) {
      EXPECT_EQ(d.cov[y * 8], 0);
      EXPECT_EQ(d.px[64 + y * 4], d.src[1][(4 + y) * 10 + 1]) << y;
      EXPECT_EQ(d.px[64 + 32 + y * 4], d.src[2][(4 + y) * 10 + 1]) << y;
    }
    EXPECT_EQ(d.cell.coveredCount, 7 * 8);
  }
}

TEST(FamilyRenderCases, CorrectedOffsetRampRaisesColumnXByX) {
  Drawing d(TAV_FMT_YUV420_SEMIPLANAR, 32, 64, 64, 9);
  d.source(0, 64, 64);
  d.source(1, 64, 32);
  for (auto& b : d.src[0]) b = 40;
  d.square(8 * kQ, 8 * kQ);
  d.ri.colorOffsets[3] = d.ri.colorOffsets[9] = 32 * kQ;  // channel 0 of the two right corners
  ASSERT_EQ(d.table.renderOpaqueCorrected(&d.cell, &d.canvas, &d.ri), 0u);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) ASSERT_EQ(d.px[y * 32 + x], 40 + x) << x << "," << y;
}

TEST(FamilyRenderCases, CorrectedAlphaClampsBeforeMixing) {
  // Sample 200, old byte 100, weight 32, offset +100: (255 * 32 + 100 * 32) >> 6.
  Drawing d(TAV_FMT_YUV444_YUV, 8, 20, 20, 11);
  d.source(0, 60, 20);
  for (auto& b : d.src[0]) b = 200;
  for (auto& b : d.px) b = 100;
  d.square(2 * kQ, 2 * kQ);
  for (int32_t& w : d.ri.weights) w = 32;
  d.offsets(100 * kQ, -1, 0);
  ASSERT_EQ(d.table.renderAlphaCorrected(&d.cell, &d.canvas, &d.ri), 0u);
  for (int i = 0; i < 64; i++) {
    EXPECT_EQ(d.px[3 * i], 177);
    EXPECT_EQ(d.px[3 * i + 1], (199 * 32 + 100 * 32) >> 6);  // -1/32768 floors to -1
    EXPECT_EQ(d.px[3 * i + 2], 150);
  }
}

TEST(FamilyRenderCases, CorrectedChannelsFollowTheStoredBytes) {
  // UYVY groups (U 0, Y0 1, V 2, Y1 3) and NV21 pairs (first byte V): channel
  // 0 on both luma bytes, channel 1 on U or the first byte, channel 2 on V.
  Drawing g(TAV_FMT_YUV422_UYVY, 8, 20, 20, 13);
  g.source(0, 40, 20);
  for (auto& b : g.src[0]) b = 50;
  g.square(2 * kQ, 2 * kQ);
  g.offsets(1 * kQ, 2 * kQ, 3 * kQ);
  ASSERT_EQ(g.table.renderOpaqueCorrected(&g.cell, &g.canvas, &g.ri), 0u);
  for (int i = 0; i < 32; i++) {
    const uint8_t want[4] = {52, 51, 53, 51};
    EXPECT_EQ(std::memcmp(&g.px[4 * i], want, 4), 0) << i;
  }
  Drawing v(TAV_FMT_YVU420_SEMIPLANAR, 8, 20, 20, 15);
  v.source(0, 20, 20);
  v.source(1, 20, 10);
  for (auto& b : v.src[1]) b = 60;
  v.square(2 * kQ, 2 * kQ);
  v.offsets(0, 5 * kQ, 0);
  ASSERT_EQ(v.table.renderOpaqueCorrected(&v.cell, &v.canvas, &v.ri), 0u);
  for (int i = 0; i < 16; i++) {
    EXPECT_EQ(v.px[64 + 2 * i], 65);
    EXPECT_EQ(v.px[64 + 2 * i + 1], 60);
  }
}

// Byte offset of the luma of pixel (x, y) in plane 0 of an image of pitch
// `pitch`: YUYV groups, BGRA pixels (blue standing in), 4:4:4 byte 0, or
// the luma plane.
size_t lumaAt(int format, int pitch, int x, int y) {
  const size_t row = (size_t)y * pitch;
  if (format == TAV_FMT_YUV422_YUYV) return row + 4 * (x >> 1) + (x & 1 ? 2 : 0);
  if (format == TAV_FMT_BGRA8888) return row + 4 * x;
  if (format == TAV_FMT_YUV444_YUV) return row + 3 * x;
  return row + x;
}

TEST(FamilyRenderCases, EveryFamilyDrawsTheSameLuma) {
  // One luma frame in every format (the other bytes random): every slot
  // draws the same luma, and clipped slots the same coverage, as the 4:2:0
  // semi-planar kernels. The drawings keep off the frame's last rows, so
  // that the 4:2:2 lower-row limit does not come into play.
  constexpr int W = 48, H = 40, n = 16;
  const int formats[] = {TAV_FMT_YUV420_SEMIPLANAR, TAV_FMT_YUV420_PLANAR,  TAV_FMT_YUV422_SEMIPLANAR,
                         TAV_FMT_YUV422_PLANAR,     TAV_FMT_YUV422_YUYV,    TAV_FMT_YUV444_YUV,
                         TAV_FMT_BGRA8888};
  std::mt19937 rng(21);
  std::vector<uint8_t> luma(W * H), old(n * n);
  for (auto& b : luma) b = (uint8_t)rng();
  for (auto& b : old) b = (uint8_t)rng();
  for (int drawing = 0; drawing < 40; drawing++) {
    tav_Panorama4ImageCellRenderInfo ri{};
    for (int c = 0; c < 4; c++) {
      ri.corners[2 * c] = tck::q15(rng, drawing % 2 ? -6 : 1, drawing % 2 ? W + 6 : W - 4);
      ri.corners[2 * c + 1] = tck::q15(rng, drawing % 2 ? -6 : 1, H - 6);
      ri.weights[c] = std::uniform_int_distribution<int>(-20, 90)(rng);
      ri.colorOffsets[3 * c] = tck::q15(rng, -20, 20);
    }
    ri.srcRect[2] = W, ri.srcRect[3] = H;
    for (int s = drawing % 2 ? 5 : 4; s < 12; s += 2) {
      std::vector<uint8_t> want, wantCov;
      for (int f : formats) {
        Drawing d(f, n, W, H, (uint32_t)(drawing * 100 + f));
        const int cw = (W + 1) / 2;
        const int pitch0 = f == TAV_FMT_YUV422_YUYV ? 4 * cw : f == TAV_FMT_BGRA8888 ? 4 * W : f == 29 ? 3 * W : W;
        d.source(0, pitch0, H);
        if (f == TAV_FMT_YUV420_SEMIPLANAR || f == TAV_FMT_YUV422_SEMIPLANAR)
          d.source(1, 2 * cw, f == TAV_FMT_YUV420_SEMIPLANAR ? (H + 1) / 2 : H);
        if (f == TAV_FMT_YUV420_PLANAR || f == TAV_FMT_YUV422_PLANAR)
          for (int p = 1; p < 3; p++) d.source(p, cw, f == TAV_FMT_YUV420_PLANAR ? (H + 1) / 2 : H);
        for (int y = 0; y < H; y++)
          for (int x = 0; x < W; x++) d.src[0][lumaAt(f, pitch0, x, y)] = luma[y * W + x];
        for (int y = 0; y < n; y++)
          for (int x = 0; x < n; x++) d.px[lumaAt(f, d.cell.pitches[0], x, y)] = old[y * n + x];
        std::memcpy(d.ri.corners, ri.corners, sizeof ri.corners);
        std::memcpy(d.ri.weights, ri.weights, sizeof ri.weights);
        std::memcpy(d.ri.colorOffsets, ri.colorOffsets, sizeof ri.colorOffsets);
        ASSERT_EQ(slot(d.table, s)(&d.cell, &d.canvas, &d.ri), 0u);
        std::vector<uint8_t> got(n * n);
        for (int y = 0; y < n; y++)
          for (int x = 0; x < n; x++) got[y * n + x] = d.px[lumaAt(f, d.cell.pitches[0], x, y)];
        if (want.empty()) {
          want = got, wantCov = d.cov;
          continue;
        }
        EXPECT_EQ(tck::firstDiff(got, want), "") << "format " << f << " slot " << s << " drawing " << drawing;
        EXPECT_EQ(d.cov, wantCov) << "format " << f << " slot " << s;
      }
    }
  }
}

}  // namespace
