// The 4:2:0 render kernels (semi-planar and planar, bilinear and nearest,
// opaque and alpha, clipped and not) against the model of
// render_model_testutil, the unclipped ones also in their scalar and vector
// row forms. Every byte of the cell block, including the guard bytes around
// and between its planes, is compared.
#include <gtest/gtest.h>

#include <random>

#include "canvas_kernels/render_model_testutil.h"
#include "canvas_kernels/tav_panorama4_image_func.h"
#include "canvas_kernels/tav_panorama4_yuv420_rows.h"

namespace {

void runOne(const tck::Variant& v, uint32_t seed) {
  std::mt19937 rng(seed);
  tck::Scene s;
  s.v = v;
  tck::makeScene(s, rng);
  const tck::Expected want = tck::expected(s);
  const std::vector<uint8_t> cellBefore = s.cell->mem;
  for (tav_P4RowForm form : {TAV_P4ROW_C, TAV_P4ROW_NEON}) {
    if (v.clipped) break;
    ASSERT_EQ(tav_p4_renderUnclippedRows(&s.cellRec, &s.canvas, &s.ri, s.code, v.nearest, v.alpha, 0, form), 0u);
    ASSERT_EQ(tck::differs(s, want), "") << "seed " << seed << " form " << form;
    s.cell->mem = cellBefore;
  }
  ASSERT_EQ(tck::kernelOf(v, s.code)(&s.cellRec, &s.canvas, &s.ri), 0u);
  ASSERT_EQ(tck::differs(s, want), "") << "seed " << seed << " n " << s.n;
}

class Yuv420Render : public ::testing::TestWithParam<int> {};

TEST_P(Yuv420Render, MatchesModelOverRandomDrawings) {
  const int i = GetParam();
  const tck::Variant v{(i & 8) ? tck::kPlanar420 : tck::kSemi420, (i & 4) != 0, (i & 2) != 0, (i & 1) != 0, false};
  for (int c = 0; c < 10000; c++) {
    runOne(v, (uint32_t)(i * 1000003 + c));
    if (HasFatalFailure()) return;
  }
  // The clipped kernels' scratch rows stayed inside their arena blocks.
  EXPECT_EQ(tav_Heap2_checks(tck::arena()), 1);
}

INSTANTIATE_TEST_SUITE_P(AllKernels, Yuv420Render, ::testing::Range(0, 16), [](const auto& info) {
  const int i = info.param;
  return std::string(i & 8 ? "Planar" : "Semiplanar") + (i & 4 ? "Nearest" : "Bilinear") + (i & 2 ? "Alpha" : "Opaque") +
         (i & 1 ? "Clipped" : "");
});

}  // namespace
