// The stitcher: the alpha value calculator, the walk from a frame to render
// infos (new cells, the turn wrap of corner offsets, queue modes), partial
// rendering with a budget, and the preview drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "foundation/tav_status.h"
#include "velti_scope/canvas/tav_panorama4_image.h"
#include "velti_scope/canvas/tav_panorama4_renderer.h"
#include "velti_scope/projection/tav_panorama4_projector.h"
#include "velti_scope/stitch/tav_panorama4_stitcher.h"

namespace {

constexpr int32_t kW = 160, kH = 120;
constexpr uint32_t kFormat = 26;
constexpr uint32_t kNone = 0xC0000000u;

struct Fixture {
  explicit Fixture(uint32_t queueMode = TAV_STITCH_QUEUE_RENDER, uint32_t alphaMode = 0, double aov = 60.0)
      : buffer(16u << 20), pixels(kW * kH * 3 / 2) {
    tav_construct_Environment(&env, buffer.data(), (uint32_t)buffer.size());
    tav_construct_Panorama4Image(&canvas, &env);
    EXPECT_EQ(tav_Panorama4Image_init(&canvas, 16, kFormat, 0), 0u);
    tav_construct_Panorama4Stitcher(&st, &env);
    EXPECT_EQ(tav_Panorama4Stitcher_init(&st, 5, &canvas, kW, kH, queueMode, alphaMode, 0, aov), 0u);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (uint8_t)(i < (size_t)kW * kH ? 100 + i % 50 : 128);
    uint8_t* planes[2] = {pixels.data(), pixels.data() + kW * kH};
    tav_construct_Image(&frame, &env);
    EXPECT_EQ(tav_Image_init(&frame, kW, kH, planes, kFormat), 0u);
  }
  ~Fixture() {
    tav_destruct_Panorama4Stitcher(&st);
    tav_destruct_Panorama4Image(&canvas);
  }
  tav_Mvec8Real yaw(double radians) {
    tav_Mvec8Real m;
    tav_Mvec8Real_setRotationAngle(&m, kW, kH, 0, radians, 0, 0, st.aov);
    return m;
  }
  tav_Panorama4ImageCell* cell(int32_t cx, int32_t cy, uint32_t create = 0) {
    tav_Panorama4ImageCell* c = nullptr;
    uint32_t lookup = 0;
    tav_Panorama4Image_getCell(&canvas, &c, &lookup, cx * 16, cy * 16, create);
    return c;
  }
  int32_t cellCount() {
    int32_t n = 0;
    for (int32_t y = canvas.bounds[1]; y < canvas.bounds[3]; ++y)
      for (int32_t x = canvas.bounds[0]; x < canvas.bounds[2]; ++x) n += cell(x, y) != nullptr;
    return n;
  }
  std::vector<uint8_t> buffer;
  tav_Environment env;
  tav_Panorama4Image canvas;
  tav_Panorama4Stitcher st;
  std::vector<uint8_t> pixels;
  tav_Image frame;
};

TEST(AlphaValueCalculator, Modes) {
  tav_Panorama4AlphaValueCalculator calc;
  tav_construct_Panorama4AlphaValueCalculator(&calc, nullptr);
  struct Case {
    uint32_t mode;
    int32_t sx, sy, dx, dy;
    uint32_t c0, c1;
    int32_t weight;
    uint32_t m0, m1;  // metric afterwards
  };
  const int32_t edge = 640 * 16384;  // the right frame edge, relative to the centre
  const Case cases[] = {
      // Untouched corner: 128, stores the offset in 1/8 pixels.
      {0, 0, 0, 40 << 15, -24 << 15, kNone, kNone, 128, 320, (uint32_t)-192},
      // Held by a frame whose centre is as far away: raw 0, no update.
      {0, 0, 0, 30 << 12, 40 << 12, 40, 30, 0, 40, 30},
      // Nearer than the holder: positive, takes the corner.
      {0, 0, 0, 3 << 12, 4 << 12, 30, 40, 2 * (2500 - 25) / (8 * 45 + 1), 3, 4},
      // Farther: negative, the holder keeps it.
      {0, 0, 0, 30 << 12, 40 << 12, 3, 4, 2 * (25 - 2500) / (8 * 45 + 1), 3, 4},
      // An absurd frame point: -128, no update.
      {0, 0x8000001, 0, 0, 0, 10, 10, -128, 10, 10},
      // Mode 1: at the frame centre over 512 -> 64; at the edge (m = 1024) -> -64.
      {1, 0, 0, 0, 0, 512, 0, 64, 0, 0},
      {1, edge, 0, 0, 0, 512, 0, -64, 512, 0},
      {1, 0, 0, 0x8000001, 0, 512, 0, -128, 512, 0},  // mode 1 looks at dx
      // Mode 2: q = (m >> 3)^2; raw = (c0 - q) >> 5, clamped to 256.
      {2, 0, 0, 0, 0, 1024, 0, 32, 0, 0},
      {2, 0, 0, 0, 0, 100000, 0, 256, 0, 0},
      // Mode 3: always 32, no update even for an untouched corner.
      {3, 0, 0, 0, 0, kNone, kNone, 32, kNone, kNone},
      // Mode 4: newest wins.
      {4, 0, 0, 0, 0, 77, 88, 128, 0, 0},
  };
  for (const Case& c : cases) {
    tav_Panorama4AlphaValueCalculator_init(&calc, 640, 480, c.mode);
    uint32_t metric[2] = {c.c0, c.c1};
    int32_t weight = 0;
    ASSERT_EQ(tav_Panorama4AlphaValueCalculator_calc(&calc, &weight, metric, c.sx, c.sy, c.dx, c.dy, (int32_t)c.c0,
                                                     (int32_t)c.c1),
              0u);
    EXPECT_EQ(weight, c.weight) << "mode " << c.mode << " c0 " << (int32_t)c.c0;
    EXPECT_EQ(metric[0], c.m0) << "mode " << c.mode << " c0 " << (int32_t)c.c0;
    EXPECT_EQ(metric[1], c.m1) << "mode " << c.mode;
  }
}

TEST(Stitcher, NewCellsAndRepeatedFrames) {
  Fixture fx;
  const tav_Mvec8Real m = fx.yaw(0.1);
  ASSERT_EQ(tav_Panorama4Stitcher_stitch(&fx.st, &fx.frame, &m, 1), 0u);
  const int32_t first = fx.st.newCellCount;
  EXPECT_GE(first, 70);  // a 160 by 120 frame on cells of 16
  EXPECT_EQ(first, fx.cellCount());
  // Again with the same motion: only cells that are not wholly inside count.
  int32_t inside = 0;
  for (int32_t y = fx.canvas.bounds[1]; y < fx.canvas.bounds[3]; ++y)
    for (int32_t x = fx.canvas.bounds[0]; x < fx.canvas.bounds[2]; ++x)
      if (tav_Panorama4ImageCell* c = fx.cell(x, y)) inside += (c->flags & TAV_P4CELL_FLAG_INSIDE) != 0;
  ASSERT_EQ(tav_Panorama4Stitcher_stitch(&fx.st, &fx.frame, &m, 1), 0u);
  EXPECT_EQ(fx.st.newCellCount, first - inside);
  // Cells are drawn at once in queue mode 0.
  tav_Panorama4ImageCell* centre = fx.cell(-4, 0);
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(centre->renderInfos, nullptr);
  EXPECT_EQ(centre->state, TAV_P4CELL_FULL);
}

TEST(Stitcher, UnmappableMotionCreatesNothing) {
  Fixture fx;
  tav_Mvec8Real m = {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0};  // no rotation: no point maps
  ASSERT_EQ(tav_Panorama4Stitcher_stitch(&fx.st, &fx.frame, &m, 1), 0u);
  EXPECT_EQ(fx.st.newCellCount, 0);
  EXPECT_EQ(fx.cellCount(), 0);
}

TEST(Stitcher, DegenerateFramesDoNotFault) {
  // A projection step larger than the frame (a projector frame of 0 by 0),
  // and a stitcher for frames without size: nothing is drawn, nothing faults.
  for (int32_t step : {1000, 1}) {
    Fixture fx;
    tav_destruct_Panorama4Stitcher(&fx.st);
    tav_construct_Panorama4Stitcher(&fx.st, &fx.env);
    fx.st.projStep = step;
    const int32_t w = step == 1 ? 0 : kW, h = step == 1 ? 0 : kH;
    ASSERT_EQ(tav_Panorama4Stitcher_init(&fx.st, 5, &fx.canvas, w, h, TAV_STITCH_QUEUE_RENDER, 0, 0, 60.0), 0u);
    const tav_Mvec8Real m = fx.yaw(0.2);
    EXPECT_FALSE(tav_failed(tav_Panorama4Stitcher_stitch(&fx.st, &fx.frame, &m, 1)));
    EXPECT_EQ(fx.st.newCellCount, 0);
    int32_t out[4];
    const int32_t rect[4] = {0, 0, 0, 0};
    EXPECT_FALSE(tav_failed(tav_Panorama4Stitcher_getBoundaryRect(&fx.st, out, &m, rect)));
  }
}

TEST(Stitcher, WithoutFrameCountsButQueuesNothing) {
  Fixture fx(TAV_STITCH_QUEUE_DEFER);
  const tav_Mvec8Real m = fx.yaw(0);
  ASSERT_EQ(tav_Panorama4Stitcher_stitch(&fx.st, nullptr, &m, 0), 0u);
  EXPECT_GT(fx.st.newCellCount, 0);
  EXPECT_EQ(fx.cellCount(), fx.st.newCellCount);
  EXPECT_EQ(fx.st.pendingA, nullptr);
  EXPECT_EQ(fx.st.pendingB, nullptr);
  tav_Panorama4ImageCell* c = fx.cell(0, 0);
  ASSERT_NE(c, nullptr);
  // Only the clear request of the new cell is queued.
  ASSERT_NE(c->renderInfos, nullptr);
  EXPECT_EQ(c->renderInfos->srcPlanes[0], nullptr);
  EXPECT_EQ(c->renderInfos->next, nullptr);
  EXPECT_EQ(tav_Panorama4Stitcher_stitch(&fx.st, nullptr, &m, 1), 0x80000001u);
}

TEST(Stitcher, CornerOffsetsWrapAroundTheTurn) {
  // A frame looking back (yaw 170 degrees) straddles the canvas seam at
  // +-pi * f: corners on the far side lie W pixels away, and wrap to near.
  Fixture fx;
  const tav_Mvec8Real m = fx.yaw(170.0 * M_PI / 180.0);
  ASSERT_EQ(tav_Panorama4Stitcher_stitch(&fx.st, &fx.frame, &m, 1), 0u);
  tav_Panorama4Projector p;
  tav_construct_Panorama4Projector(&p, &fx.env);
  tav_Panorama4Projector_init(&p, 5, kW, kH, 60.0);
  tav_Panorama4Projector_setMvec(&p, &m);
  int32_t F[2];
  tav_Panorama4Projector_invTransF32(&p, &F[0], &F[1], kW << 14, kH << 14);
  tav_destruct_Panorama4Projector(&p);
  const double d = std::sqrt(kW * kW + kH * kH);
  const int64_t W = (int64_t)(2 * d * M_PI / (2 * std::tan(30.0 * M_PI / 180.0)));
  ASSERT_LT(F[0], -(int64_t)(W / 2 - 100) * 32768);  // the centre lies just past the seam
  int checked = 0;
  for (int32_t cx : {(int32_t)(W / 2 / 16) - 1, (int32_t)(W / 2 / 16) - 2}) {
    tav_Panorama4ImageCell* c = fx.cell(cx, 0);
    ASSERT_NE(c, nullptr) << cx;
    // Corner 0 (top-left) was won by this frame: it holds the wrapped offset in 1/8 pixels.
    const int64_t v = (int64_t)cx * 16 * 32768 - F[0];
    EXPECT_EQ((int32_t)c->cornerMetric[0], (int32_t)((v - W * 32768) >> 12)) << cx;
    EXPECT_LT(std::abs((int32_t)c->cornerMetric[0]), 8 * 100);
    ++checked;
  }
  EXPECT_EQ(checked, 2);
}

TEST(Stitcher, PartialRenderingSpendsTheBudget) {
  Fixture fx(TAV_STITCH_QUEUE_DEFER);
  tav_Panorama4ImageCell* cells[3];
  for (int k = 0; k < 3; ++k) {
    cells[k] = fx.cell(k, 0, 1);
    ASSERT_NE(cells[k], nullptr);
    ASSERT_EQ(tav_Panorama4Renderer_renderAll(cells[k], nullptr, &fx.canvas, &fx.st.funcs), 0u);  // its clear
    tav_Panorama4ImageCellRenderInfo info = {};
    tav_Panorama4ImageCellRenderInfo_initImage(&info, &fx.frame);
    const int32_t corners[8] = {0, 0, 16 << 15, 0, 0, 16 << 15, 16 << 15, 16 << 15};
    for (int i = 0; i < 8; ++i) info.corners[i] = corners[i] + (10 << 15);
    for (int i = 0; i < 4; ++i) info.weights[i] = 32;  // half blends: none overwrites the cell
    for (int i = 0; i < 30; ++i) ASSERT_EQ(tav_Panorama4ImageCell_pushRenderInfo(cells[k], &fx.canvas, &info), 0u);
    auto* node = (tav_Panorama4StitcherNode*)tav_Panorama4BlockAllocator_alloc(&fx.st.nodeAlloc);
    node->cell = cells[k];
    node->next = fx.st.pendingA;
    fx.st.pendingA = node;
  }
  auto queued = [&](int k) {
    int n = 0;
    for (auto* ri = cells[k]->renderInfos; ri; ri = ri->next) ++n;
    return n;
  };
  ASSERT_EQ(tav_Panorama4Stitcher_stitchPartial(&fx.st, 50), 0u);
  EXPECT_EQ(queued(2), 0);  // newest first: 50 - 30 = 20 left
  EXPECT_EQ(queued(1), 0);  // then 0
  EXPECT_EQ(queued(0), 30);
  ASSERT_NE(fx.st.pendingA, nullptr);
  ASSERT_EQ(tav_Panorama4Stitcher_stitchPartial(&fx.st, -1), 0u);
  EXPECT_EQ(queued(0), 0);
  EXPECT_EQ(fx.st.pendingA, nullptr);
}

TEST(Stitcher, DeferredStitchQueuesEveryCell) {
  Fixture fx(TAV_STITCH_QUEUE_DEFER);
  const tav_Mvec8Real m = fx.yaw(0);
  ASSERT_EQ(tav_Panorama4Stitcher_stitch(&fx.st, &fx.frame, &m, 1), 0u);
  int nodes = 0;
  for (auto* n = fx.st.pendingA; n; n = n->next) {
    ++nodes;
    EXPECT_TRUE(n->cell->flags & TAV_P4CELL_FLAG_QUEUED);
    EXPECT_NE(n->cell->renderInfos, nullptr);
  }
  EXPECT_EQ(nodes, fx.cellCount());
  ASSERT_EQ(tav_Panorama4Stitcher_stitchPartial(&fx.st, -1), 0u);
  EXPECT_EQ(fx.cell(0, 0)->state, TAV_P4CELL_FULL);
}

TEST(Stitcher, CoverageModeMarksCellsWithoutPixels) {
  Fixture fx(TAV_STITCH_QUEUE_COVERAGE);
  const tav_Mvec8Real m = fx.yaw(0);
  ASSERT_EQ(tav_Panorama4Stitcher_stitch(&fx.st, &fx.frame, &m, 1), 0u);
  tav_Panorama4ImageCell* c = fx.cell(0, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->coveredCount, 256);
  EXPECT_EQ(c->renderInfos, nullptr);
}

}  // namespace
